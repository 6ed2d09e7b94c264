/*
 * Binds each cubic Lagrange entry point to the shared four-row frame. The arguments are packed
 * into a FourRows::Frame, and FourRows::oneChannel or FourRows::channels walks the destination
 * rows: Lagrange row passes fill the four float buffers and a Lagrange column pass combines them.
 * The members differ only in element type and in the passes they name: unsuffixed passes for the
 * vector members, Plain passes for the Plain ones. The template argument 1 is the count of row
 * weights per destination row, so destination row i reads rowWeights[i] alone, one fraction,
 * rather than four taps.
 */
#include "primitives/resize_cubic_lagrange.h"

#include "primitives/interpolation_lagrange.h"
#include "primitives/resize_four_rows.h"

namespace Primitives {

// A channels of 3 takes the C3 row pass with pixelStep, so AC4 (4, 3) steps four elements per
// source pixel and reads three of them. Any other channels value takes the C4 row pass. Either way
// the buffers end up with three or four floats per destination pixel.
void resizeCubicLagrange8uCn(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3, int pixelStep, int channels)
{
    // The column pass follows pixelStep == channels. For C3 and C4 the buffers are combined as one
    // flat run of dstWidth * channels samples, for example 40 for a C4 width of 10. AC4 goes to
    // the AC4 pass with dstWidth pixels, which writes three samples each. weightArgument gives
    // each pass the fraction's address or its value, as the type of its third parameter asks.
    FourRows::channels<1>(
        FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                        colWeights, buffer0, buffer1, buffer2, buffer3),
        pixelStep, channels, interpolationPassLagrangeRow8uC3, interpolationPassLagrangeRow8uC4,
        interpolationPassLagrangeColumn8u, interpolationPassLagrangeColumn8uAC4);
}

// Single-channel form: each buffer holds dstWidth floats and the column pass runs over dstWidth
// samples.
void resizeCubicLagrange8uC1(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3)
{
    // Nothing happens when dstWidth is 0 or below, and no table is read. Otherwise the row pass
    // gets src plus each window row's offset, and destination row i is written at dst + i *
    // dstStep with rowWeights[i]. These products are taken in ptrdiff_t, so large strides do not
    // overflow int.
    FourRows::oneChannel<1>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                            colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                            buffer3),
                            interpolationPassLagrangeRow8uC1, interpolationPassLagrangeColumn8u);
}

// Same routing as the 8u form over 16-bit unsigned elements; srcStep, dstStep and the offsets
// still count elements, not bytes.
void resizeCubicLagrange16uCn(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                              int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                              const float* rowWeights, const float* colWeights, float* buffer0,
                              float* buffer1, float* buffer2, float* buffer3, int pixelStep, int channels)
{
    // Every pass named here must take uint16_t on its source or destination side, the frame's
    // element type; naming an 8u pass here would not compile.
    FourRows::channels<1>(
        FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                        colWeights, buffer0, buffer1, buffer2, buffer3),
        pixelStep, channels, interpolationPassLagrangeRow16uC3, interpolationPassLagrangeRow16uC4,
        interpolationPassLagrangeColumn16u, interpolationPassLagrangeColumn16uAC4);
}

void resizeCubicLagrange16uC1(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                              int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                              const float* rowWeights, const float* colWeights, float* buffer0,
                              float* buffer1, float* buffer2, float* buffer3)
{
    FourRows::oneChannel<1>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                            colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                            buffer3),
                            interpolationPassLagrangeRow16uC1, interpolationPassLagrangeColumn16u);
}

// Float form: vector and Plain members evaluate in other orders, so even here their results may
// differ in the lowest bits.
void resizeCubicLagrange32fCn(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                              int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                              const float* rowWeights, const float* colWeights, float* buffer0,
                              float* buffer1, float* buffer2, float* buffer3, int pixelStep, int channels)
{
    FourRows::channels<1>(
        FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                        colWeights, buffer0, buffer1, buffer2, buffer3),
        pixelStep, channels, interpolationPassLagrangeRow32fC3, interpolationPassLagrangeRow32fC4,
        interpolationPassLagrangeColumn32f, interpolationPassLagrangeColumn32fAC4);
}

// There is no 16s cubic Lagrange form, so the kernel table holds six Lagrange entries per group
// against eight for the cubic kernels.
void resizeCubicLagrange32fC1(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                              int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                              const float* rowWeights, const float* colWeights, float* buffer0,
                              float* buffer1, float* buffer2, float* buffer3)
{
    FourRows::oneChannel<1>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                            colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                            buffer3),
                            interpolationPassLagrangeRow32fC1, interpolationPassLagrangeColumn32f);
}

// Each Plain member takes the same arguments as its vector counterpart and names only Plain
// passes, which lets the kernel table hold it 48 places after that counterpart.
void resizeCubicLagrange8uCnPlain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3, int pixelStep, int channels)
{
    // Row and column passes are picked from pixelStep and channels exactly as in
    // resizeCubicLagrange8uCn.
    FourRows::channels<1>(
        FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                        colWeights, buffer0, buffer1, buffer2, buffer3),
        pixelStep, channels, interpolationPassLagrangeRow8uC3Plain, interpolationPassLagrangeRow8uC4Plain,
        interpolationPassLagrangeColumn8uPlain, interpolationPassLagrangeColumn8uAC4Plain);
}

void resizeCubicLagrange8uC1Plain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3)
{
    FourRows::oneChannel<1>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                            colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                            buffer3),
                            interpolationPassLagrangeRow8uC1Plain, interpolationPassLagrangeColumn8uPlain);
}

void resizeCubicLagrange16uCnPlain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                                   int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                   const float* rowWeights, const float* colWeights, float* buffer0,
                                   float* buffer1, float* buffer2, float* buffer3, int pixelStep,
                                   int channels)
{
    // The 16u Plain Cn form follows the same pixelStep and channels rules, so (4, 3) still reads
    // through the C3 row pass.
    FourRows::channels<1>(
        FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                        colWeights, buffer0, buffer1, buffer2, buffer3),
        pixelStep, channels, interpolationPassLagrangeRow16uC3Plain, interpolationPassLagrangeRow16uC4Plain,
        interpolationPassLagrangeColumn16uPlain, interpolationPassLagrangeColumn16uAC4Plain);
}

void resizeCubicLagrange16uC1Plain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                                   int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                   const float* rowWeights, const float* colWeights, float* buffer0,
                                   float* buffer1, float* buffer2, float* buffer3)
{
    FourRows::oneChannel<1>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                            colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                            buffer3),
                            interpolationPassLagrangeRow16uC1Plain, interpolationPassLagrangeColumn16uPlain);
}

void resizeCubicLagrange32fCnPlain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                                   int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                   const float* rowWeights, const float* colWeights, float* buffer0,
                                   float* buffer1, float* buffer2, float* buffer3, int pixelStep,
                                   int channels)
{
    // The float Plain Cn form reaches the AC4 column pass only when pixelStep and channels differ.
    FourRows::channels<1>(
        FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                        colWeights, buffer0, buffer1, buffer2, buffer3),
        pixelStep, channels, interpolationPassLagrangeRow32fC3Plain, interpolationPassLagrangeRow32fC4Plain,
        interpolationPassLagrangeColumn32fPlain, interpolationPassLagrangeColumn32fAC4Plain);
}

void resizeCubicLagrange32fC1Plain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                                   int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                   const float* rowWeights, const float* colWeights, float* buffer0,
                                   float* buffer1, float* buffer2, float* buffer3)
{
    FourRows::oneChannel<1>(FourRows::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets,
                                            colOffsets, rowWeights, colWeights, buffer0, buffer1, buffer2,
                                            buffer3),
                            interpolationPassLagrangeRow32fC1Plain, interpolationPassLagrangeColumn32fPlain);
}

} // namespace Primitives
