/*
 * Reads and writes the settings record of SDI cameras on a fixed page map: serial number and a
 * marked value on page 0, eleven packed ADC words on pages 1 and 2, indoor and outdoor colour
 * matrices on pages 4 and 5, the power-up set on page 15, and name pages from 112 and 120. The
 * page reads and writes made here go to the command-based accessors with EEPROM_ORIGIN, and the
 * firmware update flag is a single word on page 6. writeSettings validates the whole record first,
 * then compares each section with cachedSettings and rewrites only what changed unless everything
 * is forced. It replaces the cache only after every write has returned.
 */
#include "quarn_common/eeprom_access_sdi.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "quarn_common/quarn_models.h"

#include <cstdlib>
#include <cstring>
#include <tuple>

namespace QuarnCommon {

EEPROMAccessSdi::EEPROMAccessSdi(CameraPort::Handle port, QStatusBar* statusBar)
    : EEPROMAccess(std::move(port), statusBar)
{
    firmwareUpdateFlagPageCount_ = 1;
}

void EEPROMAccessSdi::setFirmwareUpdateFlag()
{
    const BufferPtr page = std::make_shared<Common::Buffer>(pageSizeInBytes());
    // The page is cleared so only word 0 carries the flag and the rest of page 6 is written as
    // zeros.
    page->zero(0);
    const quint32 flag = 0xA5;
    // The 32-bit flag goes into the first four bytes in host byte order.
    std::memcpy(page->data(), &flag, sizeof flag);
    // Written with verify set, unlike the settings pages below, which are written without it.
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
    // The defective column and row sets are ignored; only the pixel list is written, in the
    // counted layout that readBadPixelMap reads back.
    writeCountedBadPixelMap(map, true);
}

// --- page map ---------------------------------------------------------------

namespace {

constexpr quint32 powerUpPage = 15;
constexpr quint32 indoorMatrixPage = 4;
constexpr quint32 outdoorMatrixPage = 5;
constexpr int adcWordCount = 11;  // 8 on page 1, 3 on page 2
constexpr int maxNameLength = 32; // one page

} // namespace

void EEPROMAccessSdi::readSettings(EEPROMSettings& settings)
{
    BusyCursor busy;
    settings.cameraClass = CameraClass::Sdi;
    showStatus(QStringLiteral("Reading EEPROM ... Serial number"));
    const BufferPtr page0 = readPage(0);
    takeSerialNumberAndVersion(*page0, 8, settings);
    takePage0Value(pageWord(*page0, 1), settings.sdi.page0Marker, settings.sdi.page0Value);

    // The lists are cleared first because the loop appends; reading into a filled record would
    // otherwise grow them past eleven entries.
    settings.sdi.adcByte0.clear();
    settings.sdi.adcByte1.clear();
    settings.sdi.adcByte2.clear();
    showStatus(QStringLiteral("Reading EEPROM ... ADC settings"));
    // Page 1 gives entries 0 to 7 and page 2 entries 8 to 10; each word holds one entry of all
    // three lists in its low three bytes, so 0x00123456 gives 0x56, 0x34 and 0x12 to byte lists 0,
    // 1 and 2, and the top byte is dropped.
    for (const auto& [page, words] : {std::pair<quint32, int>{1, 8}, {2, 3}}) {
        const BufferPtr buffer = readPage(page);
        for (int i = 0; i < words; ++i) {
            const quint32 word = pageWord(*buffer, size_t(i));
            settings.sdi.adcByte0.append(int(word & 0xFF));
            settings.sdi.adcByte1.append(int((word >> 8) & 0xFF));
            settings.sdi.adcByte2.append(int((word >> 16) & 0xFF));
        }
    }

    // Words 0 to 2 each pack one matrix row as three 10-bit values, the first at bit 20: (1 << 20)
    // | (2 << 10) | 3 gives row entries 1, 2 and 3. Word 3 is the saturation, taken whole.
    const auto readMatrix = [&](quint32 page, ColorMatrix& matrix, int& saturation) {
        const BufferPtr buffer = readPage(page);
        for (int row = 0; row < 3; ++row) {
            const quint32 word = pageWord(*buffer, size_t(row));
            for (int k = 0; k < 3; ++k)
                matrix[size_t(3 * row + k)] = static_cast<int>((word >> (20 - 10 * k)) & 0x3FF);
        }
        saturation = static_cast<int>(pageWord(*buffer, 3));
    };
    showStatus(QStringLiteral("Reading EEPROM ... Indoor color matrix/saturation"));
    readMatrix(indoorMatrixPage, settings.sdi.indoorColorMatrix, settings.sdi.indoorSaturation);
    showStatus(QStringLiteral("Reading EEPROM ... Outdoor color matrix/saturation"));
    readMatrix(outdoorMatrixPage, settings.sdi.outdoorColorMatrix, settings.sdi.outdoorSaturation);

    showStatus(QStringLiteral("Reading EEPROM ... Power-up set"));
    readPowerUpSet(powerUpPage, settings);
    readNamePages(settings, 112, 120, "User LUT");
    readBadPixelMap(settings.badPixelMap);
    // Set only once every section has been read.
    settings.valid = true;
    showStatus(QStringLiteral("Ready"));
}

void EEPROMAccessSdi::checkRecord(const EEPROMSettings& settings) const
{
    // Widened to qint64 before std::abs so the magnitude is taken without overflow.
    requireFieldValue(std::abs(qint64(settings.sdi.page0Value)), 255,
                      QStringLiteral("sdi.page0Value magnitude"));
    const std::pair<const QList<int>*, const char*> adc[] = {{&settings.sdi.adcByte0, "sdi.adcByte0"},
                                                             {&settings.sdi.adcByte1, "sdi.adcByte1"},
                                                             {&settings.sdi.adcByte2, "sdi.adcByte2"}};
    // Each ADC list is checked for eleven entries, each at most 255, because writeSettings packs
    // one entry of each list into one byte of a page word.
    for (const auto& [list, name] : adc) {
        requireEntries(list->size(), adcWordCount, QLatin1String(name));
        for (int k = 0; k < adcWordCount; ++k)
            requireFieldValue((*list)[k], 255, QStringLiteral("%1[%2]").arg(QLatin1String(name)).arg(k));
    }
    // Entries are held to 1023 because each is stored in a 10-bit field; a larger one would reach
    // into the neighbouring entry when packed.
    for (const auto& [matrix, name] : {std::pair<const ColorMatrix*, const char*>{
                                           &settings.sdi.indoorColorMatrix, "sdi.indoorColorMatrix"},
                                       {&settings.sdi.outdoorColorMatrix, "sdi.outdoorColorMatrix"}}) {
        for (size_t k = 0; k < matrix->size(); ++k)
            requireFieldValue((*matrix)[k], 1023, QStringLiteral("%1[%2]").arg(QLatin1String(name)).arg(k));
    }
    checkCommonRecord(settings, maxNameLength);
}

void EEPROMAccessSdi::writeSettings(const EEPROMSettings& settings, bool force)
{
    BusyCursor busy;
    // Validated before anything is written, so a refused record leaves the EEPROM and
    // cachedSettings as they were.
    checkRecord(settings);
    const bool all = writesEverything(force);
    // Sections are compared with the record last read or written; only those that differ are
    // rewritten unless writesEverything returns true.
    const EEPROMSettings& cached = cachedSettings;

    if (all || settings.serialNumber != cached.serialNumber ||
        settings.sdi.page0Marker != cached.sdi.page0Marker ||
        settings.sdi.page0Value != cached.sdi.page0Value) {
        showStatus(QStringLiteral("Writing EEPROM ... Serial number"));
        const BufferPtr page = zeroedPage();
        setPageWord(*page, 0, serialNumberWord(settings.serialNumber));
        setPageWord(*page, 1, page0ValueWord(settings.sdi.page0Marker, settings.sdi.page0Value));
        // Word 2 holds familyCode() - 1, which is 5 for this class.
        setPageWord(*page, 2, familyCode() - 1);
        writePage(0, page, false);
    }
    if (all || settings.sdi.adcByte0 != cached.sdi.adcByte0 || settings.sdi.adcByte1 != cached.sdi.adcByte1 ||
        settings.sdi.adcByte2 != cached.sdi.adcByte2) {
        showStatus(QStringLiteral("Writing EEPROM ... ADC settings"));
        // Entry index k = first + i, so page 1 takes entries 0 to 7 and page 2 entries 8 to 10,
        // the same split readSettings reads.
        for (const auto& [page, first, words] : {std::tuple<quint32, int, int>{1, 0, 8}, {2, 8, 3}}) {
            const BufferPtr buffer = zeroedPage();
            for (int i = 0; i < words; ++i) {
                const int k = first + i;
                setPageWord(*buffer, size_t(i),
                            quint32(settings.sdi.adcByte0[k]) | quint32(settings.sdi.adcByte1[k]) << 8 |
                                quint32(settings.sdi.adcByte2[k]) << 16);
            }
            writePage(page, buffer, false);
        }
    }
    // Inverse of readMatrix: entries 3*row, 3*row+1 and 3*row+2 go to bits 20, 10 and 0 of word
    // row, and saturation is stored whole in word 3.
    const auto writeMatrix = [&](quint32 page, const ColorMatrix& matrix, int saturation) {
        const BufferPtr buffer = zeroedPage();
        for (int row = 0; row < 3; ++row)
            setPageWord(*buffer, size_t(row),
                        quint32(matrix[size_t(3 * row)]) << 20 | quint32(matrix[size_t(3 * row + 1)]) << 10 |
                            quint32(matrix[size_t(3 * row + 2)]));
        setPageWord(*buffer, 3, static_cast<quint32>(saturation));
        writePage(page, buffer, false);
    };
    if (all || colorMatrixDiffers(settings.sdi.indoorColorMatrix, cached.sdi.indoorColorMatrix) ||
        settings.sdi.indoorSaturation != cached.sdi.indoorSaturation) {
        showStatus(QStringLiteral("Writing EEPROM ... Indoor color matrix/saturation"));
        writeMatrix(indoorMatrixPage, settings.sdi.indoorColorMatrix, settings.sdi.indoorSaturation);
    }
    if (all || colorMatrixDiffers(settings.sdi.outdoorColorMatrix, cached.sdi.outdoorColorMatrix) ||
        settings.sdi.outdoorSaturation != cached.sdi.outdoorSaturation) {
        showStatus(QStringLiteral("Writing EEPROM ... Outdoor color matrix/saturation"));
        writeMatrix(outdoorMatrixPage, settings.sdi.outdoorColorMatrix, settings.sdi.outdoorSaturation);
    }
    if (all || powerUpDiffers(settings, cached)) {
        showStatus(QStringLiteral("Writing EEPROM ... Power-up set"));
        writePowerUpSet(powerUpPage, settings);
    }
    // User set names are written from page 112 and LUT names from page 120, the bases readSettings
    // reads them from.
    writeUserSetNamePages(settings, all, 112);
    writeLutNamePages(settings, all, 120, "User lut", false);
    if (all || settings.badPixelMap != cached.badPixelMap)
        writeBadPixelMap(settings.badPixelMap, nullptr, nullptr);
    // The cache is replaced only after all sections are written, so if a write throws, the old
    // cache stays and the next call compares against it again.
    cachedSettings = settings;
    showStatus(QStringLiteral("Ready"));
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
    // All four page accessors forward to the command-based accessors with EEPROM_ORIGIN.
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

// --- initialisation ---------------------------------------------------------

void EEPROMAccessSdi::initializeDefaults(QString model, QString serialNumber, int firmwareVersion)
{
    // Only the user-set defaults are written; model, serial number and firmware version only
    // choose which of the two string tables they come from.
    initializeSdiUserSets(model, serialNumber, firmwareVersion);
}

void EEPROMAccessSdi::initializeSdiUserSets(const QString& model, const QString& serialNumber,
                                            int firmwareVersion)
{
    static const char* const newer[] = {"vid 08", "vid 0b", "vid 0e", "vid 10",
                                        "vid 13", "vid 18", "vid 1d", "vid 22"};
    static const char* const older[] = {"vid 02", "vid 04", "vid 05", "vid 07",
                                        "vid 0a", "vid 0c", "vid 0d", "vid 0f"};
    const char* const* table =
        isNewSdiModel(model, serialNumber, static_cast<unsigned>(firmwareVersion)) ? newer : older;
    // User sets are numbered from 1, so set n takes table[n - 1]; set 1 gets the first string, and
    // n must stay within 1 to 8 for these tables.
    saveUserSets([table](unsigned n) { return QString::fromLatin1(table[n - 1]); });
}

} // namespace QuarnCommon
