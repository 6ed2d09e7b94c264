/*
 * Checks LogFile, the Log output that appends one line per record to a text file and rolls it over
 * once it grows past a byte limit. It rolls into an archive folder named after the log, with the
 * minute in each archived name, or into a single backup file that each roll replaces. The
 * LogFileTest fixture gives each test a temporary folder, the UTC time zone and a clock fixed at
 * kMarch5, so file contents and archive names are exact. Further tests cover an archive name taken
 * by a file, a log removed while open, a missing parent folder, a full disk and concurrent
 * writers. In all of them only whole lines may appear and no record may be lost.
 */
#include "Common/common/general_exception.h"
#include "Common/common/log_file.h"
#include "platform/debug_output.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <sys/resource.h>

namespace fs = std::filesystem;
using Common::Log;
using Common::LogFile;
using TestSupport::fileTime;

namespace {

// 2013-03-05 14:07:00 UTC.
constexpr int64_t kMarch5 = 1362492420;

std::string readFile(const fs::path& path)
{
    // Read as bytes so the separator bytes and line feeds compare exactly; a file that cannot be
    // opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Log::Message record(int level, const char* text, const char* file = "", int line = 0)
{
    Log::Message m;
    m.level = level;
    m.text.assign(text);
    m.file.assign(file);
    m.line = line;
    // LogFile prints this record time, not the clock's: the fixture clock has no fraction, yet the
    // lines show .123456.
    m.time = fileTime(kMarch5, 1234567);
    return m;
}

class LogFileTest : public testing::Test
{
protected:
    // The clock sets the minute used in archive names; tests move it with clock.set.
    LogFileTest() : zone("UTC0"), clock(fileTime(kMarch5)) {}

    fs::path folder() const { return fs::path(dir.path().toStdString()); }
    fs::path logPath() const { return folder() / "quarn_isp_log.txt"; }

    QTemporaryDir dir;
    TestSupport::TimeZoneScope zone;
    TestSupport::FixedClock clock;
};

// Every test line below is this long.
const std::string kReadyLine = "2013-03-05 14:07:00.123456 \x02INFORMATION \x02Ready\n";

} // namespace

TEST_F(LogFileTest, LineLayout)
{
    struct Case
    {
        bool withSource;
        int level;
        const char* file;
        int line;
        const char* text;
        const char* expected; // after the 26-character time and the blank
    };
    // With withSource set, the file name loses its folders at either kind of slash. The source is
    // added only when file and line are both set. Levels 3 and 0 write nothing at all.
    const Case cases[] = {
        {false, 5, "", 0, "Ready", "\x02INFORMATION \x02Ready\n"},
        {false, 7, "a/b.cpp", 12, "Failed",
         "\x02"
         "ERROR \x02"
         "Failed\n"},
        {true, 7, "quarn_common\\sub/camera_port.cpp", 12, "Failed",
         "\x02"
         "ERROR \x02"
         "Failed (camera_port.cpp:12)\n"},
        {true, 6, "", 12, "Skipped", "\x02WARNING \x02Skipped\n"},
        {true, 4, "main.cpp", 0, "Verbose", "\x02VERBOSE \x02Verbose\n"},
        {false, 9, "", 0, "Odd", "\x02UNKNOWN \x02Odd\n"},
        {false, -1, "", 0, "Negative", "\x02UNKNOWN \x02Negative\n"},
        {false, 3, "", 0, "dropped", ""},
        {false, 0, "", 0, "dropped", ""},
        // A camera reply cannot start a forged line or add a field.
        {false, 5, "", 0,
         "ok\r\n2013-03-05 14:07:00.000000 \x02"
         "ERROR \x02"
         "forged",
         "\x02INFORMATION \x02ok\\r\\n2013-03-05 14:07:00.000000 \\x02ERROR \\x02forged\n"},
    };
    for (const Case& c : cases) {
        // Removed before each case so that a case writing nothing reads back as an empty string.
        fs::remove(logPath());
        {
            // A limit of 0 never rolls over, as the thread tests with 0 show by keeping every line
            // in the one file; the inner block closes the LogFile before the file is read.
            LogFile file(logPath().c_str(), 0, c.withSource, true);
            file.write(record(c.level, c.text, c.file, c.line));
        }
        const std::string written = readFile(logPath());
        if (*c.expected == 0) {
            EXPECT_EQ(written, "");
            continue;
        }
        EXPECT_EQ(written, std::string("2013-03-05 14:07:00.123456 ") + c.expected) << c.text;
    }
}

TEST_F(LogFileTest, RollsIntoTheArchiveFolderPastTheLimit)
{
    // Each Ready line is 47 bytes, so the limit is 94. The second write lands exactly on it and
    // stays. The third goes past, and the whole file, that third line included, moves to the
    // archive, leaving the live file empty.
    LogFile file(logPath().c_str(), int(2 * kReadyLine.size()), false, true);
    file.write(record(5, "Ready"));
    file.write(record(5, "Ready"));
    const fs::path archive = folder() / "archive_quarn_isp_log";
    EXPECT_FALSE(fs::exists(archive)) << "exactly at the limit is not past it";
    file.write(record(5, "Ready"));
    const fs::path first = archive / "quarn_isp_log_2013_03_05_1407h.txt";
    ASSERT_TRUE(fs::exists(first));
    EXPECT_EQ(readFile(first), kReadyLine + kReadyLine + kReadyLine);
    EXPECT_EQ(fs::file_size(logPath()), 0u);

    // Three more writes roll over again within the same minute, so the archived name takes a (2)
    // suffix.
    for (int i = 0; i < 3; ++i)
        file.write(record(5, "Ready"));
    EXPECT_TRUE(fs::exists(archive / "quarn_isp_log_2013_03_05_1407h(2).txt"));
    file.write(record(5, "after"));
    // substr(27) skips the 26-character time and the blank after it.
    EXPECT_EQ(readFile(logPath()).substr(27), "\x02INFORMATION \x02"
                                              "after\n");
}

TEST_F(LogFileTest, KeepsGrowingWhenEveryArchiveNameOfTheMinuteIsTaken)
{
    const fs::path archive = folder() / "archive_quarn_isp_log";
    fs::create_directories(archive);
    // Every archive name of minute 14:07 is taken, from the plain one through (1024).
    std::ofstream(archive / "quarn_isp_log_2013_03_05_1407h.txt");
    for (int n = 2; n <= 1024; ++n)
        std::ofstream(archive / ("quarn_isp_log_2013_03_05_1407h(" + std::to_string(n) + ").txt"));
    // A limit of 1 puts every write past it, yet with no free name the live file keeps its lines.
    LogFile file(logPath().c_str(), 1, false, true);
    file.write(record(5, "Ready"));
    file.write(record(5, "Ready"));
    EXPECT_EQ(readFile(logPath()), kReadyLine + kReadyLine);
    // A minute later the name is free, and the roll carries all three lines.
    clock.set(fileTime(kMarch5 + 60));
    file.write(record(5, "Ready"));
    EXPECT_EQ(readFile(archive / "quarn_isp_log_2013_03_05_1408h.txt").size(), 3 * kReadyLine.size());
}

TEST_F(LogFileTest, BackupWithoutArchivingIsReplaced)
{
    // With archiving off, each roll copies the file to the log name plus _backup, with the same
    // extension, beside the log.
    LogFile file(logPath().c_str(), 1, false, false);
    file.write(record(5, "first"));
    const fs::path backup = folder() / "quarn_isp_log_backup.txt";
    EXPECT_NE(readFile(backup).find("first"), std::string::npos);
    file.write(record(5, "second"));
    EXPECT_NE(readFile(backup).find("second"), std::string::npos);
    // The second roll replaced the backup rather than adding to it.
    EXPECT_EQ(readFile(backup).find("first"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder() / "archive_quarn_isp_log"));
}

TEST_F(LogFileTest, NamesWithoutExtensionOrFolder)
{
    const fs::path path = folder() / "plainlog";
    LogFile file(path.c_str(), 1, false, true);
    file.write(record(5, "x"));
    // Without an extension, the archived name has none either, and the folder is archive_ plus the
    // whole name.
    EXPECT_TRUE(fs::exists(folder() / "archive_plainlog" / "plainlog_2013_03_05_1407h"));
}

TEST_F(LogFileTest, FailedRollOverLosesNoRecordAndIsReportedOnce)
{
    // Something that is not a folder holds the archive folder's name.
    std::ofstream(folder() / "archive_quarn_isp_log") << "in the way";
    std::string errors;
    Platform::setErrorOutputHook([&](const std::string& text) { errors += text; });
    Log log;
    log.addOutput(new LogFile(logPath().c_str(), 1, false, true));
    for (const char* text : {"one", "two", "three"}) {
        Log::Message m = record(5, text);
        EXPECT_NO_THROW(log.write(m));
    }
    Platform::setErrorOutputHook(nullptr);
    const std::string written = readFile(logPath());
    for (const char* text : {"one", "two", "three"})
        EXPECT_NE(written.find(text), std::string::npos) << text;
    // Three failed roll-overs give one error line.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;

    // Once the obstacle is gone the next record rolls the file over.
    fs::remove(folder() / "archive_quarn_isp_log");
    Log::Message m = record(5, "four");
    log.write(m);
    EXPECT_TRUE(fs::exists(folder() / "archive_quarn_isp_log" / "quarn_isp_log_2013_03_05_1407h.txt"));
}

TEST_F(LogFileTest, FileRemovedBehindItsBackIsStartedAgain)
{
    // A limit of 1 MiB keeps rollover out of the way.
    LogFile file(logPath().c_str(), 1 << 20, false, true);
    file.write(record(5, "Ready"));
    fs::remove(logPath());
    EXPECT_NO_THROW(file.write(record(5, "Ready")));
    // The write after the removal recreates the file, which holds only the new line.
    EXPECT_EQ(readFile(logPath()), kReadyLine);
}

TEST_F(LogFileTest, CreatesOneMissingFolderLevel)
{
    const fs::path logs = folder() / "Logs";
    // The constructor creates the missing Logs folder.
    LogFile file((logs / "x.txt").c_str(), 0, false, true);
    EXPECT_TRUE(fs::is_directory(logs));
    const fs::path deep = folder() / "missing" / "Logs" / "x.txt";
    // With two folder levels missing, the constructor throws GeneralException.
    EXPECT_THROW(LogFile(deep.c_str(), 0, false, true), Common::GeneralException);
}

TEST(LogFileThreads, ConcurrentWritersGiveWholeOrderedLines)
{
    QTemporaryDir dir;
    const fs::path path = fs::path(dir.path().toStdString()) / "threads.txt";
    // Installed as the process log so COMMON_LOG from each thread reaches it; withSource adds
    // (test_log_file.cpp:N) to every line.
    auto log = std::make_shared<Log>();
    log->addOutput(new LogFile(path.c_str(), 0, true, true));
    Log::setInstance(log);
    constexpr int kThreads = 6;
    constexpr int kRecords = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i)
                COMMON_LOG(5,
                           QStringLiteral("thread %1 record %2 of a line long enough to tear").arg(t).arg(i));
        });
    for (auto& thread : threads)
        thread.join();
    // Uninstalling it and dropping the last reference destroys the LogFile before the file is
    // read.
    Log::setInstance(nullptr);
    log.reset();

    std::ifstream in(path);
    std::string line, previousTime;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_GE(line.size(), 27u);
        const std::string time = line.substr(0, 26);
        // The 26-character time is fixed width, so comparing it as text orders it like the time;
        // each line must be strictly later than the one before.
        EXPECT_GT(time, previousTime) << "line " << count;
        previousTime = time;
        // 15 characters: blank, separator, INFORMATION, blank, separator.
        EXPECT_EQ(line.substr(26, 15), " \x02INFORMATION \x02") << line;
        EXPECT_NE(line.find(" of a line long enough to tear (test_log_file.cpp:"), std::string::npos) << line;
    }
    EXPECT_EQ(count, kThreads * kRecords);
}

TEST(LogFileThreads, FullDiskLeavesOnlyWholeLinesEachWrittenOnce)
{
    // The file size limit makes the log file a small full disk: the write
    // that crosses it comes up short, the following ones fail. Several
    // threads log before, during and after it.
    QTemporaryDir dir;
    const fs::path path = fs::path(dir.path().toStdString()) / "full.txt";
    std::string errors;
    Platform::setErrorOutputHook([&](const std::string& text) { errors += text; });
    // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with an error instead of ending the
    // process.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previousLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);

    Log log;
    log.addOutput(new LogFile(path.c_str(), 0, false, true));
    constexpr int kThreads = 4;
    constexpr int kRecords = 50;
    auto logPhase = [&](char phase) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, phase, t] {
                for (int i = 0; i < kRecords; ++i) {
                    const std::string text = std::string("phase ") + phase + " thread " + std::to_string(t) +
                                             " record " + std::to_string(i) +
                                             " of a line long enough to tear";
                    Log::Message m;
                    m.level = 5;
                    m.text.assign(text.c_str());
                    log.write(m);
                }
            });
        for (auto& thread : threads)
            thread.join();
    };
    logPhase('A');
    rlimit full = previousLimit;
    // Phase B lines are 97 or 98 bytes: 41 before the text, 55 or 56 of text and the line feed. So
    // 250 fits two whole lines and about 55 bytes of a third.
    full.rlim_cur = fs::file_size(path) + 250; // room for two lines and part of a third
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    logPhase('B');
    // Restoring the limit before phase C is what lets every phase-C line be written.
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    logPhase('C');
    std::signal(SIGXFSZ, previousSignal);
    Platform::setErrorOutputHook(nullptr);
    EXPECT_FALSE(errors.empty()) << "the full disk was reported";

    const std::string written = readFile(path);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), '\n');
    std::istringstream lines(written);
    std::string line;
    std::set<std::string> texts;
    std::map<char, int> perPhase;
    // regex_match must cover the whole line, so a torn fragment or a joined pair fails.
    const std::regex whole("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6} \x02INFORMATION \x02"
                           "phase [ABC] thread \\d record \\d+ of a line long enough to tear");
    while (std::getline(lines, line)) {
        ASSERT_TRUE(std::regex_match(line, whole)) << "broken line: " << line;
        // 41 is the 26-character time plus the 15-character level field; text[6] is the phase
        // letter after the word phase.
        const std::string text = line.substr(41);
        EXPECT_TRUE(texts.insert(text).second) << "written twice: " << line;
        ++perPhase[text[6]];
    }
    EXPECT_EQ(perPhase['A'], kThreads * kRecords);
    EXPECT_EQ(perPhase['C'], kThreads * kRecords);
    // At most the two lines that fit whole may remain from phase B; the cut-off third must not.
    EXPECT_LE(perPhase['B'], 2);
}
