#include "primitives/resize_cubic.h"
#include "primitives/resize_cubic_lagrange.h"
#include "primitives/resize_kernel_table.h"
#include "primitives/resize_linear.h"
#include "primitives/resize_nearest.h"

#include "guarded_buffer.h"
#include "narrow_vectors.h"
#include "page_guarded_buffer.h"
#include "resize_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace Primitives;
using PrimitivesTest::GuardedBuffer;
using PrimitivesTest::PageGuardedBuffer;

namespace {

TEST(ResizeKernelTable, HoldsTheBuiltKernelsInTheirPlaces)
{
    for (int k = 1; k <= 12; ++k) {
        EXPECT_NE(nullptr, resizeKernelTable[k - 1]) << k;
        // Nearest has no vector form: both groups hold the same kernels.
        EXPECT_EQ(resizeKernelTable[k - 1], resizeKernelTable[k + 47]) << k;
    }
    for (int k = 13; k <= 20; ++k) {
        EXPECT_NE(nullptr, resizeKernelTable[k - 1]) << k;
        EXPECT_NE(nullptr, resizeKernelTable[k + 47]) << k;
        EXPECT_NE(resizeKernelTable[k - 1], resizeKernelTable[k + 47]) << k;
    }
    for (int k = 21; k <= 48; ++k) {
        EXPECT_NE(nullptr, resizeKernelTable[k - 1]) << k;
        EXPECT_NE(nullptr, resizeKernelTable[k + 47]) << k;
        EXPECT_NE(resizeKernelTable[k - 1], resizeKernelTable[k + 47]) << k;
    }
    // Spot checks of the order: types 8u, 16u, 32f, 16s; C3, C1, C4 for nearest.
    EXPECT_EQ(reinterpret_cast<ResizeKernelAddress>(resizeNearest16uC3), resizeKernelTable[1]);
    EXPECT_EQ(reinterpret_cast<ResizeKernelAddress>(resizeNearest16sC1), resizeKernelTable[7]);
    EXPECT_EQ(reinterpret_cast<ResizeKernelAddress>(resizeNearest32fC4), resizeKernelTable[10]);
    EXPECT_EQ(reinterpret_cast<ResizeKernelAddress>(resizeLinear32fCn), resizeKernelTable[14]);
    EXPECT_EQ(reinterpret_cast<ResizeKernelAddress>(resizeLinear16sC1Plain), resizeKernelTable[67]);
    EXPECT_EQ(reinterpret_cast<ResizeKernelAddress>(resizeCubic16uCnPlain), resizeKernelTable[69]);
    EXPECT_EQ(reinterpret_cast<ResizeKernelAddress>(resizeCubic16sC1), resizeKernelTable[27]);
    EXPECT_EQ(reinterpret_cast<ResizeKernelAddress>(resizeCubicLagrange32fCn), resizeKernelTable[38]);
    EXPECT_EQ(reinterpret_cast<ResizeKernelAddress>(resizeCubicLagrange8uC1Plain), resizeKernelTable[87]);
}

// One nearest entry: its element width and layout.
struct NearestEntry
{
    int entry;
    size_t width;     // bytes a sample
    int samples;      // samples copied a pixel
    int dstPixelStep; // 3 or 4 for the three-channel entries
};

std::vector<NearestEntry> nearestEntries()
{
    const size_t widths[4] = {1, 2, 4, 2};
    std::vector<NearestEntry> entries;
    for (int k = 1; k <= 12; ++k) {
        const size_t w = widths[(k - 1) % 4];
        if (k <= 4) {
            entries.push_back({k, w, 3, 3});
            entries.push_back({k, w, 3, 4});
        } else {
            entries.push_back({k, w, k <= 8 ? 1 : 4, k <= 8 ? 1 : 4});
        }
    }
    return entries;
}

template <typename T>
void callNearest(const NearestEntry& e, const uint8_t* src, uint8_t* dst, int dstStep, int dstWidth,
                 int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets)
{
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    if ((e.entry - 1) % 48 < 4)
        resizeKernel<ResizeNearestC3<T>>(e.entry)(s, d, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets,
                                                  e.dstPixelStep);
    else
        resizeKernel<ResizeNearest<T>>(e.entry)(s, d, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets);
}

void callNearest(const NearestEntry& e, const uint8_t* src, uint8_t* dst, int dstStep, int dstWidth,
                 int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets)
{
    switch (e.width) {
    case 1:
        return callNearest<uint8_t>(e, src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets);
    case 2:
        return callNearest<uint16_t>(e, src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets);
    default:
        return callNearest<float>(e, src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets);
    }
}

// Raw bit patterns a float copy must keep: quiet and signalling NaNs with
// payloads, infinities, signed zeros and a denormal.
const uint32_t kSpecialFloats[] = {0x7FC00001u, 0xFFC12345u, 0x7F800001u, 0xFF80FFFFu, 0x7F800000u,
                                   0xFF800000u, 0x80000000u, 0x00000000u, 0x00000001u};

struct NearestGeometry
{
    const char* name;
    int dstStepSign;
};

// Rows are taken from above and below `src` (negative row offsets), in any
// order and repeated; the destination is walked downwards or, with a negative
// step, upwards from `dst`. Every destination byte is compared: copied pixels
// with their source, AC4 fourth samples and row padding with what was there.
TEST(ResizeNearest, CopiesTheChosenPixelsBitForBitThroughBothGroups)
{
    std::mt19937 rng(8102);
    const int srcWidth = 23, srcHeight = 17, above = 8;
    const int dstWidth = 19, dstHeight = 13;
    for (const NearestEntry& e : nearestEntries())
        for (int dstStepSign : {1, -1})
            for (int group : {0, 48}) {
                const NearestEntry entry = {e.entry + group, e.width, e.samples, e.dstPixelStep};
                const int srcPixel = e.samples == 3 ? e.dstPixelStep : e.samples;
                const int srcStep = srcWidth * srcPixel + 5;
                std::vector<uint8_t> source(size_t(srcStep) * srcHeight * e.width);
                for (size_t i = 0; i < source.size(); ++i)
                    source[i] = uint8_t(rng());
                if (e.width == 4)
                    for (size_t i = 0; i + 4 <= source.size(); i += 4 * 3)
                        std::memcpy(&source[i], &kSpecialFloats[(i / 12) % 9], 4);
                const uint8_t* src = source.data() + size_t(above) * srcStep * e.width;
                std::vector<int32_t> rows, cols;
                for (int i = 0; i < dstHeight; ++i)
                    rows.push_back((int(rng() % srcHeight) - above) * srcStep);
                rows[1] = rows[0];
                for (int j = 0; j < dstWidth; ++j)
                    cols.push_back(int(rng() % srcWidth) * srcPixel);
                cols[2] = cols[1];

                const int dstPixel = e.samples == 3 ? e.dstPixelStep : e.samples;
                const int dstRow = dstWidth * dstPixel + 3;
                GuardedBuffer dst(size_t(dstRow) * dstHeight * e.width, 0);
                dst.fillRandom(uint32_t(e.entry));
                std::vector<uint8_t> want = dst.bytes();
                const size_t firstRow = dstStepSign > 0 ? 0 : size_t(dstHeight - 1);
                for (int i = 0; i < dstHeight; ++i) {
                    const size_t row = dstStepSign > 0 ? size_t(i) : size_t(dstHeight - 1 - i);
                    for (int j = 0; j < dstWidth; ++j)
                        std::memcpy(&want[((row * dstRow) + size_t(j) * dstPixel) * e.width],
                                    src + (ptrdiff_t(rows[size_t(i)]) + cols[size_t(j)]) * ptrdiff_t(e.width),
                                    e.samples * e.width);
                }
                callNearest(entry, src, dst.data() + firstRow * dstRow * e.width, dstStepSign * dstRow,
                            dstWidth, dstHeight, rows.data(), cols.data());
                EXPECT_TRUE(dst.guardsIntact()) << "entry " << entry.entry;
                EXPECT_EQ(want, dst.bytes()) << "entry " << entry.entry << " pixel step " << e.dstPixelStep
                                             << " dstStep sign " << dstStepSign;
            }
}

// Where a destination's rows lie: `pad` elements after each row but the
// last (random, and to be left as they are), and with `pageFlush` the last
// row ending right at an inaccessible page (otherwise before canaries).
struct DstLayout
{
    int pad = 0;
    bool pageFlush = false;
};

// Runs entry `e` from `source` (which holds `bytes`) into a destination with
// random bytes in it, and compares it with what the pixel loop leaves there.
::testing::AssertionResult copiesLikeThePixelLoop(const NearestEntry& e, const uint8_t* source,
                                                  const std::vector<uint8_t>& bytes, int dstWidth,
                                                  int dstHeight, const std::vector<int32_t>& rows,
                                                  const std::vector<int32_t>& cols, DstLayout layout = {})
{
    const int dstPixel = e.samples == 3 ? e.dstPixelStep : e.samples;
    const int dstRow = dstWidth * dstPixel + layout.pad;
    const size_t size = (size_t(dstRow) * size_t(dstHeight - 1) + size_t(dstWidth) * dstPixel) * e.width;
    GuardedBuffer guarded(layout.pageFlush ? 0 : size, 0);
    std::optional<PageGuardedBuffer> flush;
    if (layout.pageFlush)
        flush.emplace(size, PageGuardedBuffer::Guard::After);
    uint8_t* dst = layout.pageFlush ? flush->data() : guarded.data();
    const std::vector<uint8_t> before = PrimitivesTest::randomBytes(size, uint32_t(e.entry + dstWidth));
    std::memcpy(dst, before.data(), size);
    std::vector<uint8_t> want = before;
    for (int i = 0; i < dstHeight; ++i)
        for (int j = 0; j < dstWidth; ++j)
            std::memcpy(&want[(size_t(i) * dstRow + size_t(j) * dstPixel) * e.width],
                        &bytes[(size_t(rows[size_t(i)]) + size_t(cols[size_t(j)])) * e.width],
                        e.samples * e.width);
    callNearest(e, source, dst, dstRow, dstWidth, dstHeight, rows.data(), cols.data());
    if (!guarded.guardsIntact())
        return ::testing::AssertionFailure() << "wrote outside the destination";
    if (want != std::vector<uint8_t>(dst, dst + size))
        return ::testing::AssertionFailure() << "bytes differ from the pixel loop's";
    return ::testing::AssertionSuccess();
}

// Geometries a caller really uses (neighbouring destination pixels from
// neighbouring source pixels) on images that start right after and end right
// before an inaccessible page, on every vector width: the copies read nothing
// outside the image and give what the pixel loop gives.
TEST(ResizeNearest, RealGeometriesReadOnlyTheImageOnEveryVectorWidth)
{
    const int sizes[][4] = {
        {13, 7, 40, 15}, {40, 15, 13, 7}, {64, 9, 21, 20}, {17, 5, 17, 5}, {31, 3, 50, 4}};
    for (const NearestEntry& e : nearestEntries())
        for (auto guard : {PageGuardedBuffer::Guard::After, PageGuardedBuffer::Guard::Before})
            for (const auto& size : sizes)
                PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                    const int srcWidth = size[0], srcHeight = size[1], dstWidth = size[2],
                              dstHeight = size[3];
                    const int srcPixel = e.samples == 3 ? e.dstPixelStep : e.samples;
                    const int srcStep = srcWidth * srcPixel;
                    PageGuardedBuffer source(size_t(srcStep) * srcHeight * e.width, guard);
                    const std::vector<uint8_t> bytes =
                        PrimitivesTest::randomBytes(source.size(), uint32_t(e.entry));
                    std::memcpy(source.data(), bytes.data(), bytes.size());
                    const std::vector<int32_t> rows = PrimitivesTest::offsetsOf(
                        PrimitivesTest::nearestIndices(srcHeight, dstHeight), srcStep);
                    const std::vector<int32_t> cols = PrimitivesTest::offsetsOf(
                        PrimitivesTest::nearestIndices(srcWidth, dstWidth), srcPixel);
                    ASSERT_TRUE(
                        copiesLikeThePixelLoop(e, source.data(), bytes, dstWidth, dstHeight, rows, cols))
                        << "entry " << e.entry << " " << srcWidth << "x" << srcHeight << " to " << dstWidth
                        << "x" << dstHeight << " " << paths;
                });
}

// Halving tables (every second source pixel, from pixel 0 or pixel 1) are
// copied by wide blocks that keep every second pixel of a longer load, and
// enlarging ones (each pixel twice) by blocks that repeat each pixel; a
// table whose step breaks at one pixel or between two blocks must be copied as it says, around the
// break, and a block whose load would end past the row's last pixel must not
// be taken (the source ends at an inaccessible page). Rows repeat, which the
// kernels copy from the destination row before.
TEST(ResizeNearest, HalvingRunsAndTheirBreaksGiveThePixelLoopsBytes)
{
    const int dstWidth = 64, srcWidth = 2 * dstWidth, srcHeight = 3;
    const int32_t rowIndices[] = {0, 0, 2, 1, 1};
    const int dstHeight = 5;
    for (const NearestEntry& e : nearestEntries())
        for (int start : {0, 1, 2})
            for (int broken : {-2, -1, 0, 7, 8, 15, 31, 32, 40, 63})
                PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                    const int srcPixel = e.samples == 3 ? e.dstPixelStep : e.samples;
                    const int srcStep = srcWidth * srcPixel;
                    PageGuardedBuffer source(size_t(srcStep) * srcHeight * e.width,
                                             PageGuardedBuffer::Guard::After);
                    const std::vector<uint8_t> bytes =
                        PrimitivesTest::randomBytes(source.size(), uint32_t(e.entry + broken));
                    std::memcpy(source.data(), bytes.data(), bytes.size());
                    std::vector<int32_t> rows, cols;
                    for (int32_t r : rowIndices)
                        rows.push_back(r * srcStep);
                    // start 2: enlarging by two, each source pixel taken twice.
                    for (int j = 0; j < dstWidth; ++j)
                        cols.push_back((start == 2 ? j / 2 : 2 * j + start) * srcPixel);
                    if (broken >= 0)
                        cols[size_t(broken)] = (broken % 3) * srcPixel;
                    // -2: from pixel 16 on the run steps back by one pixel, every
                    // block keeping its step of two within itself.
                    if (broken == -2)
                        for (int j = 16; j < dstWidth; ++j)
                            cols[size_t(j)] -= 2 * srcPixel;
                    ASSERT_TRUE(
                        copiesLikeThePixelLoop(e, source.data(), bytes, dstWidth, dstHeight, rows, cols))
                        << "entry " << e.entry << " from pixel " << start << ", broken at " << broken << ", "
                        << paths;
                });
}

// Rows whose every pixel follows one pattern from the first on (halving 8u
// C1: source pixel 2 j + start; enlarging 4-byte pixels by two: start + j / 2)
// are copied by tight loops that finish with a partial block; a table broken
// at one pixel must be copied as it says, the run ending before the break.
// The source's last row ends at an inaccessible page (or the first starts
// right after one) with the last pixel the table takes or one after it, so
// the run's first pixel lies at either parity of address (halving loads
// from the byte before an odd one). The widths leave every remainder kind
// after the whole blocks of 64, 32, 16 and 8. Repeated rows and a row moving
// back are among the rows.
TEST(ResizeNearest, WholeRowRunsAndTheirBreaksGiveThePixelLoopsBytes)
{
    const NearestEntry entries[] = {{5, 1, 1, 1}, {9, 1, 4, 4}, {7, 4, 1, 1}};
    const int32_t rowIndices[] = {0, 0, 2, 1, 1, 2};
    const int srcHeight = 3, dstHeight = 6;
    for (const NearestEntry& e : entries)
        for (bool halving : {true, false})
            for (int dstWidth : {128, 129, 200, 47, 191})
                for (int start : {0, 1})
                    for (int after : {0, 1})
                    for (int broken : {-1, 0, 1, 7, 8, 31, 32, 33, 63, 64, 65, 127, dstWidth - 1})
                        for (auto guard : {PageGuardedBuffer::Guard::After, PageGuardedBuffer::Guard::Before})
                            PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                                if (broken >= dstWidth)
                                    return;
                                std::vector<int32_t> index;
                                for (int j = 0; j < dstWidth; ++j)
                                    index.push_back(halving ? 2 * j + start : start + j / 2);
                                const int srcWidth = index.back() + 1 + after;
                                if (broken >= 0)
                                    index[size_t(broken)] = broken % 3;
                                const int srcStep = srcWidth * e.samples;
                                PageGuardedBuffer source(size_t(srcStep) * srcHeight * e.width, guard);
                                const std::vector<uint8_t> bytes = PrimitivesTest::randomBytes(
                                    source.size(), uint32_t(e.entry + dstWidth + broken));
                                std::memcpy(source.data(), bytes.data(), bytes.size());
                                std::vector<int32_t> rows;
                                for (int32_t r : rowIndices)
                                    rows.push_back(r * srcStep);
                                const std::vector<int32_t> cols = PrimitivesTest::offsetsOf(index, e.samples);
                                ASSERT_TRUE(copiesLikeThePixelLoop(e, source.data(), bytes, dstWidth,
                                                                   dstHeight, rows, cols))
                                    << "entry " << e.entry << (halving ? " halving" : " enlarging") << " to "
                                    << dstWidth << " from pixel " << start << ", " << after
                                    << " pixel after, broken at " << broken << ", "
                                    << paths;
                            });
}

// Runs entry `e` with the column table `index` (source pixels) over rows
// 0, 1, 1, 2, 0 of a three-row source as wide as the table needs, flush
// against an inaccessible page on the side `guard` says, and compares with
// the pixel loop.
::testing::AssertionResult windowedRowsLikeThePixelLoop(const NearestEntry& e,
                                                        const std::vector<int32_t>& index,
                                                        PageGuardedBuffer::Guard guard, uint32_t seed,
                                                        DstLayout layout = {})
{
    const int32_t rowIndices[] = {0, 1, 1, 2, 0};
    const int srcHeight = 3;
    const int srcWidth = *std::max_element(index.begin(), index.end()) + 1;
    const int srcStep = srcWidth * e.samples;
    PageGuardedBuffer source(size_t(srcStep) * srcHeight * e.width, guard);
    const std::vector<uint8_t> bytes = PrimitivesTest::randomBytes(source.size(), seed);
    std::memcpy(source.data(), bytes.data(), bytes.size());
    std::vector<int32_t> rows;
    for (int32_t r : rowIndices)
        rows.push_back(r * srcStep);
    const std::vector<int32_t> cols = PrimitivesTest::offsetsOf(index, e.samples);
    return copiesLikeThePixelLoop(e, source.data(), bytes, int(index.size()), int(rows.size()), rows, cols,
                                  layout);
}

// windowedRowsLikeThePixelLoop for every entry, table (0 to tables - 1),
// destination width, first source pixel 0 or 1, guarded side and vector
// width; destination pixel j takes source pixel start + pixel(table, j, width).
template <typename Pixel>
void everyWindowedCase(std::initializer_list<NearestEntry> entries, int tables,
                       const std::vector<int>& widths, Pixel pixel, DstLayout layout = {})
{
    for (const NearestEntry& e : entries)
        for (int table = 0; table < tables; ++table)
            for (int dstWidth : widths)
                for (int start : {0, 1})
                    for (auto guard : {PageGuardedBuffer::Guard::After, PageGuardedBuffer::Guard::Before})
                        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                            std::vector<int32_t> index;
                            for (int j = 0; j < dstWidth; ++j)
                                index.push_back(start + pixel(table, j, dstWidth));
                            ASSERT_TRUE(windowedRowsLikeThePixelLoop(
                                e, index, guard, uint32_t(e.entry + dstWidth + 7 * table + start), layout))
                                << "entry " << e.entry << " table " << table << " to " << dstWidth
                                << " from pixel " << start << ", " << paths;
                        });
}

// 4-byte pixels at ratios without a whole-row run go through 64-byte windows
// of 16 pixels: every window must stay inside the bytes the table reads, and
// blocks whose sources spread wider than a window take the blocks of eight.
TEST(ResizeNearest, WindowedBlocksOfFourBytePixelsGiveThePixelLoopsBytes)
{
    enum Table
    {
        EnlargeThreeToFour,
        ReduceFourToThree,
        Spread,
        Reversed,
        Tables
    };
    everyWindowedCase({{9, 1, 4, 4}, {7, 4, 1, 1}}, Tables, {15, 16, 17, 47, 64, 200},
                      [](int table, int j, int dstWidth) {
                          switch (table) {
                          case EnlargeThreeToFour:
                              return j * 3 / 4;
                          case ReduceFourToThree:
                              return j * 4 / 3;
                          // Every third block reaches 40 pixels back: wider than a window.
                          case Spread:
                              return 40 + j - (j % 48 == 47 ? 40 : 0);
                          default:
                              return (dstWidth - 1 - j) * 3 / 4;
                          }
                      });
}

// 8u and 16u C3 rows go through windows of 128 bytes, or 64 where every
// block fits (enlarging), 21 or 10 pixels a block (with AVX-512 VBMI):
// halving, enlarging by two and by 4:3, reversed, and with some blocks
// reaching too far back for a window, or every block (reducing by three),
// which those blocks leave to the blocks of eight or the pixel loop. The
// widths leave every remainder after the whole blocks. The source rows the
// table reads first and last start and end at an inaccessible page, so does
// the destination's last row, and one sample between destination rows must
// stay as it was: a window reading a byte too many, or a block writing one,
// faults or shows.
TEST(ResizeNearest, WindowedBlocksOfThreeSamplePixelsGiveThePixelLoopsBytes)
{
    enum Table
    {
        Halve,
        Double,
        EnlargeThreeToFour,
        Reversed,
        SomeBlocksSpread,
        ReduceByThree,
        Tables
    };
    std::vector<int> widths;
    for (int dstWidth = 105; dstWidth < 126; ++dstWidth)
        widths.push_back(dstWidth);
    everyWindowedCase({{1, 1, 3, 3}, {2, 2, 3, 3}}, Tables, widths,
                      [](int table, int j, int dstWidth) {
                          switch (table) {
                          case Halve:
                              return 2 * j;
                          case Double:
                              return j / 2;
                          case EnlargeThreeToFour:
                              return j * 3 / 4;
                          case Reversed:
                              return 2 * (dstWidth - 1 - j);
                          // Pixels 41 and 83 lie 90 pixels back: every second
                          // block of 21 or two blocks of 10 reach too far for a window.
                          case SomeBlocksSpread:
                              return 30 + 2 * j - (j % 42 == 41 ? 90 : 0);
                          default:
                              return 3 * j;
                          }
                      },
                      {1, true});
}

TEST(ResizeNearest, SixteenBitKernelsOfBothKindsGiveIdenticalBytes)
{
    const std::vector<uint8_t> source = PrimitivesTest::randomBytes(2 * 4 * 64, 3);
    const int32_t rows[3] = {0, 64, 0}, cols[5] = {12, 0, 4, 60, 8};
    for (int unsignedEntry : {2, 6, 10}) {
        const NearestEntry u = {unsignedEntry, 2, unsignedEntry == 2 ? 3 : (unsignedEntry == 6 ? 1 : 4), 3};
        const NearestEntry s = {unsignedEntry + 2, u.width, u.samples, u.dstPixelStep};
        std::vector<uint8_t> a(2 * 4 * 5 * 3, 0), b(a.size(), 0);
        callNearest(u, source.data(), a.data(), 20, 5, 3, rows, cols);
        callNearest(s, source.data(), b.data(), 20, 5, 3, rows, cols);
        EXPECT_EQ(a, b) << unsignedEntry;
        EXPECT_NE(std::vector<uint8_t>(a.size(), 0), a);
    }
}

// Nothing written, nothing read: no source and no table for an empty width
// or height, in both groups. -64 wide: as many whole window blocks as a row
// has, were it positive.
TEST(ResizeNearest, NegativeOrZeroSizesWriteAndReadNothing)
{
    for (int group : {0, 48})
        for (const NearestEntry& e : nearestEntries())
            for (auto size :
                 {std::pair<int, int>{-1, 2}, {2, -1}, {0, 2}, {2, 0}, {-5, -5}, {-64, 2}, {64, 0}}) {
                const NearestEntry entry = {e.entry + group, e.width, e.samples, e.dstPixelStep};
                GuardedBuffer dst(0, 0);
                callNearest(entry, nullptr, dst.data(), 8, size.first, size.second, nullptr, nullptr);
                EXPECT_TRUE(dst.guardsIntact()) << entry.entry;
            }
}

} // namespace
