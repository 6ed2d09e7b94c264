/*
 * Tests the 100-ns timestamp helpers and the stopwatch: rounding a count to a number of decimal
 * digits, printing it as local time, splitting it into calendar fields, reading the current time,
 * and turning tick counts into microseconds. The time zone comes from TestSupport::TimeZoneScope
 * and the current time from TestSupport::FixedClock, both set inside each test's own scope. The
 * cases show that TestSupport::fileTime counts 10000000 units to a second and that a count of zero
 * is 1601-01-01 00:00:00.
 */
#include "Common/common/general_exception.h"
#include "Common/common/timestamp.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

using Common::Timestamp;
using TestSupport::fileTime;

namespace {
// 2013-03-05 14:07:00 UTC.
constexpr int64_t kMarch5 = 1362492420;
// 1999-12-31 23:59:59 UTC.
constexpr int64_t kMillenniumEve = 946684799;
} // namespace

TEST(Timestamp, RoundsHalfUpAndCarries)
{
    const uint64_t second = fileTime(kMarch5);
    struct Case
    {
        uint64_t in;
        unsigned digits;
        uint64_t out;
    };
    // Only the digit right after the kept ones decides, and 5 or more rounds up: 0.1250000 s to
    // one digit sees 2 and stays 0.1 s, while 0.0005 s to three digits sees 5 and becomes 0.001 s.
    // At six digits the seventh is dropped, so 0.9999999 s gives 0.999999 s, but at five it
    // carries into the next whole second.
    const Case cases[] = {
        {second + 9999999, 0, second + 10000000},
        {second + 9999999, 6, second + 9999990},
        {second + 9999999, 5, second + 10000000},
        {second + 4999999, 0, second},
        {second + 5000000, 0, second + 10000000},
        {second + 5000, 3, second + 10000}, // 0.0005 s
        {second + 4999, 3, second},         // 0.0004999 s
        {second + 1234567, 2, second + 1200000},
        {second + 1250000, 1, second + 1000000},
        {second + 1500000, 0, second}, // 0.15 s
    };
    for (const Case& c : cases)
        EXPECT_EQ(Timestamp::round(c.in, c.digits).value(), c.out) << c.in % 10000000 << " to " << c.digits;
}

TEST(Timestamp, RoundBeyondSixDigitsLogsAndThrows)
{
    TestSupport::LogScope scope;
    try {
        // Seven digits is one past the allowed range of 0 to 6.
        Timestamp::round(fileTime(kMarch5), 7);
        FAIL() << "nothing thrown";
    } catch (const Common::GeneralException& e) {
        EXPECT_STREQ(e.message(), "Invalid timestamp precision was specified. The range is 0 to 6 inclusive");
    }
    // The failure must leave exactly one log record, at level 7, beside the exception.
    const auto records = scope.capture->taken();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 7);
}

TEST(Timestamp, PrintsLocalTimeWithTheRequestedDigits)
{
    TestSupport::TimeZoneScope zone("UTC0");
    struct Case
    {
        uint64_t t;
        unsigned digits;
        const char* text;
    };
    // More than six digits print six. Shorter forms round, so 70000 units (0.007 s) at two digits
    // print .01 and 5000 units (0.0005 s) at three print .001.
    const Case cases[] = {
        {fileTime(kMarch5, 5000), 0, "2013-03-05 14:07:00"},
        {fileTime(kMarch5, 5000), 3, "2013-03-05 14:07:00.001"},
        {fileTime(kMarch5, 1234567), 6, "2013-03-05 14:07:00.123456"},
        {fileTime(kMarch5, 1234567), 7, "2013-03-05 14:07:00.123456"},
        {fileTime(kMarch5, 1234567), 99, "2013-03-05 14:07:00.123456"},
        {fileTime(kMarch5, 70000), 2, "2013-03-05 14:07:00.01"},
        // Year ends: the last 100-ns digit is dropped, never rounded up...
        {fileTime(kMillenniumEve, 9999999), 6, "1999-12-31 23:59:59.999999"},
        // ...but fewer digits carry into the next year.
        {fileTime(kMillenniumEve, 9999999), 3, "2000-01-01 00:00:00.000"},
        {fileTime(kMillenniumEve, 4999999), 0, "1999-12-31 23:59:59"},
        {fileTime(951782400), 0, "2000-02-29 00:00:00"},  // leap day of a century leap year
        {fileTime(4107542400), 0, "2100-03-01 00:00:00"}, // 2100 has no 29 February
        {0, 0, "1601-01-01 00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Timestamp::toString(c.t, c.digits).c_str(), c.text);
}

TEST(Timestamp, OffsetInForceNowAppliesToEveryStamp)
{
    // Central European time: UTC+1 in winter, UTC+2 from the last Sunday of
    // March to the last Sunday of October.
    TestSupport::TimeZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const uint64_t winter = fileTime(1358251200); // 2013-01-15 12:00:00 UTC
    const uint64_t summer = fileTime(1372680000); // 2013-07-01 12:00:00 UTC
    // The offset comes from the clock's current time, not from the stamp's date: with the clock in
    // summer a January noon prints 14:00 (UTC+2), and with it in winter a July noon prints 13:00
    // (UTC+1).
    TestSupport::FixedClock clock(summer);
    EXPECT_STREQ(Timestamp::toString(summer, 0).c_str(), "2013-07-01 14:00:00");
    EXPECT_STREQ(Timestamp::toString(winter, 0).c_str(), "2013-01-15 14:00:00");
    clock.set(winter);
    EXPECT_STREQ(Timestamp::toString(summer, 0).c_str(), "2013-07-01 13:00:00");
    // Around the switch to summer time (2013-03-31 01:00 UTC).
    clock.set(fileTime(1364691599)); // 00:59:59 UTC, still winter time
    EXPECT_STREQ(Timestamp::toString(fileTime(1364691599), 0).c_str(), "2013-03-31 01:59:59");
    clock.set(fileTime(1364691600)); // 01:00:00 UTC, summer time
    EXPECT_STREQ(Timestamp::toString(fileTime(1364691600), 0).c_str(), "2013-03-31 03:00:00");
    // New Year's Eve in UTC is already the next year in local time.
    clock.set(fileTime(kMillenniumEve));
    EXPECT_STREQ(Timestamp::toString(fileTime(kMillenniumEve), 0).c_str(), "2000-01-01 00:59:59");
}

TEST(Timestamp, CountsOutsideTheCalendarAreInvalid)
{
    {
        // Five hours west, count zero falls in 1600, before the first day the count can express.
        TestSupport::TimeZoneScope zone("EST5");
        EXPECT_STREQ(Timestamp::toString(0, 6).c_str(), "invalid timestamp");
    }
    TestSupport::TimeZoneScope zone("UTC0");
    EXPECT_STREQ(Timestamp::toString(UINT64_MAX, 6).c_str(), "invalid timestamp");
    EXPECT_STREQ(Timestamp::toString(fileTime(253402300800LL), 0).c_str(), "invalid timestamp"); // year 10000
    EXPECT_STREQ(Timestamp::toString(fileTime(253402300799LL), 0).c_str(), "9999-12-31 23:59:59");
}

TEST(Timestamp, LocalTimeFields)
{
    TestSupport::TimeZoneScope zone("UTC-2");
    // In POSIX notation UTC-2 is two hours east, so 14:07 UTC gives tm_hour 16.
    const Common::LocalTime local = Timestamp::toLocalTime(fileTime(kMarch5, 1234567));
    EXPECT_EQ(local.tm_year, 113);
    EXPECT_EQ(local.tm_mon, 2);
    EXPECT_EQ(local.tm_mday, 5);
    EXPECT_EQ(local.tm_hour, 16);
    EXPECT_EQ(local.tm_min, 7);
    EXPECT_EQ(local.tm_sec, 0);
    EXPECT_EQ(local.tm_wday, 2); // Tuesday
    // Days are counted from zero: 31 in January, 28 in February, then 4 more gives 63 for 5 March.
    EXPECT_EQ(local.tm_yday, 63);
    EXPECT_EQ(local.tm_isdst, -1);
    // The fraction 1234567 units is 0.1234567 s, split into 123 ms and 456 µs with the last 100-ns
    // digit dropped.
    EXPECT_EQ(local.milliseconds, 123);
    EXPECT_EQ(local.microseconds, 456);
    EXPECT_EQ(Timestamp::toLocalTime(fileTime(951782400)).tm_yday, 59); // 29 February 2000
}

TEST(Timestamp, NowFollowsTheSystemClock)
{
    TestSupport::FixedClock clock(fileTime(kMarch5, 42));
    EXPECT_EQ(Timestamp::now().value(), fileTime(kMarch5, 42));
}

TEST(Stopwatch, TickConversionDoesNotOverflow)
{
    struct Case
    {
        int64_t ticks;
        int64_t rate;
        double microseconds;
    };
    // A day at 1 GHz is 8.64e13 ticks; multiplying by 10^7 first would give 8.64e20, past 2^63, so
    // the conversion must not scale before dividing. A rate of zero gives zero.
    const Case cases[] = {
        {1000000000, 1000000000, 1e6},
        {15, 100000000, 0.1},                        // 150 ns, truncated to whole 100 ns
        {86400LL * 1000000000, 1000000000, 86400e6}, // a day at 1 GHz: ticks x 10^7 is past 2^63
        {INT64_MAX, 1000000000, 9223372036854775.0},
        {36000000000LL, 10000000, 3600e6}, // an hour of 100-ns units
        {123, 0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Common::ticksToMicroseconds(c.ticks, c.rate), c.microseconds)
            << c.ticks << " at " << c.rate;
}

TEST(Stopwatch, StoppedAndUnstartedWatchesDoNotGrow)
{
    // With no flags the watch neither starts nor counts until restart() is called.
    Common::Stopwatch idle(0);
    EXPECT_FALSE(idle.isRunning());
    EXPECT_EQ(idle.elapsedMicroseconds(), 0.0);
    idle.restart();
    EXPECT_TRUE(idle.isRunning());

    Common::Stopwatch watch(Common::Stopwatch::StartNow);
    EXPECT_TRUE(watch.isRunning());
    while (watch.elapsedMicroseconds() < 50) {
    }
    watch.stop();
    EXPECT_FALSE(watch.isRunning());
    const double stopped = watch.elapsedMicroseconds();
    EXPECT_GE(stopped, 50.0);
    // Spends time on the other watch so that the stopped one is read again after a measurable gap.
    while (idle.elapsedMicroseconds() < 50) {
    }
    EXPECT_EQ(watch.elapsedMicroseconds(), stopped);
    EXPECT_DOUBLE_EQ(watch.elapsedMilliseconds(), stopped / 1000);
    EXPECT_DOUBLE_EQ(watch.elapsedSeconds(), stopped / 1e6);
    watch.restart();
    EXPECT_LT(watch.elapsedMicroseconds(), stopped + 1e6);
}

TEST(Stopwatch, ThreadTimeIgnoresTimeSpentWaiting)
{
    // Flags combine with |; ThreadTime counts only CPU time used by this thread.
    Common::Stopwatch cpu(Common::Stopwatch::StartNow | Common::Stopwatch::ThreadTime);
    Common::Stopwatch wall(Common::Stopwatch::StartNow);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(wall.elapsedMilliseconds(), 20.0);
    // Sleeping uses next to no CPU, so 20 ms of wall time stays under 10 ms here.
    EXPECT_LT(cpu.elapsedMilliseconds(), 10.0);
    EXPECT_TRUE(cpu.isRunning());
}
