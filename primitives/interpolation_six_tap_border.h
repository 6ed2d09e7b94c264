#pragma once

// Six-tap row passes that fold taps past the ends of the readable row onto
// the edge pixel (its weight becomes the sum of the folded weights), so rows
// at the image's left and right edges interpolate as if their edge pixels
// were repeated outward.
//
// src points at pixel 0 of the region; pixels 0 .. srcWidth - 1 are readable
// and, by pixelsLeft, none (0 or below), pixel -1 (1) or pixels -2 and -1 (any
// larger value) before it. colOffsets hold anchor pixel x times the pixel step
// (4 for C4, 1 for C1, pixelStep 3 or 4 for the three-channel passes, whose
// fourth sample is never read), non-decreasing. Positions walk through the
// phases: left edge (x = 0 and 1 with no margin, x = 0 with one), the middle
// run (x below srcWidth - 3, every tap inside), then x = srcWidth - 3,
// srcWidth - 2 and srcWidth - 1; a position no remaining phase takes ends the
// pass and is not written. The caller keeps srcWidth >= 5 with no margin,
// >= 4 with one, >= 1 with two.
//
// Border positions: (sum of folded weights) * edge sample + the other taps'
// products added one by one; the vector members take the taps in the order
// 0, 1, 2, 3, 5, 4 and hand middle runs to the six-tap row passes of
// interpolation_six_tap.h; the plain members take them 0 to 5 everywhere.
// A count of 0 or below writes nothing.

#include <cstdint>

namespace Primitives {

void interpolationPassSixTapBorderRow8uC4(const uint8_t* src, const int32_t* colOffsets,
                                          const float* colWeights, float* buffer, int32_t count,
                                          int32_t pixelsLeft, int32_t srcWidth);
void interpolationPassSixTapBorderRow8uC3(const uint8_t* src, int32_t pixelStep, const int32_t* colOffsets,
                                          const float* colWeights, float* buffer, int32_t count,
                                          int32_t pixelsLeft, int32_t srcWidth);
void interpolationPassSixTapBorderRow8uC1(const uint8_t* src, const int32_t* colOffsets,
                                          const float* colWeights, float* buffer, int32_t count,
                                          int32_t pixelsLeft, int32_t srcWidth);
void interpolationPassSixTapBorderRow16uC4(const uint16_t* src, const int32_t* colOffsets,
                                           const float* colWeights, float* buffer, int32_t count,
                                           int32_t pixelsLeft, int32_t srcWidth);
void interpolationPassSixTapBorderRow16uC3(const uint16_t* src, int32_t pixelStep, const int32_t* colOffsets,
                                           const float* colWeights, float* buffer, int32_t count,
                                           int32_t pixelsLeft, int32_t srcWidth);
void interpolationPassSixTapBorderRow16uC1(const uint16_t* src, const int32_t* colOffsets,
                                           const float* colWeights, float* buffer, int32_t count,
                                           int32_t pixelsLeft, int32_t srcWidth);
void interpolationPassSixTapBorderRow32fC4(const float* src, const int32_t* colOffsets,
                                           const float* colWeights, float* buffer, int32_t count,
                                           int32_t pixelsLeft, int32_t srcWidth);
void interpolationPassSixTapBorderRow32fC3(const float* src, int32_t pixelStep, const int32_t* colOffsets,
                                           const float* colWeights, float* buffer, int32_t count,
                                           int32_t pixelsLeft, int32_t srcWidth);
void interpolationPassSixTapBorderRow32fC1(const float* src, const int32_t* colOffsets,
                                           const float* colWeights, float* buffer, int32_t count,
                                           int32_t pixelsLeft, int32_t srcWidth);
void interpolationPassSixTapBorderRow8uC4Plain(const uint8_t* src, const int32_t* colOffsets,
                                               const float* colWeights, float* buffer, int32_t count,
                                               int32_t pixelsLeft, int32_t srcWidth);
void interpolationPassSixTapBorderRow8uC3Plain(const uint8_t* src, int32_t pixelStep,
                                               const int32_t* colOffsets, const float* colWeights,
                                               float* buffer, int32_t count, int32_t pixelsLeft,
                                               int32_t srcWidth);
void interpolationPassSixTapBorderRow8uC1Plain(const uint8_t* src, const int32_t* colOffsets,
                                               const float* colWeights, float* buffer, int32_t count,
                                               int32_t pixelsLeft, int32_t srcWidth);
void interpolationPassSixTapBorderRow16uC4Plain(const uint16_t* src, const int32_t* colOffsets,
                                                const float* colWeights, float* buffer, int32_t count,
                                                int32_t pixelsLeft, int32_t srcWidth);
void interpolationPassSixTapBorderRow16uC3Plain(const uint16_t* src, int32_t pixelStep,
                                                const int32_t* colOffsets, const float* colWeights,
                                                float* buffer, int32_t count, int32_t pixelsLeft,
                                                int32_t srcWidth);
void interpolationPassSixTapBorderRow16uC1Plain(const uint16_t* src, const int32_t* colOffsets,
                                                const float* colWeights, float* buffer, int32_t count,
                                                int32_t pixelsLeft, int32_t srcWidth);
void interpolationPassSixTapBorderRow32fC4Plain(const float* src, const int32_t* colOffsets,
                                                const float* colWeights, float* buffer, int32_t count,
                                                int32_t pixelsLeft, int32_t srcWidth);
void interpolationPassSixTapBorderRow32fC3Plain(const float* src, int32_t pixelStep,
                                                const int32_t* colOffsets, const float* colWeights,
                                                float* buffer, int32_t count, int32_t pixelsLeft,
                                                int32_t srcWidth);
void interpolationPassSixTapBorderRow32fC1Plain(const float* src, const int32_t* colOffsets,
                                                const float* colWeights, float* buffer, int32_t count,
                                                int32_t pixelsLeft, int32_t srcWidth);

} // namespace Primitives
