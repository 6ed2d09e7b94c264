/*
 * Checks the cubic interpolation passes for 8u, 16u, 32f and 16s, each in a vector and a plain
 * group, against references that redo the arithmetic one single-precision step at a time and
 * compare bit for bit. A row pass weights four taps a pixel step apart around each pixel's offset
 * and writes float sums. A column pass weights four float row buffers with one record and converts
 * the sums to the sample type. Each group's adding order and its rounding, clamping and NaN
 * handling are what the tests pin down.
 */
#include "primitives/interpolation_cubic.h"

#include "float_sample_reference.h"
#include "four_tap_harness.h"
#include "guarded_buffer.h"
#include "narrow_vectors.h"
#include "page_guarded_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace Primitives;
using PrimitivesTest::GuardedBuffer;
using PrimitivesTest::PageGuardedBuffer;
using namespace PrimitivesTest::FloatSampleReference;
namespace FourTap = PrimitivesTest::FourTap;

namespace {

// ---- references, from the sums and conversions each group promises ----------

enum class Order
{
    // Float addition is not associative, so a bit-exact check needs the order each member adds its
    // four products in. Pairs01_23 is (t0+t1)+(t2+t3), and the other pairings work the same way;
    // OneByOne is ((t0+t1)+t2)+t3.
    Pairs01_23,
    Pairs03_12,
    Pairs02_13,
    OneByOne
};

float sumOf(Order order, const float t[4])
{
    switch (order) {
    case Order::Pairs01_23:
        return add(add(t[0], t[1]), add(t[2], t[3]));
    case Order::Pairs03_12:
        return add(add(t[0], t[3]), add(t[1], t[2]));
    case Order::Pairs02_13:
        return add(add(t[0], t[2]), add(t[1], t[3]));
    default:
        return add(add(add(t[0], t[1]), t[2]), t[3]);
    }
}

// ---- the members --------------------------------------------------------------

template <typename T> struct RowPass
{
    std::string name;
    // Values read and written for each pixel; the buffer holds count × channels floats.
    int channels;
    // Samples from one tap to the next; C3 rows are tested with steps of 3 and 4.
    int pixelStep;
    // True selects the vector group's adding order and conversion in the references, false the
    // plain group's.
    bool vector;
    // A shared signature; the C3 members take the step as an extra argument and are wrapped to fit
    // it.
    std::function<void(const T*, int, const int32_t*, const float*, float*)> run;
};

template <typename T> struct ColumnPass
{
    std::string name;
    // The destination has four samples a pixel and the fourth must stay as it was; count is then
    // in pixels.
    bool ac4;
    bool vector;
    // Destination, count, the four weights, then the four row buffers in tap order.
    void (*run)(T*, int, const float*, const float*, const float*, const float*, const float*);
};

using Row1 = void (*)(const void*, int, const int32_t*, const float*, float*);

// Eight passes for each type: C1 and C4 in each group, and C3 in each group at steps 3 and 4.
template <typename T>
std::vector<RowPass<T>> rowPasses(void (*c1)(const T*, int, const int32_t*, const float*, float*),
                                  void (*c3)(const T*, int, int, const int32_t*, const float*, float*),
                                  void (*c4)(const T*, int, const int32_t*, const float*, float*),
                                  void (*c1p)(const T*, int, const int32_t*, const float*, float*),
                                  void (*c3p)(const T*, int, int, const int32_t*, const float*, float*),
                                  void (*c4p)(const T*, int, const int32_t*, const float*, float*))
{
    std::vector<RowPass<T>> passes = {{"vector C1", 1, 1, true, c1},
                                      {"vector C4", 4, 4, true, c4},
                                      {"plain C1", 1, 1, false, c1p},
                                      {"plain C4", 4, 4, false, c4p}};
    for (int step : {3, 4}) {
        const std::string s = " step " + std::to_string(step);
        passes.push_back({"vector C3" + s, 3, step, true,
                          [c3, step](const T* src, int n, const int32_t* o, const float* w, float* b) {
                              c3(src, n, step, o, w, b);
                          }});
        passes.push_back({"plain C3" + s, 3, step, false,
                          [c3p, step](const T* src, int n, const int32_t* o, const float* w, float* b) {
                              c3p(src, n, step, o, w, b);
                          }});
    }
    return passes;
}

template <typename T> struct Members;

// Pastes the type's name part into each member's name; for 8u, C3Plain becomes
// interpolationPassCubicRow8uC3Plain.
#define QUARN_CUBIC_MEMBERS(T, Name)                                                                         \
    template <> struct Members<T>                                                                            \
    {                                                                                                        \
        static std::vector<RowPass<T>> rows()                                                                \
        {                                                                                                    \
            return rowPasses<T>(                                                                             \
                interpolationPassCubicRow##Name##C1, interpolationPassCubicRow##Name##C3,                    \
                interpolationPassCubicRow##Name##C4, interpolationPassCubicRow##Name##C1Plain,               \
                interpolationPassCubicRow##Name##C3Plain, interpolationPassCubicRow##Name##C4Plain);         \
        }                                                                                                    \
        static std::vector<ColumnPass<T>> columns()                                                          \
        {                                                                                                    \
            return {{"vector", false, true, interpolationPassCubicColumn##Name},                             \
                    {"vector AC4", true, true, interpolationPassCubicColumn##Name##AC4},                     \
                    {"plain", false, false, interpolationPassCubicColumn##Name##Plain},                      \
                    {"plain AC4", true, false, interpolationPassCubicColumn##Name##AC4Plain}};               \
        }                                                                                                    \
    };

QUARN_CUBIC_MEMBERS(uint8_t, 8u)
QUARN_CUBIC_MEMBERS(uint16_t, 16u)
QUARN_CUBIC_MEMBERS(float, 32f)
QUARN_CUBIC_MEMBERS(int16_t, 16s)

#undef QUARN_CUBIC_MEMBERS

// A weight record as a caller's filter gives it: taps summing to about 1,
// the outer ones negative.
void pushWeights(std::vector<float>& w, std::mt19937& rng)
{
    // These are the cubic convolution weights with a = -0.5 at fraction f; f = 0.5 gives (-0.0625,
    // 0.5625, 0.5625, -0.0625).
    const float f = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    w.push_back(-0.5f * f * (1 - f) * (1 - f));
    w.push_back(1 - 2.5f * f * f + 1.5f * f * f * f);
    w.push_back(f * (0.5f + 2 * f - 1.5f * f * f));
    w.push_back(-0.5f * f * f * (1 - f));
}

// ---- row passes ----------------------------------------------------------------

template <typename T> void checkRowPasses()
{
    // Fixed seeds give every run the same data, so a failure reproduces.
    std::mt19937 rng(9102);
    for (const RowPass<T>& pass : Members<T>::rows())
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            // Counts 0 to 20 cover an empty row, whole groups of four and every remainder.
            for (int count = 0; count <= 20; ++count)
                for (size_t shift : {0, 1}) {
                    const int pixels = 12;
                    std::vector<T> source(size_t(pixels) * 4);
                    for (auto& s : source)
                        s = FourTap::randomSample<T>(rng);
                    std::vector<int32_t> offsets;
                    std::vector<float> weights;
                    for (int j = 0; j < count; ++j) {
                        // Anchors lie 1 to 9 pixels in. The -1 tap then reaches no lower than
                        // sample 0, and with step 4 the +2 tap reaches no higher than 11 × 4 + 3 =
                        // 47, the last of the 48 samples.
                        offsets.push_back(int32_t(1 + rng() % (pixels - 3)) * pass.pixelStep);
                        pushWeights(weights, rng);
                    }
                    // Exactly count × channels floats, starting 0 or 4 bytes past a 16-byte
                    // boundary, so a write past the last value hits canaries.
                    GuardedBuffer buffer(size_t(count) * pass.channels * 4, shift * 4);
                    pass.run(source.data(), count, offsets.data(), weights.data(), buffer.as<float>());
                    ASSERT_TRUE(buffer.guardsIntact()) << pass.name << " " << count;
                    // Vector C1 members add pixels in whole groups of four one way and the rest
                    // another; with count 10, blocked is 8, so pixels 8 and 9 use Pairs02_13.
                    const int blocked = count - count % 4;
                    for (int j = 0; j < count; ++j)
                        for (int c = 0; c < pass.channels; ++c) {
                            float t[4];
                            // Each tap is converted to float and multiplied in single precision
                            // before the group's sum.
                            for (int k = 0; k < 4; ++k)
                                t[k] = mul(
                                    float(source[size_t(offsets[size_t(j)] + (k - 1) * pass.pixelStep + c)]),
                                    weights[size_t(4 * j + k)]);
                            const Order order = !pass.vector        ? Order::OneByOne
                                                : pass.channels > 1 ? Order::Pairs03_12
                                                : j < blocked       ? Order::Pairs01_23
                                                                    : Order::Pairs02_13;
                            const float want = sumOf(order, t);
                            const float got = buffer.as<float>()[size_t(j) * pass.channels + c];
                            // memcmp instead of ==, so even a different sign of zero fails.
                            ASSERT_EQ(0, std::memcmp(&want, &got, 4))
                                << pass.name << " count " << count << " pixel " << j << " channel " << c
                                << ": " << got << " != " << want << " " << paths;
                        }
                }
        });
}

TEST(CubicRowPass, EveryMemberAddsInItsGroupsOrder)
{
    checkRowPasses<uint8_t>();
    checkRowPasses<uint16_t>();
    checkRowPasses<float>();
    checkRowPasses<int16_t>();
}

// Three-channel rows whose last pixel's +2 tap ends right before an
// inaccessible page, and weights ending at one: nothing past them is read.
template <typename T> void checkRowReadsOnlyItsTaps()
{
    std::mt19937 rng(5);
    for (const RowPass<T>& pass : Members<T>::rows())
        FourTap::runRowAgainstPages<T>(pass.channels, pass.pixelStep, rng, pass.run,
                                       [&](std::vector<float>& w, int) { pushWeights(w, rng); });
}

TEST(CubicRowPass, ReadsNothingBeyondTheLastTapOrWeight)
{
    checkRowReadsOnlyItsTaps<uint8_t>();
    checkRowReadsOnlyItsTaps<uint16_t>();
    checkRowReadsOnlyItsTaps<float>();
    checkRowReadsOnlyItsTaps<int16_t>();
}

// ---- column passes ---------------------------------------------------------------

template <typename T> void checkColumnPasses()
{
    std::mt19937 rng(9103);
    for (const ColumnPass<T>& pass : Members<T>::columns())
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            // AC4 counts are pixels, three values each, so 8 of them means 24 values.
            for (int count = 0; count <= (pass.ac4 ? 8 : 20); ++count)
                for (size_t shift : {0, 1}) {
                    std::vector<float> weights;
                    // One weight record per run, used for every value, as a column pass takes it.
                    pushWeights(weights, rng);
                    const auto run = [&](T* d, const FourTap::RowBuffers& r) {
                        pass.run(d, count, weights.data(), r[0].data(), r[1].data(), r[2].data(),
                                 r[3].data());
                    };
                    // i indexes the values written across the row buffers; for AC4, columnMatches
                    // maps sample k to value k / 4 × 3 + k % 4 and skips every fourth sample.
                    const auto want = [&](size_t i, const FourTap::RowBuffers& r) {
                        float t[4];
                        for (int k = 0; k < 4; ++k)
                            t[k] = mul(r[size_t(k)][i], weights[size_t(k)]);
                        return pass.vector ? vectorConversion<T>(sumOf(Order::Pairs01_23, t))
                                           : plainConversion<T>(sumOf(Order::OneByOne, t));
                    };
                    ASSERT_TRUE(FourTap::columnMatches<T>(pass.ac4, count, shift, rng, run, want))
                        << pass.name << " " << paths;
                }
        });
}

TEST(CubicColumnPass, EveryMemberAddsAndConvertsInItsGroupsWay)
{
    checkColumnPasses<uint8_t>();
    checkColumnPasses<uint16_t>();
    checkColumnPasses<float>();
    checkColumnPasses<int16_t>();
}

// Sums taken through the real column passes with the weights (0, 1, 0, 0),
// alone and in a run of nine (blocks of every width and a single value).
template <typename T> std::vector<T> columnResults(const ColumnPass<T>& pass, float sum)
{
    // With weights (0, 1, 0, 0) the three other products are exactly 0, so in any order the sum is
    // the second row's value, infinities and NaN included.
    const float weights[4] = {0, 1, 0, 0};
    const std::vector<float> zero(27, 0.0f), same(27, sum);
    std::vector<T> out(10, T(0));
    pass.run(out.data(), 1, weights, zero.data(), same.data(), zero.data(), zero.data());
    // A second run of nine values, or two AC4 pixels, starting one sample further on.
    pass.run(out.data() + 1, pass.ac4 ? 2 : 9, weights, zero.data(), same.data(), zero.data(), zero.data());
    if (pass.ac4) { // two AC4 pixels: channels 0 to 2 of each
        // out[0] is the single call's first value; the second call wrote out[1..3] and out[5..7]
        // and left out[4] and out[8] alone.
        out = {out[0], out[1], out[2], out[3], out[5], out[6], out[7]};
    }
    return out;
}

struct ConversionCase
{
    float sum;
    double want;
};

template <typename T> void checkConversions(const std::vector<ConversionCase>& cases)
{
    for (const ColumnPass<T>& pass : Members<T>::columns())
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            for (const ConversionCase& c : cases)
                for (T got : columnResults(pass, c.sum))
                    EXPECT_EQ(T(c.want), got) << pass.name << " sum " << c.sum << " " << paths;
        });
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The values the conversions are known by, in both groups. Sums beyond the
// 32-bit range, infinities and NaN go to the type's bound by their sign and
// to 0: a truncation of 0x80000000 never turns a huge positive sum into 0.
TEST(CubicColumnPass, ConvertsKnownSumsAndSaturatesAnySum)
{
    // Halves round up, so 2.5 gives 3 while 2.4999 gives 2; 3e9 lies beyond the 32-bit range.
    checkConversions<uint8_t>({{-0.7f, 0},
                               {254.6f, 255},
                               {300, 255},
                               {2.5f, 3},
                               {2.4999f, 2},
                               {1e12f, 255},
                               {-1e12f, 0},
                               {3e9f, 255},
                               {kInf, 255},
                               {-kInf, 0},
                               {kNaN, 0}});
    // Negative 16s sums round halves away from zero: -1.5 gives -2, but -1.3 gives -1.
    checkConversions<int16_t>({{1.5f, 2},
                               {-1.5f, -2},
                               {-1.3f, -1},
                               {-1.6f, -2},
                               {40000, 32767},
                               {-40000, -32768},
                               {1e12f, 32767},
                               {-1e12f, -32768},
                               {kInf, 32767},
                               {-kInf, -32768},
                               {kNaN, 0}});
    checkConversions<uint16_t>({{-3, 0},
                                {70000, 65535},
                                {65534.6f, 65535},
                                {1e12f, 65535},
                                {-1e12f, 0},
                                {kInf, 65535},
                                {-kInf, 0},
                                {kNaN, 0}});
}

// Sweeps of sums around every half between -4.5 and 4.5 and around the types'
// bounds, a few hundred units of the last place wide: each group matches its
// own conversion, and the groups differ only where the references say.
template <typename T> void checkConversionSweeps(const std::vector<float>& centres)
{
    std::vector<float> sums;
    for (float centre : centres) {
        // The loop starts 300 floats below the centre and takes 600 in a row, so each centre is
        // covered from 300 units of the last place below it to 299 above.
        float v = centre;
        for (int k = 0; k < 300; ++k)
            v = std::nextafter(v, -kInf);
        for (int k = 0; k < 600; ++k, v = std::nextafter(v, kInf))
            sums.push_back(v);
    }
    const float weights[4] = {0, 1, 0, 0};
    std::vector<float> zero(sums.size(), 0.0f);
    for (const ColumnPass<T>& pass : Members<T>::columns()) {
        // AC4 members are left out, since the sums are laid out as one contiguous run of values.
        if (pass.ac4)
            continue;
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            std::vector<T> out(sums.size());
            pass.run(out.data(), int(sums.size()), weights, zero.data(), sums.data(), zero.data(),
                     zero.data());
            for (size_t k = 0; k < sums.size(); ++k) {
                // The references take the sum directly, since (0, v, 0, 0) adds up to v in either
                // order.
                const T want = pass.vector ? vectorConversion<T>(sums[k]) : plainConversion<T>(sums[k]);
                ASSERT_EQ(want, out[k]) << pass.name << " sum " << sums[k] << " " << paths;
            }
        });
    }
}

TEST(CubicColumnPass, EachGroupConvertsLikeItsReferenceAroundEveryHalf)
{
    std::vector<float> halves;
    // n from -5 to 4 gives the halves -4.5 to 4.5.
    for (int n = -5; n <= 4; ++n)
        halves.push_back(float(n) + 0.5f);
    auto with = [&](std::initializer_list<float> more) {
        std::vector<float> v = halves;
        v.insert(v.end(), more);
        return v;
    };
    checkConversionSweeps<uint8_t>(with({254.5f, 255.5f}));
    checkConversionSweeps<uint16_t>(with({65534.5f, 65535.5f}));
    checkConversionSweeps<int16_t>(with({32766.5f, 32767.5f, -32767.5f, -32768.5f}));
    // Where the two conversions differ: just below a half the single-precision
    // sum rounds up to it.
    const float justBelow = 0.5f - std::ldexp(1.0f, -23);
    // Vector: (0.5 - 2^-23) + (0.5 + 2^-23) is exactly 1 in single precision, which gives 1.
    // Plain: in double the sum is about 0.99999998, which truncates to 0.
    EXPECT_EQ(1, vectorConversion<uint8_t>(justBelow));
    EXPECT_EQ(0, plainConversion<uint8_t>(justBelow));
}

TEST(CubicPasses, QuarterWeightsOnOneToFour)
{
    // Taps 1 to 4, each times 0.25, are exact, and 0.25 + 0.5 + 0.75 + 1 is 2.5 in any order, so
    // both row groups must give exactly 2.5 from taps 0 to 3 around anchor 1.
    const float quarter[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    const uint8_t row[4] = {1, 2, 3, 4};
    const int32_t anchor[1] = {1};
    for (auto pass : {interpolationPassCubicRow8uC1, interpolationPassCubicRow8uC1Plain}) {
        float value = 0;
        pass(row, 1, anchor, quarter, &value);
        EXPECT_EQ(2.5f, value);
    }
    // Four rows of 2.5 with quarter weights sum to exactly 2.5, which both conversions round up to
    // 3.
    const float rows[1] = {2.5f};
    for (auto pass : {interpolationPassCubicColumn8u, interpolationPassCubicColumn8uPlain}) {
        uint8_t out = 0;
        pass(&out, 1, quarter, rows, rows, rows, rows);
        EXPECT_EQ(3, out);
    }
}

TEST(CubicPasses, NegativeCountsWriteNothing)
{
    const float weights[4] = {0, 1, 0, 0}, rows[4] = {1, 2, 3, 4};
    const uint8_t src[8] = {};
    const int32_t offsets[1] = {1};
    for (const auto& pass : Members<uint8_t>::columns()) {
        // An empty window at offset 0 ends flush against the next guard page, so a forward write
        // faults and a backward one spoils a canary.
        GuardedBuffer d(0, 0);
        pass.run(d.data(), -3, weights, rows, rows, rows, rows);
        EXPECT_TRUE(d.guardsIntact()) << pass.name;
    }
    for (const auto& pass : Members<uint8_t>::rows()) {
        GuardedBuffer b(0, 0);
        pass.run(src, -3, offsets, weights, b.as<float>());
        EXPECT_TRUE(b.guardsIntact()) << pass.name;
    }
}

} // namespace

namespace {

// Just below these halves the single-precision sum rounds up to the next
// whole number while the double-precision one does not: the two groups' only
// differences among sums of magnitude 2^-3 to 2^3 (negative ones for 16s).
TEST(CubicColumnPass, GroupsDifferJustBelowHalves)
{
    // Take 2.5 - 2^-22. The vector group adds 0.5 + 2^-23 and reaches 3 - 2^-23, a tie between the
    // floats 3 - 2^-22 and 3 that rounds to even, 3. The plain group reaches about 2.99999986 in
    // double and gives 2.
    const float values[] = {0.5f - std::ldexp(5.0f, -25), 0.5f - std::ldexp(1.0f, -23),
                            1.5f - std::ldexp(1.0f, -23), 2.5f - std::ldexp(1.0f, -22),
                            3.5f - std::ldexp(1.0f, -22)};
    const float weights[4] = {0, 1, 0, 0}, zero[1] = {0};
    for (float v : values) {
        uint8_t u[2];
        interpolationPassCubicColumn8u(&u[0], 1, weights, zero, &v, zero, zero);
        interpolationPassCubicColumn8uPlain(&u[1], 1, weights, zero, &v, zero, zero);
        // The vector result for 8u must be exactly one above the plain one.
        EXPECT_EQ(u[1] + 1, u[0]) << v;
        // Both signs are checked for 16s; each group takes a negative sum away from zero, so the
        // magnitudes differ by one in the same way.
        for (float s : {v, -v}) {
            int16_t w[2];
            interpolationPassCubicColumn16s(&w[0], 1, weights, zero, &s, zero, zero);
            interpolationPassCubicColumn16sPlain(&w[1], 1, weights, zero, &s, zero, zero);
            EXPECT_EQ(std::abs(w[1]) + 1, std::abs(w[0])) << s;
        }
    }
}

} // namespace
