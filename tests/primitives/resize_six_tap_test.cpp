/*
 * Checks the six-tap resize kernels, looked up by table entry, against sums computed in double
 * precision. runKernel lays out a Case's source top-down or bottom-up and turns anchor rows and
 * pixels into element offsets. It aligns the column weights and six float row buffers to 16 bytes,
 * then calls the C1 or Cn entry on a destination prefilled with 91. The tests vary the anchor
 * advance, layout, step direction, element type and plain or vector entry. They also check that
 * unit centre weights copy the source, and that a width of zero or below writes nothing.
 */
#include "primitives/interpolation_six_tap.h"
#include "primitives/resize_kernel_table.h"
#include "primitives/resize_six_tap.h"

#include "narrow_vectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace Primitives;

namespace {

// Position of T within an entry group: uint8_t is 0, uint16_t 1, float 2, and any other type 3,
// which in these tests is int16_t.
template <typename T> constexpr int typeIndex()
{
    return std::is_same<T, uint8_t>::value
               ? 0
               : (std::is_same<T, uint16_t>::value ? 1 : (std::is_same<T, float>::value ? 2 : 3));
}

// Vector entries: 29 + type (Cn), 33 + type (C1); plain twins 48 later.
template <typename T> int sixTapEntry(bool c1, bool plain)
{
    // Example: C1 with float is 33 + 2 = 35 as a vector entry and 35 + 48 = 83 as its plain twin;
    // the highest entry, plain C1 int16_t, is 84.
    return (c1 ? 33 : 29) + typeIndex<T>() + (plain ? 48 : 0);
}

// AC4 has a four-element pixel of which only three channels are computed; the tests expect its
// fourth element to keep the fill value.
enum class Layout
{
    C1,
    C3,
    AC4,
    C4
};

// Elements from one pixel to the next: 1 for C1, 3 for C3, 4 for AC4 and C4.
int pixelStepOf(Layout l)
{
    return l == Layout::C1 ? 1 : (l == Layout::C3 ? 3 : 4);
}

// Floats a row buffer holds per destination pixel; AC4 needs three, like C3, because its fourth
// element is not computed.
int bufferValues(Layout l)
{
    return l == Layout::C1 ? 1 : (l == Layout::C4 ? 4 : 3);
}

// A source image, its tables and six 16-byte aligned row buffers.
template <typename T> struct Case
{
    // Sizes in pixels; src holds height rows of width pixels, each pixelStepOf(layout) elements,
    // top row first.
    int width, height, dstWidth, dstHeight;
    Layout layout;
    std::vector<T> src;
    std::vector<int32_t> rows, cols; // anchor rows and pixels
    // Six weights per destination row and per destination column, for the taps from two before the
    // anchor to three after it.
    std::vector<float> rowWeights, colWeights;
};

struct AlignedBuffers
{
    // The stride is values rounded up to a multiple of four plus four floats, a multiple of 16
    // bytes, so aligning the first buffer aligns all six. Example: 15 values give a stride of 20
    // floats, and 6 * 20 plus at most 3 floats of shift fits in 6 * 23 + 4.
    explicit AlignedBuffers(size_t values) : storage(6 * (values + 8) + 4)
    {
        // Skips 0 to 3 floats to reach the next 16-byte boundary.
        float* p = storage.data() + ((16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16) / 4;
        for (int k = 0; k < 6; ++k)
            b[k] = p + size_t(k) * ((values + 3) / 4 * 4 + 4);
    }
    std::vector<float> storage;
    float* b[6];
};

// Runs the table entry on `c`; srcStep in elements, negative to store the
// image bottom-up. Returns the destination (dstStep = dstWidth * pixel step + 1).
template <typename T> std::vector<T> runKernel(const Case<T>& c, bool plain, bool bottomUp, T fill = T(91))
{
    const int p = pixelStepOf(c.layout);
    const int rowLength = c.width * p;
    // When bottomUp, rows are stored in reverse order, while c.src keeps top-first order for the
    // expected sums.
    std::vector<T> stored(c.src.size());
    for (int y = 0; y < c.height; ++y)
        std::memcpy(&stored[size_t((bottomUp ? c.height - 1 - y : y) * rowLength)],
                    &c.src[size_t(y * rowLength)], size_t(rowLength) * sizeof(T));
    // Bottom-up, the origin is the last stored row, which holds source row 0, and the negative
    // step walks back through memory, so y * srcStep reaches source row y in either direction.
    const T* origin = bottomUp ? stored.data() + size_t((c.height - 1) * rowLength) : stored.data();
    const int srcStep = bottomUp ? -rowLength : rowLength;
    std::vector<int32_t> rowOffsets, colOffsets;
    for (int32_t y : c.rows)
        rowOffsets.push_back(y * srcStep);
    for (int32_t x : c.cols)
        colOffsets.push_back(x * p);
    // One element more per row than the pixels need; it keeps the fill value.
    const int dstStep = c.dstWidth * p + 1;
    std::vector<T> dst(size_t(dstStep * std::max(c.dstHeight, 1)), fill);
    AlignedBuffers buffers(size_t(c.dstWidth * bufferValues(c.layout)));
    // Four extra floats leave room to shift the copy to a 16-byte boundary.
    std::vector<float> colWeights(c.colWeights.size() + 4);
    float* cw = colWeights.data() + ((16 - reinterpret_cast<uintptr_t>(colWeights.data()) % 16) % 16) / 4;
    std::memcpy(cw, c.colWeights.data(), c.colWeights.size() * sizeof(float));
    if (c.layout == Layout::C1) {
        resizeKernel<ResizeSixTapC1<T>>(sixTapEntry<T>(true, plain))(
            origin, dst.data(), srcStep, dstStep, c.dstWidth, c.dstHeight, rowOffsets.data(),
            colOffsets.data(), c.rowWeights.data(), cw, buffers.b[0], buffers.b[1], buffers.b[2],
            buffers.b[3], buffers.b[4], buffers.b[5]);
    } else {
        // Cn entries get the pixel step and the channel count separately: AC4 passes 4 and 3.
        const int channels = c.layout == Layout::C4 ? 4 : 3;
        resizeKernel<ResizeSixTapCn<T>>(sixTapEntry<T>(false, plain))(
            origin, dst.data(), srcStep, dstStep, c.dstWidth, c.dstHeight, rowOffsets.data(),
            colOffsets.data(), c.rowWeights.data(), cw, buffers.b[0], buffers.b[1], buffers.b[2],
            buffers.b[3], buffers.b[4], buffers.b[5], p, channels);
    }
    return dst;
}

// Floats lie in [-100, 300); integer types span their full range.
template <typename T> T randomSample(std::mt19937& rng)
{
    if constexpr (std::is_floating_point<T>::value)
        return std::uniform_real_distribution<float>(-100.0f, 300.0f)(rng);
    else
        return T(std::uniform_int_distribution<int>(std::numeric_limits<T>::min(),
                                                    std::numeric_limits<T>::max())(rng));
}

// Weight records of small multiples of 1/8, so every product and sum is exact
// in single precision and the expected result is exact too.
std::vector<float> eighthRecords(std::mt19937& rng, size_t n)
{
    // Six weights per record, each an integer from -2 to 6 divided by 8.
    std::vector<float> w(6 * n);
    for (auto& x : w)
        x = float(std::uniform_int_distribution<int>(-2, 6)(rng)) / 8.0f;
    return w;
}

// Floats are kept as summed. Integers round half away from zero, with a margin so an exact half
// always rounds outward, and then saturate. Example: a uint8_t sum of 300.5 gives 301, clamped to
// 255; an int16_t sum of -3.5 gives -4.
template <typename T> T expectedSample(double sum)
{
    if constexpr (std::is_floating_point<T>::value) {
        return T(sum);
    } else {
        double r = sum > 0 ? std::floor(sum + 0.5000001) : std::ceil(sum - 0.5000001);
        if (!std::is_signed<T>::value && sum <= 0)
            r = 0;
        return T(std::min<double>(std::max<double>(r, std::numeric_limits<T>::min()),
                                  std::numeric_limits<T>::max()));
    }
}

// Kernel against the 6 x 6 sum of every destination sample, with samples
// small enough (integers below 2^10 times eighths) that every order gives the
// exact sum: the window must hold the right rows for every advance.
template <typename T>
void checkAgainstDirectSums(Layout layout, const std::vector<int32_t>& rows, bool bottomUp)
{
    std::mt19937 rng(8108);
    Case<T> c;
    c.layout = layout;
    c.dstWidth = 5;
    c.dstHeight = int(rows.size());
    c.width = 12;
    // Taps reach from anchor - 2 to anchor + 3, so the last anchor needs three rows below it;
    // every anchor set starts at 2 or above for the two rows above.
    c.height = rows.back() + 4;
    const int p = pixelStepOf(layout);
    c.src.resize(size_t(c.width * c.height * p));
    for (auto& s : c.src)
        s = T(std::uniform_int_distribution<int>(0, 1000)(rng));
    c.rows = rows;
    // Column taps run from anchor - 2 to anchor + 3: 8 + 3 = 11 is the last of 12 pixels, and the
    // repeated 3 gives two destination pixels the same taps.
    c.cols = {2, 3, 3, 5, 8};
    c.rowWeights = eighthRecords(rng, rows.size());
    c.colWeights = eighthRecords(rng, 5);
    // The vector entry and its plain twin get identical input and must give identical results.
    for (bool plain : {false, true}) {
        SCOPED_TRACE(testing::Message() << (plain ? "plain" : "vector") << " layout " << int(layout)
                                        << (bottomUp ? " bottom-up" : ""));
        const std::vector<T> dst = runKernel(c, plain, bottomUp);
        const int dstStep = c.dstWidth * p + 1;
        const int channels = layout == Layout::C4 ? 4 : (layout == Layout::C1 ? 1 : 3);
        for (int i = 0; i < c.dstHeight; ++i)
            for (int j = 0; j < c.dstWidth; ++j)
                for (int ch = 0; ch < p; ++ch) {
                    const T got = dst[size_t(i * dstStep + j * p + ch)];
                    // Elements past the channel count, the fourth of AC4, must still hold the fill
                    // value.
                    if (ch >= channels) {
                        ASSERT_EQ(got, T(91));
                        continue;
                    }
                    // Tap ky of destination row i reads source row rows[i] + ky - 2, in the order
                    // of that row's weight record; columns follow the same pattern.
                    double sum = 0;
                    for (int ky = 0; ky < 6; ++ky)
                        for (int kx = 0; kx < 6; ++kx)
                            sum += double(c.rowWeights[size_t(6 * i + ky)]) *
                                   c.colWeights[size_t(6 * j + kx)] *
                                   double(c.src[size_t((rows[size_t(i)] + ky - 2) * c.width * p +
                                                       (c.cols[size_t(j)] + kx - 2) * p + ch)]);
                    ASSERT_EQ(got, expectedSample<T>(sum))
                        << "row " << i << " pixel " << j << " channel " << ch;
                }
    }
}

template <typename T> void checkAllAdvances()
{
    // Anchor sets are sorted by how far the window advances between destination rows; a seven-row
    // advance is larger than the six-row window, so the window refills completely.
    const std::vector<std::vector<int32_t>> anchors = {
        {2, 3, 4, 5, 6},          // one row each
        {2, 2, 2, 3, 3, 4},       // enlarging: shared anchors
        {2, 4, 6, 8},             // two rows
        {2, 9, 16, 23},           // seven rows: all six again
        {3, 4, 9, 10, 12, 18, 19} // mixed
    };
    // The whole sweep runs once for each setting onEveryVectorWidth passes, with its name traced.
    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
        SCOPED_TRACE(paths);
        for (const auto& rows : anchors)
            for (Layout l : {Layout::C1, Layout::C3, Layout::AC4, Layout::C4})
                for (bool bottomUp : {false, true})
                    checkAgainstDirectSums<T>(l, rows, bottomUp);
    });
}

// int16_t and uint16_t use different entries, so signed and unsigned rounding and clamping are
// both covered.
TEST(ResizeSixTap, KernelsMatchDirectSumsForEveryAdvanceAndStepDirection)
{
    checkAllAdvances<uint8_t>();
    checkAllAdvances<uint16_t>();
    checkAllAdvances<int16_t>();
    checkAllAdvances<float>();
}

// With every record (0, 0, 1, 0, 0, 0) the destination is the source from
// its third row and column on, in full-range samples of every type.
template <typename T> void checkIdentity()
{
    // Samples span the full range of T, unlike the direct-sum test, because weights of 0 and 1
    // keep every result exact.
    std::mt19937 rng(36);
    for (Layout l : {Layout::C1, Layout::C3, Layout::AC4, Layout::C4}) {
        Case<T> c;
        c.layout = l;
        c.width = 13;
        c.height = 11;
        // Anchors run from 2 to width - 4 (9 for width 13), and their taps reach exactly the last
        // pixel, 9 + 3 = 12.
        c.dstWidth = c.width - 5;
        c.dstHeight = c.height - 5;
        const int p = pixelStepOf(l);
        c.src.resize(size_t(c.width * c.height * p));
        for (auto& s : c.src)
            s = randomSample<T>(rng);
        for (int i = 0; i < c.dstHeight; ++i)
            c.rows.push_back(i + 2);
        for (int j = 0; j < c.dstWidth; ++j)
            c.cols.push_back(j + 2);
        const float unit[6] = {0, 0, 1, 0, 0, 0};
        // A single loop fills both tables, giving a record to each of the 6 rows and each of the 8
        // columns.
        for (int i = 0; i < std::max(c.dstHeight, c.dstWidth); ++i) {
            if (i < c.dstHeight)
                c.rowWeights.insert(c.rowWeights.end(), unit, unit + 6);
            if (i < c.dstWidth)
                c.colWeights.insert(c.colWeights.end(), unit, unit + 6);
        }
        const int channels = l == Layout::C4 ? 4 : (l == Layout::C1 ? 1 : 3);
        for (bool plain : {false, true}) {
            const std::vector<T> dst = runKernel(c, plain, false);
            const int dstStep = c.dstWidth * p + 1;
            for (int i = 0; i < c.dstHeight; ++i)
                for (int j = 0; j < c.dstWidth; ++j)
                    for (int ch = 0; ch < p; ++ch) {
                        const T expected =
                            ch < channels ? c.src[size_t((i + 2) * c.width * p + (j + 2) * p + ch)] : T(91);
                        // memcmp compares bit patterns, so a float result must match its source
                        // bit for bit, not just compare equal.
                        ASSERT_EQ(std::memcmp(&dst[size_t(i * dstStep + j * p + ch)], &expected, sizeof(T)),
                                  0)
                            << (plain ? "plain " : "vector ") << int(l) << " " << i << " " << j << " " << ch;
                    }
        }
    }
}

TEST(ResizeSixTap, UnitCentreWeightsCopyTheSourceFromItsThirdRowAndColumn)
{
    checkIdentity<uint8_t>();
    checkIdentity<uint16_t>();
    checkIdentity<int16_t>();
    checkIdentity<float>();
}

// A destination width of 0 or below is nothing to do: no table, source or
// buffer is touched (all null here), for every entry of both groups.
TEST(ResizeSixTap, NoWorkForWidthZeroOrBelow)
{
    // Entries 29 to 36 are the vector groups and 77 to 84 their plain twins; after 36 a step of 41
    // jumps straight to 77.
    for (int width : {0, -1, -100})
        for (int entry = 29; entry <= 84; entry += (entry == 36 ? 41 : 1)) {
            SCOPED_TRACE(testing::Message() << "entry " << entry << " width " << width);
            uint8_t dst[4] = {1, 2, 3, 4};
            // Maps a plain entry onto its vector twin, so 33 to 36 and 81 to 84 count as C1.
            // Example: 81 gives 80 % 48 + 1 = 33.
            const bool c1 = (entry - 1) % 48 + 1 >= 33;
            // The signature's element type does not matter with nothing read.
            if (c1)
                resizeKernel<ResizeSixTapC1<uint8_t>>(entry)(nullptr, dst, 8, 8, width, 3, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr);
            else
                resizeKernel<ResizeSixTapCn<uint8_t>>(entry)(nullptr, dst, 8, 8, width, 3, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, 3, 3);
            // dst changes only if the kernel writes a destination row.
            EXPECT_EQ(dst[0], 1);
        }
}

} // namespace
