#pragma once
// Small fixtures shared by the foundation tests: a fixed time zone, a fixed
// clock, a fresh process log and an output that keeps what it is given.

#include "Common/common/log.h"
#include "platform/clock.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// 100-ns count of a UTC time given as Unix seconds plus 100-ns units.
constexpr uint64_t fileTime(int64_t unixSeconds, uint64_t hundredNs = 0)
{
    return static_cast<uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL + hundredNs;
}

// Sets TZ for the life of the scope (POSIX rules: "UTC-2" is two hours east).
class TimeZoneScope
{
public:
    explicit TimeZoneScope(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZoneScope()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

// Makes the system clock stand at a fixed time for the life of the scope.
class FixedClock
{
public:
    explicit FixedClock(uint64_t time)
    {
        now().store(time);
        Platform::setSystemTimeSource(&read);
    }
    ~FixedClock() { Platform::setSystemTimeSource(nullptr); }
    void set(uint64_t time) { now().store(time); }

private:
    static std::atomic<uint64_t>& now()
    {
        static std::atomic<uint64_t> value{0};
        return value;
    }
    static uint64_t read() { return now().load(); }
};

struct Record
{
    int level;
    std::string file;
    int line;
    uint64_t time;
    std::string text;
};

// Keeps a copy of every record it is given.
class CaptureOutput : public Common::Log::Output
{
public:
    void write(const Common::Log::Message& message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        records.push_back(
            {message.level, message.file.c_str(), message.line, message.time.value(), message.text.c_str()});
    }
    std::vector<Record> taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return records;
    }
    // The texts of the records at `level`, in order.
    std::vector<std::string> texts(int level)
    {
        std::vector<std::string> found;
        for (const Record& record : taken())
            if (record.level == level)
                found.push_back(record.text);
        return found;
    }

    std::mutex mutex;
    std::vector<Record> records;
};

// A fresh process log with one capturing output; the process log is null
// again afterwards.
class LogScope
{
public:
    LogScope() : log(std::make_shared<Common::Log>()), capture(std::make_shared<CaptureOutput>())
    {
        log->addOutput(capture);
        Common::Log::setInstance(log);
    }
    ~LogScope() { Common::Log::setInstance(nullptr); }

    std::shared_ptr<Common::Log> log;
    std::shared_ptr<CaptureOutput> capture;
};

} // namespace TestSupport
