/*
 * Tests the six-tap resize border code bit for bit. Each row pass is compared with
 * borderReference, which rebuilds every output from the tap weights with edge pixels repeated. It
 * follows the addition order of the vector or plain member, on rows whose readable span ends at a
 * guarded page. The folded kernels take a region with a limited number of readable rows above and
 * pixels to the left. They are compared with the unfolded six-tap kernel run on a padded copy
 * whose outside repeats the edges. Further tests cover empty sizes, a negative left margin and a
 * row step of zero.
 */
#include "primitives/interpolation_six_tap_border.h"
#include "primitives/resize_kernel_table.h"
#include "primitives/resize_six_tap.h"
#include "primitives/resize_six_tap_border.h"

#include "float_sample_reference.h"
#include "narrow_vectors.h"
#include "page_guarded_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace Primitives;
using PrimitivesTest::PageGuardedBuffer;
using namespace PrimitivesTest::FloatSampleReference;

namespace {

// Raw bits of a float, so the comparison tells -0 from 0 and matches NaNs by their bits, which
// float == cannot.
uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, 4);
    return b;
}

// ---- border row passes ------------------------------------------------------------

template <typename T> struct BorderMember
{
    std::string name;
    // pixelStep is samples per source pixel and channels is floats written per anchor; AC4 reads 4
    // and writes 3.
    int pixelStep, channels;
    // Chooses the vector or plain summation order in borderReference.
    bool vector;
    // Arguments: source row, sample offsets of the anchors, six weights per anchor, output, anchor
    // count, pixelsLeft, row width in pixels.
    std::function<void(const T*, const int32_t*, const float*, float*, int32_t, int32_t, int32_t)> run;
};

// The C3 passes take the pixel step as an extra argument, so AC4 is the C3 pass with step 4; S is
// pasted into the member names, e.g. 8u.
#define BORDER_MEMBERS(S, T)                                                                                 \
    std::vector<BorderMember<T>>                                                                             \
    {                                                                                                        \
        {"C1", 1, 1, true, interpolationPassSixTapBorderRow##S##C1},                                         \
            {"C4", 4, 4, true, interpolationPassSixTapBorderRow##S##C4},                                     \
            {"C3", 3, 3, true,                                                                               \
             [](const T* s, const int32_t* o, const float* w, float* b, int32_t n, int32_t l, int32_t wd) {  \
                 interpolationPassSixTapBorderRow##S##C3(s, 3, o, w, b, n, l, wd);                           \
             }},                                                                                             \
            {"AC4", 4, 3, true,                                                                              \
             [](const T* s, const int32_t* o, const float* w, float* b, int32_t n, int32_t l, int32_t wd) {  \
                 interpolationPassSixTapBorderRow##S##C3(s, 4, o, w, b, n, l, wd);                           \
             }},                                                                                             \
            {"C1Plain", 1, 1, false, interpolationPassSixTapBorderRow##S##C1Plain},                          \
            {"C4Plain", 4, 4, false, interpolationPassSixTapBorderRow##S##C4Plain},                          \
            {"C3Plain", 3, 3, false,                                                                         \
             [](const T* s, const int32_t* o, const float* w, float* b, int32_t n, int32_t l, int32_t wd) {  \
                 interpolationPassSixTapBorderRow##S##C3Plain(s, 3, o, w, b, n, l, wd);                      \
             }},                                                                                             \
            {"AC4Plain", 4, 3, false,                                                                        \
             [](const T* s, const int32_t* o, const float* w, float* b, int32_t n, int32_t l, int32_t wd) {  \
                 interpolationPassSixTapBorderRow##S##C3Plain(s, 4, o, w, b, n, l, wd);                      \
             }},                                                                                             \
    }

// Only 8u, 16u and 32f member sets are defined.
template <typename T> std::vector<BorderMember<T>> borderMembers();
template <> std::vector<BorderMember<uint8_t>> borderMembers()
{
    return BORDER_MEMBERS(8u, uint8_t);
}
template <> std::vector<BorderMember<uint16_t>> borderMembers()
{
    return BORDER_MEMBERS(16u, uint16_t);
}
template <> std::vector<BorderMember<float>> borderMembers()
{
    return BORDER_MEMBERS(32f, float);
}

// The value of one channel at anchor x, written from the phase formulas.
float borderReference(bool vector, int margin, int b, int x, const float w[6],
                      const std::function<float(int)>& s, bool alignedRecord, int channels)
{
    // Each term is weight k times a pixel, through add and mul, whose order decides the last bit.
    auto ws = [&](int k, int pixel) { return mul(w[k], s(pixel)); };
    // No margin, anchor 0: taps 0 to 2 fall on pixels -2 to 0, all read as pixel 0, so their
    // weights are summed first; the vector order adds tap 5 before tap 4.
    if (margin == 0 && x == 0)
        return add(mul(add(add(w[0], w[1]), w[2]), s(0)),
                   vector ? add(add(ws(3, 1), ws(5, 3)), ws(4, 2)) : add(add(ws(3, 1), ws(4, 2)), ws(5, 3)));
    // No margin, anchor 1: taps 0 and 1 land on pixels -1 and 0, both read as pixel 0.
    if (margin == 0 && x == 1)
        return add(mul(add(w[0], w[1]), s(0)), vector
                                                   ? add(add(add(ws(2, 1), ws(3, 2)), ws(5, 4)), ws(4, 3))
                                                   : add(add(add(ws(2, 1), ws(3, 2)), ws(4, 3)), ws(5, 4)));
    // One readable pixel on the left: taps 0 and 1 at pixels -2 and -1 both read pixel -1.
    if (margin == 1 && x == 0)
        return add(mul(add(w[0], w[1]), s(-1)), vector
                                                    ? add(add(add(ws(2, 0), ws(3, 1)), ws(5, 3)), ws(4, 2))
                                                    : add(add(add(ws(2, 0), ws(3, 1)), ws(4, 2)), ws(5, 3)));
    // Taps past the right edge read pixel b - 1; here taps 4 and 5 fall on pixels b - 1 and b.
    if (x == b - 3)
        return add(mul(vector ? add(w[5], w[4]) : add(w[4], w[5]), s(b - 1)),
                   add(add(add(ws(0, b - 5), ws(1, b - 4)), ws(2, b - 3)), ws(3, b - 2)));
    // Anchor b - 2: taps 3 to 5 fall on b - 1 to b + 1.
    if (x == b - 2)
        return add(mul(vector ? add(add(w[3], w[5]), w[4]) : add(add(w[3], w[4]), w[5]), s(b - 1)),
                   add(add(ws(0, b - 4), ws(1, b - 3)), ws(2, b - 2)));
    // Anchor b - 1: taps 2 to 5 fall on b - 1 to b + 2.
    if (x == b - 1)
        return add(mul(vector ? add(add(add(w[2], w[3]), w[5]), w[4]) : add(add(add(w[2], w[3]), w[4]), w[5]),
                       s(b - 1)),
                   add(ws(0, b - 3), ws(1, b - 2)));
    // Interior anchor: tap k reads pixel x + k - 2.
    float t[6];
    for (int k = 0; k < 6; ++k)
        t[k] = ws(k, x + k - 2);
    if (!vector)
        return add(add(add(add(add(t[0], t[1]), t[2]), t[3]), t[4]), t[5]);
    // Vector passes with several channels add the six terms in pairs.
    if (channels != 1)
        return add(add(add(t[0], t[1]), add(t[2], t[3])), add(t[4], t[5]));
    // Single-channel vector passes sum even and odd taps separately, in an order that depends on
    // whether the record starts on a 16-byte boundary.
    const float e = alignedRecord ? add(add(t[0], t[4]), t[2]) : add(add(t[0], t[2]), t[4]);
    const float o = alignedRecord ? add(add(t[1], t[5]), t[3]) : add(add(t[1], t[3]), t[5]);
    return add(e, o);
}

// Every member against the phase formulas bit for bit: margins 0, 1, 2, 5 and
// -1 (none), widths from the narrowest up, anchors repeated at the edges, and
// an anchor past the last pixel that ends the pass.
template <typename T> void checkBorderPasses()
{
    std::mt19937 rng(9105);
    std::uniform_real_distribution<float> weight(-0.3f, 0.9f);
    for (const auto& m : borderMembers<T>())
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            for (int32_t pixelsLeft : {0, 1, 2, 5, -1})
                for (int b : {1, 2, 4, 5, 6, 9, 16}) {
                    // pixelsLeft maps to a readable margin: 0 and -1 give 0, 1 gives 1, 2 and 5
                    // give 2.
                    const int margin = pixelsLeft <= 0 ? 0 : (pixelsLeft == 1 ? 1 : 2);
                    // The phase formulas need at least 5 pixels with no margin and 4 with a margin
                    // of one.
                    if ((margin == 0 && b < 5) || (margin == 1 && b < 4))
                        continue;
                    SCOPED_TRACE(testing::Message()
                                 << m.name << " " << paths << " pixelsLeft " << pixelsLeft << " width " << b);
                    const int p = m.pixelStep;
                    // Readable pixels -margin .. b - 1 exactly, against a page on the right.
                    PageGuardedBuffer row(size_t((b + margin) * p) * sizeof(T));
                    // src points at pixel 0, margin pixels into the buffer, so src[-margin * p] is
                    // the first readable sample.
                    T* src = row.as<T>() + margin * p;
                    for (int k = -margin * p; k < b * p; ++k)
                        src[k] = T(std::uniform_int_distribution<int>(0, 250)(rng));
                    std::vector<int32_t> anchors;
                    // Anchor 0 and the last three appear twice; e.g. b = 5 gives
                    // 0,0,1,2,2,3,3,4,4, then b and 4, 11 in all.
                    for (int x = 0; x < b; ++x) {
                        anchors.push_back(x);
                        if (x == 0 || x >= b - 3)
                            anchors.push_back(x);
                    }
                    anchors.push_back(b); // ends the pass
                    // An anchor after the ending one must not be processed.
                    anchors.push_back(b - 1);
                    const int count = int(anchors.size());
                    std::vector<int32_t> offsets;
                    for (int x : anchors)
                        offsets.push_back(x * p);
                    // Six weights per anchor, plus spare floats to move the start onto a 16-byte
                    // boundary.
                    std::vector<float> records(size_t(6 * count + 4));
                    float* w =
                        records.data() + ((16 - reinterpret_cast<uintptr_t>(records.data()) % 16) % 16) / 4;
                    for (int k = 0; k < 6 * count; ++k)
                        w[k] = weight(rng);
                    // Output starts at -9 so positions after the ending anchor can be checked as
                    // unwritten.
                    std::vector<float> storage(size_t(m.channels * count + 8), -9.0f);
                    float* buffer =
                        storage.data() + ((16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16) / 4;
                    m.run(src, offsets.data(), w, buffer, count, pixelsLeft, b);
                    for (int j = 0; j < count; ++j)
                        for (int c = 0; c < m.channels; ++c) {
                            const float got = buffer[m.channels * j + c];
                            // The last two positions, anchor b and the one after it, must keep -9.
                            if (j >= count - 2) {
                                ASSERT_EQ(got, -9.0f) << "position " << j;
                                continue;
                            }
                            const auto s = [&](int pixel) { return float(src[pixel * p + c]); };
                            const float expected =
                                borderReference(m.vector, margin, b, anchors[size_t(j)], w + 6 * j, s,
                                                reinterpret_cast<uintptr_t>(w + 6 * j) % 16 == 0, m.channels);
                            ASSERT_EQ(bitsOf(got), bitsOf(expected)) << "position " << j << " channel " << c;
                        }
                    // Counts 0 and -1 run on the same guarded row; their output is not checked.
                    m.run(src, offsets.data(), w, buffer, 0, pixelsLeft, b);
                    m.run(src, offsets.data(), w, buffer, -1, pixelsLeft, b);
                }
        });
}

TEST(SixTapBorderPasses, PhasesFollowTheirFormulasAndReadOnlyTheReadableSpan)
{
    checkBorderPasses<uint8_t>();
    checkBorderPasses<uint16_t>();
    checkBorderPasses<float>();
}

// pixelsLeft below 0 reads nothing left of pixel 0: the row starts at an
// inaccessible page.
TEST(SixTapBorderPasses, NegativeMarginReadsNothingBeforeTheRow)
{
    PageGuardedBuffer row(8, PageGuardedBuffer::Guard::Before);
    std::memset(row.data(), 4, 8);
    const int32_t offsets[2] = {0, 1};
    // Both records weight only tap 0, which sits at pixels -2 and -1 for anchors 0 and 1; with no
    // margin these read pixel 0, giving 4 * 1.
    const float w[12] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    float out[2];
    interpolationPassSixTapBorderRow8uC1(row.data(), offsets, w, out, 2, -1, 8);
    interpolationPassSixTapBorderRow8uC1Plain(row.data(), offsets, w, out, 2, -1, 8);
    // Only the Plain call's output is checked; the first call is overwritten.
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[1], 4.0f);
}

// ---- folded-border kernels ---------------------------------------------------------

enum class Layout
{
    C1,
    C3,
    AC4,
    C4
};

int pixelStepOf(Layout l)
{
    return l == Layout::C1 ? 1 : (l == Layout::C3 ? 3 : 4);
}

// AC4 carries 4 samples per pixel, but only 3 channels are filtered.
int channelsOf(Layout l)
{
    return l == Layout::C4 ? 4 : (l == Layout::C1 ? 1 : 3);
}

// Table position by sample type: 0 for uint8_t, 1 for uint16_t, 2 otherwise, here float.
template <typename T> constexpr int typeIndex()
{
    return std::is_same<T, uint8_t>::value ? 0 : (std::is_same<T, uint16_t>::value ? 1 : 2);
}

struct Buffers
{
    // Six scratch rows, each 16-byte aligned because the base is aligned and every row length is a
    // multiple of 4 floats; e.g. 12 values give 16-float rows in 124 floats of storage.
    explicit Buffers(size_t values) : storage(6 * (values + 8) + 4)
    {
        float* p = storage.data() + ((16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16) / 4;
        for (int k = 0; k < 6; ++k)
            b[k] = p + size_t(k) * ((values + 3) / 4 * 4 + 4);
    }
    std::vector<float> storage;
    float* b[6];
};

struct Geometry
{
    int width, height; // region: pixels 0 .. width - 1, rows 0 .. height - 1
    // Readable margins to the left and above; checkFolded maps them to 0, 1 or 2.
    int32_t pixelsLeft, rowsAbove;
    // One source row anchor per output row; cols holds one column anchor per output column.
    std::vector<int32_t> rows; // anchors
    std::vector<int32_t> cols;
    int32_t oneRowSteps;
};

// The folded kernel on an image with two real rows and columns above and left
// of the region, rows below the last one behind an inaccessible page, and
// every row above y_0 - a poisoned; against resizeSixTap on a copy whose
// outside rows and columns repeat the edges. Samples small integers and
// weights eighths: both bit-exact.
template <typename T>
void checkFolded(Layout layout, const Geometry& g, bool bottomUp, bool plain, std::mt19937& rng)
{
    const int p = pixelStepOf(layout), channels = channelsOf(layout);
    // Readable rows above and pixels left, capped at the two real ones the image holds; e.g. 5
    // gives 2 and -1 gives 0.
    const int a = g.rowsAbove <= 0 ? 0 : (g.rowsAbove == 1 ? 1 : 2);
    const int m = g.pixelsLeft <= 0 ? 0 : (g.pixelsLeft == 1 ? 1 : 2);
    // Two extra columns on the left and two extra rows on top hold real data for the margins.
    const int rowLength = (g.width + 2) * p;
    const int totalRows = g.height + 2;
    std::vector<std::vector<T>> image(static_cast<size_t>(totalRows),
                                      std::vector<T>(static_cast<size_t>(rowLength)));
    for (auto& r : image)
        for (auto& s : r)
            s = T(std::uniform_int_distribution<int>(0, 200)(rng));
    // The first anchor row; y0 - a is the highest row the kernel may read.
    const int y0 = g.rows[0];
    // Stored rows: bottom-up or top-down, the last region row flush with a page.
    PageGuardedBuffer memory(size_t(totalRows * rowLength) * sizeof(T));
    T* base = memory.as<T>();
    for (int r = 0; r < totalRows; ++r) {
        // Bottom-up storage reverses row order, which makes the step negative.
        const int storedRow = bottomUp ? totalRows - 1 - r : r;
        std::vector<T> content = image[size_t(r)];
        // Image row r is region row r - 2; rows above y0 - a get NaN or values from 199 up, so any
        // read of them changes the result.
        if (r - 2 < y0 - a) // never to be read
            for (auto& s : content)
                s = std::is_floating_point<T>::value ? T(NAN) : T(199 + r);
        std::memcpy(base + size_t(storedRow * rowLength), content.data(), content.size() * sizeof(T));
    }
    const int srcStep = bottomUp ? -rowLength : rowLength;
    // origin is region pixel (0, 0), two rows down and two pixels in; bottom-up, it counts from
    // the stored end, e.g. 9 rows put it at stored row 6.
    const T* origin = base + size_t((bottomUp ? totalRows - 1 - 2 : 2) * rowLength) + 2 * p;

    // Expected through the unfolded kernel on a padded copy.
    const int pad = 4;
    // Four padding pixels per side exceed the two to the left and three to the right that six taps
    // reach.
    const int paddedWidth = g.width + 2 * pad, paddedHeight = g.height + 2 * pad;
    std::vector<T> padded(size_t(paddedWidth * paddedHeight * p));
    for (int r = 0; r < paddedHeight; ++r)
        for (int c = 0; c < paddedWidth; ++c)
            for (int ch = 0; ch < p; ++ch) {
                // Rows clamp to y0 - a .. height - 1 and columns to -m .. width - 1, so the copy
                // repeats the nearest readable sample; e.g. with y0 2 and a 1, padded row 0 takes
                // region row 1.
                const int sr = std::min(std::max(r - pad, y0 - a), g.height - 1);
                const int sc = std::min(std::max(c - pad, -m), g.width - 1);
                padded[size_t((r * paddedWidth + c) * p + ch)] =
                    image[size_t(sr + 2)][size_t((sc + 2) * p + ch)];
            }
    const int dstWidth = int(g.cols.size()), dstHeight = int(g.rows.size());
    std::vector<float> rowWeights(size_t(6 * dstHeight)), colStorage(size_t(6 * dstWidth + 4));
    float* colWeights =
        colStorage.data() + ((16 - reinterpret_cast<uintptr_t>(colStorage.data()) % 16) % 16) / 4;
    // Weights are eighths from -0.25 to 0.75 and samples integers up to 200, so every product and
    // sum is exact whatever the order.
    for (auto& x : rowWeights)
        x = float(std::uniform_int_distribution<int>(-2, 6)(rng)) / 8.0f;
    for (int k = 0; k < 6 * dstWidth; ++k)
        colWeights[k] = float(std::uniform_int_distribution<int>(-2, 6)(rng)) / 8.0f;
    std::vector<int32_t> colOffsets, paddedRows, paddedCols, rowOffsets;
    // Region offsets are in samples; the padded copy shifts each anchor by pad.
    for (int32_t x : g.cols) {
        colOffsets.push_back(x * p);
        paddedCols.push_back((x + pad) * p);
    }
    for (int32_t y : g.rows) {
        // Row offsets are in samples and carry the sign of srcStep.
        rowOffsets.push_back(y * srcStep);
        paddedRows.push_back((y + pad) * paddedWidth * p);
    }
    // Destination rows have one spare sample; both outputs start at 33, so anything the kernels
    // leave untouched must match too.
    const int dstStep = dstWidth * p + 1;
    std::vector<T> expected(size_t(dstStep * dstHeight), T(33)), got(expected);
    // Scratch rows sized for up to four samples per destination pixel.
    Buffers eb(size_t(dstWidth * 4)), gb(size_t(dstWidth * 4));
    const int ti = typeIndex<T>();
    const int sixTapType = ti; // 8u, 16u, 32f share the first three places
    // Both kernels come from resizeKernel by table index; each plain variant sits 48 entries
    // further on.
    if (layout == Layout::C1) {
        resizeKernel<ResizeSixTapC1<T>>(33 + sixTapType + (plain ? 48 : 0))(
            padded.data(), expected.data(), paddedWidth * p, dstStep, dstWidth, dstHeight, paddedRows.data(),
            paddedCols.data(), rowWeights.data(), colWeights, eb.b[0], eb.b[1], eb.b[2], eb.b[3], eb.b[4],
            eb.b[5]);
        resizeKernel<ResizeSixTapBorderC1<T>>(46 + ti + (plain ? 48 : 0))(
            origin, got.data(), srcStep, dstStep, dstWidth, dstHeight, rowOffsets.data(), colOffsets.data(),
            rowWeights.data(), colWeights, gb.b[0], gb.b[1], gb.b[2], gb.b[3], gb.b[4], gb.b[5], g.pixelsLeft,
            g.rowsAbove, g.width, g.height, g.oneRowSteps);
    } else {
        // Cn kernels take the pixel step and the channels to filter, 3 for both C3 and AC4.
        const int ch = layout == Layout::C4 ? 4 : 3;
        resizeKernel<ResizeSixTapCn<T>>(29 + sixTapType + (plain ? 48 : 0))(
            padded.data(), expected.data(), paddedWidth * p, dstStep, dstWidth, dstHeight, paddedRows.data(),
            paddedCols.data(), rowWeights.data(), colWeights, eb.b[0], eb.b[1], eb.b[2], eb.b[3], eb.b[4],
            eb.b[5], p, ch);
        resizeKernel<ResizeSixTapBorderCn<T>>(43 + ti + (plain ? 48 : 0))(
            origin, got.data(), srcStep, dstStep, dstWidth, dstHeight, rowOffsets.data(), colOffsets.data(),
            rowWeights.data(), colWeights, gb.b[0], gb.b[1], gb.b[2], gb.b[3], gb.b[4], gb.b[5], g.pixelsLeft,
            g.rowsAbove, g.width, g.height, g.oneRowSteps, p, ch);
    }
    (void)channels;
    // Byte comparison of the whole destination, spare samples included.
    ASSERT_EQ(std::memcmp(expected.data(), got.data(), expected.size() * sizeof(T)), 0);
}

template <typename T> void checkFoldedKernels()
{
    std::mt19937 rng(8109);
    // Each geometry lists width, height, pixelsLeft, rowsAbove, row anchors, column anchors and
    // oneRowSteps.
    std::vector<Geometry> geometries = {
        {8, 1, 0, 0, {0, 0, 0}, {0, 1, 3, 5, 7}, 1},                         // H = 1
        {8, 2, 2, 1, {0, 0, 1, 1}, {0, 2, 7}, 1},                            // H = 2
        {6, 7, 0, 0, {0, 0, 1, 2, 3, 4, 5, 6, 6, 6}, {0, 1, 2, 3, 4, 5}, 1}, // anchors on H - 1, one-row
                                                                             // steps
        {6, 7, 1, 1, {0, 1, 2, 3, 4, 5, 6, 6, 6}, {0, 0, 1, 2, 3, 4, 5}, 0}, // the same without
        {9, 12, 2, -1, {1, 3, 10, 11}, {1, 2, 8}, 0},                        // advances 2 and 7, rowsAbove -1
        {9, 12, 5, 2, {2, 2, 9, 11}, {0, 4, 8}, 0},                          // rowsAbove 2: real rows above
        {7, 6, 0, 1, {5, 5, 5}, {0, 3, 6}, 1},                               // y_0 = H - 1
        {7, 6, 1, 0, {4, 5}, {0, 3, 6}, 0},                                  // y_0 = H - 2
        {5, 9, -1, 1, {2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4}, 1},            // narrowest with no margin
    };
    // Every geometry, layout, storage direction and plain or vector kernel runs under each setting
    // onEveryVectorWidth provides.
    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
        for (size_t gi = 0; gi < geometries.size(); ++gi)
            for (Layout l : {Layout::C1, Layout::C3, Layout::AC4, Layout::C4})
                for (bool bottomUp : {false, true})
                    for (bool plain : {false, true}) {
                        SCOPED_TRACE(testing::Message()
                                     << paths << " geometry " << gi << " layout " << int(l)
                                     << (bottomUp ? " bottom-up" : "") << (plain ? " plain" : ""));
                        checkFolded<T>(l, geometries[gi], bottomUp, plain, rng);
                    }
    });
}

TEST(ResizeSixTapBorder, KernelsMatchTheUnfoldedKernelOnEdgeRepeatedCopies)
{
    checkFoldedKernels<uint8_t>();
    checkFoldedKernels<uint16_t>();
    checkFoldedKernels<float>();
}

// Nothing to do for a source height below 1 or a width of 0 or below: no
// table, row or buffer is touched (all null).
TEST(ResizeSixTapBorder, NoWorkForEmptySourcesOrDestinations)
{
    for (int entry : {43, 44, 45, 46, 47, 48, 91, 92, 93, 94, 95, 96})
        for (auto [width, height] : {std::pair<int, int>{0, 5}, {-1, 5}, {4, 0}, {4, -3}}) {
            uint8_t dst[4] = {1, 2, 3, 4};
            // (entry - 1) % 48 + 1 maps 91..96 back to 43..48, of which 46 and above are C1; e.g.
            // 94 gives 46.
            const bool c1 = (entry - 1) % 48 + 1 >= 46;
            if (c1)
                resizeKernel<ResizeSixTapBorderC1<uint8_t>>(entry)(
                    nullptr, dst, 8, 8, width, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, 0, 0, 8, height, 0);
            else
                resizeKernel<ResizeSixTapBorderCn<uint8_t>>(entry)(
                    nullptr, dst, 8, 8, width, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, 0, 0, 8, height, 0, 3, 3);
            // With nothing to do, dst keeps its first byte.
            EXPECT_EQ(dst[0], 1) << entry;
        }
}

// A step of 0 reads the origin row for every row: the same as a one-row image.
TEST(ResizeSixTapBorder, StepZeroRepeatsTheOriginRow)
{
    const float row[6] = {1, 2, 3, 4, 5, 6};
    const int32_t rowOffsets[2] = {0, 0}, colOffsets[2] = {0, 5};
    // Each six-weight record sums to 1 in eighths; the same records serve for rows and columns.
    alignas(16) float w[12] = {0.125f, 0.25f, 0.25f, 0.125f, 0.125f, 0.125f, 0, 0, 0.5f, 0.5f, 0, 0};
    alignas(16) float b[6][4];
    float zero[4], one[4];
    // Step 0 with source height 5 against step 6 with height 1, where every row clamps to row 0;
    // both write 2 by 2 floats with a destination step of 2.
    for (int32_t step : {0, 6}) {
        float* d = step == 0 ? zero : one;
        resizeSixTapBorder32fC1(row, d, step, 2, 2, 2, rowOffsets, colOffsets, w, w, b[0], b[1], b[2], b[3],
                                b[4], b[5], 0, 0, 6, step == 0 ? 5 : 1, 0);
    }
    EXPECT_EQ(std::memcmp(zero, one, sizeof zero), 0);
}

} // namespace
