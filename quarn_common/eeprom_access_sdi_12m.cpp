/*
 * Drives the EEPROM of 12M SDI cameras, 1024 pages of 32 words: serial number on page 0, five
 * calibration records packed into page 1, the power-up set on page 17, a bad pixel map on pages 75
 * to 90, name pages from 92, 100 and 104, and image tables from page 128 up. Raw LUTs take 48
 * pages each from page 128, six full gamma tables follow at 320, eight black gamma tables at 416,
 * and RGB LUTs from page 480. The two LUT loaders build a 48-page image, write it page by page
 * with verify through writeLutPages, and only then store the name. writeSettings validates first,
 * rewrites only sections that differ from cachedSettings, and refreshes the cache last.
 */
#include "quarn_common/eeprom_access_sdi_12m.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "quarn_common/quarn_common.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace QuarnCommon {

EEPROMAccessSdi12M::EEPROMAccessSdi12M(CameraPort::Handle port, QStatusBar* statusBar)
    : EEPROMAccess(std::move(port), statusBar)
{
    pageCount_ = 1024;
    dwordsPerPage_ = 32;
    // Sixteen bad pixel pages, the span 75 to 90 that readBadPixelMap and writeBadPixelMap use.
    badPixelPages_ = 16;
    firstUserSetPage_ = 92;
}

namespace {

constexpr int maxLutNameLength = 32;
// Raw LUT n starts at 128 + 48 * (n - 1), so LUT 1 is pages 128 to 175 and LUT 4 ends on 319, just
// below the full gamma tables.
constexpr unsigned lutImagePages = 48;
constexpr unsigned maxRgbLutNumber = 11; // LUT 11 ends on page 1007
constexpr quint32 firstRawLutPage = 128;
// Six full gamma tables of 16 pages fill 320 to 415; eight black gamma tables of 8 pages fill 416
// to 479.
constexpr quint32 firstFullGammaPage = 320;
constexpr quint32 firstBlackGammaPage = 416;

} // namespace

void EEPROMAccessSdi12M::writeLutPages(quint32 firstPage, const BufferPtr& image, const QString& status)
{
    // Every page is written with verify; the status shows the share done, p = 24 giving 50%.
    for (unsigned p = 0; p < lutImagePages; ++p) {
        showStatus(status.arg(QString::number(p * 100.0 / lutImagePages, 'f', 0)));
        writePage(
            firstPage + p,
            std::make_shared<Common::Buffer>(image->dataAt(size_t(p) * pageSizeInBytes()), pageSizeInBytes()),
            true);
    }
}

QString EEPROMAccessSdi12M::loadRawLutFile(QString fileName, unsigned lutNumber)
{
    const RawLutImage lut = readRawLutImage(fileName, lutNumber, true, EEPROM_ORIGIN);
    // A name the name page cannot hold is refused before the image is written.
    requireShowableName(lut.name, maxLutNameLength, "Lut ", lutNumber);
    // LUT 2, for example, goes to pages 176 to 223; the name is written only after all 48 image
    // pages.
    writeLutPages(firstRawLutPage + lutImagePages * (lutNumber - 1), lut.image,
                  QStringLiteral("Updating RAW Lut %1 (%2%)").arg(lutNumber));
    writeCustomLutName(lutNumber - 1, lut.name);
    return lut.name;
}

QString EEPROMAccessSdi12M::loadRgbLutFile(QString fileName, unsigned lutNumber)
{
    // LUT 0 would overwrite black gamma tables 3 to 8 and user LUT 4's name;
    // 12 and above run past the last page.
    if (lutNumber < 1 || lutNumber > maxRgbLutNumber)
        COMMON_THROW(QStringLiteral("Invalid lut number (%1)").arg(static_cast<int>(lutNumber)));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        COMMON_THROW(QStringLiteral("File \"%1\" could not be opened").arg(fileName));

    // Three planes R, G, B of 1024 16-bit entries, identity where no line maps.
    const BufferPtr image = std::make_shared<Common::Buffer>(lutImagePages * pageSizeInBytes());
    // Each entry starts as its own index, so an input the file never maps passes through
    // unchanged. Entry i of plane p sits at byte 2 * (1024 * p + i), and three planes of 2048
    // bytes make 6144 bytes.
    for (quint16 plane = 0; plane < 3; ++plane) {
        for (quint16 i = 0; i < 1024; ++i)
            std::memcpy(image->dataAt(2 * (1024 * size_t(plane) + i)), &i, 2);
    }
    LutFileText in(file);
    const QString name = in.name();
    // An empty name aborts before any mapping line is parsed.
    if (name.isEmpty())
        COMMON_THROW(QStringLiteral("The lut file appears to be empty"));

    QString failure;
    // line starts at 1 and advances only when a mapping is stored, so blank lines do not count;
    // the loop stops at the first failure.
    for (int line = 1; failure.isEmpty() && !in.atEnd();) {
        const QString text = in.readLine();
        if (text.isEmpty())
            continue;
        // Fields are split on commas if the line has any, else on spaces, keeping empty parts:
        // "R,,5" gives an empty input field, and a doubled space gives four fields, so both are
        // refused.
        const QStringList fields = text.split(
            text.contains(QLatin1Char(',')) ? QLatin1Char(',') : QLatin1Char(' '), Qt::KeepEmptyParts);
        if (fields.size() != 3) {
            failure = QStringLiteral("Invalid number of parameters on line %1").arg(line);
            break;
        }
        // A value that is no number is refused as it was read, not taken as 0.
        bool inputNumber = false;
        bool outputNumber = false;
        // toUShort fails on text and on values above 65535; values from 1024 to 65535 convert but
        // fail the 1023 limit below and are then shown as the number.
        const unsigned input = fields[1].toUShort(&inputNumber, 10);
        const unsigned output = fields[2].toUShort(&outputNumber, 10);
        const int plane = fields[0] == QLatin1String("R")   ? 0
                          : fields[0] == QLatin1String("G") ? 1
                          : fields[0] == QLatin1String("B") ? 2
                                                            : -1;
        // Input is checked before output and plane, so a line with several bad fields reports its
        // input first.
        if (!inputNumber || input > 1023)
            failure = QStringLiteral("Invalid input value \"%1\" on line %2.")
                          .arg(inputNumber ? QString::number(input) : fields[1])
                          .arg(line);
        else if (!outputNumber || output > 1023)
            failure = QStringLiteral("Invalid output value \"%1\" on line %2.")
                          .arg(outputNumber ? QString::number(output) : fields[2])
                          .arg(line);
        else if (plane < 0)
            failure = QStringLiteral("Invalid plane \"%1\" on line %2.").arg(fields[0]).arg(line);
        else {
            const quint16 value = static_cast<quint16>(output);
            // A later line for the same plane and input overwrites an earlier one; "G 5 700"
            // stores 700 at byte 2 * (1024 + 5) = 2058.
            std::memcpy(image->dataAt(2 * (1024 * size_t(plane) + input)), &value, 2);
            ++line;
        }
    }
    file.close();
    if (!failure.isEmpty())
        COMMON_THROW(
            failure +
            QStringLiteral(" An RGB lut file must contain at least 2 lines. The first line must contain the "
                           "name of the lut. The remaining lines contain input/output mappings and are in "
                           "the format ... plane, input, output ... where plane is R or G or B and all "
                           "input/output values lie between 0 and 1023. It is not necessary to provide an "
                           "output value for every input value."));
    // The name is checked only after the whole file parses, and still before any page is written.
    requireShowableName(name, maxLutNameLength, "RGB lut ", lutNumber);

    // RGB LUT n starts at 432 + 48 * n: LUT 1 is pages 480 to 527 and LUT 11 pages 960 to 1007.
    writeLutPages(432 + lutImagePages * lutNumber, image,
                  QStringLiteral("Updating RGB Lut %1 (%2%)").arg(lutNumber));
    // The name index is lutNumber - 1, so LUT 1's name goes on page 104.
    writeRgbLutName(lutNumber - 1, name);
    return name;
}

void EEPROMAccessSdi12M::writeFullGammaTables()
{
    const std::pair<double, const char*> tables[] = {
        {1.25, "1.25"}, {1.5, "1.5"}, {1.75, "1.75"}, {2.0, "2"}, {2.2, "2.2"}};
    // Tables are 2048 bytes; the 6.25 percent status step assumes 16 pages per table, as with
    // 128-byte pages.
    const quint32 pagesPerTable = 2048 / pageSizeInBytes();
    // page is captured by reference and keeps advancing across tables, so the six tables follow
    // one another from page 320.
    quint32 page = firstFullGammaPage;
    const auto writeTable = [&](const BufferPtr& table, const QString& status) {
        for (quint32 j = 0; j < pagesPerTable; ++j) {
            showStatus(status.arg(QString::number(j * 6.25, 'f', 0)));
            // Written without verify, unlike the LUT images.
            writePage(page++,
                      std::make_shared<Common::Buffer>(table->dataAt(size_t(j) * pageSizeInBytes()),
                                                       pageSizeInBytes()),
                      false);
        }
    };
    for (const auto& [gamma, name] : tables)
        writeTable(createFullGammaTable(gamma, 2048),
                   QStringLiteral("Writing EEPROM ... Full gamma table %1 (%2%)").arg(QLatin1String(name)));
    // The sixth table comes from loadLut(4, nullptr) instead of a gamma formula.
    writeTable(loadLut(4, nullptr), QStringLiteral("Writing EEPROM ... Full gamma table KAV S-Log (%1%)"));
}

void EEPROMAccessSdi12M::writeBlackGammaTables()
{
    // The first four exponents are the reciprocals their labels name, 4/7 being 1/1.75.
    const std::pair<double, const char*> tables[] = {
        {0.5, "1/2.0"}, {4.0 / 7.0, "1/1.75"}, {2.0 / 3.0, "1/1.5"}, {0.8, "1/1.25"},
        {1.25, "1.25"}, {1.5, "1.5"},          {1.75, "1.75"},       {2.0, "2"}};
    // Tables are 1024 bytes; the 12.5 percent step assumes 8 pages each, so the eight tables end
    // on 479, just below RGB LUT 1 at 480.
    const quint32 pagesPerTable = 1024 / pageSizeInBytes();
    quint32 page = firstBlackGammaPage;
    for (const auto& [gamma, name] : tables) {
        const BufferPtr table = createBlackGammaTable(gamma, 1024);
        for (quint32 j = 0; j < pagesPerTable; ++j) {
            showStatus(QStringLiteral("Writing EEPROM ... Black gamma table %1 (%2%)")
                           .arg(QLatin1String(name), QString::number(j * 12.5, 'f', 0)));
            writePage(page++,
                      std::make_shared<Common::Buffer>(table->dataAt(size_t(j) * pageSizeInBytes()),
                                                       pageSizeInBytes()),
                      false);
        }
    }
}

void EEPROMAccessSdi12M::initializeLuts()
{
    initializeLutsFromFolder(false, EEPROM_ORIGIN);
}

void EEPROMAccessSdi12M::writeCustomLutName(unsigned index, QString name)
{
    // Custom LUT names go on page 100 + index, the base readSettings reads LUT names from.
    writeNamePage(100, index, name, "Lut ", QStringLiteral("Writing EEPROM ... Custom Lut %1 name"));
}

void EEPROMAccessSdi12M::writeRgbLutName(unsigned index, QString name)
{
    // RGB LUT names go on page 104 + index, index 0 being LUT 1.
    writeNamePage(104, index, name, "RGB lut ", QStringLiteral("Writing EEPROM ... RGB lut %1 name"));
}

void EEPROMAccessSdi12M::writeNamePage(quint32 basePage, unsigned index, const QString& name,
                                       const char* label, const QString& status)
{
    // The name is checked against the 32-character limit before any status or write, and numbered
    // from 1 in messages.
    requireStorableName(name, maxLutNameLength, label, index + 1);
    showStatus(status.arg(index + 1));
    // Zeroed first so the bytes after the Latin-1 name stay zero and a longer earlier name leaves
    // no tail.
    const BufferPtr page = std::make_shared<Common::Buffer>(pageSizeInBytes());
    page->zero(0);
    const QByteArray bytes = name.toLatin1();
    std::memcpy(page->data(), bytes.constData(), size_t(bytes.size()));
    writePage(basePage + index, page, false);
}

// --- page map ---------------------------------------------------------------

namespace {

constexpr quint32 calibrationPage = 1;
constexpr quint32 powerUpPage = 17;
// Five records of four words each fill words 0 to 19 of the calibration page.
constexpr int sdi12MRecordCount = 5;

// Record value k: its word (0 to 3), first bit and width on the calibration page.
struct CalibrationField
{
    unsigned word;
    unsigned shift;
    unsigned bits;
};
// Fields sharing a word do not overlap: word 0 holds three bytes, word 1 two 12-bit fields, word 2
// bits 0 to 6 and 16 to 25, and word 3 bits 0 to 11.
const CalibrationField calibrationFields[CalibrationRecord::valueCount] = {
    {0, 0, 8}, {0, 8, 8}, {0, 16, 8}, {1, 0, 12}, {1, 12, 12}, {2, 0, 7}, {2, 16, 10}, {3, 0, 12},
};

} // namespace

void EEPROMAccessSdi12M::readSettings(EEPROMSettings& settings)
{
    BusyCursor busy;
    settings.cameraClass = CameraClass::Sdi12M;
    showStatus(QStringLiteral("Reading EEPROM ... Serial number"));
    // takeSerialNumberAndVersion gets 4, the same argument readVersion gives readVersionByte.
    takeSerialNumberAndVersion(*readPage(0), 4, settings);

    showStatus(QStringLiteral("Reading EEPROM ... Calibration Data"));
    const BufferPtr calibration = readPage(calibrationPage);
    settings.sdi12M.calibrationRecords.clear();
    for (int k = 0; k < sdi12MRecordCount; ++k) {
        CalibrationRecord record;
        for (int v = 0; v < CalibrationRecord::valueCount; ++v) {
            const CalibrationField& f = calibrationFields[v];
            // Record k takes words 4k to 4k+3 and value v is masked to its width; value 3 of
            // record 2 is bits 0 to 11 of word 9, mask 0xFFF.
            const quint32 word = pageWord(*calibration, size_t(4 * k) + f.word);
            record.setValue(v, static_cast<qint32>((word >> f.shift) & ((1u << f.bits) - 1)));
        }
        settings.sdi12M.calibrationRecords.append(record);
    }

    showStatus(QStringLiteral("Reading EEPROM ... Power-up set"));
    readPowerUpSet(powerUpPage, settings);
    readBadPixelMap(settings.badPixelMap);

    // User set names come from page 92 and LUT names from page 100, the bases the name writers
    // use.
    readNamePages(settings, 92, 100, "Custom Lut");
    settings.valid = true;
    showStatus(QStringLiteral("Ready"));
}

void EEPROMAccessSdi12M::checkRecord(const EEPROMSettings& settings) const
{
    checkCommonRecord(settings, maxLutNameLength);
    const auto& records = settings.sdi12M.calibrationRecords;
    requireEntries(records.size(), sdi12MRecordCount, QStringLiteral("sdi12M.calibrationRecords"));
    // Each value must fit its field width, at most 4095 for a 12-bit field and 127 for the 7-bit
    // one; the limit is computed in qint64.
    for (int k = 0; k < sdi12MRecordCount; ++k) {
        for (int v = 0; v < CalibrationRecord::valueCount; ++v)
            requireFieldValue(records[k].value(v), (qint64(1) << calibrationFields[v].bits) - 1,
                              QStringLiteral("sdi12M.calibrationRecords[%1] value %2").arg(k).arg(v));
    }
}

void EEPROMAccessSdi12M::writeSettings(const EEPROMSettings& settings, bool force)
{
    BusyCursor busy;
    checkRecord(settings);
    const bool all = writesEverything(force);
    const EEPROMSettings& cached = cachedSettings;

    if (all || settings.serialNumber != cached.serialNumber) {
        showStatus(QStringLiteral("Writing EEPROM ... Serial number"));
        const BufferPtr page = zeroedPage();
        setPageWord(*page, 0, serialNumberWord(settings.serialNumber));
        // Only word 0 is filled, and the page is written with verify.
        writePage(0, page, true);
    }
    if (all || settings.sdi12M.calibrationRecords != cached.sdi12M.calibrationRecords) {
        showStatus(QStringLiteral("Writing EEPROM ... Calibration Data"));
        // Values are ORed into a zeroed page at their shifts, which relies on checkRecord's width
        // limits: a wider value would set bits of the neighbouring field.
        const BufferPtr page = zeroedPage();
        for (int k = 0; k < sdi12MRecordCount; ++k) {
            for (int v = 0; v < CalibrationRecord::valueCount; ++v) {
                const CalibrationField& f = calibrationFields[v];
                const size_t index = size_t(4 * k) + f.word;
                setPageWord(*page, index,
                            pageWord(*page, index) |
                                static_cast<quint32>(settings.sdi12M.calibrationRecords[k].value(v))
                                    << f.shift);
            }
        }
        writePage(calibrationPage, page, false);
    }
    if (all || powerUpDiffers(settings, cached)) {
        showStatus(QStringLiteral("Writing EEPROM ... Power-up set"));
        writePowerUpSet(powerUpPage, settings);
    }
    if (all || settings.badPixelMap != cached.badPixelMap)
        writeBadPixelMap(settings.badPixelMap, nullptr, nullptr);
    // Names are compared one index at a time, so only the changed name pages are rewritten.
    for (quint32 i = 0; i < userSetNameCount(); ++i) {
        if (all || nameDiffers(settings.userSetNames, cached.userSetNames, int(i)))
            writeUserSetName(i, settings.userSetNames[int(i)]);
    }
    for (quint32 i = 0; i < lutCount(); ++i) {
        if (all || nameDiffers(settings.lutNames, cached.lutNames, int(i)))
            writeCustomLutName(i, settings.lutNames[int(i)]);
    }
    // The cache is replaced only after every write has returned, so if one throws the next call
    // compares against the old cache.
    cachedSettings = settings;
    showStatus(QStringLiteral("Ready"));
}

void EEPROMAccessSdi12M::writeUserSetName(unsigned index, QString name)
{
    writeNamePage(92, index, name, "User set ", QStringLiteral("Writing EEPROM ... User Set %1 name"));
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

void EEPROMAccessSdi12M::writeBadPixelMap(const std::vector<PixelCoordinate>& map,
                                          const std::set<std::uint32_t>*, const std::set<std::uint32_t>*)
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

// --- initialisation ---------------------------------------------------------

void EEPROMAccessSdi12M::initializeDefaults(QString, QString, int)
{
    // The arguments are ignored. LUTs from the folder are written first, then the full gamma
    // tables on 320 to 415, then the black gamma tables on 416 to 479.
    initializeLuts();
    writeFullGammaTables();
    writeBlackGammaTables();
}

} // namespace QuarnCommon
