#pragma once

// Six-tap resizing: each destination sample is the six-tap sum of a 6 x 6
// block of source pixels around the anchor (rows and pixels anchor - 2 to
// anchor + 3), formed by the row passes of interpolation_six_tap.h into six
// float buffers and combined by a column pass, on the walk of
// resize_window.h with a window of six rows (the anchor "reaches" rows as in
// the cubic kernels).
//
// rowWeights holds one six-float record per destination row, colWeights one
// per destination pixel (for the vector C1 kernels starting on an 8-byte
// boundary; sixTapWeights writes them 16-byte aligned). Every tap must be
// readable: the kernels do not clamp (resize_six_tap_border.h does). Buffers
// hold dstWidth x n floats (n = 1, 3 for C3 and AC4, 4 for C4); the vector
// kernels want them on 16-byte boundaries. Cn members take (pixelStep,
// channels) as the cubic kernels do. A dstWidth of 0 or below does nothing at
// all; otherwise the rows at rowOffsets[0] - 2 srcStep .. + 2 srcStep are
// interpolated even when dstHeight is 0 or below. The vector and plain twins
// differ only as their passes do.

#include <cstdint>

namespace Primitives {

void resizeSixTap8uCn(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                      float* buffer4, float* buffer5, int pixelStep, int channels);
void resizeSixTap16uCn(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                       float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                       int channels);
void resizeSixTap32fCn(const float* src, float* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                       const float* colWeights, float* buffer0, float* buffer1, float* buffer2,
                       float* buffer3, float* buffer4, float* buffer5, int pixelStep, int channels);
void resizeSixTap16sCn(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                       float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                       int channels);
void resizeSixTap8uC1(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                      float* buffer4, float* buffer5);
void resizeSixTap16uC1(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                       float* buffer2, float* buffer3, float* buffer4, float* buffer5);
void resizeSixTap32fC1(const float* src, float* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                       const float* colWeights, float* buffer0, float* buffer1, float* buffer2,
                       float* buffer3, float* buffer4, float* buffer5);
void resizeSixTap16sC1(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                       float* buffer2, float* buffer3, float* buffer4, float* buffer5);
void resizeSixTap8uCnPlain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                           int channels);
void resizeSixTap16uCnPlain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                            int channels);
void resizeSixTap32fCnPlain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                            int channels);
void resizeSixTap16sCnPlain(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                            int channels);
void resizeSixTap8uC1Plain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, float* buffer4, float* buffer5);
void resizeSixTap16uC1Plain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5);
void resizeSixTap32fC1Plain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5);
void resizeSixTap16sC1Plain(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5);

// Signatures of the six-tap kernels (entries 29 to 36 and 77 to 84).
template <typename T>
using ResizeSixTapC1 = void (*)(const T* src, T* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                                const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                                const float* colWeights, float* buffer0, float* buffer1, float* buffer2,
                                float* buffer3, float* buffer4, float* buffer5);
template <typename T>
using ResizeSixTapCn = void (*)(const T* src, T* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                                const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                                const float* colWeights, float* buffer0, float* buffer1, float* buffer2,
                                float* buffer3, float* buffer4, float* buffer5, int pixelStep, int channels);

} // namespace Primitives
