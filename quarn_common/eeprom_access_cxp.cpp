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
