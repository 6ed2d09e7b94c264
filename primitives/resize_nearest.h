#pragma once

// Nearest-neighbour resizing: every destination pixel is a copy of the source
// pixel at src + rowOffsets[i] + colOffsets[j] (element offsets, each widened
// on its own, so either may be negative). Samples are copied as raw bits, so
// 32f keeps signed zeros and NaN payloads and the 16u and 16s members are one
// 16-bit copy. The three-channel members copy three samples a pixel and step
// `dstPixelStep` (3 for C3, 4 for AC4, whose fourth samples are not written)
// through the destination row. Steps count elements. Source and destination
// must not overlap: a destination row whose source row is the one before's
// may be copied from the destination row before. Kernels: nothing is
// checked; a `dstWidth` or `dstHeight` of 0 or below writes nothing and reads
// nothing, neither the source nor either offset table (which may be null).

#include <cstdint>

namespace Primitives {

void resizeNearest8uC3(const uint8_t* src, uint8_t* dst, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets, int dstPixelStep);
void resizeNearest16uC3(const uint16_t* src, uint16_t* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets, int dstPixelStep);
void resizeNearest32fC3(const float* src, float* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets, int dstPixelStep);
void resizeNearest16sC3(const int16_t* src, int16_t* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets, int dstPixelStep);
void resizeNearest8uC1(const uint8_t* src, uint8_t* dst, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets);
void resizeNearest16uC1(const uint16_t* src, uint16_t* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets);
void resizeNearest32fC1(const float* src, float* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets);
void resizeNearest16sC1(const int16_t* src, int16_t* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets);
void resizeNearest8uC4(const uint8_t* src, uint8_t* dst, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets);
void resizeNearest16uC4(const uint16_t* src, uint16_t* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets);
void resizeNearest32fC4(const float* src, float* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets);
void resizeNearest16sC4(const int16_t* src, int16_t* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets);

} // namespace Primitives
