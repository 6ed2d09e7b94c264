#pragma once

// Cubic interpolation passes of the cubic resize kernels. A row pass forms,
// for every destination pixel and channel, the four-tap sum
// s0*w0 + s1*w1 + s2*w2 + s3*w3 in single precision over the samples at
// anchor - 1, anchor, anchor + 1 and anchor + 2 pixels (weight record j of
// `colWeights`: four floats a pixel) and stores it in a float row buffer
// (packed: 1, 3 or 4 values a pixel). A column pass forms the same sum over
// four row buffers (taps 0 to 3, the rows anchor - 1 to anchor + 2) with the
// row's weight record and converts it to the element type.
//
// The groups add the products in different orders, so they may differ in the
// last bit and, near a half, by one unit of an integer sample:
//   vector columns                   (t0 + t1) + (t2 + t3)
//   vector three/four-channel rows   (t0 + t3) + (t1 + t2)
//   vector one-channel rows          (t0 + t1) + (t2 + t3) for the first count - count % 4
//                                    pixels, (t0 + t2) + (t1 + t3) for the rest
//   plain passes                     ((t0 + t1) + t2) + t3
// Conversion to 8u, 16u and 16s: the vector group adds 0.5 + 2^-23 in single
// precision (16s: subtracts it from a negative sum), truncates and saturates;
// the plain group widens to double, adds 0.5000001 (16s: a sum not above 0
// becomes (v - 0.0000001) - 0.5), truncates and clamps. In both, a sum
// beyond the type's range goes to the bound of its sign and NaN to 0. 32f
// sums are stored as they are.
//
// Three-channel passes take `pixelStep` 3 (C3) or 4 (AC4); the vector ones
// take any value other than 3 as 4. They read the taps at -1, 0 and +1 as
// far as the next sample and the tap at +2 as exactly three samples, so a
// C3 row is never read past the last pixel's +2 tap. AC4 column passes write
// the first three samples of each four-sample pixel and never the fourth.
// Pointers may have any alignment. `count` counts destination pixels (row and
// AC4 column passes) or samples (contiguous column passes); 0 or below writes
// nothing. Kernels: nothing else is checked.

#include <cstdint>

namespace Primitives {

// Vector group.
void interpolationPassCubicRow8uC1(const uint8_t* srcRow, int count, const int32_t* colOffsets,
                                   const float* colWeights, float* rowBuffer);
void interpolationPassCubicRow8uC3(const uint8_t* srcRow, int count, int pixelStep, const int32_t* colOffsets,
                                   const float* colWeights, float* rowBuffer);
void interpolationPassCubicRow8uC4(const uint8_t* srcRow, int count, const int32_t* colOffsets,
                                   const float* colWeights, float* rowBuffer);
void interpolationPassCubicColumn8u(uint8_t* dst, int count, const float* weights, const float* row0,
                                    const float* row1, const float* row2, const float* row3);
void interpolationPassCubicColumn8uAC4(uint8_t* dst, int count, const float* weights, const float* row0,
                                       const float* row1, const float* row2, const float* row3);
void interpolationPassCubicRow16uC1(const uint16_t* srcRow, int count, const int32_t* colOffsets,
                                    const float* colWeights, float* rowBuffer);
void interpolationPassCubicRow16uC3(const uint16_t* srcRow, int count, int pixelStep,
                                    const int32_t* colOffsets, const float* colWeights, float* rowBuffer);
void interpolationPassCubicRow16uC4(const uint16_t* srcRow, int count, const int32_t* colOffsets,
                                    const float* colWeights, float* rowBuffer);
void interpolationPassCubicColumn16u(uint16_t* dst, int count, const float* weights, const float* row0,
                                     const float* row1, const float* row2, const float* row3);
void interpolationPassCubicColumn16uAC4(uint16_t* dst, int count, const float* weights, const float* row0,
                                        const float* row1, const float* row2, const float* row3);
void interpolationPassCubicRow32fC1(const float* srcRow, int count, const int32_t* colOffsets,
                                    const float* colWeights, float* rowBuffer);
void interpolationPassCubicRow32fC3(const float* srcRow, int count, int pixelStep, const int32_t* colOffsets,
                                    const float* colWeights, float* rowBuffer);
void interpolationPassCubicRow32fC4(const float* srcRow, int count, const int32_t* colOffsets,
                                    const float* colWeights, float* rowBuffer);
void interpolationPassCubicColumn32f(float* dst, int count, const float* weights, const float* row0,
                                     const float* row1, const float* row2, const float* row3);
void interpolationPassCubicColumn32fAC4(float* dst, int count, const float* weights, const float* row0,
                                        const float* row1, const float* row2, const float* row3);
void interpolationPassCubicRow16sC1(const int16_t* srcRow, int count, const int32_t* colOffsets,
                                    const float* colWeights, float* rowBuffer);
void interpolationPassCubicRow16sC3(const int16_t* srcRow, int count, int pixelStep,
                                    const int32_t* colOffsets, const float* colWeights, float* rowBuffer);
void interpolationPassCubicRow16sC4(const int16_t* srcRow, int count, const int32_t* colOffsets,
                                    const float* colWeights, float* rowBuffer);
void interpolationPassCubicColumn16s(int16_t* dst, int count, const float* weights, const float* row0,
                                     const float* row1, const float* row2, const float* row3);
void interpolationPassCubicColumn16sAC4(int16_t* dst, int count, const float* weights, const float* row0,
                                        const float* row1, const float* row2, const float* row3);

// Plain group.
void interpolationPassCubicRow8uC1Plain(const uint8_t* srcRow, int count, const int32_t* colOffsets,
                                        const float* colWeights, float* rowBuffer);
void interpolationPassCubicRow8uC3Plain(const uint8_t* srcRow, int count, int pixelStep,
                                        const int32_t* colOffsets, const float* colWeights, float* rowBuffer);
void interpolationPassCubicRow8uC4Plain(const uint8_t* srcRow, int count, const int32_t* colOffsets,
                                        const float* colWeights, float* rowBuffer);
void interpolationPassCubicColumn8uPlain(uint8_t* dst, int count, const float* weights, const float* row0,
                                         const float* row1, const float* row2, const float* row3);
void interpolationPassCubicColumn8uAC4Plain(uint8_t* dst, int count, const float* weights, const float* row0,
                                            const float* row1, const float* row2, const float* row3);
void interpolationPassCubicRow16uC1Plain(const uint16_t* srcRow, int count, const int32_t* colOffsets,
                                         const float* colWeights, float* rowBuffer);
void interpolationPassCubicRow16uC3Plain(const uint16_t* srcRow, int count, int pixelStep,
                                         const int32_t* colOffsets, const float* colWeights,
                                         float* rowBuffer);
void interpolationPassCubicRow16uC4Plain(const uint16_t* srcRow, int count, const int32_t* colOffsets,
                                         const float* colWeights, float* rowBuffer);
void interpolationPassCubicColumn16uPlain(uint16_t* dst, int count, const float* weights, const float* row0,
                                          const float* row1, const float* row2, const float* row3);
void interpolationPassCubicColumn16uAC4Plain(uint16_t* dst, int count, const float* weights,
                                             const float* row0, const float* row1, const float* row2,
                                             const float* row3);
void interpolationPassCubicRow32fC1Plain(const float* srcRow, int count, const int32_t* colOffsets,
                                         const float* colWeights, float* rowBuffer);
void interpolationPassCubicRow32fC3Plain(const float* srcRow, int count, int pixelStep,
                                         const int32_t* colOffsets, const float* colWeights,
                                         float* rowBuffer);
void interpolationPassCubicRow32fC4Plain(const float* srcRow, int count, const int32_t* colOffsets,
                                         const float* colWeights, float* rowBuffer);
void interpolationPassCubicColumn32fPlain(float* dst, int count, const float* weights, const float* row0,
                                          const float* row1, const float* row2, const float* row3);
void interpolationPassCubicColumn32fAC4Plain(float* dst, int count, const float* weights, const float* row0,
                                             const float* row1, const float* row2, const float* row3);
void interpolationPassCubicRow16sC1Plain(const int16_t* srcRow, int count, const int32_t* colOffsets,
                                         const float* colWeights, float* rowBuffer);
void interpolationPassCubicRow16sC3Plain(const int16_t* srcRow, int count, int pixelStep,
                                         const int32_t* colOffsets, const float* colWeights,
                                         float* rowBuffer);
void interpolationPassCubicRow16sC4Plain(const int16_t* srcRow, int count, const int32_t* colOffsets,
                                         const float* colWeights, float* rowBuffer);
void interpolationPassCubicColumn16sPlain(int16_t* dst, int count, const float* weights, const float* row0,
                                          const float* row1, const float* row2, const float* row3);
void interpolationPassCubicColumn16sAC4Plain(int16_t* dst, int count, const float* weights, const float* row0,
                                             const float* row1, const float* row2, const float* row3);

} // namespace Primitives
