#pragma once

// The 256-bit blocks of divideFloat32f: the same estimate, accuracy test and
// exact path as the 128-bit blocks, lane for lane. Call only where
// Cpuid::hasAvx2() is true.

#include <cstdint>

namespace Primitives {
namespace Avx2 {

// Blocks of eight from element `first` while eight remain; returns the index
// after the last block. ORs non-zero into *indicator for a zero divisor.
int32_t divideFloat32fBlocks(const float* divisor, const float* dividend, float* dst, int32_t first,
                             int32_t count, int32_t* indicator);

} // namespace Avx2
} // namespace Primitives
