/*
 * Exercises Common::Log. Log::write() stamps each Message with a time later than the last one and
 * passes it to every added output in the order added. While no output is added it writes to the
 * debugger, and it survives outputs that throw by reporting them on the error channel. Further
 * tests fix the layout of LogDebugOutput lines and the escaping that keeps logged text on one line
 * and reversible. OutputCapture redirects the platform's debug and error hooks for its lifetime
 * and sets them to null on destruction.
 */
#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "platform/debug_output.h"
#include "test_support.h"

#include <QString>

#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <thread>

using Common::Log;
using TestSupport::CaptureOutput;
using TestSupport::fileTime;

namespace {

// Captures what goes to the debugger and to the error channel.
class OutputCapture
{
public:
    OutputCapture()
    {
        // Both hooks capture this, so the object must outlive every write made while they are
        // installed.
        Platform::setDebugOutputHook([this](const std::string& text) { debug += text; });
        Platform::setErrorOutputHook([this](const std::string& text) { errors += text; });
    }
    ~OutputCapture()
    {
        Platform::setDebugOutputHook(nullptr);
        Platform::setErrorOutputHook(nullptr);
    }
    std::string debug;
    std::string errors;
};

// Fills every field, time included, so each test controls exactly what write() receives.
Log::Message message(int level, const char* text, const char* file = "", int line = 0, uint64_t time = 0)
{
    Log::Message m;
    m.level = level;
    m.text.assign(text);
    m.file.assign(file);
    m.line = line;
    m.time = time;
    return m;
}

// Counts every write and throws while failing is set, so a test can switch it between failing and
// recovered.
class ThrowingOutput : public Log::Output
{
public:
    void write(const Log::Message&) override
    {
        ++calls;
        if (failing)
            throw std::runtime_error("disk full");
    }
    bool failing = true;
    int calls = 0;
};

} // namespace

TEST(Log, StampsMoveOnlyTimesNotLaterThanTheLastOne)
{
    const uint64_t now = fileTime(1362492420);
    TestSupport::FixedClock clock(now);
    Log log;
    auto capture = std::make_shared<CaptureOutput>();
    log.addOutput(capture);

    Log::Message first = message(5, "first");
    Log::Message second = message(5, "second");
    log.write(first);
    // Same clock tick: the second stamp is the first plus 10 units of 100 ns, one microsecond.
    log.write(second); // same clock tick
    EXPECT_EQ(first.time.value(), now);
    EXPECT_EQ(second.time.value(), now + 10);

    // A caller's own time against the last stamp: one that is not later
    // moves one microsecond past it; a later one stays, however close.
    struct Case
    {
        const char* name;
        int64_t fromLast;
        int64_t stamped;
    };
    // Traced with last stamp L: earlier (L-1000) and equal (L) both become L+10, while later by 1
    // keeps L+1 though it is under a microsecond later. Each case's result is the next case's L.
    const Case cases[] = {{"earlier", -1000, 10}, {"equal", 0, 10},        {"later by 1", 1, 1},
                          {"later by 5", 5, 5},   {"later by 21", 21, 21}, {"much later", 5000, 5000}};
    uint64_t last = second.time.value();
    for (const Case& c : cases) {
        Log::Message own = message(5, c.name, "", 0, last + c.fromLast);
        log.write(own);
        EXPECT_EQ(own.time.value(), last + c.stamped) << c.name;
        last = own.time.value();
    }

    const auto records = capture->taken();
    // Two clock-stamped records plus one for each case.
    ASSERT_EQ(records.size(), 2u + std::size(cases));
    // Outputs receive the adjusted stamp, not the time the caller put in.
    EXPECT_EQ(records[1].time, now + 10);
    EXPECT_EQ(records.back().time, last);
}

TEST(Log, OutputsSeeEveryRecordInTheOrderAdded)
{
    OutputCapture captured;
    Log log;
    std::vector<std::string> order;
    struct Named : Log::Output
    {
        Named(std::vector<std::string>& o, std::string n) : order(o), name(std::move(n)) {}
        void write(const Log::Message& m) override { order.push_back(name + ":" + m.text.c_str()); }
        std::vector<std::string>& order;
        std::string name;
    };
    // addOutput takes both a raw pointer and a shared_ptr.
    log.addOutput(new Named(order, "a"));
    log.addOutput(std::make_shared<Named>(order, "b"));
    // Level 3 reaches added outputs, although the LogDebugOutput layout below drops it.
    Log::Message debugRecord = message(3, "trace");
    log.write(debugRecord);
    EXPECT_EQ(order, (std::vector<std::string>{"a:trace", "b:trace"}));
    EXPECT_TRUE(captured.debug.empty()) << "the default output must not be used once an output is added";
}

TEST(Log, DefaultOutputIsTheDebugger)
{
    OutputCapture captured;
    Log log;
    Log::Message m = message(6, "no outputs yet");
    log.write(m);
    // Same form as a LogDebugOutput mode-0 line without a source: level name, colon, blank, text.
    EXPECT_EQ(captured.debug, "warning: no outputs yet\n");
}

TEST(Log, LevelNames)
{
    const char* names[] = {"none", "test", "msgbox", "debug", "verbose", "information", "warning", "error"};
    for (int level = 0; level < 8; ++level)
        EXPECT_STREQ(Log::levelName(level).c_str(), names[level]);
    // Any level outside 0 to 7, above or below, is named unknown.
    EXPECT_STREQ(Log::levelName(8).c_str(), "unknown");
    EXPECT_STREQ(Log::levelName(-1).c_str(), "unknown");
}

TEST(Log, LoggingWithoutTheProcessLogDoesNothing)
{
    // With no process log installed, COMMON_LOG drops the record without reaching even the
    // debugger output.
    ASSERT_EQ(Log::instance(), nullptr);
    OutputCapture captured;
    COMMON_LOG(5, QStringLiteral("nobody listens"));
    EXPECT_TRUE(captured.debug.empty());
}

TEST(Log, ProcessLogReceivesCallSite)
{
    TestSupport::LogScope scope;
    // Taken one line ahead so it equals the line COMMON_LOG records.
    const int line = __LINE__ + 1;
    COMMON_LOG(5, QStringLiteral("Ready"));
    const auto records = scope.capture->taken();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 5);
    EXPECT_EQ(records[0].file, __FILE__);
    EXPECT_EQ(records[0].line, line);
    EXPECT_EQ(records[0].text, "Ready");
    // A nonzero time shows that the record was stamped on its way in.
    EXPECT_NE(records[0].time, 0u);
}

TEST(Log, FailingOutputNeverThrowsAndIsReportedOncePerRun)
{
    OutputCapture captured;
    Log log;
    auto failing = std::make_shared<ThrowingOutput>();
    auto after = std::make_shared<CaptureOutput>();
    log.addOutput(failing);
    log.addOutput(after);

    for (int i = 0; i < 3; ++i) {
        Log::Message m = message(7, "record");
        EXPECT_NO_THROW(log.write(m));
    }
    EXPECT_EQ(failing->calls, 3) << "a failing output is tried again with every record";
    EXPECT_EQ(after->taken().size(), 3u) << "outputs after a failing one still see every record";
    // Three failing writes give a single error line, because the failure is reported once when the
    // output starts failing, not with every record.
    EXPECT_EQ(captured.errors, "Log output failed, records may be lost until it recovers: disk full\n");

    // One successful write counts as recovery, so the next failure is reported again, which makes
    // exactly two copies of the error line.
    failing->failing = false;
    Log::Message ok = message(5, "recovered");
    log.write(ok);
    failing->failing = true;
    Log::Message again = message(5, "fails again");
    log.write(again);
    EXPECT_EQ(
        captured.errors.size(),
        2 * std::string("Log output failed, records may be lost until it recovers: disk full\n").size());
}

TEST(Log, ThrowingFromACatchHandlerWhileTheLogFails)
{
    OutputCapture captured;
    TestSupport::LogScope scope;
    // The throwing output comes after the capturing one, so the capture still sees both the thrown
    // error and the handler's record.
    scope.log->addOutput(std::make_shared<ThrowingOutput>());
    try {
        COMMON_THROW(QStringLiteral("first"));
    } catch (const Common::GeneralException&) {
        // Logging from the handler must neither throw nor lose the record.
        EXPECT_NO_THROW(COMMON_LOG(6, QStringLiteral("handled")));
    }
    // One record from COMMON_THROW and one from COMMON_LOG in the handler.
    EXPECT_EQ(scope.capture->taken().size(), 2u);
}

TEST(Log, ConcurrentWritersGetDistinctOrderedStamps)
{
    Log log;
    auto capture = std::make_shared<CaptureOutput>();
    log.addOutput(capture);
    // The real clock runs here, so many records share a tick and must be pushed apart by the log.
    constexpr int kThreads = 8;
    constexpr int kRecords = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kRecords; ++i) {
                Log::Message m =
                    message(5, ("thread " + std::to_string(t) + " record " + std::to_string(i)).c_str());
                log.write(m);
            }
        });
    for (auto& thread : threads)
        thread.join();
    const auto records = capture->taken();
    ASSERT_EQ(records.size(), size_t(kThreads * kRecords));
    // The output must receive records in stamp order with no two stamps equal, across all threads
    // together.
    for (size_t i = 1; i < records.size(); ++i)
        ASSERT_GT(records[i].time, records[i - 1].time) << "record " << i;
}

TEST(LogDebugOutput, LineLayout)
{
    // UTC0 and the fixed clock make the mode-1 time text exact.
    TestSupport::TimeZoneScope zone("UTC0");
    TestSupport::FixedClock clock(fileTime(1362492420, 1234567));
    OutputCapture captured;
    struct Case
    {
        int mode;
        int level;
        const char* file;
        int line;
        const char* text;
        const char* expected;
    };
    // Mode 1 prints the clock's time, not the record's: every record carries fileTime(1000), yet
    // the line shows the FixedClock's 14:07:00, with 1234567 hundred-ns units cut to .123456. In
    // mode 0 a file(line) prefix appears only when both file and line are set; the mode-1 case has
    // both, yet shows none. Levels 3, 0 and -1 give no line at all.
    const Case cases[] = {
        {0, 7, "quarn_common/camera_port.cpp", 12, "Rejected",
         "quarn_common/camera_port.cpp(12): error: Rejected\n"},
        {0, 5, "", 12, "Ready", "information: Ready\n"},
        {0, 5, "main.cpp", 0, "Ready", "information: Ready\n"},
        {0, 9, "", 0, "odd", "unknown: odd\n"},
        {0, 4, "", 0, "", "verbose: \n"},
        {1, 6, "main.cpp", 3, "Slow", "2013-03-05 14:07:00.123456: warning: Slow\n"},
        {0, 3, "", 0, "dropped", ""},
        {0, 0, "", 0, "dropped", ""},
        {0, -1, "", 0, "dropped", ""},
        {0, 5, "", 0,
         "line1\r\nFAKE \x02"
         "ERROR",
         "information: line1\\r\\nFAKE \\x02ERROR\n"},
    };
    for (const Case& c : cases) {
        // Cleared for each case so the expectation sees only that case's line.
        captured.debug.clear();
        Common::LogDebugOutput output(c.mode);
        output.write(message(c.level, c.text, c.file, c.line, fileTime(1000)));
        EXPECT_EQ(captured.debug, c.expected);
    }
}

TEST(LogText, EscapesControlCharacters)
{
    // A tab is the one control character kept as it stands.
    EXPECT_EQ(Common::escapeLogText("plain text\twith tab"), "plain text\twith tab");
    // Carriage return and line feed get letter escapes; other control bytes, 0x7F included, become
    // a backslash, x and two upper-case hex digits.
    EXPECT_EQ(Common::escapeLogText("a\rb\nc\x02"
                                    "d\x1b"
                                    "e\x7f"),
              "a\\rb\\nc\\x02d\\x1Be\\x7F");
    // Bytes from 0x80 up pass through, so UTF-8 text stays readable.
    EXPECT_EQ(Common::escapeLogText("caf\xC3\xA9"), "caf\xC3\xA9");
    // A literal backslash is escaped too, so that the texts "\n" and a line
    // feed never give the same line.
    EXPECT_EQ(Common::escapeLogText("a\\nb\\"), "a\\\\nb\\\\");
    EXPECT_NE(Common::escapeLogText("\\n"), Common::escapeLogText("\n"));
    EXPECT_NE(Common::escapeLogText("\\x02"), Common::escapeLogText("\x02"));
}

TEST(LogText, UnescapingGivesBackTheTextAsLogged)
{
    // The list mixes backslashes with what follows them in escapes, such as \x41 and \n, so only
    // doubled backslashes keep the round trip exact.
    for (const char* text : {"plain",
                             "a\rb\nc\x02"
                             "d\x1b"
                             "e\x7f",
                             "C:\\new\\x41\\", "\\\\n", "caf\xC3\xA9\n"})
        EXPECT_EQ(Common::unescapeLogText(Common::escapeLogText(text)), text);
    // What the writer never makes stays as it stands.
    EXPECT_EQ(Common::unescapeLogText("a\\q \\x4 \\x"), "a\\q \\x4 \\x");
    // A lone backslash at the end is kept as well.
    EXPECT_EQ(Common::unescapeLogText("ends in \\"), "ends in \\");
}
