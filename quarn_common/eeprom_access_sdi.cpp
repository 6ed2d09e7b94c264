#include "quarn_common/eeprom_access_sdi.h"

#include <cstring>

namespace QuarnCommon {

EEPROMAccessSdi::EEPROMAccessSdi(CameraPort::Handle port, QStatusBar* statusBar)
    : EEPROMAccess(std::move(port), statusBar)
{
    firmwareUpdateFlagPageCount_ = 1;
}

void EEPROMAccessSdi::setFirmwareUpdateFlag()
{
    const BufferPtr page = std::make_shared<Common::Buffer>(pageSizeInBytes());
    page->zero(0);
    const quint32 flag = 0xA5;
    std::memcpy(page->data(), &flag, sizeof flag);
    writePage(6, page, true);
}

bool EEPROMAccessSdi::dumpToFile(QString name)
{
    return dumpPages(name, EEPROM_ORIGIN);
}

void EEPROMAccessSdi::readBadPixelMap(std::vector<PixelCoordinate>& map)
{
    readCountedBadPixelMap(map);
}

void EEPROMAccessSdi::writeBadPixelMap(const std::vector<PixelCoordinate>& map,
                                       const std::set<std::uint32_t>*, const std::set<std::uint32_t>*)
{
    writeCountedBadPixelMap(map, true);
}

quint32 EEPROMAccessSdi::familyCode()
{
    return 6;
}

quint32 EEPROMAccessSdi::badPixelCapacity()
{
    return 255;
}

EEPROMAccess::BufferPtr EEPROMAccessSdi::readPage(quint32 page)
{
    return commandReadPage(page, EEPROM_ORIGIN);
}

EEPROMAccess::BufferPtr EEPROMAccessSdi::readPages(quint32 startPage, quint32 count)
{
    return commandReadPages(startPage, count, EEPROM_ORIGIN);
}

void EEPROMAccessSdi::writePage(quint32 page, BufferPtr data, bool verify)
{
    commandWritePage(page, data, verify, EEPROM_ORIGIN);
}

void EEPROMAccessSdi::writePages(quint32 startPage, quint32 count, BufferPtr data, bool verify)
{
    commandWritePages(startPage, count, data, verify, EEPROM_ORIGIN);
}

} // namespace QuarnCommon
