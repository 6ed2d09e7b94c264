#pragma once

// Wider forms of the integer divisions that give every element the result of
// the estimate blocks, some by another route (see the .cpp for why they
// agree).
// Each takes elements from `first` and returns the index after the last one
// it wrote. Call only where Cpuid::hasAvx512Bw() is true.

#include <cstdint>

namespace Primitives {
namespace Avx512 {

// divideConstBy16u, thirty-two elements a step; zero divisors included (ORs
// non-zero into *indicator for them).
int32_t divideConstBy16uExact(const uint16_t* divisor, uint16_t dividend, uint16_t* dst, int32_t first,
                              int32_t count, int32_t* indicator);

// divideScaled16s thirty-two elements a step, with the arguments of the
// estimate blocks (divide_avx2.h); zero divisors included. A dividend shift
// beyond the ones covered returns `first`.
int32_t divideScaled16sExact(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t first,
                             int32_t count, int32_t shiftA, int32_t shiftB, float zeroDivisor,
                             int32_t* indicator);

// divideScaled8u sixty-four elements a step on the estimate, with the
// arguments of the estimate blocks; zero divisors included.
int32_t divideScaled8uWide(const uint8_t* divisor, const uint8_t* dividend, uint8_t* dst, int32_t first,
                           int32_t count, int32_t shiftA, int32_t shiftB, float zeroDivisor,
                           int32_t* indicator);

} // namespace Avx512
} // namespace Primitives
