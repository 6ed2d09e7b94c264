#pragma once

// AVX2 blocks of the contiguous column passes of the cubic and cubic Lagrange
// vector members, for processors that have it (see Cpuid::hasAvx2). Each
// function does the largest multiple of 8 values of a run and returns how
// many it did; every value gets exactly the sum, the shape and the
// conversion the 128-bit blocks give it, so the results do not depend on the
// vector width. The caller sees to it that the values given are ones its
// 128-bit blocks would do.

#include <cstdint>

namespace Primitives {
namespace Avx2 {

// Cubic: (r0*w0 + r1*w1) + (r2*w2 + r3*w3) with the weight record `w`.
int cubicColumn(uint8_t* d, int count, const float* w, const float* r0, const float* r1, const float* r2,
                const float* r3);
int cubicColumn(uint16_t* d, int count, const float* w, const float* r0, const float* r1, const float* r2,
                const float* r3);
int cubicColumn(int16_t* d, int count, const float* w, const float* r0, const float* r1, const float* r2,
                const float* r3);
int cubicColumn(float* d, int count, const float* w, const float* r0, const float* r1, const float* r2,
                const float* r3);

// Cubic Lagrange, vector shape at fraction t.
int lagrangeColumn(uint8_t* d, int count, float t, const float* r0, const float* r1, const float* r2,
                   const float* r3);
int lagrangeColumn(uint16_t* d, int count, float t, const float* r0, const float* r1, const float* r2,
                   const float* r3);
int lagrangeColumn(float* d, int count, float t, const float* r0, const float* r1, const float* r2,
                   const float* r3);

} // namespace Avx2
} // namespace Primitives
