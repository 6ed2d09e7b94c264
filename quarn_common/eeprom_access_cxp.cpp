#include "quarn_common/eeprom_access_cxp.h"

namespace QuarnCommon {

EEPROMAccessCxp::EEPROMAccessCxp(CameraPort::Handle port, QStatusBar* statusBar)
    : EEPROMAccess(std::move(port), statusBar)
{
    localXmlStartPage_ = 193;
    localXmlPageCount_ = 8;
}

void EEPROMAccessCxp::writeLocalXmlFileName(QString location)
{
    writeLocalXmlRegion(location, EEPROM_ORIGIN);
}

void EEPROMAccessCxp::setEepromAccessEnabled(bool enable)
{
    switchRegisterWindow(enable, eepromAccessEnabled, EEPROM_ORIGIN);
}

bool EEPROMAccessCxp::dumpToFile(QString name)
{
    return dumpPages(name, EEPROM_ORIGIN);
}

void EEPROMAccessCxp::readBadPixelMap(std::vector<PixelCoordinate>& map)
{
    readCountedBadPixelMap(map);
}

void EEPROMAccessCxp::writeBadPixelMap(const std::vector<PixelCoordinate>& map,
                                       const std::set<std::uint32_t>*, const std::set<std::uint32_t>*)
{
    writeCountedBadPixelMap(map, false);
}

quint32 EEPROMAccessCxp::familyCode()
{
    return 1;
}

quint32 EEPROMAccessCxp::badPixelCapacity()
{
    return 255;
}

EEPROMAccess::BufferPtr EEPROMAccessCxp::readPage(quint32 page)
{
    return registerReadPage(page, eepromAccessEnabled, EEPROM_ORIGIN);
}

EEPROMAccess::BufferPtr EEPROMAccessCxp::readPages(quint32 startPage, quint32 count)
{
    return registerReadPages(startPage, count, eepromAccessEnabled, EEPROM_ORIGIN);
}

void EEPROMAccessCxp::writePage(quint32 page, BufferPtr data, bool verify)
{
    registerWritePage(page, data, verify, eepromAccessEnabled, EEPROM_ORIGIN);
}

void EEPROMAccessCxp::writePages(quint32 startPage, quint32 count, BufferPtr data, bool verify)
{
    registerWritePages(startPage, count, data, verify, eepromAccessEnabled, EEPROM_ORIGIN);
}

} // namespace QuarnCommon
