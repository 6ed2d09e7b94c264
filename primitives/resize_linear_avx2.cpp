#include "primitives/resize_linear_avx2.h"
#include "primitives/simd.h"

#include <cstring>
#include <immintrin.h>

// Only the functions below are compiled for AVX2 (see convert_depth_avx2.cpp).
#pragma GCC push_options
#pragma GCC target("avx2")

#include "primitives/offset_window_avx2.h"

namespace Primitives {
namespace Avx2 {
namespace {

// Sums of byte pairs (2k, 2k + 1) of the top and bottom rows' 32 bytes as
// sixteen 16-bit lanes, plus the rounding 2, shifted: the destination
// samples as 16-bit values in 128-bit-lane order.
__m256i boxOfPairs(__m256i top, __m256i bottom)
{
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i sums =
        _mm256_add_epi16(_mm256_maddubs_epi16(top, ones), _mm256_maddubs_epi16(bottom, ones));
    return _mm256_srli_epi16(_mm256_add_epi16(sums, _mm256_set1_epi16(2)), 2);
}

// L + (R - L) * f of the eight pixel pairs in the 16 samples from `r`.
__m256 pairRow(const float* r, __m256 f)
{
    __m256 left, right;
    splitPairs(r, left, right);
    return _mm256_add_ps(left, _mm256_mul_ps(_mm256_sub_ps(right, left), f));
}

// Sixteen bytes from `p`, widened to 16 bits.
__m256i widen(const uint8_t* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

} // namespace

int halveBox8u(const uint8_t* top, const uint8_t* bottom, uint8_t* dst, int count, int channels)
{
    int j = 0;
    if (channels == 1) {
        // 32 destination samples from 64 source bytes of each row.
        for (; count - j >= 32; j += 32) {
            // Fetching ahead keeps the loads from waiting at every page.
            _mm_prefetch(reinterpret_cast<const char*>(top + 2 * j + 1024), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(bottom + 2 * j + 1024), _MM_HINT_T0);
            const __m256i a = boxOfPairs(loadu(top + 2 * j), loadu(bottom + 2 * j));
            const __m256i b = boxOfPairs(loadu(top + 2 * j + 32), loadu(bottom + 2 * j + 32));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j),
                                _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
        }
    } else if (channels == 4) {
        // Each 16 bytes: two pixel pairs, channel by channel side by side.
        const __m256i pairUp = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1,
                                                5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
        auto box = [&](size_t at) {
            return boxOfPairs(_mm256_shuffle_epi8(loadu(top + at), pairUp),
                              _mm256_shuffle_epi8(loadu(bottom + at), pairUp));
        };
        // 8 destination pixels from 64 source bytes of each row.
        for (; count - j >= 8; j += 8) {
            const size_t at = size_t(j) * 8;
            _mm_prefetch(reinterpret_cast<const char*>(top + at + 1024), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(bottom + at + 1024), _MM_HINT_T0);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + size_t(j) * 4),
                                _mm256_permute4x64_epi64(_mm256_packus_epi16(box(at), box(at + 32)), 0xD8));
        }
    } else if (channels == 3) {
        // Each lane: two pixel pairs (12 bytes) from a 16-byte load, so a
        // block runs only while a further pair follows its last; 4
        // destination pixels from 24 source bytes of each row.
        const __m256i pairUp = _mm256_setr_epi8(0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, -1, -1, -1, -1, 0, 3, 1,
                                                4, 2, 5, 6, 9, 7, 10, 8, 11, -1, -1, -1, -1);
        auto rows = [&](const uint8_t* r) {
            return _mm256_shuffle_epi8(
                _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 12)), 1),
                pairUp);
        };
        for (; count - j >= 5; j += 4) {
            const size_t at = size_t(j) * 6;
            const __m256i v = boxOfPairs(rows(top + at), rows(bottom + at));
            const __m256i bytes = _mm256_packus_epi16(v, v);
            uint8_t* out = dst + size_t(j) * 3;
            const uint64_t low = uint64_t(_mm_cvtsi128_si64(_mm256_castsi256_si128(bytes)));
            const uint64_t high = uint64_t(_mm_cvtsi128_si64(_mm256_extracti128_si256(bytes, 1)));
            std::memcpy(out, &low, 6);
            std::memcpy(out + 6, &high, 6);
        }
    }
    return j;
}

int halveMeans16u(const uint16_t* top, const uint16_t* bottom, uint16_t* dst, int count)
{
    const __m256i low = _mm256_set1_epi32(0xFFFF), one = _mm256_set1_epi32(1);
    // Each 32-bit lane holds a pixel pair; its rounded-up mean.
    auto pairMeans = [&](__m256i v) {
        return _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_add_epi32(_mm256_and_si256(v, low), _mm256_srli_epi32(v, 16)), one), 1);
    };
    auto means = [&](size_t at) {
        const __m256i t = pairMeans(loadu(top + at)), b = pairMeans(loadu(bottom + at));
        return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(t, b), one), 1);
    };
    int j = 0;
    for (; count - j >= 16; j += 16) {
        const size_t at = size_t(j) * 2;
        _mm_prefetch(reinterpret_cast<const char*>(top + at + 512), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(bottom + at + 512), _MM_HINT_T0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j),
                            _mm256_permute4x64_epi64(_mm256_packus_epi32(means(at), means(at + 16)), 0xD8));
    }
    return j;
}

int halveLinear32f(const float* top, const float* bottom, float* dst, int count, const float* colWeights,
                   float weight)
{
    const __m256 w = _mm256_set1_ps(weight), rest = _mm256_set1_ps(1.0f - weight);
    int j = 0;
    for (; count - j >= 8; j += 8) {
        _mm_prefetch(reinterpret_cast<const char*>(top + 2 * j + 256), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(bottom + 2 * j + 256), _MM_HINT_T0);
        const __m256 f = _mm256_loadu_ps(colWeights + j);
        const __m256 t = pairRow(top + 2 * j, f), b = pairRow(bottom + 2 * j, f);
        _mm256_storeu_ps(dst + j, _mm256_add_ps(_mm256_mul_ps(t, rest), _mm256_mul_ps(b, w)));
    }
    return j;
}

int doubleLinear8u(const uint8_t* top, const uint8_t* bottom, uint8_t* dst0, int lowerQuarters0,
                   uint8_t* dst1, int lowerQuarters1, int pairs, int channels)
{
    if (channels != 1 && channels != 4)
        return 0;
    const __m256i lower0 = _mm256_set1_epi16(int16_t(lowerQuarters0));
    const __m256i lower1 = _mm256_set1_epi16(int16_t(lowerQuarters1)), eight = _mm256_set1_epi16(8);
    // One destination row's samples from four times the upper row's sums t'
    // and the difference u' - t' to the lower row's: (4t' + q (u' - t') + 8)
    // >> 4, which is ((4 - q) t' + q u' + 8) >> 4 without leaving 16 bits.
    auto column = [&](__m256i fourTimes, __m256i difference, __m256i lower) {
        return _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(fourTimes, _mm256_mullo_epi16(difference, lower)), eight), 4);
    };
    // C1: a pair's two samples side by side in each 16-bit lane. C4: the
    // packed lanes hold two first pixels, then two second ones.
    auto put = [&](uint8_t* d, __m256i first, __m256i second) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                            channels == 1 ? _mm256_or_si256(first, _mm256_slli_epi16(second, 8))
                                          : _mm256_shuffle_epi32(_mm256_packus_epi16(first, second), 0xD8));
    };
    int m = 0;
    if (channels == 1) {
        // 64 destination samples of each row from 33 source bytes of each
        // row: the pairs' bytes side by side (pairs 0-7 and 16-23 in the low
        // halves, 8-15 and 24-31 in the high ones), weighted 3, 1 and 1, 3.
        const __m256i nearLeft = _mm256_set1_epi16(0x0103), nearRight = _mm256_set1_epi16(0x0301);
        for (; pairs - m >= 32; m += 32) {
            const __m256i a = loadu(top + m), b = loadu(top + m + 1);
            const __m256i c = loadu(bottom + m), d = loadu(bottom + m + 1);
            __m256i t[4], difference[4], fourTimes[4];
            const __m256i upper[2] = {_mm256_unpacklo_epi8(a, b), _mm256_unpackhi_epi8(a, b)};
            const __m256i lower[2] = {_mm256_unpacklo_epi8(c, d), _mm256_unpackhi_epi8(c, d)};
            for (int k = 0; k < 2; ++k) {
                t[2 * k] = _mm256_maddubs_epi16(upper[k], nearLeft);
                t[2 * k + 1] = _mm256_maddubs_epi16(upper[k], nearRight);
                difference[2 * k] = _mm256_sub_epi16(_mm256_maddubs_epi16(lower[k], nearLeft), t[2 * k]);
                difference[2 * k + 1] =
                    _mm256_sub_epi16(_mm256_maddubs_epi16(lower[k], nearRight), t[2 * k + 1]);
            }
            for (int k = 0; k < 4; ++k)
                fourTimes[k] = _mm256_slli_epi16(t[k], 2);
            auto row = [&](uint8_t* d, __m256i lowerShare) {
                const __m256i low =
                    _mm256_or_si256(column(fourTimes[0], difference[0], lowerShare),
                                    _mm256_slli_epi16(column(fourTimes[1], difference[1], lowerShare), 8));
                const __m256i high =
                    _mm256_or_si256(column(fourTimes[2], difference[2], lowerShare),
                                    _mm256_slli_epi16(column(fourTimes[3], difference[3], lowerShare), 8));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                                    _mm256_permute2x128_si256(low, high, 0x20));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32),
                                    _mm256_permute2x128_si256(low, high, 0x31));
            };
            row(dst0 + 2 * size_t(m), lower0);
            if (dst1)
                row(dst1 + 2 * size_t(m), lower1);
        }
    }
    // 32 destination samples of each row from 16 pairs (C1) or 4 pairs (C4):
    // the row stage's sums of each pair's first (3a + b) and second (a + 3b)
    // pixel are shared by both destination rows.
    const int block = channels == 1 ? 16 : 4;
    for (; pairs - m >= block; m += block) {
        const size_t at = size_t(m) * size_t(channels), out = 2 * at;
        const __m256i a = widen(top + at), b = widen(top + at + channels);
        const __m256i c = widen(bottom + at), d = widen(bottom + at + channels);
        const __m256i ab = _mm256_add_epi16(a, b), cd = _mm256_add_epi16(c, d);
        const __m256i t1 = _mm256_add_epi16(ab, _mm256_slli_epi16(a, 1));
        const __m256i t2 = _mm256_add_epi16(ab, _mm256_slli_epi16(b, 1));
        const __m256i d1 = _mm256_sub_epi16(_mm256_add_epi16(cd, _mm256_slli_epi16(c, 1)), t1);
        const __m256i d2 = _mm256_sub_epi16(_mm256_add_epi16(cd, _mm256_slli_epi16(d, 1)), t2);
        const __m256i f1 = _mm256_slli_epi16(t1, 2), f2 = _mm256_slli_epi16(t2, 2);
        put(dst0 + out, column(f1, d1, lower0), column(f2, d2, lower0));
        if (dst1)
            put(dst1 + out, column(f1, d1, lower1), column(f2, d2, lower1));
    }
    return m;
}

int doubleLinear16u(const uint16_t* top, const uint16_t* bottom, uint16_t* dst0, int lowerQuarters0,
                    uint16_t* dst1, int lowerQuarters1, int pairs)
{
    // Every rounded quarter mix in 16 bits: with h the mean rounded down,
    // (3x + y + 2) >> 2 is the rounded-up mean of x and h(x, y), and
    // (x + y + 1) >> 1 the rounded-up mean.
    const __m256i one = _mm256_set1_epi16(1);
    auto floorMean = [&](__m256i x, __m256i y) {
        return _mm256_sub_epi16(_mm256_avg_epu16(x, y), _mm256_and_si256(_mm256_xor_si256(x, y), one));
    };
    // ((4 - q) T + q U + 2) >> 2
    auto column = [&](__m256i t, __m256i u, int q) {
        switch (q) {
        case 0:
            return t;
        case 1:
            return _mm256_avg_epu16(t, floorMean(t, u));
        case 2:
            return _mm256_avg_epu16(t, u);
        case 3:
            return _mm256_avg_epu16(u, floorMean(t, u));
        default:
            return u;
        }
    };
    // A pair's first and second samples side by side, in order.
    auto put = [&](uint16_t* d, __m256i first, __m256i second) {
        const __m256i low = _mm256_unpacklo_epi16(first, second), high = _mm256_unpackhi_epi16(first, second);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16), _mm256_permute2x128_si256(low, high, 0x31));
    };
    int m = 0;
    // 32 destination samples of each row from 17 source samples of each row.
    for (; pairs - m >= 16; m += 16) {
        const __m256i a = loadu(top + m), b = loadu(top + m + 1);
        const __m256i c = loadu(bottom + m), d = loadu(bottom + m + 1);
        const __m256i upper = floorMean(a, b), lower = floorMean(c, d);
        const __m256i t1 = _mm256_avg_epu16(a, upper), t2 = _mm256_avg_epu16(b, upper);
        const __m256i u1 = _mm256_avg_epu16(c, lower), u2 = _mm256_avg_epu16(d, lower);
        put(dst0 + 2 * size_t(m), column(t1, u1, lowerQuarters0), column(t2, u2, lowerQuarters0));
        if (dst1)
            put(dst1 + 2 * size_t(m), column(t1, u1, lowerQuarters1), column(t2, u2, lowerQuarters1));
    }
    return m;
}

namespace {

// 64 L + ((128 (R - L) wR + 16384) >> 15) of sixteen 16-bit samples.
__m256i windowValues(__m256i left, __m256i right, __m256i rightWeights)
{
    const __m256i difference = _mm256_slli_epi16(_mm256_sub_epi16(right, left), 7);
    return _mm256_add_epi16(_mm256_slli_epi16(left, 6), _mm256_mulhrs_epi16(difference, rightWeights));
}

} // namespace

void windowRow8uC4(const uint8_t* s, const WindowRowPlan& plan, int16_t* buffer)
{
    const __m256i one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256();
    const int32_t* data = plan.data.data();
    for (const WindowRowPlan::Window& w : plan.windows) {
        // As in the AVX-512 form, fetching ahead.
        Simd::prefetchAhead(s + w.start, 2048);
        const __m256i window = loadu(s + w.start);
        const __m256i places = loadu(data);
        const __m256i left = _mm256_permutevar8x32_epi32(window, places);
        const __m256i right = _mm256_permutevar8x32_epi32(window, _mm256_add_epi32(places, one));
        int16_t* out = buffer + w.sample;
        storeu(out, windowValues(_mm256_unpacklo_epi8(left, zero), _mm256_unpacklo_epi8(right, zero),
                                 loadu(data + 8)));
        storeu(out + 16, windowValues(_mm256_unpackhi_epi8(left, zero), _mm256_unpackhi_epi8(right, zero),
                                      loadu(data + 16)));
        data += kWindowStride;
    }
}

} // namespace Avx2
} // namespace Primitives

#pragma GCC pop_options
