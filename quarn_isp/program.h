#pragma once

#include <QString>

#include <functional>

class MainWindow;

// Start-up of quarn_isp, kept apart from main() so that tests run it in-process.

// Makes the "Bin" folder of TESSEL_API_PATH_X64 the folder searched first for
// the lazily bound camera libraries; without the variable nothing changes.
void setDllDirectoryFromEnvironment();

// The types that discovery threads hand to the window through queued signals.
void registerDiscoveryMetaTypes();

// Full path of the program's log file in the logs folder.
QString programLogFilePath();

// The program: log set-up, application identity, help, switches, window and
// event loop. Returns 0 after the help box, else the event loop's result.
// When an application object exists already (tests), it is used as it is;
// tests may also adjust the window before it is shown.
int runFirmwareUpdater(int& argc, char** argv, const std::function<void(MainWindow&)>& beforeShow = {});
