#include "quarn_common/eeprom_access_camera_link_12m.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"

namespace QuarnCommon {

EEPROMAccessCameraLink12M::EEPROMAccessCameraLink12M(CameraPort::Handle port, QStatusBar* statusBar)
    : EEPROMAccess(std::move(port), statusBar)
{
    pageCount_ = 1024;
    dwordsPerPage_ = 32;
    firstUserSetPage_ = 277;

    QString reply;
    try {
        this->port->sendCommand(QStringLiteral("hvr"), &reply, true);
        bool ok = false;
        const quint32 version = reply.toUInt(&ok, 16);
        hardwareVersion_ = ok ? version : 0;
        hardwareVersionRead_ = ok;
        if (!ok)
            COMMON_LOG(6, QStringLiteral("%1: The hardware version \"%2\" is not a number; taking version 0")
                              .arg(this->port->getDescription(), reply.left(32)));
    } catch (const Common::GeneralException& e) {
        hardwareVersion_ = 1;
        COMMON_LOG(6, QStringLiteral("%1: Could not read the hardware version; taking version 1. %2")
                          .arg(this->port->getDescription(), QString::fromUtf8(e.message())));
    }
    badPixelPages_ = hardwareVersion_ == 1 ? 8 : 16;
    badPixelStartPage_ = hardwareVersion_ == 1 ? 75 : 67;
}

void EEPROMAccessCameraLink12M::requireHardwareVersion(const QString& operation) const
{
    if (!hardwareVersionRead_)
        COMMON_THROW(QStringLiteral("%1 refused: the hardware version of %2 could not be read, so its EEPROM "
                                    "layout is not known")
                         .arg(operation, port->getDescription()));
}

quint8 EEPROMAccessCameraLink12M::readVersion()
{
    return readVersionByte(4);
}

quint32 EEPROMAccessCameraLink12M::defectiveRowCapacity()
{
    return 8;
}

quint32 EEPROMAccessCameraLink12M::defectiveColumnCapacity()
{
    return 8;
}

// User LUT n's image lies on the 48 pages from 85 + 48 (n - 1); it is
// written in one run and read back. No name page is written.
QString EEPROMAccessCameraLink12M::loadRawLutFile(QString fileName, unsigned lutNumber)
{
    const RawLutImage lut = readRawLutImage(fileName, lutNumber, false, EEPROM_ORIGIN);
    writePages(85 + 48 * (lutNumber - 1), static_cast<quint32>(lut.image->size() / pageSizeInBytes()),
               lut.image, true);
    return lut.name;
}

void EEPROMAccessCameraLink12M::initializeLuts()
{
    initializeLutsFromFolder(true, EEPROM_ORIGIN);
}

void EEPROMAccessCameraLink12M::writeDataFile(QString fileName, quint32 startPage)
{
    writeDataPages(fileName, startPage, EEPROM_ORIGIN);
}

bool EEPROMAccessCameraLink12M::dumpToFile(QString name)
{
    return dumpPages(name, EEPROM_ORIGIN);
}

// The region ends at page 82 and begins where the hardware version puts it.
void EEPROMAccessCameraLink12M::readBadPixelMap(std::vector<PixelCoordinate>& map)
{
    readMarkedBadPixelRun(badPixelStartPage_, badPixelPages_, map);
}

void EEPROMAccessCameraLink12M::writeBadPixelMap(const std::vector<PixelCoordinate>& map,
                                                 const std::set<std::uint32_t>* defectiveColumns,
                                                 const std::set<std::uint32_t>* defectiveRows)
{
    requireHardwareVersion(QStringLiteral("Writing the bad pixel map"));
    writeMarkedBadPixelMap(map, badPixelStartPage_, badPixelPages_, defectiveColumns, defectiveRows);
}

quint32 EEPROMAccessCameraLink12M::familyCode()
{
    return 2;
}

quint32 EEPROMAccessCameraLink12M::badPixelCapacity()
{
    return badPixelPages_ * 32;
}

EEPROMAccess::BufferPtr EEPROMAccessCameraLink12M::readPage(quint32 page)
{
    return commandReadPage(page, EEPROM_ORIGIN);
}

EEPROMAccess::BufferPtr EEPROMAccessCameraLink12M::readPages(quint32 startPage, quint32 count)
{
    return commandReadPages(startPage, count, EEPROM_ORIGIN);
}

void EEPROMAccessCameraLink12M::writePage(quint32 page, BufferPtr data, bool verify)
{
    commandWritePage(page, data, verify, EEPROM_ORIGIN);
}

void EEPROMAccessCameraLink12M::writePages(quint32 startPage, quint32 count, BufferPtr data, bool verify)
{
    commandWritePages(startPage, count, data, verify, EEPROM_ORIGIN);
}

} // namespace QuarnCommon
