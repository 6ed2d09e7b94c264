#pragma once

// Six-tap resizing of regions that reach the edges of their image. Columns
// past the readable span fold onto the edge column in the row passes of
// interpolation_six_tap_border.h; rows are substituted here: the window of
// destination row i holds, for tap t, the row pass output of source row
// clamp(y_i - 2 + t), clamp(r) = min(max(r, y_0 - a), srcHeight - 1), where a
// is 0, 1 or 2 by rowsAbove (0 or below, 1, more), y_i the anchor row of
// rowOffsets[i]. A substituted row is a copy of its edge row's buffer (or the
// buffer kept from an earlier window), so the column pass weights the copies
// one by one. No row outside y_0 - a .. srcHeight - 1 is read, in the start
// and in every advance, whatever the anchors' distance to the edges; rows are
// compared as offsets with 64-bit products, so any srcStep (0 and negative
// included) works.
//
// Arguments 1 to 16 as in resize_six_tap.h; pixelsLeft and srcWidth go to
// every row pass; srcHeight rows exist from the origin row on (below 1:
// nothing is done); oneRowSteps tells that anchors advance by 0 or 1 row,
// which the window needs no more: any advance gives the full window. Anchors
// must stay within 0 .. srcHeight - 1 and never move back. A dstWidth of 0 or
// below does nothing; otherwise rows of the first window are interpolated
// even for a dstHeight of 0 or below. The vector members call the vector
// passes and copyWords32, the plain members their plain twins and
// copyWords32Plain.

#include <cstdint>

namespace Primitives {

void resizeSixTapBorder8uCn(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                            int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                            int32_t oneRowSteps, int pixelStep, int channels);
void resizeSixTapBorder8uC1(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                            int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                            int32_t oneRowSteps);
void resizeSixTapBorder16uCn(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                             int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                             int32_t oneRowSteps, int pixelStep, int channels);
void resizeSixTapBorder16uC1(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                             int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                             int32_t oneRowSteps);
void resizeSixTapBorder32fCn(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                             int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                             int32_t oneRowSteps, int pixelStep, int channels);
void resizeSixTapBorder32fC1(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                             int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                             int32_t oneRowSteps);
void resizeSixTapBorder8uCnPlain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                                 int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                 const float* rowWeights, const float* colWeights, float* buffer0,
                                 float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                 float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                 int32_t srcHeight, int32_t oneRowSteps, int pixelStep, int channels);
void resizeSixTapBorder8uC1Plain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                                 int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                 const float* rowWeights, const float* colWeights, float* buffer0,
                                 float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                 float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                 int32_t srcHeight, int32_t oneRowSteps);
void resizeSixTapBorder16uCnPlain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                  float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                  int32_t srcHeight, int32_t oneRowSteps, int pixelStep, int channels);
void resizeSixTapBorder16uC1Plain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                  float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                  int32_t srcHeight, int32_t oneRowSteps);
void resizeSixTapBorder32fCnPlain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                  float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                  int32_t srcHeight, int32_t oneRowSteps, int pixelStep, int channels);
void resizeSixTapBorder32fC1Plain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                  float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                  int32_t srcHeight, int32_t oneRowSteps);

// Signatures of the folded-border kernels (entries 43 to 48 and 91 to 96).
template <typename T>
using ResizeSixTapBorderC1 = void (*)(const T* src, T* dst, int srcStep, int dstStep, int dstWidth,
                                      int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                      const float* rowWeights, const float* colWeights, float* buffer0,
                                      float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                      float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                      int32_t srcHeight, int32_t oneRowSteps);
template <typename T>
using ResizeSixTapBorderCn = void (*)(const T* src, T* dst, int srcStep, int dstStep, int dstWidth,
                                      int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                      const float* rowWeights, const float* colWeights, float* buffer0,
                                      float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                      float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                      int32_t srcHeight, int32_t oneRowSteps, int pixelStep, int channels);

} // namespace Primitives
