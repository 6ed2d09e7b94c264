/*
 * Reads the POSIX clocks and converts them to the scales declared beside them. Whole seconds move
 * from the 1970 epoch to the 1601 epoch, then become 100-ns ticks. systemTime can be redirected
 * through an atomic function pointer, and the time-zone bias follows the redirected time.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace Platform {

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDifferenceSeconds = 11644473600LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

// The release store in setSystemTimeSource pairs with the acquire load in systemTime.
std::atomic<SystemTimeSource> g_systemTimeSource{nullptr};

uint64_t realSystemTime()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Unix time 0 gives 11644473600 × 10,000,000 = 116444736000000000 ticks; nanoseconds are
    // divided by 100 and the remainder dropped.
    return static_cast<uint64_t>(
        (static_cast<int64_t>(ts.tv_sec) + kEpochDifferenceSeconds) * kTicksPerSecond + ts.tv_nsec / 100);
}

} // namespace

uint64_t systemTime()
{
    SystemTimeSource source = g_systemTimeSource.load(std::memory_order_acquire);
    return source ? source() : realSystemTime();
}

void setSystemTimeSource(SystemTimeSource source)
{
    g_systemTimeSource.store(source, std::memory_order_release);
}

int timeZoneBiasMinutes()
{
    // localtime_r does not promise to notice a changed TZ; tzset is cheap when
    // nothing changed.
    tzset();
    // Converts systemTime back to Unix seconds, so a replaced source also moves the bias.
    const time_t now =
        static_cast<time_t>(static_cast<int64_t>(systemTime() / kTicksPerSecond) - kEpochDifferenceSeconds);
    tm local{};
    if (!localtime_r(&now, &local))
        return 0;
    // tm_gmtoff is in seconds east of UTC, so UTC+2 gives 7200, which becomes -120 minutes. A
    // failed localtime_r gives 0.
    return static_cast<int>(-local.tm_gmtoff / 60);
}

int64_t performanceCounter()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Counts nanoseconds, which matches the 1,000,000,000 that performanceFrequency reports.
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t performanceFrequency()
{
    return 1000000000LL;
}

int64_t threadCpuTime()
{
    timespec ts{};
    // A failing clock reads as 0 rather than an error.
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return 0;
    return static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
}

} // namespace Platform
