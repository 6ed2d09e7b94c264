#pragma once

// The frame shared by the six-tap kernels (resize_six_tap.h): taps at
// anchor - 2 to anchor + 3 rows on the walk of resize_window.h, the passes
// chosen by layout as the other resize kernels choose theirs. Internal to
// those kernels and to the folded-border kernels, which take the same
// first sixteen arguments.

#include "primitives/resize_window.h"

#include <cstddef>
#include <cstdint>

namespace Primitives {
namespace SixTap {

template <typename T> struct Frame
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

template <typename T>
Frame<T> frame(const T* src, T* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
               const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
               const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3,
               float* buffer4, float* buffer5)
{
    return {src,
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
}

// A width of 0 or below is nothing to do: no row is read.
template <typename T, typename Row, typename Column> void walk(const Frame<T>& f, Row row, Column column)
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

// Count: the passes' count type (unsigned in the vector group, signed in the
// plain group).
template <typename Count, typename T, typename Row, typename Column>
void oneChannel(const Frame<T>& f, Row row, Column column)
{
    const Count width = Count(f.dstWidth);
    walk(
        f, [&](const T* srcRow, float* buffer) { row(srcRow, f.colOffsets, f.colWeights, buffer, width); },
        [&](T* d, const float* weights, float* const* w) {
            column(d, width, weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

template <typename Count, typename T, typename RowC3, typename RowC4, typename Column, typename ColumnAC4>
void channels(const Frame<T>& f, int pixelStep, int channels, RowC3 rowC3, RowC4 rowC4, Column column,
              ColumnAC4 columnAC4)
{
    const Count width = Count(f.dstWidth);
    walk(
        f,
        [&](const T* srcRow, float* buffer) {
            if (channels == 3)
                rowC3(srcRow, uint32_t(pixelStep), f.colOffsets, f.colWeights, buffer, width);
            else
                rowC4(srcRow, f.colOffsets, f.colWeights, buffer, width);
        },
        [&](T* d, const float* weights, float* const* w) {
            if (pixelStep == channels)
                column(d, width * Count(channels), weights, w[0], w[1], w[2], w[3], w[4], w[5]);
            else
                columnAC4(d, width, weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

} // namespace SixTap
} // namespace Primitives
