#pragma once

// Cubic Lagrange resizing: each destination sample is the four-point Lagrange
// cubic through a 4 x 4 block of source pixels around the anchor (rows and
// pixels anchor - 1 to anchor + 2), evaluated at the destination's fractions
// by the passes of interpolation_lagrange.h, on the four-row walk of the
// cubic kernels (resize_cubic.h).
//
// rowWeights holds one fraction per destination row and colWeights one per
// destination pixel (the distance from the anchor to the sampling position,
// normally 0 to 1); rowOffsets differ by whole multiples of srcStep and are
// monotonic in the walking direction. Each of the four float buffers holds
// dstWidth values for C1, 3 * dstWidth for C3 and AC4, 4 * dstWidth for C4;
// any alignment. Cn members take (pixelStep, channels): (3, 3) C3, (4, 4)
// C4, (4, 3) AC4, which leaves the fourth destination samples as they were.
// The vector members (no suffix) and the plain members (`Plain`) evaluate in
// other orders (interpolation_lagrange.h), so integer results may differ by
// one unit near a half. Steps and offsets count elements. Kernels: nothing is
// checked. A dstWidth of 0 or below does nothing and reads no table (any may
// be null). A dstHeight of 0 or below writes nothing to the destination, but
// the rows at rowOffsets[0] - srcStep, rowOffsets[0] and rowOffsets[0] +
// srcStep are interpolated into buffers 1 to 3 in any case: they must be valid
// even then.

#include <cstdint>

namespace Primitives {

void resizeCubicLagrange8uCn(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3, int pixelStep, int channels);
void resizeCubicLagrange16uCn(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                              int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                              const float* rowWeights, const float* colWeights, float* buffer0,
                              float* buffer1, float* buffer2, float* buffer3, int pixelStep, int channels);
void resizeCubicLagrange32fCn(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                              int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                              const float* rowWeights, const float* colWeights, float* buffer0,
                              float* buffer1, float* buffer2, float* buffer3, int pixelStep, int channels);
void resizeCubicLagrange8uC1(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3);
void resizeCubicLagrange16uC1(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                              int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                              const float* rowWeights, const float* colWeights, float* buffer0,
                              float* buffer1, float* buffer2, float* buffer3);
void resizeCubicLagrange32fC1(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                              int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                              const float* rowWeights, const float* colWeights, float* buffer0,
                              float* buffer1, float* buffer2, float* buffer3);
void resizeCubicLagrange8uCnPlain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3, int pixelStep,
                                  int channels);
void resizeCubicLagrange16uCnPlain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                                   int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                   const float* rowWeights, const float* colWeights, float* buffer0,
                                   float* buffer1, float* buffer2, float* buffer3, int pixelStep,
                                   int channels);
void resizeCubicLagrange32fCnPlain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                                   int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                   const float* rowWeights, const float* colWeights, float* buffer0,
                                   float* buffer1, float* buffer2, float* buffer3, int pixelStep,
                                   int channels);
void resizeCubicLagrange8uC1Plain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3);
void resizeCubicLagrange16uC1Plain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                                   int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                   const float* rowWeights, const float* colWeights, float* buffer0,
                                   float* buffer1, float* buffer2, float* buffer3);
void resizeCubicLagrange32fC1Plain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                                   int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                   const float* rowWeights, const float* colWeights, float* buffer0,
                                   float* buffer1, float* buffer2, float* buffer3);

} // namespace Primitives
