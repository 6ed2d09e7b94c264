/*
 * Reads and writes the EEPROM of Camera Link 12M cameras, which has 1024 pages of 32 words,
 * through the base class's command page routines. The constructor asks the camera for its hardware
 * version. That version decides where the bad-pixel region starts and how many calibration records
 * each mode page holds, and writes that depend on this layout are refused when the version could
 * not be read. readSettings fills an EEPROMSettings record by walking the page map. writeSettings
 * first validates the record with checkRecord, then rewrites only the parts that differ from
 * cachedSettings unless writesEverything asks for all, and replaces the cache only after every
 * write has returned.
 */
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
        // The reply is parsed as hexadecimal, so "10" gives version 16. A reply that is not a hex
        // number gives version 0 and leaves hardwareVersionRead_ false.
        this->port->sendCommand(QStringLiteral("hvr"), &reply, true);
        bool ok = false;
        const quint32 version = reply.toUInt(&ok, 16);
        hardwareVersion_ = ok ? version : 0;
        hardwareVersionRead_ = ok;
        if (!ok)
            COMMON_LOG(6, QStringLiteral("%1: The hardware version \"%2\" is not a number; taking version 0")
                              .arg(this->port->getDescription(), reply.left(32)));
    } catch (const Common::GeneralException& e) {
        // A failed command leaves hardwareVersionRead_ at its false default. Reads then use the
        // version-1 layout, while requireHardwareVersion still blocks any write that depends on
        // the layout.
        hardwareVersion_ = 1;
        COMMON_LOG(6, QStringLiteral("%1: Could not read the hardware version; taking version 1. %2")
                          .arg(this->port->getDescription(), QString::fromUtf8(e.message())));
    }
    // Both layouts end on page 82. Version 1 gives 8 pages from 75 (75 to 82). Any other version,
    // including the 0 taken for an unreadable reply, gives 16 pages from 67 (67 to 82).
    badPixelPages_ = hardwareVersion_ == 1 ? 8 : 16;
    badPixelStartPage_ = hardwareVersion_ == 1 ? 75 : 67;
}

// checkRecord and writeBadPixelMap both call this, so writeSettings stops before its first page
// write when the version is unknown.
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

// --- page map ---------------------------------------------------------------

namespace {

constexpr quint32 powerUpPage = 17;
// This page sits just after the bad-pixel region, which ends on page 82 in both layouts.
constexpr quint32 defectListPage = 83;
constexpr unsigned cameraLinkModeCount = 7;
constexpr unsigned defectListLength = 8;
// This is the end marker of each defect list. writeDefectiveRowColumnList produces it by filling
// unused words with 0xFF bytes.
constexpr quint32 defectListEnd = 0xFFFFFFFFu;
constexpr int maxNameLength = 128; // one page

// Entry value k: its word (0 to 3), first bit and width in a calibration record.
struct EntryField
{
    unsigned word;
    unsigned shift;
    unsigned bits;
};
// Value 0 takes bits 0 to 7 of word 0, value 3 bits 0 to 11 of word 1, and value 4 bits 12 to 23
// of the same word. Each record therefore spans 4 words, and record j starts at word 4j.
const EntryField entryFields[CalibrationEntry::valueCount] = {
    {0, 0, 8}, {0, 8, 8}, {0, 16, 8}, {1, 0, 12}, {1, 12, 12}, {2, 0, 7}, {3, 0, 16},
};

} // namespace

void EEPROMAccessCameraLink12M::readSettings(EEPROMSettings& settings)
{
    BusyCursor busy;
    settings.cameraClass = CameraClass::CameraLink12M;
    showStatus(QStringLiteral("Reading EEPROM ... Serial number"));
    const BufferPtr page0 = readPage(0);
    takeSerialNumberAndVersion(*page0, 4, settings);
    // Words 2 and 3 of page 0 each carry one flag in bit 0. writeSettings stores them back as 0 or
    // 1, next to the serial number in word 0 and familyCode() - 1 in word 1.
    settings.cameraLink12M.page0Flag8 = (pageWord(*page0, 2) & 1u) != 0;
    settings.cameraLink12M.page0Flag12 = (pageWord(*page0, 3) & 1u) != 0;

    settings.cameraLink12M.calibrationData.clear();
    // Mode m lives on page m + 1, so the seven modes take pages 1 to 7.
    for (unsigned mode = 0; mode < cameraLinkModeCount; ++mode) {
        showStatus(QStringLiteral("Reading EEPROM ... Calibration Data (%1)").arg(cameraLinkModeName(mode)));
        const BufferPtr page = readPage(mode + 1);
        QList<CalibrationEntry> entries;
        for (unsigned j = 0; j < calibrationRecordCount(mode, hardwareVersion_); ++j) {
            QList<int> values;
            // Each value is its word shifted down by the field's first bit and masked to its
            // width. For a 12-bit field the mask is (1 << 12) - 1 = 0xFFF.
            for (const EntryField& f : entryFields)
                values << static_cast<int>((pageWord(*page, 4 * j + f.word) >> f.shift) &
                                           ((1u << f.bits) - 1));
            entries << CalibrationEntry(values);
        }
        settings.cameraLink12M.calibrationData << entries;
    }
    showStatus(QStringLiteral("Reading EEPROM ... Power-up set"));
    readPowerUpSet(powerUpPage, settings, true);
    readBadPixelMap(settings.badPixelMap);
    readDefectiveRowColumnList(settings.cameraLink12M.defectiveColumns, settings.cameraLink12M.defectiveRows);
    // User set names start on page 277 and LUT names on page 285, the same pages writeSettings
    // writes them to.
    readNamePages(settings, 277, 285, "User LUT");
    settings.valid = true;
    showStatus(QStringLiteral("Ready"));
}

void EEPROMAccessCameraLink12M::readDefectiveRowColumnList(std::set<std::uint32_t>& columns,
                                                           std::set<std::uint32_t>& rows)
{
    BusyCursor busy;
    showStatus(QStringLiteral("Reading EEPROM ... Defective row/col list"));
    const BufferPtr page = readPage(defectListPage);
    columns.clear();
    rows.clear();
    // Rows are read with the columns' 12-bit mask, so every row up to 4096
    // reads back as written.
    for (const auto& [first, set] : {std::pair<size_t, std::set<std::uint32_t>*>{0, &columns}, {8, &rows}}) {
        // Columns come from words 0 to 7 and rows from words 8 to 15. Each list stops at its first
        // end marker, so an unfilled column list leaves the row list unaffected.
        for (size_t i = first; i < first + defectListLength; ++i) {
            const quint32 word = pageWord(*page, i);
            if (word == defectListEnd)
                break;
            // Words hold the number minus 1, so a stored 4 reads back as column 5.
            set->insert((word & 0xFFFu) + 1);
        }
    }
    showStatus(QStringLiteral("Ready"));
}

void EEPROMAccessCameraLink12M::writeDefectiveRowColumnList(const std::set<std::uint32_t>& columns,
                                                            const std::set<std::uint32_t>& rows)
{
    BusyCursor busy;
    showStatus(QStringLiteral("Writing EEPROM ... Defective row/col list"));
    const BufferPtr page = std::make_shared<Common::Buffer>(pageSizeInBytes());
    // Filling with 0xFF makes every unused word read as defectListEnd, so a list with fewer than 8
    // entries ends right after its last value.
    page->fillChar(static_cast<char>(0xFF), 0);
    // The 8 smallest of each set, in ascending order.
    for (const auto& [first, set] :
         {std::pair<size_t, const std::set<std::uint32_t>*>{0, &columns}, {8, &rows}}) {
        size_t i = first;
        for (auto it = set->begin(); it != set->end() && i < first + defectListLength; ++it)
            setPageWord(*page, i++, *it - 1);
    }
    writePage(defectListPage, page, false);
    showStatus(QStringLiteral("Ready"));
}

void EEPROMAccessCameraLink12M::checkRecord(const EEPROMSettings& settings) const
{
    // The number of calibration records and the bad-pixel region follow it.
    requireHardwareVersion(QStringLiteral("Writing the settings"));
    const auto& data = settings.cameraLink12M.calibrationData;
    // The list sizes are checked against the counts the write loop indexes with, mode by mode, for
    // the hardware version read in the constructor.
    requireEntries(data.size(), cameraLinkModeCount, QStringLiteral("cameraLink12M.calibrationData"));
    for (unsigned mode = 0; mode < cameraLinkModeCount; ++mode) {
        const unsigned count = calibrationRecordCount(mode, hardwareVersion_);
        requireEntries(data[int(mode)].size(), count,
                       QStringLiteral("cameraLink12M.calibrationData[%1]").arg(mode));
        for (unsigned j = 0; j < count; ++j) {
            // Each value's limit is its field's largest value, 255 for an 8-bit field and 4095 for
            // a 12-bit one. The write loop ORs values into shared words without masking them.
            for (int k = 0; k < CalibrationEntry::valueCount; ++k)
                requireFieldValue(
                    data[int(mode)][int(j)].values[size_t(k)], (qint64(1) << entryFields[k].bits) - 1,
                    QStringLiteral("cameraLink12M.calibrationData[%1][%2] value %3").arg(mode).arg(j).arg(k));
        }
    }
    // A 0 would be stored as the list's end; above 4096 it would not read back.
    for (const auto& [set, name] :
         {std::pair<const std::set<std::uint32_t>*, const char*>{&settings.cameraLink12M.defectiveColumns,
                                                                 "cameraLink12M.defectiveColumns"},
          {&settings.cameraLink12M.defectiveRows, "cameraLink12M.defectiveRows"}}) {
        for (std::uint32_t value : *set) {
            if (value < 1 || value > 4096)
                COMMON_THROW(QStringLiteral("Invalid settings record: %1 holds %2, outside 1 to 4096")
                                 .arg(QLatin1String(name))
                                 .arg(value));
        }
    }
    checkCommonRecord(settings, maxNameLength);
}

void EEPROMAccessCameraLink12M::writeSettings(const EEPROMSettings& settings, bool force)
{
    BusyCursor busy;
    checkRecord(settings);
    // When all is false, each block below is written only if its part of the record differs from
    // cachedSettings.
    const bool all = writesEverything(force);
    const EEPROMSettings& cached = cachedSettings;
    const auto& part = settings.cameraLink12M;

    if (all || settings.serialNumber != cached.serialNumber ||
        part.page0Flag8 != cached.cameraLink12M.page0Flag8 ||
        part.page0Flag12 != cached.cameraLink12M.page0Flag12) {
        showStatus(QStringLiteral("Writing EEPROM ... Serial number"));
        // Words other than the four set here are written as zeros.
        const BufferPtr page = zeroedPage();
        setPageWord(*page, 0, serialNumberWord(settings.serialNumber));
        setPageWord(*page, 1, familyCode() - 1);
        setPageWord(*page, 2, part.page0Flag8 ? 1u : 0u);
        setPageWord(*page, 3, part.page0Flag12 ? 1u : 0u);
        writePage(0, page, false);
    }
    for (unsigned mode = 0; mode < cameraLinkModeCount; ++mode) {
        const auto& entries = part.calibrationData[int(mode)];
        const auto& old = cached.cameraLink12M.calibrationData;
        // The size check makes a cache with fewer modes, such as one never filled by a read, fall
        // through to a write instead of indexing past its end.
        if (!all && int(mode) < old.size() && old[int(mode)] == entries)
            continue;
        showStatus(QStringLiteral("Writing EEPROM ... Calibration Data (%1)").arg(cameraLinkModeName(mode)));
        const BufferPtr page = zeroedPage();
        // Record j's values are OR-ed into words 4j to 4j + 3 of a zeroed page, the reverse of the
        // masks used in readSettings.
        for (unsigned j = 0; j < calibrationRecordCount(mode, hardwareVersion_); ++j) {
            for (int k = 0; k < CalibrationEntry::valueCount; ++k) {
                const EntryField& f = entryFields[k];
                const size_t index = 4 * j + f.word;
                setPageWord(*page, index,
                            pageWord(*page, index) | static_cast<quint32>(entries[int(j)].values[size_t(k)])
                                                         << f.shift);
            }
        }
        writePage(mode + 1, page, false);
    }
    if (all || powerUpDiffers(settings, cached)) {
        showStatus(QStringLiteral("Writing EEPROM ... Power-up set"));
        writePowerUpSet(powerUpPage, settings, 0);
    }
    // The bad-pixel pages are rewritten when the map or either defect list changes, because
    // writeMarkedBadPixelMap receives the lists as well.
    if (all || settings.badPixelMap != cached.badPixelMap ||
        part.defectiveColumns != cached.cameraLink12M.defectiveColumns ||
        part.defectiveRows != cached.cameraLink12M.defectiveRows)
        writeBadPixelMap(settings.badPixelMap, &part.defectiveColumns, &part.defectiveRows);
    // Written on every call, changed or not.
    writeDefectiveRowColumnList(part.defectiveColumns, part.defectiveRows);
    writeUserSetNamePages(settings, all, 277);
    writeLutNamePages(settings, all, 285, "User lut", true);
    // The cache is replaced only after every write above has returned. After an exception, the
    // next call still compares against the old cache and writes the changed parts again.
    cachedSettings = settings;
    showStatus(QStringLiteral("Ready"));
}

quint32 EEPROMAccessCameraLink12M::defectiveRowCapacity()
{
    // This matches the 8 words per list on page 83.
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
    // LUT 1 takes pages 85 to 132 and LUT 4 pages 229 to 276, ending just before the user set
    // names on page 277. The page count is the image's byte size divided by the page size.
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
    // Page 0 word 1 holds this value minus 1, here 1.
    return 2;
}

quint32 EEPROMAccessCameraLink12M::badPixelCapacity()
{
    // badPixelPages_ times 32: 256 for the version-1 layout, 512 for the other.
    return badPixelPages_ * 32;
}

EEPROMAccess::BufferPtr EEPROMAccessCameraLink12M::readPage(quint32 page)
{
    // Pages go through the command path, not the register window that the CoaXPress classes use.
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

// --- initialisation ---------------------------------------------------------

void EEPROMAccessCameraLink12M::initializeDefaults(QString, QString, int)
{
    // The model, serial number and firmware arguments are unused. User sets are saved before the
    // LUTs are loaded.
    initializeCameraLinkUserSets();
    initializeLuts();
}

void EEPROMAccessCameraLink12M::initializeCameraLinkUserSets()
{
    saveUserSets([](unsigned n) { return QStringLiteral("clf %1").arg(n - 1); });
}

} // namespace QuarnCommon
