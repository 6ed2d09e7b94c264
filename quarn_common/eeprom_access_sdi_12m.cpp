#include "quarn_common/eeprom_access_sdi_12m.h"

#include <algorithm>

namespace QuarnCommon {

EEPROMAccessSdi12M::EEPROMAccessSdi12M(CameraPort::Handle port, QStatusBar* statusBar)
    : EEPROMAccess(std::move(port), statusBar)
{
    pageCount_ = 1024;
    dwordsPerPage_ = 32;
    badPixelPages_ = 16;
    firstUserSetPage_ = 92;
}

quint8 EEPROMAccessSdi12M::readVersion()
{
    return readVersionByte(4);
}

bool EEPROMAccessSdi12M::dumpToFile(QString name)
{
    return dumpPages(name, EEPROM_ORIGIN);
}

// The map lies on pages 75 to 90.
void EEPROMAccessSdi12M::readBadPixelMap(std::vector<PixelCoordinate>& map)
{
    readMarkedBadPixelPages(75, 16, QStringLiteral("Reading EEPROM ... Bad pixel map"), map);
}

void EEPROMAccessSdi12M::writeBadPixelMap(const std::vector<PixelCoordinate>& map, const std::set<std::uint32_t>*,
                          const std::set<std::uint32_t>*)
{
    // Only the pages that the entries and one end marker need.
    const quint64 pages = ((quint64(map.size()) + 1) * 4 + pageSizeInBytes() - 1) / pageSizeInBytes();
    writeMarkedBadPixelMap(map, 75, static_cast<quint32>(std::min<quint64>(pages, 16)), nullptr, nullptr);
}

quint32 EEPROMAccessSdi12M::familyCode()
{
    return 1;
}

quint32 EEPROMAccessSdi12M::badPixelCapacity()
{
    return 512;
}

EEPROMAccess::BufferPtr EEPROMAccessSdi12M::readPage(quint32 page)
{
    return commandReadPage(page, EEPROM_ORIGIN);
}

EEPROMAccess::BufferPtr EEPROMAccessSdi12M::readPages(quint32 startPage, quint32 count)
{
    return commandReadPages(startPage, count, EEPROM_ORIGIN);
}

void EEPROMAccessSdi12M::writePage(quint32 page, BufferPtr data, bool verify)
{
    commandWritePage(page, data, verify, EEPROM_ORIGIN);
}

void EEPROMAccessSdi12M::writePages(quint32 startPage, quint32 count, BufferPtr data, bool verify)
{
    commandWritePages(startPage, count, data, verify, EEPROM_ORIGIN);
}

} // namespace QuarnCommon
