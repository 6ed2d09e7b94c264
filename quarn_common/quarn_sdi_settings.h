#pragma once

// Settings of the HD SDI cameras that the camera library and the SDI control
// program share. No state: any thread may call these at once.

#include <QString>

namespace QuarnCommon {

// Name of an SDI camera's video-format number (0 to 38), as the camera's
// "vid" setting, the flash page maps and the user know it. Logs and throws
// "Invalid video format (<n>)" for any other number.
QString videoFormatName(int videoFormat);

} // namespace QuarnCommon
