/*
 * Divides arrays of float, double and complex values element by element, and returns a value that
 * is non-zero when any divisor was zero. The float paths refine a reciprocal estimate and keep it
 * only when estimateAccurate accepts every lane of a block; otherwise they fall back to IEEE
 * division. divideFloat32fWalk first aligns dst, then hands runs of eight to the AVX2 or AVX-512
 * block functions when the CPU has them, and finishes remaining blocks and tails at 128 bits. The
 * double paths replace several divisions with one shared reciprocal while every intermediate stays
 * normal. Each entry point passes one local indicator through its helpers and returns it.
 */
#include "primitives/divide_float.h"

#include "primitives/cpu_feature.h"
#include "primitives/divide_avx2.h"
#include "primitives/simd.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace Primitives {

namespace {

using Simd::loadScalar;
using Simd::storeScalar;

inline __m128 splat(uint32_t bits)
{
    return _mm_castsi128_ps(_mm_set1_epi32(int32_t(bits)));
}

inline __m128 absolute(__m128 v)
{
    // Clearing the sign bit gives |v| in every lane, including infinities and NaN.
    return _mm_and_ps(v, splat(0x7FFFFFFFu));
}

inline __m128 select(__m128 mask, __m128 ifSet, __m128 ifClear)
{
    // Compare masks are all ones or all zeros per lane, so each lane takes ifSet or ifClear whole.
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}

// The quiet NaN is the result for 0/0, NaN/0 and NaN divisors. The other patterns are float
// bounds, splatted and compared as floats by the range tests.
constexpr uint32_t kQuietNan = 0x7FC00000u;
constexpr uint32_t kSmallestNormal = 0x00800000u; // 2^-126
constexpr uint32_t kTwoTo126 = 0x7E800000u;
constexpr uint32_t kTwoToMinus125 = 0x01000000u;
constexpr uint32_t kTwoTo127 = 0x7F000000u;
constexpr uint32_t kLargestFinite = 0x7F7FFFFFu;

// Lanes whose quotient is zero or normal with room on both sides, so that
// the estimate's intermediate products stayed normal.
inline __m128 quotientInRange(__m128 q, __m128 dividend)
{
    const __m128 mag = absolute(q);
    const __m128 inRange =
        _mm_and_ps(_mm_cmpge_ps(mag, splat(kTwoToMinus125)), _mm_cmple_ps(mag, splat(kTwoTo127)));
    // A zero dividend gives an exact zero quotient that fails the range test, so it is accepted
    // separately. The ordered compares make a NaN quotient fail.
    return _mm_or_ps(inRange, _mm_cmpeq_ps(dividend, _mm_setzero_ps()));
}

// Lanes where the refined estimate of a / b is accurate.
inline __m128 estimateAccurate(__m128 b, __m128 a, __m128 q)
{
    const __m128 magB = absolute(b);
    // The divisor must be normal for rcp to be accurate. It must also be below 2^126 so that its
    // reciprocal stays above the smallest normal.
    const __m128 divisorOk =
        _mm_and_ps(_mm_cmpge_ps(magB, splat(kSmallestNormal)), _mm_cmplt_ps(magB, splat(kTwoTo126)));
    // The ordered compare rejects a NaN dividend as well as infinities.
    const __m128 dividendOk = _mm_cmple_ps(absolute(a), splat(kLargestFinite));
    return _mm_and_ps(_mm_and_ps(divisorOk, dividendOk), quotientInRange(q, a));
}

inline __m128 estimateQuotient(__m128 b, __m128 a)
{
    const __m128 r = _mm_rcp_ps(b);
    const __m128 e = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(b, r));
    const __m128 q0 = _mm_mul_ps(a, r);
    // With e = 1 - b r, q0 + (e q0 + q0) e equals a r (1 + e + e²). Since 1/b = r / (1 - e), this
    // cancels the estimate's error up to order e³.
    return _mm_add_ps(q0, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(e, q0), q0), e));
}

// IEEE quotients with the zero-divisor results of the 32f members.
inline __m128 exactQuotient(__m128 b, __m128 a, int32_t* indicator)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 nan = splat(kQuietNan);
    // The division runs in every lane; NaN and zero divisors are patched afterwards.
    const __m128 q = _mm_div_ps(a, b);
    const __m128 zeroDivisor = _mm_cmpeq_ps(b, zero);
    const int zeroLanes = _mm_movemask_ps(zeroDivisor);
    __m128 result = select(_mm_cmpunord_ps(b, b), nan, q);
    // Only when some lane divides by zero: the indicator receives that lane mask (bit k for lane
    // k). Those lanes get ±inf by the dividend's sign bit, or the quiet NaN when the dividend is
    // zero or NaN.
    if (zeroLanes != 0) {
        *indicator |= zeroLanes;
        const __m128 signedInf = _mm_or_ps(_mm_and_ps(a, splat(0x80000000u)), splat(0x7F800000u));
        const __m128 noSign = _mm_or_ps(_mm_cmpeq_ps(a, zero), _mm_cmpunord_ps(a, a));
        result = select(zeroDivisor, select(noSign, nan, signedInf), result);
    }
    return result;
}

inline bool allLanes(__m128 mask)
{
    // 0xF means all four mask bits are set.
    return _mm_movemask_ps(mask) == 0xF;
}

// A block of one to three elements, the spare lanes filled with 1.0.
template <typename Block>
void partialBlock(const float* divisor, const float* dividend, bool dividendIsConstant, float* dst, int32_t n,
                  Block block)
{
    // Spare lanes compute 1.0 / 1.0, which passes every accuracy test, so padding never forces the
    // exact path or touches the indicator. Only the n real quotients are copied out.
    float b[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float a[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(b, divisor, size_t(n) * sizeof(float));
    for (int32_t k = 0; k < n; ++k)
        a[k] = loadScalar<float>(dividendIsConstant ? dividend : dividend + k);
    float q[4];
    _mm_storeu_ps(q, block(_mm_loadu_ps(b), _mm_loadu_ps(a)));
    std::memcpy(dst, q, size_t(n) * sizeof(float));
}

template <bool ConstantDividend>
int32_t divideFloat32fWalk(const float* divisor, const float* dividend, float* dst, int32_t count)
{
    if (count <= 0)
        return 0;
    int32_t indicator = 0;
    // Every 128-bit block goes through divideFloatBlock32f and ORs into this one indicator.
    auto block = [&](__m128 b, __m128 a) { return divideFloatBlock32f(b, a, &indicator); };
    const float constant = ConstantDividend ? loadScalar<float>(dividend) : 0.0f;
    auto dividendAt = [&](int32_t i) {
        return ConstantDividend ? _mm_set1_ps(constant) : _mm_loadu_ps(dividend + i);
    };
    auto partial = [&](int32_t i, int32_t n) {
        partialBlock(divisor + i, ConstantDividend ? dividend : dividend + i, ConstantDividend, dst + i, n,
                     block);
    };
    int32_t i = 0;
    // Peeling can reach the 16-byte alignment that _mm_store_ps needs only when every array
    // pointer is 4-byte aligned. Otherwise the run uses unaligned loads and stores four at a time.
    // A constant dividend is excluded because it is read as a scalar.
    const bool elementAligned =
        ((Simd::address(divisor) | Simd::address(dst) | (ConstantDividend ? 0u : Simd::address(dividend))) &
         3u) == 0;
    if (!elementAligned) {
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps(dst + i, block(_mm_loadu_ps(divisor + i), dividendAt(i)));
    } else {
        // Example: dst at an address ending in 4 takes one element to reach 8, then two more to
        // reach 16. A dst ending in 8 takes only the pair.
        if ((Simd::address(dst) & 7u) == 4)
            partial(i++, 1);
        if (count - i >= 2 && (Simd::address(dst + i) & 15u) == 8) {
            partial(i, 2);
            i += 2;
        }
        // The wide blocks stop before a block that needs its 128-bit path;
        // that block runs here and the wide blocks take over again after it.
        const bool wide = Cpuid::hasAvx2(), wider = Cpuid::hasAvx512();
        int32_t wideFrom = i;
        // After a wide call returns i, wideFrom = i + 8 holds the wide functions back for that one
        // block. The body below divides it at 128 bits, the increment passes it, and the next
        // iteration calls the wide functions again.
        for (; i + 8 <= count; i += 8) {
            if (wide && i >= wideFrom) {
                // With AVX-512 its blocks run first, and the AVX2 blocks continue from the index
                // they return.
                if (wider)
                    i = ConstantDividend
                            ? Avx512::divideFloatConstBy32fBlocks(divisor, constant, dst, i, count)
                            : Avx512::divideFloat32fBlocks(divisor, dividend, dst, i, count);
                i = ConstantDividend ? Avx2::divideFloatConstBy32fBlocks(divisor, constant, dst, i, count)
                                     : Avx2::divideFloat32fBlocks(divisor, dividend, dst, i, count);
                wideFrom = i + 8;
                // Fewer than eight elements are left, so the loop ends and the four-element and
                // scalar tails take over.
                if (i + 8 > count)
                    break;
            }
            const __m128 b0 = _mm_loadu_ps(divisor + i), b1 = _mm_loadu_ps(divisor + i + 4);
            const __m128 a0 = dividendAt(i), a1 = dividendAt(i + 4);
            // A constant dividend lets each half go through block on its own, so one failing half
            // does not push the other onto the exact path.
            if (ConstantDividend) {
                // Each half decides for itself.
                _mm_store_ps(dst + i, block(b0, a0));
                _mm_store_ps(dst + i + 4, block(b1, a1));
                continue;
            }
            // Both halves are estimated first. Either both keep their estimates or both take the
            // exact path.
            const __m128 q0 = estimateQuotient(b0, a0), q1 = estimateQuotient(b1, a1);
            if (allLanes(_mm_and_ps(estimateAccurate(b0, a0, q0), estimateAccurate(b1, a1, q1)))) {
                _mm_store_ps(dst + i, q0);
                _mm_store_ps(dst + i + 4, q1);
            } else {
                _mm_store_ps(dst + i, exactQuotient(b0, a0, &indicator));
                _mm_store_ps(dst + i + 4, exactQuotient(b1, a1, &indicator));
            }
        }
        // This block uses unaligned access because on the unaligned branch dst may not be 16-byte
        // aligned.
        if (count - i >= 4) {
            _mm_storeu_ps(dst + i, block(_mm_loadu_ps(divisor + i), dividendAt(i)));
            i += 4;
        }
    }
    // Tails of two and one element go through padded partial blocks.
    if (count - i >= 2) {
        partial(i, 2);
        i += 2;
    }
    if (i < count)
        partial(i, 1);
    return indicator;
}

} // namespace

// All or nothing: one inaccurate lane sends all four lanes through exactQuotient.
__m128 divideFloatBlock32f(__m128 divisor, __m128 dividend, int32_t* indicator)
{
    const __m128 q = estimateQuotient(divisor, dividend);
    if (allLanes(estimateAccurate(divisor, dividend, q)))
        return q;
    return exactQuotient(divisor, dividend, indicator);
}

int32_t divideFloat32f(const float* divisor, const float* dividend, float* dst, int32_t count)
{
    return divideFloat32fWalk<false>(divisor, dividend, dst, count);
}

// dividend points at one float that divides by every element: dst[k] = dividend[0] / divisor[k].
int32_t divideFloatConstBy32f(const float* divisor, const float* dividend, float* dst, int32_t count)
{
    return divideFloat32fWalk<true>(divisor, dividend, dst, count);
}

ComplexBlock32f divideFloatBlockComplex32f(__m128 divisorLow, __m128 divisorHigh, __m128 dividendLow,
                                           __m128 dividendHigh, int32_t* indicator)
{
    // Even lanes of the two vectors give the four real parts, and odd lanes give the imaginary
    // parts.
    const __m128 c = _mm_shuffle_ps(divisorLow, divisorHigh, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 d = _mm_shuffle_ps(divisorLow, divisorHigh, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 a = _mm_shuffle_ps(dividendLow, dividendHigh, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps(dividendLow, dividendHigh, _MM_SHUFFLE(3, 1, 3, 1));
    // (a + bi) / (c + di) = ((ca + bd) + (cb - da)i) / n, with n = c² + d².
    const __m128 n = _mm_add_ps(_mm_mul_ps(c, c), _mm_mul_ps(d, d));
    const __m128 realNumerator = _mm_add_ps(_mm_mul_ps(c, a), _mm_mul_ps(b, d));
    const __m128 imaginaryNumerator = _mm_sub_ps(_mm_mul_ps(c, b), _mm_mul_ps(d, a));

    const __m128 r = _mm_rcp_ps(n);
    // One Newton step, r (2 - n r), refines the rcp estimate of 1 / n.
    const __m128 inv = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(n, r)), r);
    ComplexBlock32f out{_mm_mul_ps(realNumerator, inv), _mm_mul_ps(imaginaryNumerator, inv)};

    const __m128 magN = absolute(n);
    const __m128 largest = splat(kLargestFinite);
    // Uses the same bounds as the real case, applied to n, both dividend parts and both quotient
    // parts.
    __m128 ok = _mm_and_ps(_mm_cmpge_ps(magN, splat(kSmallestNormal)), _mm_cmplt_ps(magN, splat(kTwoTo126)));
    ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmple_ps(absolute(a), largest), _mm_cmple_ps(absolute(b), largest)));
    ok = _mm_and_ps(ok, _mm_and_ps(quotientInRange(out.real, realNumerator),
                                   quotientInRange(out.imaginary, imaginaryNumerator)));
    if (allLanes(ok))
        return out;

    // Exact reciprocal; a zero denominator gives NaN in both parts.
    const __m128 zero = _mm_cmpeq_ps(n, _mm_setzero_ps());
    // Every lane with a zero denominator sets its bit in the indicator.
    const int zeroLanes = _mm_movemask_ps(zero);
    *indicator |= zeroLanes;
    const __m128 exactInv = select(zero, splat(kQuietNan), _mm_div_ps(_mm_set1_ps(1.0f), n));
    out.real = _mm_mul_ps(realNumerator, exactInv);
    out.imaginary = _mm_mul_ps(imaginaryNumerator, exactInv);
    out.real = select(zero, splat(kQuietNan), out.real);
    out.imaginary = select(zero, splat(kQuietNan), out.imaginary);
    return out;
}

int32_t divideFloatComplex32f(const float* divisor, const float* dividend, float* dst, int32_t count)
{
    if (count <= 0)
        return 0;
    int32_t indicator = 0;
    auto run = [&](int32_t i, int32_t n) {
        // n complex elements (1 to 4); spare lanes hold 2 + 2i.
        float b[8], a[8];
        // Spare lanes compute (2 + 2i) / (2 + 2i): n = 8 is normal, and the zero imaginary
        // numerator is accepted. The padding therefore passes every test and never sets the
        // indicator.
        for (int k = 0; k < 8; ++k)
            b[k] = a[k] = 2.0f;
        // n complex elements span n * 8 bytes: two floats each.
        std::memcpy(b, divisor + 2 * i, size_t(n) * 8);
        std::memcpy(a, dividend + 2 * i, size_t(n) * 8);
        const ComplexBlock32f q = divideFloatBlockComplex32f(
            _mm_loadu_ps(b), _mm_loadu_ps(b + 4), _mm_loadu_ps(a), _mm_loadu_ps(a + 4), &indicator);
        float out[8];
        _mm_storeu_ps(out, _mm_unpacklo_ps(q.real, q.imaginary));
        _mm_storeu_ps(out + 4, _mm_unpackhi_ps(q.real, q.imaginary));
        std::memcpy(dst + 2 * i, out, size_t(n) * 8);
    };
    int32_t i = 0;
    // dst at an address ending in 8 takes one complex element (8 bytes) to reach 16-byte
    // alignment.
    if ((Simd::address(dst) & 15u) == 8)
        run(i++, 1);
    const bool wide = Cpuid::hasAvx2();
    int32_t wideFrom = i;
    // Uses the same wideFrom scheme as the real walk, in blocks of four complex elements.
    for (; i + 4 <= count; i += 4) {
        if (wide && i >= wideFrom) {
            i = Avx2::divideFloatComplex32fBlocks(divisor, dividend, dst, i, count);
            wideFrom = i + 4;
            if (i + 4 > count)
                break;
        }
        const ComplexBlock32f q = divideFloatBlockComplex32f(
            _mm_loadu_ps(divisor + 2 * i), _mm_loadu_ps(divisor + 2 * i + 4), _mm_loadu_ps(dividend + 2 * i),
            _mm_loadu_ps(dividend + 2 * i + 4), &indicator);
        // unpacklo and unpackhi re-interleave (re, im) for quotients 0 and 1, then 2 and 3.
        _mm_storeu_ps(dst + 2 * i, _mm_unpacklo_ps(q.real, q.imaginary));
        _mm_storeu_ps(dst + 2 * i + 4, _mm_unpackhi_ps(q.real, q.imaginary));
    }
    // Leftover elements go through the padded run helper in groups of two and one.
    if (count - i >= 2) {
        run(i, 2);
        i += 2;
    }
    if (i < count)
        run(i, 1);
    return indicator;
}

namespace {

inline double quietNan64()
{
    return std::nan("");
}

inline double singleQuotient64(double b, double a, int32_t& indicator)
{
    if (b == 0.0) {
        indicator = 1;
        // A zero divisor yields a * NaN, which is NaN for every dividend, and sets indicator to 1.
        // Other divisors use plain IEEE division.
        return a * quietNan64();
    }
    return a / b;
}

// Rounds a finite quotient's significand to 50 bits (the shared reciprocals
// are good to about that); infinities and NaN keep their patterns.
inline double roundTo50Bits(double q)
{
    if (!std::isfinite(q))
        return q;
    uint64_t bits;
    std::memcpy(&bits, &q, 8);
    // Adding 2 and clearing the two low bits rounds to nearest, with ties upward. Low bits 01
    // become 00, while 10 and 11 carry into bit 2. A carry out of an all-ones significand reaches
    // the next power of two.
    bits = (bits + 2) & ~uint64_t(3);
    std::memcpy(&q, &bits, 8);
    return q;
}

} // namespace

int32_t divideFloat64f(const double* divisor, const double* dividend, double* dst, int32_t count)
{
    if (count <= 0)
        return 0;
    int32_t indicator = 0;
    int32_t i = 0;
    // dst at an address ending in 8 takes one element first.
    if ((Simd::address(dst) & 15u) == 8) {
        storeScalar(dst,
                    singleQuotient64(loadScalar<double>(divisor), loadScalar<double>(dividend), indicator));
        ++i;
    }
    const bool wide = Cpuid::hasAvx2(), wider = Cpuid::hasAvx512();
    int32_t wideFrom = i;
    // Uses the same wideFrom scheme as the float walk, eight doubles per block.
    for (; i + 8 <= count; i += 8) {
        if (wide && i >= wideFrom) {
            if (wider)
                i = Avx512::divideFloat64fBlocks(divisor, dividend, dst, i, count);
            i = Avx2::divideFloat64fBlocks(divisor, dividend, dst, i, count);
            wideFrom = i + 8;
            if (i + 8 > count)
                break;
        }
        double b[8], a[8], q[8];
        std::memcpy(b, divisor + i, sizeof b);
        std::memcpy(a, dividend + i, sizeof a);
        bool shared = true;
        double recip[8];
        // Each pass shares one division among the four divisors b[l], b[l+2], b[l+4], b[l+6].
        // Example: 2, 5, 4, 10 give mA = 8, mB = 50, p = 400, r = 0.0025, wA = 0.125 and wB =
        // 0.02. Then recip[0] = 4 · 0.125 = 0.5, recip[4] = 0.25, recip[2] = 10 · 0.02 = 0.2 and
        // recip[6] = 0.1.
        for (int lane = 0; lane < 2 && shared; ++lane) {
            const double mA = b[lane] * b[lane + 4];
            const double mB = b[lane + 2] * b[lane + 6];
            const double p = mA * mB;
            const double r = 1.0 / p;
            const double wA = mB * r, wB = mA * r;
            recip[lane] = b[lane + 4] * wA;
            recip[lane + 4] = b[lane] * wA;
            recip[lane + 2] = b[lane + 6] * wB;
            recip[lane + 6] = b[lane + 2] * wB;
            // Every value made from the shared reciprocal must be normal, or
            // the derived reciprocals lose their precision or become 0 or inf.
            shared = std::isnormal(mA) && std::isnormal(mB) && std::isnormal(p) && std::isnormal(r) &&
                     std::isnormal(wA) && std::isnormal(wB) && std::isnormal(recip[lane]) &&
                     std::isnormal(recip[lane + 4]) && std::isnormal(recip[lane + 2]) &&
                     std::isnormal(recip[lane + 6]);
        }
        // If either pass fails, all eight elements are divided separately by singleQuotient64.
        for (int k = 0; k < 8; ++k)
            q[k] = shared ? roundTo50Bits(a[k] * recip[k]) : singleQuotient64(b[k], a[k], indicator);
        std::memcpy(dst + i, q, sizeof q);
    }
    // Up to seven leftover elements are divided one at a time.
    for (; i < count; ++i)
        storeScalar(dst + i, singleQuotient64(loadScalar<double>(divisor + i),
                                              loadScalar<double>(dividend + i), indicator));
    return indicator;
}

namespace {

inline void complexQuotient64(const double* divisor, const double* dividend, double inv, double* out)
{
    const double c = loadScalar<double>(divisor), d = loadScalar<double>(divisor + 1);
    const double a = loadScalar<double>(dividend), b = loadScalar<double>(dividend + 1);
    // Computes ((ca + bd) + (cb - da)i) multiplied by inv, which is expected to be 1 / (c² + d²).
    storeScalar(out, (c * a + b * d) * inv);
    storeScalar(out + 1, (c * b - d * a) * inv);
}

inline double denominator64(const double* divisor)
{
    const double c = loadScalar<double>(divisor), d = loadScalar<double>(divisor + 1);
    // c² + d², the squared magnitude that divides both parts.
    return c * c + d * d;
}

inline double reciprocalAlone(double n, int32_t& indicator)
{
    // A zero denominator gives NaN and sets indicator to 1. Only then do the NaN parts follow from
    // the multiply in complexQuotient64.
    if (n == 0.0) {
        indicator = 1;
        return quietNan64();
    }
    return 1.0 / n;
}

} // namespace

int32_t divideFloatComplex64f(const double* divisor, const double* dividend, double* dst, int32_t count)
{
    if (count <= 0)
        return 0;
    int32_t indicator = 0;
    int32_t i = 0;
    const bool wide = Cpuid::hasAvx2();
    int32_t wideFrom = i;
    for (; i + 2 <= count; i += 2) {
        if (wide && i >= wideFrom) {
            i = Avx2::divideFloatComplex64fPairs(divisor, dividend, dst, i, count);
            wideFrom = i + 2;
            if (i + 2 > count)
                break;
        }
        // Two elements share one division. Example: n0 = 2 and n1 = 4 give h = 8, m = 0.125, inv0
        // = 4 · 0.125 = 0.5 and inv1 = 2 · 0.125 = 0.25.
        const double n0 = denominator64(divisor + 2 * i);
        const double n1 = denominator64(divisor + 2 * i + 2);
        const double h = n0 * n1;
        const double m = 1.0 / h;
        double inv0 = n1 * m, inv1 = n0 * m;
        // The shared reciprocal only where it and both halves are normal: an
        // infinite or subnormal product would turn finite quotients into 0 or inf.
        if (!(std::isnormal(h) && std::isnormal(m) && std::isnormal(inv0) && std::isnormal(inv1))) {
            inv0 = reciprocalAlone(n0, indicator);
            inv1 = reciprocalAlone(n1, indicator);
        }
        complexQuotient64(divisor + 2 * i, dividend + 2 * i, inv0, dst + 2 * i);
        complexQuotient64(divisor + 2 * i + 2, dividend + 2 * i + 2, inv1, dst + 2 * i + 2);
    }
    // An odd final element uses its own reciprocal.
    if (i < count)
        complexQuotient64(divisor + 2 * i, dividend + 2 * i,
                          reciprocalAlone(denominator64(divisor + 2 * i), indicator), dst + 2 * i);
    return indicator;
}

} // namespace Primitives
