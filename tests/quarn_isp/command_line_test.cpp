/*
 * Checks the updater's command line: which arguments ask for help, the exact wording of the help
 * text, how switches fill CommandLineOptions, and the log lines logCommandLineOptions writes for a
 * given set of options.
 */
#include "quarn_isp/command_line.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

namespace {

// A program name goes in front because the parser and isHelpRequested skip the first argument, as
// the last check of the help test shows.
QStringList withProgram(QStringList arguments)
{
    arguments.prepend("quarn_isp");
    return arguments;
}

} // namespace

TEST(CommandLine, HelpIsAskedByAnyArgumentHoldingItsMarks)
{
    // Any argument holding h or ? asks for help wherever it stands among other switches, even one
    // inside another switch such as -icl-h.
    for (const char* argument : {"-h", "/h", "?", "-help", "x?y", "-icl-h"})
        EXPECT_TRUE(isHelpRequested(withProgram({"-m", argument, "-isdi"}))) << argument;
    // Unlike the other switches, help is case-sensitive: -H and /H do not ask for it.
    for (const char* argument : {"-H", "/H", "-m"})
        EXPECT_FALSE(isHelpRequested(withProgram({argument}))) << argument;
    // The program name itself is not read.
    EXPECT_FALSE(isHelpRequested({"/home/h?/quarn_isp"}));
}

TEST(CommandLine, HelpTextListsEverySwitch)
{
    const QString text = commandLineHelpText();
    EXPECT_TRUE(text.startsWith(
        "This application can be used to view/update the firmware in a Norvale Quarn camera.\n\n"
        "The following command line options are supported:\n\n  -h\tDisplay this help window\n"));
    EXPECT_TRUE(text.contains(
        "  -m\tEnable multi-threaded camera discovery/update\n\n Camera Link Only Options\n\n"));
    EXPECT_TRUE(text.endsWith("  -r\tReverse enumeration of ports (Coreco X64 Pro)\n"
                              "  -icl[x]\tIgnore port (where [x] is zero-based port #, e.g. -icl0)"));
}

TEST(CommandLine, SwitchesAreReadCaseBlindAndLoggedInOrder)
{
    auto capture = GuiTest::LogCapture::install();
    // Switches match in any case (-ICXP, -M), and -icl3 given twice lands once in the set. The
    // unknown -X is logged in lower case while parsing, so its line comes before the ones
    // logCommandLineOptions writes.
    const CommandLineOptions options =
        parseCommandLine(withProgram({"-ICXP", "-M", "-icl3", "-icl1", "-icl3", "-iclx", "-9600", "-115200",
                                      "-X", "-r", "-isdi", "-icl"}));
    // Of two baud switches the later one wins: here -115200 follows -9600, and the reverse order
    // below gives 9600.
    EXPECT_EQ(options.maxBaudRate, 115200);
    EXPECT_TRUE(options.multiThreaded);
    EXPECT_TRUE(options.ignoreCoaXPress);
    EXPECT_TRUE(options.ignoreSdi);
    EXPECT_TRUE(options.ignoreCameraLink);
    EXPECT_TRUE(options.reverseCameraLinkPorts);
    EXPECT_EQ(options.ignoredCameraLinkPorts, (std::set<int>{0, 1, 3}));

    logCommandLineOptions(options);
    // The log keeps a fixed order, not the argument order: baud rate, threading, the three skipped
    // links, reverse enumeration, then the ignored ports in ascending order.
    EXPECT_EQ(
        capture->texts(5),
        (QStringList{"Ignoring invalid command line switch \"-x\"", "Maximum baud rate is 115200",
                     "MultiThreadedOperation is true ", "Not searching for Quarn Camera Link cameras",
                     "Not searching for Quarn CoaXPress cameras", "Not searching for Quarn SDI cameras",
                     "Reverse enumeration of Camera Link ports enabled", "Ignoring Camera Link port # 0",
                     "Ignoring Camera Link port # 1", "Ignoring Camera Link port # 3"}));
}

TEST(CommandLine, DefaultsLogOnlyTheBaudRate)
{
    auto capture = GuiTest::LogCapture::install();
    const CommandLineOptions options = parseCommandLine(withProgram({}));
    EXPECT_EQ(options.maxBaudRate, 460800);
    EXPECT_FALSE(options.multiThreaded || options.ignoreCameraLink || options.ignoreCoaXPress ||
                 options.ignoreSdi || options.reverseCameraLinkPorts);
    logCommandLineOptions(options);
    EXPECT_EQ(capture->texts(5), QStringList{"Maximum baud rate is 460800"});

    EXPECT_EQ(parseCommandLine(withProgram({"-115200", "-9600"})).maxBaudRate, 9600);
    // A numbered -icl only adds that port and leaves the whole Camera Link search on.
    const CommandLineOptions portOnly = parseCommandLine(withProgram({"-icl2"}));
    EXPECT_FALSE(portOnly.ignoreCameraLink);
    EXPECT_EQ(portOnly.ignoredCameraLinkPorts, std::set<int>{2});
}
