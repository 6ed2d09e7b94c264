/*
 * Reads and writes the EEPROM of CoaXPress 12M cameras, which has 1024 pages of 32 words, through
 * a register window and the eepromAccessEnabled flag. Page 0 holds the serial number, pages 1 to 5
 * hold 40 calibration slots of 4 words, and page 17 holds the power-up set. The bad-pixel map
 * starts on page 67, user LUT images on page 85, and names on pages 277 and 285. The local XML
 * file name takes pages 320 and 321, and the DeviceUserID page 322. writeSettings runs checkRecord
 * before any write, rewrites only the parts that differ from cachedSettings unless
 * writesEverything asks for all, and stores the record as the new cache last.
 */
#include "quarn_common/eeprom_access_cxp_12m.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"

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

// --- page map ---------------------------------------------------------------

namespace {

constexpr quint32 calibrationPage = 1;
constexpr quint32 calibrationPages = 5;
// Five pages of 32 words are 160 words, exactly 40 slots of 4.
constexpr unsigned regionSlots = 40;
constexpr quint32 powerUpPage = 17;
constexpr quint32 deviceUserIdPage = 322;
constexpr int maxNameLength = 128; // one page

// Record value k (1 to 7): its word, first bit and width in a region slot.
struct SlotField
{
    unsigned word;
    unsigned shift;
    unsigned bits;
};
// Entry 0 stands for the record's region number. That number is the slot's position rather than a
// stored field, hence its width of 0.
const SlotField slotFields[CalibrationRecord::valueCount] = {
    {0, 0, 0}, {0, 0, 8}, {0, 8, 8}, {0, 16, 8}, {1, 0, 12}, {1, 12, 12}, {2, 0, 7}, {3, 0, 12},
};

} // namespace

void EEPROMAccessCxp12M::readSettings(EEPROMSettings& settings)
{
    BusyCursor busy;
    settings.cameraClass = CameraClass::Cxp12M;
    showStatus(QStringLiteral("Reading EEPROM ... Serial number"));
    takeSerialNumberAndVersion(*readPage(0), 4, settings);

    showStatus(QStringLiteral("Reading EEPROM ... Calibration Data"));
    // The five pages are read in one run and indexed as one buffer, with slot r covering words 4r
    // to 4r + 3. Slot 39 ends on word 159, the last word of page 5.
    const BufferPtr regionRun = readPages(calibrationPage, calibrationPages);
    settings.cxp12M.calibrationRecords.clear();
    for (unsigned region = 0; region < regionSlots; ++region) {
        // Slots that isCxpConfigRegion rejects produce no record. Value 0 of each record is its
        // slot number, which writeSettings uses to place it.
        if (!isCxpConfigRegion(region))
            continue;
        CalibrationRecord record;
        record.setValue(0, static_cast<qint32>(region));
        for (int v = 1; v < CalibrationRecord::valueCount; ++v) {
            const SlotField& f = slotFields[v];
            const quint32 word = pageWord(*regionRun, 4 * region + f.word);
            record.setValue(v, static_cast<qint32>((word >> f.shift) & ((1u << f.bits) - 1)));
        }
        settings.cxp12M.calibrationRecords.append(record);
    }
    showStatus(QStringLiteral("Reading EEPROM ... Power-up set"));
    readPowerUpSet(powerUpPage, settings, true);
    readBadPixelMap(settings.badPixelMap);
    readNamePages(settings, 277, 285, "User LUT");
    showStatus(QStringLiteral("Reading EEPROM ... Local XML file name string"));
    settings.cxp12M.localXmlFileName = textOf(*readPages(localXmlStartPage_, localXmlPageCount_));
    showStatus(QStringLiteral("Reading EEPROM ... DeviceUserID"));
    settings.cxp12M.deviceUserId = readTextPage(deviceUserIdPage);
    settings.valid = true;
    showStatus(QStringLiteral("Ready"));
}

void EEPROMAccessCxp12M::checkRecord(const EEPROMSettings& settings) const
{
    const auto& records = settings.cxp12M.calibrationRecords;
    for (int k = 0; k < records.size(); ++k) {
        // The region may be at most 39, the last slot, because the write loop indexes the buffer
        // with it directly.
        requireFieldValue(records[k].value(0), regionSlots - 1,
                          QStringLiteral("cxp12M.calibrationRecords[%1] region").arg(k));
        // Each value's limit is its field's largest value, 255 for 8 bits or 4095 for 12.
        for (int v = 1; v < CalibrationRecord::valueCount; ++v)
            requireFieldValue(records[k].value(v), (qint64(1) << slotFields[v].bits) - 1,
                              QStringLiteral("cxp12M.calibrationRecords[%1] value %2").arg(k).arg(v));
    }
    checkCommonRecord(settings, maxNameLength);
    const qsizetype xmlSpace = qsizetype(localXmlPageCount_) * pageSizeInBytes();
    if (settings.cxp12M.localXmlFileName.size() > xmlSpace)
        COMMON_THROW(
            QStringLiteral("The local XML file string is too big. Maxiumum size: %1. Current size: %2.")
                .arg(xmlSpace)
                .arg(settings.cxp12M.localXmlFileName.size()));
    // The DeviceUserID must be shorter than one page, while the local XML name above may fill both
    // of its pages.
    if (settings.cxp12M.deviceUserId.size() >= qsizetype(pageSizeInBytes()))
        COMMON_THROW(
            QStringLiteral("The DeviceUserID string is too large. Maxiumum size: %1. Current size: %2.")
                .arg(pageSizeInBytes())
                .arg(settings.cxp12M.deviceUserId.size()));
}

void EEPROMAccessCxp12M::writeSettings(const EEPROMSettings& settings, bool force)
{
    BusyCursor busy;
    checkRecord(settings);
    const bool all = writesEverything(force);
    const EEPROMSettings& cached = cachedSettings;
    const auto& part = settings.cxp12M;

    if (all || settings.serialNumber != cached.serialNumber) {
        showStatus(QStringLiteral("Writing EEPROM ... Serial number"));
        // Only the serial word is set. The rest of page 0 is written as zeros and read back for
        // verification.
        const BufferPtr page = zeroedPage();
        setPageWord(*page, 0, serialNumberWord(settings.serialNumber));
        writePage(0, page, true);
    }
    if (all || part.calibrationRecords != cached.cxp12M.calibrationRecords) {
        showStatus(QStringLiteral("Writing EEPROM ... Calibration Data"));
        // Slots without a record keep 0xFF bytes.
        const BufferPtr regionRun =
            std::make_shared<Common::Buffer>(quint64(calibrationPages) * pageSizeInBytes());
        regionRun->fillChar(static_cast<char>(0xFF), 0);
        // A later record for the same region zeroes the slot again and replaces the earlier one.
        for (const CalibrationRecord& record : part.calibrationRecords) {
            const size_t first = 4 * size_t(record.value(0));
            for (size_t w = 0; w < 4; ++w)
                setPageWord(*regionRun, first + w, 0);
            for (int v = 1; v < CalibrationRecord::valueCount; ++v) {
                const SlotField& f = slotFields[v];
                setPageWord(*regionRun, first + f.word,
                            pageWord(*regionRun, first + f.word) | static_cast<quint32>(record.value(v))
                                                                       << f.shift);
            }
        }
        // All 5 pages are written in one run and verified.
        writePages(calibrationPage, calibrationPages, regionRun, true);
    }
    if (all || powerUpDiffers(settings, cached)) {
        showStatus(QStringLiteral("Writing EEPROM ... Power-up set"));
        writePowerUpSet(powerUpPage, settings, 0);
    }
    // These cameras keep no defect lists, so both pointers are null.
    if (all || settings.badPixelMap != cached.badPixelMap)
        writeBadPixelMap(settings.badPixelMap, nullptr, nullptr);
    writeUserSetNamePages(settings, all, 277);
    writeLutNamePages(settings, all, 285, "User lut", true);
    if (all || part.localXmlFileName != cached.cxp12M.localXmlFileName) {
        showStatus(QStringLiteral("Writing EEPROM ... Local XML file name string"));
        // textBuffer is given the size of both pages, and the whole two-page run is written and
        // verified.
        writePages(localXmlStartPage_, localXmlPageCount_,
                   textBuffer(part.localXmlFileName, quint64(localXmlPageCount_) * pageSizeInBytes()), true);
    }
    if (all || part.deviceUserId != cached.cxp12M.deviceUserId) {
        showStatus(QStringLiteral("Writing EEPROM ... Writing DeviceUserID"));
        writeTextPage(deviceUserIdPage, part.deviceUserId, true);
    }
    // This is skipped after any throw above, so the next call still sees the old cache and repeats
    // the changed writes.
    cachedSettings = settings;
    showStatus(QStringLiteral("Ready"));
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
    // LUT 1 covers pages 85 to 132 and LUT 4 pages 229 to 276, ending before the names on page
    // 277.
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

// --- initialisation ---------------------------------------------------------

void EEPROMAccessCxp12M::initializeDefaults(QString, QString, int)
{
    // The arguments are unused. After the warning, the user LUTs are loaded from the LUT folder.
    showCxpUserSetWarning();
    initializeLuts();
}

} // namespace QuarnCommon
