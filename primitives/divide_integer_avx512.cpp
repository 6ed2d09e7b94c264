#include "primitives/divide_integer_avx512.h"

#include "primitives/divide_avx2.h"

// GCC 12's own AVX-512 intrinsics leave a register undefined on purpose and
// then warn about it at every expansion; the warning says nothing about us.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <immintrin.h>

#include <limits>

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")

namespace Primitives {
namespace Avx512 {

// The estimate blocks of divideConstBy16u convert q = a/b's refined
// reciprocal estimate in the current rounding mode. vdivps's quotient, one
// instruction, converts to the same integer wherever a/b is not on one of the
// mode's rounding boundaries (a half-integer to nearest, an integer in the
// other modes):
// - the estimate's relative error is below 2^-21 (rcpps is within 1.5 2^-12,
//   the two refinement steps leave e^4 and a few roundings of 2^-24), the
//   division's below 2^-23 (one rounding in any mode);
// - with a, b below 2^16, a/b off a boundary lies at least 1/(2b) from it,
//   a relative 1/(2a) >= 2^-17, so neither value reaches or crosses it.
// On a boundary the division is exact and the estimate may fall either side,
// so a step holding such a quotient runs the estimate blocks. A zero dividend
// is never in doubt: both give 0 for every divisor.
int32_t divideConstBy16uExact(const uint16_t* divisor, uint16_t dividend, uint16_t* dst, int32_t first,
                              int32_t count, int32_t* indicator)
{
    const bool nearest = (_mm_getcsr() & 0x6000u) == 0;
    const float boundary = dividend == 0 ? std::numeric_limits<float>::quiet_NaN() : (nearest ? 0.5f : 0.0f);
    const __m512 a = _mm512_set1_ps(float(dividend));
    const __m512 onBoundary = _mm512_set1_ps(boundary);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi16(1);
    // Whether a quotient's fraction (exact: q and its truncation share their
    // leading bits) is the boundary's.
    auto doubtful = [&](__m512 q) {
        const __m512 whole = _mm512_roundscale_ps(q, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        return _mm512_cmp_ps_mask(_mm512_sub_ps(q, whole), onBoundary, _CMP_EQ_OQ);
    };
    __mmask32 zeros = 0;
    int32_t i = first;
    for (; i + 32 <= count; i += 32) {
        __m512i b = _mm512_loadu_si512(divisor + i);
        // A zero divisor computes with 1 and is replaced afterwards, as in
        // the estimate blocks.
        const __mmask32 isZero = _mm512_cmpeq_epi16_mask(b, zero);
        b = _mm512_mask_mov_epi16(b, isZero, one);
        // Words of each 128-bit lane widened in two halves; the saturating
        // pack below puts them back in order. A divisor of 1 gives the
        // constant exactly, as the estimate blocks' patch does.
        const __m512 low = _mm512_div_ps(a, _mm512_cvtepi32_ps(_mm512_unpacklo_epi16(b, zero)));
        const __m512 high = _mm512_div_ps(a, _mm512_cvtepi32_ps(_mm512_unpackhi_epi16(b, zero)));
        if ((doubtful(low) | doubtful(high)) != 0) {
            divideConstBy16uBlocks(divisor, dividend, dst, i, i + 32, indicator);
            continue;
        }
        zeros |= isZero;
        const __m512i r = _mm512_packus_epi32(_mm512_cvtps_epi32(low), _mm512_cvtps_epi32(high));
        _mm512_storeu_si512(dst + i, _mm512_mask_mov_epi16(r, isZero, _mm512_set1_epi16(-1)));
    }
    if (zeros != 0)
        *indicator = 1;
    return i;
}

} // namespace Avx512
} // namespace Primitives

#pragma GCC pop_options
