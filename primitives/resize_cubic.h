#pragma once

// Cubic resizing: each destination sample is the four-tap sum of a 4 x 4
// block of source pixels around the anchor (rows anchor - 1 to anchor + 2,
// pixels anchor - 1 to anchor + 2), formed by the row passes of
// interpolation_cubic.h into four float buffers and combined by a column
// pass, on the walk of resize_window.h with a window of four rows.
//
// rowWeights holds four floats (taps 0 to 3) per destination row, colWeights
// four per destination pixel; rowOffsets differ by whole multiples of srcStep
// and are monotonic in the walking direction. Each of the four float buffers
// holds dstWidth values for C1, 3 * dstWidth for C3 and AC4, 4 * dstWidth for
// C4; any alignment. Cn members take (pixelStep, channels): (3, 3) C3,
// (4, 4) C4, (4, 3) AC4, which leaves the fourth destination samples as they
// were. The vector members (no suffix) and the plain members (`Plain`) add in
// other orders and round in other precisions (interpolation_cubic.h), so
// their results may differ by one unit near a half. Steps and offsets count
// elements. Kernels: nothing is checked. A dstWidth of 0 or below does
// nothing and reads no table (any may be null). A dstHeight of 0 or below
// writes nothing to the destination, but the rows at rowOffsets[0] - srcStep,
// rowOffsets[0] and rowOffsets[0] + srcStep are interpolated into buffers 1 to
// 3 in any case: they must be valid even then.

#include <cstdint>

namespace Primitives {

void resizeCubic8uCn(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                     const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                     const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                     int pixelStep, int channels);
void resizeCubic16uCn(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                      int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                      const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                      float* buffer2, float* buffer3, int pixelStep, int channels);
void resizeCubic32fCn(const float* src, float* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                      int pixelStep, int channels);
void resizeCubic16sCn(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                      int pixelStep, int channels);
void resizeCubic8uC1(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                     const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                     const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3);
void resizeCubic16uC1(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                      int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                      const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                      float* buffer2, float* buffer3);
void resizeCubic32fC1(const float* src, float* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2,
                      float* buffer3);
void resizeCubic16sC1(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2,
                      float* buffer3);
void resizeCubic8uCnPlain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                          int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                          const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                          float* buffer2, float* buffer3, int pixelStep, int channels);
void resizeCubic16uCnPlain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, int pixelStep, int channels);
void resizeCubic32fCnPlain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, int pixelStep, int channels);
void resizeCubic16sCnPlain(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, int pixelStep, int channels);
void resizeCubic8uC1Plain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                          int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                          const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                          float* buffer2, float* buffer3);
void resizeCubic16uC1Plain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3);
void resizeCubic32fC1Plain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3);
void resizeCubic16sC1Plain(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3);

} // namespace Primitives
