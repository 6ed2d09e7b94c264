#include "quarn_common/eeprom_access_cxp_12m.h"

namespace QuarnCommon {

EEPROMAccessCxp12M::EEPROMAccessCxp12M(CameraPort::Handle port, QStatusBar* statusBar)
    : EEPROMAccess(std::move(port), statusBar)
{
    pageCount_ = 1024;
    dwordsPerPage_ = 32;
    badPixelPages_ = 8;
    firstUserSetPage_ = 277;
    localXmlStartPage_ = 320;
    localXmlPageCount_ = 2;
}

void EEPROMAccessCxp12M::writeLocalXmlFileName(QString location)
{
    writeLocalXmlRegion(location, EEPROM_ORIGIN);
}

void EEPROMAccessCxp12M::setEepromAccessEnabled(bool enable)
{
    switchRegisterWindow(enable, eepromAccessEnabled, EEPROM_ORIGIN);
}

quint8 EEPROMAccessCxp12M::readVersion()
{
    return readVersionByte(4);
}

// User LUT n's image lies on the 48 pages from 85 + 48 (n - 1); it is
// written in one run and read back. No name page is written.
QString EEPROMAccessCxp12M::loadRawLutFile(QString fileName, unsigned lutNumber)
{
    const RawLutImage lut = readRawLutImage(fileName, lutNumber, false, EEPROM_ORIGIN);
    writePages(85 + 48 * (lutNumber - 1), static_cast<quint32>(lut.image->size() / pageSizeInBytes()),
               lut.image, true);
    return lut.name;
}

void EEPROMAccessCxp12M::initializeLuts()
{
    initializeLutsFromFolder(true, EEPROM_ORIGIN);
}

void EEPROMAccessCxp12M::writeDataFile(QString fileName, quint32 startPage)
{
    writeDataPages(fileName, startPage, EEPROM_ORIGIN);
}

bool EEPROMAccessCxp12M::dumpToFile(QString name)
{
    return dumpPages(name, EEPROM_ORIGIN);
}

// The map lies on pages 67 to 82 and is always written whole.
void EEPROMAccessCxp12M::readBadPixelMap(std::vector<PixelCoordinate>& map)
{
    readMarkedBadPixelPages(
        67, 16, QStringLiteral("Reading EEPROM ... Bad pixel count ... Page %1 of %2").arg(1).arg(16), map);
}

void EEPROMAccessCxp12M::writeBadPixelMap(const std::vector<PixelCoordinate>& map,
                                          const std::set<std::uint32_t>*, const std::set<std::uint32_t>*)
{
    writeMarkedBadPixelMap(map, 67, 16, nullptr, nullptr);
}

quint32 EEPROMAccessCxp12M::familyCode()
{
    return 1;
}

quint32 EEPROMAccessCxp12M::badPixelCapacity()
{
    return 512;
}

EEPROMAccess::BufferPtr EEPROMAccessCxp12M::readPage(quint32 page)
{
    return registerReadPage(page, eepromAccessEnabled, EEPROM_ORIGIN);
}

EEPROMAccess::BufferPtr EEPROMAccessCxp12M::readPages(quint32 startPage, quint32 count)
{
    return registerReadPages(startPage, count, eepromAccessEnabled, EEPROM_ORIGIN);
}

void EEPROMAccessCxp12M::writePage(quint32 page, BufferPtr data, bool verify)
{
    registerWritePage(page, data, verify, eepromAccessEnabled, EEPROM_ORIGIN);
}

void EEPROMAccessCxp12M::writePages(quint32 startPage, quint32 count, BufferPtr data, bool verify)
{
    registerWritePages(startPage, count, data, verify, eepromAccessEnabled, EEPROM_ORIGIN);
}

} // namespace QuarnCommon
