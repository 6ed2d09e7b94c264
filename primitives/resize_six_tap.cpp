#include "primitives/resize_six_tap.h"

#include "primitives/interpolation_six_tap.h"
#include "primitives/resize_window.h"

#include <cstddef>

namespace Primitives {

namespace {

template <typename T> struct SixTapFrame
{
    const T* src;
    T* dst;
    int srcStep, dstStep, dstWidth, dstHeight;
    const int32_t* rowOffsets;
    const int32_t* colOffsets;
    const float* rowWeights;
    const float* colWeights;
    float* buffers[6];
};

template <typename T, typename Row, typename Column>
void walk(const SixTapFrame<T>& f, Row row, Column column)
{
    if (f.dstWidth <= 0)
        return;
    float* const buffers[6] = {f.buffers[0], f.buffers[1], f.buffers[2],
                               f.buffers[3], f.buffers[4], f.buffers[5]};
    ResizeWindow::walk<6, -2, ResizeWindow::ReachesRow>(
        f.srcStep, f.dstHeight, f.rowOffsets, buffers,
        [&](std::ptrdiff_t offset, float* buffer) { row(f.src + offset, buffer); },
        [&](int i, float* const* w) {
            column(f.dst + std::ptrdiff_t(i) * f.dstStep, f.rowWeights + 6 * std::ptrdiff_t(i), w);
        });
}

} // namespace

void resizeSixTap8uCn(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                      float* buffer4, float* buffer5, int pixelStep, int channels)
{
    const SixTapFrame<uint8_t> f{src,
                                 dst,
                                 srcStep,
                                 dstStep,
                                 dstWidth,
                                 dstHeight,
                                 rowOffsets,
                                 colOffsets,
                                 rowWeights,
                                 colWeights,
                                 {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const uint32_t width = uint32_t(dstWidth);
    walk(
        f,
        [&](const uint8_t* row, float* buffer) {
            if (channels == 3)
                interpolationPassSixTapRow8uC3(row, uint32_t(pixelStep), colOffsets, colWeights, buffer,
                                               width);
            else
                interpolationPassSixTapRow8uC4(row, colOffsets, colWeights, buffer, width);
        },
        [&](uint8_t* d, const float* weights, float* const* w) {
            if (pixelStep == channels)
                interpolationPassSixTapColumn8u(d, width * uint32_t(channels), weights, w[0], w[1], w[2],
                                                w[3], w[4], w[5]);
            else
                interpolationPassSixTapColumn8uAC4(d, width, weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

void resizeSixTap16uCn(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                       float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                       int channels)
{
    const SixTapFrame<uint16_t> f{src,
                                  dst,
                                  srcStep,
                                  dstStep,
                                  dstWidth,
                                  dstHeight,
                                  rowOffsets,
                                  colOffsets,
                                  rowWeights,
                                  colWeights,
                                  {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const uint32_t width = uint32_t(dstWidth);
    walk(
        f,
        [&](const uint16_t* row, float* buffer) {
            if (channels == 3)
                interpolationPassSixTapRow16uC3(row, uint32_t(pixelStep), colOffsets, colWeights, buffer,
                                                width);
            else
                interpolationPassSixTapRow16uC4(row, colOffsets, colWeights, buffer, width);
        },
        [&](uint16_t* d, const float* weights, float* const* w) {
            if (pixelStep == channels)
                interpolationPassSixTapColumn16u(d, width * uint32_t(channels), weights, w[0], w[1], w[2],
                                                 w[3], w[4], w[5]);
            else
                interpolationPassSixTapColumn16uAC4(d, width, weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

void resizeSixTap32fCn(const float* src, float* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                       const float* colWeights, float* buffer0, float* buffer1, float* buffer2,
                       float* buffer3, float* buffer4, float* buffer5, int pixelStep, int channels)
{
    const SixTapFrame<float> f{src,
                               dst,
                               srcStep,
                               dstStep,
                               dstWidth,
                               dstHeight,
                               rowOffsets,
                               colOffsets,
                               rowWeights,
                               colWeights,
                               {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const uint32_t width = uint32_t(dstWidth);
    walk(
        f,
        [&](const float* row, float* buffer) {
            if (channels == 3)
                interpolationPassSixTapRow32fC3(row, uint32_t(pixelStep), colOffsets, colWeights, buffer,
                                                width);
            else
                interpolationPassSixTapRow32fC4(row, colOffsets, colWeights, buffer, width);
        },
        [&](float* d, const float* weights, float* const* w) {
            if (pixelStep == channels)
                interpolationPassSixTapColumn32f(d, width * uint32_t(channels), weights, w[0], w[1], w[2],
                                                 w[3], w[4], w[5]);
            else
                interpolationPassSixTapColumn32fAC4(d, width, weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

void resizeSixTap16sCn(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                       float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                       int channels)
{
    const SixTapFrame<int16_t> f{src,
                                 dst,
                                 srcStep,
                                 dstStep,
                                 dstWidth,
                                 dstHeight,
                                 rowOffsets,
                                 colOffsets,
                                 rowWeights,
                                 colWeights,
                                 {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const uint32_t width = uint32_t(dstWidth);
    walk(
        f,
        [&](const int16_t* row, float* buffer) {
            if (channels == 3)
                interpolationPassSixTapRow16sC3(row, uint32_t(pixelStep), colOffsets, colWeights, buffer,
                                                width);
            else
                interpolationPassSixTapRow16sC4(row, colOffsets, colWeights, buffer, width);
        },
        [&](int16_t* d, const float* weights, float* const* w) {
            if (pixelStep == channels)
                interpolationPassSixTapColumn16s(d, width * uint32_t(channels), weights, w[0], w[1], w[2],
                                                 w[3], w[4], w[5]);
            else
                interpolationPassSixTapColumn16sAC4(d, width, weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

void resizeSixTap8uC1(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                      const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                      const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
                      float* buffer4, float* buffer5)
{
    const SixTapFrame<uint8_t> f{src,
                                 dst,
                                 srcStep,
                                 dstStep,
                                 dstWidth,
                                 dstHeight,
                                 rowOffsets,
                                 colOffsets,
                                 rowWeights,
                                 colWeights,
                                 {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const uint32_t width = uint32_t(dstWidth);
    walk(
        f,
        [&](const uint8_t* row, float* buffer) {
            interpolationPassSixTapRow8uC1(row, colOffsets, colWeights, buffer, width);
        },
        [&](uint8_t* d, const float* weights, float* const* w) {
            interpolationPassSixTapColumn8u(d, width, weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

void resizeSixTap16uC1(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                       float* buffer2, float* buffer3, float* buffer4, float* buffer5)
{
    const SixTapFrame<uint16_t> f{src,
                                  dst,
                                  srcStep,
                                  dstStep,
                                  dstWidth,
                                  dstHeight,
                                  rowOffsets,
                                  colOffsets,
                                  rowWeights,
                                  colWeights,
                                  {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const uint32_t width = uint32_t(dstWidth);
    walk(
        f,
        [&](const uint16_t* row, float* buffer) {
            interpolationPassSixTapRow16uC1(row, colOffsets, colWeights, buffer, width);
        },
        [&](uint16_t* d, const float* weights, float* const* w) {
            interpolationPassSixTapColumn16u(d, width, weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

void resizeSixTap32fC1(const float* src, float* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
                       const float* colWeights, float* buffer0, float* buffer1, float* buffer2,
                       float* buffer3, float* buffer4, float* buffer5)
{
    const SixTapFrame<float> f{src,
                               dst,
                               srcStep,
                               dstStep,
                               dstWidth,
                               dstHeight,
                               rowOffsets,
                               colOffsets,
                               rowWeights,
                               colWeights,
                               {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const uint32_t width = uint32_t(dstWidth);
    walk(
        f,
        [&](const float* row, float* buffer) {
            interpolationPassSixTapRow32fC1(row, colOffsets, colWeights, buffer, width);
        },
        [&](float* d, const float* weights, float* const* w) {
            interpolationPassSixTapColumn32f(d, width, weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

void resizeSixTap16sC1(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                       int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                       const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                       float* buffer2, float* buffer3, float* buffer4, float* buffer5)
{
    const SixTapFrame<int16_t> f{src,
                                 dst,
                                 srcStep,
                                 dstStep,
                                 dstWidth,
                                 dstHeight,
                                 rowOffsets,
                                 colOffsets,
                                 rowWeights,
                                 colWeights,
                                 {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const uint32_t width = uint32_t(dstWidth);
    walk(
        f,
        [&](const int16_t* row, float* buffer) {
            interpolationPassSixTapRow16sC1(row, colOffsets, colWeights, buffer, width);
        },
        [&](int16_t* d, const float* weights, float* const* w) {
            interpolationPassSixTapColumn16s(d, width, weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

void resizeSixTap8uCnPlain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                           int channels)
{
    const SixTapFrame<uint8_t> f{src,
                                 dst,
                                 srcStep,
                                 dstStep,
                                 dstWidth,
                                 dstHeight,
                                 rowOffsets,
                                 colOffsets,
                                 rowWeights,
                                 colWeights,
                                 {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const int32_t width = int32_t(dstWidth);
    walk(
        f,
        [&](const uint8_t* row, float* buffer) {
            if (channels == 3)
                interpolationPassSixTapRow8uC3Plain(row, uint32_t(pixelStep), colOffsets, colWeights, buffer,
                                                    width);
            else
                interpolationPassSixTapRow8uC4Plain(row, colOffsets, colWeights, buffer, width);
        },
        [&](uint8_t* d, const float* weights, float* const* w) {
            if (pixelStep == channels)
                interpolationPassSixTapColumn8uPlain(d, width * int32_t(channels), weights, w[0], w[1], w[2],
                                                     w[3], w[4], w[5]);
            else
                interpolationPassSixTapColumn8uAC4Plain(d, width, weights, w[0], w[1], w[2], w[3], w[4],
                                                        w[5]);
        });
}

void resizeSixTap16uCnPlain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                            int channels)
{
    const SixTapFrame<uint16_t> f{src,
                                  dst,
                                  srcStep,
                                  dstStep,
                                  dstWidth,
                                  dstHeight,
                                  rowOffsets,
                                  colOffsets,
                                  rowWeights,
                                  colWeights,
                                  {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const int32_t width = int32_t(dstWidth);
    walk(
        f,
        [&](const uint16_t* row, float* buffer) {
            if (channels == 3)
                interpolationPassSixTapRow16uC3Plain(row, uint32_t(pixelStep), colOffsets, colWeights, buffer,
                                                     width);
            else
                interpolationPassSixTapRow16uC4Plain(row, colOffsets, colWeights, buffer, width);
        },
        [&](uint16_t* d, const float* weights, float* const* w) {
            if (pixelStep == channels)
                interpolationPassSixTapColumn16uPlain(d, width * int32_t(channels), weights, w[0], w[1], w[2],
                                                      w[3], w[4], w[5]);
            else
                interpolationPassSixTapColumn16uAC4Plain(d, width, weights, w[0], w[1], w[2], w[3], w[4],
                                                         w[5]);
        });
}

void resizeSixTap32fCnPlain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                            int channels)
{
    const SixTapFrame<float> f{src,
                               dst,
                               srcStep,
                               dstStep,
                               dstWidth,
                               dstHeight,
                               rowOffsets,
                               colOffsets,
                               rowWeights,
                               colWeights,
                               {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const int32_t width = int32_t(dstWidth);
    walk(
        f,
        [&](const float* row, float* buffer) {
            if (channels == 3)
                interpolationPassSixTapRow32fC3Plain(row, uint32_t(pixelStep), colOffsets, colWeights, buffer,
                                                     width);
            else
                interpolationPassSixTapRow32fC4Plain(row, colOffsets, colWeights, buffer, width);
        },
        [&](float* d, const float* weights, float* const* w) {
            if (pixelStep == channels)
                interpolationPassSixTapColumn32fPlain(d, width * int32_t(channels), weights, w[0], w[1], w[2],
                                                      w[3], w[4], w[5]);
            else
                interpolationPassSixTapColumn32fAC4Plain(d, width, weights, w[0], w[1], w[2], w[3], w[4],
                                                         w[5]);
        });
}

void resizeSixTap16sCnPlain(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5, int pixelStep,
                            int channels)
{
    const SixTapFrame<int16_t> f{src,
                                 dst,
                                 srcStep,
                                 dstStep,
                                 dstWidth,
                                 dstHeight,
                                 rowOffsets,
                                 colOffsets,
                                 rowWeights,
                                 colWeights,
                                 {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const int32_t width = int32_t(dstWidth);
    walk(
        f,
        [&](const int16_t* row, float* buffer) {
            if (channels == 3)
                interpolationPassSixTapRow16sC3Plain(row, uint32_t(pixelStep), colOffsets, colWeights, buffer,
                                                     width);
            else
                interpolationPassSixTapRow16sC4Plain(row, colOffsets, colWeights, buffer, width);
        },
        [&](int16_t* d, const float* weights, float* const* w) {
            if (pixelStep == channels)
                interpolationPassSixTapColumn16sPlain(d, width * int32_t(channels), weights, w[0], w[1], w[2],
                                                      w[3], w[4], w[5]);
            else
                interpolationPassSixTapColumn16sAC4Plain(d, width, weights, w[0], w[1], w[2], w[3], w[4],
                                                         w[5]);
        });
}

void resizeSixTap8uC1Plain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                           int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                           const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                           float* buffer2, float* buffer3, float* buffer4, float* buffer5)
{
    const SixTapFrame<uint8_t> f{src,
                                 dst,
                                 srcStep,
                                 dstStep,
                                 dstWidth,
                                 dstHeight,
                                 rowOffsets,
                                 colOffsets,
                                 rowWeights,
                                 colWeights,
                                 {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const int32_t width = int32_t(dstWidth);
    walk(
        f,
        [&](const uint8_t* row, float* buffer) {
            interpolationPassSixTapRow8uC1Plain(row, colOffsets, colWeights, buffer, width);
        },
        [&](uint8_t* d, const float* weights, float* const* w) {
            interpolationPassSixTapColumn8uPlain(d, width, weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

void resizeSixTap16uC1Plain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5)
{
    const SixTapFrame<uint16_t> f{src,
                                  dst,
                                  srcStep,
                                  dstStep,
                                  dstWidth,
                                  dstHeight,
                                  rowOffsets,
                                  colOffsets,
                                  rowWeights,
                                  colWeights,
                                  {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const int32_t width = int32_t(dstWidth);
    walk(
        f,
        [&](const uint16_t* row, float* buffer) {
            interpolationPassSixTapRow16uC1Plain(row, colOffsets, colWeights, buffer, width);
        },
        [&](uint16_t* d, const float* weights, float* const* w) {
            interpolationPassSixTapColumn16uPlain(d, width, weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

void resizeSixTap32fC1Plain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5)
{
    const SixTapFrame<float> f{src,
                               dst,
                               srcStep,
                               dstStep,
                               dstWidth,
                               dstHeight,
                               rowOffsets,
                               colOffsets,
                               rowWeights,
                               colWeights,
                               {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const int32_t width = int32_t(dstWidth);
    walk(
        f,
        [&](const float* row, float* buffer) {
            interpolationPassSixTapRow32fC1Plain(row, colOffsets, colWeights, buffer, width);
        },
        [&](float* d, const float* weights, float* const* w) {
            interpolationPassSixTapColumn32fPlain(d, width, weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

void resizeSixTap16sC1Plain(const int16_t* src, int16_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5)
{
    const SixTapFrame<int16_t> f{src,
                                 dst,
                                 srcStep,
                                 dstStep,
                                 dstWidth,
                                 dstHeight,
                                 rowOffsets,
                                 colOffsets,
                                 rowWeights,
                                 colWeights,
                                 {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5}};
    const int32_t width = int32_t(dstWidth);
    walk(
        f,
        [&](const int16_t* row, float* buffer) {
            interpolationPassSixTapRow16sC1Plain(row, colOffsets, colWeights, buffer, width);
        },
        [&](int16_t* d, const float* weights, float* const* w) {
            interpolationPassSixTapColumn16sPlain(d, width, weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

} // namespace Primitives
