#pragma once

// Sums a band of image rows column by column: one sum per element position
// over `rows` consecutive rows. Integer samples give the low 32 bits of the
// exact sum (8u and 16u zero-extended, 16s sign-extended); 32f samples are
// added in single precision, row 0 first, to a sum that starts at 0. The
// destination of C1, C3 and C4 members starts on a 16-byte boundary. The
// three-channel members take a pixel step: 4 reads AC4 rows and writes the
// three sums into slots of four, leaving every fourth element as it was; any
// other value reads packed C3 rows. Kernels: nothing is checked; rows is at
// least 1 and a width of 0 writes nothing.

#include <cstdint>

namespace Primitives {

void columnSums8uC1(const uint8_t* source, int32_t sourceStep, uint32_t width, uint64_t rows, int32_t* sums);
void columnSums16uC1(const uint16_t* source, int32_t sourceStep, uint32_t width, uint64_t rows, int32_t* sums);
void columnSums16sC1(const int16_t* source, int32_t sourceStep, uint32_t width, uint64_t rows, int32_t* sums);
void columnSums32fC1(const float* source, int32_t sourceStep, uint32_t width, uint64_t rows, float* sums);
void columnSums8uC3(const uint8_t* source, int32_t sourceStep, uint32_t width, uint64_t rows, int32_t* sums,
                    int32_t pixelStep);
void columnSums16uC3(const uint16_t* source, int32_t sourceStep, uint32_t width, uint64_t rows, int32_t* sums,
                     int32_t pixelStep);
void columnSums16sC3(const int16_t* source, int32_t sourceStep, uint32_t width, uint64_t rows, int32_t* sums,
                     int32_t pixelStep);
void columnSums32fC3(const float* source, int32_t sourceStep, uint32_t width, uint64_t rows, float* sums,
                     int32_t pixelStep);
void columnSums8uC4(const uint8_t* source, int32_t sourceStep, uint32_t width, uint64_t rows, int32_t* sums);
void columnSums16uC4(const uint16_t* source, int32_t sourceStep, uint32_t width, uint64_t rows, int32_t* sums);
void columnSums16sC4(const int16_t* source, int32_t sourceStep, uint32_t width, uint64_t rows, int32_t* sums);
void columnSums32fC4(const float* source, int32_t sourceStep, uint32_t width, uint64_t rows, float* sums);

} // namespace Primitives
