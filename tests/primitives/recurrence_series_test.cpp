/*
 * Tests the recurrence series primitives, where each new value is c times the value lag back minus
 * the value 2·lag back: 32f (lag 8) and 64f (lag 4) write in place after 2·lag start values, and
 * 16s reads 16 floats and writes saturated int16s. A plain loop supplies the expected values.
 * Guarded buffers at shifting offsets check every alignment, that nothing outside the output is
 * written, and that the start values stay unchanged. Further cases continue a sine wave, keep a
 * constant, and round in each SSE mode.
 */
#include "primitives/cpu_feature.h"
#include "primitives/recurrence_series.h"

#include "guarded_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Primitives;
using PrimitivesTest::GuardedBuffer;

namespace {

template <typename T>
std::vector<T> referenceSeries(const std::vector<T>& start, size_t count, T c, size_t lag)
{
    // x grows as values are appended, so x.size() - lag is always lag back from the new value.
    // With lag 8 and 16 start values, the first is c·x[8] - x[0].
    std::vector<T> x(start);
    for (size_t k = 0; k < count; ++k) {
        const T product = c * x[x.size() - lag];
        x.push_back(product - x[x.size() - 2 * lag]);
    }
    // Drops the 2·lag start values, leaving the count computed ones; empty for a count of 0.
    return std::vector<T>(x.begin() + long(2 * lag), x.end());
}

template <typename T>
void checkInPlaceSeries(void (*series)(T*, int64_t, const T*), size_t lag)
{
    std::vector<T> start(2 * lag);
    for (size_t i = 0; i < start.size(); ++i)
        start[i] = T(std::sin(0.3 * double(i)) * 100.0);
    const T c = T(1.7);
    for (size_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 100})
        for (size_t offset = 0; offset < 16; ++offset) {
            const size_t startBytes = start.size() * sizeof(T);
            // Offsets 0 to 15 shift x through every byte alignment up to 16.
            GuardedBuffer buf(startBytes + count * sizeof(T), offset);
            std::memcpy(buf.data(), start.data(), startBytes);
            T* x = reinterpret_cast<T*>(buf.data() + startBytes);
            series(x, int64_t(count), &c);
            const auto expected = referenceSeries(start, count, c, lag);
            // memcmp: x may be misaligned for T, and expected is empty for a count of 0.
            ASSERT_TRUE(count == 0 || std::memcmp(x, expected.data(), count * sizeof(T)) == 0)
                << count << " +" << offset;
            // The start values before x are inputs and must come back untouched.
            ASSERT_EQ(std::memcmp(buf.data(), start.data(), startBytes), 0);
            ASSERT_TRUE(buf.guardsIntact()) << count << " +" << offset;
        }
}

} // namespace

TEST(RecurrenceSeries, InPlaceMembersMatchThePlainRecurrenceAtEveryAlignment)
{
    checkInPlaceSeries<float>(recurrenceSeries32f, 8);
    checkInPlaceSeries<double>(recurrenceSeries64f, 4);
}

TEST(RecurrenceSeries, ContinuesASineWave)
{
    const double w = 0.05;
    std::vector<float> f(16 + 200);
    for (int k = -16; k < 0; ++k)
        f[size_t(k + 16)] = float(std::sin(k * w));
    // sin(kw) + sin((k-16)w) = 2cos(8w)·sin((k-8)w), so lag 8 with c = 2cos(8w) continues the wave
    // from its 16 earlier samples.
    const float cf = float(2 * std::cos(8 * w));
    recurrenceSeries32f(f.data() + 16, 200, &cf);
    for (int k = 0; k < 200; ++k)
        EXPECT_NEAR(f[size_t(k + 16)], std::sin(k * w), 1e-4) << k;

    std::vector<double> d(8 + 200);
    for (int k = -8; k < 0; ++k)
        d[size_t(k + 8)] = std::sin(k * w);
    const double cd = 2 * std::cos(4 * w);
    recurrenceSeries64f(d.data() + 8, 200, &cd);
    for (int k = 0; k < 200; ++k)
        EXPECT_NEAR(d[size_t(k + 8)], std::sin(k * w), 1e-12) << k;
}

TEST(RecurrenceSeries, ConstantSeriesStaysConstant)
{
    // 2·2.75 - 2.75 is exactly 2.75, so exact equality holds, including for the start values.
    std::vector<float> f(16 + 37, 2.75f);
    const float two = 2.0f;
    recurrenceSeries32f(f.data() + 16, 37, &two);
    for (float v : f)
        EXPECT_EQ(v, 2.75f);
}

namespace {

// Saturating conversion in the current rounding mode: the reference for 16s.
int16_t referenceToInt16(float v)
{
    // NaN and anything at or below -32768 give -32768. nearbyint follows the rounding mode the
    // test sets, matching the kernel's conversion.
    if (std::isnan(v) || v <= -32768.0f)
        return -32768;
    if (v >= 32767.0f)
        return 32767;
    return int16_t(std::nearbyint(v));
}

} // namespace

TEST(RecurrenceSeries, Int16SeriesSaturatesAndRoundsInEveryMxcsrMode)
{
    // With c = 0 every value is -x[k - 16]: each start value lands, negated,
    // in every position of the output in turn.
    const float specials[] = {-40000.0f, -3.0e9f, 40000.0f, 3.0e9f, -std::numeric_limits<float>::quiet_NaN(),
                              -2.5f,     -3.5f,   2.5f,     -1.5f, 0.5f, 32767.4f, -32768.6f, 1e30f, -1e30f, -0.4f, 7.0f};
    const float zero = 0.0f;
    // Saved so the control word can be put back once the modes have been tried.
    const uint32_t saved = cpuFeatureGetSseControl();
    for (uint32_t mode : {SseRoundNearest, SseRoundDown, SseRoundUp, SseRoundTowardZero}) {
        cpuFeatureSetSseRounding(mode);
        // Rotating moves each special value through every start index, and also shifts the
        // destination's offset.
        for (int rotate = 0; rotate < 16; ++rotate) {
            float start[16];
            for (int i = 0; i < 16; ++i)
                start[i] = specials[(i + rotate) % 16];
            float startCopy[16];
            std::memcpy(startCopy, start, sizeof start);
            for (uint32_t count : {1u, 3u, 8u, 13u, 16u}) {
                // Two bytes per int16 output.
                GuardedBuffer dst(count * 2, size_t(rotate));
                recurrenceSeries16s(start, dst.as<int16_t>(), count, &zero);
                for (uint32_t k = 0; k < count; ++k) {
                    int16_t got;
                    // memcpy because the destination may be misaligned for int16_t.
                    std::memcpy(&got, dst.data() + 2 * k, 2);
                    EXPECT_EQ(got, referenceToInt16(-start[k])) << "mode " << mode << " value " << -start[k];
                }
                ASSERT_TRUE(dst.guardsIntact());
            }
            EXPECT_EQ(std::memcmp(start, startCopy, sizeof start), 0);
        }
    }
    cpuFeatureSetSseControl(saved);
}

TEST(RecurrenceSeries, Int16SeriesFollowsTheUnroundedValues)
{
    float start[16];
    for (int i = 0; i < 16; ++i)
        start[i] = 0.3f * float(i) - 2.0f;
    const float c = 1.1f;
    const size_t count = 45;
    std::vector<float> all(start, start + 16);
    // The reference runs wholly in float, so matching it shows each value is built from the
    // unrounded floats, not from the saturated int16 outputs.
    const auto expected = referenceSeries(all, count, c, 8);
    std::vector<int16_t> out(count);
    recurrenceSeries16s(start, out.data(), uint32_t(count), &c);
    for (size_t k = 0; k < count; ++k)
        EXPECT_EQ(out[k], referenceToInt16(expected[k])) << k;
}
