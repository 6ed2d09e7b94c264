/*
 * Reads and writes the EEPROM of CoaXPress cameras through a register window that
 * setEepromAccessEnabled opens and closes; every page access passes the eepromAccessEnabled flag
 * to the base class. readSettings and writeSettings walk the same page map. Page 0 holds the
 * serial number and a marker value, page 1 the ADC bytes and page 15 the power-up set. Name pages
 * start at 112 and 120, then come a counted bad-pixel map, the local XML file name from page 193
 * and the DeviceUserID on page 201. writeSettings checks the record before any page is written,
 * writes only the parts that differ from cachedSettings unless writesEverything asks for all, and
 * replaces the cache last.
 */
#include "quarn_common/eeprom_access_cxp.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"

#include <cstdlib>

namespace QuarnCommon {

EEPROMAccessCxp::EEPROMAccessCxp(CameraPort::Handle port, QStatusBar* statusBar)
    : EEPROMAccess(std::move(port), statusBar)
{
    // Pages 193 to 200 hold the local XML file name, ending just before the DeviceUserID page 201.
    localXmlStartPage_ = 193;
    localXmlPageCount_ = 8;
}

void EEPROMAccessCxp::writeLocalXmlFileName(QString location)
{
    writeLocalXmlRegion(location, EEPROM_ORIGIN);
}

// --- page map ---------------------------------------------------------------

namespace {

constexpr quint32 adcPage = 1;
constexpr quint32 powerUpPage = 15;
constexpr quint32 deviceUserIdPage = 201;
constexpr int adcWordCount = 6;
constexpr int maxNameLength = 32;     // one page
constexpr int deviceUserIdSpace = 16; // shorter than the page, as the camera has it

} // namespace

void EEPROMAccessCxp::readSettings(EEPROMSettings& settings)
{
    BusyCursor busy;
    settings.cameraClass = CameraClass::Cxp;
    showStatus(QStringLiteral("Reading EEPROM ... Serial number"));
    const BufferPtr page0 = readPage(0);
    takeSerialNumberAndVersion(*page0, 8, settings);
    // Word 1 of page 0 is split into a marker and a value; writeSettings rebuilds the word with
    // page0ValueWord.
    takePage0Value(pageWord(*page0, 1), settings.cxp.page0Marker, settings.cxp.page0Value);

    settings.cxp.adcByte0.clear();
    settings.cxp.adcByte1.clear();
    showStatus(QStringLiteral("Reading EEPROM ... ADC settings"));
    const BufferPtr adc = readPage(adcPage);
    // Each of the 6 ADC words carries byte 0 in bits 0 to 7 and byte 1 in bits 8 to 15, so 0x3412
    // gives 0x12 and 0x34.
    for (int k = 0; k < adcWordCount; ++k) {
        settings.cxp.adcByte0.append(int(pageWord(*adc, size_t(k)) & 0xFF));
        settings.cxp.adcByte1.append(int((pageWord(*adc, size_t(k)) >> 8) & 0xFF));
    }
    showStatus(QStringLiteral("Reading EEPROM ... Power-up set"));
    readPowerUpSet(powerUpPage, settings);
    readNamePages(settings, 112, 120, "User LUT");
    readBadPixelMap(settings.badPixelMap);
    showStatus(QStringLiteral("Reading EEPROM ... Local XML file name string"));
    settings.cxp.localXmlFileName = textOf(*readPages(localXmlStartPage_, localXmlPageCount_));
    showStatus(QStringLiteral("Reading EEPROM ... DeviceUserID"));
    settings.cxp.deviceUserId = readTextPage(deviceUserIdPage);
    settings.valid = true;
    showStatus(QStringLiteral("Ready"));
}

void EEPROMAccessCxp::checkRecord(const EEPROMSettings& settings) const
{
    // Only the magnitude is bounded, so values down to -255 pass as well.
    requireFieldValue(std::abs(qint64(settings.cxp.page0Value)), 255,
                      QStringLiteral("cxp.page0Value magnitude"));
    for (const auto& [list, name] :
         {std::pair<const QList<int>*, const char*>{&settings.cxp.adcByte0, "cxp.adcByte0"},
          {&settings.cxp.adcByte1, "cxp.adcByte1"}}) {
        // Both ADC lists are checked against the 6 words the write loop indexes, with each entry
        // limited to one byte.
        requireEntries(list->size(), adcWordCount, QLatin1String(name));
        for (int k = 0; k < adcWordCount; ++k)
            requireFieldValue((*list)[k], 255, QStringLiteral("%1[%2]").arg(QLatin1String(name)).arg(k));
    }
    checkCommonRecord(settings, maxNameLength);
    // The name may fill the whole region. The DeviceUserID below must stay under 16 characters, so
    // 15 is the longest accepted.
    const qsizetype xmlSpace = qsizetype(localXmlPageCount_) * pageSizeInBytes();
    if (settings.cxp.localXmlFileName.size() > xmlSpace)
        COMMON_THROW(
            QStringLiteral("The local xml file string is too big. Maxiumum size: %1. Current size: %2.")
                .arg(xmlSpace)
                .arg(settings.cxp.localXmlFileName.size()));
    if (settings.cxp.deviceUserId.size() >= deviceUserIdSpace)
        COMMON_THROW(
            QStringLiteral("The Device User Id string is too big. Maxiumum size: %1. Current size: %2.")
                .arg(deviceUserIdSpace)
                .arg(settings.cxp.deviceUserId.size()));
}

void EEPROMAccessCxp::writeSettings(const EEPROMSettings& settings, bool force)
{
    BusyCursor busy;
    checkRecord(settings);
    const bool all = writesEverything(force);
    const EEPROMSettings& cached = cachedSettings;
    const auto& part = settings.cxp;

    if (all || settings.serialNumber != cached.serialNumber || part.page0Marker != cached.cxp.page0Marker ||
        part.page0Value != cached.cxp.page0Value) {
        showStatus(QStringLiteral("Writing EEPROM ... Serial number"));
        const BufferPtr page = zeroedPage();
        setPageWord(*page, 0, serialNumberWord(settings.serialNumber));
        setPageWord(*page, 1, page0ValueWord(part.page0Marker, part.page0Value));
        // familyCode() - 1 puts 0 in word 2.
        setPageWord(*page, 2, familyCode() - 1);
        writePage(0, page, false);
    }
    if (all || part.adcByte0 != cached.cxp.adcByte0 || part.adcByte1 != cached.cxp.adcByte1) {
        showStatus(QStringLiteral("Writing EEPROM ... ADC settings"));
        const BufferPtr page = zeroedPage();
        for (int k = 0; k < adcWordCount; ++k)
            setPageWord(*page, size_t(k), quint32(part.adcByte0[k]) | quint32(part.adcByte1[k]) << 8);
        writePage(adcPage, page, false);
    }
    if (all || powerUpDiffers(settings, cached)) {
        showStatus(QStringLiteral("Writing EEPROM ... Power-up set"));
        writePowerUpSet(powerUpPage, settings);
    }
    writeUserSetNamePages(settings, all, 112);
    writeLutNamePages(settings, all, 120, "User lut", false);
    if (all || settings.badPixelMap != cached.badPixelMap)
        writeBadPixelMap(settings.badPixelMap, nullptr, nullptr);
    if (all || part.localXmlFileName != cached.cxp.localXmlFileName) {
        showStatus(QStringLiteral("Writing EEPROM ... Local XML file name string"));
        const BufferPtr region =
            textBuffer(part.localXmlFileName, quint64(localXmlPageCount_) * pageSizeInBytes());
        writePages(localXmlStartPage_, localXmlPageCount_, region, false);
        // The region is written unverified, then read back whole and compared, so a mismatch
        // anywhere in its 8 pages throws before the cache is updated.
        if (region->compare(readPages(localXmlStartPage_, localXmlPageCount_)) != 0)
            COMMON_THROW(QStringLiteral("Writing local xml file string failed verification"));
    }
    if (all || part.deviceUserId != cached.cxp.deviceUserId) {
        showStatus(QStringLiteral("Writing EEPROM ... Clearing DeviceUserID"));
        writeTextPage(deviceUserIdPage, part.deviceUserId, true);
    }
    // This is not reached after a throw, so a failed call keeps the old cache and the next call
    // writes the changed parts again.
    cachedSettings = settings;
    showStatus(QStringLiteral("Ready"));
}

void EEPROMAccessCxp::setEepromAccessEnabled(bool enable)
{
    // Every page access below also passes eepromAccessEnabled to the base class.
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
    // The counted map holds at most 255 coordinates.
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

// --- initialisation ---------------------------------------------------------

void EEPROMAccessCxp::initializeDefaults(QString, QString, int)
{
    // The arguments are unused, and nothing here writes the EEPROM; showCxpUserSetWarning is the
    // only call.
    showCxpUserSetWarning();
}

} // namespace QuarnCommon
