#include "primitives/divide_integer_avx512.h"

#include "primitives/divide_avx2.h"
#include "primitives/simd.h"

// GCC 12's own AVX-512 intrinsics leave a register undefined on purpose and
// then warn about it at every expansion; the warning says nothing about us.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <immintrin.h>

// No FMA contraction: the library is built with -ffp-contract=off.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")

#include "primitives/divide_estimate_avx512.h"

// The estimate blocks of the integer divisions convert q = A/B's refined
// reciprocal estimate (for 16s raised onto the grid of four units) in the
// current rounding mode. vdivps's quotient, one instruction, converts to the
// same integer wherever A/B is not on one of the mode's rounding boundaries
// (a half-integer to nearest, an integer in the other modes):
// - the estimate's relative error is at most about 2^-22 (rcpps is within
//   1.5 2^-12, the two refinement steps leave e^4 beside four roundings of
//   2^-24), 2^-21 after the grid step's two units at most; the division's is
//   below 2^-23 (one rounding in any mode);
// - with A = a 2^shiftA and B = b 2^shiftB, A/B off a boundary lies at least
//   1/(2|B|) from it, a relative 1/(2|A|): at least 2^-19 for 16s (|a| <=
//   2^15, shiftA <= 3) and above 2^-17 for 16u (a < 2^16, no shift), so
//   neither value reaches or crosses it. A zero divisor's stand-in, a power
//   of two, makes A/B a whole number.
// On a boundary the division is exact and the estimate may fall either side,
// so those lanes take the estimate. A zero quotient is never in doubt: both
// give 0 (the estimate's -0 converts to 0 too).

namespace Primitives {
namespace Avx512 {
namespace {

// The largest dividend shift the argument above covers.
constexpr int32_t kExact16sShiftLimit = 3;

// Operands are asked for this many bytes ahead of the steps: the processor's
// own prefetching falls behind the long step bodies on frames larger than
// the caches.
constexpr uintptr_t kAhead = 4096;

// Lanes whose quotient lies on a rounding boundary of the mode. The fraction
// q - trunc(q) is exact (q and its truncation share their leading bits).
// Positive: every quotient is above 0 (no sign, no zero quotient to exclude).
template <bool Nearest, bool Positive = false> __mmask16 onBoundary(__m512 q)
{
    __m512 fraction = _mm512_sub_ps(q, _mm512_roundscale_ps(q, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    if (Nearest)
        return _mm512_cmp_ps_mask(Positive ? fraction : _mm512_abs_ps(fraction), _mm512_set1_ps(0.5f),
                                  _CMP_EQ_OQ);
    const __mmask16 whole = _mm512_cmp_ps_mask(fraction, _mm512_setzero_ps(), _CMP_EQ_OQ);
    return Positive ? whole : _mm512_mask_cmp_ps_mask(whole, q, _mm512_setzero_ps(), _CMP_NEQ_UQ);
}

// Words in the high halves of 32-bit lanes as floats, sign-extended and
// scaled by 2^shift by the arithmetic shift right by `down` = 16 - shift.
__m512 lanes(__m512i word32, __m128i down)
{
    return _mm512_cvtepi32_ps(_mm512_sra_epi32(word32, down));
}

// The 16s estimate of A/B, raised onto the grid of four units as the
// estimate blocks do.
__m512 gridEstimate(__m512 a, __m512 b)
{
    return _mm512_castsi512_ps(
        _mm512_and_si512(_mm512_add_epi32(_mm512_castps_si512(integerEstimate(a, b)), _mm512_set1_epi32(1)),
                         _mm512_set1_epi32(~3)));
}

bool roundingToNearest()
{
    return (_mm_getcsr() & 0x6000u) == 0;
}

// Whether, for this constant, the estimate and the division give the same
// integer at every divisor b >= 2 whose quotient lies on a boundary, so that
// no lane needs the test: the divisors of 2a with an odd cofactor (a/b a
// half-integer) to nearest, those of a otherwise. A divisor of 1 is patched
// to the constant, which the division gives too.
template <bool Nearest> bool boundariesAgree(uint16_t dividend)
{
    const uint32_t n = Nearest ? 2u * dividend : dividend;
    // 2a < 2^17 has fewer than 256 divisors.
    alignas(64) float onIt[256 + 16];
    int32_t found = 0;
    auto consider = [&](uint32_t b) {
        if (b >= 2 && b <= 65535 && (!Nearest || (n / b) % 2 == 1))
            onIt[found++] = float(b);
    };
    for (uint32_t d = 1; d * d <= n; ++d) {
        if (n % d == 0) {
            consider(d);
            if (d * d != n)
                consider(n / d);
        }
    }
    const __m512 a = _mm512_set1_ps(float(dividend));
    for (int32_t k = 0; k < found; k += 16) {
        for (int32_t j = found; j < k + 16; ++j)
            onIt[j] = onIt[0];
        const __m512 b = _mm512_load_ps(onIt + k);
        const __mmask16 differ = _mm512_cmpneq_epi32_mask(_mm512_cvtps_epi32(_mm512_div_ps(a, b)),
                                                          _mm512_cvtps_epi32(integerEstimate(a, b)));
        if (differ != 0)
            return false;
    }
    return true;
}

template <bool Nearest, bool Checked>
int32_t constBy16u(const uint16_t* divisor, uint16_t dividend, uint16_t* dst, int32_t first, int32_t count,
                   int32_t* indicator)
{
    const __m512 a = _mm512_set1_ps(float(dividend));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi16(1);
    __mmask32 zeros = 0;
    int32_t i = first;
    for (; i + 32 <= count; i += 32) {
        __m512i b = _mm512_loadu_si512(divisor + i);
        // A zero divisor computes with 1 and is replaced afterwards, as in
        // the estimate blocks; a divisor of 1 gives the constant exactly, as
        // their patch does.
        const __mmask32 isZero = _mm512_cmpeq_epi16_mask(b, zero);
        zeros |= isZero;
        b = _mm512_mask_mov_epi16(b, isZero, one);
        // The words of each 128-bit lane widened in two halves; the
        // saturating pack puts them back in order.
        const __m512 bLow = _mm512_cvtepi32_ps(_mm512_unpacklo_epi16(b, zero));
        const __m512 bHigh = _mm512_cvtepi32_ps(_mm512_unpackhi_epi16(b, zero));
        __m512 low = _mm512_div_ps(a, bLow), high = _mm512_div_ps(a, bHigh);
        if (Checked) {
            // Quotients are above 0 here (the constant is not 0). Lanes on
            // a boundary take the estimate, but for a divisor of 1.
            const __mmask16 lowOn = onBoundary<Nearest, true>(low), highOn = onBoundary<Nearest, true>(high);
            if ((lowOn | highOn) != 0) {
                const __m512 unit = _mm512_set1_ps(1.0f);
                low = _mm512_mask_mov_ps(low, _mm512_mask_cmp_ps_mask(lowOn, bLow, unit, _CMP_NEQ_UQ),
                                         integerEstimate(a, bLow));
                high = _mm512_mask_mov_ps(high, _mm512_mask_cmp_ps_mask(highOn, bHigh, unit, _CMP_NEQ_UQ),
                                          integerEstimate(a, bHigh));
            }
        }
        const __m512i r = _mm512_packus_epi32(_mm512_cvtps_epi32(low), _mm512_cvtps_epi32(high));
        _mm512_storeu_si512(dst + i, _mm512_mask_mov_epi16(r, isZero, _mm512_set1_epi16(-1)));
    }
    if (zeros != 0)
        *indicator = 1;
    return i;
}

// 32-bit lanes of B as floats, a zero standing in as zeroDivisor.
__m512 divisorLanes(__m512i b32, __m512 zeroDivisor)
{
    return _mm512_mask_mov_ps(_mm512_cvtepi32_ps(b32), _mm512_testn_epi32_mask(b32, b32), zeroDivisor);
}

template <bool Nearest>
int32_t scaled16s(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t first, int32_t count,
                  int32_t shiftA, int32_t shiftB, float zeroDivisor, int32_t* indicator)
{
    const __m128i downA = _mm_cvtsi32_si128(16 - shiftA), downB = _mm_cvtsi32_si128(16 - shiftB);
    const __m512 zd = _mm512_set1_ps(zeroDivisor);
    const __m512i zero = _mm512_setzero_si512();
    __mmask32 zeros = 0;
    int32_t i = first;
    // A step without zero divisors or quotients on a boundary runs straight
    // through, one branch for each and both halves together: testing and
    // patching each half on its own took a quarter to a third longer.
    for (; i + 32 <= count; i += 32) {
        Simd::prefetchAhead(dividend + i, kAhead);
        Simd::prefetchAhead(divisor + i, kAhead);
        const __m512i a = _mm512_loadu_si512(dividend + i), b = _mm512_loadu_si512(divisor + i);
        const __m512 aLow = lanes(_mm512_unpacklo_epi16(zero, a), downA);
        const __m512 aHigh = lanes(_mm512_unpackhi_epi16(zero, a), downA);
        __m512 bLow = lanes(_mm512_unpacklo_epi16(zero, b), downB);
        __m512 bHigh = lanes(_mm512_unpackhi_epi16(zero, b), downB);
        const __mmask32 anyZero = _mm512_cmpeq_epi16_mask(b, zero);
        if (__builtin_expect(anyZero != 0, 0)) {
            zeros |= anyZero;
            bLow = _mm512_mask_mov_ps(bLow, _mm512_cmp_ps_mask(bLow, _mm512_setzero_ps(), _CMP_EQ_OQ), zd);
            bHigh = _mm512_mask_mov_ps(bHigh, _mm512_cmp_ps_mask(bHigh, _mm512_setzero_ps(), _CMP_EQ_OQ), zd);
        }
        __m512 qLow = _mm512_div_ps(aLow, bLow), qHigh = _mm512_div_ps(aHigh, bHigh);
        const __mmask16 lowOn = onBoundary<Nearest>(qLow), highOn = onBoundary<Nearest>(qHigh);
        if (__builtin_expect((lowOn | highOn) != 0, 0)) {
            qLow = _mm512_mask_mov_ps(qLow, lowOn, gridEstimate(aLow, bLow));
            qHigh = _mm512_mask_mov_ps(qHigh, highOn, gridEstimate(aHigh, bHigh));
        }
        // The quotients stay below 2^31 in magnitude (|A| <= 2^18, |B| >=
        // 2^-15), so the conversion needs no clamp: the pack saturates as
        // clamping first would.
        _mm512_storeu_si512(dst + i, _mm512_packs_epi32(_mm512_cvtps_epi32(qLow), _mm512_cvtps_epi32(qHigh)));
    }
    if (zeros != 0)
        *indicator = 1;
    return i;
}

// divideScaled8u on the estimate, as its 512-bit blocks but sixty-four
// elements a step: bytes widened lane by lane to 32-bit lanes and narrowed
// back by the two saturating packs, in place of the down-converting moves
// that are slow on some processors. (Quotients on a rounding boundary are too
// frequent among bytes, about one in 120 for random bytes at scale -2, for
// the division route: each would branch to the estimate.)
template <bool Shift>
int32_t scaled8u(const uint8_t* divisor, const uint8_t* dividend, uint8_t* dst, int32_t first, int32_t count,
                 int32_t shiftA, int32_t shiftB, float zeroDivisor, int32_t* indicator)
{
    const __m128i sa = _mm_cvtsi32_si128(shiftA), sb = _mm_cvtsi32_si128(shiftB);
    const __m512 zd = _mm512_set1_ps(zeroDivisor);
    const __m512i zero = _mm512_setzero_si512();
    __mmask64 zeros = 0;
    int32_t i = first;
    for (; i + 64 <= count; i += 64) {
        Simd::prefetchAhead(dividend + i, kAhead);
        Simd::prefetchAhead(divisor + i, kAhead);
        const __m512i a = _mm512_loadu_si512(dividend + i), b = _mm512_loadu_si512(divisor + i);
        const __mmask64 anyZero = _mm512_cmpeq_epi8_mask(b, zero);
        zeros |= anyZero;
        auto quarter = [&](__m512i a32, __m512i b32) {
            if (Shift) {
                a32 = _mm512_sll_epi32(a32, sa);
                b32 = _mm512_sll_epi32(b32, sb);
            }
            const __m512 q = integerEstimate(_mm512_cvtepi32_ps(a32),
                                             anyZero != 0 ? divisorLanes(b32, zd) : _mm512_cvtepi32_ps(b32));
            return _mm512_cvtps_epi32(q);
        };
        // Quotients are not negative and stay below 2^31 (|A| < 2^24, |B|
        // >= 2^-15 |A|), so the packs saturate as clamping to 0 .. 255 would.
        auto words = [&](__m512i a16, __m512i b16) {
            const __m512i low = quarter(_mm512_unpacklo_epi16(a16, zero), _mm512_unpacklo_epi16(b16, zero));
            return _mm512_packs_epi32(
                low, quarter(_mm512_unpackhi_epi16(a16, zero), _mm512_unpackhi_epi16(b16, zero)));
        };
        const __m512i low = words(_mm512_unpacklo_epi8(a, zero), _mm512_unpacklo_epi8(b, zero));
        const __m512i high = words(_mm512_unpackhi_epi8(a, zero), _mm512_unpackhi_epi8(b, zero));
        _mm512_storeu_si512(dst + i, _mm512_packus_epi16(low, high));
    }
    if (zeros != 0)
        *indicator = 1;
    return i;
}

} // namespace

int32_t divideConstBy16uExact(const uint16_t* divisor, uint16_t dividend, uint16_t* dst, int32_t first,
                              int32_t count, int32_t* indicator)
{
    // A zero constant gives 0 either way; checking the divisors costs about
    // as much as a few hundred elements.
    const bool large = count - first >= 4096;
    if (roundingToNearest())
        return dividend == 0 || (large && boundariesAgree<true>(dividend))
                   ? constBy16u<true, false>(divisor, dividend, dst, first, count, indicator)
                   : constBy16u<true, true>(divisor, dividend, dst, first, count, indicator);
    return dividend == 0 || (large && boundariesAgree<false>(dividend))
               ? constBy16u<false, false>(divisor, dividend, dst, first, count, indicator)
               : constBy16u<false, true>(divisor, dividend, dst, first, count, indicator);
}

int32_t divideScaled16sExact(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t first,
                             int32_t count, int32_t shiftA, int32_t shiftB, float zeroDivisor,
                             int32_t* indicator)
{
    if (shiftA > kExact16sShiftLimit)
        return first;
    return roundingToNearest()
               ? scaled16s<true>(divisor, dividend, dst, first, count, shiftA, shiftB, zeroDivisor, indicator)
               : scaled16s<false>(divisor, dividend, dst, first, count, shiftA, shiftB, zeroDivisor,
                                  indicator);
}

int32_t divideScaled8uWide(const uint8_t* divisor, const uint8_t* dividend, uint8_t* dst, int32_t first,
                           int32_t count, int32_t shiftA, int32_t shiftB, float zeroDivisor,
                           int32_t* indicator)
{
    return shiftA != 0 || shiftB != 0
               ? scaled8u<true>(divisor, dividend, dst, first, count, shiftA, shiftB, zeroDivisor, indicator)
               : scaled8u<false>(divisor, dividend, dst, first, count, shiftA, shiftB, zeroDivisor,
                                 indicator);
}

} // namespace Avx512
} // namespace Primitives

#pragma GCC pop_options
