#pragma once

// Element-by-element integer division with a power-of-two scale: each
// quotient is multiplied by 2^-scale, rounded in the vector unit's current
// rounding mode and saturated to the destination type. The kernels trust
// their pointers and counts (a count of 0 or below writes nothing). Those
// with a divisor array return 0 when no divisor was zero and a non-zero value
// otherwise; every destination element is written either way. A zero divisor
// gives 0 for a zero dividend and the destination's bound by the dividend's
// sign otherwise (complex: 0 + 0i; divideConstBy16u: 65535). divideScaled8u
// and divideScaled16s give 0 for every non-zero divisor at scales of 17 or
// more, in every rounding mode: no quotient there exceeds 1/4 in magnitude.
//
// Blocks use a reciprocal estimate refined in single precision and single
// elements an exact division, so an element whose quotient lies within a few
// units in the last place of a rounding boundary can take either integer
// depending on where the walk computes it.

#include <cstdint>

namespace Primitives {

int32_t divideScaled8u(const uint8_t* divisor, const uint8_t* dividend, uint8_t* dst, int32_t count,
                       int32_t scale);
int32_t divideScaled16s(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t count,
                        int32_t scale);
int32_t divideScaled32s(const int32_t* divisor, const int32_t* dividend, int32_t* dst, int32_t count,
                        int32_t scale);
// Complex elements: real part, then imaginary part.
int32_t divideScaledComplex16s(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t count,
                               int32_t scale);
int32_t divideScaled32sBy16s(const int16_t* divisor, const int32_t* dividend, int16_t* dst, int32_t count,
                             int32_t scale);

// A zero constant gives every element the zero-divisor result.
void divideScaledByConst8u(const uint8_t* dividend, uint8_t divisor, uint8_t* dst, int32_t count,
                           int32_t scale);
void divideScaledByConst16s(const int16_t* dividend, int16_t divisor, int16_t* dst, int32_t count,
                            int32_t scale);
// divisor: real part in the low 16 bits, imaginary part in the high 16 bits.
void divideScaledByConstComplex16s(const int16_t* dividend, uint32_t divisor, int16_t* dst, int32_t count,
                                   int32_t scale);

// dst[i] = dividend / divisor[i], no scale.
int32_t divideConstBy16u(const uint16_t* divisor, uint16_t dividend, uint16_t* dst, int32_t count);

} // namespace Primitives
