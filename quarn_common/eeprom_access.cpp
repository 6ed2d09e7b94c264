#include "quarn_common/eeprom_access.h"

#include "Common/common/general_exception.h"

#include <utility>

namespace QuarnCommon {

EEPROMAccess::EEPROMAccess(CameraPort::Handle port, QStatusBar* statusBar)
    : port(std::move(port)), statusBar(statusBar)
{
}

EEPROMAccess::~EEPROMAccess() = default;

std::shared_ptr<EEPROMAccess> EEPROMAccess::create(CameraPort::Handle /*port*/, CameraClass /*cameraClass*/,
                                                   QStatusBar* /*statusBar*/)
{
    // No family is built into this library yet, so no class value is valid.
    COMMON_THROW(QStringLiteral("Invalid camera class"));
}

} // namespace QuarnCommon
