#pragma once

// The 256-bit blocks of divideFloat32f and divideScaled16s: the same estimate, accuracy test and
// exact path as the 128-bit blocks, lane for lane. Call only where
// Cpuid::hasAvx2() is true.

#include <cstdint>

namespace Primitives {
namespace Avx2 {

// Blocks of eight from element `first` while eight remain; returns the index
// after the last block. ORs non-zero into *indicator for a zero divisor.
int32_t divideFloat32fBlocks(const float* divisor, const float* dividend, float* dst, int32_t first,
                             int32_t count, int32_t* indicator);

// divideScaled16s blocks, sixteen elements at a time from `first`: dividend
// shifted left by shiftA, divisor by shiftB, a zero divisor standing in as
// zeroDivisor; the estimate, bit-pattern step, rounding and saturation of the
// 128-bit blocks. Returns the index after the last block.
int32_t divideScaled16sBlocks(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t first,
                              int32_t count, int32_t shiftA, int32_t shiftB, float zeroDivisor,
                              int32_t* indicator);

} // namespace Avx2
} // namespace Primitives
