#pragma once

#include <QString>

#include <functional>

class QuarnAdmin;
class QuarnCameraControl;

// Start-up of quarn_sdi_ctrl, kept apart from main() so that tests run it in-process.

// Full path of the program's log file in the logs folder.
QString sdiControlLogFilePath();

// The program: application identity, the "-a" switch, the log, then the main
// window (or, with "-a", the administration window) and the event loop.
// Returns the event loop's result, and -1 after a failure shown in a critical
// box. When an application object exists already (tests), it is used as it
// is; `beforeShow` / `beforeShowAdmin` may adjust the window (or fail) before
// it is shown.
int runSdiControl(int& argc, char** argv, const std::function<void(QuarnCameraControl&)>& beforeShow = {},
                  const std::function<void(QuarnAdmin&)>& beforeShowAdmin = {});
