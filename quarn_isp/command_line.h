#pragma once

#include <QStringList>

#include <set>

// quarn_isp's switches as one value record, filled once by main and copied
// into the main window.
struct CommandLineOptions
{
    int maxBaudRate = 460800;
    bool multiThreaded = false;
    bool ignoreCameraLink = false;
    bool ignoreCoaXPress = false;
    bool ignoreSdi = false;
    bool reverseCameraLinkPorts = false;
    std::set<int> ignoredCameraLinkPorts;
};

// The text of the help box.
QString commandLineHelpText();

// True when an argument (after the program name) asks for help: it contains
// "-h", "/h" or "?" anywhere, case distinguished.
bool isHelpRequested(const QStringList& arguments);

// Reads every switch (arguments after the program name), logging the ones it
// does not know; then logs the options in force.
CommandLineOptions parseCommandLine(const QStringList& arguments);
void logCommandLineOptions(const CommandLineOptions& options);
