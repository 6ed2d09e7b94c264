/*
 * Checks the platform clock. System time is counted in 100 ns ticks from 1601 and compared with
 * Qt's clock. The time zone bias is read under fixed TZ strings, with a fixed time source, so
 * daylight saving cases do not depend on the real date. ZoneAndClock must be alive while the bias
 * is read, and its destructor puts back the real source and zone.
 */
#include "platform/clock.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

constexpr uint64_t fileTime(int64_t unixSeconds)
{
    // 11644473600 s separate the 1601 and 1970 epochs, and 10^7 ticks make a second, so
    // fileTime(0) is 116444736000000000.
    return static_cast<uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL;
}

class ZoneAndClock
{
public:
    ZoneAndClock(const char* tz, uint64_t now)
    {
        s_now = now;
        setenv("TZ", tz, 1);
        tzset();
        Platform::setSystemTimeSource([] { return s_now; });
    }
    ~ZoneAndClock()
    {
        Platform::setSystemTimeSource(nullptr);
        unsetenv("TZ");
        tzset();
    }

private:
    // The source lambda captures nothing, so it reads this static; only one scope may exist at a
    // time.
    static inline uint64_t s_now = 0;
};

} // namespace

TEST(Clock, SystemTimeCountsFrom1601)
{
    const uint64_t ours = Platform::systemTime();
    const int64_t qtMs = QDateTime::currentMSecsSinceEpoch();
    const uint64_t expected = fileTime(qtMs / 1000) + static_cast<uint64_t>(qtMs % 1000) * 10000;
    // Takes the absolute difference without unsigned wrap-around. 20000000 ticks are 2 s.
    EXPECT_LT(ours > expected ? ours - expected : expected - ours, 20000000u) << "more than 2 s apart";
}

TEST(Clock, BiasFollowsZoneAndSeason)
{
    struct Case
    {
        const char* tz;
        int64_t unixNow;
        int bias;
    };
    const Case cases[] = {
        {"UTC0", 1358251200, 0},
        {"EST5", 1358251200, 300},
        {"UTC-2", 1358251200, -120},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1358251200, -60},  // January
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1372680000, -120}, // July
        {"IST-5:30", 1372680000, -330},
    };
    for (const Case& c : cases) {
        ZoneAndClock scope(c.tz, fileTime(c.unixNow));
        EXPECT_EQ(Platform::timeZoneBiasMinutes(), c.bias) << c.tz;
    }
}

TEST(Clock, CountersAdvance)
{
    EXPECT_EQ(Platform::performanceFrequency(), 1000000000);
    const int64_t first = Platform::performanceCounter();
    const int64_t cpuFirst = Platform::threadCpuTime();
    volatile int64_t sink = 0;
    while (Platform::threadCpuTime() < cpuFirst + 1000) // 100 us of work
        sink = sink + 1;
    EXPECT_GT(Platform::performanceCounter(), first);
    EXPECT_GT(first, 0);
}
