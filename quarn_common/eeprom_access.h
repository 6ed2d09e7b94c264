#pragma once

// EEPROM reader and writer of one camera, one family class per camera class.
// Objects are made only by `create` for one operation or a short series; each
// keeps a share of the camera's port and sends its page commands through the
// port's `sendCommand`.

#include "quarn_common/camera_port.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class QStatusBar;

namespace QuarnCommon {

class EEPROMAccess
{
public:
    // A new access object of the family of `cameraClass`; logs and throws
    // "Invalid camera class" for a value outside the enum. `statusBar` may be
    // null.
    static std::shared_ptr<EEPROMAccess> create(CameraPort::Handle port, CameraClass cameraClass,
                                                QStatusBar* statusBar);

    virtual ~EEPROMAccess();

    virtual void readBadPixelMap(std::vector<PixelCoordinate>& map) = 0;
    // Null sets mean empty ones; only families that store defect lists look
    // at them.
    virtual void writeBadPixelMap(const std::vector<PixelCoordinate>& map,
                                  const std::set<std::uint32_t>* defectiveColumns,
                                  const std::set<std::uint32_t>* defectiveRows) = 0;

protected:
    EEPROMAccess(CameraPort::Handle port, QStatusBar* statusBar);

    CameraPort::Handle port;
    QStatusBar* statusBar = nullptr;
};

} // namespace QuarnCommon
