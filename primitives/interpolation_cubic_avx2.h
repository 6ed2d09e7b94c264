#pragma once

// AVX2 blocks of the contiguous column passes and the 8u row passes of the
// cubic and cubic Lagrange vector members, for processors that have it (see Cpuid::hasAvx2). Each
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

// Six-tap: ((((r0*w0 + r1*w1) + r2*w2) + r3*w3) + r4*w4) + r5*w5 with the
// six-tap weight record `w`; r holds the six row buffers.
int sixTapColumn(uint8_t* d, int count, const float* w, const float* const r[6]);
int sixTapColumn(uint16_t* d, int count, const float* w, const float* const r[6]);
int sixTapColumn(int16_t* d, int count, const float* w, const float* const r[6]);
int sixTapColumn(float* d, int count, const float* w, const float* const r[6]);

// Six-tap 8u rows, pairs of pixels with six-tap weight records (six floats a
// pixel): ((t0 + t1) + (t2 + t3)) + (t4 + t5) per channel. Four-channel rows
// write four values a pixel; three-channel rows (`pixelStep` 3 or 4) three,
// reading only the samples the 128-bit passes read. Each returns the pixels done.
int sixTapRow8uC4(const uint8_t* s, int count, const int32_t* colOffsets, const float* weights, float* buffer);
int sixTapRow8uC3(const uint8_t* s, int count, int pixelStep, const int32_t* colOffsets, const float* weights,
                  float* buffer);

// Cubic Lagrange, vector shape at fraction t.
int lagrangeColumn(uint8_t* d, int count, float t, const float* r0, const float* r1, const float* r2,
                   const float* r3);
int lagrangeColumn(uint16_t* d, int count, float t, const float* r0, const float* r1, const float* r2,
                   const float* r3);
int lagrangeColumn(float* d, int count, float t, const float* r0, const float* r1, const float* r2,
                   const float* r3);

// 8u row passes: one-channel blocks of 8 pixels (vector-shaped pixels only:
// the caller gives no more than its 128-bit blocks would do) and four-channel
// pairs of three- and four-channel pixels; each returns the pixels done.
int cubicRow8uC1(const uint8_t* s, int count, const int32_t* colOffsets, const float* colWeights,
                 float* buffer);
int cubicRow8uC4(const uint8_t* s, int count, const int32_t* colOffsets, const float* colWeights,
                 float* buffer);
// Three-channel rows: `pixelStep` 3 or 4.
int cubicRow8uC3(const uint8_t* s, int count, int pixelStep, const int32_t* colOffsets,
                 const float* colWeights, float* buffer);
int lagrangeRow8uC3(const uint8_t* s, int count, int pixelStep, const int32_t* colOffsets,
                    const float* fractions, float* buffer);
int lagrangeRow8uC1(const uint8_t* s, int count, const int32_t* colOffsets, const float* fractions,
                    float* buffer);
int lagrangeRow8uC4(const uint8_t* s, int count, const int32_t* colOffsets, const float* fractions,
                    float* buffer);

} // namespace Avx2
} // namespace Primitives
