#include "primitives/resize_kernel_table.h"

#include "narrow_vectors.h"
#include "page_guarded_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

using namespace Primitives;
using PrimitivesTest::PageGuardedBuffer;

namespace {

struct Layout
{
    const char* name;
    int pixelStep; // 1 for the one-channel entries
    int channels;
};

const Layout kLayouts[] = {{"C1", 1, 1}, {"C3", 3, 3}, {"C4", 4, 4}, {"AC4", 4, 3}};

// The vector Cn entry of each type; C1 is four further on.
template <typename T> constexpr int cubicEntry()
{
    return std::is_same<T, uint8_t>::value    ? 21
           : std::is_same<T, uint16_t>::value ? 22
           : std::is_same<T, float>::value    ? 23
                                              : 24;
}

// With weights (0, 1, 0, 0) and anchors one pixel and one row in, a cubic
// kernel copies the source from its second row and column: the destination
// is (W - 3) x (H - 3) pixels of it, in every type, layout and group, with
// the source stored top-down or bottom-up (negative srcStep) and ending at an
// inaccessible page. AC4 destinations keep their fourth samples.
template <typename T> void checkIdentity()
{
    std::mt19937 rng(8104);
    const int width = 13, height = 10, dstWidth = width - 3, dstHeight = height - 3;
    for (const Layout& layout : kLayouts)
        for (int srcSign : {1, -1})
            for (int group : {0, 48})
                PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                    const int step = width * layout.pixelStep;
                    std::vector<T> image(size_t(step) * height);
                    for (auto& s : image)
                        s = std::is_floating_point<T>::value ? T(int(rng() % 2001) - 1000) : T(rng());
                    PageGuardedBuffer src(image.size() * sizeof(T));
                    for (int y = 0; y < height; ++y)
                        std::memcpy(src.as<T>() + ptrdiff_t(srcSign > 0 ? y : height - 1 - y) * step,
                                    image.data() + ptrdiff_t(y) * step, size_t(step) * sizeof(T));
                    const T* row0 = src.as<T>() + (srcSign > 0 ? 0 : ptrdiff_t(height - 1) * step);
                    const int srcStep = srcSign * step;
                    std::vector<int32_t> rows, cols;
                    std::vector<float> rowWeights, colWeights;
                    for (int i = 0; i < dstHeight; ++i) {
                        rows.push_back((i + 1) * srcStep);
                        rowWeights.insert(rowWeights.end(), {0, 1, 0, 0});
                    }
                    for (int j = 0; j < dstWidth; ++j) {
                        cols.push_back((j + 1) * layout.pixelStep);
                        colWeights.insert(colWeights.end(), {0, 1, 0, 0});
                    }
                    const int dstPixel = layout.pixelStep;
                    const int dstRow = dstWidth * dstPixel;
                    std::vector<T> dst(size_t(dstRow) * dstHeight, T(7)), want = dst;
                    for (int i = 0; i < dstHeight; ++i)
                        for (int j = 0; j < dstWidth; ++j)
                            for (int c = 0; c < layout.channels; ++c)
                                want[size_t(i) * dstRow + size_t(j) * dstPixel + c] =
                                    image[size_t(i + 1) * step + size_t(j + 1) * layout.pixelStep + c];
                    const size_t elements = size_t(dstWidth) * layout.channels;
                    PageGuardedBuffer b0(elements * 4), b1(elements * 4), b2(elements * 4), b3(elements * 4);
                    if (layout.pixelStep == 1)
                        resizeKernel<ResizeCubicC1<T>>(cubicEntry<T>() + 4 + group)(
                            row0, dst.data(), srcStep, dstRow, dstWidth, dstHeight, rows.data(), cols.data(),
                            rowWeights.data(), colWeights.data(), b0.as<float>(), b1.as<float>(),
                            b2.as<float>(), b3.as<float>());
                    else
                        resizeKernel<ResizeCubicCn<T>>(cubicEntry<T>() + group)(
                            row0, dst.data(), srcStep, dstRow, dstWidth, dstHeight, rows.data(), cols.data(),
                            rowWeights.data(), colWeights.data(), b0.as<float>(), b1.as<float>(),
                            b2.as<float>(), b3.as<float>(), layout.pixelStep, layout.channels);
                    ASSERT_EQ(0, std::memcmp(want.data(), dst.data(), dst.size() * sizeof(T)))
                        << layout.name << " entry +" << group << " srcStep sign " << srcSign << " " << paths;
                });
}

TEST(ResizeCubic, UnitCentreWeightsCopyTheSourceFromItsSecondRowAndColumn)
{
    checkIdentity<uint8_t>();
    checkIdentity<uint16_t>();
    checkIdentity<float>();
    checkIdentity<int16_t>();
}

// A height of 0 or below fills buffers 1 to 3 with the first window's top
// rows and writes nothing; a negative width writes nothing.
TEST(ResizeCubic, NoDestinationRowForHeightZeroOrNegativeSizes)
{
    const uint8_t source[5 * 5] = {0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 4, 5, 6, 0, 0, 7, 8, 9, 0, 0, 0, 0, 0, 0};
    const int32_t rows[1] = {10}, cols[3] = {1, 2, 3};
    const float weights[12] = {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
    for (int entry : {25, 73})
        for (auto size : {std::pair<int, int>{3, 0}, {3, -2}, {-3, 1}}) {
            float b[4][3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
            uint8_t dst[3] = {99, 99, 99};
            resizeKernel<ResizeCubicC1<uint8_t>>(entry)(source, dst, 5, 3, size.first, size.second, rows,
                                                        cols, weights, weights, b[0], b[1], b[2], b[3]);
            EXPECT_EQ(99, dst[0]) << entry;
            if (size.first > 0) {
                EXPECT_EQ(-1.0f, b[0][0]) << entry;
                EXPECT_EQ(1.0f, b[1][0]) << entry; // row 1, at rowOffsets[0] - srcStep
                EXPECT_EQ(4.0f, b[2][0]) << entry; // row 2
                EXPECT_EQ(9.0f, b[3][2]) << entry; // row 3
            }
        }
}

// A width of 0 or below is nothing to do: no source, table or buffer is
// read (all null here), at any height, for every cubic and cubic Lagrange
// entry of both groups (the same signatures).
TEST(ResizeCubic, NoWorkForWidthZeroOrBelow)
{
    const std::vector<int> entries = {21, 22, 23, 24, 25, 26, 27, 28, 37, 38, 39, 40, 41, 42};
    for (int group : {0, 48})
        for (int vectorEntry : entries)
            for (auto [width, height] : {std::pair<int, int>{0, 3}, {-1, 3}, {-100, 3}, {0, 0}}) {
                const int entry = vectorEntry + group;
                SCOPED_TRACE(testing::Message() << "entry " << entry << " width " << width);
                uint8_t dst[4] = {1, 2, 3, 4};
                if ((vectorEntry >= 25 && vectorEntry <= 28) || vectorEntry >= 40)
                    resizeKernel<ResizeCubicC1<uint8_t>>(entry)(nullptr, dst, 8, 8, width, height, nullptr,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                nullptr, nullptr);
                else
                    for (auto [pixelStep, channels] : {std::pair<int, int>{3, 3}, {4, 4}, {4, 3}})
                        resizeKernel<ResizeCubicCn<uint8_t>>(entry)(
                            nullptr, dst, 8, 8, width, height, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, pixelStep, channels);
                EXPECT_EQ(dst[0], 1);
            }
}

} // namespace
