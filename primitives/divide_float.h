#pragma once

// Element-by-element floating-point division. The 32f members replace
// division by the reciprocal estimate with refinement wherever that is
// accurate; the 64f members share one division between several elements.
// Each returns 0 when no divisor was zero and a non-zero value otherwise,
// and writes every destination element. Zero divisors (either sign) give:
// 32f +inf / -inf by the dividend's sign and the quiet NaN 7FC00000 for a
// zero or NaN dividend; 64f the dividend times a quiet NaN; complex NaN in
// both parts. A count of 0 or below writes nothing.

#include <cstdint>
#include <xmmintrin.h>

namespace Primitives {

int32_t divideFloat32f(const float* divisor, const float* dividend, float* dst, int32_t count);
int32_t divideFloatConstBy32f(const float* divisor, const float* dividend, float* dst, int32_t count);
int32_t divideFloat64f(const double* divisor, const double* dividend, double* dst, int32_t count);
// Complex elements: real part, then imaginary part; count in complex elements.
int32_t divideFloatComplex32f(const float* divisor, const float* dividend, float* dst, int32_t count);
int32_t divideFloatComplex64f(const double* divisor, const double* dividend, double* dst, int32_t count);

// Four quotients a / b. Takes the estimate path only when every lane is
// accurate there (divisor normal below 2^126 in magnitude, dividend finite,
// quotient zero or normal); otherwise the IEEE quotient in every lane, with
// the zero-divisor results above. ORs non-zero into *indicator for a zero
// divisor.
__m128 divideFloatBlock32f(__m128 divisor, __m128 dividend, int32_t* indicator);

struct ComplexBlock32f
{
    __m128 real;
    __m128 imaginary;
};

// Four complex quotients; divisors and dividends interleaved (re, im) in two
// vectors each. The estimate of 1 / (c*c + d*d) is used only where accurate;
// otherwise the exact reciprocal. A zero divisor gives NaN in both parts.
ComplexBlock32f divideFloatBlockComplex32f(__m128 divisorLow, __m128 divisorHigh, __m128 dividendLow,
                                           __m128 dividendHigh, int32_t* indicator);

} // namespace Primitives
