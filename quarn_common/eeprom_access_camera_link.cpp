#include "quarn_common/eeprom_access_camera_link.h"

namespace QuarnCommon {

EEPROMAccessCameraLink::EEPROMAccessCameraLink(CameraPort::Handle port, QStatusBar* statusBar)
    : EEPROMAccess(std::move(port), statusBar)
{
}

bool EEPROMAccessCameraLink::dumpToFile(QString name)
{
    return dumpPages(name, EEPROM_ORIGIN);
}

void EEPROMAccessCameraLink::readBadPixelMap(std::vector<PixelCoordinate>& map)
{
    readCountedBadPixelMap(map);
}

void EEPROMAccessCameraLink::writeBadPixelMap(const std::vector<PixelCoordinate>& map,
                                              const std::set<std::uint32_t>*, const std::set<std::uint32_t>*)
{
    writeCountedBadPixelMap(map, false);
}

quint32 EEPROMAccessCameraLink::familyCode()
{
    return 7;
}

quint32 EEPROMAccessCameraLink::badPixelCapacity()
{
    return 255;
}

EEPROMAccess::BufferPtr EEPROMAccessCameraLink::readPage(quint32 page)
{
    return commandReadPage(page, EEPROM_ORIGIN);
}

EEPROMAccess::BufferPtr EEPROMAccessCameraLink::readPages(quint32 startPage, quint32 count)
{
    return commandReadPages(startPage, count, EEPROM_ORIGIN);
}

void EEPROMAccessCameraLink::writePage(quint32 page, BufferPtr data, bool verify)
{
    commandWritePage(page, data, verify, EEPROM_ORIGIN);
}

void EEPROMAccessCameraLink::writePages(quint32 startPage, quint32 count, BufferPtr data, bool verify)
{
    commandWritePages(startPage, count, data, verify, EEPROM_ORIGIN);
}

} // namespace QuarnCommon
