/*
 * Tests the Lagrange cubic interpolation primitives for 8u, 16u and 32f samples: the horizontal
 * row passes, the vertical column passes and the full resize kernels built from them. The
 * reference evaluates the cubic in three fixed operation orders ("shapes"), and results are
 * compared bit for bit with the shape that a value's position in the pass implies. Members<T>
 * gathers each type's functions into RowPass and ColumnPass records behind one call signature, so
 * every check loops over all members and, through onEveryVectorWidth, over every vector width. Row
 * and column checks also run with shifted or page-guarded buffers to catch stray reads and writes.
 * Kernel tests pick resizeKernel entries from lagrangeEntry plus a group offset of 48 and check
 * identity copies and doubling midpoints.
 */
#include "primitives/interpolation_lagrange.h"
#include "primitives/resize_kernel_table.h"

#include "float_sample_reference.h"
#include "four_tap_harness.h"
#include "guarded_buffer.h"
#include "narrow_vectors.h"
#include "page_guarded_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace Primitives;
using namespace PrimitivesTest::FloatSampleReference;
namespace FourTap = PrimitivesTest::FourTap;
using PrimitivesTest::GuardedBuffer;
using PrimitivesTest::PageGuardedBuffer;

namespace {

// ---- references: the three shapes, step by step ---------------------------------

enum class Shape
{
    Vector,
    ScalarRow,
    ScalarColumn
};

// Newton forward form of the cubic through p0..p3 at positions -1, 0, 1, 2, with s = 1 + t: p0 +
// c1*d1 + c2*d2 + c3*d3, where d1..d3 are the first to third forward differences. Each shape fixes
// a different order of additions, so the float rounding, and hence the exact bits, match only the
// member that evaluates in that order. Example t = 0.5 on 0, 255, 255, 0: c1 = 1.5, c2 = 0.375, d1
// = 255, d2 = -255, d3 = 0, giving 382.5 - 95.625 = 286.875.
float lagrange(Shape shape, float t, float p0, float p1, float p2, float p3)
{
    const float c1 = add(1.0f, t);
    // c2 = t(1 + t) / 2; at t = 0 it is 0 and at t = 1 it is 1, which makes the ends reproduce p1
    // and p2.
    const float c2 = mul(mul(t, c1), 0.5f);
    // Being volatile, the divisor cannot be folded at compile time, so the scalar shapes perform a
    // real division by three, while the vector shape multiplies by a constant given by its bit
    // pattern; the two can round differently.
    volatile float three = 3.0f;
    const float c3 = shape == Shape::Vector ? mul(mul(add(t, -1.0f), bitsToFloat(0x3EAAAAAAu)), c2)
                                            : float(mul(add(t, -1.0f), c2) / three);
    const float d1 = add(p1, -p0);
    if (shape == Shape::Vector) {
        // d2 = p2 - 2p1 + p0 and d3 = p3 - 3p2 + 3p1 - p0, here reached as (p3 - 2p2) + (p1 - d2).
        const float d2 = add(add(p2, -p1), -d1);
        const float d3 = add(add(add(p3, -p2), -p2), add(p1, -d2));
        return add(add(p0, mul(c1, d1)), add(mul(c2, d2), mul(c3, d3)));
    }
    if (shape == Shape::ScalarRow) {
        const float d2 = add(add(p2, -p1), -d1);
        // The scalar row shape reaches the same d3 as p1 - 2p2 + p3 - d2 and sums the terms from
        // the highest order down to p0 last.
        const float d3 = add(add(add(add(p1, -p2), -p2), p3), -d2);
        return add(add(add(p0, mul(c3, d3)), mul(c2, d2)), mul(c1, d1));
    }
    // The scalar column shape subtracts d1 before p1 and adds p0 last of all, which is why it is
    // kept apart from the row shape.
    const float d2 = add(add(p2, -d1), -p1);
    const float d3 = add(add(add(add(p3, -d2), -p2), -p2), p1);
    return add(add(add(mul(c3, d3), mul(c2, d2)), mul(c1, d1)), p0);
}

// ---- the members ------------------------------------------------------------------

template <typename T> struct RowPass
{
    std::string name;
    int channels;
    int pixelStep; // as passed
    int readStep;  // as read: the vector passes read any step but 4 as 3
    // Whether the member is a vector pass; this, together with channels and position, selects the
    // expected shape.
    bool vector;
    // Common call form: source, pixel count, per-pixel sample offsets of the anchor p1, per-pixel
    // fractions and the float output buffer.
    std::function<void(const T*, int, const int32_t*, const float*, float*)> run;
};

template <typename T> struct ColumnPass
{
    std::string name;
    // AC4 members process three of every four samples and must leave the fourth untouched.
    bool ac4;
    bool vector;
    // Common call form: destination, count, fraction t and the four float row buffers r0..r3.
    std::function<void(T*, int, float, const float*, const float*, const float*, const float*)> run;
};

template <typename T> using RowC1 = void (*)(const T*, int, const int32_t*, const float*, float*);
template <typename T> using RowC3 = void (*)(const T*, int, int, const int32_t*, const float*, float*);
// Vector column members take t by address, while plain ones take it by value; byAddress and
// byValue bring both to the ColumnPass form.
template <typename T>
using ColumnByAddress = void (*)(T*, int, const float*, const float*, const float*, const float*,
                                 const float*);
template <typename T>
using ColumnByValue = void (*)(T*, int, float, const float*, const float*, const float*, const float*);

// Yields nine passes: four fixed C1 and C4 passes, vector C3 at steps 3, 4 and 5, and plain C3 at
// steps 3 and 4 only.
template <typename T>
std::vector<RowPass<T>> rowPasses(RowC1<T> c1, RowC3<T> c3, RowC1<T> c4, RowC1<T> c1p, RowC3<T> c3p,
                                  RowC1<T> c4p)
{
    std::vector<RowPass<T>> passes = {{"vector C1", 1, 1, 1, true, c1},
                                      {"vector C4", 4, 4, 4, true, c4},
                                      {"plain C1", 1, 1, 1, false, c1p},
                                      {"plain C4", 4, 4, 4, false, c4p}};
    for (int step : {3, 4, 5}) {
        const std::string s = " step " + std::to_string(step);
        // The lambda captures step so the three-channel signature fits the common row form;
        // readStep is 4 only for step 4, since the vector C3 passes read any other step as 3.
        passes.push_back({"vector C3" + s, 3, step, step == 4 ? 4 : 3, true,
                          [c3, step](const T* src, int n, const int32_t* o, const float* f, float* b) {
                              c3(src, n, step, o, f, b);
                          }});
        if (step != 5)
            passes.push_back({"plain C3" + s, 3, step, step, false,
                              [c3p, step](const T* src, int n, const int32_t* o, const float* f, float* b) {
                                  c3p(src, n, step, o, f, b);
                              }});
    }
    return passes;
}

// Passes the address of the lambda's own copy of t, which lives for the duration of the call.
template <typename T> ColumnPass<T> byAddress(const std::string& name, bool ac4, ColumnByAddress<T> f)
{
    return {name, ac4, true,
            [f](T* d, int n, float t, const float* r0, const float* r1, const float* r2, const float* r3) {
                f(d, n, &t, r0, r1, r2, r3);
            }};
}

template <typename T>
ColumnPass<T> byValue(const std::string& name, bool ac4, bool vector, ColumnByValue<T> f)
{
    return {name, ac4, vector, f};
}

template <typename T> struct Members;

template <> struct Members<uint8_t>
{
    static std::vector<RowPass<uint8_t>> rows()
    {
        return rowPasses<uint8_t>(interpolationPassLagrangeRow8uC1, interpolationPassLagrangeRow8uC3,
                                  interpolationPassLagrangeRow8uC4, interpolationPassLagrangeRow8uC1Plain,
                                  interpolationPassLagrangeRow8uC3Plain,
                                  interpolationPassLagrangeRow8uC4Plain);
    }
    static std::vector<ColumnPass<uint8_t>> columns()
    {
        return {byAddress<uint8_t>("vector", false, interpolationPassLagrangeColumn8u),
                byAddress<uint8_t>("vector AC4", true, interpolationPassLagrangeColumn8uAC4),
                byValue<uint8_t>("plain", false, false, interpolationPassLagrangeColumn8uPlain),
                byValue<uint8_t>("plain AC4", true, false, interpolationPassLagrangeColumn8uAC4Plain)};
    }
};

template <> struct Members<uint16_t>
{
    static std::vector<RowPass<uint16_t>> rows()
    {
        return rowPasses<uint16_t>(interpolationPassLagrangeRow16uC1, interpolationPassLagrangeRow16uC3,
                                   interpolationPassLagrangeRow16uC4, interpolationPassLagrangeRow16uC1Plain,
                                   interpolationPassLagrangeRow16uC3Plain,
                                   interpolationPassLagrangeRow16uC4Plain);
    }
    static std::vector<ColumnPass<uint16_t>> columns()
    {
        return {byAddress<uint16_t>("vector", false, interpolationPassLagrangeColumn16u),
                byAddress<uint16_t>("vector AC4", true, interpolationPassLagrangeColumn16uAC4),
                byValue<uint16_t>("plain", false, false, interpolationPassLagrangeColumn16uPlain),
                byValue<uint16_t>("plain AC4", true, false, interpolationPassLagrangeColumn16uAC4Plain)};
    }
};

template <> struct Members<float>
{
    static std::vector<RowPass<float>> rows()
    {
        return rowPasses<float>(interpolationPassLagrangeRow32fC1, interpolationPassLagrangeRow32fC3,
                                interpolationPassLagrangeRow32fC4, interpolationPassLagrangeRow32fC1Plain,
                                interpolationPassLagrangeRow32fC3Plain,
                                interpolationPassLagrangeRow32fC4Plain);
    }
    static std::vector<ColumnPass<float>> columns()
    {
        // The 32f vector AC4 member is registered with vector false, so it is expected to use the
        // scalar column shape and plain conversion throughout.
        return {byAddress<float>("vector", false, interpolationPassLagrangeColumn32f),
                byValue<float>("vector AC4 (scalar)", true, false, interpolationPassLagrangeColumn32fAC4),
                byValue<float>("plain", false, false, interpolationPassLagrangeColumn32fPlain),
                byValue<float>("plain AC4", true, false, interpolationPassLagrangeColumn32fAC4Plain)};
    }
};

// Every fifth j gives an exact edge value, alternating 0 (j = 0, 10, ...) and 0.5 (j = 5, 15,
// ...); all other j draw a uniform fraction in [0, 1).
float randomFraction(std::mt19937& rng, int j)
{
    return j % 5 == 0 ? float(j % 2) * 0.5f : std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
}

// ---- row passes -------------------------------------------------------------------

// Every pixel in the shape its position gives it: vector C1 passes use the
// vector shape for the first count - count % 4 pixels and the scalar row
// shape after them, three- and four-channel vector passes the vector shape
// throughout, plain passes the scalar row shape.
template <typename T> void checkRowPasses()
{
    std::mt19937 rng(9104);
    for (const RowPass<T>& pass : Members<T>::rows())
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            for (int count = 0; count <= 20; ++count)
                for (size_t shift : {0, 1}) {
                    // Twelve pixels of up to five samples each (60 samples) cover the widest step:
                    // anchors lie at pixels 1..9, so p0 starts at pixel 0 and p3 ends at pixel 11,
                    // and the last sample index is at most 11*5 + 4 = 59.
                    const int pixels = 12;
                    std::vector<T> source(size_t(pixels) * 5);
                    for (auto& s : source)
                        s = FourTap::randomSample<T>(rng);
                    std::vector<int32_t> offsets;
                    std::vector<float> fractions;
                    for (int j = 0; j < count; ++j) {
                        // Offsets are in samples, not pixels, so the pixel index is scaled by the
                        // step the pass actually reads with.
                        offsets.push_back(int32_t(1 + rng() % (pixels - 3)) * pass.readStep);
                        fractions.push_back(randomFraction(rng, j));
                    }
                    // The buffer holds exactly count * channels floats, and its second argument is
                    // shift * 4, so each count runs with two destination placements four bytes
                    // apart.
                    GuardedBuffer buffer(size_t(count) * pass.channels * 4, shift * 4);
                    pass.run(source.data(), count, offsets.data(), fractions.data(), buffer.as<float>());
                    // The guards detect writes beyond the count * channels floats, including the
                    // tail past the last full block of four.
                    ASSERT_TRUE(buffer.guardsIntact()) << pass.name << " " << count;
                    // Example: count 7 gives blocked 4, so a vector C1 pass should produce pixels
                    // 0..3 in the vector shape and pixels 4..6 in the scalar row shape.
                    const int blocked = count - count % 4;
                    for (int j = 0; j < count; ++j) {
                        const Shape shape = !pass.vector                       ? Shape::ScalarRow
                                            : pass.channels > 1 || j < blocked ? Shape::Vector
                                                                               : Shape::ScalarRow;
                        for (int c = 0; c < pass.channels; ++c) {
                            const T* a = source.data() + offsets[size_t(j)] + c;
                            const int s = pass.readStep;
                            const float want = lagrange(shape, fractions[size_t(j)], float(a[-s]),
                                                        float(a[0]), float(a[s]), float(a[2 * s]));
                            const float got = buffer.as<float>()[size_t(j) * pass.channels + c];
                            // The comparison is bitwise, so a result that differs only in
                            // rounding, or a -0 where +0 is expected, fails.
                            ASSERT_EQ(0, std::memcmp(&want, &got, 4))
                                << pass.name << " count " << count << " pixel " << j << " channel " << c
                                << ": " << got << " != " << want << " " << paths;
                        }
                    }
                }
        });
}

TEST(LagrangeRowPass, EveryMemberEvaluatesInItsShape)
{
    checkRowPasses<uint8_t>();
    checkRowPasses<uint16_t>();
    checkRowPasses<float>();
}

// Three-channel rows whose last pixel's p3 ends right before an inaccessible
// page, and fraction tables ending at one, in both groups.
template <typename T> void checkRowReadsOnlyItsPixels()
{
    std::mt19937 rng(6);
    // The fraction generator is handed to the harness so the edge fractions 0 and 0.5 also appear
    // at the ends of the tables it builds.
    for (const RowPass<T>& pass : Members<T>::rows())
        FourTap::runRowAgainstPages<T>(
            pass.channels, pass.readStep, rng, pass.run,
            [&](std::vector<float>& f, int j) { f.push_back(randomFraction(rng, j)); });
}

TEST(LagrangeRowPass, ReadsNothingBeyondTheLastPixelOrFraction)
{
    checkRowReadsOnlyItsPixels<uint8_t>();
    checkRowReadsOnlyItsPixels<uint16_t>();
    checkRowReadsOnlyItsPixels<float>();
}

// ---- column passes ------------------------------------------------------------------

// Contiguous vector passes: the first count - count % 4 values in the vector
// shape, converted the vector way, the rest in the scalar column shape,
// converted the plain way; AC4 vector passes likewise over the 3n values with
// m the largest multiple of 4 not above 3n; plain passes and the 32f AC4 pass
// in the scalar column shape throughout. Fourth AC4 samples stay as they were.
template <typename T> void checkColumnPasses()
{
    std::mt19937 rng(9105);
    for (const ColumnPass<T>& pass : Members<T>::columns())
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            // AC4 runs cover at most 8 pixels (24 values), enough to cross several blocks of four;
            // contiguous runs go to 20.
            for (int count = 0; count <= (pass.ac4 ? 8 : 20); ++count)
                for (size_t shift : {0, 1}) {
                    // Using count + 1 makes t exactly 0.5 at counts 4 and 14, and exactly 0 at
                    // counts 9 and 19.
                    const float t = randomFraction(rng, count + 1);
                    // For AC4, the block boundary applies to the packed 3n values. Example: count
                    // 5 gives 15 values, so values 0..11 are vector-shaped and values 12..14 are
                    // scalar.
                    const size_t values = size_t(count) * (pass.ac4 ? 3 : 1), blocked = values - values % 4;
                    const auto run = [&](T* d, const FourTap::RowBuffers& r) {
                        pass.run(d, count, t, r[0].data(), r[1].data(), r[2].data(), r[3].data());
                    };
                    const auto want = [&](size_t i, const FourTap::RowBuffers& r) {
                        const bool vectorShaped = pass.vector && i < blocked;
                        const float v = lagrange(vectorShaped ? Shape::Vector : Shape::ScalarColumn, t,
                                                 r[0][i], r[1][i], r[2][i], r[3][i]);
                        // Vector-shaped values must also use the vector conversion to T, and the
                        // scalar tail must use the plain one; mixing them up can change the
                        // rounding or clamping of the stored sample.
                        return vectorShaped ? vectorConversion<T>(v) : plainConversion<T>(v);
                    };
                    ASSERT_TRUE(FourTap::columnMatches<T>(pass.ac4, count, shift, rng, run, want))
                        << pass.name << " " << paths;
                }
        });
}

TEST(LagrangeColumnPass, EveryMemberEvaluatesAndConvertsInItsShape)
{
    checkColumnPasses<uint8_t>();
    checkColumnPasses<uint16_t>();
    checkColumnPasses<float>();
}

// Sums through the real column passes with t = 0 and the other rows 0, in
// blocks of four (vector-shaped in the vector group) and alone (scalar).
template <typename T> std::vector<T> columnOf(const ColumnPass<T>& pass, float sum, int count)
{
    // With t = 0, c1 is 1 and c2 is 0, so for finite sums the column value is exactly r1; a NaN r1
    // makes every difference NaN and the result NaN.
    std::vector<float> zero(16, 0.0f), ones(16, sum);
    std::vector<T> out(16, T(0));
    // The 16-element buffers bound count at 16; a count of 16 runs four vector blocks, 4 exactly
    // one block and 1 only the scalar tail.
    pass.run(out.data(), count, 0.0f, zero.data(), ones.data(), zero.data(), zero.data());
    return out;
}

// Overshoot and sums beyond any range: to the type's bound by their sign,
// NaN to 0, in both groups and both shapes.
TEST(LagrangeColumnPass, SaturatesOvershootAndAnySum)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& pass : Members<uint8_t>::columns()) {
        if (pass.ac4)
            continue;
        for (int count : {16, 4, 1}) {
            EXPECT_EQ(255, columnOf(pass, 1e12f, count)[0]) << pass.name << " " << count;
            EXPECT_EQ(0, columnOf(pass, -1e12f, count)[0]) << pass.name << " " << count;
            EXPECT_EQ(0, columnOf(pass, nan, count)[0]) << pass.name << " " << count;
            // 3e9 lies beyond the signed 32-bit range while fitting in unsigned 32 bits, so it
            // must still saturate to 255 rather than wrap.
            EXPECT_EQ(255, columnOf(pass, 3e9f, count)[0]) << pass.name << " " << count;
        }
    }
    for (const auto& pass : Members<uint16_t>::columns()) {
        if (pass.ac4)
            continue;
        for (int count : {16, 4, 1}) {
            EXPECT_EQ(65535, columnOf(pass, 1e12f, count)[0]) << pass.name << " " << count;
            EXPECT_EQ(0, columnOf(pass, -1e12f, count)[0]) << pass.name << " " << count;
            EXPECT_EQ(0, columnOf(pass, nan, count)[0]) << pass.name << " " << count;
        }
    }
    // 0, 255, 255, 0 at t = 0.5 is 286.875; 255, 0, 0, 255 is -31.875.
    const uint8_t up[4] = {0, 255, 255, 0}, down[4] = {255, 0, 0, 255};
    const float half[1] = {0.5f};
    // Offset 1 places p1 at up[1], so p0..p3 are the four stored samples.
    const int32_t anchor[1] = {1};
    for (const auto& pass : Members<uint8_t>::rows()) {
        if (pass.channels != 1)
            continue;
        float a = 0, b = 0;
        // A count of 1 leaves vector C1 passes without a full block, so both C1 members reach the
        // same scalar row result here; both values are exact in float.
        pass.run(up, 1, anchor, half, &a);
        pass.run(down, 1, anchor, half, &b);
        EXPECT_EQ(286.875f, a) << pass.name;
        EXPECT_EQ(-31.875f, b) << pass.name;
        for (const auto& column : Members<uint8_t>::columns()) {
            if (column.ac4)
                continue;
            const float zero[1] = {0};
            const float ra[1] = {a}, rb[1] = {b};
            // The destination starts at 7, so a member that wrote nothing would fail both checks.
            uint8_t out[2] = {7, 7};
            column.run(&out[0], 1, 0.0f, zero, ra, zero, zero);
            column.run(&out[1], 1, 0.0f, zero, rb, zero, zero);
            EXPECT_EQ(255, out[0]) << column.name;
            EXPECT_EQ(0, out[1]) << column.name;
        }
    }
}

// ---- kernels --------------------------------------------------------------------

template <typename T> constexpr int lagrangeEntry()
{
    // Picks the base resizeKernel entry for the sample type; callers add 3 for the single-channel
    // kernel and 48 for the second group.
    return std::is_same<T, uint8_t>::value ? 37 : std::is_same<T, uint16_t>::value ? 38 : 39;
}

// With fractions 0 and anchors one in, the destination is the source from
// its second row and column, in every type, layout and group (integer
// samples, so 32f is exact too), the source ending at an inaccessible page.
template <typename T> void checkIdentity()
{
    std::mt19937 rng(8112);
    struct Layout
    {
        int pixelStep, channels;
    };
    const int width = 12, height = 9, dstWidth = width - 3, dstHeight = height - 3;
    // Layout {4, 3} is four-sample pixels with three channels, so each pixel's fourth destination
    // sample must keep its initial 7.
    for (Layout layout : {Layout{1, 1}, Layout{3, 3}, Layout{4, 4}, Layout{4, 3}})
        for (int group : {0, 48})
            PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                const int step = width * layout.pixelStep;
                // The source ends right at the page end, and the last destination pixel's p3 sits
                // at row 8, column 11, the final pixel, so any read past it faults.
                PageGuardedBuffer src(size_t(step) * height * sizeof(T));
                for (int k = 0; k < step * height; ++k)
                    src.as<T>()[k] = T(rng() % 256);
                std::vector<int32_t> rows, cols;
                for (int i = 0; i < dstHeight; ++i)
                    rows.push_back((i + 1) * step);
                for (int j = 0; j < dstWidth; ++j)
                    cols.push_back((j + 1) * layout.pixelStep);
                const std::vector<float> rowFractions(size_t(dstHeight), 0.0f),
                    colFractions(size_t(dstWidth), 0.0f);
                const int dstRow = dstWidth * layout.pixelStep;
                // want starts as a copy of dst, so samples that no channel writes are expected to
                // stay 7.
                std::vector<T> dst(size_t(dstRow) * dstHeight, T(7)), want = dst;
                for (int i = 0; i < dstHeight; ++i)
                    for (int j = 0; j < dstWidth; ++j)
                        for (int c = 0; c < layout.channels; ++c)
                            want[size_t(i) * dstRow + size_t(j) * layout.pixelStep + c] =
                                src.as<T>()[(i + 1) * step + (j + 1) * layout.pixelStep + c];
                // Four row buffers of dstWidth * 4 floats each, enough for a row pass of up to
                // four samples per pixel.
                std::vector<float> b(size_t(dstWidth) * 4 * 4);
                float* buffers[4] = {&b[0], &b[size_t(dstWidth) * 4], &b[size_t(dstWidth) * 8],
                                     &b[size_t(dstWidth) * 12]};
                // Single-channel images use the C1 kernel signature at entry + 3; all other
                // layouts take the pixel step and channel count as extra arguments.
                if (layout.pixelStep == 1)
                    resizeKernel<ResizeCubicC1<T>>(lagrangeEntry<T>() + 3 + group)(
                        src.as<T>(), dst.data(), step, dstRow, dstWidth, dstHeight, rows.data(), cols.data(),
                        rowFractions.data(), colFractions.data(), buffers[0], buffers[1], buffers[2],
                        buffers[3]);
                else
                    resizeKernel<ResizeCubicCn<T>>(lagrangeEntry<T>() + group)(
                        src.as<T>(), dst.data(), step, dstRow, dstWidth, dstHeight, rows.data(), cols.data(),
                        rowFractions.data(), colFractions.data(), buffers[0], buffers[1], buffers[2],
                        buffers[3], layout.pixelStep, layout.channels);
                ASSERT_EQ(0, std::memcmp(want.data(), dst.data(), dst.size() * sizeof(T)))
                    << "pixel step " << layout.pixelStep << " channels " << layout.channels << " entry +"
                    << group << " " << paths;
            });
}

TEST(ResizeCubicLagrange, ZeroFractionsCopyTheSourceFromItsSecondRowAndColumn)
{
    checkIdentity<uint8_t>();
    checkIdentity<uint16_t>();
    checkIdentity<float>();
}

// Doubling a row with fractions alternating 0 and 0.5: between p1 and p2 the
// value is (-p0 + 9 p1 + 9 p2 - p3) / 16 rounded half up; at a step edge
// (0, 0, 255, 255) that is 127.5, stored as 128.
TEST(ResizeCubicLagrange, DoublingGivesTheFourPointMidpoints)
{
    const uint8_t row[8] = {0, 0, 0, 255, 255, 255, 10, 200};
    // Three identical rows above and below the anchor row.
    std::vector<uint8_t> image(4 * 8);
    for (int y = 0; y < 4; ++y)
        std::copy(row, row + 8, image.begin() + 8 * y);
    // Offset 8 anchors on image row 1, so rows 0..3 feed p0..p3; with identical rows and row
    // fraction 0, the column pass passes the row result through unchanged.
    const int32_t rows[1] = {8};
    const float rowFractions[1] = {0.0f};
    // Each anchor column appears twice, at t = 0 (the sample itself) and at t = 0.5 (the midpoint
    // toward the next column).
    const int32_t cols[6] = {1, 1, 2, 2, 3, 3};
    const float colFractions[6] = {0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f};
    // 40 and 88 are lagrangeEntry<uint8_t>() + 3, the 8u C1 kernel, without and with the group
    // offset of 48.
    for (int entry : {40, 88}) {
        std::vector<float> b(4 * 8);
        uint8_t dst[6] = {};
        resizeKernel<ResizeCubicC1<uint8_t>>(entry)(image.data(), dst, 8, 6, 6, 1, rows, cols, rowFractions,
                                                    colFractions, &b[0], &b[8], &b[16], &b[24]);
        EXPECT_EQ(0, dst[0]) << entry;
        EXPECT_EQ(0, dst[1]) << entry; // (-0 + 0 + 0 - 255) / 16 < 0
        EXPECT_EQ(0, dst[2]) << entry;
        EXPECT_EQ(128, dst[3]) << entry; // 127.5
        EXPECT_EQ(255, dst[4]) << entry;
        EXPECT_EQ(255, dst[5]) << entry; // (0 + 9 * 255 * 2 - 255) / 16 = 270.9, clamped
    }
}

} // namespace

namespace {

// For integer samples t = 0 gives p1 and t = 1 gives p2 exactly, in every
// row pass and shape.
template <typename T> void checkEndsReproduceSamples()
{
    std::mt19937 rng(11);
    for (const RowPass<T>& pass : Members<T>::rows())
        for (float t : {0.0f, 1.0f}) {
            // Count 9 gives blocked 8 in vector C1 passes, so eight pixels take the vector shape
            // and one the scalar row shape.
            const int count = 9, pixels = 14;
            std::vector<T> source(size_t(pixels) * 5);
            for (auto& s : source)
                s = T(rng());
            std::vector<int32_t> offsets;
            for (int j = 0; j < count; ++j)
                offsets.push_back(int32_t(1 + rng() % (pixels - 3)) * pass.readStep);
            // At t = 1 the coefficients are c1 = 2, c2 = 1 and c3 = 0, and p0 + 2(p1 - p0) + (p2 -
            // 2p1 + p0) reduces to p2.
            const std::vector<float> fractions(size_t(count), t);
            std::vector<float> buffer(size_t(count) * pass.channels);
            pass.run(source.data(), count, offsets.data(), fractions.data(), buffer.data());
            for (int j = 0; j < count; ++j)
                for (int c = 0; c < pass.channels; ++c)
                    ASSERT_EQ(float(source[size_t(offsets[size_t(j)] + (t == 0 ? 0 : pass.readStep) + c)]),
                              buffer[size_t(j) * pass.channels + c])
                        << pass.name << " t " << t << " pixel " << j;
        }
}

TEST(LagrangeRowPass, FractionsZeroAndOneReproduceTheMiddleSamples)
{
    checkEndsReproduceSamples<uint8_t>();
    checkEndsReproduceSamples<uint16_t>();
}

} // namespace
