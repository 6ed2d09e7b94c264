/*
 * Checks every linear-interpolation row pass and column pass, vector and plain, against the
 * formulas in linear_reference.h across element counts, buffer alignments and each width run by
 * PrimitivesTest::onEveryVectorWidth. Row passes are gathered per sample type into RowPass records
 * that give C1, C3 and C4 members one callable signature. Column passes go into ColumnPass records
 * whose callable takes the row weight as a double. A single mt19937 seeded with 27 supplies every
 * random row, anchor and weight, so the values a test sees depend on how much earlier tests drew.
 * Further tests put rows and weight tables against inaccessible pages to catch over-reads, and run
 * worked examples through both groups.
 */
#include "primitives/interpolation_linear.h"

#include "guarded_buffer.h"
#include "linear_reference.h"
#include "narrow_vectors.h"
#include "page_guarded_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace Primitives;
using PrimitivesTest::GuardedBuffer;
using PrimitivesTest::PageGuardedBuffer;
using namespace PrimitivesTest::LinearReference;

namespace {

// ---- value ranges under the weight contract ---------------------------------

std::mt19937& rng()
{
    // Built once with a fixed seed so failures reproduce. Every helper below shares it, so adding
    // or reordering draws shifts the values every later test receives.
    static std::mt19937 r(27);
    return r;
}

uint32_t draw()
{
    // Raw 32-bit output of the shared generator. Callers reduce it with % to the range they need.
    return uint32_t(rng()());
}

template <typename T> T randomSample()
{
    // Floats come from [-1000, 1000). Integer types keep the low bits of a 32-bit draw, so any
    // uint8_t, uint16_t or int16_t value can occur.
    if constexpr (std::is_floating_point<T>::value)
        return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng());
    else
        return T(draw());
}

// A buffer element as a row pass can leave it (8u: six fraction bits).
template <typename B, bool Fraction8u> B randomElement()
{
    // draw() % 16321 yields 0..16320. The top value is 255 * 64, the largest 8u sample carrying
    // six fraction bits. Other buffer types take any sample value.
    if constexpr (Fraction8u)
        return B(draw() % 16321);
    else
        return randomSample<B>();
}

// Appends one pixel's weights: a single value in [0, 1] for float, or a (left, right) pair summing
// to 16384 for integers. Every seventh pixel gets an end weight: j = 0 and j = 14 give right 0,
// and j = 7 gives right 16384 (float 0 or 1 likewise).
template <typename W> void pushColumnWeight(std::vector<W>& weights, int j)
{
    if constexpr (std::is_floating_point<W>::value) {
        weights.push_back(j % 7 == 0 ? W(j % 2) : std::uniform_real_distribution<float>(0.0f, 1.0f)(rng()));
    } else {
        const int right = j % 7 == 0 ? (j % 2) * 16384 : int(draw() % 16385);
        weights.push_back(W(16384 - right));
        weights.push_back(W(right));
    }
}

template <typename W> int weightsPerPixel()
{
    // Matches pushColumnWeight: one float weight or one integer pair per pixel.
    return std::is_floating_point<W>::value ? 1 : 2;
}

// ---- row passes ---------------------------------------------------------------

template <typename T, typename W, typename B> struct RowPass
{
    std::string name;
    // Also the number of buffer elements written per pixel, so the buffer holds count * channels
    // elements.
    int channels;  // samples computed a pixel
    // In samples. The source offsets are anchor pixel times this step.
    int pixelStep; // distance to the right neighbour
    // Arguments are source row, pixel count, anchor offsets in samples, weights and output buffer,
    // so one test loop drives C1, C3 and C4 members alike.
    std::function<void(const T*, int, const int32_t*, const W*, B*)> run;
};

template <typename T, typename W, typename B>
std::vector<RowPass<T, W, B>> oneAndFourChannels(void (*c1)(const T*, int, const int32_t*, const W*, B*),
                                                 void (*c4)(const T*, int, const int32_t*, const W*, B*),
                                                 const std::string& name)
{
    // C1 and C4 members fix their neighbour distance at one and four samples, so channels equals
    // pixelStep.
    return {{name + "C1", 1, 1, c1}, {name + "C4", 4, 4, c4}};
}

template <typename T, typename W, typename B>
std::vector<RowPass<T, W, B>> threeChannels(void (*c3)(const T*, int, int, const int32_t*, const W*, B*),
                                            const std::string& name)
{
    std::vector<RowPass<T, W, B>> passes;
    // C3 members take the pixel step as an argument. Step 3 reads packed three-sample pixels and
    // step 4 reads three channels of four-sample pixels. The lambda captures the step so the
    // wrapper fits RowPass::run.
    for (int step : {3, 4})
        passes.push_back(
            {name + "C3 step " + std::to_string(step), 3, step,
             [c3, step](const T* s, int n, const int32_t* o, const W* w, B* b) { c3(s, n, step, o, w, b); }});
    return passes;
}

// Specialised per (sample, weight, buffer) type triple. The 8u passes take uint16_t weight pairs
// and write int16_t buffer elements.
template <typename T, typename W, typename B> std::vector<RowPass<T, W, B>> rowPasses();

template <> std::vector<RowPass<uint8_t, uint16_t, int16_t>> rowPasses()
{
    auto v = oneAndFourChannels(interpolationPassLinearRow8uC1, interpolationPassLinearRow8uC4, "8u vector ");
    auto p = oneAndFourChannels(interpolationPassLinearRow8uC1Plain, interpolationPassLinearRow8uC4Plain,
                                "8u plain ");
    auto v3 = threeChannels(interpolationPassLinearRow8uC3, "8u vector ");
    auto p3 = threeChannels(interpolationPassLinearRow8uC3Plain, "8u plain ");
    v.insert(v.end(), p.begin(), p.end());
    v.insert(v.end(), v3.begin(), v3.end());
    v.insert(v.end(), p3.begin(), p3.end());
    return v;
}

template <> std::vector<RowPass<uint16_t, uint16_t, uint16_t>> rowPasses()
{
    auto v =
        oneAndFourChannels(interpolationPassLinearRow16uC1, interpolationPassLinearRow16uC4, "16u vector ");
    auto p = oneAndFourChannels(interpolationPassLinearRow16uC1Plain, interpolationPassLinearRow16uC4Plain,
                                "16u plain ");
    // A single 16u C3 function serves both groups, so it is listed once, under the label "both".
    auto both3 = threeChannels(interpolationPassLinearRow16uC3, "16u both ");
    v.insert(v.end(), p.begin(), p.end());
    v.insert(v.end(), both3.begin(), both3.end());
    return v;
}

template <> std::vector<RowPass<int16_t, int16_t, int16_t>> rowPasses()
{
    auto v =
        oneAndFourChannels(interpolationPassLinearRow16sC1, interpolationPassLinearRow16sC4, "16s vector ");
    auto p = oneAndFourChannels(interpolationPassLinearRow16sC1Plain, interpolationPassLinearRow16sC4Plain,
                                "16s plain ");
    auto v3 = threeChannels(interpolationPassLinearRow16sC3, "16s vector ");
    auto p3 = threeChannels(interpolationPassLinearRow16sC3Plain, "16s plain ");
    v.insert(v.end(), p.begin(), p.end());
    v.insert(v.end(), v3.begin(), v3.end());
    v.insert(v.end(), p3.begin(), p3.end());
    return v;
}

template <> std::vector<RowPass<float, float, float>> rowPasses()
{
    // Float has no separate plain C4 or plain C3, so those members appear once, labelled "both".
    std::vector<RowPass<float, float, float>> v = {
        {"32f vector C1", 1, 1, interpolationPassLinearRow32fC1},
        {"32f plain C1", 1, 1, interpolationPassLinearRow32fC1Plain},
        {"32f both C4", 4, 4, interpolationPassLinearRow32fC4},
    };
    auto both3 = threeChannels(interpolationPassLinearRow32fC3, "32f both ");
    v.insert(v.end(), both3.begin(), both3.end());
    return v;
}

std::vector<int> countsAcrossBlocks()
{
    std::vector<int> counts;
    // Every count from 0 to 40, then counts on each side of 48 and 64 and one longer run, so whole
    // blocks and every short remainder are reached.
    for (int n = 0; n <= 40; ++n)
        counts.push_back(n);
    for (int n : {47, 48, 49, 63, 64, 65, 100})
        counts.push_back(n);
    return counts;
}

// Runs `pass` over `count` pixels of a random row with random anchors and
// weights, the weights and the buffer `shift` elements past a 64-byte
// boundary, and compares every element with the reference; the guard bytes
// around the buffer must stay as they were.
template <typename T, typename W, typename B>
::testing::AssertionResult rowMatchesReference(const RowPass<T, W, B>& pass, int count, size_t shift)
{
    // 53 pixels of up to four samples. Anchors stay below 52, so the right neighbour at anchor +
    // pixelStep always lies in the row: at most 52 * 4 + 3 = 211 < 212 samples.
    const int sourcePixels = 53;
    std::vector<T> source(size_t(sourcePixels) * 4);
    for (auto& s : source)
        s = randomSample<T>();
    std::vector<int32_t> offsets;
    std::vector<W> weights;
    for (int j = 0; j < count; ++j) {
        // Offsets are in samples, not pixels: anchor times pixelStep, e.g. anchor 10 with step 3
        // gives 30.
        offsets.push_back(int32_t(draw() % (sourcePixels - 1)) * pass.pixelStep);
        pushColumnWeight(weights, j);
    }
    GuardedBuffer w(weights.size() * sizeof(W), shift * sizeof(W));
    // An empty vector's data() may be null, so count 0 skips the copy rather than pass it to
    // memcpy.
    if (!weights.empty())
        std::memcpy(w.data(), weights.data(), w.size());
    GuardedBuffer buffer(size_t(count) * pass.channels * sizeof(B), shift * sizeof(B));
    // The pass reads the shifted guarded copy of the weights, while the reference below reads the
    // unshifted vector. Both hold the same values.
    pass.run(source.data(), count, offsets.data(), w.as<W>(), buffer.as<B>());
    if (!buffer.guardsIntact())
        return ::testing::AssertionFailure() << pass.name << " wrote outside its buffer at count " << count;
    for (int j = 0; j < count; ++j) {
        const T* l = source.data() + offsets[size_t(j)];
        for (int c = 0; c < pass.channels; ++c) {
            const B want = refPixel<T, W, B>(l, l + pass.pixelStep, c, weights.data(), j);
            const B got = buffer.as<B>()[size_t(j) * pass.channels + c];
            // Compared byte for byte, so float results must match exactly, sign of zero included,
            // not just within a tolerance.
            if (std::memcmp(&want, &got, sizeof(B)) != 0)
                return ::testing::AssertionFailure()
                       << pass.name << " count " << count << " shift " << shift << " pixel " << j
                       << " channel " << c << ": " << +got << " != " << +want;
        }
    }
    return ::testing::AssertionSuccess();
}

template <typename T, typename W, typename B> void checkRowPasses()
{
    // Each pass runs at each vector width, each count and shifts 0 to 7. ASSERT_TRUE inside the
    // lambda ends that width at the first failure.
    for (const auto& pass : rowPasses<T, W, B>())
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            for (int count : countsAcrossBlocks())
                for (size_t shift = 0; shift < 8; ++shift)
                    ASSERT_TRUE(rowMatchesReference(pass, count, shift)) << paths;
        });
}

TEST(LinearRowPass, EveryMemberMatchesTheFormulaAtEveryCountAndAlignment)
{
    checkRowPasses<uint8_t, uint16_t, int16_t>();
    checkRowPasses<uint16_t, uint16_t, uint16_t>();
    checkRowPasses<int16_t, int16_t, int16_t>();
    checkRowPasses<float, float, float>();
}

// Bytes of a source row of `pixels` pixels that ends with the last pixel's
// last sample the pass computes.
template <typename T, typename W, typename B> size_t rowBytes(const RowPass<T, W, B>& pass, int pixels)
{
    // Example: a C3 step-4 pass over 9 pixels needs 8 * 4 + 3 = 35 samples. The unused fourth
    // sample of the last pixel is left off, so touching it lands on the inaccessible page.
    return size_t((pixels - 1) * pass.pixelStep + pass.channels) * sizeof(T);
}

template <typename T> void fillSamples(T* samples, size_t count)
{
    for (size_t k = 0; k < count; ++k)
        samples[k] = randomSample<T>();
}

// The source row ends at an inaccessible page with the last anchor at the
// right edge, and the weight table ends at one too: a pass that reads one
// sample or one weight too many faults. Counts 1 to 17 end in every block.
template <typename T, typename W, typename B> void checkRowReadsOnlyWhatItUses()
{
    for (const auto& pass : rowPasses<T, W, B>())
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            for (int count = 1; count <= 17; ++count) {
                const int sourcePixels = 9;
                PageGuardedBuffer source(rowBytes(pass, sourcePixels));
                fillSamples(source.as<T>(), source.size() / sizeof(T));
                std::vector<int32_t> offsets;
                std::vector<W> weights;
                for (int j = 0; j < count; ++j) {
                    // The last pixel is anchored at pixel 7 of 9, so its right neighbour is the
                    // row's final pixel, whose last used sample ends the buffer. Earlier pixels
                    // take random anchors 0 to 7.
                    const int anchor = j == count - 1 ? sourcePixels - 2 : int(draw() % (sourcePixels - 1));
                    offsets.push_back(anchor * pass.pixelStep);
                    pushColumnWeight(weights, j);
                }
                PageGuardedBuffer w(weights.size() * sizeof(W));
                std::memcpy(w.data(), weights.data(), w.size());
                // Offsets are page-guarded too, so reading one offset past count faults.
                PageGuardedBuffer offsetsPage(offsets.size() * sizeof(int32_t));
                std::memcpy(offsetsPage.data(), offsets.data(), offsetsPage.size());
                PageGuardedBuffer buffer(size_t(count) * pass.channels * sizeof(B));
                pass.run(source.as<T>(), count, offsetsPage.as<int32_t>(), w.as<W>(), buffer.as<B>());
                // Only the last pixel's channels are checked. This test mainly proves the pass
                // does not fault; the first test covers the values.
                for (int c = 0; c < pass.channels; ++c) {
                    const T* l = source.as<T>() + offsets.back();
                    const B want = refPixel<T, W, B>(l, l + pass.pixelStep, c, weights.data(), count - 1);
                    const B got = buffer.as<B>()[size_t(count - 1) * pass.channels + c];
                    ASSERT_EQ(0, std::memcmp(&want, &got, sizeof(B))) << pass.name << " " << paths;
                }
            }
        });
}

TEST(LinearRowPass, ReadsNoSampleOrWeightBeyondTheLastPixel)
{
    checkRowReadsOnlyWhatItUses<uint8_t, uint16_t, int16_t>();
    checkRowReadsOnlyWhatItUses<uint16_t, uint16_t, uint16_t>();
    checkRowReadsOnlyWhatItUses<int16_t, int16_t, int16_t>();
    checkRowReadsOnlyWhatItUses<float, float, float>();
}

// The tables of real geometries, which the vector passes serve by whole
// loads: halving (anchors two pixels apart), the same with one anchor moved
// or with the run stepping back one pixel from pixel 16 on, and enlarging
// (each anchor taken twice). The source row ends at an inaccessible page
// right after the last anchor's right pixel, so a load past it faults.
template <typename T, typename W, typename B> void checkRealTables()
{
    for (const auto& pass : rowPasses<T, W, B>())
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            for (int count : {40, 64})
                for (int table : {-3, -2, -1, 0, 5, 8, 16, 31, 39}) {
                    // Halving and its variants anchor pixel j at 2j, needing 2 * count pixels.
                    // Enlarging (-3) anchors pixel j at j / 2 and needs count / 2 + 1, so at count
                    // 40 pixel 39 anchors at 19 = sourcePixels - 2.
                    const int sourcePixels = table == -3 ? count / 2 + 1 : 2 * count;
                    PageGuardedBuffer source(rowBytes(pass, sourcePixels));
                    fillSamples(source.as<T>(), source.size() / sizeof(T));
                    std::vector<int32_t> offsets;
                    std::vector<W> weights;
                    for (int j = 0; j < count; ++j) {
                        // Table -3 enlarges. -2 steps back one pixel from j = 16, so pixel 16
                        // anchors at 31. -1 is plain halving. A table of 0 to 39 moves only pixel
                        // j == table to j % 5, e.g. table 31 anchors pixel 31 at 1.
                        int anchor = table == -3 ? std::min(j / 2, sourcePixels - 2) : 2 * j;
                        if (table == -2 && j >= 16)
                            anchor -= 1;
                        if (table == j)
                            anchor = j % 5;
                        offsets.push_back(anchor * pass.pixelStep);
                        pushColumnWeight(weights, j);
                    }
                    PageGuardedBuffer w(weights.size() * sizeof(W));
                    std::memcpy(w.data(), weights.data(), w.size());
                    // An ordinary vector: this test guards reads, not writes.
                    std::vector<B> buffer(size_t(count) * pass.channels);
                    pass.run(source.as<T>(), count, offsets.data(), w.as<W>(), buffer.data());
                    for (int j = 0; j < count; ++j)
                        for (int c = 0; c < pass.channels; ++c) {
                            const T* l = source.as<T>() + offsets[size_t(j)];
                            const B want = refPixel<T, W, B>(l, l + pass.pixelStep, c, weights.data(), j);
                            const B got = buffer[size_t(j) * pass.channels + c];
                            ASSERT_EQ(0, std::memcmp(&want, &got, sizeof(B)))
                                << pass.name << " table " << table << " count " << count << " pixel " << j
                                << " channel " << c << " " << paths;
                        }
                }
        });
}

TEST(LinearRowPass, RealTablesMatchTheFormulaUpToTheRowsEnd)
{
    checkRealTables<uint8_t, uint16_t, int16_t>();
    checkRealTables<uint16_t, uint16_t, uint16_t>();
    checkRealTables<int16_t, int16_t, int16_t>();
    checkRealTables<float, float, float>();
}

TEST(LinearRowPass, NegativeCountWritesNothing)
{
    const uint8_t source[2] = {10, 20};
    const int32_t offsets[1] = {0};
    const uint16_t weights[2] = {8192, 8192};
    // Each buffer is a zero-byte GuardedBuffer, so any write from a pass given a negative count
    // shows up in guardsIntact.
    for (const auto& pass : rowPasses<uint8_t, uint16_t, int16_t>()) {
        GuardedBuffer buffer(0, 0);
        pass.run(source, -1, offsets, weights, buffer.as<int16_t>());
        pass.run(source, -40, offsets, weights, buffer.as<int16_t>());
        EXPECT_TRUE(buffer.guardsIntact()) << pass.name;
    }
}

// Every (L, R) pair of 8u samples under the weight pairs that matter: the
// ends, the middle, the smallest steps and random ones.
TEST(LinearRowPass, Every8uSamplePairUnderEachWeightPair)
{
    // The two ends, the exact middle and the two one-step-off pairs, followed by four random pairs
    // that each sum to 16384.
    std::vector<std::pair<uint16_t, uint16_t>> pairs = {
        {16384, 0}, {0, 16384}, {8192, 8192}, {1, 16383}, {16383, 1}};
    for (int k = 0; k < 4; ++k) {
        const uint16_t right = uint16_t(draw() % 16385);
        pairs.push_back({uint16_t(16384 - right), right});
    }
    // Row of 512 samples: pixel 2R is (L, R) once L is set; anchors 0, 2, 4, ...
    std::vector<int32_t> offsets(256);
    for (int r = 0; r < 256; ++r)
        offsets[size_t(r)] = 2 * r;
    auto passes = rowPasses<uint8_t, uint16_t, int16_t>();
    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
        for (const auto& wp : pairs) {
            std::vector<uint16_t> weights;
            for (int r = 0; r < 256; ++r) {
                weights.push_back(wp.first);
                weights.push_back(wp.second);
            }
            for (int l = 0; l < 256; ++l) {
                // Rebuilt for each L: even samples all hold L and sample 2r + 1 holds r, so pixel
                // r reads the pair (L, r).
                std::vector<uint8_t> row(512);
                for (int r = 0; r < 256; ++r) {
                    row[size_t(2 * r)] = uint8_t(l);
                    row[size_t(2 * r + 1)] = uint8_t(r);
                }
                for (const auto& pass : passes) {
                    // Only C1 passes fit this layout of two-sample pixels one sample apart.
                    if (pass.channels != 1)
                        continue;
                    std::vector<int16_t> buffer(256);
                    pass.run(row.data(), 256, offsets.data(), weights.data(), buffer.data());
                    for (int r = 0; r < 256; ++r)
                        ASSERT_EQ(refRow(uint8_t(l), uint8_t(r), wp.first, wp.second), buffer[size_t(r)])
                            << pass.name << " L " << l << " R " << r << " weights " << wp.first << "/"
                            << wp.second << " " << paths;
                }
            }
        }
    });
}

// ---- column passes ------------------------------------------------------------

template <typename T, typename B> struct ColumnPass
{
    std::string name;
    // Selects the three-of-four layout: sources hold three values per pixel, and the destination
    // has four samples per pixel with the fourth expected unchanged.
    bool ac4;
    // Arguments are destination, count, row weight, top buffer and bottom buffer. A double carries
    // both the integer weights 0 to 16384 and the float fraction.
    std::function<void(T*, int, double, const B*, const B*)> run;
};

template <typename T, typename B> std::vector<ColumnPass<T, B>> columnPasses();

template <typename T, typename B>
ColumnPass<T, B> integerColumn(const std::string& name, bool ac4, void (*f)(T*, int, int, const B*, const B*))
{
    // Integer passes take the weight as int. Truncating the double is exact for the whole numbers
    // 0 to 16384 the tests pass.
    return {name, ac4, [f](T* d, int n, double w, const B* t, const B* b) { f(d, n, int(w), t, b); }};
}

template <> std::vector<ColumnPass<uint8_t, int16_t>> columnPasses()
{
    return {integerColumn("8u vector", false, interpolationPassLinearColumn8u),
            integerColumn("8u plain", false, interpolationPassLinearColumn8uPlain),
            integerColumn("8u vector AC4", true, interpolationPassLinearColumn8uAC4),
            integerColumn("8u plain AC4", true, interpolationPassLinearColumn8uAC4Plain)};
}

template <> std::vector<ColumnPass<uint16_t, uint16_t>> columnPasses()
{
    return {integerColumn("16u vector", false, interpolationPassLinearColumn16u),
            integerColumn("16u plain", false, interpolationPassLinearColumn16uPlain),
            integerColumn("16u vector AC4", true, interpolationPassLinearColumn16uAC4),
            integerColumn("16u plain AC4", true, interpolationPassLinearColumn16uAC4Plain)};
}

template <> std::vector<ColumnPass<int16_t, int16_t>> columnPasses()
{
    return {integerColumn("16s vector", false, interpolationPassLinearColumn16s),
            integerColumn("16s plain", false, interpolationPassLinearColumn16sPlain),
            integerColumn("16s vector AC4", true, interpolationPassLinearColumn16sAC4),
            integerColumn("16s plain AC4", true, interpolationPassLinearColumn16sAC4Plain)};
}

template <> std::vector<ColumnPass<float, float>> columnPasses()
{
    return {{"32f vector", false,
             [](float* d, int n, double w, const float* t, const float* b) {
                 // interpolationPassLinearColumn32f takes the weight by pointer, so a local float
                 // is passed by address.
                 const float weight = float(w);
                 interpolationPassLinearColumn32f(d, n, &weight, t, b);
             }},
            {"32f plain", false,
             [](float* d, int n, double w, const float* t, const float* b) {
                 interpolationPassLinearColumn32fPlain(d, n, float(w), t, b);
             }},
            {"32f both AC4", true, [](float* d, int n, double w, const float* t, const float* b) {
                 interpolationPassLinearColumn32fAC4(d, n, float(w), t, b);
             }}};
}

template <typename T> double randomRowWeight(int k)
{
    // Shifts 0 and 1 of each count use the end weights (0 and full), and the rest use a random
    // one.
    if constexpr (std::is_floating_point<T>::value)
        return k == 0 ? 0.0
                      : (k == 1 ? 1.0 : double(std::uniform_real_distribution<float>(0.0f, 1.0f)(rng())));
    else
        return k == 0 ? 0 : (k == 1 ? 16384 : double(draw() % 16385));
}

// Runs `pass` over `count` samples (contiguous) or pixels (AC4) of random
// buffers at `shift` elements past a 64-byte boundary and compares with the
// reference; AC4 destinations keep their fourth samples and nothing outside
// the destination run changes.
template <typename T, typename B>
::testing::AssertionResult columnMatchesReference(const ColumnPass<T, B>& pass, const std::vector<B>& top,
                                                  const std::vector<B>& bottom, int count, double weight,
                                                  size_t shift)
{
    // AC4 reads three source elements per pixel and writes four destination samples; contiguous
    // passes read and write one each.
    const size_t elements = size_t(count) * (pass.ac4 ? 3 : 1);
    const size_t samples = size_t(count) * (pass.ac4 ? 4 : 1);
    // AC4 sources carry one extra element past the 3 * count that are filled and read by the
    // reference.
    GuardedBuffer t((elements + (pass.ac4 ? 1 : 0)) * sizeof(B), shift * sizeof(B));
    // Bottom and destination use shifts derived from the same one (shift * 5 % 8 and shift * 3 %
    // 16), so the three pointers' alignments vary apart. Shift 3 gives 3, 7 and 9 elements.
    GuardedBuffer b((elements + (pass.ac4 ? 1 : 0)) * sizeof(B), ((shift * 5) % 8) * sizeof(B));
    if (elements != 0) {
        std::memcpy(t.data(), top.data(), elements * sizeof(B));
        std::memcpy(b.data(), bottom.data(), elements * sizeof(B));
    }
    GuardedBuffer d(samples * sizeof(T), ((shift * 3) % 16) * sizeof(T));
    // Random bytes seeded by count, snapshotted, so the AC4 fourth samples can be compared with
    // their value before the call.
    d.fillRandom(uint32_t(count));
    const std::vector<uint8_t> before = d.bytes();
    pass.run(d.as<T>(), count, weight, t.as<B>(), b.as<B>());
    if (!d.guardsIntact())
        return ::testing::AssertionFailure()
               << pass.name << " wrote outside its destination at count " << count;
    for (size_t k = 0; k < samples; ++k) {
        T want;
        if (pass.ac4 && k % 4 == 3) {
            std::memcpy(&want, before.data() + k * sizeof(T), sizeof(T));
        } else {
            // Sample k is channel k % 4 of pixel k / 4 and reads source element 3 * (k / 4) + k %
            // 4. For example, k = 6 reads element 5.
            const size_t e = pass.ac4 ? k / 4 * 3 + k % 4 : k;
            want = refSample<T, B>(top[e], bottom[e], weight);
        }
        const T got = d.as<T>()[k];
        if (std::memcmp(&want, &got, sizeof(T)) != 0)
            return ::testing::AssertionFailure()
                   << pass.name << " count " << count << " shift " << shift << " weight " << weight
                   << " sample " << k << ": " << +got << " != " << +want;
    }
    return ::testing::AssertionSuccess();
}

template <typename T, typename B, bool Fraction8u = false> void checkColumnPasses()
{
    std::vector<int> counts = countsAcrossBlocks();
    // Column passes also run counts on each side of 96 and 128.
    counts.insert(counts.end(), {95, 96, 97, 127, 128, 129});
    for (const auto& pass : columnPasses<T, B>())
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            for (int count : counts)
                for (size_t shift = 0; shift < 8; ++shift) {
                    std::vector<B> top, bottom;
                    // 3 * count elements cover the AC4 case; contiguous passes use the first count
                    // of them.
                    for (int k = 0; k < count * 3; ++k) {
                        top.push_back(randomElement<B, Fraction8u>());
                        bottom.push_back(randomElement<B, Fraction8u>());
                    }
                    ASSERT_TRUE(columnMatchesReference(pass, top, bottom, count,
                                                       randomRowWeight<T>(int(shift)), shift))
                        << paths;
                }
        });
}

TEST(LinearColumnPass, EveryMemberMatchesTheFormulaAtEveryCountAndAlignment)
{
    // 8u column sources are limited to 0 to 16320 (Fraction8u), values a row pass can leave.
    checkColumnPasses<uint8_t, int16_t, true>();
    checkColumnPasses<uint16_t, uint16_t>();
    checkColumnPasses<int16_t, int16_t>();
    checkColumnPasses<float, float>();
}

// Every row weight from 0 to 16384 over buffers holding the ends of their
// range in every combination, where a sum that leaves 32 bits or a pack that
// saturates would show.
template <typename T, typename B> void checkEveryRowWeight(B low, B high)
{
    // Buffers of 16 AC4 pixels (48 elements and the spare one), read as 48
    // contiguous samples too.
    std::vector<B> top, bottom;
    // Top alternates low and high each element and bottom each two, so the classes k % 4 = 0, 1, 2
    // and 3 see (low, high), (high, high), (low, low) and (high, low).
    for (int k = 0; k < 49; ++k) {
        top.push_back(k % 2 ? high : low);
        bottom.push_back(k % 4 < 2 ? high : low);
    }
    for (const auto& pass : columnPasses<T, B>())
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            std::vector<T> dst(64);
            for (int w = 0; w <= 16384; ++w) {
                // AC4 passes run 16 pixels and contiguous ones 48 samples, so both consume the
                // same 48 source values.
                pass.run(dst.data(), pass.ac4 ? 16 : 48, w, top.data(), bottom.data());
                for (size_t k = 0; k < 48; ++k) {
                    // For AC4, source value k lands at channel k % 3 of pixel k / 3. For example,
                    // k = 5 lands at dst[6].
                    const size_t at = pass.ac4 ? k / 3 * 4 + k % 3 : k;
                    ASSERT_EQ(refSample<T>(top[k], bottom[k], w), dst[at])
                        << pass.name << " weight " << w << " sample " << k << " " << paths;
                }
            }
        });
}

TEST(LinearColumnPass, EveryRowWeightAtTheEndsOfTheRange)
{
    // 8u buffers top out at 16320, the largest value a row pass yields; 16u and 16s use their full
    // type ranges.
    checkEveryRowWeight<uint8_t, int16_t>(0, 16320);
    checkEveryRowWeight<uint16_t, uint16_t>(0, 65535);
    checkEveryRowWeight<int16_t, int16_t>(-32768, 32767);
}

TEST(LinearColumnPass, NegativeCountWritesNothing)
{
    const int16_t t[4] = {64, 64, 64, 64}, b[4] = {64, 64, 64, 64};
    for (const auto& pass : columnPasses<uint8_t, int16_t>()) {
        // A zero-byte destination, so any write from a negative count shows up in guardsIntact.
        GuardedBuffer d(0, 0);
        pass.run(d.data(), -1, 100, t, b);
        pass.run(d.data(), -100, 100, t, b);
        EXPECT_TRUE(d.guardsIntact()) << pass.name;
    }
}

// ---- worked examples through both groups ----------------------------------------

TEST(LinearPasses, WorkedExamplesRoundHalvesUpwards)
{
    // A single pixel anchored at sample 0 for the row passes.
    const int32_t anchor[1] = {0};
    // 8u: L = 10, R = 20 halfway gives 960 (15 * 64); blending 960 and 1024
    // halfway gives 15.5, which rounds to 16.
    const uint8_t row8u[2] = {10, 20};
    const uint16_t half[2] = {8192, 8192};
    // 16s: L = -100, R = -200 halfway gives -150.
    const int16_t row16s[2] = {-100, -200};
    const int16_t half16s[2] = {8192, 8192};
    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
        for (auto pass : {interpolationPassLinearRow8uC1, interpolationPassLinearRow8uC1Plain}) {
            int16_t value = 0;
            // Both the vector and plain 8u C1 row passes must give the same 960.
            pass(row8u, 1, anchor, half, &value);
            EXPECT_EQ(960, value) << paths;
        }
        const int16_t top[1] = {960}, bottom[1] = {1024};
        for (auto pass : {interpolationPassLinearColumn8u, interpolationPassLinearColumn8uPlain}) {
            uint8_t out = 0;
            // 8192 of 16384 is the halfway row weight, the case where half a unit must round up.
            pass(&out, 1, 8192, top, bottom);
            EXPECT_EQ(16, out) << paths;
        }
        for (auto pass : {interpolationPassLinearRow16sC1, interpolationPassLinearRow16sC1Plain}) {
            int16_t value = 0;
            // A half weight between two negatives checks the 16s path keeps sign and magnitude.
            pass(row16s, 1, anchor, half16s, &value);
            EXPECT_EQ(-150, value) << paths;
        }
    });
}

} // namespace
