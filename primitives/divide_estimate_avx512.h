#pragma once

// The reciprocal estimate shared by the 512-bit integer division blocks.
// Include after `#pragma GCC target("avx512f...")`: the functions take that
// file's target, and each file keeps its own copy (internal linkage), so
// files compiled for different AVX-512 subsets never share one.

#include <immintrin.h>

namespace Primitives {
namespace Avx512 {
namespace {

// The processor's 12-bit estimate (`rcpps`) of sixteen lanes, from two
// 256-bit halves: AVX-512's own 14-bit estimate would give other quotients.
inline __m512 estimate12(__m512 b)
{
    const __m256 low = _mm256_rcp_ps(_mm512_castps512_ps256(b));
    const __m256 high = _mm256_rcp_ps(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(b), 1)));
    return _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(low)), _mm256_castps_pd(high), 1));
}

// q1 = q0 + e q0, q = q1 + (e e) q1 with r = rcp(b), e = 1 - b r, q0 = a r.
inline __m512 integerEstimate(__m512 a, __m512 b)
{
    const __m512 r = estimate12(b);
    const __m512 e = _mm512_sub_ps(_mm512_set1_ps(1.0f), _mm512_mul_ps(b, r));
    const __m512 q0 = _mm512_mul_ps(a, r);
    const __m512 q1 = _mm512_add_ps(q0, _mm512_mul_ps(e, q0));
    return _mm512_add_ps(q1, _mm512_mul_ps(_mm512_mul_ps(e, e), q1));
}

} // namespace
} // namespace Avx512
} // namespace Primitives
