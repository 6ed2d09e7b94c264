#pragma once
// Time stamps of log records and their local-time text, and an elapsed-time
// meter for time-outs and durations.

#include "Common/common/tessel_api.h"

#include <cstdint>
#include <memory>

namespace Common {

// Local broken-down time: the nine calendar fields of the C `tm` record
// (month 0-11, year since 1900, daylight flag always -1) and the milliseconds
// and microseconds within the second.
struct LocalTime
{
    int tm_sec = 0;
    int tm_min = 0;
    int tm_hour = 0;
    int tm_mday = 1;
    int tm_mon = 0;
    int tm_year = 0;
    int tm_wday = 0;
    int tm_yday = 0;
    int tm_isdst = -1;
    int milliseconds = 0;
    int microseconds = 0;
};

// An unsigned count of 100-ns units since 1601-01-01 00:00:00 UTC; 0 in a log
// record means "not stamped yet". Converts freely to and from the count.
class Timestamp
{
public:
    constexpr Timestamp(uint64_t value = 0) : m_value(value) {} // NOLINT: a count is a time stamp
    constexpr operator uint64_t() const { return m_value; }
    constexpr uint64_t value() const { return m_value; }

    static Timestamp now();
    // `t` with its fraction of a second rounded half up to `digits` decimals
    // (0-6); more digits log and throw.
    static Timestamp round(Timestamp t, unsigned digits);
    // "YYYY-MM-DD HH:MM:SS" in local time, then "." and `digits` fraction
    // digits when `digits` is not 0 (more than 6 are taken as 6). The offset
    // from UTC is the one in force now, for every stamp.
    static TesselApi::String toString(Timestamp t, unsigned digits);
    static LocalTime toLocalTime(Timestamp t);

private:
    uint64_t m_value;
};

// Converts clock ticks at `ticksPerSecond` to microseconds without overflow
// at any rate or duration; 0 when the rate is 0.
double ticksToMicroseconds(int64_t ticks, int64_t ticksPerSecond);

// Elapsed time on the monotonic counter or, with flag ThreadTime, on the
// calling thread's CPU time. Belongs to one thread.
class Stopwatch
{
public:
    enum Flags
    {
        StartNow = 1,   // start measuring at construction
        ThreadTime = 2, // measure the calling thread's CPU time
    };

    explicit Stopwatch(int flags = StartNow);
    virtual ~Stopwatch();
    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;

    // Ends the running interval and adds it to the total.
    void stop();
    bool isRunning() const;
    // Stops, clears the total and starts a new interval.
    void restart();

    double elapsedMicroseconds() const;
    double elapsedMilliseconds() const;
    double elapsedSeconds() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Common
