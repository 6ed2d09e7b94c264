#include "primitives/convert_depth_avx2.h"

// GCC 12's own AVX-512 intrinsics leave a register undefined on purpose and
// then warn about it at every expansion; the warning says nothing about us.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <cstring>
#include <immintrin.h>

// Only the functions below are compiled for AVX-512 (see convert_depth_avx2.cpp).
#pragma GCC push_options
#pragma GCC target("avx512f")

namespace Primitives {
namespace Avx512 {
namespace {

// Sixteen 32-bit values to bytes saturated to 0..255, as the 128-bit packs do.
__m128i toBytes(__m512i v)
{
    return _mm512_cvtusepi32_epi8(_mm512_max_epi32(v, _mm512_setzero_si512()));
}

void store16(uint8_t* d, __m128i v, bool keepFourth)
{
    if (keepFourth) {
        const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        v = _mm_or_si128(_mm_and_si128(v, colour), _mm_andnot_si128(colour, old));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
}

} // namespace

uint32_t scaled32fTo8u(const float* s, uint8_t* d, uint32_t n, const ClampScale32f& p, bool keepFourth)
{
    const __m512 lower = _mm512_set1_ps(p.lowerBound), upper = _mm512_set1_ps(p.upperBound);
    const __m512 offset = _mm512_set1_ps(p.offset), scale = _mm512_set1_ps(p.scale);
    const __m512 top = _mm512_set1_ps(255.0f);
    uint32_t done = 0;
    for (; n - done >= 16; done += 16) {
        __m512 v = _mm512_max_ps(_mm512_min_ps(_mm512_loadu_ps(s + done), upper), lower);
        v = _mm512_add_ps(_mm512_mul_ps(v, scale), offset);
        store16(d + done, toBytes(_mm512_cvtps_epi32(_mm512_min_ps(top, v))), keepFourth);
    }
    return done;
}

uint32_t rounded32sTo8u(const int32_t* s, uint8_t* d, uint32_t n, bool keepFourth)
{
    double k, offset;
    const uint64_t kBits = 0x3E6FE000001FE000ull, offsetBits = 0x405FE000001FE000ull;
    std::memcpy(&k, &kBits, sizeof k);
    std::memcpy(&offset, &offsetBits, sizeof offset);
    const __m512d kv = _mm512_set1_pd(k), offsetv = _mm512_set1_pd(offset);
    auto convert8 = [&](__m256i v) {
        return _mm512_cvtpd_epi32(_mm512_add_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(v), kv), offsetv));
    };
    auto convert16 = [&](const int32_t* q) {
        const __m512i v = _mm512_loadu_si512(q);
        const __m256i a = convert8(_mm512_castsi512_si256(v)), b = convert8(_mm512_extracti64x4_epi64(v, 1));
        return toBytes(_mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1));
    };
    uint32_t done = 0;
    // Two independent blocks a pass keep the double-precision units busy.
    for (; n - done >= 32; done += 32) {
        const __m128i a = convert16(s + done), b = convert16(s + done + 16);
        store16(d + done, a, keepFourth);
        store16(d + done + 16, b, keepFourth);
    }
    for (; n - done >= 16; done += 16)
        store16(d + done, convert16(s + done), keepFourth);
    return done;
}

uint32_t integer32sTo8u(const int32_t* s, uint8_t* d, uint32_t n, bool keepFourth)
{
    const __m128i top = _mm_set1_epi8(char(0x80));
    uint32_t done = 0;
    for (; n - done >= 16; done += 16) {
        const __m512i v = _mm512_loadu_si512(s + done);
        // In -128..127 after the shifts, so the signed narrowing loses nothing.
        const __m512i t = _mm512_srai_epi32(_mm512_sub_epi32(v, _mm512_srai_epi32(v, 8)), 24);
        store16(d + done, _mm_xor_si128(_mm512_cvtsepi32_epi8(t), top), keepFourth);
    }
    return done;
}

} // namespace Avx512
} // namespace Primitives

#pragma GCC pop_options
