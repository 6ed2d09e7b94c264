#pragma once

// Cubic Lagrange interpolation passes of the cubic Lagrange resize kernels.
// Each result is the four-point Lagrange cubic through the samples p0..p3 at
// -1, 0, 1 and 2 (pixels, or rows), evaluated at the fraction t in Newton's
// form: with c1 = 1 + t, c2 = (t * c1) * 0.5 and c3 = (t - 1) * c2 / 3,
// v = p0 + c1*d1 + c2*d2 + c3*d3 over the differences d1, d2, d3. A row
// pass takes one fraction per destination pixel (`fractions`) and the offset
// of p1 (`colOffsets`); a column pass takes the row's fraction and the four
// row buffers p0..p3 and converts the results to the element type.
//
// Three shapes of evaluation, each with its own order of operations:
//   vector        d2 = (p2 - p1) - d1, d3 = ((p3 - p2) - p2) + (p1 - d2),
//                 v = (p0 + c1*d1) + (c2*d2 + c3*d3), c3 = ((t - 1) * 0x3EAAAAAA) * c2
//   scalar row    d2 = (p2 - p1) - d1, d3 = (((p1 - p2) - p2) + p3) - d2,
//                 v = ((p0 + c3*d3) + c2*d2) + c1*d1, c3 = ((t - 1) * c2) / 3
//   scalar column d2 = (p2 - d1) - p1, d3 = (((p3 - d2) - p2) - p2) + p1,
//                 v = ((c3*d3 + c2*d2) + c1*d1) + p0, c3 as for rows
// The vector members use the vector shape for the first count - count % 4
// pixels of one-channel rows (through the ...Blocks routine), for every pixel
// of three- and four-channel rows, for the first count - count % 4 values of
// contiguous columns and the first m of the 3 * count values of AC4 columns
// (m the largest multiple of 4 not above them); the rest, the 32f AC4 column
// and every plain member use the scalar shapes. Vector-shaped values are
// converted the vector way, scalar ones the plain way (float_samples.h).
// The ...Blocks routines take a positive multiple of 4 (pixels, or values).
//
// The vector three-channel row passes read four-sample pixels when
// `pixelStep` is 4 and three-sample pixels for any other value, the plain
// ones use the step given; p3 of a three-channel pass is read as exactly
// three samples (also from four-sample pixels), so nothing past the last
// pixel's third channel is read. AC4 column
// passes write channels 0 to 2 of each four-sample pixel and never the
// fourth. Any alignment. A count of 0 or below writes nothing.

#include <cstdint>

namespace Primitives {

// Vector group.
void interpolationPassLagrangeRow8uC1(const uint8_t* srcRow, int count, const int32_t* colOffsets,
                                      const float* fractions, float* rowBuffer);
void interpolationPassLagrangeRow8uC1Blocks(const uint8_t* srcRow, int count, const int32_t* colOffsets,
                                            const float* fractions, float* rowBuffer);
void interpolationPassLagrangeRow8uC3(const uint8_t* srcRow, int count, int pixelStep,
                                      const int32_t* colOffsets, const float* fractions, float* rowBuffer);
void interpolationPassLagrangeRow8uC4(const uint8_t* srcRow, int count, const int32_t* colOffsets,
                                      const float* fractions, float* rowBuffer);
void interpolationPassLagrangeColumn8u(uint8_t* dst, int count, const float* fraction, const float* row0,
                                       const float* row1, const float* row2, const float* row3);
void interpolationPassLagrangeColumn8uBlocks(uint8_t* dst, int count, const float* fraction,
                                             const float* row0, const float* row1, const float* row2,
                                             const float* row3);
void interpolationPassLagrangeColumn8uAC4(uint8_t* dst, int count, const float* fraction, const float* row0,
                                          const float* row1, const float* row2, const float* row3);
// `count` counts values (three a pixel), from the first pixel on.
void interpolationPassLagrangeColumn8uAC4Blocks(uint8_t* dst, int count, const float* fraction,
                                                const float* row0, const float* row1, const float* row2,
                                                const float* row3);
void interpolationPassLagrangeRow16uC1(const uint16_t* srcRow, int count, const int32_t* colOffsets,
                                       const float* fractions, float* rowBuffer);
void interpolationPassLagrangeRow16uC1Blocks(const uint16_t* srcRow, int count, const int32_t* colOffsets,
                                             const float* fractions, float* rowBuffer);
void interpolationPassLagrangeRow16uC3(const uint16_t* srcRow, int count, int pixelStep,
                                       const int32_t* colOffsets, const float* fractions, float* rowBuffer);
void interpolationPassLagrangeRow16uC4(const uint16_t* srcRow, int count, const int32_t* colOffsets,
                                       const float* fractions, float* rowBuffer);
void interpolationPassLagrangeColumn16u(uint16_t* dst, int count, const float* fraction, const float* row0,
                                        const float* row1, const float* row2, const float* row3);
void interpolationPassLagrangeColumn16uBlocks(uint16_t* dst, int count, const float* fraction,
                                              const float* row0, const float* row1, const float* row2,
                                              const float* row3);
void interpolationPassLagrangeColumn16uAC4(uint16_t* dst, int count, const float* fraction, const float* row0,
                                           const float* row1, const float* row2, const float* row3);
// `count` counts values (three a pixel), from the first pixel on.
void interpolationPassLagrangeColumn16uAC4Blocks(uint16_t* dst, int count, const float* fraction,
                                                 const float* row0, const float* row1, const float* row2,
                                                 const float* row3);
void interpolationPassLagrangeRow32fC1(const float* srcRow, int count, const int32_t* colOffsets,
                                       const float* fractions, float* rowBuffer);
void interpolationPassLagrangeRow32fC1Blocks(const float* srcRow, int count, const int32_t* colOffsets,
                                             const float* fractions, float* rowBuffer);
void interpolationPassLagrangeRow32fC3(const float* srcRow, int count, int pixelStep,
                                       const int32_t* colOffsets, const float* fractions, float* rowBuffer);
void interpolationPassLagrangeRow32fC4(const float* srcRow, int count, const int32_t* colOffsets,
                                       const float* fractions, float* rowBuffer);
void interpolationPassLagrangeColumn32f(float* dst, int count, const float* fraction, const float* row0,
                                        const float* row1, const float* row2, const float* row3);
void interpolationPassLagrangeColumn32fBlocks(float* dst, int count, const float* fraction, const float* row0,
                                              const float* row1, const float* row2, const float* row3);
// Scalar shape throughout; the fraction by value.
void interpolationPassLagrangeColumn32fAC4(float* dst, int count, float fraction, const float* row0,
                                           const float* row1, const float* row2, const float* row3);

// Plain group: the fraction of a column pass by value.
void interpolationPassLagrangeRow8uC1Plain(const uint8_t* srcRow, int count, const int32_t* colOffsets,
                                           const float* fractions, float* rowBuffer);
void interpolationPassLagrangeRow8uC3Plain(const uint8_t* srcRow, int count, int pixelStep,
                                           const int32_t* colOffsets, const float* fractions,
                                           float* rowBuffer);
void interpolationPassLagrangeRow8uC4Plain(const uint8_t* srcRow, int count, const int32_t* colOffsets,
                                           const float* fractions, float* rowBuffer);
void interpolationPassLagrangeColumn8uPlain(uint8_t* dst, int count, float fraction, const float* row0,
                                            const float* row1, const float* row2, const float* row3);
void interpolationPassLagrangeColumn8uAC4Plain(uint8_t* dst, int count, float fraction, const float* row0,
                                               const float* row1, const float* row2, const float* row3);
void interpolationPassLagrangeRow16uC1Plain(const uint16_t* srcRow, int count, const int32_t* colOffsets,
                                            const float* fractions, float* rowBuffer);
void interpolationPassLagrangeRow16uC3Plain(const uint16_t* srcRow, int count, int pixelStep,
                                            const int32_t* colOffsets, const float* fractions,
                                            float* rowBuffer);
void interpolationPassLagrangeRow16uC4Plain(const uint16_t* srcRow, int count, const int32_t* colOffsets,
                                            const float* fractions, float* rowBuffer);
void interpolationPassLagrangeColumn16uPlain(uint16_t* dst, int count, float fraction, const float* row0,
                                             const float* row1, const float* row2, const float* row3);
void interpolationPassLagrangeColumn16uAC4Plain(uint16_t* dst, int count, float fraction, const float* row0,
                                                const float* row1, const float* row2, const float* row3);
void interpolationPassLagrangeRow32fC1Plain(const float* srcRow, int count, const int32_t* colOffsets,
                                            const float* fractions, float* rowBuffer);
void interpolationPassLagrangeRow32fC3Plain(const float* srcRow, int count, int pixelStep,
                                            const int32_t* colOffsets, const float* fractions,
                                            float* rowBuffer);
void interpolationPassLagrangeRow32fC4Plain(const float* srcRow, int count, const int32_t* colOffsets,
                                            const float* fractions, float* rowBuffer);
void interpolationPassLagrangeColumn32fPlain(float* dst, int count, float fraction, const float* row0,
                                             const float* row1, const float* row2, const float* row3);
void interpolationPassLagrangeColumn32fAC4Plain(float* dst, int count, float fraction, const float* row0,
                                                const float* row1, const float* row2, const float* row3);

} // namespace Primitives
