#pragma once

// The frame shared by the kernels with a window of four rows (cubic and
// cubic Lagrange): taps at anchor - 1 to anchor + 2 rows, the window moving by
// as many rows as the anchor has reached (resize_window.h), the passes chosen
// by layout as the linear kernels choose theirs. Internal to those kernels.

#include "primitives/resize_window.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Primitives {
namespace FourRows {

template <typename T> struct Frame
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

template <typename T>
Frame<T> frame(const T* src, T* dst, int srcStep, int dstStep, int dstWidth, int dstHeight,
               const int32_t* rowOffsets, const int32_t* colOffsets, const float* rowWeights,
               const float* colWeights, float* buffer0, float* buffer1, float* buffer2, float* buffer3)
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
            {buffer0, buffer1, buffer2, buffer3}};
}

// The row's weights as a column pass takes them: their address, or the one
// value (a fraction) itself.
template <typename F> struct ThirdParameter;

template <typename R, typename A, typename B, typename C, typename... Rest>
struct ThirdParameter<R (*)(A, B, C, Rest...)>
{
    using Type = C;
};

template <typename F> auto weightArgument(const float* weights)
{
    if constexpr (std::is_pointer<typename ThirdParameter<F>::Type>::value)
        return weights;
    else
        return *weights;
}

// A width of 0 or below writes nothing, not even into the buffers, so no
// table is read then (a caller may pass none).
template <int WeightsPerRow, typename T, typename Row, typename Column>
void walk(const Frame<T>& f, Row row, Column column)
{
    if (f.dstWidth <= 0)
        return;
    float* const buffers[4] = {f.buffers[0], f.buffers[1], f.buffers[2], f.buffers[3]};
    ResizeWindow::walk<4, -1, ResizeWindow::ReachesRow>(
        f.srcStep, f.dstHeight, f.rowOffsets, buffers,
        [&](ptrdiff_t offset, float* buffer) { row(f.src + offset, buffer); },
        [&](int i, float* const* w) {
            column(f.dst + ptrdiff_t(i) * f.dstStep, f.rowWeights + WeightsPerRow * ptrdiff_t(i), w);
        });
}

template <int WeightsPerRow, typename T, typename RowC1, typename Column>
void oneChannel(const Frame<T>& f, RowC1 row, Column column)
{
    walk<WeightsPerRow>(
        f,
        [&](const T* srcRow, float* buffer) { row(srcRow, f.dstWidth, f.colOffsets, f.colWeights, buffer); },
        [&](T* d, const float* weights, float* const* w) {
            column(d, f.dstWidth, weightArgument<Column>(weights), w[0], w[1], w[2], w[3]);
        });
}

template <int WeightsPerRow, typename T, typename RowC3, typename RowC4, typename Column, typename ColumnAC4>
void channels(const Frame<T>& f, int pixelStep, int channels, RowC3 rowC3, RowC4 rowC4, Column column,
              ColumnAC4 columnAC4)
{
    walk<WeightsPerRow>(
        f,
        [&](const T* srcRow, float* buffer) {
            if (channels == 3)
                rowC3(srcRow, f.dstWidth, pixelStep, f.colOffsets, f.colWeights, buffer);
            else
                rowC4(srcRow, f.dstWidth, f.colOffsets, f.colWeights, buffer);
        },
        [&](T* d, const float* weights, float* const* w) {
            if (pixelStep == channels)
                column(d, f.dstWidth * channels, weightArgument<Column>(weights), w[0], w[1], w[2], w[3]);
            else
                columnAC4(d, f.dstWidth, weightArgument<ColumnAC4>(weights), w[0], w[1], w[2], w[3]);
        });
}

} // namespace FourRows
} // namespace Primitives
