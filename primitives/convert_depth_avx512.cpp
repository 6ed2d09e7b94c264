#include "primitives/convert_depth_avx2.h"

// GCC 12's own AVX-512 intrinsics leave a register undefined on purpose and
// then warn about it at every expansion; the warning says nothing about us.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>
#include <type_traits>

// Only the functions below are compiled for AVX-512 (see convert_depth_avx2.cpp).
#pragma GCC push_options
#pragma GCC target("avx512f")

namespace Primitives {
namespace Avx512 {
namespace {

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

uint32_t rounded32sTo8u(const int32_t* s, uint8_t* d, uint32_t n, const Rounded32sSteps& steps, bool keepFourth)
{
    const __m512i upper = _mm512_set1_epi32(steps.upper), offset = _mm512_set1_epi32(int32_t(steps.offset));
    const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi32(1);
    const __m512i spread = _mm512_set1_epi32(0x010101);
    const __m128i after = _mm_set1_epi8(steps.lessOneAfter ? 1 : 0);
    auto run = [&](auto above0) {
        uint32_t done = 0;
        for (; n - done >= 16; done += 16) {
            const __m512i v = _mm512_loadu_si512(s + done);
            __m512i w = _mm512_add_epi32(_mm512_min_epi32(v, upper), offset);
            if (above0)
                w = _mm512_mask_sub_epi32(w, _mm512_cmpgt_epi32_mask(v, zero), w, one);
            // w / 16843009 rounded down, as in the AVX2 blocks.
            const __m512i low = _mm512_mullo_epi32(_mm512_srli_epi32(w, 24), spread);
            const __m128i bytes = _mm512_cvtepi32_epi8(_mm512_srli_epi32(_mm512_sub_epi32(w, low), 24));
            store16(d + done, _mm_subs_epu8(bytes, after), keepFourth);
        }
        return done;
    };
    return steps.lessOneAbove0 ? run(std::true_type()) : run(std::false_type());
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

// The byte and word packs on 512-bit registers need AVX-512BW as well.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")

namespace Primitives {
namespace Avx512 {

uint32_t scaled32fTo8u(const float* s, uint8_t* d, uint32_t n, const ClampScale32f& p, bool keepFourth)
{
    const __m512 lower = _mm512_set1_ps(p.lowerBound), upper = _mm512_set1_ps(p.upperBound);
    const __m512 offset = _mm512_set1_ps(p.offset), scale = _mm512_set1_ps(p.scale);
    const __m512 top = _mm512_set1_ps(255.0f);
    // Clamp, scale and cap as the 128-bit blocks do (see convert_depth.cpp).
    auto convert = [&](const float* q) {
        __m512 v = _mm512_max_ps(_mm512_min_ps(_mm512_loadu_ps(q), upper), lower);
        v = _mm512_add_ps(_mm512_mul_ps(v, scale), offset);
        return _mm512_cvtps_epi32(_mm512_min_ps(top, v));
    };
    // The packs work in 128-bit lanes: lane k of the result holds four bytes
    // from lane k of each of the four registers; the dword permutation puts
    // them back in sample order.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i colour = _mm512_set1_epi32(0x00FFFFFF);
    uint32_t done = 0;
    for (; n - done >= 64; done += 64) {
        const __m512i words0 = _mm512_packs_epi32(convert(s + done), convert(s + done + 16));
        const __m512i words1 = _mm512_packs_epi32(convert(s + done + 32), convert(s + done + 48));
        __m512i bytes = _mm512_permutexvar_epi32(order, _mm512_packus_epi16(words0, words1));
        if (keepFourth)
            bytes = _mm512_ternarylogic_epi32(colour, bytes, _mm512_loadu_si512(d + done), 0xCA); // colour ? bytes : old
        _mm512_storeu_si512(d + done, bytes);
    }
    return done;
}

} // namespace Avx512
} // namespace Primitives

#pragma GCC pop_options
