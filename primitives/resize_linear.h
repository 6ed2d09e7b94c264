#pragma once

// Linear resizing: each destination sample blends two neighbouring pixels of
// two neighbouring source rows (the anchor row rowOffsets[i] and the row one
// srcStep further on, which gets the row weight; the anchor pixel
// colOffsets[j] and its right neighbour, which gets the right weight). The
// row pass of interpolation_linear.h fills a buffer per source row, a column
// pass blends two buffers into a destination row; the walk is the one of
// resize_window.h with a window of two rows.
//
// Tables, all read only, one entry per destination row or column:
//   8u, 16u  rowWeights uint16 0..16384, colWeights uint16 pairs (buffers int16 for 8u, uint16 for 16u)
//   16s      rowWeights int16 0..16384, colWeights int16 pairs (buffers int16)
//   32f      rowWeights float 0..1, colWeights one float a column (buffers float)
// Each of the two buffers holds dstWidth elements for C1, 3 * dstWidth for C3
// and AC4, 4 * dstWidth for C4; any alignment. Cn members take the layout as
// (pixelStep, channels): (3, 3) C3, (4, 4) C4, (4, 3) AC4, which leaves the
// fourth destination sample of every pixel as it was.
//
// The vector members (no suffix) and the plain members (`Plain`) give
// bit-identical destinations. Steps and offsets count elements. Kernels:
// nothing is checked. A dstWidth of 0 or below does nothing and reads no
// table (any may be null). A dstHeight of 0 or below writes nothing to the
// destination, but the first anchor row is interpolated into the second buffer
// in any case: rowOffsets[0] and its two window rows must be valid even then.
// Otherwise the buffers are work space: nothing they hold afterwards
// counts as a result (the vector members may leave them alone, taking an
// exact halving or enlargement by two straight from the source). Source and destination must not
// overlap.

#include <cstdint>

namespace Primitives {

void resizeLinear8uCn(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const uint16_t* rowWeights,
                      const uint16_t* colWeights, int16_t* buffer0, int16_t* buffer1, int pixelStep,
                      int channels);
void resizeLinear16uCn(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const uint16_t* rowWeights, const uint16_t* colWeights, uint16_t* buffer0,
                       uint16_t* buffer1, int pixelStep, int channels);
void resizeLinear32fCn(const float* src, float* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                       const float* colWeights, float* buffer0, float* buffer1, int pixelStep, int channels);
void resizeLinear16sCn(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const int16_t* rowWeights, const int16_t* colWeights, int16_t* buffer0,
                       int16_t* buffer1, int pixelStep, int channels);
void resizeLinear8uC1(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const uint16_t* rowWeights,
                      const uint16_t* colWeights, int16_t* buffer0, int16_t* buffer1);
void resizeLinear16uC1(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const uint16_t* rowWeights, const uint16_t* colWeights, uint16_t* buffer0,
                       uint16_t* buffer1);
void resizeLinear32fC1(const float* src, float* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                       const float* colWeights, float* buffer0, float* buffer1);
void resizeLinear16sC1(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const int16_t* rowWeights, const int16_t* colWeights, int16_t* buffer0,
                       int16_t* buffer1);

void resizeLinear8uCnPlain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const uint16_t* rowWeights, const uint16_t* colWeights, int16_t* buffer0,
                           int16_t* buffer1, int pixelStep, int channels);
void resizeLinear16uCnPlain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const uint16_t* rowWeights, const uint16_t* colWeights, uint16_t* buffer0,
                            uint16_t* buffer1, int pixelStep, int channels);
void resizeLinear32fCnPlain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            int pixelStep, int channels);
void resizeLinear16sCnPlain(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const int16_t* rowWeights, const int16_t* colWeights, int16_t* buffer0,
                            int16_t* buffer1, int pixelStep, int channels);
void resizeLinear8uC1Plain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const uint16_t* rowWeights, const uint16_t* colWeights, int16_t* buffer0,
                           int16_t* buffer1);
void resizeLinear16uC1Plain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const uint16_t* rowWeights, const uint16_t* colWeights, uint16_t* buffer0,
                            uint16_t* buffer1);
void resizeLinear32fC1Plain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1);
void resizeLinear16sC1Plain(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const int16_t* rowWeights, const int16_t* colWeights, int16_t* buffer0,
                            int16_t* buffer1);

} // namespace Primitives
