/*
 * Runs the 32f division eight lanes at a time with AVX2, using the same refined reciprocal as the
 * 128-bit path. A block is stored as estimated when every lane passes that path's bounds.
 * Otherwise the whole block is recomputed by IEEE division, with the same zero-divisor results.
 */
#include "primitives/divide_float_avx2.h"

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
    // blendv takes ifSet where the mask lane's sign bit is set. Compare masks are all ones or all
    // zeros per lane.
    return _mm256_blendv_ps(ifClear, ifSet, mask);
}

} // namespace

// Processes whole eight-element blocks from first, using unaligned loads and stores. Zero-divisor
// lanes are ORed into *indicator as bit k for lane k.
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
        // 0xFF means all eight lanes are accurate, so the estimate is stored.
        if (_mm256_movemask_ps(ok) == 0xFF) {
            _mm256_storeu_ps(dst + i, q);
            continue;
        }
        // The exact path, with the zero-divisor results.
        const __m256 zeroDivisor = _mm256_cmp_ps(b, zero, _CMP_EQ_OQ);
        // A NaN divisor gives the quiet NaN pattern, as in exactQuotient.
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
    // Returns the first index not processed, leaving fewer than eight elements for the caller.
    return i;
}

} // namespace Avx2
} // namespace Primitives

#pragma GCC pop_options
