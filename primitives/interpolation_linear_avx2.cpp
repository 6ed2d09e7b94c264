#include "primitives/interpolation_linear_avx2.h"

#include <immintrin.h>

// Only the functions below are compiled for AVX2 (see convert_depth_avx2.cpp).
#pragma GCC push_options
#pragma GCC target("avx2")

#include "primitives/offset_window_avx2.h"

#include <cstddef>
#include <cstring>

namespace Primitives {
namespace Avx2 {
namespace {

// The (16384 - w, w) pair that multiplies interleaved (top, bottom) samples.
__m256i weightPairs(int weight)
{
    return _mm256_set1_epi32(int32_t((uint32_t(weight) << 16) | (uint32_t(16384 - weight) & 0xFFFFu)));
}

// Sixteen 16-bit (top, bottom) blends, rounded and shifted, in sample order
// (unpack and pack both work within 128-bit lanes, so the order comes back).
template <int Round, int Shift> __m256i blend16(__m256i t, __m256i b, __m256i w)
{
    const __m256i round = _mm256_set1_epi32(Round);
    const __m256i lo =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(t, b), w), round), Shift);
    const __m256i hi =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(t, b), w), round), Shift);
    return _mm256_packs_epi32(lo, hi);
}

// The right tap of the first or the last anchor, whichever lies further
// right: a sample the pass reads, so every sample from any anchor up to it
// lies inside the row.
int64_t lastTap(const int32_t* colOffsets, int count)
{
    const int32_t a = colOffsets[0], b = colOffsets[count - 1];
    return int64_t(a > b ? a : b) + 1;
}

// Sixteen 8u row results from their (L, R) byte pairs, pixels 0 to 7 in the
// low lane and 8 to 15 in the high one, and their sixteen weight pairs.
void sixteenRows8u(__m256i pairs, const uint16_t* weights, int16_t* out)
{
    const __m256i round = _mm256_set1_epi32(128);
    const __m256i lo = _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(pairs)), loadu(weights));
    const __m256i hi =
        _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(pairs, 1)), loadu(weights + 16));
    const __m256i values = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, round), 8),
                                              _mm256_srai_epi32(_mm256_add_epi32(hi, round), 8));
    storeu(out, _mm256_permute4x64_epi64(values, 0xD8));
}

} // namespace

int linearRow8uC1(const uint8_t* s, int count, const int32_t* colOffsets, const uint16_t* colWeights,
                  int16_t* buffer)
{
    const __m256i round = _mm256_set1_epi32(128);
    const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14), sixteen = _mm256_set1_epi32(16);
    const int64_t reach = lastTap(colOffsets, count);
    // Tables either halve from the start or not at all in practice: the
    // halving test stops at the first block that does not.
    bool halves = true;
    int j = 0;
    for (; count - j >= 8; j += 8) {
        const int32_t first = colOffsets[j];
        // Halving: sixteen anchors two samples apart have their (L, R) pairs
        // side by side in the 32 bytes from the first, every one of them a tap.
        if (count - j >= 16) {
            const __m256i firsts = _mm256_add_epi32(_mm256_set1_epi32(first), evens);
            halves = halves && _mm256_movemask_epi8(_mm256_and_si256(
                                   _mm256_cmpeq_epi32(loadOffsets(colOffsets + j), firsts),
                                   _mm256_cmpeq_epi32(loadOffsets(colOffsets + j + 8),
                                                      _mm256_add_epi32(firsts, sixteen)))) == -1;
            if (halves) {
                sixteenRows8u(loadu(s + first), colWeights + 2 * j, buffer + j);
                j += 8;
                continue;
            }
            // Enlarging or mild reduction: sixteen anchors within 14 samples
            // of the first, all taps from one 16-byte window (under the rule
            // below), each lane shuffling out the pairs of its eight pixels.
            const __m256i base = _mm256_set1_epi32(first), largest = _mm256_set1_epi32(14);
            const __m256i d0 = _mm256_sub_epi32(loadOffsets(colOffsets + j), base);
            const __m256i d1 = _mm256_sub_epi32(loadOffsets(colOffsets + j + 8), base);
            const __m256i near = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(d0, largest), d0),
                                                  _mm256_cmpeq_epi32(_mm256_min_epu32(d1, largest), d1));
            if (int64_t(first) + 15 <= reach && _mm256_movemask_epi8(near) == -1) {
                const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(d0, d1), 0xD8);
                const __m256i distances = _mm256_packus_epi16(words, words);
                const __m256i mask =
                    _mm256_unpacklo_epi8(distances, _mm256_add_epi8(distances, _mm256_set1_epi8(1)));
                const __m256i window =
                    _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + first)));
                sixteenRows8u(_mm256_shuffle_epi8(window, mask), colWeights + 2 * j, buffer + j);
                j += 8;
                continue;
            }
        }
        // The 16-byte window from the first anchor is read only when it ends
        // at or before a sample the pass reads anyway, so it lies inside the
        // row.
        const bool inside = int64_t(first) + 15 <= reach;
        __m128i distances, taps;
        if (inside && distanceBytes(loadOffsets(colOffsets + j), first, 14, distances)) {
            const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + first));
            const __m128i mask = _mm_unpacklo_epi8(distances, _mm_add_epi8(distances, _mm_set1_epi8(1)));
            taps = _mm_shuffle_epi8(window, mask);
        } else {
            uint16_t pairs[8];
            for (int k = 0; k < 8; ++k)
                std::memcpy(&pairs[k], s + colOffsets[j + k], 2);
            taps = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs));
        }
        const __m256i sums = _mm256_madd_epi16(_mm256_cvtepu8_epi16(taps), loadu(colWeights + 2 * j));
        const __m256i values = _mm256_srai_epi32(_mm256_add_epi32(sums, round), 8);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(buffer + j),
            _mm_packs_epi32(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1)));
    }
    return j;
}

int linearRow8uC4(const uint8_t* s, int count, const int32_t* colOffsets, const uint16_t* colWeights,
                  int16_t* buffer)
{
    // Within each 128-bit lane: the anchor and right pixels of two pixels
    // (eight bytes each) as (L, R) byte pairs, channel by channel.
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1,
                                                5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i firstPixels = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i secondPixels = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    const __m256i zero = _mm256_setzero_si256(), round = _mm256_set1_epi32(128);
    auto taps = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + colOffsets[k])); };
    const __m128i pixelPairs = _mm_setr_epi32(0, 8, 16, 24);
    // Tables either halve from the start or not at all in practice: the
    // test stops at the first block that does not.
    bool halves = true;
    int j = 0;
    for (; count - j >= 4; j += 4) {
        // Halving: four anchors two pixels apart have their taps in the 32
        // bytes from the first, in the order the gather builds.
        const int32_t anchor = colOffsets[j];
        halves = halves && _mm_movemask_epi8(_mm_cmpeq_epi32(
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(colOffsets + j)),
                               _mm_add_epi32(_mm_set1_epi32(anchor), pixelPairs))) == 0xFFFF;
        const __m256i pixels =
            halves
                ? loadu(s + anchor)
                : _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(taps(j), taps(j + 1))),
                                          _mm_unpacklo_epi64(taps(j + 2), taps(j + 3)), 1);
        const __m256i pairs = _mm256_shuffle_epi8(pixels, interleave);
        const __m256i weights =
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colWeights + 2 * j)));
        const __m256i first = _mm256_madd_epi16(_mm256_unpacklo_epi8(pairs, zero),
                                                _mm256_permutevar8x32_epi32(weights, firstPixels));
        const __m256i second = _mm256_madd_epi16(_mm256_unpackhi_epi8(pairs, zero),
                                                 _mm256_permutevar8x32_epi32(weights, secondPixels));
        const __m256i values = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(first, round), 8),
                                                  _mm256_srai_epi32(_mm256_add_epi32(second, round), 8));
        storeu(buffer + size_t(j) * 4, values);
    }
    return j;
}

int linearRow16C1(const uint16_t* s, int count, const int32_t* colOffsets, const uint16_t* colWeights,
                  uint16_t* buffer, bool flip)
{
    const __m256i bias = _mm256_set1_epi16(flip ? short(0x8000) : 0);
    const __m256i round = _mm256_set1_epi32(8192);
    const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
    const int64_t reach = lastTap(colOffsets, count);
    // As in the 8u pass, the halving test stops at the first block that does not.
    bool halves = true;
    int j = 0;
    for (; count - j >= 8; j += 8) {
        const int32_t first = colOffsets[j];
        // As in the 8u pass, for an 8-sample window.
        const bool inside = int64_t(first) + 7 <= reach;
        __m128i distances;
        __m256i pairs;
        halves = halves && _mm256_movemask_epi8(_mm256_cmpeq_epi32(
                               loadOffsets(colOffsets + j), _mm256_add_epi32(_mm256_set1_epi32(first), evens))) == -1;
        if (halves) {
            // Anchors two samples apart: the 16 samples from the first are
            // the (L, R) pairs in order, every one a tap.
            pairs = loadu(s + first);
        } else if (inside && distanceBytes(loadOffsets(colOffsets + j), first, 6, distances)) {
            // Pixel k takes bytes 2d, 2d + 1 (L) and 2d + 2, 2d + 3 (R); pixels
            // 0 to 3 from the low lane's copy of the window, 4 to 7 from the high.
            const __m128i doubled = _mm_add_epi8(distances, distances);
            const __m128i spread = _mm_unpacklo_epi8(doubled, doubled); // 2d 2d per pixel
            const __m128i inPixel = _mm_set1_epi32(0x03020100);
            const __m128i low = _mm_add_epi8(_mm_unpacklo_epi16(spread, spread), inPixel);  // pixels 0 to 3
            const __m128i high = _mm_add_epi8(_mm_unpackhi_epi16(spread, spread), inPixel); // pixels 4 to 7
            const __m256i window =
                _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + first)));
            const __m256i masks = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
            pairs = _mm256_shuffle_epi8(window, masks);
        } else {
            uint32_t taps[8];
            for (int k = 0; k < 8; ++k)
                std::memcpy(&taps[k], s + colOffsets[j + k], 4);
            pairs = loadu(taps);
        }
        const __m256i sums = _mm256_madd_epi16(_mm256_xor_si256(pairs, bias), loadu(colWeights + 2 * j));
        const __m256i values = _mm256_srai_epi32(_mm256_add_epi32(sums, round), 14);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(values, values), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + j),
                         _mm_xor_si128(_mm256_castsi256_si128(packed), _mm256_castsi256_si128(bias)));
    }
    return j;
}

int linearRow8uC3(const uint8_t* s, int count, int pixelStep, const int32_t* colOffsets,
                  const uint16_t* colWeights, int16_t* buffer)
{
    // Each pixel as eight bytes: the four from the anchor (L0 L1 L2 and one
    // more inside the right pixel) and the four ending at the right pixel's
    // third sample (one byte, then R0 R1 R2); interleaved to (L, R) pairs per
    // lane, the fourth pair zero.
    const __m256i interleave = _mm256_setr_epi8(0, 5, 1, 6, 2, 7, -1, -1, 8, 13, 9, 14, 10, 15, -1, -1, 0, 5,
                                                1, 6, 2, 7, -1, -1, 8, 13, 9, 14, 10, 15, -1, -1);
    // The three values of each of a lane's two pixels, packed into 12 bytes.
    const __m256i compact = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1, 0, 1, 2,
                                             3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
    const __m256i firstPixels = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i secondPixels = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    const __m256i zero = _mm256_setzero_si256(), round = _mm256_set1_epi32(128);
    auto taps = [&](int k) {
        const uint8_t* a = s + colOffsets[k];
        uint32_t left, right;
        std::memcpy(&left, a, 4);
        std::memcpy(&right, a + pixelStep - 1, 4);
        return _mm_cvtsi64_si128(int64_t(uint64_t(left) | uint64_t(right) << 32));
    };
    auto store12 = [](int16_t* out, __m128i v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
        const uint32_t tail = uint32_t(_mm_extract_epi32(v, 2));
        std::memcpy(out + 4, &tail, 4);
    };
    // Halving with three-sample pixels: four anchors six bytes apart, the
    // 24 bytes from the first all taps; each lane's two pixels as the gather
    // builds them, from bytes 0 to 15 and 8 to 23.
    const __m128i sixes = _mm_setr_epi32(0, 6, 12, 18);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, 3, 2, 3, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 4, 5, 6, 7, 6,
                                            7, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15);
    // As in the four-channel pass, the test stops at the first block that
    // does not halve.
    bool halves = pixelStep == 3;
    int j = 0;
    for (; count - j >= 4; j += 4) {
        const int32_t anchor = colOffsets[j];
        halves = halves && _mm_movemask_epi8(_mm_cmpeq_epi32(
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(colOffsets + j)),
                               _mm_add_epi32(_mm_set1_epi32(anchor), sixes))) == 0xFFFF;
        const __m256i pixels =
            halves
                ? _mm256_shuffle_epi8(_mm256_inserti128_si256(
                                          _mm256_castsi128_si256(
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + anchor))),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + anchor + 8)),
                                          1),
                                      spread)
                : _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(taps(j), taps(j + 1))),
                                          _mm_unpacklo_epi64(taps(j + 2), taps(j + 3)), 1);
        const __m256i pairs = _mm256_shuffle_epi8(pixels, interleave);
        const __m256i weights =
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colWeights + 2 * j)));
        const __m256i first = _mm256_madd_epi16(_mm256_unpacklo_epi8(pairs, zero),
                                                _mm256_permutevar8x32_epi32(weights, firstPixels));
        const __m256i second = _mm256_madd_epi16(_mm256_unpackhi_epi8(pairs, zero),
                                                 _mm256_permutevar8x32_epi32(weights, secondPixels));
        const __m256i values =
            _mm256_shuffle_epi8(_mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(first, round), 8),
                                                   _mm256_srai_epi32(_mm256_add_epi32(second, round), 8)),
                                compact);
        store12(buffer + size_t(j) * 3, _mm256_castsi256_si128(values));
        store12(buffer + size_t(j) * 3 + 6, _mm256_extracti128_si256(values, 1));
    }
    return j;
}

int linearRow32fC1(const float* s, int count, const int32_t* colOffsets, const float* colWeights,
                   float* buffer)
{
    const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
    const __m256i one = _mm256_set1_epi32(1), six = _mm256_set1_epi32(6);
    const int64_t reach = lastTap(colOffsets, count);
    int j = 0;
    for (; count - j >= 8; j += 8) {
        const int32_t first = colOffsets[j];
        const __m256i offsets = loadOffsets(colOffsets + j);
        const __m256i d = _mm256_sub_epi32(offsets, _mm256_set1_epi32(first));
        __m256 l, r;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(d, evens)) == -1) {
            // Halving: the 16 samples from the first anchor are the (L, R)
            // pairs in order, every one a tap.
            splitPairs(s + first, l, r);
        } else if (int64_t(first) + 7 <= reach &&
                   _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(d, six), d)) == -1) {
            // Anchors within six samples of the first: both taps from the
            // eight samples from it, which end at or before a tap of the call.
            const __m256 window = _mm256_loadu_ps(s + first);
            l = _mm256_permutevar8x32_ps(window, d);
            r = _mm256_permutevar8x32_ps(window, _mm256_add_epi32(d, one));
        } else {
            const int32_t* o = colOffsets + j;
            l = _mm256_setr_ps(s[o[0]], s[o[1]], s[o[2]], s[o[3]], s[o[4]], s[o[5]], s[o[6]], s[o[7]]);
            r = _mm256_setr_ps(s[ptrdiff_t(o[0]) + 1], s[ptrdiff_t(o[1]) + 1], s[ptrdiff_t(o[2]) + 1],
                               s[ptrdiff_t(o[3]) + 1], s[ptrdiff_t(o[4]) + 1], s[ptrdiff_t(o[5]) + 1],
                               s[ptrdiff_t(o[6]) + 1], s[ptrdiff_t(o[7]) + 1]);
        }
        // L + (R - L) * f, as the plain pass forms it.
        _mm256_storeu_ps(buffer + j, _mm256_add_ps(l, _mm256_mul_ps(_mm256_sub_ps(r, l),
                                                                    _mm256_loadu_ps(colWeights + j))));
    }
    return j;
}

int linearColumn8u(uint8_t* dst, int count, int weight, const int16_t* top, const int16_t* bottom)
{
    const __m256i w = weightPairs(weight);
    int done = 0;
    for (; count - done >= 32; done += 32) {
        const __m256i a = blend16<524288, 20>(loadu(top + done), loadu(bottom + done), w);
        const __m256i b = blend16<524288, 20>(loadu(top + done + 16), loadu(bottom + done + 16), w);
        storeu(dst + done, _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
    return done;
}

int linearColumn16(uint16_t* dst, int count, int weight, const uint16_t* top, const uint16_t* bottom,
                   bool flip)
{
    const __m256i w = weightPairs(weight);
    const __m256i bias = _mm256_set1_epi16(flip ? short(0x8000) : 0);
    int done = 0;
    for (; count - done >= 16; done += 16) {
        const __m256i t = _mm256_xor_si256(loadu(top + done), bias);
        const __m256i b = _mm256_xor_si256(loadu(bottom + done), bias);
        storeu(dst + done, _mm256_xor_si256(blend16<8192, 14>(t, b, w), bias));
    }
    return done;
}

int linearColumn32f(float* dst, int count, float weight, const float* top, const float* bottom)
{
    const __m256 w = _mm256_set1_ps(weight), rest = _mm256_set1_ps(1.0f - weight);
    int done = 0;
    for (; count - done >= 8; done += 8) {
        const __m256 t = _mm256_mul_ps(_mm256_loadu_ps(top + done), rest);
        const __m256 b = _mm256_mul_ps(_mm256_loadu_ps(bottom + done), w);
        _mm256_storeu_ps(dst + done, _mm256_add_ps(t, b));
    }
    return done;
}

} // namespace Avx2
} // namespace Primitives

#pragma GCC pop_options
