#include "primitives/resize_cubic.h"

#include "primitives/interpolation_cubic.h"
#include "primitives/resize_window.h"

#include <cstddef>

namespace Primitives {
namespace {

template <typename T> using CubicRowC1 = void (*)(const T*, int, const int32_t*, const float*, float*);
template <typename T> using CubicRowC3 = void (*)(const T*, int, int, const int32_t*, const float*, float*);
template <typename T>
using CubicColumn = void (*)(T*, int, const float*, const float*, const float*, const float*, const float*);

template <typename T> struct CubicFrame
{
    const T* src;
    T* dst;
    int srcStep, dstStep, dstWidth, dstHeight;
    const int32_t* rowOffsets;
    const int32_t* colOffsets;
    const float* rowWeights;
    const float* colWeights;
    float* buffers[4];
};

// The walk with four rows: taps at anchor - 1 to anchor + 2 rows, the window
// moving by as many rows as the anchor has reached.
template <typename T, typename Row, typename Column>
void walkFourRows(const CubicFrame<T>& f, Row row, Column column)
{
    float* const buffers[4] = {f.buffers[0], f.buffers[1], f.buffers[2], f.buffers[3]};
    ResizeWindow::walk<4, -1, ResizeWindow::ReachesRow>(
        f.srcStep, f.dstHeight, f.rowOffsets, buffers,
        [&](ptrdiff_t offset, float* buffer) { row(f.src + offset, buffer); },
        [&](int i, float* const* w) {
            column(f.dst + ptrdiff_t(i) * f.dstStep, f.rowWeights + 4 * ptrdiff_t(i), w[0], w[1], w[2], w[3]);
        });
}

template <typename T> void cubicC1(const CubicFrame<T>& f, CubicRowC1<T> row, CubicColumn<T> column)
{
    walkFourRows(
        f,
        [&](const T* srcRow, float* buffer) { row(srcRow, f.dstWidth, f.colOffsets, f.colWeights, buffer); },
        [&](T* d, const float* w, const float* r0, const float* r1, const float* r2, const float* r3) {
            column(d, f.dstWidth, w, r0, r1, r2, r3);
        });
}

template <typename T>
void cubicCn(const CubicFrame<T>& f, int pixelStep, int channels, CubicRowC3<T> rowC3, CubicRowC1<T> rowC4,
             CubicColumn<T> column, CubicColumn<T> columnAC4)
{
    walkFourRows(
        f,
        [&](const T* srcRow, float* buffer) {
            if (channels == 3)
                rowC3(srcRow, f.dstWidth, pixelStep, f.colOffsets, f.colWeights, buffer);
            else
                rowC4(srcRow, f.dstWidth, f.colOffsets, f.colWeights, buffer);
        },
        [&](T* d, const float* w, const float* r0, const float* r1, const float* r2, const float* r3) {
            if (pixelStep == channels)
                column(d, f.dstWidth * channels, w, r0, r1, r2, r3);
            else
                columnAC4(d, f.dstWidth, w, r0, r1, r2, r3);
        });
}

} // namespace

void resizeCubic8uCn(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                     const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                     const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                     int pixelStep, int channels)
{
    cubicCn<uint8_t>(CubicFrame<uint8_t>{src,
                                         dst,
                                         srcStep,
                                         dstStep,
                                         dstWidth,
                                         dstHeight,
                                         rowOffsets,
                                         colOffsets,
                                         rowWeights,
                                         colWeights,
                                         {buffer0, buffer1, buffer2, buffer3}},
                     pixelStep, channels, interpolationPassCubicRow8uC3, interpolationPassCubicRow8uC4,
                     interpolationPassCubicColumn8u, interpolationPassCubicColumn8uAC4);
}

void resizeCubic8uC1(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                     const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                     const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3)
{
    cubicC1<uint8_t>(CubicFrame<uint8_t>{src,
                                         dst,
                                         srcStep,
                                         dstStep,
                                         dstWidth,
                                         dstHeight,
                                         rowOffsets,
                                         colOffsets,
                                         rowWeights,
                                         colWeights,
                                         {buffer0, buffer1, buffer2, buffer3}},
                     interpolationPassCubicRow8uC1, interpolationPassCubicColumn8u);
}

void resizeCubic16uCn(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                      int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                      const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                      float* buffer2, float* buffer3, int pixelStep, int channels)
{
    cubicCn<uint16_t>(CubicFrame<uint16_t>{src,
                                           dst,
                                           srcStep,
                                           dstStep,
                                           dstWidth,
                                           dstHeight,
                                           rowOffsets,
                                           colOffsets,
                                           rowWeights,
                                           colWeights,
                                           {buffer0, buffer1, buffer2, buffer3}},
                      pixelStep, channels, interpolationPassCubicRow16uC3, interpolationPassCubicRow16uC4,
                      interpolationPassCubicColumn16u, interpolationPassCubicColumn16uAC4);
}

void resizeCubic16uC1(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                      int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                      const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                      float* buffer2, float* buffer3)
{
    cubicC1<uint16_t>(CubicFrame<uint16_t>{src,
                                           dst,
                                           srcStep,
                                           dstStep,
                                           dstWidth,
                                           dstHeight,
                                           rowOffsets,
                                           colOffsets,
                                           rowWeights,
                                           colWeights,
                                           {buffer0, buffer1, buffer2, buffer3}},
                      interpolationPassCubicRow16uC1, interpolationPassCubicColumn16u);
}

void resizeCubic32fCn(const float* src, float* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                      int pixelStep, int channels)
{
    cubicCn<float>(CubicFrame<float>{src,
                                     dst,
                                     srcStep,
                                     dstStep,
                                     dstWidth,
                                     dstHeight,
                                     rowOffsets,
                                     colOffsets,
                                     rowWeights,
                                     colWeights,
                                     {buffer0, buffer1, buffer2, buffer3}},
                   pixelStep, channels, interpolationPassCubicRow32fC3, interpolationPassCubicRow32fC4,
                   interpolationPassCubicColumn32f, interpolationPassCubicColumn32fAC4);
}

void resizeCubic32fC1(const float* src, float* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3)
{
    cubicC1<float>(CubicFrame<float>{src,
                                     dst,
                                     srcStep,
                                     dstStep,
                                     dstWidth,
                                     dstHeight,
                                     rowOffsets,
                                     colOffsets,
                                     rowWeights,
                                     colWeights,
                                     {buffer0, buffer1, buffer2, buffer3}},
                   interpolationPassCubicRow32fC1, interpolationPassCubicColumn32f);
}

void resizeCubic16sCn(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                      int pixelStep, int channels)
{
    cubicCn<int16_t>(CubicFrame<int16_t>{src,
                                         dst,
                                         srcStep,
                                         dstStep,
                                         dstWidth,
                                         dstHeight,
                                         rowOffsets,
                                         colOffsets,
                                         rowWeights,
                                         colWeights,
                                         {buffer0, buffer1, buffer2, buffer3}},
                     pixelStep, channels, interpolationPassCubicRow16sC3, interpolationPassCubicRow16sC4,
                     interpolationPassCubicColumn16s, interpolationPassCubicColumn16sAC4);
}

void resizeCubic16sC1(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3)
{
    cubicC1<int16_t>(CubicFrame<int16_t>{src,
                                         dst,
                                         srcStep,
                                         dstStep,
                                         dstWidth,
                                         dstHeight,
                                         rowOffsets,
                                         colOffsets,
                                         rowWeights,
                                         colWeights,
                                         {buffer0, buffer1, buffer2, buffer3}},
                     interpolationPassCubicRow16sC1, interpolationPassCubicColumn16s);
}

void resizeCubic8uCnPlain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                          int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                          const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                          float* buffer2, float* buffer3, int pixelStep, int channels)
{
    cubicCn<uint8_t>(CubicFrame<uint8_t>{src,
                                         dst,
                                         srcStep,
                                         dstStep,
                                         dstWidth,
                                         dstHeight,
                                         rowOffsets,
                                         colOffsets,
                                         rowWeights,
                                         colWeights,
                                         {buffer0, buffer1, buffer2, buffer3}},
                     pixelStep, channels, interpolationPassCubicRow8uC3Plain,
                     interpolationPassCubicRow8uC4Plain, interpolationPassCubicColumn8uPlain,
                     interpolationPassCubicColumn8uAC4Plain);
}

void resizeCubic8uC1Plain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                          int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                          const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                          float* buffer2, float* buffer3)
{
    cubicC1<uint8_t>(CubicFrame<uint8_t>{src,
                                         dst,
                                         srcStep,
                                         dstStep,
                                         dstWidth,
                                         dstHeight,
                                         rowOffsets,
                                         colOffsets,
                                         rowWeights,
                                         colWeights,
                                         {buffer0, buffer1, buffer2, buffer3}},
                     interpolationPassCubicRow8uC1Plain, interpolationPassCubicColumn8uPlain);
}

void resizeCubic16uCnPlain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, int pixelStep, int channels)
{
    cubicCn<uint16_t>(CubicFrame<uint16_t>{src,
                                           dst,
                                           srcStep,
                                           dstStep,
                                           dstWidth,
                                           dstHeight,
                                           rowOffsets,
                                           colOffsets,
                                           rowWeights,
                                           colWeights,
                                           {buffer0, buffer1, buffer2, buffer3}},
                      pixelStep, channels, interpolationPassCubicRow16uC3Plain,
                      interpolationPassCubicRow16uC4Plain, interpolationPassCubicColumn16uPlain,
                      interpolationPassCubicColumn16uAC4Plain);
}

void resizeCubic16uC1Plain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3)
{
    cubicC1<uint16_t>(CubicFrame<uint16_t>{src,
                                           dst,
                                           srcStep,
                                           dstStep,
                                           dstWidth,
                                           dstHeight,
                                           rowOffsets,
                                           colOffsets,
                                           rowWeights,
                                           colWeights,
                                           {buffer0, buffer1, buffer2, buffer3}},
                      interpolationPassCubicRow16uC1Plain, interpolationPassCubicColumn16uPlain);
}

void resizeCubic32fCnPlain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, int pixelStep, int channels)
{
    cubicCn<float>(CubicFrame<float>{src,
                                     dst,
                                     srcStep,
                                     dstStep,
                                     dstWidth,
                                     dstHeight,
                                     rowOffsets,
                                     colOffsets,
                                     rowWeights,
                                     colWeights,
                                     {buffer0, buffer1, buffer2, buffer3}},
                   pixelStep, channels, interpolationPassCubicRow32fC3Plain,
                   interpolationPassCubicRow32fC4Plain, interpolationPassCubicColumn32fPlain,
                   interpolationPassCubicColumn32fAC4Plain);
}

void resizeCubic32fC1Plain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3)
{
    cubicC1<float>(CubicFrame<float>{src,
                                     dst,
                                     srcStep,
                                     dstStep,
                                     dstWidth,
                                     dstHeight,
                                     rowOffsets,
                                     colOffsets,
                                     rowWeights,
                                     colWeights,
                                     {buffer0, buffer1, buffer2, buffer3}},
                   interpolationPassCubicRow32fC1Plain, interpolationPassCubicColumn32fPlain);
}

void resizeCubic16sCnPlain(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, int pixelStep, int channels)
{
    cubicCn<int16_t>(CubicFrame<int16_t>{src,
                                         dst,
                                         srcStep,
                                         dstStep,
                                         dstWidth,
                                         dstHeight,
                                         rowOffsets,
                                         colOffsets,
                                         rowWeights,
                                         colWeights,
                                         {buffer0, buffer1, buffer2, buffer3}},
                     pixelStep, channels, interpolationPassCubicRow16sC3Plain,
                     interpolationPassCubicRow16sC4Plain, interpolationPassCubicColumn16sPlain,
                     interpolationPassCubicColumn16sAC4Plain);
}

void resizeCubic16sC1Plain(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3)
{
    cubicC1<int16_t>(CubicFrame<int16_t>{src,
                                         dst,
                                         srcStep,
                                         dstStep,
                                         dstWidth,
                                         dstHeight,
                                         rowOffsets,
                                         colOffsets,
                                         rowWeights,
                                         colWeights,
                                         {buffer0, buffer1, buffer2, buffer3}},
                     interpolationPassCubicRow16sC1Plain, interpolationPassCubicColumn16sPlain);
}

} // namespace Primitives
