#pragma once

// The six-tap interpolation passes. A row pass interpolates one source row:
// for destination position j with column offset o (element offset of the
// anchor pixel's channel 0) and weight record w (six floats), channel c gets
// sum_k w_k * sample(o + (k - 2) * p + c), p the pixel step, written to the
// float row buffer (1, 3 or 4 values a position). A column pass combines six
// row buffers (source rows anchor - 2 .. anchor + 3) with one record into a
// destination row.
//
// Vector members (no suffix) and plain members (`Plain`) add the six products
// in other orders:
//   vector one-channel rows: E + O, with E = (t0 + t4) + t2, O = (t1 + t5) + t3
//     for a record starting on a 16-byte boundary, E = (t0 + t2) + t4,
//     O = (t1 + t3) + t5 otherwise; records need 8-byte alignment and nothing
//     outside them is read
//   vector three- and four-channel rows: ((t0 + t1) + (t2 + t3)) + (t4 + t5)
//   vector columns: (((((t0 + t1) + t2) + t3) + t4) + t5)
//   plain three- and four-channel rows and 8u, 16u, 32f columns: t0 + .. + t5
//   plain one-channel rows: t5 + t4 + .. + t0
//   plain 16s columns: ((((t1 + t2) + t3) + t4) + t5) + t0 (AC4: channel 0 in
//     the order t0 .. t5)
// and convert integer columns the two ways of float_samples.h (vector: add
// 0.5 + 2^-23 in single precision; plain: in double), so near a half the
// groups can differ by one. Both clamp before converting: sums beyond the
// type saturate by sign and NaN gives 0.
//
// C3 row passes read exactly the 18 samples o - 6 .. o + 11 of a position
// (pixel step 3); with any other pixel step the vector member reads four
// samples a pixel (24 in all) and the plain member channels 0 to 2 only. AC4
// column passes take a pixel count and leave every fourth element alone.
// Counts of 0 (and, for the plain members, below 0) write nothing.

#include <cstdint>

namespace Primitives {

void interpolationPassSixTapRow8uC1(const uint8_t* src, const int32_t* colOffsets, const float* weights,
                                    float* buffer, uint32_t count);
void interpolationPassSixTapRow8uC3(const uint8_t* src, uint32_t pixelStep, const int32_t* colOffsets,
                                    const float* weights, float* buffer, uint32_t count);
void interpolationPassSixTapRow8uC4(const uint8_t* src, const int32_t* colOffsets, const float* weights,
                                    float* buffer, uint32_t count);
void interpolationPassSixTapColumn8u(uint8_t* dst, uint32_t count, const float* weights, const float* row0,
                                     const float* row1, const float* row2, const float* row3,
                                     const float* row4, const float* row5);
void interpolationPassSixTapColumn8uAC4(uint8_t* dst, uint32_t count, const float* weights, const float* row0,
                                        const float* row1, const float* row2, const float* row3,
                                        const float* row4, const float* row5);
void interpolationPassSixTapRow8uC1Plain(const uint8_t* src, const int32_t* colOffsets, const float* weights,
                                         float* buffer, int32_t count);
void interpolationPassSixTapRow8uC3Plain(const uint8_t* src, uint32_t pixelStep, const int32_t* colOffsets,
                                         const float* weights, float* buffer, int32_t count);
void interpolationPassSixTapRow8uC4Plain(const uint8_t* src, const int32_t* colOffsets, const float* weights,
                                         float* buffer, int32_t count);
void interpolationPassSixTapColumn8uPlain(uint8_t* dst, int32_t count, const float* weights,
                                          const float* row0, const float* row1, const float* row2,
                                          const float* row3, const float* row4, const float* row5);
void interpolationPassSixTapColumn8uAC4Plain(uint8_t* dst, int32_t count, const float* weights,
                                             const float* row0, const float* row1, const float* row2,
                                             const float* row3, const float* row4, const float* row5);

void interpolationPassSixTapRow16uC1(const uint16_t* src, const int32_t* colOffsets, const float* weights,
                                     float* buffer, uint32_t count);
void interpolationPassSixTapRow16uC3(const uint16_t* src, uint32_t pixelStep, const int32_t* colOffsets,
                                     const float* weights, float* buffer, uint32_t count);
void interpolationPassSixTapRow16uC4(const uint16_t* src, const int32_t* colOffsets, const float* weights,
                                     float* buffer, uint32_t count);
void interpolationPassSixTapColumn16u(uint16_t* dst, uint32_t count, const float* weights, const float* row0,
                                      const float* row1, const float* row2, const float* row3,
                                      const float* row4, const float* row5);
void interpolationPassSixTapColumn16uAC4(uint16_t* dst, uint32_t count, const float* weights,
                                         const float* row0, const float* row1, const float* row2,
                                         const float* row3, const float* row4, const float* row5);
void interpolationPassSixTapRow16uC1Plain(const uint16_t* src, const int32_t* colOffsets,
                                          const float* weights, float* buffer, int32_t count);
void interpolationPassSixTapRow16uC3Plain(const uint16_t* src, uint32_t pixelStep, const int32_t* colOffsets,
                                          const float* weights, float* buffer, int32_t count);
void interpolationPassSixTapRow16uC4Plain(const uint16_t* src, const int32_t* colOffsets,
                                          const float* weights, float* buffer, int32_t count);
void interpolationPassSixTapColumn16uPlain(uint16_t* dst, int32_t count, const float* weights,
                                           const float* row0, const float* row1, const float* row2,
                                           const float* row3, const float* row4, const float* row5);
void interpolationPassSixTapColumn16uAC4Plain(uint16_t* dst, int32_t count, const float* weights,
                                              const float* row0, const float* row1, const float* row2,
                                              const float* row3, const float* row4, const float* row5);

void interpolationPassSixTapRow16sC1(const int16_t* src, const int32_t* colOffsets, const float* weights,
                                     float* buffer, uint32_t count);
void interpolationPassSixTapRow16sC3(const int16_t* src, uint32_t pixelStep, const int32_t* colOffsets,
                                     const float* weights, float* buffer, uint32_t count);
void interpolationPassSixTapRow16sC4(const int16_t* src, const int32_t* colOffsets, const float* weights,
                                     float* buffer, uint32_t count);
void interpolationPassSixTapColumn16s(int16_t* dst, uint32_t count, const float* weights, const float* row0,
                                      const float* row1, const float* row2, const float* row3,
                                      const float* row4, const float* row5);
void interpolationPassSixTapColumn16sAC4(int16_t* dst, uint32_t count, const float* weights,
                                         const float* row0, const float* row1, const float* row2,
                                         const float* row3, const float* row4, const float* row5);
void interpolationPassSixTapRow16sC1Plain(const int16_t* src, const int32_t* colOffsets, const float* weights,
                                          float* buffer, int32_t count);
void interpolationPassSixTapRow16sC3Plain(const int16_t* src, uint32_t pixelStep, const int32_t* colOffsets,
                                          const float* weights, float* buffer, int32_t count);
void interpolationPassSixTapRow16sC4Plain(const int16_t* src, const int32_t* colOffsets, const float* weights,
                                          float* buffer, int32_t count);
void interpolationPassSixTapColumn16sPlain(int16_t* dst, int32_t count, const float* weights,
                                           const float* row0, const float* row1, const float* row2,
                                           const float* row3, const float* row4, const float* row5);
void interpolationPassSixTapColumn16sAC4Plain(int16_t* dst, int32_t count, const float* weights,
                                              const float* row0, const float* row1, const float* row2,
                                              const float* row3, const float* row4, const float* row5);

void interpolationPassSixTapRow32fC1(const float* src, const int32_t* colOffsets, const float* weights,
                                     float* buffer, uint32_t count);
void interpolationPassSixTapRow32fC3(const float* src, uint32_t pixelStep, const int32_t* colOffsets,
                                     const float* weights, float* buffer, uint32_t count);
void interpolationPassSixTapRow32fC4(const float* src, const int32_t* colOffsets, const float* weights,
                                     float* buffer, uint32_t count);
void interpolationPassSixTapColumn32f(float* dst, uint32_t count, const float* weights, const float* row0,
                                      const float* row1, const float* row2, const float* row3,
                                      const float* row4, const float* row5);
void interpolationPassSixTapColumn32fAC4(float* dst, uint32_t count, const float* weights, const float* row0,
                                         const float* row1, const float* row2, const float* row3,
                                         const float* row4, const float* row5);
void interpolationPassSixTapRow32fC1Plain(const float* src, const int32_t* colOffsets, const float* weights,
                                          float* buffer, int32_t count);
void interpolationPassSixTapRow32fC3Plain(const float* src, uint32_t pixelStep, const int32_t* colOffsets,
                                          const float* weights, float* buffer, int32_t count);
void interpolationPassSixTapRow32fC4Plain(const float* src, const int32_t* colOffsets, const float* weights,
                                          float* buffer, int32_t count);
void interpolationPassSixTapColumn32fPlain(float* dst, int32_t count, const float* weights, const float* row0,
                                           const float* row1, const float* row2, const float* row3,
                                           const float* row4, const float* row5);
void interpolationPassSixTapColumn32fAC4Plain(float* dst, int32_t count, const float* weights,
                                              const float* row0, const float* row1, const float* row2,
                                              const float* row3, const float* row4, const float* row5);

} // namespace Primitives
