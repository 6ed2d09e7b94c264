/*
 * Camera Link family of the EEPROM reader and writer: it maps the settings record onto fixed pages
 * and moves every page over the hidden EEPROM command mode, reporting failures from this source.
 * readSettings reads page 0 (serial number, version byte at offset 8, page-0 value), one page per
 * pixel clock holding two ADC words, the power-up set on page 15, names from pages 112 and 120,
 * and the counted bad-pixel map. writeSettings checks the whole record before any page is written.
 * It then rewrites the sections that differ from cachedSettings, or all of them when forced or
 * when the cache is not valid, and replaces the cache at the end.
 */
#include "quarn_common/eeprom_access_camera_link.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"

#include <cstdlib>

namespace QuarnCommon {

EEPROMAccessCameraLink::EEPROMAccessCameraLink(CameraPort::Handle port, QStatusBar* statusBar)
    : EEPROMAccess(std::move(port), statusBar)
{
}

// --- page map ---------------------------------------------------------------

namespace {

constexpr quint32 powerUpPage = 15;
// 32 bytes is one page of 8 words of 4 bytes, so a name never spills past its own name page.
constexpr int maxNameLength = 32; // one page

// The ADC settings of each pixel clock: its MHz and its page.
struct Clock
{
    int megahertz;
    quint32 page;
};
// Listed by clock, not by page: list index 0 is 30 MHz on page 5 and index 2 is 40 MHz on page 1,
// so this order fixes the order of adcWord0 and adcWord1.
const Clock clocks[] = {{30, 5}, {36, 7}, {40, 1}, {48, 3}};
constexpr int clockCount = sizeof clocks / sizeof clocks[0];

} // namespace

void EEPROMAccessCameraLink::readSettings(EEPROMSettings& settings)
{
    BusyCursor busy;
    settings.cameraClass = CameraClass::CameraLink;
    showStatus(QStringLiteral("Reading EEPROM ... Serial number"));
    const BufferPtr page0 = readPage(0);
    takeSerialNumberAndVersion(*page0, 8, settings);
    takePage0Value(pageWord(*page0, 1), settings.cameraLink.page0Marker, settings.cameraLink.page0Value);

    // Cleared first so that reading into a record that already holds lists leaves four entries
    // each, not eight.
    settings.cameraLink.adcWord0.clear();
    settings.cameraLink.adcWord1.clear();
    for (const Clock& clock : clocks) {
        showStatus(QStringLiteral("Reading EEPROM ... %1 MHz ADC Settings").arg(clock.megahertz));
        const BufferPtr page = readPage(clock.page);
        settings.cameraLink.adcWord0.append(static_cast<int>(pageWord(*page, 0)));
        settings.cameraLink.adcWord1.append(static_cast<int>(pageWord(*page, 1)));
    }
    showStatus(QStringLiteral("Reading EEPROM ... Power-up set"));
    readPowerUpSet(powerUpPage, settings);
    readNamePages(settings, 112, 120, "User LUT");
    readBadPixelMap(settings.badPixelMap);
    settings.valid = true;
    showStatus(QStringLiteral("Ready"));
}

void EEPROMAccessCameraLink::checkRecord(const EEPROMSettings& settings) const
{
    // Only the magnitude is bounded, because the sign is kept in its own bit; -200 passes, while
    // 256 or -256 fails.
    requireFieldValue(std::abs(qint64(settings.cameraLink.page0Value)), 255,
                      QStringLiteral("cameraLink.page0Value magnitude"));
    // writeSettings reads elements 0 to 3 of both lists, so a short list must fail here before
    // page 0 is touched.
    requireEntries(settings.cameraLink.adcWord0.size(), clockCount, QStringLiteral("cameraLink.adcWord0"));
    requireEntries(settings.cameraLink.adcWord1.size(), clockCount, QStringLiteral("cameraLink.adcWord1"));
    checkCommonRecord(settings, maxNameLength);
}

void EEPROMAccessCameraLink::writeSettings(const EEPROMSettings& settings, bool force)
{
    BusyCursor busy;
    checkRecord(settings);
    const bool all = writesEverything(force);
    const EEPROMSettings& cached = cachedSettings;
    const auto& part = settings.cameraLink;

    // Page 0 is rebuilt whole, serial word, page-0 value word and family code minus one (6), so a
    // change to any of them rewrites all three.
    if (all || settings.serialNumber != cached.serialNumber ||
        part.page0Marker != cached.cameraLink.page0Marker ||
        part.page0Value != cached.cameraLink.page0Value) {
        showStatus(QStringLiteral("Writing EEPROM ... Serial number"));
        const BufferPtr page = zeroedPage();
        setPageWord(*page, 0, serialNumberWord(settings.serialNumber));
        setPageWord(*page, 1, page0ValueWord(part.page0Marker, part.page0Value));
        setPageWord(*page, 2, familyCode() - 1);
        writePage(0, page, false);
    }
    for (int i = 0; i < clockCount; ++i) {
        const auto& old = cached.cameraLink;
        // A cached list too short for index i, such as the empty lists of a record never read,
        // counts as a difference, so the old list is never read past its end.
        if (all || i >= old.adcWord0.size() || i >= old.adcWord1.size() ||
            part.adcWord0[i] != old.adcWord0[i] || part.adcWord1[i] != old.adcWord1[i]) {
            showStatus(QStringLiteral("Writing EEPROM ... %1 MHz ADC Settings").arg(clocks[i].megahertz));
            const BufferPtr page = zeroedPage();
            setPageWord(*page, 0, static_cast<quint32>(part.adcWord0[i]));
            setPageWord(*page, 1, static_cast<quint32>(part.adcWord1[i]));
            writePage(clocks[i].page, page, false);
        }
    }
    if (all || powerUpDiffers(settings, cached)) {
        showStatus(QStringLiteral("Writing EEPROM ... Power-up set"));
        writePowerUpSet(powerUpPage, settings);
    }
    // The name helpers compare name by name themselves, so they are called on every write.
    writeUserSetNamePages(settings, all, 112);
    writeLutNamePages(settings, all, 120, "User LUT", true);
    if (all || settings.badPixelMap != cached.badPixelMap)
        writeBadPixelMap(settings.badPixelMap, nullptr, nullptr);
    // Replaced only after the last page, so a write that throws partway leaves the old cache, and
    // the next call rewrites those sections again.
    cachedSettings = settings;
    showStatus(QStringLiteral("Ready"));
}

bool EEPROMAccessCameraLink::dumpToFile(QString name)
{
    return dumpPages(name, EEPROM_ORIGIN);
}

void EEPROMAccessCameraLink::readBadPixelMap(std::vector<PixelCoordinate>& map)
{
    readCountedBadPixelMap(map);
}

void EEPROMAccessCameraLink::writeBadPixelMap(const std::vector<PixelCoordinate>& map,
                                              const std::set<std::uint32_t>*, const std::set<std::uint32_t>*)
{
    writeCountedBadPixelMap(map, false);
}

quint32 EEPROMAccessCameraLink::familyCode()
{
    return 7;
}

quint32 EEPROMAccessCameraLink::badPixelCapacity()
{
    return 255;
}

EEPROMAccess::BufferPtr EEPROMAccessCameraLink::readPage(quint32 page)
{
    return commandReadPage(page, EEPROM_ORIGIN);
}

EEPROMAccess::BufferPtr EEPROMAccessCameraLink::readPages(quint32 startPage, quint32 count)
{
    return commandReadPages(startPage, count, EEPROM_ORIGIN);
}

void EEPROMAccessCameraLink::writePage(quint32 page, BufferPtr data, bool verify)
{
    commandWritePage(page, data, verify, EEPROM_ORIGIN);
}

void EEPROMAccessCameraLink::writePages(quint32 startPage, quint32 count, BufferPtr data, bool verify)
{
    commandWritePages(startPage, count, data, verify, EEPROM_ORIGIN);
}

// --- initialisation ---------------------------------------------------------

void EEPROMAccessCameraLink::initializeDefaults(QString, QString, int)
{
    initializeCameraLinkUserSets();
}

void EEPROMAccessCameraLink::initializeCameraLinkUserSets()
{
    // User set n is prepared with "clf n-1", so sets 1 to 8 pass 0 to 7, and saveUserSets then
    // stores each one.
    saveUserSets([](unsigned n) { return QStringLiteral("clf %1").arg(n - 1); });
}

} // namespace QuarnCommon
