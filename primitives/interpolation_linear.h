#pragma once

// Linear interpolation passes of the linear resize kernels. A row pass
// interpolates one source row horizontally into a row buffer; a column pass
// blends two row buffers (top, bottom) into a destination row.
//
// Weights: integer types use 14-bit fixed point (unit 16384). A column weight
// entry is a pair (left, right), each 0 to 16384, summing to 16384; a row
// weight is the lower row's share, 0 to 16384. 32f uses fractions: one float
// per column (the right pixel's share) and one per row (the lower row's).
// Within that contract the vector members (no suffix) and the plain members
// (`Plain`) give bit-identical results:
//   8u row      (wL*L + wR*R + 128) >> 8 into signed 16 bits (six fraction bits)
//   8u column   (T*(16384 - w) + B*w + 524288) >> 20
//   16u/16s     (... + 8192) >> 14, arithmetic for 16s, low 16 bits kept
//   32f row     L + (R - L)*f; 32f column T*(1 - w) + B*w, 1 - w formed once
//
// Taps: for destination pixel j the anchor pixel starts at
// srcRow + colOffsets[j] and its right neighbour one pixel step further on
// (1 for C1, `pixelStep` (3 or 4) for the three-channel passes, 4 for C4);
// only the samples used are read. Buffers hold one element per computed
// sample, packed. AC4 column passes read three buffer elements a pixel and
// write the first three samples of each four-sample destination pixel,
// reading and writing back the fourth, which keeps its value. Pointers may
// have any alignment (the results never depend on it); `colWeights` is read
// only for the `count` pixels used. `count` counts destination pixels (row
// and AC4 column passes) or samples (contiguous column passes); 0 or below
// writes nothing. Kernels: nothing else is checked.

#include <cstdint>

namespace Primitives {

// Vector group.
void interpolationPassLinearRow8uC1(const uint8_t* srcRow, int count, const int32_t* colOffsets,
                                    const uint16_t* colWeights, int16_t* rowBuffer);
void interpolationPassLinearRow8uC3(const uint8_t* srcRow, int count, int pixelStep,
                                    const int32_t* colOffsets, const uint16_t* colWeights,
                                    int16_t* rowBuffer);
void interpolationPassLinearRow8uC4(const uint8_t* srcRow, int count, const int32_t* colOffsets,
                                    const uint16_t* colWeights, int16_t* rowBuffer);
void interpolationPassLinearColumn8u(uint8_t* dst, int count, int weight, const int16_t* top,
                                     const int16_t* bottom);
void interpolationPassLinearColumn8uAC4(uint8_t* dst, int count, int weight, const int16_t* top,
                                        const int16_t* bottom);

void interpolationPassLinearRow16uC1(const uint16_t* srcRow, int count, const int32_t* colOffsets,
                                     const uint16_t* colWeights, uint16_t* rowBuffer);
// Plain code, serving both groups.
void interpolationPassLinearRow16uC3(const uint16_t* srcRow, int count, int pixelStep,
                                     const int32_t* colOffsets, const uint16_t* colWeights,
                                     uint16_t* rowBuffer);
void interpolationPassLinearRow16uC4(const uint16_t* srcRow, int count, const int32_t* colOffsets,
                                     const uint16_t* colWeights, uint16_t* rowBuffer);
void interpolationPassLinearColumn16u(uint16_t* dst, int count, int weight, const uint16_t* top,
                                      const uint16_t* bottom);
void interpolationPassLinearColumn16uAC4(uint16_t* dst, int count, int weight, const uint16_t* top,
                                         const uint16_t* bottom);

void interpolationPassLinearRow16sC1(const int16_t* srcRow, int count, const int32_t* colOffsets,
                                     const int16_t* colWeights, int16_t* rowBuffer);
void interpolationPassLinearRow16sC3(const int16_t* srcRow, int count, int pixelStep,
                                     const int32_t* colOffsets, const int16_t* colWeights,
                                     int16_t* rowBuffer);
void interpolationPassLinearRow16sC4(const int16_t* srcRow, int count, const int32_t* colOffsets,
                                     const int16_t* colWeights, int16_t* rowBuffer);
void interpolationPassLinearColumn16s(int16_t* dst, int count, int weight, const int16_t* top,
                                      const int16_t* bottom);
void interpolationPassLinearColumn16sAC4(int16_t* dst, int count, int weight, const int16_t* top,
                                         const int16_t* bottom);

void interpolationPassLinearRow32fC1(const float* srcRow, int count, const int32_t* colOffsets,
                                     const float* colWeights, float* rowBuffer);
// Plain code, serving both groups; the four-channel pass is the only one of
// its kind and both 32f Cn kernels call it.
void interpolationPassLinearRow32fC3(const float* srcRow, int count, int pixelStep, const int32_t* colOffsets,
                                     const float* colWeights, float* rowBuffer);
void interpolationPassLinearRow32fC4(const float* srcRow, int count, const int32_t* colOffsets,
                                     const float* colWeights, float* rowBuffer);
// The weight by address.
void interpolationPassLinearColumn32f(float* dst, int count, const float* weight, const float* top,
                                      const float* bottom);
// Plain code, serving both groups.
void interpolationPassLinearColumn32fAC4(float* dst, int count, float weight, const float* top,
                                         const float* bottom);

// Plain group.
void interpolationPassLinearRow8uC1Plain(const uint8_t* srcRow, int count, const int32_t* colOffsets,
                                         const uint16_t* colWeights, int16_t* rowBuffer);
void interpolationPassLinearRow8uC3Plain(const uint8_t* srcRow, int count, int pixelStep,
                                         const int32_t* colOffsets, const uint16_t* colWeights,
                                         int16_t* rowBuffer);
void interpolationPassLinearRow8uC4Plain(const uint8_t* srcRow, int count, const int32_t* colOffsets,
                                         const uint16_t* colWeights, int16_t* rowBuffer);
void interpolationPassLinearColumn8uPlain(uint8_t* dst, int count, int weight, const int16_t* top,
                                          const int16_t* bottom);
void interpolationPassLinearColumn8uAC4Plain(uint8_t* dst, int count, int weight, const int16_t* top,
                                             const int16_t* bottom);
void interpolationPassLinearRow16uC1Plain(const uint16_t* srcRow, int count, const int32_t* colOffsets,
                                          const uint16_t* colWeights, uint16_t* rowBuffer);
void interpolationPassLinearRow16uC4Plain(const uint16_t* srcRow, int count, const int32_t* colOffsets,
                                          const uint16_t* colWeights, uint16_t* rowBuffer);
void interpolationPassLinearColumn16uPlain(uint16_t* dst, int count, int weight, const uint16_t* top,
                                           const uint16_t* bottom);
void interpolationPassLinearColumn16uAC4Plain(uint16_t* dst, int count, int weight, const uint16_t* top,
                                              const uint16_t* bottom);
void interpolationPassLinearRow16sC1Plain(const int16_t* srcRow, int count, const int32_t* colOffsets,
                                          const int16_t* colWeights, int16_t* rowBuffer);
void interpolationPassLinearRow16sC3Plain(const int16_t* srcRow, int count, int pixelStep,
                                          const int32_t* colOffsets, const int16_t* colWeights,
                                          int16_t* rowBuffer);
void interpolationPassLinearRow16sC4Plain(const int16_t* srcRow, int count, const int32_t* colOffsets,
                                          const int16_t* colWeights, int16_t* rowBuffer);
void interpolationPassLinearColumn16sPlain(int16_t* dst, int count, int weight, const int16_t* top,
                                           const int16_t* bottom);
void interpolationPassLinearColumn16sAC4Plain(int16_t* dst, int count, int weight, const int16_t* top,
                                              const int16_t* bottom);
void interpolationPassLinearRow32fC1Plain(const float* srcRow, int count, const int32_t* colOffsets,
                                          const float* colWeights, float* rowBuffer);
// The weight by value.
void interpolationPassLinearColumn32fPlain(float* dst, int count, float weight, const float* top,
                                           const float* bottom);

} // namespace Primitives
