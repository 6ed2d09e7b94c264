#pragma once

// Offsets, weights and fractions for the resize kernels from source and
// destination sizes, as a caller builds them: pixel centres aligned (destination pixel j
// samples source position (j + 0.5) * src / dst - 0.5), taps clamped at the
// edges (a position left of pixel 0 takes pixel 0 whole; at or past the last
// pixel the anchor is the pixel before it and the right pixel takes the whole
// weight). Shared by the tests and the benchmarks; header only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace PrimitivesTest {

// Source index per destination position for nearest resizing.
inline std::vector<int32_t> nearestIndices(int srcSize, int dstSize)
{
    std::vector<int32_t> index(size_t(std::max(dstSize, 0)));
    for (int j = 0; j < dstSize; ++j) {
        const double x = (j + 0.5) * srcSize / dstSize;
        index[size_t(j)] = int32_t(std::min(int(std::floor(x)), srcSize - 1));
    }
    return index;
}

// Anchor index and share of the next pixel per destination position for
// two-tap resizing; the source has at least two pixels.
struct LinearAxis
{
    std::vector<int32_t> index;
    std::vector<double> fraction;
};

inline LinearAxis linearAxis(int srcSize, int dstSize)
{
    LinearAxis axis;
    for (int j = 0; j < dstSize; ++j) {
        const double x = (j + 0.5) * srcSize / dstSize - 0.5;
        int x0 = int(std::floor(x));
        double f = x - x0;
        if (x0 < 0) {
            x0 = 0;
            f = 0;
        } else if (x0 >= srcSize - 1) {
            x0 = srcSize - 2;
            f = 1;
        }
        axis.index.push_back(x0);
        axis.fraction.push_back(f);
    }
    return axis;
}

// Offsets in elements: index times step.
inline std::vector<int32_t> offsetsOf(const std::vector<int32_t>& index, int step)
{
    std::vector<int32_t> offsets;
    for (int32_t i : index)
        offsets.push_back(i * step);
    return offsets;
}

// Tables of the linear kernels for weights of type W: 14-bit fixed point for
// integer W (column pairs left, right summing to 16384), fractions for float.
template <typename W> struct LinearTables
{
    std::vector<int32_t> rowOffsets, colOffsets;
    std::vector<W> rowWeights, colWeights;
};

template <typename W>
LinearTables<W> linearTables(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int srcStep,
                             int pixelStep)
{
    const LinearAxis rows = linearAxis(srcHeight, dstHeight), cols = linearAxis(srcWidth, dstWidth);
    LinearTables<W> t;
    t.rowOffsets = offsetsOf(rows.index, srcStep);
    t.colOffsets = offsetsOf(cols.index, pixelStep);
    for (double f : rows.fraction) {
        if constexpr (std::is_floating_point<W>::value)
            t.rowWeights.push_back(W(f));
        else
            t.rowWeights.push_back(W(std::lround(f * 16384)));
    }
    for (double f : cols.fraction) {
        if constexpr (std::is_floating_point<W>::value) {
            t.colWeights.push_back(W(f));
        } else {
            const long right = std::lround(f * 16384);
            t.colWeights.push_back(W(16384 - right));
            t.colWeights.push_back(W(right));
        }
    }
    return t;
}

// Anchor index and fraction per destination position for four-tap
// resizing: the anchor is kept from 1 to size - 3 so that the taps at -1 to
// +2 stay inside a source of at least four pixels (a position left of pixel
// 1 takes it with fraction 0, one right of pixel size - 3 takes it with
// fraction 1).
inline LinearAxis cubicAxis(int srcSize, int dstSize)
{
    LinearAxis axis;
    for (int j = 0; j < dstSize; ++j) {
        const double x = (j + 0.5) * srcSize / dstSize - 0.5;
        int x0 = int(std::floor(x));
        double f = x - x0;
        if (x0 < 1) {
            x0 = 1;
            f = 0;
        } else if (x0 > srcSize - 3) {
            x0 = srcSize - 3;
            f = 1;
        }
        axis.index.push_back(x0);
        axis.fraction.push_back(f);
    }
    return axis;
}

// The four weights of taps -1 to +2 at fraction f of the cubic convolution
// kernel with a = -0.5.
inline void pushCubicWeights(std::vector<float>& weights, double f)
{
    const double f2 = f * f, f3 = f2 * f;
    weights.push_back(float(-0.5 * f3 + f2 - 0.5 * f));
    weights.push_back(float(1.5 * f3 - 2.5 * f2 + 1));
    weights.push_back(float(-1.5 * f3 + 2 * f2 + 0.5 * f));
    weights.push_back(float(0.5 * f3 - 0.5 * f2));
}

// Tables of the cubic kernels (four weights a row and a column) and of the
// cubic Lagrange kernels (one fraction a row and a column), same offsets.
struct CubicTables
{
    std::vector<int32_t> rowOffsets, colOffsets;
    std::vector<float> rowWeights, colWeights;
    std::vector<float> rowFractions, colFractions;
};

inline CubicTables cubicTables(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int srcStep,
                               int pixelStep)
{
    const LinearAxis rows = cubicAxis(srcHeight, dstHeight), cols = cubicAxis(srcWidth, dstWidth);
    CubicTables t;
    t.rowOffsets = offsetsOf(rows.index, srcStep);
    t.colOffsets = offsetsOf(cols.index, pixelStep);
    for (double f : rows.fraction) {
        pushCubicWeights(t.rowWeights, f);
        t.rowFractions.push_back(float(f));
    }
    for (double f : cols.fraction) {
        pushCubicWeights(t.colWeights, f);
        t.colFractions.push_back(float(f));
    }
    return t;
}

} // namespace PrimitivesTest
