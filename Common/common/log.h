#pragma once
// The process-wide log. Any thread fills a Message and hands it to the one
// shared Log, which stamps it with a strictly increasing time and passes it,
// under one lock, to each of its outputs in the order they were added.

#include "Common/common/tessel_api.h"
#include "Common/common/timestamp.h"

#include <memory>
#include <string>

class QString;

namespace Common {

class Log
{
public:
    // 0 none, 1 test, 2 msgbox, 3 debug, 4 verbose, 5 information,
    // 6 warning, 7 error.
    using Level = int;

    // One record; built on the caller's stack. Time 0 means "stamp it when
    // written". File and text are UTF-8.
    struct Message
    {
        int level = 0;
        TesselApi::String file;
        int line = 0;
        Timestamp time = 0;
        TesselApi::String text;
    };

    // Where records go. Outputs are called only from Log::write, under the
    // log's lock, so they need no lock of their own. An output may throw; the
    // log reports that once on standard error and goes on.
    class Output
    {
    public:
        virtual ~Output();
        virtual void write(const Message& message) = 0;
    };

    Log();
    virtual ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // The process log; null until setInstance.
    static std::shared_ptr<Log> instance();
    static void setInstance(std::shared_ptr<Log> log);

    // Takes ownership of `output` and appends it to the outputs.
    void addOutput(Output* output);
    void addOutput(std::shared_ptr<Output> output);

    // Stamps the record and passes it to every output, or to the default
    // debugger output while none was added. A time (its own or the clock's)
    // that is not later than the previous stamp becomes that stamp plus one
    // microsecond; a later one is kept as it is. Never throws.
    void write(Message& message);

    bool isLevelEnabled(int level) const;
    static TesselApi::String levelName(int level);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Writes records of level 4 and higher to the debugger (standard error), one
// line each: in mode 0 prefixed by the record's source location when it has
// one, in mode 1 by the current local time.
class LogDebugOutput : public Log::Output
{
public:
    explicit LogDebugOutput(int mode = 0);
    ~LogDebugOutput() override;
    void write(const Log::Message& message) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A record's text as it may appear inside one line of a log: control
// characters (CR, LF, 0x02, ...) become visible escapes, so that text from a
// camera cannot start a forged line or break the line's fields.
std::string escapeLogText(const char* text);
// The text of a record as it was logged, from its escaped form in a line;
// a backslash that starts no escape of escapeLogText stays as it stands.
std::string unescapeLogText(const std::string& line);

// Logs `text` with the call site when the process log exists.
void logText(int level, const QString& text, const char* file, int line);

} // namespace Common

#define COMMON_LOG(level, text) ::Common::logText((level), (text), __FILE__, __LINE__)
