#include "primitives/divide_avx2.h"

#include <immintrin.h>

// Only the functions below are compiled for AVX2.
#pragma GCC push_options
#pragma GCC target("avx2")

namespace Primitives {
namespace Avx2 {
namespace {

__m256 splat(uint32_t bits)
{
    return _mm256_castsi256_ps(_mm256_set1_epi32(int32_t(bits)));
}

__m256 absolute(__m256 v)
{
    return _mm256_and_ps(v, splat(0x7FFFFFFFu));
}

__m256 select(__m256 mask, __m256 ifSet, __m256 ifClear)
{
    return _mm256_blendv_ps(ifClear, ifSet, mask);
}

} // namespace

int32_t divideFloat32fBlocks(const float* divisor, const float* dividend, float* dst, int32_t first,
                             int32_t count, int32_t* indicator)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 nan = splat(0x7FC00000u);
    int32_t i = first;
    for (; i + 8 <= count; i += 8) {
        const __m256 b = _mm256_loadu_ps(divisor + i);
        const __m256 a = _mm256_loadu_ps(dividend + i);
        // r = rcp(b), e = 1 - b r, q0 = a r, q = q0 + ((e q0 + q0) e)
        const __m256 r = _mm256_rcp_ps(b);
        const __m256 e = _mm256_sub_ps(one, _mm256_mul_ps(b, r));
        const __m256 q0 = _mm256_mul_ps(a, r);
        const __m256 q = _mm256_add_ps(q0, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(e, q0), q0), e));
        const __m256 magB = absolute(b), magQ = absolute(q);
        __m256 ok = _mm256_and_ps(_mm256_cmp_ps(magB, splat(0x00800000u), _CMP_GE_OQ),
                                  _mm256_cmp_ps(magB, splat(0x7E800000u), _CMP_LT_OQ));
        ok = _mm256_and_ps(ok, _mm256_cmp_ps(absolute(a), splat(0x7F7FFFFFu), _CMP_LE_OQ));
        const __m256 inRange = _mm256_and_ps(_mm256_cmp_ps(magQ, splat(0x01000000u), _CMP_GE_OQ),
                                             _mm256_cmp_ps(magQ, splat(0x7F000000u), _CMP_LE_OQ));
        ok = _mm256_and_ps(ok, _mm256_or_ps(inRange, _mm256_cmp_ps(a, zero, _CMP_EQ_OQ)));
        if (_mm256_movemask_ps(ok) == 0xFF) {
            _mm256_storeu_ps(dst + i, q);
            continue;
        }
        // The exact path, with the zero-divisor results.
        const __m256 zeroDivisor = _mm256_cmp_ps(b, zero, _CMP_EQ_OQ);
        __m256 result = select(_mm256_cmp_ps(b, b, _CMP_UNORD_Q), nan, _mm256_div_ps(a, b));
        const int zeroLanes = _mm256_movemask_ps(zeroDivisor);
        if (zeroLanes != 0) {
            *indicator |= zeroLanes;
            const __m256 signedInf = _mm256_or_ps(_mm256_and_ps(a, splat(0x80000000u)), splat(0x7F800000u));
            const __m256 noSign =
                _mm256_or_ps(_mm256_cmp_ps(a, zero, _CMP_EQ_OQ), _mm256_cmp_ps(a, a, _CMP_UNORD_Q));
            result = select(zeroDivisor, select(noSign, nan, signedInf), result);
        }
        _mm256_storeu_ps(dst + i, result);
    }
    return i;
}

namespace {

__m256i scaledQuotients(__m128i a16, __m128i b16, __m128i shiftA, __m128i shiftB, float zeroDivisor,
                        int32_t* indicator)
{
    const __m256i a32 = _mm256_sll_epi32(_mm256_cvtepi16_epi32(a16), shiftA);
    const __m256i b32 = _mm256_sll_epi32(_mm256_cvtepi16_epi32(b16), shiftB);
    __m256 b = _mm256_cvtepi32_ps(b32);
    const __m256 zero = _mm256_cmp_ps(b, _mm256_setzero_ps(), _CMP_EQ_OQ);
    if (_mm256_movemask_ps(zero) != 0) {
        *indicator = 1;
        b = select(zero, _mm256_set1_ps(zeroDivisor), b);
    }
    const __m256 a = _mm256_cvtepi32_ps(a32);
    const __m256 r = _mm256_rcp_ps(b);
    const __m256 e = _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(b, r));
    const __m256 q0 = _mm256_mul_ps(a, r);
    const __m256 q1 = _mm256_add_ps(q0, _mm256_mul_ps(e, q0));
    __m256 q = _mm256_add_ps(q1, _mm256_mul_ps(_mm256_mul_ps(e, e), q1));
    const __m256i bits = _mm256_add_epi32(_mm256_castps_si256(q), _mm256_set1_epi32(1));
    q = _mm256_castsi256_ps(_mm256_and_si256(bits, _mm256_set1_epi32(~3)));
    q = _mm256_min_ps(_mm256_max_ps(q, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
    return _mm256_cvtps_epi32(q);
}

} // namespace

int32_t divideScaled16sBlocks(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t first,
                              int32_t count, int32_t shiftA, int32_t shiftB, float zeroDivisor,
                              int32_t* indicator)
{
    const __m128i sa = _mm_cvtsi32_si128(shiftA), sb = _mm_cvtsi32_si128(shiftB);
    int32_t i = first;
    for (; i + 16 <= count; i += 16) {
        const __m256i lo = scaledQuotients(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dividend + i)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(divisor + i)), sa,
                                           sb, zeroDivisor, indicator);
        const __m256i hi =
            scaledQuotients(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dividend + i + 8)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(divisor + i + 8)), sa, sb,
                            zeroDivisor, indicator);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), packed);
    }
    return i;
}

} // namespace Avx2
} // namespace Primitives

#pragma GCC pop_options
