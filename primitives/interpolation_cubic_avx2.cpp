#include "primitives/interpolation_cubic_avx2.h"

#include <cstring>
#include <immintrin.h>
#include <type_traits>

// Only the functions below are compiled for AVX2 (see convert_depth_avx2.cpp).
#pragma GCC push_options
#pragma GCC target("avx2")

namespace Primitives {
namespace Avx2 {
namespace {

// Eight sums to integers exactly as FloatSamples::vectorTruncate does four.
template <typename T> __m256i truncate8(__m256 v)
{
    __m256 c = _mm256_castsi256_ps(_mm256_set1_epi32(0x3F000002));
    if (std::is_signed<T>::value)
        c = _mm256_or_ps(
            c, _mm256_and_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_LT_OQ), _mm256_set1_ps(-0.0f)));
    __m256 x = _mm256_add_ps(v, c);
    x = _mm256_and_ps(x, _mm256_cmp_ps(x, x, _CMP_ORD_Q));
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-65536.0f)), _mm256_set1_ps(65536.0f));
    return _mm256_cvttps_epi32(x);
}

void store8(uint8_t* d, __m256 v)
{
    const __m256i words = _mm256_packs_epi32(truncate8<uint8_t>(v), _mm256_setzero_si256());
    const __m256i bytes = _mm256_packus_epi16(words, words); // four bytes at the start of each lane
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d),
                     _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1)));
}

template <typename T> void store8Words(T* d, __m256 v)
{
    __m256i x = truncate8<T>(v);
    if (std::is_unsigned<T>::value)
        x = _mm256_sub_epi32(x, _mm256_set1_epi32(32768));
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(x, x), 0x08);
    __m128i out = _mm256_castsi256_si128(words);
    if (std::is_unsigned<T>::value)
        out = _mm_xor_si128(out, _mm_set1_epi16(short(0x8000)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
}

void store8(uint16_t* d, __m256 v)
{
    store8Words(d, v);
}

void store8(int16_t* d, __m256 v)
{
    store8Words(d, v);
}

void store8(float* d, __m256 v)
{
    _mm256_storeu_ps(d, v);
}

template <typename T, typename Sum> int columns(T* d, int count, Sum sum)
{
    int i = 0;
    for (; count - i >= 8; i += 8)
        store8(d + i, sum(i));
    return i;
}

template <typename T>
int cubic(T* d, int count, const float* w, const float* r0, const float* r1, const float* r2, const float* r3)
{
    const __m256 w0 = _mm256_set1_ps(w[0]), w1 = _mm256_set1_ps(w[1]), w2 = _mm256_set1_ps(w[2]),
                 w3 = _mm256_set1_ps(w[3]);
    return columns(d, count, [&](int i) {
        const __m256 a = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(r0 + i), w0),
                                       _mm256_mul_ps(_mm256_loadu_ps(r1 + i), w1));
        const __m256 b = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(r2 + i), w2),
                                       _mm256_mul_ps(_mm256_loadu_ps(r3 + i), w3));
        return _mm256_add_ps(a, b);
    });
}

// Sixteen 8u results as FloatSamples::vectorTruncate and the saturating
// packs give them: a NaN sum passes the minimum (its second operand) and, like
// any sum below 0, packs to 0; sums above 255 reach 255 whether or not they
// were clamped to 65536 first, and those below -65536 reach 0 the same way.
void store16(uint8_t* d, __m256 low, __m256 high)
{
    const __m256 c = _mm256_castsi256_ps(_mm256_set1_epi32(0x3F000002));
    const __m256 far = _mm256_set1_ps(65536.0f);
    const __m256i a = _mm256_cvttps_epi32(_mm256_min_ps(far, _mm256_add_ps(low, c)));
    const __m256i b = _mm256_cvttps_epi32(_mm256_min_ps(far, _mm256_add_ps(high, c)));
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_setzero_si256());
    // Lane 0 holds a0..3, b0..3, lane 1 a4..7, b4..7 (four bytes each).
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(ordered));
}

template <typename T> int sixTap(T* d, int count, const float* w, const float* const r[6])
{
    __m256 wv[6];
    for (int k = 0; k < 6; ++k)
        wv[k] = _mm256_set1_ps(w[k]);
    // The row pointers as locals: the stores could otherwise alias them.
    const float *r0 = r[0], *r1 = r[1], *r2 = r[2], *r3 = r[3], *r4 = r[4], *r5 = r[5];
    auto sum = [&](int i) {
        __m256 s = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(r0 + i), wv[0]),
                                 _mm256_mul_ps(_mm256_loadu_ps(r1 + i), wv[1]));
        s = _mm256_add_ps(s, _mm256_mul_ps(_mm256_loadu_ps(r2 + i), wv[2]));
        s = _mm256_add_ps(s, _mm256_mul_ps(_mm256_loadu_ps(r3 + i), wv[3]));
        s = _mm256_add_ps(s, _mm256_mul_ps(_mm256_loadu_ps(r4 + i), wv[4]));
        return _mm256_add_ps(s, _mm256_mul_ps(_mm256_loadu_ps(r5 + i), wv[5]));
    };
    int i = 0;
    if (std::is_same<T, uint8_t>::value)
        for (; count - i >= 16; i += 16)
            store16(reinterpret_cast<uint8_t*>(d + i), sum(i), sum(i + 8));
    return i + columns(d + i, count - i, [&](int k) { return sum(i + k); });
}

template <typename T>
int lagrange(T* d, int count, float t, const float* r0, const float* r1, const float* r2, const float* r3)
{
    const __m256 tv = _mm256_set1_ps(t), one = _mm256_set1_ps(1.0f);
    const __m256 third = _mm256_castsi256_ps(_mm256_set1_epi32(0x3EAAAAAA));
    const __m256 c1 = _mm256_add_ps(one, tv);
    const __m256 c2 = _mm256_mul_ps(_mm256_mul_ps(tv, c1), _mm256_set1_ps(0.5f));
    const __m256 c3 = _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(tv, one), third), c2);
    return columns(d, count, [&](int i) {
        const __m256 p0 = _mm256_loadu_ps(r0 + i), p1 = _mm256_loadu_ps(r1 + i);
        const __m256 p2 = _mm256_loadu_ps(r2 + i), p3 = _mm256_loadu_ps(r3 + i);
        const __m256 d1 = _mm256_sub_ps(p1, p0);
        const __m256 d2 = _mm256_sub_ps(_mm256_sub_ps(p2, p1), d1);
        const __m256 d3 = _mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(p3, p2), p2), _mm256_sub_ps(p1, d2));
        return _mm256_add_ps(_mm256_add_ps(p0, _mm256_mul_ps(c1, d1)),
                             _mm256_add_ps(_mm256_mul_ps(c2, d2), _mm256_mul_ps(c3, d3)));
    });
}

// 8u C4 rows, two pixels a pass (pixel j in the low 128-bit lane, j + 1 in
// the high one): the 16 bytes from a - 4 to a + 11 are exactly the four taps
// of a pixel, and one byte shuffle a tap spreads its four channels to 32 bits.
template <typename Evaluate>
int rows8uC4(const uint8_t* s, int count, const int32_t* colOffsets, float* buffer, Evaluate evaluate)
{
    __m256i masks[4];
    for (int k = 0; k < 4; ++k) {
        alignas(32) int8_t m[32];
        for (int b = 0; b < 32; ++b)
            m[b] = b % 4 == 0 ? int8_t(4 * k + (b % 16) / 4) : int8_t(-128);
        masks[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
    }
    int j = 0;
    for (; count - j >= 2; j += 2) {
        const __m256i v = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + colOffsets[j] - 4))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + colOffsets[j + 1] - 4)), 1);
        __m256 p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, masks[k]));
        _mm256_storeu_ps(buffer + 4 * j, evaluate(j, p));
    }
    return j;
}

// Two three-channel pixels' values from the lanes of `values`: pixel j's
// three with its lane's fourth (overwritten by pixel j + 1's), then pixel
// j + 1's exactly, so nothing past the pair's six values is written.
void storeThreeChannelPair(float* out, __m256 values)
{
    const __m128 second = _mm256_extractf128_ps(values, 1);
    _mm_storeu_ps(out, _mm256_castps256_ps128(values));
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 3), second);
    _mm_store_ss(out + 5, _mm_movehl_ps(second, second));
}

// 8u three-channel rows (pixel step 3, or 4 for AC4 sources), two pixels a
// pass: each pixel's taps come from two 8-byte loads, from p0's first sample
// and up to p3's third, so nothing outside the taps' span is read.
template <typename Evaluate>
int rows8uC3(const uint8_t* s, int count, int pixelStep, const int32_t* colOffsets, float* buffer,
             Evaluate evaluate)
{
    const int low = -pixelStep, high = 2 * pixelStep - 5; // starts of the two loads, from the anchor
    __m256i masks[4];
    for (int k = 0; k < 4; ++k) {
        alignas(32) int8_t m[32];
        for (int b = 0; b < 32; ++b) {
            const int c = (b % 16) / 4;
            const int at = pixelStep * (k - 1) + c;
            m[b] = b % 4 != 0 || c == 3 ? int8_t(-128) : int8_t(at - low < 8 ? at - low : 8 + at - high);
        }
        masks[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
    }
    auto pixel = [&](int j) {
        const uint8_t* a = s + colOffsets[j];
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + low)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + high)));
    };
    int j = 0;
    for (; count - j >= 2; j += 2) {
        const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(pixel(j)), pixel(j + 1), 1);
        __m256 p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, masks[k]));
        storeThreeChannelPair(buffer + 3 * j, evaluate(j, p));
    }
    return j;
}

// Six-tap 8u rows, two pixels a pass (pixel j in the low 128-bit lane, j + 1
// in the high one). `low` and `high` hold each pixel's samples from two loads
// (16 bytes, then 8); tap k of channel c is byte lowAt(k, c) of `low` or, where
// that is negative, byte highAt(k, c) of `high`. Channels a pixel does not
// have come out 0.
struct SixTapPair
{
    __m256i lowMask[6], highMask[6];

    template <typename At> static __m256i mask(At at)
    {
        alignas(32) int8_t m[32];
        for (int b = 0; b < 32; ++b) {
            const int i = at((b % 16) / 4);
            m[b] = b % 4 != 0 || i < 0 ? int8_t(-128) : int8_t(i);
        }
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
    }

    template <typename LowAt, typename HighAt> SixTapPair(LowAt lowAt, HighAt highAt)
    {
        for (int k = 0; k < 6; ++k) {
            lowMask[k] = mask([&](int c) { return lowAt(k, c); });
            highMask[k] = mask([&](int c) { return highAt(k, c); });
        }
    }

    // The two pixels' sums from their samples and their weight records. Taps
    // below LowTaps come from `low` alone; the others from `high` alone, or
    // from both where Straddles says the last one does.
    template <int LowTaps, bool Straddles>
    __m256 sums(__m256i low, __m256i high, const float* w0, const float* w1) const
    {
        const __m256 wa = _mm256_loadu2_m128(w1, w0), wb = _mm256_loadu2_m128(w1 + 2, w0 + 2);
        const __m256 w[6] = {_mm256_permute_ps(wa, 0x00), _mm256_permute_ps(wa, 0x55),
                             _mm256_permute_ps(wa, 0xAA), _mm256_permute_ps(wa, 0xFF),
                             _mm256_permute_ps(wb, 0xAA), _mm256_permute_ps(wb, 0xFF)};
        __m256 t[6];
        for (int k = 0; k < 6; ++k) {
            __m256i v;
            if (k < LowTaps)
                v = _mm256_shuffle_epi8(low, lowMask[k]);
            else if (Straddles)
                v = _mm256_or_si256(_mm256_shuffle_epi8(low, lowMask[k]),
                                    _mm256_shuffle_epi8(high, highMask[k]));
            else
                v = _mm256_shuffle_epi8(high, highMask[k]);
            t[k] = _mm256_mul_ps(w[k], _mm256_cvtepi32_ps(v));
        }
        return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(t[0], t[1]), _mm256_add_ps(t[2], t[3])),
                             _mm256_add_ps(t[4], t[5]));
    }
};

__m256i pairOf(__m128i a, __m128i b)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

__m128i load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__m128i load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// 8u C1 rows, eight pixels a pass: the four taps of a pixel are the four
// bytes from a - 1, read as one 32-bit value.
template <typename Evaluate>
int rows8uC1(const uint8_t* s, int count, const int32_t* colOffsets, float* buffer, Evaluate evaluate)
{
    const __m256i low = _mm256_set1_epi32(0xFF);
    int j = 0;
    for (; count - j >= 8; j += 8) {
        int32_t taps[8];
        for (int k = 0; k < 8; ++k)
            std::memcpy(&taps[k], s + colOffsets[j + k] - 1, 4);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps));
        __m256 p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, 8 * k), low));
        _mm256_storeu_ps(buffer + j, evaluate(j, p));
    }
    return j;
}

struct LagrangeCoefficients
{
    __m256 c1, c2, c3;
    explicit LagrangeCoefficients(__m256 t)
    {
        const __m256 one = _mm256_set1_ps(1.0f);
        const __m256 third = _mm256_castsi256_ps(_mm256_set1_epi32(0x3EAAAAAA));
        c1 = _mm256_add_ps(one, t);
        c2 = _mm256_mul_ps(_mm256_mul_ps(t, c1), _mm256_set1_ps(0.5f));
        c3 = _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(t, one), third), c2);
    }
    __m256 evaluate(__m256 p0, __m256 p1, __m256 p2, __m256 p3) const
    {
        const __m256 d1 = _mm256_sub_ps(p1, p0);
        const __m256 d2 = _mm256_sub_ps(_mm256_sub_ps(p2, p1), d1);
        const __m256 d3 = _mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(p3, p2), p2), _mm256_sub_ps(p1, d2));
        return _mm256_add_ps(_mm256_add_ps(p0, _mm256_mul_ps(c1, d1)),
                             _mm256_add_ps(_mm256_mul_ps(c2, d2), _mm256_mul_ps(c3, d3)));
    }
};

} // namespace

int cubicRow8uC1(const uint8_t* s, int count, const int32_t* colOffsets, const float* colWeights,
                 float* buffer)
{
    return rows8uC1(s, count, colOffsets, buffer, [&](int j, const __m256* p) {
        // Eight weight records turned into four registers of one tap each.
        const float* w = colWeights + 4 * j;
        const __m256 r0 = _mm256_loadu2_m128(w + 16, w), r1 = _mm256_loadu2_m128(w + 20, w + 4);
        const __m256 r2 = _mm256_loadu2_m128(w + 24, w + 8), r3 = _mm256_loadu2_m128(w + 28, w + 12);
        const __m256 a = _mm256_unpacklo_ps(r0, r1), b = _mm256_unpacklo_ps(r2, r3);
        const __m256 c = _mm256_unpackhi_ps(r0, r1), d = _mm256_unpackhi_ps(r2, r3);
        const __m256 w0 = _mm256_shuffle_ps(a, b, 0x44), w1 = _mm256_shuffle_ps(a, b, 0xEE);
        const __m256 w2 = _mm256_shuffle_ps(c, d, 0x44), w3 = _mm256_shuffle_ps(c, d, 0xEE);
        return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p[0], w0), _mm256_mul_ps(p[1], w1)),
                             _mm256_add_ps(_mm256_mul_ps(p[2], w2), _mm256_mul_ps(p[3], w3)));
    });
}

int cubicRow8uC4(const uint8_t* s, int count, const int32_t* colOffsets, const float* colWeights,
                 float* buffer)
{
    return rows8uC4(s, count, colOffsets, buffer, [&](int j, const __m256* p) {
        const __m256 w = _mm256_loadu2_m128(colWeights + 4 * j + 4, colWeights + 4 * j);
        const __m256 w0 = _mm256_permute_ps(w, 0x00), w1 = _mm256_permute_ps(w, 0x55);
        const __m256 w2 = _mm256_permute_ps(w, 0xAA), w3 = _mm256_permute_ps(w, 0xFF);
        return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p[0], w0), _mm256_mul_ps(p[3], w3)),
                             _mm256_add_ps(_mm256_mul_ps(p[1], w1), _mm256_mul_ps(p[2], w2)));
    });
}

int cubicRow8uC3(const uint8_t* s, int count, int pixelStep, const int32_t* colOffsets,
                 const float* colWeights, float* buffer)
{
    return rows8uC3(s, count, pixelStep, colOffsets, buffer, [&](int j, const __m256* p) {
        const __m256 w = _mm256_loadu2_m128(colWeights + 4 * j + 4, colWeights + 4 * j);
        const __m256 w0 = _mm256_permute_ps(w, 0x00), w1 = _mm256_permute_ps(w, 0x55);
        const __m256 w2 = _mm256_permute_ps(w, 0xAA), w3 = _mm256_permute_ps(w, 0xFF);
        return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p[0], w0), _mm256_mul_ps(p[3], w3)),
                             _mm256_add_ps(_mm256_mul_ps(p[1], w1), _mm256_mul_ps(p[2], w2)));
    });
}

int lagrangeRow8uC3(const uint8_t* s, int count, int pixelStep, const int32_t* colOffsets,
                    const float* fractions, float* buffer)
{
    return rows8uC3(s, count, pixelStep, colOffsets, buffer, [&](int j, const __m256* p) {
        const __m256 t = _mm256_setr_m128(_mm_set1_ps(fractions[j]), _mm_set1_ps(fractions[j + 1]));
        return LagrangeCoefficients(t).evaluate(p[0], p[1], p[2], p[3]);
    });
}

int lagrangeRow8uC1(const uint8_t* s, int count, const int32_t* colOffsets, const float* fractions,
                    float* buffer)
{
    return rows8uC1(s, count, colOffsets, buffer, [&](int j, const __m256* p) {
        return LagrangeCoefficients(_mm256_loadu_ps(fractions + j)).evaluate(p[0], p[1], p[2], p[3]);
    });
}

int lagrangeRow8uC4(const uint8_t* s, int count, const int32_t* colOffsets, const float* fractions,
                    float* buffer)
{
    return rows8uC4(s, count, colOffsets, buffer, [&](int j, const __m256* p) {
        const __m256 t = _mm256_setr_m128(_mm_set1_ps(fractions[j]), _mm_set1_ps(fractions[j + 1]));
        return LagrangeCoefficients(t).evaluate(p[0], p[1], p[2], p[3]);
    });
}

int sixTapColumn(uint8_t* d, int n, const float* w, const float* const r[6])
{
    return sixTap(d, n, w, r);
}

int sixTapColumn(uint16_t* d, int n, const float* w, const float* const r[6])
{
    return sixTap(d, n, w, r);
}

int sixTapColumn(int16_t* d, int n, const float* w, const float* const r[6])
{
    return sixTap(d, n, w, r);
}

int sixTapColumn(float* d, int n, const float* w, const float* const r[6])
{
    return sixTap(d, n, w, r);
}

int sixTapRow8uC4(const uint8_t* s, int count, const int32_t* colOffsets, const float* weights, float* buffer)
{
    // The 24 samples o - 8 ... o + 15: taps 0 to 3 from the first load, 4 and 5 from the second.
    const SixTapPair pair([](int k, int c) { return k < 4 ? 4 * k + c : -1; },
                          [](int k, int c) { return k >= 4 ? 4 * (k - 4) + c : -1; });
    int j = 0;
    for (; count - j >= 2; j += 2) {
        const uint8_t* a = s + colOffsets[j];
        const uint8_t* b = s + colOffsets[j + 1];
        const __m256i low = pairOf(load16(a - 8), load16(b - 8));
        const __m256i high = pairOf(load8(a + 8), load8(b + 8));
        _mm256_storeu_ps(buffer + 4 * j,
                         pair.sums<4, false>(low, high, weights + 6 * j, weights + 6 * j + 6));
    }
    return j;
}

int sixTapRow8uC3(const uint8_t* s, int count, int pixelStep, const int32_t* colOffsets, const float* weights,
                  float* buffer)
{
    // Pixel step 3: the 18 samples o - 6 ... o + 11, 16 from o - 6 and 8 from
    // o + 4; sample 3k + c (from o - 6) lies in the first load up to 15. Step
    // 4: the 24 samples of the four-channel rows. The fourth channel is dropped.
    const bool c3 = pixelStep == 3;
    const SixTapPair pair = c3 ? SixTapPair([](int k, int c) { return c < 3 && 3 * k + c < 16 ? 3 * k + c : -1; },
                                            [](int k, int c) { return c < 3 && 3 * k + c >= 16 ? 3 * k + c - 10 : -1; })
                               : SixTapPair([](int k, int c) { return k < 4 && c < 3 ? 4 * k + c : -1; },
                                            [](int k, int c) { return k >= 4 && c < 3 ? 4 * (k - 4) + c : -1; });
    const int lowStart = c3 ? -6 : -8, highStart = c3 ? 4 : 8;
    int j = 0;
    for (; count - j >= 2; j += 2) {
        const uint8_t* a = s + colOffsets[j];
        const uint8_t* b = s + colOffsets[j + 1];
        const __m256i low = pairOf(load16(a + lowStart), load16(b + lowStart));
        const __m256i high = pairOf(load8(a + highStart), load8(b + highStart));
        const __m256 values = c3 ? pair.sums<5, true>(low, high, weights + 6 * j, weights + 6 * j + 6)
                                 : pair.sums<4, false>(low, high, weights + 6 * j, weights + 6 * j + 6);
        storeThreeChannelPair(buffer + 3 * j, values);
    }
    return j;
}

int cubicColumn(uint8_t* d, int n, const float* w, const float* r0, const float* r1, const float* r2,
                const float* r3)
{
    return cubic(d, n, w, r0, r1, r2, r3);
}

int cubicColumn(uint16_t* d, int n, const float* w, const float* r0, const float* r1, const float* r2,
                const float* r3)
{
    return cubic(d, n, w, r0, r1, r2, r3);
}

int cubicColumn(int16_t* d, int n, const float* w, const float* r0, const float* r1, const float* r2,
                const float* r3)
{
    return cubic(d, n, w, r0, r1, r2, r3);
}

int cubicColumn(float* d, int n, const float* w, const float* r0, const float* r1, const float* r2,
                const float* r3)
{
    return cubic(d, n, w, r0, r1, r2, r3);
}

int lagrangeColumn(uint8_t* d, int n, float t, const float* r0, const float* r1, const float* r2,
                   const float* r3)
{
    return lagrange(d, n, t, r0, r1, r2, r3);
}

int lagrangeColumn(uint16_t* d, int n, float t, const float* r0, const float* r1, const float* r2,
                   const float* r3)
{
    return lagrange(d, n, t, r0, r1, r2, r3);
}

int lagrangeColumn(float* d, int n, float t, const float* r0, const float* r1, const float* r2,
                   const float* r3)
{
    return lagrange(d, n, t, r0, r1, r2, r3);
}

} // namespace Avx2
} // namespace Primitives

#pragma GCC pop_options
