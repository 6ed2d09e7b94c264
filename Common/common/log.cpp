#include "Common/common/log.h"

#include "Common/common/general_exception.h"
#include "platform/debug_output.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

namespace Common {

namespace {

std::shared_ptr<Log> g_instance;

// An output that logs while it writes re-enters Log::write on the same
// thread; the lock allows that, this bound keeps it from recursing forever.
thread_local int t_writeDepth = 0;
constexpr int kMaxWriteDepth = 4;

struct OutputEntry
{
    std::shared_ptr<Log::Output> output;
    bool failing = false; // reported on standard error, not yet recovered
};

} // namespace

Log::Output::~Output() = default;

// Everything below is guarded by `mutex`.
struct Log::Impl
{
    std::recursive_mutex mutex;
    std::vector<OutputEntry> outputs;
    OutputEntry defaultOutput{std::make_shared<LogDebugOutput>(0), false};
    std::map<int, bool> enabled;
    uint64_t lastStamp = 0;

    void deliver(OutputEntry& entry, const Message& message)
    {
        std::string failure;
        try {
            entry.output->write(message);
            entry.failing = false;
            return;
        } catch (const GeneralException& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown exception";
        }
        // Report the first failure of a run only: a log file that cannot be
        // written would otherwise flood standard error with one report per
        // record. The output is called again with the next record.
        if (!entry.failing) {
            entry.failing = true;
            Platform::errorOutput("Log output failed, records may be lost until it recovers: " + failure +
                                  "\n");
        }
    }
};

Log::Log() : d(std::make_unique<Impl>()) {}

Log::~Log() = default;

std::shared_ptr<Log> Log::instance()
{
    return std::atomic_load(&g_instance);
}

void Log::setInstance(std::shared_ptr<Log> log)
{
    std::atomic_store(&g_instance, std::move(log));
}

void Log::addOutput(Output* output)
{
    addOutput(std::shared_ptr<Output>(output));
}

void Log::addOutput(std::shared_ptr<Output> output)
{
    if (!output)
        return;
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    d->outputs.push_back(OutputEntry{std::move(output), false});
}

void Log::write(Message& message)
{
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    if (!isLevelEnabled(message.level) || t_writeDepth >= kMaxWriteDepth)
        return;
    struct DepthGuard
    {
        DepthGuard() { ++t_writeDepth; }
        ~DepthGuard() { --t_writeDepth; }
    } depth;

    if (message.time == 0)
        message.time = Timestamp::now();
    // Strictly increasing: a time of the same clock tick, of a clock set
    // back or a caller's own earlier one moves one microsecond past the last
    // stamp; any later time, however close, is kept as given.
    if (message.time.value() <= d->lastStamp)
        message.time = d->lastStamp + 10;
    d->lastStamp = message.time;

    if (d->outputs.empty()) {
        d->deliver(d->defaultOutput, message);
        return;
    }
    // Index loop: an output that logs may add outputs while we iterate.
    for (size_t i = 0; i < d->outputs.size(); ++i) {
        OutputEntry entry = d->outputs[i]; // holds a share for the call
        d->deliver(entry, message);
        d->outputs[i].failing = entry.failing;
    }
}

bool Log::isLevelEnabled(int level) const
{
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    auto found = d->enabled.find(level);
    return found == d->enabled.end() || found->second;
}

TesselApi::String Log::levelName(int level)
{
    static const char* const kNames[] = {"none",    "test",        "msgbox",  "debug",
                                         "verbose", "information", "warning", "error"};
    if (level < 0 || level > 7)
        return TesselApi::String("unknown");
    return TesselApi::String(kNames[level]);
}

struct LogDebugOutput::Impl
{
    int mode = 0;
    // Read from TESSEL_API_DISABLE_DEBUG_LOGGING and kept; the lines of
    // levels 4 and up are sent whatever it says.
    bool enabled = true;
};

LogDebugOutput::LogDebugOutput(int mode) : d(std::make_unique<Impl>())
{
    d->mode = mode;
    d->enabled = qgetenv("TESSEL_API_DISABLE_DEBUG_LOGGING") != "1";
}

LogDebugOutput::~LogDebugOutput() = default;

void LogDebugOutput::write(const Log::Message& message)
{
    if (message.level < 4)
        return;
    std::string line;
    if (d->mode == 0 && !message.file.empty() && message.line != 0) {
        line += message.file.c_str();
        line += "(" + std::to_string(message.line) + "): ";
    } else if (d->mode == 1) {
        line += Timestamp::toString(Timestamp::now(), 6).c_str();
        line += ": ";
    }
    line += Log::levelName(message.level).c_str();
    line += ": ";
    line += escapeLogText(message.text.c_str());
    line += "\n";
    Platform::debugOutput(line);
}

std::string escapeLogText(const char* text)
{
    std::string escaped;
    if (!text)
        return escaped;
    escaped.reserve(std::strlen(text));
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\') {
            // Escaped itself, so that a text holding a backslash and an "n"
            // never reads back as an escaped line feed.
            escaped += "\\\\";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            escaped += "\\x";
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

std::string unescapeLogText(const std::string& line)
{
    const auto hexDigit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string text;
    text.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (line[i] != '\\') {
            text += line[i];
        } else if (next == '\\' || next == 'r' || next == 'n') {
            text += next == 'r' ? '\r' : next == 'n' ? '\n' : '\\';
            ++i;
        } else if (next == 'x' && i + 3 < line.size() && hexDigit(line[i + 2]) >= 0 &&
                   hexDigit(line[i + 3]) >= 0) {
            text += static_cast<char>(hexDigit(line[i + 2]) * 16 + hexDigit(line[i + 3]));
            i += 3;
        } else {
            text += line[i];
        }
    }
    return text;
}

void logText(int level, const QString& text, const char* file, int line)
{
    std::shared_ptr<Log> log = Log::instance();
    if (!log)
        return;
    const QByteArray bytes = text.toUtf8();
    Log::Message message;
    message.level = level;
    message.file.assign(file);
    message.line = line;
    message.text.assign(bytes.constData());
    log->write(message);
}

} // namespace Common
