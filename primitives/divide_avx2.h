#pragma once

// The 256-bit blocks of the divisions: the same estimate, accuracy tests and
// exact paths as the 128-bit blocks, lane for lane, over the same elements
// (a 256-bit step covers whole 128-bit blocks). Each takes blocks from element
// `first` and returns the index after the last one it wrote; where a block
// needs a path these do not have (a zero divisor, an inaccurate estimate) they
// stop before it, and the caller runs that block its 128-bit way and may call
// again. Call only where Cpuid::hasAvx2() is true.

#include <cstdint>

namespace Primitives {
namespace Avx2 {

// divideFloat32f blocks of eight; stops before a block that is not accurate.
int32_t divideFloat32fBlocks(const float* divisor, const float* dividend, float* dst, int32_t first,
                             int32_t count);

// divideFloatConstBy32f blocks of eight, the constant in every dividend lane;
// stops before a block with an inaccurate lane.
int32_t divideFloatConstBy32fBlocks(const float* divisor, float dividend, float* dst, int32_t first,
                                    int32_t count);

// divideFloatComplex32f blocks of four complex elements, two at a time;
// stops before a block that is not accurate.
int32_t divideFloatComplex32fBlocks(const float* divisor, const float* dividend, float* dst, int32_t first,
                                    int32_t count);

// divideFloat64f blocks of eight with shared reciprocals; stops before a block
// whose shared values are not all normal.
int32_t divideFloat64fBlocks(const double* divisor, const double* dividend, double* dst, int32_t first,
                             int32_t count);

// divideFloatComplex64f pairs of complex elements, two pairs at a time, with
// the shared reciprocal; stops before a pair whose shared values are not all
// normal.
int32_t divideFloatComplex64fPairs(const double* divisor, const double* dividend, double* dst, int32_t first,
                                   int32_t count);

// divideScaled16s / divideScaled8u blocks: dividend shifted left by shiftA,
// divisor by shiftB, a zero divisor standing in as zeroDivisor; the estimate
// (with the bit-pattern step for 16s), rounding and saturation of the 128-bit
// blocks. Blocks with zero divisors are run here too; ORs non-zero into
// *indicator for them.
int32_t divideScaled16sBlocks(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t first,
                              int32_t count, int32_t shiftA, int32_t shiftB, float zeroDivisor,
                              int32_t* indicator);
int32_t divideScaled8uBlocks(const uint8_t* divisor, const uint8_t* dividend, uint8_t* dst, int32_t first,
                             int32_t count, int32_t shiftA, int32_t shiftB, float zeroDivisor,
                             int32_t* indicator);

// divideConstBy16u blocks of eight, sixteen at a time, zero divisors included.
int32_t divideConstBy16uBlocks(const uint16_t* divisor, uint16_t dividend, uint16_t* dst, int32_t first,
                               int32_t count, int32_t* indicator);

// divideScaled32s pairs, four elements at a time: (a * factor) / b in double
// precision; stops before four elements holding a zero divisor.
int32_t divideScaled32sBlocks(const int32_t* divisor, const int32_t* dividend, int32_t* dst, int32_t first,
                              int32_t count, double factor);

// The complex 16s members four elements a step in double precision, with the
// numerators, reciprocal and rounding of the one-at-a-time path; zero
// denominators give 0 and OR 1 into *indicator. For the constant divisor
// f = factor / (c c + d d), which must not be a zero denominator.
int32_t divideScaledComplex16sBlocks(const int16_t* divisor, const int16_t* dividend, int16_t* dst,
                                     int32_t first, int32_t count, double factor, int32_t* indicator);
int32_t divideScaledByConstComplex16sBlocks(const int16_t* dividend, int32_t c, int32_t d, double f,
                                            int16_t* dst, int32_t first, int32_t count);

// divideScaled32sBy16s groups of four with the shared reciprocal of the
// one-at-a-time path; stops before a group holding a zero divisor.
int32_t divideScaled32sBy16sBlocks(const int16_t* divisor, const int32_t* dividend, int16_t* dst,
                                   int32_t first, int32_t count, double factor);

} // namespace Avx2

// The same blocks on 512-bit registers, with the 256-bit `rcpps` estimate of
// each half. Call only where Cpuid::hasAvx512() is true.
namespace Avx512 {

int32_t divideFloat32fBlocks(const float* divisor, const float* dividend, float* dst, int32_t first,
                             int32_t count);
int32_t divideFloatConstBy32fBlocks(const float* divisor, float dividend, float* dst, int32_t first,
                                    int32_t count);

int32_t divideScaled16sBlocks(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t first,
                              int32_t count, int32_t shiftA, int32_t shiftB, float zeroDivisor,
                              int32_t* indicator);
int32_t divideScaled8uBlocks(const uint8_t* divisor, const uint8_t* dividend, uint8_t* dst, int32_t first,
                             int32_t count, int32_t shiftA, int32_t shiftB, float zeroDivisor,
                             int32_t* indicator);
int32_t divideConstBy16uBlocks(const uint16_t* divisor, uint16_t dividend, uint16_t* dst, int32_t first,
                               int32_t count, int32_t* indicator);
int32_t divideScaled32sBlocks(const int32_t* divisor, const int32_t* dividend, int32_t* dst, int32_t first,
                              int32_t count, double factor);

// The same complex 16s and 32s-by-16s blocks, eight elements (two groups of
// four) a step.
int32_t divideScaledComplex16sBlocks(const int16_t* divisor, const int16_t* dividend, int16_t* dst,
                                     int32_t first, int32_t count, double factor, int32_t* indicator);
int32_t divideScaledByConstComplex16sBlocks(const int16_t* dividend, int32_t c, int32_t d, double f,
                                            int16_t* dst, int32_t first, int32_t count);
int32_t divideScaled32sBy16sBlocks(const int16_t* divisor, const int32_t* dividend, int16_t* dst,
                                   int32_t first, int32_t count, double factor);
// divideFloat64f two blocks of eight a step; stops before a step holding a
// block whose shared values are not all normal.
int32_t divideFloat64fBlocks(const double* divisor, const double* dividend, double* dst, int32_t first,
                             int32_t count);

} // namespace Avx512
} // namespace Primitives
