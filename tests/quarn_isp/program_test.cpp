/*
 * Runs the whole firmware updater program inside the test process. `run` turns a list of switches
 * into an argv and can hand the MainWindow to a test before it is shown. ProgramTest gives each
 * test its own temporary home, and the tests read the log written under it. The tests cover the
 * help box, the switches logged in order, the application's registered names and types, the source
 * of the start and stop records, and the library folder taken from the environment.
 */
#include "quarn_isp/command_line.h"
#include "quarn_isp/main_window.h"
#include "quarn_isp/program.h"
#include "tests/gui/gui_test_support.h"

#include "Common/gui/status_bar_widget.h"
#include "platform/debug_output.h"
#include "platform/lazy_library.h"

#include <QFile>
#include <QMetaType>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the program in this process with the given arguments.
int run(QList<QByteArray> arguments, const std::function<void(MainWindow&)>& beforeShow = {})
{
    // The program name goes first, where argv[0] is expected, so `{"-m"}` becomes argc 2.
    arguments.prepend("quarn_isp");
    // argv points into the QByteArray buffers of `arguments`, which live until this function
    // returns, past the blocking runFirmwareUpdater call.
    std::vector<char*> argv;
    for (QByteArray& a : arguments)
        argv.push_back(a.data());
    // The trailing nullptr follows the C argv convention and is not counted in argc.
    argv.push_back(nullptr);
    int argc = int(arguments.size());
    return runFirmwareUpdater(argc, argv.data(), beforeShow);
}

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log goes under the documents folder of this temporary home.
        qputenv("HOME", home.path().toUtf8());
        // Settings also go under the temporary home, so no test sees settings written by another
        // test.
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    }
    QString logText() const
    {
        QFile file(home.filePath("Documents/Norvale/Quarn/Logs/quarn_isp_log.txt"));
        // A missing log gives a readable placeholder, so the failed expectations that print it
        // still show something.
        if (!file.open(QIODevice::ReadOnly))
            return "<no log file>";
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir home;
};

} // namespace

TEST_F(ProgramTest, HelpSwitchShowsTheHelpAndEndsWithZero)
{
    // The answer is armed before `run`, because `run` blocks until the program ends and the box
    // appears during that call.
    auto box = GuiTest::answerNextMessageBox();
    EXPECT_EQ(run({"-m", "-icl", "x?y"}), 0);
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->title, "Quarn Firmware Updater");
    EXPECT_EQ(box->text, commandLineHelpText());
    EXPECT_EQ(box->icon, QMessageBox::Information);
    const QString log = logText();
    EXPECT_TRUE(log.contains("Quarn Firmware Updater started. ")) << log.toStdString();
    EXPECT_FALSE(log.contains("Maximum baud rate")); // no switch was acted upon
    EXPECT_FALSE(log.contains("stopped."));
}

TEST_F(ProgramTest, RunsTheWindowLogsEverySwitchAndStopsWhenClosed)
{
    QString title;
    bool shown = false;
    const int result = run({"-isdi", "-ICXP", "-icl", "-icl2", "-H"}, [&](MainWindow& window) {
        // Each read advances the status clock by 100, so the times the status widget shows do not
        // depend on the machine.
        window.statusWidget()->setClock([clock = 0.0]() mutable { return clock += 100; });
        // Close the window as a user would, once the event loop runs.
        auto* closer = new QTimer(&window);
        QObject::connect(closer, &QTimer::timeout, &window, [closer, &window, &title, &shown] {
            // A tick that fires before the program's event loop runs is ignored, so the window is
            // closed only as a running application would see it.
            if (QThread::currentThread()->loopLevel() == 0)
                return;
            // The timer stops before closing, so a later tick cannot close the window a second
            // time.
            closer->stop();
            shown = window.isVisible();
            title = window.windowTitle();
            window.close();
        });
        closer->start(5);
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(title, "Quarn Firmware Updater");
    EXPECT_EQ(QCoreApplication::applicationVersion(), "1.3.9.0");
    EXPECT_EQ(QCoreApplication::organizationName(), "Norvale Inc.");
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_TRUE(QMetaType::fromName("QuarnCommon::CameraPort::Handle").isValid());
    EXPECT_TRUE(QMetaType::fromName("QuarnCommon::CameraClass").isValid());

    const QString log = logText();
    // Each search starts at the previous match, so the lines must appear in this order; the "-H"
    // switch is expected to be reported as "-h".
    int at = 0;
    for (const char* line :
         {"Quarn Firmware Updater started. ", "Ignoring invalid command line switch \"-h\"",
          "Maximum baud rate is 460800", "Not searching for Quarn Camera Link cameras",
          "Not searching for Quarn CoaXPress cameras", "Not searching for Quarn SDI cameras",
          "Ignoring Camera Link port # 2", "Quarn Firmware Updater stopped."}) {
        const int found = log.indexOf(line, at);
        EXPECT_GE(found, 0) << line << "\n" << log.toStdString();
        if (found >= 0)
            at = found;
    }
}

TEST_F(ProgramTest, StartAndStopLinesNameTheirOwnSourceLines)
{
    std::vector<std::string> debugLines;
    // The hook appends to a local vector, so it is cleared at the end of the test before that
    // vector goes out of scope.
    Platform::setDebugOutputHook([&](const std::string& line) { debugLines.push_back(line); });
    run({"-isdi", "-icxp", "-icl"}, [](MainWindow& window) {
        window.statusWidget()->setClock([clock = 0.0]() mutable { return clock += 100; });
        auto* closer = new QTimer(&window);
        QObject::connect(closer, &QTimer::timeout, &window, [closer, &window] {
            if (QThread::currentThread()->loopLevel() == 0)
                return;
            closer->stop();
            window.close();
        });
        closer->start(5);
    });
    Platform::setDebugOutputHook(nullptr);
    // The debugger output shows each record's source as "<file>(<line>): ".
    auto sourceOf = [&](const std::string& text) {
        for (const std::string& line : debugLines)
            if (line.find(text) != std::string::npos)
                return line.substr(0, line.find("): ") + 1);
        return std::string("<no line>");
    };
    const std::string started = sourceOf("Quarn Firmware Updater started.");
    const std::string stopped = sourceOf("Quarn Firmware Updater stopped.");
    // `rfind` from position 0 returning 0 is a starts-with test on the prefix.
    EXPECT_EQ(started.rfind("quarn_isp/program.cpp(", 0), 0u) << started;
    EXPECT_EQ(stopped.rfind("quarn_isp/program.cpp(", 0), 0u) << stopped;
    EXPECT_NE(started, stopped) << "each line names its own call site, not a helper's";
}

TEST(StartupRegistration, LibrarySearchFolderComesFromTheEnvironment)
{
    // The folder is cleared first, so the first check does not depend on state left by earlier
    // tests.
    Platform::setLibrarySearchFolder("");
    qunsetenv("TESSEL_API_PATH_X64");
    setDllDirectoryFromEnvironment();
    EXPECT_EQ(Platform::librarySearchFolder(), "");
    qputenv("TESSEL_API_PATH_X64", "/opt/tessel");
    setDllDirectoryFromEnvironment();
    // The folder is the variable's value with "/Bin" appended.
    EXPECT_EQ(Platform::librarySearchFolder(), "/opt/tessel/Bin");
    // The variable is unset again, so later tests run without it.
    qunsetenv("TESSEL_API_PATH_X64");
}
