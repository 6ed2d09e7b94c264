/*
 * Handles quarn_isp's command line: the help text, detection of a help request, parsing into
 * CommandLineOptions and logging the result. Argument 0, the program name, is skipped both by help
 * detection and by parsing. Parsing lower-cases each argument, tests exact switches before the
 * "-icl<port>" prefix form, and logs and ignores anything else. The logging function reads only
 * the finished record.
 */
#include "quarn_isp/command_line.h"

#include "Common/common/log.h"

// The first literal is made a QString so that each following literal is appended to it.
QString commandLineHelpText()
{
    return QString(
               "This application can be used to view/update the firmware in a Norvale Quarn camera.\n\n") +
           "The following command line options are supported:\n\n" + "  -h\tDisplay this help window\n" +
           "  -icl\tDo not search for Quarn Camera Link cameras\n" +
           "  -icxp\tDo not search for Quarn CoaXPress cameras\n" +
           "  -isdi\tDo not search for Quarn SDI cameras\n" +
           "  -m\tEnable multi-threaded camera discovery/update\n\n" + " Camera Link Only Options\n\n" +
           "  -9600\tRestrict the maximum serial port baud rate to 9600\n" +
           "  -115200\tRestrict the maximum serial port baud rate to 115200\n" +
           "  -r\tReverse enumeration of ports (Coreco X64 Pro)\n" +
           "  -icl[x]\tIgnore port (where [x] is zero-based port #, e.g. -icl0)";
}

// Substring matching means "/help" and "-hide" both count as requests for help.
bool isHelpRequested(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.contains("-h") || argument.contains("/h") || argument.contains("?"))
            return true;
    }
    return false;
}

CommandLineOptions parseCommandLine(const QStringList& arguments)
{
    CommandLineOptions options;
    for (int i = 1; i < arguments.size(); ++i) {
        // Lower-casing makes the switches case-insensitive, so "-ICXP" acts as "-icxp".
        const QString argument = arguments[i].toLower();
        // The exact "-icl" test comes before the prefix test so that it ignores all Camera Link
        // cameras instead of port 0. "-icl3" ignores port 3, the same port twice collapses in the
        // set, and when both baud switches appear the later one wins.
        if (argument == "-9600")
            options.maxBaudRate = 9600;
        else if (argument == "-115200")
            options.maxBaudRate = 115200;
        else if (argument == "-m")
            options.multiThreaded = true;
        else if (argument == "-icl")
            options.ignoreCameraLink = true;
        else if (argument == "-icxp")
            options.ignoreCoaXPress = true;
        else if (argument == "-isdi")
            options.ignoreSdi = true;
        else if (argument == "-r")
            options.reverseCameraLinkPorts = true;
        else if (argument.startsWith("-icl"))
            options.ignoredCameraLinkPorts.insert(argument.mid(4).toInt()); // no number gives port 0
        else
            COMMON_LOG(5, "Ignoring invalid command line switch \"" + argument + "\"");
    }
    return options;
}

// The baud rate is always logged, and the other settings only when set. Ports come out in
// ascending order because they sit in a std::set.
void logCommandLineOptions(const CommandLineOptions& options)
{
    COMMON_LOG(5, "Maximum baud rate is " + QString::number(options.maxBaudRate));
    if (options.multiThreaded)
        COMMON_LOG(5, "MultiThreadedOperation is true ");
    if (options.ignoreCameraLink)
        COMMON_LOG(5, "Not searching for Quarn Camera Link cameras");
    if (options.ignoreCoaXPress)
        COMMON_LOG(5, "Not searching for Quarn CoaXPress cameras");
    if (options.ignoreSdi)
        COMMON_LOG(5, "Not searching for Quarn SDI cameras");
    if (options.reverseCameraLinkPorts)
        COMMON_LOG(5, "Reverse enumeration of Camera Link ports enabled");
    for (int port : options.ignoredCameraLinkPorts)
        COMMON_LOG(5, "Ignoring Camera Link port # " + QString::number(port));
}
