#include "primitives/resize_kernel_table.h"

#include "guarded_buffer.h"
#include "linear_reference.h"
#include "narrow_vectors.h"
#include "page_guarded_buffer.h"
#include "resize_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace Primitives;
using namespace PrimitivesTest::LinearReference;
using PrimitivesTest::GuardedBuffer;
using PrimitivesTest::PageGuardedBuffer;

namespace {

// Element type, row weight, column weight and buffer types of each linear
// kernel pair, with its Cn and C1 vector entries.
template <typename T, typename RW, typename CW, typename B, int Cn, int C1> struct Linear
{
    using Sample = T;
    using RowWeight = RW;
    using ColumnWeight = CW;
    using Element = B;
    static constexpr int kCn = Cn, kC1 = C1;
};

using Linear8u = Linear<uint8_t, uint16_t, uint16_t, int16_t, 13, 17>;
using Linear16u = Linear<uint16_t, uint16_t, uint16_t, uint16_t, 14, 18>;
using Linear32f = Linear<float, float, float, float, 15, 19>;
using Linear16s = Linear<int16_t, int16_t, int16_t, int16_t, 16, 20>;

struct Layout
{
    const char* name;
    int pixelStep; // 1 for the one-channel entries
    int channels;
};

const Layout kLayouts[] = {{"C1", 1, 1}, {"C3", 3, 3}, {"C4", 4, 4}, {"AC4", 4, 3}};

struct Geometry
{
    const char* name;
    int srcWidth, srcHeight, dstWidth, dstHeight;
};

const Geometry kGeometries[] = {
    {"enlarging by 2", 12, 9, 24, 18},       {"reducing by 3", 33, 27, 11, 9},
    {"non-integer ratios", 17, 13, 29, 7},   {"identity", 15, 11, 15, 11},
    {"wide rows, enlarging", 40, 3, 100, 5}, {"wide rows, halving", 82, 6, 41, 3},
    {"wide rows, doubling", 40, 4, 80, 8},
};

// Storage and direction of one call: the source stored top-down or
// bottom-up (negative srcStep), the destination walked down or up.
struct Directions
{
    int srcSign;
    int dstSign;
};

template <typename T> T sampleOf(std::mt19937& rng, bool smallIntegers)
{
    if constexpr (std::is_floating_point<T>::value) {
        if (smallIntegers)
            return T(int(rng() % 2001) - 1000);
        return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng);
    } else {
        return T(rng());
    }
}

template <typename L> struct KernelCall
{
    using T = typename L::Sample;
    using B = typename L::Element;

    const Geometry& g;
    const Layout& layout;
    Directions dir;
    int entry; // the vector entry; +48 for the plain twin

    int srcPixel() const { return layout.pixelStep; }
    int dstPixel() const { return layout.pixelStep == 1 ? 1 : layout.pixelStep; }
    int rowSamples() const { return g.srcWidth * srcPixel(); }

    // The destination the kernel leaves, from `source` laid out top-down
    // with rows of rowSamples() samples, copied into memory that ends at an
    // inaccessible page; the two buffers end at one too.
    std::vector<T> resize(const std::vector<T>& source, const std::vector<T>& initial, int dstWidth,
                          int dstHeight)
    {
        const int step = rowSamples();
        PageGuardedBuffer src(source.size() * sizeof(T));
        T* srcRows = src.as<T>();
        for (int y = 0; y < g.srcHeight; ++y) {
            const int stored = dir.srcSign > 0 ? y : g.srcHeight - 1 - y;
            std::memcpy(srcRows + ptrdiff_t(stored) * step, source.data() + ptrdiff_t(y) * step,
                        size_t(step) * sizeof(T));
        }
        const T* srcRow0 = srcRows + (dir.srcSign > 0 ? 0 : ptrdiff_t(g.srcHeight - 1) * step);
        const int srcStep = dir.srcSign * step;
        auto tables = PrimitivesTest::linearTables<typename L::RowWeight>(g.srcWidth, g.srcHeight, g.dstWidth,
                                                                          g.dstHeight, srcStep, srcPixel());
        std::vector<typename L::ColumnWeight> colWeights(tables.colWeights.begin(), tables.colWeights.end());
        const size_t elements =
            size_t(std::max(dstWidth, 0)) * layout.channels + (layout.pixelStep != layout.channels);
        PageGuardedBuffer buffer0(elements * sizeof(B)), buffer1(elements * sizeof(B));

        const int dstRow = g.dstWidth * dstPixel();
        std::vector<T> dst = initial;
        T* dstRow0 = dst.data() + (dir.dstSign > 0 ? 0 : ptrdiff_t(g.dstHeight - 1) * dstRow);
        if (layout.pixelStep == 1) {
            resizeKernel<ResizeLinearC1<T, typename L::RowWeight, typename L::ColumnWeight, B>>(entry)(
                srcRow0, dstRow0, srcStep, dir.dstSign * dstRow, dstWidth, dstHeight,
                tables.rowOffsets.data(), tables.colOffsets.data(), tables.rowWeights.data(),
                colWeights.data(), buffer0.as<B>(), buffer1.as<B>());
        } else {
            resizeKernel<ResizeLinearCn<T, typename L::RowWeight, typename L::ColumnWeight, B>>(entry)(
                srcRow0, dstRow0, srcStep, dir.dstSign * dstRow, dstWidth, dstHeight,
                tables.rowOffsets.data(), tables.colOffsets.data(), tables.rowWeights.data(),
                colWeights.data(), buffer0.as<B>(), buffer1.as<B>(), layout.pixelStep, layout.channels);
        }
        return dst;
    }

    // The same destination from the formulas, sample by sample.
    std::vector<T> reference(const std::vector<T>& source, const std::vector<T>& initial)
    {
        const int step = rowSamples();
        auto tables = PrimitivesTest::linearTables<typename L::RowWeight>(g.srcWidth, g.srcHeight, g.dstWidth,
                                                                          g.dstHeight, step, srcPixel());
        const int dstRow = g.dstWidth * dstPixel();
        std::vector<T> dst = initial;
        for (int i = 0; i < g.dstHeight; ++i) {
            const T* upper = source.data() + tables.rowOffsets[size_t(i)];
            const T* lower = upper + step;
            const size_t row = dir.dstSign > 0 ? size_t(i) : size_t(g.dstHeight - 1 - i);
            for (int j = 0; j < g.dstWidth; ++j)
                for (int c = 0; c < layout.channels; ++c) {
                    const int x = tables.colOffsets[size_t(j)];
                    const B t = refPixel<T, typename L::ColumnWeight, B>(
                        upper + x, upper + x + srcPixel(), c,
                        reinterpret_cast<const typename L::ColumnWeight*>(tables.colWeights.data()), j);
                    const B b = refPixel<T, typename L::ColumnWeight, B>(
                        lower + x, lower + x + srcPixel(), c,
                        reinterpret_cast<const typename L::ColumnWeight*>(tables.colWeights.data()), j);
                    dst[row * size_t(dstRow) + size_t(j) * dstPixel() + size_t(c)] =
                        refSample<T, B>(t, b, double(tables.rowWeights[size_t(i)]));
                }
        }
        return dst;
    }
};

template <typename T>
::testing::AssertionResult sameBits(const std::vector<T>& want, const std::vector<T>& got)
{
    if (std::memcmp(want.data(), got.data(), want.size() * sizeof(T)) == 0)
        return ::testing::AssertionSuccess();
    for (size_t k = 0; k < want.size(); ++k)
        if (std::memcmp(&want[k], &got[k], sizeof(T)) != 0)
            return ::testing::AssertionFailure() << "sample " << k << ": " << +got[k] << " != " << +want[k];
    return ::testing::AssertionFailure();
}

// Every type, layout and group, enlarging, reducing and at odd ratios, with
// the source stored either way up and the destination walked either way:
// the destination equals the formulas bit for bit, so both groups agree, and
// AC4 destinations keep their fourth samples.
template <typename L> void checkLinearKernels()
{
    using T = typename L::Sample;
    std::mt19937 rng(8103);
    for (const Layout& layout : kLayouts)
        for (const Geometry& g : kGeometries)
            for (Directions dir : {Directions{1, 1}, Directions{-1, 1}, Directions{1, -1}})
                PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                    for (int group : {0, 48}) {
                        const int entry = (layout.pixelStep == 1 ? L::kC1 : L::kCn) + group;
                        KernelCall<L> run{g, layout, dir, entry};
                        std::vector<T> source(size_t(run.rowSamples()) * g.srcHeight);
                        for (auto& s : source)
                            s = sampleOf<T>(rng, false);
                        std::vector<T> initial(size_t(g.dstWidth) * run.dstPixel() * g.dstHeight);
                        for (auto& s : initial)
                            s = sampleOf<T>(rng, false);
                        ASSERT_TRUE(sameBits(run.reference(source, initial),
                                             run.resize(source, initial, g.dstWidth, g.dstHeight)))
                            << "entry " << entry << " " << layout.name << " " << g.name << " srcStep sign "
                            << dir.srcSign << " dstStep sign " << dir.dstSign << " " << paths;
                    }
                });
}

TEST(ResizeLinear, EveryEntryMatchesTheFormulasInEveryLayout)
{
    checkLinearKernels<Linear8u>();
    checkLinearKernels<Linear16u>();
    checkLinearKernels<Linear32f>();
    checkLinearKernels<Linear16s>();
}

// Equal sizes put every anchor on its own pixel with no share for the
// neighbour (or, at the last row and column, the whole share on it): the
// source comes back unchanged, 8u through the six fraction bits and back.
template <typename L> void checkIdentity()
{
    using T = typename L::Sample;
    std::mt19937 rng(1);
    const Geometry g = {"identity", 15, 11, 15, 11};
    for (const Layout& layout : kLayouts)
        for (int group : {0, 48}) {
            KernelCall<L> run{g, layout, {1, 1}, (layout.pixelStep == 1 ? L::kC1 : L::kCn) + group};
            std::vector<T> source(size_t(run.rowSamples()) * g.srcHeight);
            for (auto& s : source)
                s = sampleOf<T>(rng, true);
            std::vector<T> initial(source.size(), T(7));
            std::vector<T> want = source;
            if (layout.pixelStep != layout.channels)
                for (size_t k = 3; k < want.size(); k += 4)
                    want[k] = T(7);
            EXPECT_TRUE(sameBits(want, run.resize(source, initial, g.dstWidth, g.dstHeight)))
                << "entry " << run.entry << " " << layout.name;
        }
}

TEST(ResizeLinear, EqualSizesReproduceTheSource)
{
    checkIdentity<Linear8u>();
    checkIdentity<Linear16u>();
    checkIdentity<Linear32f>();
    checkIdentity<Linear16s>();
}

// The destination of one call of `entry` with the tables `t`, their first
// `skip` destination pixels left out, buffers of their own.
template <typename B, typename T, typename W>
std::vector<T> resizeWithTables(int entry, const Layout& layout, const T* source, int step, int dstWidth,
                                int dstHeight, const PrimitivesTest::LinearTables<W>& t, int skip = 0)
{
    std::vector<T> dst(size_t(dstWidth) * layout.pixelStep * dstHeight);
    std::vector<B> buffer0(size_t(dstWidth) * layout.channels), buffer1(buffer0.size());
    const int dstStep = dstWidth * layout.pixelStep;
    if (layout.pixelStep == 1)
        resizeKernel<ResizeLinearC1<T, W, W, B>>(entry)(
            source, dst.data(), step, dstStep, dstWidth, dstHeight, t.rowOffsets.data(),
            t.colOffsets.data() + skip, t.rowWeights.data(), t.colWeights.data() + 2 * skip, buffer0.data(),
            buffer1.data());
    else
        resizeKernel<ResizeLinearCn<T, W, W, B>>(entry)(
            source, dst.data(), step, dstStep, dstWidth, dstHeight, t.rowOffsets.data(),
            t.colOffsets.data() + skip, t.rowWeights.data(), t.colWeights.data() + 2 * skip, buffer0.data(),
            buffer1.data(), layout.pixelStep, layout.channels);
    return dst;
}

// An exact reduction by two with pixel centres aligned (every weight one
// half) is the rounded mean of each 2x2 block, which the vector kernels take
// straight from the source; 32f halving with any weights is taken straight
// from the source too. Tables that differ from that anywhere (a row or
// column weight, an anchor pixel, an anchor row moving back or by less than a
// row) must give what the walk gives: the plain twin's destination, itself
// checked against the formulas above. The source ends at an inaccessible page.
template <typename T, typename W, typename B> void checkHalvingTables(const Layout& layout, int entry)
{
    const int srcWidth = 2 * 40, srcHeight = 8, dstWidth = 40, dstHeight = 4;
    const int step = srcWidth * layout.pixelStep;
    std::mt19937 rng{uint32_t(entry)};
    PageGuardedBuffer source(size_t(step) * srcHeight * sizeof(T));
    for (int k = 0; k < step * srcHeight; ++k)
        source.as<T>()[k] = std::is_floating_point<T>::value ? T(int(rng() % 2001) - 1000) : T(rng());
    for (int change = 0; change <= 5; ++change) {
        auto t =
            PrimitivesTest::linearTables<W>(srcWidth, srcHeight, dstWidth, dstHeight, step, layout.pixelStep);
        if (change == 1)
            t.rowWeights[1] = 0;
        if (change == 2 && std::is_floating_point<W>::value)
            t.colWeights[33] = 0;
        else if (change == 2) {
            t.colWeights[2 * 33] = 16384;
            t.colWeights[2 * 33 + 1] = 0;
        }
        if (change == 3)
            t.colOffsets[33] += layout.pixelStep;
        if (change == 4)
            t.rowOffsets[2] = t.rowOffsets[0];
        if (change == 5)
            t.rowOffsets[2] = t.rowOffsets[1] + 2 * layout.pixelStep;
        EXPECT_TRUE(
            sameBits(resizeWithTables<B>(entry + 48, layout, source.as<T>(), step, dstWidth, dstHeight, t),
                     resizeWithTables<B>(entry, layout, source.as<T>(), step, dstWidth, dstHeight, t)))
            << "entry " << entry << " " << layout.name << " change " << change;
    }
}

TEST(ResizeLinear, HalvingTablesAndTheirVariantsGiveTheWalksResult)
{
    for (const Layout& layout : kLayouts) {
        checkHalvingTables<uint8_t, uint16_t, int16_t>(layout, layout.pixelStep == 1 ? 17 : 13);
        checkHalvingTables<uint16_t, uint16_t, uint16_t>(layout, layout.pixelStep == 1 ? 18 : 14);
        checkHalvingTables<float, float, float>(layout, layout.pixelStep == 1 ? 19 : 15);
    }
}

// 8u halving takes each 2x2 box straight from the source in steps of 32 or
// 64 destination samples (one channel), 4 or 21 pixels (three channels) or 8
// pixels (four channels), then a masked step or the plain loop for the rest.
// Destination widths leave every remainder after the steps that matters:
// none, one pixel, under half a step, exactly half, one more, and widths
// one short of and one past two steps. The source flush against an
// inaccessible page after it and before it, the destination ending at one;
// the vector entry against its plain twin on every vector width.
TEST(ResizeLinear, HalvingBoxesAtEveryRowWidthGiveTheWalksResult)
{
    using Guard = PageGuardedBuffer::Guard;
    std::mt19937 rng(802);
    for (const Layout& layout : {kLayouts[0], kLayouts[1], kLayouts[2]})
        for (int dstWidth :
             {1, 4, 5, 8, 9, 10, 20, 21, 22, 23, 31, 32, 33, 41, 42, 43, 63, 64, 65, 96, 97, 127, 128, 130})
            for (Guard guard : {Guard::After, Guard::Before}) {
                const int dstHeight = 3, srcWidth = 2 * dstWidth, srcHeight = 2 * dstHeight;
                const int step = srcWidth * layout.pixelStep, dstStep = dstWidth * layout.pixelStep;
                const int entry = layout.pixelStep == 1 ? 17 : 13;
                PageGuardedBuffer source(size_t(step) * srcHeight, guard);
                for (size_t k = 0; k < source.size(); ++k)
                    source.data()[k] = uint8_t(rng());
                const auto t = PrimitivesTest::linearTables<uint16_t>(srcWidth, srcHeight, dstWidth,
                                                                      dstHeight, step, layout.pixelStep);
                const auto want = resizeWithTables<int16_t>(entry + 48, layout, source.data(), step, dstWidth,
                                                            dstHeight, t);
                PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                    PageGuardedBuffer dst(want.size());
                    std::vector<int16_t> buffer0(static_cast<size_t>(dstStep)), buffer1(buffer0.size());
                    if (layout.pixelStep == 1)
                        resizeKernel<ResizeLinearC1<uint8_t, uint16_t, uint16_t, int16_t>>(entry)(
                            source.data(), dst.data(), step, dstStep, dstWidth, dstHeight,
                            t.rowOffsets.data(), t.colOffsets.data(), t.rowWeights.data(),
                            t.colWeights.data(), buffer0.data(), buffer1.data());
                    else
                        resizeKernel<ResizeLinearCn<uint8_t, uint16_t, uint16_t, int16_t>>(entry)(
                            source.data(), dst.data(), step, dstStep, dstWidth, dstHeight,
                            t.rowOffsets.data(), t.colOffsets.data(), t.rowWeights.data(),
                            t.colWeights.data(), buffer0.data(), buffer1.data(), layout.pixelStep,
                            layout.channels);
                    EXPECT_TRUE(sameBits(want, std::vector<uint8_t>(dst.data(), dst.data() + dst.size())))
                        << layout.name << " width " << dstWidth << " guard "
                        << (guard == Guard::After ? "after" : "before") << " " << paths;
                });
            }
}

// No destination row is written for a height of 0 or below, and no sample for
// a width of 0 or below; a negative size never turns into a huge count.
// Enlarging by two: the tables as built, then with the pattern broken in one
// place each (a row weight not a whole quarter, a column weight pair of
// halves at a pair's first and second pixel, an anchor moved at a pair's
// first and second pixel, an anchor row moving back or less than a row, the
// run broken in the last pair), and
// starting at pixel 0 (the first table entry left out); the vector entry
// against its plain twin, the source ending at a page.
template <typename T, typename W, typename B>
void checkDoublingTables(const Layout& layout, int entry, int srcWidth)
{
    const int srcHeight = 5, fullWidth = 2 * srcWidth, dstHeight = 2 * srcHeight;
    const int step = srcWidth * layout.pixelStep;
    std::mt19937 rng{uint32_t(entry)};
    PageGuardedBuffer source(size_t(step) * srcHeight * sizeof(T));
    for (int k = 0; k < step * srcHeight; ++k)
        source.as<T>()[k] = T(rng());
    for (int change = 0; change <= 9; ++change) {
        auto t = PrimitivesTest::linearTables<W>(srcWidth, srcHeight, fullWidth, dstHeight, step,
                                                 layout.pixelStep);
        if (change == 1)
            t.rowWeights[3] = 4000;
        if (change == 2)
            t.colWeights[2 * 33] = t.colWeights[2 * 33 + 1] = 8192;
        if (change == 9)
            t.colWeights[2 * 34] = t.colWeights[2 * 34 + 1] = 8192;
        if (change == 3)
            t.colOffsets[33] += layout.pixelStep;
        if (change == 4)
            t.colOffsets[34] -= layout.pixelStep;
        if (change == 5)
            t.rowOffsets[4] = t.rowOffsets[0];
        if (change == 6)
            t.rowOffsets[2] = t.rowOffsets[1] + 2 * layout.pixelStep;
        if (change == 7)
            t.colWeights[2 * (fullWidth - 2)] = 16384, t.colWeights[2 * (fullWidth - 2) + 1] = 0;
        const int skip = change == 8 ? 1 : 0, dstWidth = fullWidth - skip;
        const auto want =
            resizeWithTables<B>(entry + 48, layout, source.as<T>(), step, dstWidth, dstHeight, t, skip);
        const auto got =
            resizeWithTables<B>(entry, layout, source.as<T>(), step, dstWidth, dstHeight, t, skip);
        EXPECT_TRUE(sameBits(want, got))
            << "entry " << entry << " " << layout.name << " width " << srcWidth << " change " << change;
    }
}

// Source widths 40 and 64 give 39 and 63 pairs: after the blocks of 32, 16
// or 4 pairs, 7 or 3 and 15 or 3 are left.
TEST(ResizeLinear, DoublingTablesAndTheirVariantsGiveTheWalksResult)
{
    for (const Layout& layout : kLayouts)
        for (int srcWidth : {40, 64}) {
            checkDoublingTables<uint8_t, uint16_t, int16_t>(layout, layout.pixelStep == 1 ? 17 : 13,
                                                            srcWidth);
            checkDoublingTables<uint16_t, uint16_t, uint16_t>(layout, layout.pixelStep == 1 ? 18 : 14,
                                                              srcWidth);
        }
}

// Three- and four-channel 8u tables at a ratio with no exact shortcut (three
// source pixels to four) take their row pass from windows planned once per
// call, blocks of 32 or 64 buffer samples (8 or 16 four-channel pixels;
// 10 2/3 or 21 1/3 three-channel ones, so blocks end inside pixels). Destination widths 8 to
// 69 cover rows narrower than a window, one block and tails after several.
// Variants: one anchor moved by a byte (no longer whole pixels from its
// block's first), one moved to the last anchor (its block spans too much for
// a window), a left weight of 0 beside a right one below 16384 (no window
// row at all). The vector entry against its plain twin on every vector
// width, the source flush against an inaccessible page after it and before
// it.
TEST(ResizeLinear, WindowTablesAndTheirVariantsGiveTheWalksResult)
{
    using Guard = PageGuardedBuffer::Guard;
    std::mt19937 rng(413);
    for (const Layout& layout : {kLayouts[1], kLayouts[2]})
        for (int dstWidth : {8, 16, 22, 40, 69})
            for (Guard guard : {Guard::After, Guard::Before}) {
                const int srcWidth = (3 * dstWidth + 3) / 4, srcHeight = 4, dstHeight = 5;
                const int step = srcWidth * layout.pixelStep;
                PageGuardedBuffer source(size_t(step) * srcHeight, guard);
                for (int k = 0; k < step * srcHeight; ++k)
                    source.data()[k] = uint8_t(rng());
                for (int change = 0; change <= 3; ++change) {
                    auto t = PrimitivesTest::linearTables<uint16_t>(srcWidth, srcHeight, dstWidth, dstHeight,
                                                                    step, layout.pixelStep);
                    if (change == 1)
                        t.colOffsets[5] += 1;
                    if (change == 2)
                        t.colOffsets[dstWidth / 2 - 1] = t.colOffsets[size_t(dstWidth - 1)];
                    if (change == 3)
                        t.colWeights[6] = 0;
                    const auto want = resizeWithTables<int16_t>(13 + 48, layout, source.data(), step,
                                                                dstWidth, dstHeight, t);
                    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                        EXPECT_TRUE(sameBits(want, resizeWithTables<int16_t>(13, layout, source.data(), step,
                                                                             dstWidth, dstHeight, t)))
                            << layout.name << " width " << dstWidth << " guard "
                            << (guard == Guard::After ? "after" : "before") << " change " << change << " "
                            << paths;
                    });
                }
            }
}

TEST(ResizeLinear, NegativeOrZeroSizesWriteNothing)
{
    std::mt19937 rng(2);
    const Geometry g = {"small", 6, 5, 4, 3};
    for (const Layout& layout : kLayouts)
        for (int group : {0, 48})
            for (auto size : {std::pair<int, int>{4, 0}, {4, -1}, {0, 3}, {-1, 3}, {-7, -7}}) {
                KernelCall<Linear8u> run{g, layout, {1, 1}, (layout.pixelStep == 1 ? 17 : 13) + group};
                std::vector<uint8_t> source(size_t(run.rowSamples()) * g.srcHeight);
                for (auto& s : source)
                    s = uint8_t(rng());
                const std::vector<uint8_t> initial(size_t(g.dstWidth) * run.dstPixel() * g.dstHeight, 0x5A);
                EXPECT_EQ(initial, run.resize(source, initial, size.first, size.second))
                    << layout.name << " " << size.first << "x" << size.second;
            }
}

// A width of 0 or below is nothing to do: no source, table or buffer is
// read (all null here), at any height, for every entry of both groups; -100
// wide would plan a negative number of window blocks.
TEST(ResizeLinear, NoWorkForWidthZeroOrBelow)
{
    using C1 = ResizeLinearC1<uint8_t, uint16_t, uint16_t, int16_t>;
    using Cn = ResizeLinearCn<uint8_t, uint16_t, uint16_t, int16_t>;
    for (int entry = 13; entry <= 68; entry += (entry == 20 ? 41 : 1))
        for (auto [width, height] : {std::pair<int, int>{0, 3}, {-1, 3}, {-100, 3}, {0, 0}, {-100, -1}}) {
            SCOPED_TRACE(testing::Message()
                         << "entry " << entry << " width " << width << " height " << height);
            uint8_t dst[4] = {1, 2, 3, 4};
            if ((entry - 1) % 48 + 1 >= 17)
                resizeKernel<C1>(entry)(nullptr, dst, 8, 8, width, height, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
            else
                for (auto [pixelStep, channels] : {std::pair<int, int>{3, 3}, {4, 4}, {4, 3}})
                    resizeKernel<Cn>(entry)(nullptr, dst, 8, 8, width, height, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, pixelStep, channels);
            EXPECT_EQ(dst[0], 1);
        }
}

// With dstHeight 0 the first anchor row is still interpolated into the
// second buffer, and the first buffer is not touched.
TEST(ResizeLinear, HeightZeroStillInterpolatesTheFirstAnchorRow)
{
    const uint8_t source[2 * 4] = {10, 20, 30, 40, 50, 60, 70, 80};
    const int32_t rows[1] = {4}, cols[2] = {0, 2};
    const uint16_t rowWeights[1] = {0}, colWeights[4] = {8192, 8192, 0, 16384};
    for (int entry : {17, 65}) {
        int16_t first[2] = {-1, -1}, second[2] = {-1, -1};
        uint8_t dst[2] = {0, 0};
        resizeKernel<ResizeLinearC1<uint8_t, uint16_t, uint16_t, int16_t>>(entry)(
            source, dst, 4, 2, 2, 0, rows, cols, rowWeights, colWeights, first, second);
        EXPECT_EQ(-1, first[0]) << entry;
        EXPECT_EQ(55 * 64, second[0]) << entry;
        EXPECT_EQ(80 * 64, second[1]) << entry;
        EXPECT_EQ(0, dst[0]) << entry;
    }
}

} // namespace
