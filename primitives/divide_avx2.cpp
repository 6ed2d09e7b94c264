/*
 * AVX2 block loops for element-wise division over float, double, complex and scaled integer
 * arrays. Each loop starts at `first` and handles whole blocks of 4, 8 or 16 elements while a full
 * block remains before `count`. It returns the index of the first element it did not write, so the
 * elements from there on are not written by it. The floating-point loops test every lane of a
 * block (divisor, dividend, intermediate and quotient ranges) and stop before storing the first
 * block that fails. Most integer loops patch zero divisors and set *indicator to 1, while
 * divideScaled32sBlocks and divideScaled32sBy16sBlocks stop at a zero divisor instead; integer
 * results are converted in the current MXCSR rounding mode.
 */
#include "primitives/divide_avx2.h"
#include "primitives/simd.h"

#include <immintrin.h>

// Only the functions below are compiled for AVX2 (without FMA: every product
// and sum is rounded on its own, as in the 128-bit blocks).
#pragma GCC push_options
#pragma GCC target("avx2")

namespace Primitives {
namespace Avx2 {
namespace {

// Broadcasts a raw bit pattern, so the range constants below can be written as exact IEEE
// single-precision encodings.
__m256 splat(uint32_t bits)
{
    return _mm256_castsi256_ps(_mm256_set1_epi32(int32_t(bits)));
}

// Clearing the sign bit gives |v| for every input, including -0, infinities and NaN.
__m256 absolute(__m256 v)
{
    return _mm256_and_ps(v, splat(0x7FFFFFFFu));
}

__m256d absolute(__m256d v)
{
    return _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
}

constexpr uint32_t kSmallestNormal = 0x00800000u; // 2^-126
// Biased exponent 0xFD = 253, so 2^(253 - 127) = 2^126; the next two are built the same way from
// exponents 2 and 254.
constexpr uint32_t kTwoTo126 = 0x7E800000u;
constexpr uint32_t kTwoToMinus125 = 0x01000000u;
constexpr uint32_t kTwoTo127 = 0x7F000000u;
// FLT_MAX: a magnitude at or below it is finite.
constexpr uint32_t kLargestFinite = 0x7F7FFFFFu;

// Lanes whose quotient is zero or normal with room on both sides.
__m256 quotientInRange(__m256 q, __m256 dividend)
{
    // A NaN quotient fails both ordered compares. A zero dividend passes whatever q is, since with
    // a divisor in range its estimate is exactly 0.
    const __m256 mag = absolute(q);
    const __m256 inRange = _mm256_and_ps(_mm256_cmp_ps(mag, splat(kTwoToMinus125), _CMP_GE_OQ),
                                         _mm256_cmp_ps(mag, splat(kTwoTo127), _CMP_LE_OQ));
    return _mm256_or_ps(inRange, _mm256_cmp_ps(dividend, _mm256_setzero_ps(), _CMP_EQ_OQ));
}

// A divisor (or denominator) whose reciprocal estimate is accurate.
__m256 divisorInRange(__m256 b)
{
    // Accepts |b| in [2^-126, 2^126); zero, denormal, infinite and NaN divisors all fail.
    const __m256 mag = absolute(b);
    return _mm256_and_ps(_mm256_cmp_ps(mag, splat(kSmallestNormal), _CMP_GE_OQ),
                         _mm256_cmp_ps(mag, splat(kTwoTo126), _CMP_LT_OQ));
}

__m256 finite(__m256 a)
{
    // The compare is ordered, so NaN counts as not finite.
    return _mm256_cmp_ps(absolute(a), splat(kLargestFinite), _CMP_LE_OQ);
}

bool allLanes(__m256 mask)
{
    // An all-true compare sets the sign bit of each of the eight lanes, giving 0xFF.
    return _mm256_movemask_ps(mask) == 0xFF;
}

// r = rcp(b), e = 1 - b r, q0 = a r, q = q0 + ((e q0 + q0) e): the 32f estimate.
__m256 floatEstimate(__m256 b, __m256 a)
{
    // Since 1/b = r / (1 - e) = r (1 + e + e^2 + ...), the result is a r (1 + e + e^2), the series
    // cut after the square; e is small because rcp is accurate to about 12 bits.
    const __m256 r = _mm256_rcp_ps(b);
    const __m256 e = _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(b, r));
    const __m256 q0 = _mm256_mul_ps(a, r);
    return _mm256_add_ps(q0, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(e, q0), q0), e));
}

// q1 = q0 + e q0, q = q1 + (e e) q1: the estimate of the integer divisions.
__m256 integerEstimate(__m256 a, __m256 b)
{
    // Same series carried to e^3: q0 (1 + e)(1 + e^2) = q0 (1 + e + e^2 + e^3).
    const __m256 r = _mm256_rcp_ps(b);
    const __m256 e = _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(b, r));
    const __m256 q0 = _mm256_mul_ps(a, r);
    const __m256 q1 = _mm256_add_ps(q0, _mm256_mul_ps(e, q0));
    return _mm256_add_ps(q1, _mm256_mul_ps(_mm256_mul_ps(e, e), q1));
}

__m256i load(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

__m128i load128(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

} // namespace

int32_t divideFloat32fBlocks(const float* divisor, const float* dividend, float* dst, int32_t first,
                             int32_t count)
{
    // A failing block is not stored and i stays at its start, so the returned index is the first
    // element this call did not write.
    int32_t i = first;
    for (; i + 8 <= count; i += 8) {
        const __m256 b = _mm256_loadu_ps(divisor + i);
        const __m256 a = _mm256_loadu_ps(dividend + i);
        const __m256 q = floatEstimate(b, a);
        const __m256 ok = _mm256_and_ps(_mm256_and_ps(divisorInRange(b), finite(a)), quotientInRange(q, a));
        if (!allLanes(ok))
            break;
        _mm256_storeu_ps(dst + i, q);
    }
    return i;
}

int32_t divideFloatConstBy32fBlocks(const float* divisor, float dividend, float* dst, int32_t first,
                                    int32_t count)
{
    const __m256 a = _mm256_set1_ps(dividend);
    // The dividend's own tests hold for the whole call.
    if (!allLanes(finite(a)))
        return first;
    // With a zero dividend every estimate is 0 and quotientInRange would pass each lane through
    // its dividend test, so that test is skipped.
    const bool zeroDividend = dividend == 0.0f;
    int32_t i = first;
    for (; i + 8 <= count; i += 8) {
        const __m256 b = _mm256_loadu_ps(divisor + i);
        const __m256 q = floatEstimate(b, a);
        __m256 ok = divisorInRange(b);
        if (!zeroDividend)
            ok = _mm256_and_ps(ok, quotientInRange(q, a));
        if (!allLanes(ok))
            break;
        _mm256_storeu_ps(dst + i, q);
    }
    return i;
}

int32_t divideFloatComplex32fBlocks(const float* divisor, const float* dividend, float* dst, int32_t first,
                                    int32_t count)
{
    int32_t i = first;
    for (; i + 8 <= count; i += 8) {
        // Lanes hold the elements in the order 0, 1, 4, 5 | 2, 3, 6, 7; the
        // unpacks at the end restore it.
        const __m256 divisorLow = _mm256_loadu_ps(divisor + 2 * i);
        const __m256 divisorHigh = _mm256_loadu_ps(divisor + 2 * i + 8);
        const __m256 dividendLow = _mm256_loadu_ps(dividend + 2 * i);
        const __m256 dividendHigh = _mm256_loadu_ps(dividend + 2 * i + 8);
        // Within each 128-bit half, selector (2,0,2,0) takes the even floats (real parts) of both
        // sources and (3,1,3,1) the odd ones (imaginary parts), giving the lane order above.
        const __m256 c = _mm256_shuffle_ps(divisorLow, divisorHigh, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 d = _mm256_shuffle_ps(divisorLow, divisorHigh, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 a = _mm256_shuffle_ps(dividendLow, dividendHigh, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 b = _mm256_shuffle_ps(dividendLow, dividendHigh, _MM_SHUFFLE(3, 1, 3, 1));
        // (a + b i) / (c + d i) = ((a c + b d) + (b c - a d) i) / n with n = c^2 + d^2.
        const __m256 n = _mm256_add_ps(_mm256_mul_ps(c, c), _mm256_mul_ps(d, d));
        const __m256 realNumerator = _mm256_add_ps(_mm256_mul_ps(c, a), _mm256_mul_ps(b, d));
        const __m256 imaginaryNumerator = _mm256_sub_ps(_mm256_mul_ps(c, b), _mm256_mul_ps(d, a));
        const __m256 r = _mm256_rcp_ps(n);
        // One Newton step, r (2 - n r), roughly doubles the correct bits of the estimate of 1/n.
        const __m256 inv = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(2.0f), _mm256_mul_ps(n, r)), r);
        const __m256 re = _mm256_mul_ps(realNumerator, inv);
        const __m256 im = _mm256_mul_ps(imaginaryNumerator, inv);
        // Testing n also covers c and d: an infinite or NaN part, or a square that overflows,
        // makes n fail divisorInRange.
        __m256 ok = _mm256_and_ps(divisorInRange(n), _mm256_and_ps(finite(a), finite(b)));
        ok = _mm256_and_ps(
            ok, _mm256_and_ps(quotientInRange(re, realNumerator), quotientInRange(im, imaginaryNumerator)));
        if (!allLanes(ok))
            break;
        _mm256_storeu_ps(dst + 2 * i, _mm256_unpacklo_ps(re, im));
        _mm256_storeu_ps(dst + 2 * i + 8, _mm256_unpackhi_ps(re, im));
    }
    return i;
}

namespace {

// True only for normal finite magnitudes: zero, denormals, infinities and NaN all fail.
__m256d normal(__m256d v)
{
    const __m256d mag = absolute(v);
    return _mm256_and_pd(_mm256_cmp_pd(mag, _mm256_set1_pd(0x1p-1022), _CMP_GE_OQ),
                         _mm256_cmp_pd(mag, _mm256_set1_pd(0x1.fffffffffffffp1023), _CMP_LE_OQ));
}

// Rounds finite lanes' significands to 50 bits; infinities and NaN keep
// their patterns. Only NaN needs leaving out: an infinity's significand bits
// are zero, so rounding gives it back unchanged.
__m256d roundTo50Bits(__m256d q)
{
    // Adding 2 and then clearing the two low bits rounds the 52-bit fraction to 50 bits, ties away
    // from zero, with any carry moving into the exponent: low bits 01 drop to 00, while 10 and 11
    // rise to the next multiple of 4.
    const __m256d notNaN = _mm256_cmp_pd(q, q, _CMP_ORD_Q);
    const __m256i bits = _mm256_and_si256(_mm256_add_epi64(_mm256_castpd_si256(q), _mm256_set1_epi64x(2)),
                                          _mm256_set1_epi64x(~3ll));
    return _mm256_blendv_pd(q, _mm256_castsi256_pd(bits), notNaN);
}

} // namespace

int32_t divideFloat64fBlocks(const double* divisor, const double* dividend, double* dst, int32_t first,
                             int32_t count)
{
    int32_t i = first;
    for (; i + 8 <= count; i += 8) {
        // Lane k of b0 holds element k, of b1 element k + 4: m holds mA in
        // lanes 0, 1 and mB in lanes 2, 3; swapped the other way round.
        const __m256d b0 = _mm256_loadu_pd(divisor + i), b1 = _mm256_loadu_pd(divisor + i + 4);
        // Lane k of m is b[k] b[k+4]. With p = m times its half-swapped copy, w = swapped / p = 1
        // / m, so recip0 = b1 w = 1/b0 and recip1 = b0 w = 1/b1. Example: 2 and 4 in lane 0 give m
        // = 8, w = 1/8, recip0 = 0.5 and recip1 = 0.25.
        const __m256d m = _mm256_mul_pd(b0, b1);
        // 0x4E selects 64-bit lanes 2, 3, 0, 1, swapping the 128-bit halves.
        const __m256d swapped = _mm256_permute4x64_pd(m, 0x4E);
        const __m256d p = _mm256_mul_pd(m, swapped);
        const __m256d r = _mm256_div_pd(_mm256_set1_pd(1.0), p);
        const __m256d w = _mm256_mul_pd(swapped, r); // wA, wA, wB, wB
        const __m256d recip0 = _mm256_mul_pd(b1, w), recip1 = _mm256_mul_pd(b0, w);
        // Every intermediate and both reciprocals must be normal; a zero, denormal, overflowing or
        // NaN value in any lane stops the loop before the block is stored.
        const __m256d ok = _mm256_and_pd(
            _mm256_and_pd(_mm256_and_pd(normal(m), normal(p)), _mm256_and_pd(normal(r), normal(w))),
            _mm256_and_pd(normal(recip0), normal(recip1)));
        if (_mm256_movemask_pd(ok) != 0xF)
            break;
        // Each quotient is the dividend times its reciprocal, then rounded to 50 bits.
        _mm256_storeu_pd(dst + i, roundTo50Bits(_mm256_mul_pd(_mm256_loadu_pd(dividend + i), recip0)));
        _mm256_storeu_pd(dst + i + 4,
                         roundTo50Bits(_mm256_mul_pd(_mm256_loadu_pd(dividend + i + 4), recip1)));
    }
    return i;
}

int32_t divideFloatComplex64fPairs(const double* divisor, const double* dividend, double* dst, int32_t first,
                                   int32_t count)
{
    int32_t i = first;
    for (; i + 4 <= count; i += 4) {
        // Both operands asked for 2 KB ahead, as in the 512-bit 32f and 64f
        // blocks: 30-40 % on frames beyond the caches.
        Simd::prefetchAhead(divisor + 2 * i, 2048);
        Simd::prefetchAhead(dividend + 2 * i, 2048);
        // Lanes hold the elements in the order 0, 2 | 1, 3: a pair's partner
        // is two lanes away, where the swap of the halves brings it.
        const __m256d divisorLow = _mm256_loadu_pd(divisor + 2 * i), divisorHigh = _mm256_loadu_pd(divisor + 2 * i + 4);
        const __m256d dividendLow = _mm256_loadu_pd(dividend + 2 * i),
                      dividendHigh = _mm256_loadu_pd(dividend + 2 * i + 4);
        // unpacklo and unpackhi work per 128-bit half, so c holds the real parts of elements 0, 2
        // | 1, 3 and d their imaginary parts; a and b do the same for the dividend.
        const __m256d c = _mm256_unpacklo_pd(divisorLow, divisorHigh), d = _mm256_unpackhi_pd(divisorLow, divisorHigh);
        const __m256d a = _mm256_unpacklo_pd(dividendLow, dividendHigh),
                      b = _mm256_unpackhi_pd(dividendLow, dividendHigh);
        const __m256d n = _mm256_add_pd(_mm256_mul_pd(c, c), _mm256_mul_pd(d, d));
        // Swapping halves pairs element 0 with 1 and 2 with 3. h is the product of a pair's
        // denominators, m = 1 / h, and inv = partner / h = 1 / n. Example: n = 2 and 5 give h = 10
        // and inv = 5/10 = 0.5 for the first.
        const __m256d partner = _mm256_permute4x64_pd(n, 0x4E);
        const __m256d h = _mm256_mul_pd(n, partner);
        const __m256d m = _mm256_div_pd(_mm256_set1_pd(1.0), h);
        const __m256d inv = _mm256_mul_pd(partner, m);
        // All three must be normal in every lane, or the block is left unwritten and the loop
        // stops.
        const __m256d ok = _mm256_and_pd(_mm256_and_pd(normal(h), normal(m)), normal(inv));
        if (_mm256_movemask_pd(ok) != 0xF)
            break;
        const __m256d re = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(c, a), _mm256_mul_pd(b, d)), inv);
        const __m256d im = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(c, b), _mm256_mul_pd(d, a)), inv);
        // Unpacking re with im per half gives back the pairs: the first store holds elements 0 and
        // 1, the second holds 2 and 3.
        _mm256_storeu_pd(dst + 2 * i, _mm256_unpacklo_pd(re, im));
        _mm256_storeu_pd(dst + 2 * i + 4, _mm256_unpackhi_pd(re, im));
    }
    return i;
}

namespace {

// Eight quotients of 32-bit lanes; Patch replaces zero divisors.
template <bool Patch, bool ShiftA, bool ShiftB>
__m256 scaledQuotients(__m256i a32, __m256i b32, __m128i shiftA, __m128i shiftB, __m256 zeroDivisor)
{
    // _mm256_sll_epi32 shifts each lane left by the count held in the low 64 bits of the vector;
    // the template flags compile an unused shift out.
    if (ShiftA)
        a32 = _mm256_sll_epi32(a32, shiftA);
    if (ShiftB)
        b32 = _mm256_sll_epi32(b32, shiftB);
    __m256 b = _mm256_cvtepi32_ps(b32);
    // Lanes whose converted divisor is 0 get zeroDivisor, so no lane computes e = 1 - 0 times
    // rcp(0), which would be NaN.
    if (Patch)
        b = _mm256_blendv_ps(b, zeroDivisor, _mm256_cmp_ps(b, _mm256_setzero_ps(), _CMP_EQ_OQ));
    return integerEstimate(_mm256_cvtepi32_ps(a32), b);
}

// Raises a quotient one unit in the last place below a multiple of four
// units onto it.
__m256 ontoGridOfFour(__m256 q)
{
    // Adding 1 and then clearing two low bits means that an ending of 11 rises one unit onto the
    // multiple of four, 00 stays, and 01 and 10 fall to the multiple below. Example: bits ending
    // ...0111 become ...1000.
    const __m256i bits = _mm256_add_epi32(_mm256_castps_si256(q), _mm256_set1_epi32(1));
    return _mm256_castsi256_ps(_mm256_and_si256(bits, _mm256_set1_epi32(~3)));
}

// The block quotients never reach 2^31 in magnitude (dividends below 2^24,
// divisors at least 2^-15 of them), so the conversion needs no clamp: the
// packs' saturation gives what clamping first would.
template <bool Patch, bool ShiftA, bool ShiftB>
__m256i sixteen16s(const int16_t* divisor, const int16_t* dividend, __m128i sa, __m128i sb,
                   __m256 zeroDivisor)
{
    const __m256i a = load(dividend), b = load(divisor);
    auto quotients = [&](__m128i a16, __m128i b16) {
        const __m256 q = scaledQuotients<Patch, ShiftA, ShiftB>(
            _mm256_cvtepi16_epi32(a16), _mm256_cvtepi16_epi32(b16), sa, sb, zeroDivisor);
        // The conversion rounds in the current MXCSR mode.
        return _mm256_cvtps_epi32(ontoGridOfFour(q));
    };
    const __m256i lo = quotients(_mm256_castsi256_si128(a), _mm256_castsi256_si128(b));
    const __m256i hi = quotients(_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(b, 1));
    // packs_epi32 works per 128-bit half, leaving qwords lo[0..3], hi[0..3], lo[4..7], hi[4..7];
    // 0xD8 reorders the qwords as 0, 2, 1, 3, which puts elements 0..15 in order.
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
}

template <bool ShiftA, bool ShiftB>
int32_t scaled16sLoop(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t i, int32_t count,
                      int32_t shiftA, int32_t shiftB, float zeroDivisor, int32_t* indicator)
{
    // _mm_cvtsi32_si128 puts each count in the low lane, which is where the shift instructions
    // read it.
    const __m128i sa = _mm_cvtsi32_si128(shiftA), sb = _mm_cvtsi32_si128(shiftB);
    const __m256 zd = _mm256_set1_ps(zeroDivisor);
    for (; i + 16 <= count; i += 16) {
        // The zero test looks at the raw divisors; a block without zeros takes the unpatched
        // instantiation, which has no compare and blend.
        const __m256i zero = _mm256_cmpeq_epi16(load(divisor + i), _mm256_setzero_si256());
        __m256i r;
        // indicator is only ever set to 1 here and never cleared, so it reports whether any block
        // since the caller last reset it held a zero divisor.
        if (_mm256_testz_si256(zero, zero)) {
            r = sixteen16s<false, ShiftA, ShiftB>(divisor + i, dividend + i, sa, sb, zd);
        } else {
            *indicator = 1;
            r = sixteen16s<true, ShiftA, ShiftB>(divisor + i, dividend + i, sa, sb, zd);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
    }
    return i;
}

template <bool Patch, bool ShiftA, bool ShiftB>
__m128i sixteen8u(const uint8_t* divisor, const uint8_t* dividend, __m128i sa, __m128i sb, __m256 zeroDivisor)
{
    const __m128i a = load128(dividend), b = load128(divisor);
    auto quotients = [&](__m128i a8, __m128i b8) {
        // Unlike the 16-bit path, these quotients are converted without first being moved onto the
        // grid of four.
        return _mm256_cvtps_epi32(scaledQuotients<Patch, ShiftA, ShiftB>(
            _mm256_cvtepu8_epi32(a8), _mm256_cvtepu8_epi32(b8), sa, sb, zeroDivisor));
    };
    const __m256i lo = quotients(a, b);
    // cvtepu8_epi32 reads only the low eight bytes, so unpackhi_epi64 moves bytes 8..15 down for
    // the second half.
    const __m256i hi = quotients(_mm_unpackhi_epi64(a, a), _mm_unpackhi_epi64(b, b));
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
    // Saturates to 16 bits and then to 0..255: a quotient above 255 stores 255.
    return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

template <bool ShiftA, bool ShiftB>
int32_t scaled8uLoop(const uint8_t* divisor, const uint8_t* dividend, uint8_t* dst, int32_t i, int32_t count,
                     int32_t shiftA, int32_t shiftB, float zeroDivisor, int32_t* indicator)
{
    const __m128i sa = _mm_cvtsi32_si128(shiftA), sb = _mm_cvtsi32_si128(shiftB);
    const __m256 zd = _mm256_set1_ps(zeroDivisor);
    for (; i + 16 <= count; i += 16) {
        // A block has sixteen byte divisors, so one 128-bit compare covers all of them.
        const __m128i zero = _mm_cmpeq_epi8(load128(divisor + i), _mm_setzero_si128());
        __m128i r;
        if (_mm_testz_si128(zero, zero)) {
            r = sixteen8u<false, ShiftA, ShiftB>(divisor + i, dividend + i, sa, sb, zd);
        } else {
            *indicator = 1;
            r = sixteen8u<true, ShiftA, ShiftB>(divisor + i, dividend + i, sa, sb, zd);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
    }
    return i;
}

} // namespace

// Only one of the shifts is ever non-zero; a shift of 0 is left out.
int32_t divideScaled16sBlocks(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t first,
                              int32_t count, int32_t shiftA, int32_t shiftB, float zeroDivisor,
                              int32_t* indicator)
{
    // A non-zero shift selects the instantiation that applies it; with both shifts zero, the plain
    // loop shifts nothing.
    if (shiftA != 0)
        return scaled16sLoop<true, false>(divisor, dividend, dst, first, count, shiftA, shiftB, zeroDivisor,
                                          indicator);
    if (shiftB != 0)
        return scaled16sLoop<false, true>(divisor, dividend, dst, first, count, shiftA, shiftB, zeroDivisor,
                                          indicator);
    return scaled16sLoop<false, false>(divisor, dividend, dst, first, count, shiftA, shiftB, zeroDivisor,
                                       indicator);
}

int32_t divideScaled8uBlocks(const uint8_t* divisor, const uint8_t* dividend, uint8_t* dst, int32_t first,
                             int32_t count, int32_t shiftA, int32_t shiftB, float zeroDivisor,
                             int32_t* indicator)
{
    // The same selection as for 16s, over sixteen bytes per block.
    if (shiftA != 0)
        return scaled8uLoop<true, false>(divisor, dividend, dst, first, count, shiftA, shiftB, zeroDivisor,
                                         indicator);
    if (shiftB != 0)
        return scaled8uLoop<false, true>(divisor, dividend, dst, first, count, shiftA, shiftB, zeroDivisor,
                                         indicator);
    return scaled8uLoop<false, false>(divisor, dividend, dst, first, count, shiftA, shiftB, zeroDivisor,
                                      indicator);
}

int32_t divideConstBy16uBlocks(const uint16_t* divisor, uint16_t dividend, uint16_t* dst, int32_t first,
                               int32_t count, int32_t* indicator)
{
    // The dividend is at most 65535, so it converts to float exactly.
    const __m256 a = _mm256_set1_ps(float(dividend));
    const __m256i one = _mm256_set1_epi16(1);
    // int16_t(dividend) keeps the 16-bit pattern, so the blend below stores the dividend
    // unchanged.
    const __m256i constant = _mm256_set1_epi16(int16_t(dividend));
    int32_t i = first;
    for (; i + 16 <= count; i += 16) {
        const __m256i b16 = load(divisor + i);
        const __m256i isZero = _mm256_cmpeq_epi16(b16, _mm256_setzero_si256());
        const __m256i isOne = _mm256_cmpeq_epi16(b16, one);
        if (!_mm256_testz_si256(isZero, isZero))
            *indicator = 1;
        // A zero divisor computes with 1 and is replaced afterwards. The
        // quotients lie in 0 .. 65535 but for a divisor of 1, which is
        // replaced too, so the unsigned pack saturates as clamping would.
        const __m256i safe = _mm256_or_si256(b16, _mm256_and_si256(isZero, one));
        auto quotients = [&](__m128i b) {
            return _mm256_cvtps_epi32(integerEstimate(a, _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(b))));
        };
        const __m256i lo = quotients(_mm256_castsi256_si128(safe));
        const __m256i hi = quotients(_mm256_extracti128_si256(safe, 1));
        // packus_epi32 saturates to 0..65535 per 128-bit half; 0xD8 puts the qword groups back in
        // element order.
        __m256i r = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
        // A divisor of 1 takes the exact dividend rather than the estimate.
        r = _mm256_blendv_epi8(r, constant, isOne);
        // OR with the all-ones zero mask turns each zero-divisor result into 65535. Example:
        // dividend 100 gives 65535 for divisor 0, 100 for divisor 1 and 33 for divisor 3 in
        // round-to-nearest.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(r, isZero));
    }
    return i;
}

int32_t divideScaled32sBlocks(const int32_t* divisor, const int32_t* dividend, int32_t* dst, int32_t first,
                              int32_t count, double factor)
{
    const __m256d f = _mm256_set1_pd(factor);
    const __m256d lo = _mm256_set1_pd(-2147483648.0);
    const __m256d hi = _mm256_set1_pd(2147483647.0);
    int32_t i = first;
    for (; i + 4 <= count; i += 4) {
        const __m128i b32 = load128(divisor + i);
        // Any zero divisor stops the loop before its block, with no indicator; a zero 32-bit lane
        // sets four mask bits.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(b32, _mm_setzero_si128())) != 0)
            break;
        // Dividend times factor, then divided by the divisor, all in double; int32 values convert
        // exactly.
        const __m256d q = _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(load128(dividend + i)), f),
                                        _mm256_cvtepi32_pd(b32));
        // Clamping first keeps out-of-range quotients at the int32 limits, where
        // _mm256_cvtpd_epi32 alone would give 0x80000000; the conversion rounds in the current
        // mode.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm256_cvtpd_epi32(_mm256_min_pd(_mm256_max_pd(q, lo), hi)));
    }
    return i;
}

namespace {

// Four interleaved 16-bit pairs (re, im) split into their 32-bit parts.
void splitPairs(const int16_t* p, __m128i& re, __m128i& im)
{
    // Each 32-bit lane holds one pair, re in the low 16 bits and im in the high 16. Shifting left
    // 16 and then arithmetically right 16 sign-extends re, and the arithmetic right shift alone
    // sign-extends im.
    const __m128i v = load128(p);
    re = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    im = _mm_srai_epi32(v, 16);
}

// Clamped to -32768 .. 32767 and converted in the rounding mode.
__m128i rounded16s(__m256d x)
{
    return _mm256_cvtpd_epi32(
        _mm256_min_pd(_mm256_max_pd(x, _mm256_set1_pd(-32768.0)), _mm256_set1_pd(32767.0)));
}

// Four complex quotients ((a c + b d) f, (b c - a d) f) stored as pairs; the
// products and sums of 16-bit parts are exact in double precision.
void complexQuotients(const int16_t* dividend, __m256d c, __m256d d, __m256d f, int16_t* out)
{
    __m128i a32, b32;
    splitPairs(dividend, a32, b32);
    const __m256d a = _mm256_cvtepi32_pd(a32), b = _mm256_cvtepi32_pd(b32);
    const __m256d re = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(a, c), _mm256_mul_pd(b, d)), f);
    const __m256d im = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(b, c), _mm256_mul_pd(a, d)), f);
    // After clamping both results fit in 16 bits, so the low half of re and im shifted up rebuild
    // interleaved (re, im) pairs.
    const __m128i pairs = _mm_or_si128(_mm_and_si128(rounded16s(re), _mm_set1_epi32(0xFFFF)),
                                       _mm_slli_epi32(rounded16s(im), 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pairs);
}

} // namespace

int32_t divideScaledComplex16sBlocks(const int16_t* divisor, const int16_t* dividend, int16_t* dst,
                                     int32_t first, int32_t count, double factor, int32_t* indicator)
{
    const __m256d factors = _mm256_set1_pd(factor);
    int32_t i = first;
    for (; i + 4 <= count; i += 4) {
        __m128i c32, d32;
        splitPairs(divisor + 2 * i, c32, d32);
        const __m256d c = _mm256_cvtepi32_pd(c32), d = _mm256_cvtepi32_pd(d32);
        // n = c^2 + d^2 is at most 2 times 32768^2 = 2^31, exact in double.
        const __m256d n = _mm256_add_pd(_mm256_mul_pd(c, c), _mm256_mul_pd(d, d));
        // A zero denominator (c = d = 0) divides by 1: its numerators are 0.
        const __m256d zero = _mm256_cmp_pd(n, _mm256_setzero_pd(), _CMP_EQ_OQ);
        if (_mm256_movemask_pd(zero) != 0)
            *indicator = 1;
        // One division per element gives factor / n, which complexQuotients multiplies into both
        // parts.
        const __m256d f = _mm256_div_pd(factors, _mm256_blendv_pd(n, _mm256_set1_pd(1.0), zero));
        complexQuotients(dividend + 2 * i, c, d, f, dst + 2 * i);
    }
    return i;
}

int32_t divideScaledByConstComplex16sBlocks(const int16_t* dividend, int32_t c, int32_t d, double f,
                                            int16_t* dst, int32_t first, int32_t count)
{
    // The lanes compute ((a c + b d) f, (b c - a d) f) with no denominator of their own, so any
    // division by c^2 + d^2 has to be carried in f; there is no zero test or indicator here.
    const __m256d vc = _mm256_set1_pd(double(c)), vd = _mm256_set1_pd(double(d)), vf = _mm256_set1_pd(f);
    int32_t i = first;
    for (; i + 4 <= count; i += 4)
        complexQuotients(dividend + 2 * i, vc, vd, vf, dst + 2 * i);
    return i;
}

int32_t divideScaled32sBy16sBlocks(const int16_t* divisor, const int32_t* dividend, int16_t* dst,
                                   int32_t first, int32_t count, double factor)
{
    const __m256d factors = _mm256_set1_pd(factor);
    int32_t i = first;
    for (; i + 4 <= count; i += 4) {
        // _mm_loadl_epi64 reads four divisors and zeroes the upper eight bytes, which compare
        // equal to zero; the 0xFF mask keeps only the bits of the four real divisors.
        const __m128i b16 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(divisor + i));
        if ((_mm_movemask_epi8(_mm_cmpeq_epi16(b16, _mm_setzero_si128())) & 0xFF) != 0)
            break;
        const __m256d b = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(b16));
        // partner times t = partner times factor / (b times partner) = factor / b. Example: b = 2,
        // 3, 5, 7 gives partner = 5, 7, 2, 3, and lane 0 has t = factor / 10, which times 5 gives
        // factor / 2.
        const __m256d partner = _mm256_permute4x64_pd(b, 0x4E);
        const __m256d t = _mm256_div_pd(factors, _mm256_mul_pd(b, partner));
        const __m256d a = _mm256_cvtepi32_pd(load128(dividend + i));
        const __m128i r = rounded16s(_mm256_mul_pd(a, _mm256_mul_pd(partner, t)));
        // The values are already clamped to 16 bits, so packs_epi32 changes none of them; storel
        // writes the four results.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packs_epi32(r, r));
    }
    return i;
}

} // namespace Avx2
} // namespace Primitives

#pragma GCC pop_options
