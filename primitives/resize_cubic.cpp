/*
 * Entry points for cubic resizing of 8-bit unsigned, 16-bit unsigned, 16-bit signed and float
 * images, each a single call with no logic of its own. Every one bundles the fourteen shared
 * arguments with FourRows::frame. Several-channel forms pass the result, pixelStep, channels and
 * four pass functions to FourRows::channels<4>; single-channel forms pass it with one row and one
 * column pass to FourRows::oneChannel<4>. The Plain functions differ from their counterparts only
 * in taking the Plain versions of the same passes.
 */
#include "primitives/resize_cubic.h"

#include "primitives/interpolation_cubic.h"
#include "primitives/resize_four_rows.h"

namespace Primitives {

// 8-bit several-channel case: the C3 and C4 row passes come first, then the column pass and its
// AC4 form. The arguments are positional, so every sibling keeps this order.
void resizeCubic8uCn(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                     const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                     const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                     int pixelStep, int channels)
{
    FourRows::channels<4>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                          colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                          buffer3),
                          pixelStep, channels, interpolationPassCubicRow8uC3, interpolationPassCubicRow8uC4,
                          interpolationPassCubicColumn8u, interpolationPassCubicColumn8uAC4);
}

// 8-bit single channel: no pixelStep or channels, a C1 row pass, and the same column pass the
// several-channel form uses.
void resizeCubic8uC1(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                     const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                     const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3)
{
    FourRows::oneChannel<4>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                            colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                            buffer3),
                            interpolationPassCubicRow8uC1, interpolationPassCubicColumn8u);
}

// 16-bit unsigned several-channel case, shaped like the 8-bit one with the 16u passes; src and dst
// are uint16_t while srcStep and dstStep stay int.
void resizeCubic16uCn(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                      int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                      const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                      float* buffer2, float* buffer3, int pixelStep, int channels)
{
    FourRows::channels<4>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                          colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                          buffer3),
                          pixelStep, channels, interpolationPassCubicRow16uC3, interpolationPassCubicRow16uC4,
                          interpolationPassCubicColumn16u, interpolationPassCubicColumn16uAC4);
}

// 16-bit unsigned single channel: interpolationPassCubicColumn16u is shared with resizeCubic16uCn,
// and only the row pass is C1.
void resizeCubic16uC1(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                      int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                      const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                      float* buffer2, float* buffer3)
{
    FourRows::oneChannel<4>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                            colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                            buffer3),
                            interpolationPassCubicRow16uC1, interpolationPassCubicColumn16u);
}

// Float several-channel case with the 32f passes; the scratch buffers are float here just as for
// the integer element types.
void resizeCubic32fCn(const float* src, float* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                      int pixelStep, int channels)
{
    FourRows::channels<4>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                          colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                          buffer3),
                          pixelStep, channels, interpolationPassCubicRow32fC3, interpolationPassCubicRow32fC4,
                          interpolationPassCubicColumn32f, interpolationPassCubicColumn32fAC4);
}

// Float single channel: C1 row pass and the 32f column pass shared with resizeCubic32fCn.
void resizeCubic32fC1(const float* src, float* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3)
{
    FourRows::oneChannel<4>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                            colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                            buffer3),
                            interpolationPassCubicRow32fC1, interpolationPassCubicColumn32f);
}

// Signed 16-bit several-channel case, using the 16s passes rather than the 16u ones.
void resizeCubic16sCn(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                      int pixelStep, int channels)
{
    FourRows::channels<4>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                          colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                          buffer3),
                          pixelStep, channels, interpolationPassCubicRow16sC3, interpolationPassCubicRow16sC4,
                          interpolationPassCubicColumn16s, interpolationPassCubicColumn16sAC4);
}

// Signed 16-bit single channel: C1 row pass and the 16s column pass.
void resizeCubic16sC1(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3)
{
    FourRows::oneChannel<4>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                            colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                            buffer3),
                            interpolationPassCubicRow16sC1, interpolationPassCubicColumn16s);
}

// Same as resizeCubic8uCn with each of the four passes replaced by its Plain version; frame
// receives identical arguments.
void resizeCubic8uCnPlain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                          int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                          const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                          float* buffer2, float* buffer3, int pixelStep, int channels)
{
    FourRows::channels<4>(
        FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                        colWeights, buffer0, buffer1, buffer2, buffer3),
        pixelStep, channels, interpolationPassCubicRow8uC3Plain, interpolationPassCubicRow8uC4Plain,
        interpolationPassCubicColumn8uPlain, interpolationPassCubicColumn8uAC4Plain);
}

// Plain counterpart of resizeCubic8uC1; its column pass is also the one resizeCubic8uCnPlain hands
// over.
void resizeCubic8uC1Plain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                          int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                          const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                          float* buffer2, float* buffer3)
{
    FourRows::oneChannel<4>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                            colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                            buffer3),
                            interpolationPassCubicRow8uC1Plain, interpolationPassCubicColumn8uPlain);
}

// Plain counterpart of resizeCubic16uCn: C3 and C4 Plain row passes, then the 16u Plain column and
// AC4 column passes.
void resizeCubic16uCnPlain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, int pixelStep, int channels)
{
    FourRows::channels<4>(
        FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                        colWeights, buffer0, buffer1, buffer2, buffer3),
        pixelStep, channels, interpolationPassCubicRow16uC3Plain, interpolationPassCubicRow16uC4Plain,
        interpolationPassCubicColumn16uPlain, interpolationPassCubicColumn16uAC4Plain);
}

// Plain counterpart of resizeCubic16uC1, sharing interpolationPassCubicColumn16uPlain with
// resizeCubic16uCnPlain.
void resizeCubic16uC1Plain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3)
{
    FourRows::oneChannel<4>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                            colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                            buffer3),
                            interpolationPassCubicRow16uC1Plain, interpolationPassCubicColumn16uPlain);
}

// Plain counterpart of resizeCubic32fCn, with the four 32f Plain passes in the usual order.
void resizeCubic32fCnPlain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, int pixelStep, int channels)
{
    FourRows::channels<4>(
        FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                        colWeights, buffer0, buffer1, buffer2, buffer3),
        pixelStep, channels, interpolationPassCubicRow32fC3Plain, interpolationPassCubicRow32fC4Plain,
        interpolationPassCubicColumn32fPlain, interpolationPassCubicColumn32fAC4Plain);
}

// Plain counterpart of resizeCubic32fC1: C1 Plain row pass and the 32f Plain column pass.
void resizeCubic32fC1Plain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3)
{
    FourRows::oneChannel<4>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                            colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                            buffer3),
                            interpolationPassCubicRow32fC1Plain, interpolationPassCubicColumn32fPlain);
}

// Plain counterpart of resizeCubic16sCn, with the four 16s Plain passes in the usual order.
void resizeCubic16sCnPlain(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, int pixelStep, int channels)
{
    FourRows::channels<4>(
        FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                        colWeights, buffer0, buffer1, buffer2, buffer3),
        pixelStep, channels, interpolationPassCubicRow16sC3Plain, interpolationPassCubicRow16sC4Plain,
        interpolationPassCubicColumn16sPlain, interpolationPassCubicColumn16sAC4Plain);
}

// Plain counterpart of resizeCubic16sC1: C1 Plain row pass and the 16s Plain column pass.
void resizeCubic16sC1Plain(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3)
{
    FourRows::oneChannel<4>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                            colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                            buffer3),
                            interpolationPassCubicRow16sC1Plain, interpolationPassCubicColumn16sPlain);
}

} // namespace Primitives
