/*
 * Turns Timestamp counts of 100-ns units since 1601 into local calendar text and a tm-like record,
 * and measures elapsed time for Stopwatch. A stamp is moved by the current time-zone bias in
 * toLocalCount, split into a day count and a time of day by breakDown, and the day count becomes a
 * Gregorian date through civilFromDays, which counts from 1970. Stopwatch adds up intervals of a
 * platform counter and converts them through ticksToMicroseconds at a rate read once.
 */
#include "Common/common/timestamp.h"

#include "Common/common/general_exception.h"
#include "platform/clock.h"

#include <QString>

#include <cstdio>

namespace Common {

namespace {

constexpr uint64_t kTicksPerSecond = 10000000ULL;
constexpr uint64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr uint64_t kTicksPerDay = 86400 * kTicksPerSecond;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDays1601To1970 = 134774;
constexpr int kLastYear = 9999;

struct CivilDate
{
    int64_t year;
    unsigned month; // 1-12
    unsigned day;   // 1-31
};

// Proleptic Gregorian date of a day count since 1970-01-01.
CivilDate civilFromDays(int64_t days)
{
    // Moves the epoch to 0000-03-01 so the leap day ends each year, then splits into 400-year eras
    // of 146097 days. Day 0 gives days 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear
    // 306, monthIndex 10, so 1970-01-01.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    return {static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool isLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The local count of `t` with the offset in force now; false when it falls
// before 1601.
bool toLocalCount(Timestamp t, uint64_t& local)
{
    // The bias in minutes is subtracted from the UTC count; a bias of -60 adds an hour. The two
    // guards reject a result that would fall below zero or wrap past the top of the unsigned
    // scale.
    const int64_t offset =
        static_cast<int64_t>(Platform::timeZoneBiasMinutes()) * static_cast<int64_t>(kTicksPerMinute);
    if (offset > 0 && t.value() < static_cast<uint64_t>(offset))
        return false;
    if (offset < 0 && t.value() > UINT64_MAX - static_cast<uint64_t>(-offset))
        return false;
    local = t.value() - static_cast<uint64_t>(offset);
    return true;
}

struct Broken
{
    CivilDate date;
    int64_t daysSince1601;
    unsigned hour, minute, second, microsecond;
};

Broken breakDown(uint64_t local)
{
    Broken b{};
    // Whole days since 1601 and the ticks into the day; the days are shifted to the 1970 epoch for
    // the date.
    b.daysSince1601 = static_cast<int64_t>(local / kTicksPerDay);
    const uint64_t ofDay = local % kTicksPerDay;
    b.date = civilFromDays(b.daysSince1601 - kDays1601To1970);
    const uint64_t seconds = ofDay / kTicksPerSecond;
    b.hour = static_cast<unsigned>(seconds / 3600);
    b.minute = static_cast<unsigned>(seconds / 60 % 60);
    b.second = static_cast<unsigned>(seconds % 60);
    b.microsecond = static_cast<unsigned>(ofDay % kTicksPerSecond / 10);
    return b;
}

const unsigned kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

} // namespace

Timestamp Timestamp::now()
{
    return Timestamp(Platform::systemTime());
}

Timestamp Timestamp::round(Timestamp t, unsigned digits)
{
    if (digits > 6)
        COMMON_THROW(
            QStringLiteral("Invalid timestamp precision was specified. The range is 0 to 6 inclusive"));
    // Rounds whole microseconds half up to a multiple of step; sub-microsecond ticks are dropped.
    // With digits 3, step is 1000 and 123500 µs becomes 124000; 999500 becomes 1000000, which
    // carries into the next second when the seconds are added back.
    const uint64_t step = kPowersOfTen[6 - digits];
    const uint64_t microseconds = t.value() % kTicksPerSecond / 10;
    const uint64_t rounded = step * ((step / 2 + microseconds) / step);
    return Timestamp((rounded + t.value() / kTicksPerSecond * 1000000ULL) * 10);
}

TesselApi::String Timestamp::toString(Timestamp t, unsigned digits)
{
    if (digits > 6)
        digits = 6;
    uint64_t local = 0;
    if (!toLocalCount(t, local))
        return TesselApi::String("invalid timestamp");
    // A count within a second of the end of the scale would wrap when rounded.
    if (local > UINT64_MAX - kTicksPerSecond)
        return TesselApi::String("invalid timestamp");
    // Rounding comes before the split so that a carry reaches the seconds, minutes and date; a
    // year past kLastYear is refused.
    const Broken b = breakDown(round(Timestamp(local), digits).value());
    if (b.date.year > kLastYear)
        return TesselApi::String("invalid timestamp");
    char text[48];
    int n =
        std::snprintf(text, sizeof text, "%lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(b.date.year),
                      b.date.month, b.date.day, b.hour, b.minute, b.second);
    // The fraction keeps the leading digits of the microseconds: with digits 3, 124000 / 1000
    // prints ".124".
    if (digits != 0)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%0*u", static_cast<int>(digits),
                      b.microsecond / kPowersOfTen[6 - digits]);
    return TesselApi::String(text);
}

LocalTime Timestamp::toLocalTime(Timestamp t)
{
    LocalTime result;
    uint64_t local = 0;
    if (!toLocalCount(t, local))
        return result;
    const Broken b = breakDown(local);
    static const int kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    result.tm_sec = static_cast<int>(b.second);
    result.tm_min = static_cast<int>(b.minute);
    result.tm_hour = static_cast<int>(b.hour);
    result.tm_mday = static_cast<int>(b.date.day);
    result.tm_mon = static_cast<int>(b.date.month) - 1;
    result.tm_year = static_cast<int>(b.date.year - 1900);
    // 1601-01-01 was a Monday.
    result.tm_wday = static_cast<int>((b.daysSince1601 + 1) % 7);
    // Days before the month plus the day, one more after February in a leap year: 1 March of a
    // leap year gives 59 + 0 + 1 = 60.
    result.tm_yday = kDaysBeforeMonth[result.tm_mon] + result.tm_mday - 1 +
                     (result.tm_mon >= 2 && isLeapYear(b.date.year) ? 1 : 0);
    result.tm_isdst = -1;
    result.milliseconds = static_cast<int>(b.microsecond / 1000);
    result.microseconds = static_cast<int>(b.microsecond % 1000);
    return result;
}

double ticksToMicroseconds(int64_t ticks, int64_t ticksPerSecond)
{
    // 3000000 ticks at 3000000 per second give 10000000 units of 100 ns, so 1000000 µs; anything
    // finer than 100 ns is cut off.
    if (ticksPerSecond == 0)
        return 0.0;
    // Whole 100-ns units first, truncated as the tick count would be by a
    // Windows-style conversion, but in 128 bits so no rate overflows.
    const __int128 hundredNs = static_cast<__int128>(ticks) * 10000000 / ticksPerSecond;
    return static_cast<double>(hundredNs) / 10.0;
}

struct Stopwatch::Impl
{
    int flags = 0;
    int64_t start = 0;
    int64_t total = 0;
    // Read once, lazily, and cached; mutable so the const elapsed methods can fill it. Thread CPU
    // time is taken at 10000000 per second, that is in 100-ns units.
    mutable int64_t rate = 0;

    int64_t reading() const
    {
        return (flags & ThreadTime) ? Platform::threadCpuTime() : Platform::performanceCounter();
    }

    int64_t ticksPerSecond() const
    {
        if (rate == 0)
            rate = (flags & ThreadTime) ? 10000000 : Platform::performanceFrequency();
        return rate;
    }
};

Stopwatch::Stopwatch(int flags) : d(std::make_unique<Impl>())
{
    d->flags = flags;
    if (flags & StartNow)
        d->start = d->reading();
}

Stopwatch::~Stopwatch() = default;

void Stopwatch::stop()
{
    // A start of zero marks a stopped watch, so stop does nothing when not running, and a running
    // interval relies on the counter reading above zero.
    if (d->start > 0) {
        d->total += d->reading() - d->start;
        d->start = 0;
    }
}

bool Stopwatch::isRunning() const
{
    return d->start > 0;
}

void Stopwatch::restart()
{
    stop();
    d->total = 0;
    d->start = d->reading();
}

double Stopwatch::elapsedMicroseconds() const
{
    int64_t ticks = d->total;
    // A running interval is counted up to now without stopping the watch.
    if (d->start > 0)
        ticks += d->reading() - d->start;
    return ticksToMicroseconds(ticks, d->ticksPerSecond());
}

double Stopwatch::elapsedMilliseconds() const
{
    return elapsedMicroseconds() / 1000.0;
}

double Stopwatch::elapsedSeconds() const
{
    return elapsedMicroseconds() / 1000.0 / 1000.0;
}

} // namespace Common
