/*
 * Scaled integer divisions: each result is the dividend times 2^-scale over the divisor, converted
 * in the current MXCSR rounding mode and saturated to the element type. The array forms return 1
 * when any divisor is zero, otherwise 0. Zero divisors give the type's bound on the dividend's
 * side (0 for a zero dividend); the complex forms give zero. Each array form runs scalar elements
 * until dst is aligned, then the feature-gated block functions in turn, each resuming at the index
 * the previous one returned, then an SSE loop, then scalar elements for the tail.
 */
#include "primitives/divide_scaled.h"

#include "primitives/cpu_feature.h"
#include "primitives/divide_avx2.h"
#include "primitives/divide_integer_avx512.h"
#include "primitives/simd.h"

#include <cmath>
#include <emmintrin.h>

namespace Primitives {

namespace {

using Simd::loadScalar;
using Simd::storeScalar;

// Scale factors beyond these give the same results as any larger one (every
// non-zero quotient saturates, or lies strictly between 0 and the smallest
// step of the rounding), while keeping 2^|s| finite and exact.
constexpr int32_t kDoubleScaleLimit = 80;
constexpr int32_t kFloatScaleLimit = 40;

// Clamps s into [-limit, limit]: boundedScale(100, 80) gives 80, and boundedScale(-90, 80) gives
// -80.
int32_t boundedScale(int32_t s, int32_t limit)
{
    return s > limit ? limit : (s < -limit ? -limit : s);
}

// Clamping to integer bounds before converting commutes with rounding and
// keeps the conversion away from its out-of-range result.
inline double clampD(double x, double lo, double hi)
{
    // True only for NaN, which becomes 0 instead of reaching the conversion.
    if (x != x)
        return 0.0;
    return x < lo ? lo : (x > hi ? hi : x);
}

inline int32_t roundD(double x, double lo, double hi)
{
    // _mm_cvtsd_si32 rounds in the current MXCSR mode, where a cast would truncate, so every
    // scalar path follows the caller's rounding mode.
    return _mm_cvtsd_si32(_mm_set_sd(clampD(x, lo, hi)));
}

inline int32_t roundF(float x, float lo, float hi)
{
    if (x != x)
        x = 0.0f;
    x = x < lo ? lo : (x > hi ? hi : x);
    // Same rounding-mode conversion in single precision; the float bounds used by the callers
    // (32767, 65535, 255) are exact in float.
    return _mm_cvtss_si32(_mm_set_ss(x));
}

template <typename T> T zeroDivisorResult(int64_t a, T low, T high)
{
    // The value a zero divisor produces in the signed paths: the upper bound for a positive
    // dividend, the lower for a negative one, 0 for 0.
    return a > 0 ? high : (a < 0 ? low : T(0));
}

// The refined reciprocal estimate of the block methods.
inline __m128 estimateQuotient(__m128 a, __m128 b)
{
    const __m128 one = _mm_set1_ps(1.0f);
    // r approximates 1/b and e = 1 - b*r is its relative error. The exact quotient is q0/(1 - e).
    // The two steps form q0(1 + e)(1 + e^2) = q0(1 - e^4)/(1 - e), so apart from roundings the
    // result falls short of a/b by a relative e^4.
    const __m128 r = _mm_rcp_ps(b);
    const __m128 e = _mm_sub_ps(one, _mm_mul_ps(b, r));
    const __m128 q0 = _mm_mul_ps(a, r);
    const __m128 q1 = _mm_add_ps(q0, _mm_mul_ps(e, q0));
    return _mm_add_ps(q1, _mm_mul_ps(_mm_mul_ps(e, e), q1));
}

// Raises a quotient one unit in the last place below a multiple of four units
// onto it, so exact integer and half-integer quotients are not missed.
inline __m128 ontoGridOfFour(__m128 q)
{
    // Adds one to the bit pattern and clears its two low bits. Pattern 4k+3 rises to 4k+4, and
    // patterns 4k, 4k+1 and 4k+2 go to 4k. Since the sign bit is apart, a negative quotient's
    // magnitude moves the same way. For example, a mantissa ending in binary 0111 becomes 1000.
    __m128i bits = _mm_add_epi32(_mm_castps_si128(q), _mm_set1_epi32(1));
    return _mm_castsi128_ps(_mm_and_si128(bits, _mm_set1_epi32(~3)));
}

inline __m128i convertClamped(__m128 q, float lo, float hi)
{
    // Clamped before converting so the conversion stays within int32 and the later signed packs do
    // not wrap.
    q = _mm_min_ps(_mm_max_ps(q, _mm_set1_ps(lo)), _mm_set1_ps(hi));
    return _mm_cvtps_epi32(q);
}

inline __m128i widen16s(__m128i v, bool high)
{
    // Unpacking a vector with itself puts each word in both halves of a 32-bit lane. The
    // arithmetic shift by 16 then leaves that word sign-extended.
    __m128i x = high ? _mm_unpackhi_epi16(v, v) : _mm_unpacklo_epi16(v, v);
    return _mm_srai_epi32(x, 16);
}

// How a 16s or 8u division by an array uses its scale factor.
struct ShortScale
{
    // s >= 17: every quotient lies within [-1/4, 1/4], and every element with
    // a non-zero divisor is 0 whatever the rounding mode (rounding down or up
    // would otherwise turn the sign of such a quotient into -1 or +1).
    bool tiny = false;
    int32_t shiftA = 0;       // dividend scaled by 2^shiftA
    int32_t shiftB = 0;       // divisor scaled by 2^shiftB
    float zeroDivisor = 0.0f; // stands in for a zero divisor in blocks
};

ShortScale shortScale(int32_t s, int32_t lowestShift)
{
    // For s from 0 to 16 the divisor is scaled, so A/(b*2^s) = a*2^-s/b. For negative s the
    // dividend is scaled by 2^|s|, capped at lowestShift: s = -3 gives shiftA 3 and zeroDivisor
    // 2^-12. In both cases a zero divisor replaced by zeroDivisor yields about a*2^15, at or
    // beyond the saturation bounds, so such lanes saturate toward the dividend's sign.
    ShortScale p;
    if (s >= 17) {
        p.tiny = true;
    } else if (s >= 0) {
        p.shiftB = s;
        p.zeroDivisor = std::ldexp(1.0f, -15);
    } else {
        p.shiftA = -(s < -lowestShift ? -lowestShift : s);
        p.zeroDivisor = std::ldexp(1.0f, p.shiftA - 15);
    }
    return p;
}

int16_t single16s(int32_t a, int32_t b, const ShortScale& p, int32_t& indicator)
{
    if (b == 0) {
        indicator = 1;
        return zeroDivisorResult<int16_t>(a, -32768, 32767);
    }
    if (p.tiny)
        return 0;
    // With shiftA at most 5 (16s) or 16 (8u), the scaled dividend stays under 2^24, so it fits
    // int32 and is exact in float. The divisor, up to 2^31, is formed in int64 and is exact in
    // float as a 16-bit value times a power of two. The result is therefore one rounded float
    // division followed by roundF.
    const float q = float(a * (1 << p.shiftA)) / float(int64_t(b) * (int64_t(1) << p.shiftB));
    return int16_t(roundF(q, -32768.0f, 32767.0f));
}

uint8_t single8u(int32_t a, int32_t b, const ShortScale& p, int32_t& indicator)
{
    if (b == 0) {
        indicator = 1;
        // Unsigned dividends have no negative side, so a zero divisor gives 255 for any non-zero
        // dividend.
        return a != 0 ? 255 : 0;
    }
    if (p.tiny)
        return 0;
    const float q = float(a * (1 << p.shiftA)) / float(int64_t(b) * (int64_t(1) << p.shiftB));
    return uint8_t(roundF(q, 0.0f, 255.0f));
}

// Four quotients of 32-bit lanes with zero divisors replaced.
inline __m128 blockQuotient(__m128i a32, __m128i b32, const ShortScale& p, int32_t& indicator)
{
    // The shift counts come from ShortScale, at most 16 for shiftB, and the lanes then match the
    // scalar A and B.
    a32 = _mm_sll_epi32(a32, _mm_cvtsi32_si128(p.shiftA));
    b32 = _mm_sll_epi32(b32, _mm_cvtsi32_si128(p.shiftB));
    __m128 b = _mm_cvtepi32_ps(b32);
    const __m128 zero = _mm_cmpeq_ps(b, _mm_setzero_ps());
    // Zero lanes are detected after conversion and blended to zeroDivisor with andnot/and/or. This
    // keeps the reciprocal finite and sets the indicator.
    if (_mm_movemask_ps(zero) != 0) {
        indicator = 1;
        b = _mm_or_ps(_mm_andnot_ps(zero, b), _mm_and_ps(zero, _mm_set1_ps(p.zeroDivisor)));
    }
    // The raw estimate is returned; the 16s caller raises it onto the grid and the 8u caller
    // converts it as it is.
    return estimateQuotient(_mm_cvtepi32_ps(a32), b);
}

int32_t divideScaled16sDouble(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t count,
                              int32_t s)
{
    // s <= -6: the dividend times 2^|s| in double precision, then one division.
    const double factor = std::ldexp(1.0, -boundedScale(s, kDoubleScaleLimit));
    int32_t indicator = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t a = loadScalar<int16_t>(dividend + i);
        const int32_t b = loadScalar<int16_t>(divisor + i);
        int16_t r;
        if (b == 0) {
            indicator = 1;
            r = zeroDivisorResult<int16_t>(a, -32768, 32767);
        } else {
            r = int16_t(roundD(double(a) * factor / double(b), -32768.0, 32767.0));
        }
        storeScalar(dst + i, r);
    }
    return indicator;
}

} // namespace

int32_t divideScaled16s(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t count,
                        int32_t scale)
{
    if (count <= 0)
        return 0;
    // Scales of -6 and below go through double precision; the float route then covers dividend
    // shifts of at most 5, the lowestShift passed next.
    if (scale <= -6)
        return divideScaled16sDouble(divisor, dividend, dst, count, scale);
    const ShortScale p = shortScale(scale, 5);
    int32_t indicator = 0;
    int32_t i = 0;
    auto single = [&](int32_t k) {
        storeScalar(dst + k, single16s(loadScalar<int16_t>(dividend + k), loadScalar<int16_t>(divisor + k), p,
                                       indicator));
    };
    // A tiny scale skips every vector path: the scalar loop at the end then gives 0 or the
    // zero-divisor result for each element.
    if (!p.tiny) {
        // Scalar steps until dst is 16-byte aligned, as the SSE loop's storeAligned needs.
        for (; i < count && !Simd::aligned16(dst + i); ++i)
            single(i);
        // Each block function takes i and returns the index after its last step, or i itself when
        // it does nothing: the exact form returns i for shiftA above 3. The next function
        // continues from there.
        if (Cpuid::hasAvx512Bw())
            i = Avx512::divideScaled16sExact(divisor, dividend, dst, i, count, p.shiftA, p.shiftB,
                                             p.zeroDivisor, &indicator);
        if (Cpuid::hasAvx512())
            i = Avx512::divideScaled16sBlocks(divisor, dividend, dst, i, count, p.shiftA, p.shiftB,
                                              p.zeroDivisor, &indicator);
        if (Cpuid::hasAvx2())
            i = Avx2::divideScaled16sBlocks(divisor, dividend, dst, i, count, p.shiftA, p.shiftB,
                                            p.zeroDivisor, &indicator);
        for (; i + 8 <= count; i += 8) {
            const __m128i a = Simd::loadAny(dividend + i);
            const __m128i b = Simd::loadAny(divisor + i);
            // Eight words as two halves of four. Each estimate is raised onto the grid of four
            // units before conversion, so integer and half-integer quotients the estimate falls
            // short of are converted from their exact value.
            const __m128 lo =
                ontoGridOfFour(blockQuotient(widen16s(a, false), widen16s(b, false), p, indicator));
            const __m128 hi =
                ontoGridOfFour(blockQuotient(widen16s(a, true), widen16s(b, true), p, indicator));
            const __m128i r = _mm_packs_epi32(convertClamped(lo, -32768.0f, 32767.0f),
                                              convertClamped(hi, -32768.0f, 32767.0f));
            Simd::storeAligned(dst + i, r);
        }
    }
    // Up to seven remaining elements, or all of them when the scale is tiny.
    for (; i < count; ++i)
        single(i);
    return indicator;
}

int32_t divideScaled8u(const uint8_t* divisor, const uint8_t* dividend, uint8_t* dst, int32_t count,
                       int32_t scale)
{
    if (count <= 0)
        return 0;
    // Any scale below -16 saturates every non-zero quotient just as -16 does.
    const ShortScale p = shortScale(scale, 16);
    int32_t indicator = 0;
    int32_t i = 0;
    auto single = [&](int32_t k) { dst[k] = single8u(dividend[k], divisor[k], p, indicator); };
    if (!p.tiny) {
        // Aligns dst to 8 bytes for the store8 of the SSE loop.
        for (; i < count && (Simd::address(dst + i) & 7u) != 0; ++i)
            single(i);
        if (Cpuid::hasAvx512Bw())
            i = Avx512::divideScaled8uWide(divisor, dividend, dst, i, count, p.shiftA, p.shiftB,
                                           p.zeroDivisor, &indicator);
        if (Cpuid::hasAvx512())
            i = Avx512::divideScaled8uBlocks(divisor, dividend, dst, i, count, p.shiftA, p.shiftB,
                                             p.zeroDivisor, &indicator);
        if (Cpuid::hasAvx2())
            i = Avx2::divideScaled8uBlocks(divisor, dividend, dst, i, count, p.shiftA, p.shiftB,
                                           p.zeroDivisor, &indicator);
        const __m128i zero = _mm_setzero_si128();
        for (; i + 8 <= count; i += 8) {
            const __m128i a = _mm_unpacklo_epi8(Simd::load8(dividend + i), zero);
            const __m128i b = _mm_unpacklo_epi8(Simd::load8(divisor + i), zero);
            // Eight bytes widened to two groups of four 32-bit lanes; unlike the 16s loop, the
            // estimate is converted without the grid step.
            const __m128 lo =
                blockQuotient(_mm_unpacklo_epi16(a, zero), _mm_unpacklo_epi16(b, zero), p, indicator);
            const __m128 hi =
                blockQuotient(_mm_unpackhi_epi16(a, zero), _mm_unpackhi_epi16(b, zero), p, indicator);
            const __m128i words =
                _mm_packs_epi32(convertClamped(lo, 0.0f, 255.0f), convertClamped(hi, 0.0f, 255.0f));
            // Both pack operands are the same words, and store8 writes only the low eight bytes.
            Simd::store8(dst + i, _mm_packus_epi16(words, words));
        }
    }
    for (; i < count; ++i)
        single(i);
    return indicator;
}

int32_t divideScaled32s(const int32_t* divisor, const int32_t* dividend, int32_t* dst, int32_t count,
                        int32_t scale)
{
    if (count <= 0)
        return 0;
    // Both the scalar and SSE paths multiply the dividend by the exact power of two first, then
    // divide once.
    const double factor = std::ldexp(1.0, -boundedScale(scale, kDoubleScaleLimit));
    int32_t indicator = 0;
    int32_t i = 0;
    auto single = [&](int32_t k) {
        const int32_t a = loadScalar<int32_t>(dividend + k);
        const int32_t b = loadScalar<int32_t>(divisor + k);
        int32_t r;
        if (b == 0) {
            indicator = 1;
            r = zeroDivisorResult<int32_t>(a, INT32_MIN, INT32_MAX);
        } else {
            r = roundD(double(a) * factor / double(b), -2147483648.0, 2147483647.0);
        }
        storeScalar(dst + k, r);
    };
    // A single scalar element moves dst forward by 4 bytes, which aligns it to 8 bytes when it was
    // off by four.
    if (i < count && (Simd::address(dst) & 7u) != 0)
        single(i++);
    const __m128d f = _mm_set1_pd(factor);
    const __m128d lo = _mm_set1_pd(-2147483648.0);
    const __m128d hi = _mm_set1_pd(2147483647.0);
    // The wide blocks stop before four elements with a zero divisor; those
    // run here and the wide blocks take over again after them.
    const bool wide = Cpuid::hasAvx2(), wider = Cpuid::hasAvx512();
    // wideFrom holds the first index at which the wide blocks may be tried again. Setting it to i
    // + 4 makes the pair loop cover the four elements they stopped before, in two passes of two,
    // before they resume. Avx512 runs first and Avx2 continues from where it stopped.
    int32_t wideFrom = i;
    for (; i + 2 <= count; i += 2) {
        if (wide && i >= wideFrom) {
            if (wider)
                i = Avx512::divideScaled32sBlocks(divisor, dividend, dst, i, count, factor);
            i = Avx2::divideScaled32sBlocks(divisor, dividend, dst, i, count, factor);
            wideFrom = i + 4;
            // Fewer than two elements remain after the wide blocks, so only the final single
            // element can be left.
            if (i + 2 > count)
                break;
        }
        const __m128i b32 = Simd::load8(divisor + i);
        const __m128d b = _mm_cvtepi32_pd(b32);
        const __m128d zero = _mm_cmpeq_pd(b, _mm_setzero_pd());
        // A pair with a zero divisor goes through the scalar path, giving the saturated sign
        // result instead of converting an infinite or NaN quotient.
        if (_mm_movemask_pd(zero) != 0) {
            single(i);
            single(i + 1);
            continue;
        }
        const __m128d q = _mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(Simd::load8(dividend + i)), f), b);
        // cvtpd_epi32 rounds in the current mode, and store8 writes the two int32 results.
        Simd::store8(dst + i, _mm_cvtpd_epi32(_mm_min_pd(_mm_max_pd(q, lo), hi)));
    }
    if (i < count)
        single(i);
    return indicator;
}

int32_t divideScaled32sBy16s(const int16_t* divisor, const int32_t* dividend, int16_t* dst, int32_t count,
                             int32_t scale)
{
    if (count <= 0)
        return 0;
    // Unlike divideScaled32s, the scalar path divides first and scales afterwards: a / b * factor.
    const double factor = std::ldexp(1.0, -boundedScale(scale, kDoubleScaleLimit));
    int32_t indicator = 0;
    auto single = [&](int32_t k) {
        const int32_t a = loadScalar<int32_t>(dividend + k);
        const int32_t b = loadScalar<int16_t>(divisor + k);
        int16_t r;
        if (b == 0) {
            indicator = 1;
            r = zeroDivisorResult<int16_t>(a, -32768, 32767);
        } else {
            r = int16_t(roundD(double(a) / double(b) * factor, -32768.0, 32767.0));
        }
        storeScalar(dst + k, r);
    };
    int32_t i = 0;
    // int16 elements need up to three scalar steps to reach 8-byte alignment.
    for (; i < count && (Simd::address(dst + i) & 7u) != 0; ++i)
        single(i);
    // The wide blocks stop before a group with a zero divisor; it runs
    // here and the wide blocks take over again after them.
    const bool wide = Cpuid::hasAvx2(), wider = Cpuid::hasAvx512();
    int32_t wideFrom = i;
    // Groups of four pair lane 0 with lane 2 and lane 1 with lane 3, one division serving both
    // lanes of a pair.
    for (; i + 4 <= count; i += 4) {
        if (wide && i >= wideFrom) {
            if (wider)
                i = Avx512::divideScaled32sBy16sBlocks(divisor, dividend, dst, i, count, factor);
            i = Avx2::divideScaled32sBy16sBlocks(divisor, dividend, dst, i, count, factor);
            wideFrom = i + 4;
            if (i + 4 > count)
                break;
        }
        double q[4];
        for (int lane = 0; lane < 2; ++lane) {
            const double b0 = loadScalar<int16_t>(divisor + i + lane);
            const double b2 = loadScalar<int16_t>(divisor + i + lane + 2);
            if (b0 == 0.0 || b2 == 0.0) {
                // A shared reciprocal through a zero would make the partner
                // lane NaN: each divides alone.
                q[lane] = q[lane + 2] = 0.0;
                continue;
            }
            // b0 * b2 is below 2^30 in magnitude and exact in double. For example, b0 = 3 and b2 =
            // -5 give t = factor/(-15), and lane 0 gets a0 * (-5 * t) = a0 * factor/3.
            const double t = factor / (b0 * b2);
            q[lane] = double(loadScalar<int32_t>(dividend + i + lane)) * (b2 * t);
            q[lane + 2] = double(loadScalar<int32_t>(dividend + i + lane + 2)) * (b0 * t);
        }
        // Lanes whose own divisor or partner's divisor is zero hold 0 in q, so they are recomputed
        // by the scalar path, which also sets the indicator for a zero divisor.
        for (int lane = 0; lane < 4; ++lane) {
            const int partner = lane ^ 2;
            if (loadScalar<int16_t>(divisor + i + lane) == 0 ||
                loadScalar<int16_t>(divisor + i + partner) == 0)
                single(i + lane);
            else
                storeScalar(dst + i + lane, int16_t(roundD(q[lane], -32768.0, 32767.0)));
        }
    }
    // At most three elements remain here, plus any left when the wide blocks ran to the end.
    for (; i < count; ++i)
        single(i);
    return indicator;
}

namespace {

// One complex 16s quotient times factor / (c*c + d*d); numerators are exact.
inline void complexQuotient(const int16_t* dividend, int32_t c, int32_t d, double f, int16_t* out)
{
    // Computes (a + bi)/(c + di) as ((ac + bd) + (bc - ad)i)/(c^2 + d^2). Each int64 numerator is
    // at most 2^31 in magnitude, so it is exact in double. Only the product with f, which already
    // carries factor/n, is rounded before roundD.
    const int64_t a = loadScalar<int16_t>(dividend);
    const int64_t b = loadScalar<int16_t>(dividend + 1);
    const double re = double(a * c + b * d) * f;
    const double im = double(b * c - a * d) * f;
    storeScalar(out, int16_t(roundD(re, -32768.0, 32767.0)));
    storeScalar(out + 1, int16_t(roundD(im, -32768.0, 32767.0)));
}

} // namespace

int32_t divideScaledComplex16s(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t count,
                               int32_t scale)
{
    if (count <= 0)
        return 0;
    const double factor = std::ldexp(1.0, -boundedScale(scale, kDoubleScaleLimit));
    int32_t indicator = 0;
    int32_t first = 0;
    if (Cpuid::hasAvx512())
        first =
            Avx512::divideScaledComplex16sBlocks(divisor, dividend, dst, first, count, factor, &indicator);
    if (Cpuid::hasAvx2())
        first = Avx2::divideScaledComplex16sBlocks(divisor, dividend, dst, first, count, factor, &indicator);
    for (int32_t i = first; i < count; ++i) {
        const int32_t c = loadScalar<int16_t>(divisor + 2 * i);
        const int32_t d = loadScalar<int16_t>(divisor + 2 * i + 1);
        // n can reach 2^31, beyond int32, so it is computed in int64. It is zero only when both
        // parts of the divisor are zero.
        const int64_t n = int64_t(c) * c + int64_t(d) * d;
        if (n == 0) {
            indicator = 1;
            // A single 32-bit store zeroes both the real and imaginary words of the element.
            storeScalar(dst + 2 * i, uint32_t(0));
            continue;
        }
        complexQuotient(dividend + 2 * i, c, d, factor / double(n), dst + 2 * i);
    }
    return indicator;
}

void divideScaledByConstComplex16s(const int16_t* dividend, uint32_t divisor, int16_t* dst, int32_t count,
                                   int32_t scale)
{
    if (count <= 0)
        return;
    // The packed divisor holds its real part in the low 16 bits and its imaginary part in the high
    // 16 bits, each read as signed.
    const int32_t c = int16_t(divisor & 0xFFFFu);
    const int32_t d = int16_t(divisor >> 16);
    const int64_t n = int64_t(c) * c + int64_t(d) * d;
    // A zero constant zeroes every element. Since this form returns nothing, no indicator is
    // reported.
    if (n == 0) {
        for (int32_t i = 0; i < count; ++i)
            storeScalar(dst + 2 * i, uint32_t(0));
        return;
    }
    const double f = std::ldexp(1.0, -boundedScale(scale, kDoubleScaleLimit)) / double(n);
    int32_t first = 0;
    if (Cpuid::hasAvx512())
        first = Avx512::divideScaledByConstComplex16sBlocks(dividend, c, d, f, dst, first, count);
    if (Cpuid::hasAvx2())
        first = Avx2::divideScaledByConstComplex16sBlocks(dividend, c, d, f, dst, first, count);
    for (int32_t i = first; i < count; ++i)
        complexQuotient(dividend + 2 * i, c, d, f, dst + 2 * i);
}

void divideScaledByConst16s(const int16_t* dividend, int16_t divisor, int16_t* dst, int32_t count,
                            int32_t scale)
{
    if (count <= 0)
        return;
    if (divisor == 0) {
        for (int32_t i = 0; i < count; ++i)
            storeScalar(dst + i,
                        zeroDivisorResult<int16_t>(loadScalar<int16_t>(dividend + i), -32768, 32767));
        return;
    }
    // Each element is rounded twice: once in forming f = 2^-scale / divisor, once in multiplying
    // by it. Limiting the scale to 40 keeps the power of two finite and exact in float.
    const float f = std::ldexp(1.0f, -boundedScale(scale, kFloatScaleLimit)) / float(divisor);
    int32_t i = 0;
    auto single = [&](int32_t k) {
        storeScalar(dst + k,
                    int16_t(roundF(float(loadScalar<int16_t>(dividend + k)) * f, -32768.0f, 32767.0f)));
    };
    // Aligns dst to 16 bytes for the SSE loop's storeAligned.
    for (; i < count && !Simd::aligned16(dst + i); ++i)
        single(i);
    const __m128 vf = _mm_set1_ps(f);
    for (; i + 8 <= count; i += 8) {
        const __m128i a = Simd::loadAny(dividend + i);
        const __m128 lo = _mm_mul_ps(_mm_cvtepi32_ps(widen16s(a, false)), vf);
        const __m128 hi = _mm_mul_ps(_mm_cvtepi32_ps(widen16s(a, true)), vf);
        Simd::storeAligned(dst + i, _mm_packs_epi32(convertClamped(lo, -32768.0f, 32767.0f),
                                                    convertClamped(hi, -32768.0f, 32767.0f)));
    }
    for (; i < count; ++i)
        single(i);
}

void divideScaledByConst8u(const uint8_t* dividend, uint8_t divisor, uint8_t* dst, int32_t count,
                           int32_t scale)
{
    if (count <= 0)
        return;
    if (divisor == 0) {
        // As with array divisors, a zero constant gives 255 for any non-zero dividend and 0 for 0.
        for (int32_t i = 0; i < count; ++i)
            dst[i] = dividend[i] != 0 ? 255 : 0;
        return;
    }
    const float f = std::ldexp(1.0f, -boundedScale(scale, kFloatScaleLimit)) / float(divisor);
    int32_t i = 0;
    auto single = [&](int32_t k) { dst[k] = uint8_t(roundF(float(dividend[k]) * f, 0.0f, 255.0f)); };
    for (; i < count && !Simd::aligned16(dst + i); ++i)
        single(i);
    const __m128 vf = _mm_set1_ps(f);
    const __m128i zero = _mm_setzero_si128();
    // Sixteen bytes a step: each half widened to words and then to 32-bit lanes, narrowed back by
    // a signed pack to words and an unsigned pack to bytes.
    for (; i + 16 <= count; i += 16) {
        const __m128i a = Simd::loadAny(dividend + i);
        __m128i words[2];
        for (int half = 0; half < 2; ++half) {
            const __m128i w = half ? _mm_unpackhi_epi8(a, zero) : _mm_unpacklo_epi8(a, zero);
            const __m128 lo = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(w, zero)), vf);
            const __m128 hi = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(w, zero)), vf);
            words[half] = _mm_packs_epi32(convertClamped(lo, 0.0f, 255.0f), convertClamped(hi, 0.0f, 255.0f));
        }
        Simd::storeAligned(dst + i, _mm_packus_epi16(words[0], words[1]));
    }
    for (; i < count; ++i)
        single(i);
}

int32_t divideConstBy16u(const uint16_t* divisor, uint16_t dividend, uint16_t* dst, int32_t count)
{
    if (count <= 0)
        return 0;
    int32_t indicator = 0;
    auto single = [&](int32_t k) {
        const uint16_t b = loadScalar<uint16_t>(divisor + k);
        uint16_t r;
        if (b == 0) {
            indicator = 1;
            r = 65535;
        } else {
            // One float division of two exact values, then conversion in the current mode, clamped
            // to the 16u range.
            r = uint16_t(roundF(float(dividend) / float(b), 0.0f, 65535.0f));
        }
        storeScalar(dst + k, r);
    };
    int32_t i = 0;
    for (; i < count && !Simd::aligned16(dst + i); ++i)
        single(i);
    // Same chain as the other array forms: each block function resumes at the index the previous
    // one returned.
    if (Cpuid::hasAvx512Bw())
        i = Avx512::divideConstBy16uExact(divisor, dividend, dst, i, count, &indicator);
    if (Cpuid::hasAvx512())
        i = Avx512::divideConstBy16uBlocks(divisor, dividend, dst, i, count, &indicator);
    if (Cpuid::hasAvx2())
        i = Avx2::divideConstBy16uBlocks(divisor, dividend, dst, i, count, &indicator);
    const __m128 a = _mm_set1_ps(float(dividend));
    const __m128i zero = _mm_setzero_si128();
    // SSE2 has no unsigned 32-to-16 pack. Subtracting 32768 moves 0..65535 into the signed range,
    // and the xor with 0x8000 afterwards restores the value: 65535 becomes 32767, then 0xFFFF, and
    // 0 becomes 0x8000, then 0.
    const __m128i bias = _mm_set1_epi32(32768);
    for (; i + 8 <= count; i += 8) {
        const __m128i b16 = Simd::loadAny(divisor + i);
        const __m128i isZero = _mm_cmpeq_epi16(b16, zero);
        const __m128i isOne = _mm_cmpeq_epi16(b16, _mm_set1_epi16(1));
        if (_mm_movemask_epi8(isZero) != 0)
            indicator = 1;
        // A zero divisor computes with 1 and is replaced afterwards.
        const __m128i safe = _mm_or_si128(b16, _mm_and_si128(isZero, _mm_set1_epi16(1)));
        __m128i halves[2];
        for (int half = 0; half < 2; ++half) {
            const __m128i b32 = half ? _mm_unpackhi_epi16(safe, zero) : _mm_unpacklo_epi16(safe, zero);
            const __m128 q = estimateQuotient(a, _mm_cvtepi32_ps(b32));
            halves[half] = _mm_sub_epi32(convertClamped(q, 0.0f, 65535.0f), bias);
        }
        __m128i r = _mm_xor_si128(_mm_packs_epi32(halves[0], halves[1]), _mm_set1_epi16(int16_t(0x8000)));
        // A divisor of 1 gives the constant itself, whatever the rounding mode.
        r = _mm_or_si128(_mm_andnot_si128(isOne, r), _mm_and_si128(isOne, _mm_set1_epi16(int16_t(dividend))));
        // isZero lanes are all ones, so OR turns them into 65535, the scalar result for a zero
        // divisor.
        r = _mm_or_si128(r, isZero);
        Simd::storeAligned(dst + i, r);
    }
    // Fewer than eight remaining elements go through the scalar path.
    for (; i < count; ++i)
        single(i);
    return indicator;
}

} // namespace Primitives
