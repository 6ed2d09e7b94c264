/*
 * Resizes images of 8u, 16u, 16s and 32f samples with a six-tap filter by forwarding each call to
 * shared templates. Every function packs its source, destination, steps, destination size, row and
 * column offset tables, row and column weights and six caller-supplied float buffers into one
 * SixTap::frame. It then hands that frame, with the matching row and column pass functions, to
 * SixTap::oneChannel for one channel or to SixTap::channels for several. The Plain functions
 * differ from their partners only in instantiating those templates with int32_t instead of
 * uint32_t and in passing the passes whose names end in Plain. No function here reads, checks or
 * changes its arguments itself.
 */
#include "primitives/resize_six_tap.h"

#include "primitives/interpolation_six_tap.h"
#include "primitives/resize_six_tap_frame.h"

namespace Primitives {

// Several channels of 8u samples. pixelStep and channels go to SixTap::channels unchanged, along
// with two row passes (C3 and C4) and two column passes (one plain and one AC4). Which of them run
// for a given channel count is decided there, not here.
void resizeSixTap8uCn(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                      float* buffer4, float* buffer5, int pixelStep, int channels)
{
    // The frame is a temporary built inside the call, and this function keeps nothing after it
    // returns. So the six buffers and the offset and weight tables need to stay valid only for the
    // duration of this one call.
    SixTap::channels<uint32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelStep, channels, interpolationPassSixTapRow8uC3, interpolationPassSixTapRow8uC4,
        interpolationPassSixTapColumn8u, interpolationPassSixTapColumn8uAC4);
}

// One channel of 8u samples. Its column pass is the same interpolationPassSixTapColumn8u that
// resizeSixTap8uCn passes as its non-AC4 column pass. Only the row pass is specific to one
// channel.
void resizeSixTap8uC1(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                      float* buffer4, float* buffer5)
{
    // oneChannel takes no pixelStep or channels, so the C1 variants have no way to be given a
    // channel count other than the one their row pass is built for.
    SixTap::oneChannel<uint32_t>(SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                               colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                               buffer3, buffer4, buffer5),
                                 interpolationPassSixTapRow8uC1, interpolationPassSixTapColumn8u);
}

// Several channels of 16u samples, laid out exactly like the 8u version. Only the sample type and
// the four passes change.
void resizeSixTap16uCn(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                       float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                       int channels)
{
    // The template argument stays uint32_t here, as it does for every non-Plain function in this
    // file. It therefore follows the Plain/non-Plain split and not the sample type.
    SixTap::channels<uint32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelStep, channels, interpolationPassSixTapRow16uC3, interpolationPassSixTapRow16uC4,
        interpolationPassSixTapColumn16u, interpolationPassSixTapColumn16uAC4);
}

// One channel of 16u samples. As with 8u, it shares its column pass,
// interpolationPassSixTapColumn16u, with the multi-channel 16u function.
void resizeSixTap16uC1(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                       float* buffer2, float* buffer3, float* buffer4, float* buffer5)
{
    SixTap::oneChannel<uint32_t>(SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                               colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                               buffer3, buffer4, buffer5),
                                 interpolationPassSixTapRow16uC1, interpolationPassSixTapColumn16u);
}

// Several channels of float samples. These still go through SixTap::channels<uint32_t>, the same
// instantiation the integer types use, with only the 32f passes swapped in.
void resizeSixTap32fCn(const float* src, float* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                       const float* colWeights, float* buffer0, float* buffer1, float* buffer2,
                       float* buffer3, float* buffer4, float* buffer5, int pixelStep, int channels)
{
    SixTap::channels<uint32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelStep, channels, interpolationPassSixTapRow32fC3, interpolationPassSixTapRow32fC4,
        interpolationPassSixTapColumn32f, interpolationPassSixTapColumn32fAC4);
}

// One channel of float samples, using the 32f C1 row pass and the column pass that
// resizeSixTap32fCn also passes.
void resizeSixTap32fC1(const float* src, float* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                       const float* colWeights, float* buffer0, float* buffer1, float* buffer2,
                       float* buffer3, float* buffer4, float* buffer5)
{
    SixTap::oneChannel<uint32_t>(SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                               colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                               buffer3, buffer4, buffer5),
                                 interpolationPassSixTapRow32fC1, interpolationPassSixTapColumn32f);
}

// Several channels of signed 16-bit samples. These take their own 16s passes rather than the 16u
// ones, so signed data never goes through the unsigned passes even though both are two bytes a
// sample.
void resizeSixTap16sCn(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                       float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                       int channels)
{
    SixTap::channels<uint32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelStep, channels, interpolationPassSixTapRow16sC3, interpolationPassSixTapRow16sC4,
        interpolationPassSixTapColumn16s, interpolationPassSixTapColumn16sAC4);
}

// One channel of 16s samples, with the 16s C1 row pass and the 16s column pass shared with
// resizeSixTap16sCn.
void resizeSixTap16sC1(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                       float* buffer2, float* buffer3, float* buffer4, float* buffer5)
{
    SixTap::oneChannel<uint32_t>(SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                               colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                               buffer3, buffer4, buffer5),
                                 interpolationPassSixTapRow16sC1, interpolationPassSixTapColumn16s);
}

// The Plain counterpart of resizeSixTap8uCn. Its parameters match one for one; only the template
// argument (int32_t) and the Plain passes differ. A change to either function's arguments has to
// be made to both.
void resizeSixTap8uCnPlain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                           int channels)
{
    // The four passes are given in the same order as in the non-Plain call: C3 row, C4 row,
    // column, AC4 column. SixTap::channels tells them apart only by position, so swapping two
    // would pick the wrong pass.
    SixTap::channels<int32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelStep, channels, interpolationPassSixTapRow8uC3Plain, interpolationPassSixTapRow8uC4Plain,
        interpolationPassSixTapColumn8uPlain, interpolationPassSixTapColumn8uAC4Plain);
}

// The Plain counterpart of resizeSixTap8uC1, with SixTap::oneChannel<int32_t> and the Plain C1 row
// and column passes.
void resizeSixTap8uC1Plain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, float* buffer4, float* buffer5)
{
    SixTap::oneChannel<int32_t>(SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                              colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                              buffer3, buffer4, buffer5),
                                interpolationPassSixTapRow8uC1Plain, interpolationPassSixTapColumn8uPlain);
}

// The Plain counterpart of resizeSixTap16uCn, forwarding pixelStep and channels exactly as that
// function does.
void resizeSixTap16uCnPlain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                            int channels)
{
    SixTap::channels<int32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelStep, channels, interpolationPassSixTapRow16uC3Plain, interpolationPassSixTapRow16uC4Plain,
        interpolationPassSixTapColumn16uPlain, interpolationPassSixTapColumn16uAC4Plain);
}

// The Plain counterpart of resizeSixTap16uC1. Its column pass is the same one
// resizeSixTap16uCnPlain passes as its non-AC4 column pass.
void resizeSixTap16uC1Plain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5)
{
    SixTap::oneChannel<int32_t>(SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                              colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                              buffer3, buffer4, buffer5),
                                interpolationPassSixTapRow16uC1Plain, interpolationPassSixTapColumn16uPlain);
}

// The Plain counterpart of resizeSixTap32fCn. Float samples go through SixTap::channels<int32_t>
// here, just as the integer Plain functions do.
void resizeSixTap32fCnPlain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                            int channels)
{
    SixTap::channels<int32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelStep, channels, interpolationPassSixTapRow32fC3Plain, interpolationPassSixTapRow32fC4Plain,
        interpolationPassSixTapColumn32fPlain, interpolationPassSixTapColumn32fAC4Plain);
}

// The Plain counterpart of resizeSixTap32fC1, sharing its column pass with resizeSixTap32fCnPlain.
void resizeSixTap32fC1Plain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5)
{
    SixTap::oneChannel<int32_t>(SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                              colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                              buffer3, buffer4, buffer5),
                                interpolationPassSixTapRow32fC1Plain, interpolationPassSixTapColumn32fPlain);
}

// The Plain counterpart of resizeSixTap16sCn, keeping the signed passes apart from the 16u ones
// just as the non-Plain pair does.
void resizeSixTap16sCnPlain(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                            int channels)
{
    SixTap::channels<int32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelStep, channels, interpolationPassSixTapRow16sC3Plain, interpolationPassSixTapRow16sC4Plain,
        interpolationPassSixTapColumn16sPlain, interpolationPassSixTapColumn16sAC4Plain);
}

// The Plain counterpart of resizeSixTap16sC1. With it, each sample type has four functions: C1 and
// Cn, each with and without Plain.
void resizeSixTap16sC1Plain(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5)
{
    SixTap::oneChannel<int32_t>(SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                              colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                              buffer3, buffer4, buffer5),
                                interpolationPassSixTapRow16sC1Plain, interpolationPassSixTapColumn16sPlain);
}

} // namespace Primitives
