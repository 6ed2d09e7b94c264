/*
 * Checks the six-tap weight generator and the six-tap row and column passes of each sample type
 * bit for bit against references that spell out each member's floating-point summation order,
 * using add and mul from float_sample_reference.h. SIX_TAP_ROWS and SIX_TAP_COLUMNS list the
 * members per type, wrapping each function in a lambda with one signature. Each member is tagged
 * with its layout and whether it belongs to the vector or the plain group. Column tests also pin
 * the float-to-integer conversions: clamping, NaN, and the exact sums where the two groups round
 * apart. Guard-page tests confirm reads stop at what each position needs.
 */
#include "primitives/interpolation_six_tap.h"
#include "primitives/six_tap_weights.h"

#include "float_sample_reference.h"
#include "narrow_vectors.h"
#include "page_guarded_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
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

uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, 4);
    return b;
}

// ---- six-tap weights ------------------------------------------------------------

TEST(SixTapWeights, TableFollowsTheLanczosWindow)
{
    const double pi = 3.14159265358979323846;
    // Entry n is sampled at distance n / 100: the sinc kernel times a sinc window three times
    // wider. Entries 300 to 303 are expected to be zero.
    auto sinc = [&](double t) { return t == 0 ? 1.0 : std::sin(pi * t) / (pi * t); };
    for (int n = 0; n < 304; ++n) {
        const double expected = n < 300 ? sinc(n / 100.0) * sinc(n / 300.0) : 0.0;
        EXPECT_NEAR(sixTapWeightTable[n], expected, 1e-7) << n;
    }
}

TEST(SixTapWeights, ExampleRecordsAndSymmetry)
{
    // Offsets 0, 0.25, 0.5 and 0.75 give four six-weight records. Offset 0 puts all weight on the
    // third tap, and 0.5 gives a record symmetric about its middle.
    alignas(16) float offsets[4] = {0.0f, 0.25f, 0.5f, 0.75f};
    alignas(16) float w[24];
    sixTapWeights(offsets, 4, w, sixTapWeightTable);
    const double expected[3][6] = {{0, 0, 1, 0, 0, 0},
                                   {0.030112, -0.133275, 0.892771, 0.271011, -0.067997, 0.007378},
                                   {0.024457, -0.135870, 0.611413, 0.611413, -0.135870, 0.024457}};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(w[6 * j + k], expected[j][k], 1e-6) << j << " " << k;
    // The fourth record, for 0.75, must be the second record (0.25) reversed.
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(w[18 + k], expected[1][5 - k], 1e-6) << k;

    // x and 1 - x give each other's records reversed, to the last places.
    for (int step = 0; step <= 100; ++step) {
        // Each x is paired with 1 - x, e.g. 0.3 with 0.7, and the two records are compared end to
        // end.
        const float x[2] = {float(step) / 100.0f, 1.0f - float(step) / 100.0f};
        alignas(16) float r[12];
        sixTapWeights(x, 2, r, sixTapWeightTable);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(r[k], r[6 + 5 - k], 2e-6) << step << " " << k;
    }
}

// Distances of 3 and more read T[300] and T[301] and nothing beyond: a table
// of 302 values against an inaccessible page. A count of 0 writes nothing; a
// lone record needs no alignment.
TEST(SixTapWeights, TableReadsStopAtThreePixelsAndCountsAreKept)
{
    // Only entries 0 to 301 are copied into the guarded buffer, so reading entry 302 faults.
    PageGuardedBuffer table(302 * sizeof(float));
    std::memcpy(table.data(), sixTapWeightTable, 302 * sizeof(float));
    PageGuardedBuffer out(6 * sizeof(float) + 4);
    const float far[1] = {40.0f};
    // Placed 4 bytes into the buffer, so the record does not share the buffer start's alignment.
    float* record = reinterpret_cast<float*>(out.data() + 4);
    sixTapWeights(far, 1, record, table.as<float>());
    float r[6];
    std::memcpy(r, record, sizeof r);
    EXPECT_TRUE(std::isnan(r[0])); // every distance clamped to 3: the sum is 0
    // Filled with a marker, so after a count-0 call every byte must still hold it.
    std::memset(out.data(), 0x5A, out.size());
    sixTapWeights(far, 0, record, table.as<float>());
    for (size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(out.data()[k], 0x5A);
}

// ---- passes: references written from the orders ---------------------------------

enum class Kind
{
    // One tap per sample, pixels one sample apart.
    RowC1,
    // Three packed samples per pixel.
    RowC3,
    // Three channels out of four-sample pixels, through the C3 function with step 4.
    RowAC4,
    // All four channels of four-sample pixels.
    RowC4
};

template <typename T> struct RowMember
{
    std::string name;
    Kind kind;
    // Selects which summation order rowReference expects for this member.
    bool vector;
    // Arguments are source, anchor offsets in samples, six-float records, output and count. The
    // macro passes count as uint32_t to vector members and as int to plain ones.
    std::function<void(const T*, const int32_t*, const float*, float*, int)> run;
};

// Builds the eight members of one type. AC4 is the C3 function called with pixel step 4, so it has
// no function of its own.
#define SIX_TAP_ROWS(S, T)                                                                                   \
    std::vector<RowMember<T>>                                                                                \
    {                                                                                                        \
        {"Row" #S "C1", Kind::RowC1, true,                                                                   \
         [](const T* s, const int32_t* o, const float* w, float* b, int n) {                                 \
             interpolationPassSixTapRow##S##C1(s, o, w, b, uint32_t(n));                                     \
         }},                                                                                                 \
            {"Row" #S "C3", Kind::RowC3, true,                                                               \
             [](const T* s, const int32_t* o, const float* w, float* b, int n) {                             \
                 interpolationPassSixTapRow##S##C3(s, 3, o, w, b, uint32_t(n));                              \
             }},                                                                                             \
            {"Row" #S "AC4", Kind::RowAC4, true,                                                             \
             [](const T* s, const int32_t* o, const float* w, float* b, int n) {                             \
                 interpolationPassSixTapRow##S##C3(s, 4, o, w, b, uint32_t(n));                              \
             }},                                                                                             \
            {"Row" #S "C4", Kind::RowC4, true,                                                               \
             [](const T* s, const int32_t* o, const float* w, float* b, int n) {                             \
                 interpolationPassSixTapRow##S##C4(s, o, w, b, uint32_t(n));                                 \
             }},                                                                                             \
            {"Row" #S "C1Plain", Kind::RowC1, false, interpolationPassSixTapRow##S##C1Plain},                \
            {"Row" #S "C3Plain", Kind::RowC3, false,                                                         \
             [](const T* s, const int32_t* o, const float* w, float* b, int n) {                             \
                 interpolationPassSixTapRow##S##C3Plain(s, 3, o, w, b, n);                                   \
             }},                                                                                             \
            {"Row" #S "AC4Plain", Kind::RowAC4, false,                                                       \
             [](const T* s, const int32_t* o, const float* w, float* b, int n) {                             \
                 interpolationPassSixTapRow##S##C3Plain(s, 4, o, w, b, n);                                   \
             }},                                                                                             \
            {"Row" #S "C4Plain", Kind::RowC4, false, interpolationPassSixTapRow##S##C4Plain},                \
    }

template <typename T> std::vector<RowMember<T>> rowMembers();
template <> std::vector<RowMember<uint8_t>> rowMembers()
{
    return SIX_TAP_ROWS(8u, uint8_t);
}
template <> std::vector<RowMember<uint16_t>> rowMembers()
{
    return SIX_TAP_ROWS(16u, uint16_t);
}
template <> std::vector<RowMember<int16_t>> rowMembers()
{
    return SIX_TAP_ROWS(16s, int16_t);
}
template <> std::vector<RowMember<float>> rowMembers()
{
    return SIX_TAP_ROWS(32f, float);
}

int pixelStepOf(Kind kind)
{
    // Distance in samples between taps. AC4 and C4 both step four samples.
    return kind == Kind::RowC1 ? 1 : (kind == Kind::RowC3 ? 3 : 4);
}

int valuesPerPosition(Kind kind)
{
    // Values written per position: three for C3 and AC4, four for C4.
    return kind == Kind::RowC1 ? 1 : (kind == Kind::RowC4 ? 4 : 3);
}

// The value a member writes for one channel of one position.
float rowReference(Kind kind, bool vector, const float t[6], bool recordAligned)
{
    // Plain C1 sums the six products from tap 5 down to tap 0; every other plain member sums from
    // tap 0 up, as one running sum.
    if (!vector) {
        if (kind == Kind::RowC1)
            return add(add(add(add(add(t[5], t[4]), t[3]), t[2]), t[1]), t[0]);
        return add(add(add(add(add(t[0], t[1]), t[2]), t[3]), t[4]), t[5]);
    }
    // Vector C1 sums the even taps and the odd taps separately, in an order that depends on
    // whether the position's record is on a 16-byte boundary, then adds the two sums.
    if (kind == Kind::RowC1) {
        const float e = recordAligned ? add(add(t[0], t[4]), t[2]) : add(add(t[0], t[2]), t[4]);
        const float o = recordAligned ? add(add(t[1], t[5]), t[3]) : add(add(t[1], t[3]), t[5]);
        return add(e, o);
    }
    // Other vector members add the pairs (0,1) and (2,3), then add pair (4,5) to that sum.
    return add(add(add(t[0], t[1]), add(t[2], t[3])), add(t[4], t[5]));
}

template <typename T> T randomSample(std::mt19937& rng)
{
    // Integers span the type's whole range, and floats stay within [-300, 300).
    if constexpr (std::is_floating_point<T>::value)
        return std::uniform_real_distribution<float>(-300.0f, 300.0f)(rng);
    else
        return T(std::uniform_int_distribution<int>(std::numeric_limits<T>::min(),
                                                    std::numeric_limits<T>::max())(rng));
}

// Every row member against its reference bit for bit, counts 0 to 20, record
// arrays on a 16-byte boundary and 8 bytes past one, on every vector width.
template <typename T> void checkRowPasses()
{
    // A local generator per type, so each type's values do not depend on the other tests.
    std::mt19937 rng(8107);
    // Weights range below 0 and above 1, so negative and overshooting taps occur.
    std::uniform_real_distribution<float> weight(-0.4f, 1.1f);
    for (const auto& m : rowMembers<T>()) {
        const int p = pixelStepOf(m.kind), n = valuesPerPosition(m.kind);
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            for (int count = 0; count <= 20; ++count)
                for (size_t recordShift : {0u, 2u}) {
                    SCOPED_TRACE(testing::Message()
                                 << m.name << " " << paths << " count " << count << " shift " << recordShift);
                    // Six more pixels than positions, plus 8 spare samples, leave room for every
                    // tap.
                    const int width = count + 6;
                    std::vector<T> src(size_t(width * p + 8));
                    for (auto& s : src)
                        s = randomSample<T>(rng);
                    std::vector<int32_t> offsets;
                    for (int j = 0; j < count; ++j)
                        offsets.push_back(
                            int32_t((2 + std::uniform_int_distribution<int>(0, width - 6)(rng)) * p));
                    std::vector<float> records(size_t(6 * count + 8), 0.0f);
                    // Steps in floats to the first 16-byte boundary inside the vector, then
                    // recordShift more. For example, data() at an address ending in 8 advances (16
                    // - 8) % 16 / 4 = 2 floats.
                    float* w = records.data() +
                               ((16 - reinterpret_cast<uintptr_t>(records.data()) % 16) % 16) / 4 +
                               recordShift;
                    for (int k = 0; k < 6 * count; ++k)
                        w[k] = weight(rng);
                    // Prefilled with -7 and four slots longer than needed, so a write past n *
                    // count shows.
                    std::vector<float> buffer(size_t(n * count + 4), -7.0f);
                    m.run(src.data(), offsets.data(), w, buffer.data(), count);
                    for (int j = 0; j < count; ++j)
                        for (int c = 0; c < n; ++c) {
                            float t[6];
                            for (int k = 0; k < 6; ++k)
                                t[k] = mul(w[6 * j + k],
                                           float(src[size_t(offsets[size_t(j)] + (k - 2) * p + c)]));
                            // Record j starts 24 * j bytes in, so an aligned start gives aligned
                            // records at even j, and an 8-byte shift gives them at odd j.
                            const bool aligned = reinterpret_cast<uintptr_t>(w + 6 * j) % 16 == 0;
                            ASSERT_EQ(bitsOf(buffer[size_t(n * j + c)]),
                                      bitsOf(rowReference(m.kind, m.vector, t, aligned)))
                                << "position " << j << " channel " << c;
                        }
                    // Slots past the written values must still hold the fill.
                    for (size_t k = size_t(n * count); k < buffer.size(); ++k)
                        ASSERT_EQ(buffer[k], -7.0f);
                }
        });
    }
}

TEST(SixTapPasses, RowPassesFollowTheirSumOrders)
{
    checkRowPasses<uint8_t>();
    checkRowPasses<uint16_t>();
    checkRowPasses<int16_t>();
    checkRowPasses<float>();
}

// ---- column passes ---------------------------------------------------------------

template <typename T> struct ColumnMember
{
    std::string name;
    bool ac4;
    bool vector;
    // Arguments are destination, count, six row weights, and six source rows of floats.
    std::function<void(T*, int, const float*, const float* const*)> run;
};

// Four members per type: contiguous and AC4, in the vector and plain groups. Vector members take
// the count as uint32_t.
#define SIX_TAP_COLUMNS(S, T)                                                                                \
    std::vector<ColumnMember<T>>                                                                             \
    {                                                                                                        \
        {"Column" #S, false, true,                                                                           \
         [](T* d, int n, const float* w, const float* const* r) {                                            \
             interpolationPassSixTapColumn##S(d, uint32_t(n), w, r[0], r[1], r[2], r[3], r[4], r[5]);        \
         }},                                                                                                 \
            {"Column" #S "AC4", true, true,                                                                  \
             [](T* d, int n, const float* w, const float* const* r) {                                        \
                 interpolationPassSixTapColumn##S##AC4(d, uint32_t(n), w, r[0], r[1], r[2], r[3], r[4],      \
                                                       r[5]);                                                \
             }},                                                                                             \
            {"Column" #S "Plain", false, false,                                                              \
             [](T* d, int n, const float* w, const float* const* r) {                                        \
                 interpolationPassSixTapColumn##S##Plain(d, n, w, r[0], r[1], r[2], r[3], r[4], r[5]);       \
             }},                                                                                             \
            {"Column" #S "AC4Plain", true, false, [](T* d, int n, const float* w, const float* const* r) {   \
                 interpolationPassSixTapColumn##S##AC4Plain(d, n, w, r[0], r[1], r[2], r[3], r[4], r[5]);    \
             }},                                                                                             \
    }

template <typename T> std::vector<ColumnMember<T>> columnMembers();
template <> std::vector<ColumnMember<uint8_t>> columnMembers()
{
    return SIX_TAP_COLUMNS(8u, uint8_t);
}
template <> std::vector<ColumnMember<uint16_t>> columnMembers()
{
    return SIX_TAP_COLUMNS(16u, uint16_t);
}
template <> std::vector<ColumnMember<int16_t>> columnMembers()
{
    return SIX_TAP_COLUMNS(16s, int16_t);
}
template <> std::vector<ColumnMember<float>> columnMembers()
{
    return SIX_TAP_COLUMNS(32f, float);
}

template <typename T> T columnReference(bool vector, int channel, const float t[6])
{
    // Vector members sum in tap order and convert with vectorConversion.
    if (vector)
        return vectorConversion<T>(add(add(add(add(add(t[0], t[1]), t[2]), t[3]), t[4]), t[5]));
    // Plain 16s starts at tap 1 and adds tap 0 last, except for channel 0. Contiguous members are
    // passed channel 1, so only AC4 channel 0 keeps the plain tap order.
    const bool zeroLast = std::is_same<T, int16_t>::value && channel != 0;
    const float s = zeroLast ? add(add(add(add(add(t[1], t[2]), t[3]), t[4]), t[5]), t[0])
                             : add(add(add(add(add(t[0], t[1]), t[2]), t[3]), t[4]), t[5]);
    return plainConversion<T>(s);
}

template <typename T> void checkColumnPasses()
{
    std::mt19937 rng(9103);
    // Values reach past the 8u or 16-bit range on the high side and below zero, so conversions
    // must clamp.
    const float range = std::is_same<T, uint8_t>::value ? 300.0f : 70000.0f;
    std::uniform_real_distribution<float> value(-range * 0.2f, range), weight(-0.3f, 0.6f);
    for (const auto& m : columnMembers<T>()) {
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            for (int count = 0; count <= 20; ++count) {
                SCOPED_TRACE(testing::Message() << m.name << " " << paths << " count " << count);
                const int values = m.ac4 ? 3 * count : count;
                // Four spare floats per row beyond those used.
                std::vector<std::vector<float>> rows(6, std::vector<float>(size_t(values + 4)));
                for (auto& r : rows)
                    for (auto& v : r)
                        v = value(rng);
                const float* r[6];
                for (int k = 0; k < 6; ++k)
                    r[k] = rows[size_t(k)].data();
                float w[6];
                for (auto& x : w)
                    x = weight(rng);
                const int elements = m.ac4 ? 4 * count : count;
                // A guard element on each side, all 77: writing starts at dst + 1, and dst[0] and
                // dst[elements + 1] must stay as filled.
                std::vector<T> dst(size_t(elements + 3), T(77));
                m.run(dst.data() + 1, count, w, r);
                ASSERT_EQ(dst[0], T(77));
                for (int e = 0; e < elements; ++e) {
                    const T got = dst[size_t(e + 1)];
                    if (m.ac4 && e % 4 == 3) {
                        ASSERT_EQ(got, T(77)) << e;
                        continue;
                    }
                    // AC4 output e reads source value 3 * (e / 4) + e % 4. For example, e = 5
                    // reads value 4.
                    const int value = m.ac4 ? 3 * (e / 4) + e % 4 : e;
                    float t[6];
                    for (int k = 0; k < 6; ++k)
                        t[k] = mul(r[k][value], w[k]);
                    const T expected = columnReference<T>(m.vector, m.ac4 ? e % 4 : 1, t);
                    if constexpr (std::is_floating_point<T>::value) {
                        ASSERT_EQ(bitsOf(got), bitsOf(expected)) << e;
                    } else {
                        ASSERT_EQ(got, expected) << e;
                    }
                }
                ASSERT_EQ(dst[size_t(elements + 1)], T(77));
            }
        });
    }
}

TEST(SixTapPasses, ColumnPassesFollowTheirSumOrdersAndConversions)
{
    checkColumnPasses<uint8_t>();
    checkColumnPasses<uint16_t>();
    checkColumnPasses<int16_t>();
    checkColumnPasses<float>();
}

// One sum through a member's column pass with the record (1, 0, 0, 0, 0, 0).
// The result for `sum` alone and, on every vector width, in every value of a
// run long enough for each block size (the run's results must all agree).
template <typename T> T throughColumn(const ColumnMember<T>& m, float sum)
{
    // Rows hold four values per pixel so AC4 runs have sources too. Only row 0 carries the sum,
    // and it is weighted 1.
    constexpr int kRun = 41;
    const std::vector<float> zeros(4 * kRun, 0.0f), row(4 * kRun, sum);
    const float* r[6] = {row.data(), zeros.data(), zeros.data(), zeros.data(), zeros.data(), zeros.data()};
    const float w[6] = {1, 0, 0, 0, 0, 0};
    T d[4] = {};
    // A lone value is converted first, outside onEveryVectorWidth, and every run value must equal
    // it.
    m.run(d, 1, w, r);
    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
        std::vector<T> run(4 * kRun, T(77));
        m.run(run.data(), kRun, w, r);
        const int values = m.ac4 ? 4 * kRun : kRun;
        for (int e = 0; e < values; ++e) {
            if (!(m.ac4 && e % 4 == 3)) {
                EXPECT_EQ(run[size_t(e)], d[0]) << m.name << " " << paths << " value " << e;
            }
        }
    });
    return d[0];
}

// Edge values of both groups, out-of-range sums and NaN included: each is
// clamped before it is converted.
TEST(SixTapPasses, ColumnConversionEdgeValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float sum;
        int u8, s16Vector, s16Plain;
    };
    // Each case gives the sum, the 8u result, and the vector and plain 16s results. The groups
    // part at 2.5 - 2^-22, which plain rounds to 2 and vector to 3.
    const Case cases[] = {
        {254.4f, 254, 254, 254},
        {254.5f, 255, 255, 255},
        {300.0f, 255, 300, 300},
        {-3.0f, 0, -3, -3},
        {-1.7f, 0, -2, -2},
        {-0.4f, 0, 0, 0},
        {-0.5f, 0, -1, -1},
        {2.5f, 3, 3, 3},
        {2.5f - 0x1p-22f, 3, 3, 2},
        {32767.6f, 255, 32767, 32767},
        {3e9f, 255, 32767, 32767},
        {-3e9f, 0, -32768, -32768},
        {1e30f, 255, 32767, 32767},
        {-1e30f, 0, -32768, -32768},
        {inf, 255, 32767, 32767},
        {-inf, 0, -32768, -32768},
        {nan, 0, 0, 0},
    };
    const auto u8 = columnMembers<uint8_t>();
    const auto s16 = columnMembers<int16_t>();
    const auto u16 = columnMembers<uint16_t>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sum);
        for (const auto& m : u8)
            EXPECT_EQ(throughColumn(m, c.sum), c.u8 == 3 && !m.vector && c.sum < 2.5f ? 2 : c.u8) << m.name;
        for (const auto& m : s16)
            EXPECT_EQ(throughColumn(m, c.sum), m.vector ? c.s16Vector : c.s16Plain) << m.name;
        for (const auto& m : u16) {
            // 16u is checked only where the result is plain: NaN and negatives give 0, and sums
            // above 65535 give 65535. The other cases get -1 and are skipped.
            const int expected = std::isnan(c.sum) || c.sum < 0 ? 0 : (c.sum > 65535 ? 65535 : -1);
            if (expected >= 0) {
                EXPECT_EQ(throughColumn(m, c.sum), expected) << m.name;
            }
        }
    }
}

// Every sum of magnitude 2^-3 to 2^3 through the 16s and 8u column passes of
// both groups: the groups differ exactly at the ten listed sums.
TEST(SixTapPasses, GroupsDifferOnlyAtTheTenSumsShortOfAHalf)
{
    const float listed[] = {0.5f - 5 * 0x1p-25f, 0.5f - 0x1p-23f, 1.5f - 0x1p-23f, 2.5f - 0x1p-22f,
                            3.5f - 0x1p-22f};
    std::vector<float> differing;
    // Positive float bit patterns increase with value, so stepping the bits from 0.125 to 8.0
    // visits every float in between, once per sign.
    const uint32_t first = bitsOf(0.125f), last = bitsOf(8.0f);
    constexpr uint32_t kChunk = 1u << 16;
    std::vector<float> sums(kChunk), zeros(kChunk, 0.0f);
    std::vector<int16_t> vec(kChunk), plain(kChunk);
    std::vector<uint8_t> vec8(kChunk), plain8(kChunk);
    const float w[6] = {1, 0, 0, 0, 0, 0};
    for (float sign : {1.0f, -1.0f})
        for (uint32_t start = first; start <= last; start += kChunk) {
            // The last chunk is cut short so the walk ends exactly at 8.0.
            const uint32_t n = std::min(kChunk, last - start + 1);
            for (uint32_t k = 0; k < n; ++k) {
                float v;
                const uint32_t bits = start + k;
                std::memcpy(&v, &bits, 4);
                sums[k] = sign * v;
            }
            const float* z = zeros.data();
            interpolationPassSixTapColumn16s(vec.data(), n, w, sums.data(), z, z, z, z, z);
            interpolationPassSixTapColumn16sPlain(plain.data(), int32_t(n), w, sums.data(), z, z, z, z, z);
            interpolationPassSixTapColumn8u(vec8.data(), n, w, sums.data(), z, z, z, z, z);
            interpolationPassSixTapColumn8uPlain(plain8.data(), int32_t(n), w, sums.data(), z, z, z, z, z);
            for (uint32_t k = 0; k < n; ++k) {
                if (vec[k] != plain[k]) {
                    differing.push_back(sums[k]);
                    // Where 16s results differ, the vector result is one further from zero.
                    ASSERT_EQ(std::abs(vec[k]), std::abs(plain[k]) + 1) << sums[k];
                }
                if (vec8[k] != plain8[k]) {
                    // 8u differences may only come from positive sums, with the vector result one
                    // higher.
                    ASSERT_TRUE(sums[k] > 0 && vec8[k] == plain8[k] + 1) << sums[k];
                }
            }
        }
    std::vector<float> expected;
    for (float sign : {1.0f, -1.0f})
        for (float s : listed)
            expected.push_back(sign * s);
    std::sort(differing.begin(), differing.end());
    std::sort(expected.begin(), expected.end());
    // Only 16s differences are collected. They must be exactly the five listed sums of each sign,
    // sorted before comparing.
    EXPECT_EQ(differing, expected);
}

// Reads stay inside what a position needs: C3 rows their 18 samples,
// one-channel rows their records, against an inaccessible page on either
// side, records at both alignments.
TEST(SixTapPasses, GuardPagesAroundSamplesAndRecords)
{
    const float w[6] = {0.1f, 0.2f, 0.3f, 0.2f, 0.1f, 0.1f};
    for (auto guard : {PageGuardedBuffer::Guard::After, PageGuardedBuffer::Guard::Before}) {
        // 18 samples hold six C3 pixels. Offset 6 anchors pixel 2, so taps span pixels 0 to 5, the
        // buffer's first and last samples.
        PageGuardedBuffer samples(18, guard);
        std::memset(samples.data(), 10, 18);
        const int32_t offset = 6;
        float out[3];
        interpolationPassSixTapRow8uC3(samples.data(), 3, &offset, w, out, 1);
        interpolationPassSixTapRow8uC3Plain(samples.data(), 3, &offset, w, out, 1);
        // The weights sum to 1, so a flat row of 10 gives 10.
        EXPECT_FLOAT_EQ(out[0], 10.0f);

        for (size_t shift : {0u, 8u}) {
            // Two records placed flush against the page, starting 0 or 8 bytes
            // past a 16-byte boundary.
            PageGuardedBuffer records(48 + 8, guard);
            uint8_t* base = guard == PageGuardedBuffer::Guard::After ? records.data() + 8 - shift
                                                                     : records.data() + shift;
            float* r = reinterpret_cast<float*>(base);
            for (int k = 0; k < 12; ++k)
                r[k] = w[k % 6];
            const uint8_t row[12] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
            // Offsets 2 and 3 anchor C1 positions whose taps span samples 0 to 5 and 1 to 6.
            const int32_t offsets[2] = {2, 3};
            float values[2];
            interpolationPassSixTapRow8uC1(row, offsets, r, values, 2);
            EXPECT_FLOAT_EQ(values[1], 10.0f);
            // Single-record calls reach the first record alone at r and the second alone at r + 6,
            // each at its own alignment.
            interpolationPassSixTapRow8uC1(row, offsets, r, values, 1);
            interpolationPassSixTapRow8uC1(row, offsets + 1, r + 6, values, 1);
        }
    }
}

} // namespace
