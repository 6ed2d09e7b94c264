// The settings record's page maps (readSettings, writeSettings) of the
// families, through the real SDI port on a pseudo-terminal, checked page by
// page in the simulated camera and by its per-page write counters.

#include "Common/common/general_exception.h"
#include "quarn_common/eeprom_access.h"
#include "quarn_common/eeprom_access_camera_link_12m.h"
#include "tests/quarn_common/test_eeprom_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStatusBar>

#include <cstring>
#include <functional>
#include <map>

using namespace EepromTest;
using QuarnCommon::CalibrationRecord;
using QuarnCommon::CameraClass;
using QuarnCommon::EEPROMAccess;
using QuarnCommon::EEPROMSettings;

namespace {

// Builds count labels "stem 1" to "stem count", numbered from 1; a count of 0 gives an empty list.
// With ("Set", 8) this yields the eight user set names, and the SDI test finds "Set 8" as text on
// page 119.
QStringList names(const char* stem, int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("%1 %2").arg(QLatin1String(stem)).arg(i);
    return list;
}

// Fields every family stores: a serial number given as hex text, eight user set names, four LUT
// names and a bad-pixel map. The serial "22A0BEEF" turns up as the word 0x22A0BEEF in word 0 of
// page 0.
EEPROMSettings commonRecord()
{
    EEPROMSettings s;
    s.valid = true;
    s.serialNumber = QStringLiteral("22A0BEEF");
    s.powerUpFactoryDefault = false;
    s.powerUpSet = 3;
    s.userSetNames = names("Set", 8);
    s.lutNames = names("Curve", 4);
    // Sorted by row, then by column; an unsorted map such as {{5,3},{4,9}} is refused in the
    // checks test with "not sorted by row/col".
    s.badPixelMap = {{2, 3}, {3072, 4096}};
    return s;
}

// Adds the SDI-only fields at values on field edges: three 11-entry byte arrays, ten-bit matrix
// entries including 0 and 1023, a negative page-0 value and a negative outdoor saturation.
EEPROMSettings sdiRecord()
{
    EEPROMSettings s = commonRecord();
    s.sdi.page0Marker = false;
    s.sdi.page0Value = -7;
    // Entry k packs as adcByte0 | adcByte1 << 8 | adcByte2 << 16. For k = 3 that is 3 | 103 << 8 |
    // 252 << 16, found in word 3 of page 1; k = 10 lands in word 2 of page 2, so page 2 starts at
    // k = 8.
    for (int k = 0; k < 11; ++k) {
        s.sdi.adcByte0 << k;
        s.sdi.adcByte1 << 100 + k;
        s.sdi.adcByte2 << 255 - k;
    }
    s.sdi.indoorColorMatrix = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    s.sdi.indoorSaturation = 100;
    s.sdi.outdoorColorMatrix = {1023, 0, 512, 1, 2, 3, 4, 5, 6};
    s.sdi.outdoorSaturation = -1;
    return s;
}

// Name 8 is exactly 32 characters, the longest this family takes; a 33-character name is refused
// in the checks test.
EEPROMSettings sdi12MRecord()
{
    EEPROMSettings s = commonRecord();
    s.userSetNames[7] = QString(32, QLatin1Char('u'));
    for (int k = 0; k < 5; ++k) {
        CalibrationRecord record;
        // Each value is its field's maximum minus 3k + v, masked to the field width so it stays in
        // range. For record 0, value 0 is 255; for record 1, value 3 is 4095 - 3 - 3 = 4089.
        const int maxima[] = {255, 255, 255, 4095, 4095, 127, 1023, 4095};
        for (int v = 0; v < 8; ++v)
            record.setValue(v, (maxima[v] - k * 3 - v) & maxima[v]);
        // Five records, the count the SDI 12M check demands ("5 needed").
        s.sdi12M.calibrationRecords << record;
    }
    return s;
}

// The two four-entry word arrays carry whole 32-bit patterns, including -2 and 0x80000000, so the
// sign and top bit must survive storage. Index i sits on the page of one clock: pages 5, 7, 1, 3
// for i = 0 to 3.
EEPROMSettings cameraLinkRecord()
{
    EEPROMSettings s = commonRecord();
    s.cameraLink.page0Value = 200;
    s.cameraLink.adcWord0 = {1, -2, 0x12345678, 4};
    s.cameraLink.adcWord1 = {5, 6, 7, int(0x80000000u)};
    return s;
}

// Builds one entry list per mode 0 to 6, each sized by calibrationRecordCount for the given
// hardware version, so the record fits the layout that version expects. User set name 1 is 128
// characters, this family's upper limit.
EEPROMSettings cameraLink12MRecord(unsigned hardwareVersion)
{
    EEPROMSettings s = commonRecord();
    s.userSetNames[0] = QString(128, QLatin1Char('u'));
    s.powerUpFactoryDefault = true;
    s.powerUpSet = 0;
    s.cameraLink12M.page0Flag8 = false;
    s.cameraLink12M.page0Flag12 = true;
    for (unsigned mode = 0; mode < 7; ++mode) {
        QList<QuarnCommon::CalibrationEntry> entries;
        for (unsigned j = 0; j < EEPROMAccess::calibrationRecordCount(mode, hardwareVersion); ++j)
            entries << QuarnCommon::CalibrationEntry(
                QList<int>{int(mode), int(j), 255, 4095, int(mode * 100 + j), 127, 65535 - int(j)});
        s.cameraLink12M.calibrationData << entries;
    }
    // Pixel (1,5) lies on defective row 1 and (2,7) on defective column 7, so only (3,8) is kept
    // in the stored bad-pixel map.
    s.cameraLink12M.defectiveColumns = {7, 4096};
    s.cameraLink12M.defectiveRows = {1, 2000, 3072};
    s.badPixelMap = {{1, 5}, {2, 7}, {3, 8}};
    return s;
}

// The fields a family's page map keeps, for comparing a record read back.
void expectSameFields(const EEPROMSettings& a, const EEPROMSettings& b, CameraClass family)
{
    EXPECT_EQ(a.serialNumber, b.serialNumber);
    EXPECT_EQ(a.powerUpFactoryDefault, b.powerUpFactoryDefault);
    EXPECT_EQ(a.powerUpSet, b.powerUpSet);
    EXPECT_EQ(a.userSetNames, b.userSetNames);
    EXPECT_EQ(a.lutNames, b.lutNames);
    EXPECT_EQ(a.badPixelMap, b.badPixelMap);
    // Families other than SDI and SDI 12M compare only the common fields here; the calling test
    // checks their own fields directly.
    if (family == CameraClass::Sdi) {
        EXPECT_EQ(a.sdi.page0Marker, b.sdi.page0Marker);
        EXPECT_EQ(a.sdi.page0Value, b.sdi.page0Value);
        EXPECT_EQ(a.sdi.adcByte0, b.sdi.adcByte0);
        EXPECT_EQ(a.sdi.adcByte1, b.sdi.adcByte1);
        EXPECT_EQ(a.sdi.adcByte2, b.sdi.adcByte2);
        EXPECT_EQ(a.sdi.indoorColorMatrix, b.sdi.indoorColorMatrix);
        EXPECT_EQ(a.sdi.outdoorColorMatrix, b.sdi.outdoorColorMatrix);
        EXPECT_EQ(a.sdi.indoorSaturation, b.sdi.indoorSaturation);
        EXPECT_EQ(a.sdi.outdoorSaturation, b.sdi.outdoorSaturation);
    }
    if (family == CameraClass::Sdi12M) {
        EXPECT_EQ(a.sdi12M.calibrationRecords, b.sdi12M.calibrationRecords);
    }
}

// Pages written since the last call.
class WriteWatch
{
public:
    // Takes a baseline at construction, so the first later take() reports only pages written after
    // the watch was built.
    explicit WriteWatch(const CamSim::SimEeprom& eeprom) : eeprom(eeprom) { take(); }

    // Returns, in ascending page order, each page whose write counter differs from the last
    // snapshot, then stores the new counts. A page written twice between calls shows up once.
    std::vector<unsigned> take()
    {
        std::vector<unsigned> written;
        for (unsigned p = 0; p < eeprom.pageCount(); ++p) {
            const unsigned n = eeprom.writeCount(p);
            // operator[] makes a page never seen before count as 0, so only pages with a nonzero
            // counter differ on first sight.
            if (n != seen[p])
                written.push_back(p);
            seen[p] = n;
        }
        return written;
    }

private:
    // Held by reference, so the SimEeprom must outlive the watch.
    const CamSim::SimEeprom& eeprom;
    std::map<unsigned, unsigned> seen;
};

} // namespace

TEST(SdiPageMap, WrittenWithForceAndReadBackWordByWord)
{
    // The write is forced, then single words on single pages are checked, then the record makes
    // the round trip through readSettings.
    FamilyRig rig(CameraClass::Sdi, false);
    const EEPROMSettings record = sdiRecord();
    rig.access->writeSettings(record, true);

    const auto page0 = rig.eeprom->page(0);
    EXPECT_EQ(wordOf(page0, 0), 0x22A0BEEFu);
    // No marker, the magnitude in byte 6, bit 12 for the sign; version byte 5.
    EXPECT_EQ(wordOf(page0, 1), 7u << 16 | 1u << 12);
    EXPECT_EQ(wordOf(page0, 2), 5u);
    EXPECT_EQ(wordOf(rig.eeprom->page(1), 3), 3u | 103u << 8 | 252u << 16);
    EXPECT_EQ(wordOf(rig.eeprom->page(2), 2), 10u | 110u << 8 | 245u << 16);
    const auto indoor = rig.eeprom->page(4);
    // Three ten-bit matrix entries per word, first entry highest: (1 << 20) + (2 << 10) + 3. Word
    // 3 holds the saturation.
    EXPECT_EQ(wordOf(indoor, 0), (1u << 20) + (2u << 10) + 3u);
    EXPECT_EQ(wordOf(indoor, 1), (4u << 20) + (5u << 10) + 6u);
    EXPECT_EQ(wordOf(indoor, 2), (7u << 20) + (8u << 10) + 9u);
    EXPECT_EQ(wordOf(indoor, 3), 100u);
    // With factory default off, word 0 of page 15 holds powerUpSet 3 directly.
    EXPECT_EQ(wordOf(rig.eeprom->page(15), 0), 3u);
    // One name per 32-byte page: user set 8 on page 119 (112 + 7), LUT 4 on page 123 (120 + 3).
    EXPECT_EQ(rig.eeprom->page(119), textPage("Set 8", 32));
    EXPECT_EQ(rig.eeprom->page(123), textPage("Curve 4", 32));

    EEPROMSettings back;
    rig.access->readSettings(back);
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(back.cameraClass, CameraClass::Sdi);
    EXPECT_EQ(back.version, 6);
    expectSameFields(back, record, CameraClass::Sdi);
    // readSettings leaves the cache alone.
    EXPECT_EQ(rig.access->cachedSettings.serialNumber, record.serialNumber);
}

TEST(SdiPageMap, PageZeroAndPowerUpReadings)
{
    FamilyRig rig(CameraClass::Sdi, false);
    struct Case
    {
        uint32_t word1;
        bool marker;
        int value;
    };
    // The marker shares bit 12 with the sign: with the marker, the value reads negative.
    for (const Case& c : {Case{1u << 12 | 7u << 16, false, -7}, Case{0x1234u, true, 0},
                          Case{0x1234u | 9u << 16, true, -9}, Case{0x0234u | 9u << 16, false, 9}}) {
        // Word 1 of page 0 is bytes 4 to 7; the rest of the page is zero. Traces: 1 << 12 | 7 <<
        // 16 has bit 12 set and magnitude 7, so it reads -7. 0x0234 | 9 << 16 has bit 12 clear, so
        // it reads +9.
        std::vector<uint8_t> page(32, 0);
        std::memcpy(&page[4], &c.word1, 4);
        rig.eeprom->setPage(0, page);
        EEPROMSettings s;
        rig.access->readSettings(s);
        EXPECT_EQ(s.sdi.page0Marker, c.marker) << std::hex << c.word1;
        EXPECT_EQ(s.sdi.page0Value, c.value) << std::hex << c.word1;
    }
    for (const auto& [word, factory, set] :
         {std::tuple<uint32_t, bool, int>{0, true, 0}, {9, true, 9}, {8, false, 8}, {1, false, 1}}) {
        // Page 15 word 0: 0 and 9 read as factory default with sets 0 and 9, while 8 and 1 read as
        // plain power-up sets.
        std::vector<uint8_t> page(32, 0);
        std::memcpy(page.data(), &word, 4);
        rig.eeprom->setPage(15, page);
        EEPROMSettings s;
        rig.access->readSettings(s);
        EXPECT_EQ(s.powerUpFactoryDefault, factory) << word;
        EXPECT_EQ(s.powerUpSet, set) << word;
        // Factory default with set 9 is stored as 15, not as 9.
        if (word == 9) {
            // Written back as 15, the factory-default word.
            rig.access->writeSettings(s, true);
            EXPECT_EQ(wordOf(rig.eeprom->page(15), 0), 15u);
        }
    }
}

// Only what changed is written; a second identical write writes nothing but
// still shows "Ready"; a failed write leaves the cache as it was.
TEST(SdiPageMap, SectionsWrittenOnlyWhenTheyChange)
{
    FamilyRig rig(CameraClass::Sdi, false);
    QStatusBar bar;
    // A second access object on the same port, built with a status bar, so the Ready message can
    // be read from bar.
    auto access = EEPROMAccess::create(rig.port, CameraClass::Sdi, &bar);
    WriteWatch watch(*rig.eeprom);
    EEPROMSettings record = sdiRecord();

    // A fresh object writes every section, forced or not.
    access->writeSettings(record, false);
    // Twenty pages: 0, ADC pages 1 and 2, matrix pages 4 and 5, power-up page 15, name pages 112
    // to 123 and bad-pixel pages 128 and 129.
    EXPECT_EQ(watch.take(), (std::vector<unsigned>{0,   1,   2,   4,   5,   15,  112, 113, 114, 115,
                                                   116, 117, 118, 119, 120, 121, 122, 123, 128, 129}));
    // Cleared first, so the Ready check proves that the second, empty write set it.
    bar.clearMessage();
    access->writeSettings(record, false);
    EXPECT_TRUE(watch.take().empty());
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("Ready"));

    // Each change builds on the ones before it. The pages show how big a section is: a LUT name is
    // one page, but any user set name rewrites all eight pages 112 to 119, and any ADC entry
    // rewrites both pages 1 and 2.
    const std::pair<std::function<void(EEPROMSettings&)>, std::vector<unsigned>> changes[] = {
        {[](EEPROMSettings& s) { s.lutNames[2] = QStringLiteral("other"); }, {122}},
        {[](EEPROMSettings& s) { s.userSetNames[0] = QStringLiteral("other"); },
         {112, 113, 114, 115, 116, 117, 118, 119}},
        {[](EEPROMSettings& s) { s.sdi.adcByte2[10] = 0; }, {1, 2}},
        {[](EEPROMSettings& s) { s.sdi.outdoorSaturation = 5; }, {5}},
        {[](EEPROMSettings& s) { s.sdi.page0Marker = true; }, {0}},
        {[](EEPROMSettings& s) { s.powerUpFactoryDefault = true; }, {15}},
        {[](EEPROMSettings& s) { s.badPixelMap.pop_back(); }, {128, 129}},
    };
    for (const auto& [change, pages] : changes) {
        change(record);
        access->writeSettings(record, false);
        EXPECT_EQ(watch.take(), pages);
    }
    // Forced: everything again.
    access->writeSettings(record, true);
    // Forced writes skip the cache comparison: all twenty pages are written again.
    EXPECT_EQ(watch.take().size(), 20u);

    // The indoor matrix page fails: the serial number and ADC pages stay
    // written, the cache keeps the old record, so they are written again.
    const EEPROMSettings before = access->cachedSettings;
    EEPROMSettings next = record;
    next.serialNumber = QStringLiteral("1");
    next.sdi.adcByte0[0] = 9;
    next.sdi.indoorSaturation = 1;
    // Page 4 refuses its store. Pages 0, 1 and 2 still go out first, so the order is serial, then
    // ADC, then indoor matrix, and pages after the failure are not reached.
    rig.eeprom->refuseStoreOf(4);
    EXPECT_NE(failureText([&] { access->writeSettings(next, false); }), "(no failure)");
    EXPECT_EQ(watch.take(), (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(access->cachedSettings.serialNumber, before.serialNumber);
    EXPECT_EQ(access->cachedSettings.sdi.adcByte0, before.sdi.adcByte0);
    rig.eeprom->clearFaults();
    access->writeSettings(next, false);
    // The cache still held the old record, so pages 0, 1 and 2 are written again along with 4.
    EXPECT_EQ(watch.take(), (std::vector<unsigned>{0, 1, 2, 4}));
    // No override cursor is left behind after the failure and the retry.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Sdi12MPageMap, WrittenReadBackAndChangedNameByName)
{
    FamilyRig rig(CameraClass::Sdi12M, false);
    WriteWatch watch(*rig.eeprom);
    EEPROMSettings record = sdi12MRecord();
    rig.access->writeSettings(record, false);
    // Sixteen pages on a fresh write: 0, calibration page 1, pages 17 and 75, then one page each
    // for the eight user set names (92 to 99) and the four LUT names (100 to 103).
    EXPECT_EQ(watch.take(),
              (std::vector<unsigned>{0, 1, 17, 75, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103}));

    // Page 0: the serial number alone, so the version reads 1.
    std::vector<uint8_t> page0(128, 0);
    const uint32_t serial = 0x22A0BEEF;
    std::memcpy(page0.data(), &serial, 4);
    EXPECT_EQ(rig.eeprom->page(0), page0);
    // Record 1's fields: bytes 0-2, two 12-bit fields, 7 bits and 10 bits, 12 bits.
    const auto calibration = rig.eeprom->page(1);
    const CalibrationRecord& r1 = record.sdi12M.calibrationRecords[1];
    // Each record takes four words, so record 1 starts at word 4. Value 4 is shifted 12 bits above
    // the 12-bit value 3, and value 6 sits 16 bits above the 7-bit value 5.
    EXPECT_EQ(wordOf(calibration, 4), uint32_t(r1.value(0) | r1.value(1) << 8 | r1.value(2) << 16));
    EXPECT_EQ(wordOf(calibration, 5), uint32_t(r1.value(3) | r1.value(4) << 12));
    EXPECT_EQ(wordOf(calibration, 6), uint32_t(r1.value(5) | r1.value(6) << 16));
    EXPECT_EQ(wordOf(calibration, 7), uint32_t(r1.value(7)));
    // Five four-word records fill words 0 to 19; words 20 to 31 stay zero.
    for (size_t w = 20; w < 32; ++w)
        EXPECT_EQ(wordOf(calibration, w), 0u);

    EEPROMSettings back;
    rig.access->readSettings(back);
    EXPECT_EQ(back.cameraClass, CameraClass::Sdi12M);
    EXPECT_EQ(back.version, 1);
    expectSameFields(back, record, CameraClass::Sdi12M);

    record.userSetNames[7] = QStringLiteral("Eighth");
    rig.access->writeSettings(record, false);
    // Names in this family go one per page: changing name 8 writes only page 99.
    EXPECT_EQ(watch.take(), (std::vector<unsigned>{99}));
    record.lutNames[1] = QStringLiteral("Second");
    record.sdi12M.calibrationRecords[4].setValue(7, 1);
    rig.access->writeSettings(record, false);
    // All five calibration records share page 1, so changing record 4 rewrites it; LUT 2 is page
    // 101.
    EXPECT_EQ(watch.take(), (std::vector<unsigned>{1, 101}));
}

// Records the page map has no room for are refused before the first page.
TEST(PageMapChecks, BrokenRecordsWriteNothing)
{
    using Change = std::function<void(EEPROMSettings&)>;
    struct Case
    {
        CameraClass family;
        Change change;
        std::string text;
    };
    // Each case breaks one field of its family's good record and gives the exact refusal text. The
    // serials "xyz", "" and the nine-digit "1C0FFEE11" are all refused.
    const Case cases[] = {
        {CameraClass::Sdi, [](EEPROMSettings& s) { s.serialNumber = QStringLiteral("xyz"); },
         "Invalid serial number \"xyz\""},
        {CameraClass::Sdi12M, [](EEPROMSettings& s) { s.serialNumber = QString(); },
         "Invalid serial number \"\""},
        {CameraClass::Sdi, [](EEPROMSettings& s) { s.sdi.adcByte1.removeLast(); },
         "Invalid settings record: sdi.adcByte1 holds 10 entries, 11 needed"},
        {CameraClass::Sdi, [](EEPROMSettings& s) { s.sdi.adcByte0[4] = 256; },
         "Invalid settings record: sdi.adcByte0[4] is 256, outside 0 to 255"},
        {CameraClass::Sdi, [](EEPROMSettings& s) { s.sdi.outdoorColorMatrix[8] = 1024; },
         "Invalid settings record: sdi.outdoorColorMatrix[8] is 1024, outside 0 to 1023"},
        {CameraClass::Sdi, [](EEPROMSettings& s) { s.sdi.indoorColorMatrix[0] = -1; },
         "Invalid settings record: sdi.indoorColorMatrix[0] is -1, outside 0 to 1023"},
        {CameraClass::Sdi, [](EEPROMSettings& s) { s.sdi.page0Value = -256; },
         "Invalid settings record: sdi.page0Value magnitude is 256, outside 0 to 255"},
        {CameraClass::Sdi, [](EEPROMSettings& s) { s.lutNames[3] = QString(33, QLatin1Char('l')); },
         "Lut 4 name is too long (max length is 32 characters)"},
        {CameraClass::Sdi, [](EEPROMSettings& s) { s.userSetNames[1] = QStringLiteral("Studio \u20ac1"); },
         "User set 2 name contains characters outside Latin-1"},
        {CameraClass::Sdi, [](EEPROMSettings& s) { s.userSetNames.removeLast(); },
         "Invalid settings record: userSetNames holds 7 entries, 8 needed"},
        {CameraClass::Sdi,
         [](EEPROMSettings& s) {
             // Row 5 comes before row 4, so the map is not sorted.
             s.badPixelMap = {{5, 3}, {4, 9}};
         },
         "Bad pixel map is not sorted by row/col"},
        {CameraClass::Sdi, [](EEPROMSettings& s) { s.powerUpSet = 16; },
         "Invalid settings record: powerUpSet is 16, outside 0 to 15"},
        {CameraClass::Sdi12M, [](EEPROMSettings& s) { s.userSetNames[7] = QString(33, QLatin1Char('u')); },
         "User set 8 name is too long (max length is 32 characters)"},
        {CameraClass::Sdi12M, [](EEPROMSettings& s) { s.lutNames[0] = QString(33, QLatin1Char('l')); },
         "Lut 1 name is too long (max length is 32 characters)"},
        {CameraClass::Sdi12M, [](EEPROMSettings& s) { s.sdi12M.calibrationRecords.removeLast(); },
         "Invalid settings record: sdi12M.calibrationRecords holds 4 entries, 5 needed"},
        {CameraClass::Sdi12M, [](EEPROMSettings& s) { s.sdi12M.calibrationRecords[2].setValue(5, 128); },
         "Invalid settings record: sdi12M.calibrationRecords[2] value 5 is 128, outside 0 to 127"},
        {CameraClass::Sdi12M, [](EEPROMSettings& s) { s.sdi12M.calibrationRecords[0].setValue(6, 1024); },
         "Invalid settings record: sdi12M.calibrationRecords[0] value 6 is 1024, outside 0 to 1023"},
        {CameraClass::Sdi12M,
         [](EEPROMSettings& s) {
             // A pixel on row 0 is refused as invalid.
             s.badPixelMap = {{0, 3}};
         },
         "Bad pixel map holds an invalid pixel (row 0, col 3)"},
        {CameraClass::CameraLink, [](EEPROMSettings& s) { s.cameraLink.adcWord0.removeLast(); },
         "Invalid settings record: cameraLink.adcWord0 holds 3 entries, 4 needed"},
        {CameraClass::CameraLink, [](EEPROMSettings& s) { s.serialNumber = QStringLiteral("1C0FFEE11"); },
         "Invalid serial number \"1C0FFEE11\""},
        {CameraClass::CameraLink12M,
         [](EEPROMSettings& s) { s.cameraLink12M.calibrationData[6].removeLast(); },
         "Invalid settings record: cameraLink12M.calibrationData[6] holds 3 entries, 4 needed"},
        {CameraClass::CameraLink12M, [](EEPROMSettings& s) { s.cameraLink12M.calibrationData.removeLast(); },
         "Invalid settings record: cameraLink12M.calibrationData holds 6 entries, 7 needed"},
        {CameraClass::CameraLink12M,
         [](EEPROMSettings& s) { s.cameraLink12M.calibrationData[0][1].values[6] = 65536; },
         "Invalid settings record: cameraLink12M.calibrationData[0][1] value 6 is 65536, outside 0 to 65535"},
        {CameraClass::CameraLink12M, [](EEPROMSettings& s) { s.cameraLink12M.defectiveRows.insert(0); },
         "Invalid settings record: cameraLink12M.defectiveRows holds 0, outside 1 to 4096"},
        {CameraClass::CameraLink12M, [](EEPROMSettings& s) { s.cameraLink12M.defectiveColumns.insert(4097); },
         "Invalid settings record: cameraLink12M.defectiveColumns holds 4097, outside 1 to 4096"},
        {CameraClass::CameraLink12M,
         [](EEPROMSettings& s) { s.userSetNames[2] = QString(129, QLatin1Char('u')); },
         "User set 3 name is too long (max length is 128 characters)"},
    };
    // One rig per family, kept across all cases, so each rig's write counter adds up every attempt
    // on that family.
    std::map<CameraClass, std::unique_ptr<FamilyRig>> rigs;
    for (CameraClass family :
         {CameraClass::Sdi, CameraClass::Sdi12M, CameraClass::CameraLink, CameraClass::CameraLink12M})
        rigs[family] = std::make_unique<FamilyRig>(family, false);
    const std::map<CameraClass, std::function<EEPROMSettings()>> records = {
        {CameraClass::Sdi, sdiRecord},
        {CameraClass::Sdi12M, sdi12MRecord},
        {CameraClass::CameraLink, cameraLinkRecord},
        {CameraClass::CameraLink12M, [] { return cameraLink12MRecord(1); }},
    };
    for (const Case& c : cases) {
        // A fresh good record for each case, so each case breaks only the one field it names.
        EEPROMSettings record = records.at(c.family)();
        c.change(record);
        // Forced, so an empty write cannot come from the cache comparison.
        EXPECT_EQ(failureText([&] { rigs[c.family]->access->writeSettings(record, true); }), c.text);
    }
    for (const auto& [family, rig] : rigs) {
        // Zero writes after every case shows the checks run before the first page; the cache is
        // never filled.
        EXPECT_EQ(rig->eeprom->totalWriteCount(), 0u) << int(family);
        EXPECT_FALSE(rig->access->cachedSettings.valid) << int(family);
    }

    // A Camera Link 12M camera whose hardware version is not known: its
    // calibration pages and bad-pixel region are not known either.
    FamilyRig unknown(CameraClass::CameraLink12M, false, "zz");
    EXPECT_NE(failureText([&] { unknown.access->writeSettings(cameraLink12MRecord(0), true); }),
              "(no failure)");
    // Any failure text will do here; what counts is that nothing reached the EEPROM.
    EXPECT_EQ(unknown.eeprom->totalWriteCount(), 0u);
}

TEST(CameraLinkPageMap, WrittenReadBackAndChangedClockByClock)
{
    FamilyRig rig(CameraClass::CameraLink, false);
    QStatusBar bar;
    auto access = EEPROMAccess::create(rig.port, CameraClass::CameraLink, &bar);
    std::vector<QString> texts;
    // Keeps every status text, so the number of messages one write produces can be counted.
    QObject::connect(&bar, &QStatusBar::messageChanged, [&](const QString& text) { texts.push_back(text); });
    WriteWatch watch(*rig.eeprom);
    EEPROMSettings record = cameraLinkRecord();
    access->writeSettings(record, false);
    // Same twenty-page set as SDI, except the ADC pages are 1, 3, 5 and 7 instead of 1, 2, 4 and
    // 5.
    EXPECT_EQ(watch.take(), (std::vector<unsigned>{0,   1,   3,   5,   7,   15,  112, 113, 114, 115,
                                                   116, 117, 118, 119, 120, 121, 122, 123, 128, 129}));
    const auto page0 = rig.eeprom->page(0);
    // page0Value 200 sits in byte 2 of word 1 (200 << 16), the byte that holds the SDI magnitude.
    EXPECT_EQ(wordOf(page0, 1), 200u << 16);
    EXPECT_EQ(wordOf(page0, 2), 6u);
    // 30, 36, 40, 48 MHz on pages 5, 7, 1, 3.
    EXPECT_EQ(wordOf(rig.eeprom->page(1), 0), 0x12345678u);
    EXPECT_EQ(wordOf(rig.eeprom->page(3), 1), 0x80000000u);
    // adcWord0[1] = -2 is stored as the 32-bit pattern 0xFFFFFFFE in word 0 of page 7, the 36 MHz
    // page.
    EXPECT_EQ(wordOf(rig.eeprom->page(7), 0), 0xFFFFFFFEu);

    EEPROMSettings back;
    access->readSettings(back);
    EXPECT_EQ(back.cameraClass, CameraClass::CameraLink);
    EXPECT_EQ(back.version, 7);
    expectSameFields(back, record, CameraClass::CameraLink);
    EXPECT_EQ(back.cameraLink.page0Value, 200);
    EXPECT_EQ(back.cameraLink.adcWord0, record.cameraLink.adcWord0);
    EXPECT_EQ(back.cameraLink.adcWord1, record.cameraLink.adcWord1);

    record.cameraLink.adcWord1[2] = 70;
    texts.clear();
    access->writeSettings(record, false);
    // Entry 2 is the 40 MHz clock, so only page 1 is written.
    EXPECT_EQ(watch.take(), (std::vector<unsigned>{1}));
    // A one-section write gives exactly two status texts, and the first names the section.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], QStringLiteral("Writing EEPROM ... 40 MHz ADC Settings"));
    record.lutNames[1] = QStringLiteral("other");
    access->writeSettings(record, false);
    // Camera Link rewrites all four LUT name pages when one name changes.
    EXPECT_EQ(watch.take(), (std::vector<unsigned>{120, 121, 122, 123}));
}

TEST(CameraLink12MPageMap, WrittenAndReadBackAtBothHardwareVersions)
{
    for (const char* hardware : {"1", "2"}) {
        // "1" maps to 1 and "2" to 2; the record is sized for that version.
        const unsigned version = hardware[0] == '1' ? 1 : 2;
        FamilyRig rig(CameraClass::CameraLink12M, false, hardware);
        WriteWatch watch(*rig.eeprom);
        EEPROMSettings record = cameraLink12MRecord(version);
        rig.access->writeSettings(record, true);
        const auto page0 = rig.eeprom->page(0);
        EXPECT_EQ(wordOf(page0, 1), 1u);
        EXPECT_EQ(wordOf(page0, 2), 0u);
        EXPECT_EQ(wordOf(page0, 3), 1u);
        EXPECT_EQ(wordOf(rig.eeprom->page(17), 0), 0u); // factory default
        // Mode 2's record 1: bytes, two 12-bit fields, word 2 and word 3 whole.
        const auto mode2 = rig.eeprom->page(3);
        EXPECT_EQ(wordOf(mode2, 4), 2u | 1u << 8 | 255u << 16);
        EXPECT_EQ(wordOf(mode2, 5), 4095u | 201u << 12);
        EXPECT_EQ(wordOf(mode2, 6), 127u);
        EXPECT_EQ(wordOf(mode2, 7), 65534u);
        const auto defects = rig.eeprom->page(83);
        // Columns start at word 0, each stored one less (7 becomes 6, 4096 becomes 4095), followed
        // by 0xFFFFFFFF. Rows start at word 8 in the same way (1 becomes 0, 2000 becomes 1999).
        EXPECT_EQ(wordOf(defects, 0), 6u);
        EXPECT_EQ(wordOf(defects, 1), 4095u);
        EXPECT_EQ(wordOf(defects, 2), 0xFFFFFFFFu);
        EXPECT_EQ(wordOf(defects, 8), 0u);
        EXPECT_EQ(wordOf(defects, 9), 1999u);
        EXPECT_EQ(wordOf(defects, 31), 0xFFFFFFFFu);

        EEPROMSettings back;
        rig.access->readSettings(back);
        // Both hardware versions read back as version 2.
        EXPECT_EQ(back.version, 2) << hardware;
        // The pixels on defective row 1 and column 7 are left out of the stored map.
        EEPROMSettings stored = record;
        stored.badPixelMap = {{3, 8}};
        expectSameFields(back, stored, CameraClass::CameraLink12M);
        EXPECT_EQ(back.cameraLink12M.calibrationData, record.cameraLink12M.calibrationData) << hardware;
        EXPECT_EQ(back.cameraLink12M.defectiveColumns, record.cameraLink12M.defectiveColumns) << hardware;
        // Row 2000 has bit 10 set in its stored word: it reads back as written.
        EXPECT_EQ(back.cameraLink12M.defectiveRows, record.cameraLink12M.defectiveRows) << hardware;
        EXPECT_EQ(back.cameraLink12M.page0Flag8, false);
        EXPECT_EQ(back.cameraLink12M.page0Flag12, true);

        // Same record again: only the defect list page; then one mode.
        watch.take();
        rig.access->writeSettings(record, false);
        // The defect list page 83 is written even though nothing changed.
        EXPECT_EQ(watch.take(), (std::vector<unsigned>{83}));
        record.cameraLink12M.calibrationData[3][0].values[0] = 9;
        rig.access->writeSettings(record, false);
        // Mode 3's entries are on page 4, one page past mode 2's page 3.
        EXPECT_EQ(watch.take(), (std::vector<unsigned>{4, 83}));
    }
}

TEST(CameraLink12MPageMap, DefectListReadingAndItsLimits)
{
    FamilyRig rig(CameraClass::CameraLink12M, false);
    // Cast to reach the defect-list read and write methods of this family's access class.
    auto& cl = dynamic_cast<QuarnCommon::EEPROMAccessCameraLink12M&>(*rig.access);
    std::vector<uint8_t> page(128, 0xFF);
    const uint32_t words[] = {9, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0, 5, 0xFFFFFFFF};
    std::memcpy(page.data(), words, sizeof words);
    // Final layout: word 0 = 9, words 1 to 7 = 0xFFFFFFFF, word 8 = 0, word 9 = 5, word 10 =
    // 0xFFFFFFFF, and the rest 0xFF.
    std::memset(&page[8], 0xFF, 24);
    std::memset(&page[32], 0, 4);
    std::memcpy(&page[36], &words[9], 8);
    rig.eeprom->setPage(83, page);
    std::set<std::uint32_t> columns{99};
    std::set<std::uint32_t> rows;
    // The reader replaces the sets' contents, so 99 is gone. Columns read 9 + 1 = 10, and rows
    // read 0 + 1 and 5 + 1.
    cl.readDefectiveRowColumnList(columns, rows);
    EXPECT_EQ(columns, (std::set<std::uint32_t>{10}));
    EXPECT_EQ(rows, (std::set<std::uint32_t>{1, 6}));

    // Ten columns: the eight smallest, no end marker.
    std::set<std::uint32_t> ten;
    // Ten columns, 91 to 100, inserted in falling order; the set sorts them.
    for (std::uint32_t c = 100; c > 90; --c)
        ten.insert(c);
    // Eight column slots, words 0 to 7, take 91 to 98; 99 and 100 are dropped, and word 7 holds 98
    // - 1 = 97.
    cl.writeDefectiveRowColumnList(ten, {});
    cl.readDefectiveRowColumnList(columns, rows);
    EXPECT_EQ(columns, (std::set<std::uint32_t>{91, 92, 93, 94, 95, 96, 97, 98}));
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(wordOf(rig.eeprom->page(83), 7), 97u);
}

TEST(Cxp12MPageMap, RegionSlotsStringsAndTheirLimits)
{
    FamilyRig rig(CameraClass::Cxp12M, true);
    WriteWatch watch(*rig.eeprom);
    EEPROMSettings record = commonRecord();
    CalibrationRecord nine;
    // Value 0 is the region (9), which picks the slot; values 1 to 7 are what the slot stores.
    const int values[] = {9, 1, 2, 255, 4095, 7, 127, 4095};
    for (int v = 0; v < 8; ++v)
        nine.setValue(v, values[v]);
    record.cxp12M.calibrationRecords = {nine};
    record.cxp12M.localXmlFileName = QString(256, QLatin1Char('x'));
    record.cxp12M.deviceUserId = QString(127, QLatin1Char('d'));
    record.powerUpFactoryDefault = true; // stored as 0, read back as set 0
    record.powerUpSet = 0;
    rig.access->writeSettings(record, false);
    // Besides page 0: pages 1 to 5, 17, 67 to 82, 277 to 288 and 320 to 322.
    std::vector<unsigned> all{0, 1, 2, 3, 4, 5, 17};
    for (unsigned p = 67; p <= 82; ++p) // the whole bad-pixel region
        all.push_back(p);
    for (unsigned p = 277; p <= 288; ++p)
        all.push_back(p);
    all.insert(all.end(), {320, 321, 322});
    EXPECT_EQ(watch.take(), all);
    // Pages 1 to 5 read as one 640-byte run of forty 16-byte slots, all 0xFF except slot 9 at byte
    // 9 * 16 = 144.
    std::vector<uint8_t> run(640, 0xFF);
    // Slot layout: bytes 1, 2 and 255, then the word 4095 | 7 << 12 = 0x7FFF, then 127, then 4095,
    // with each word little-endian.
    const uint8_t slot9[] = {1, 2, 255, 0, 0xFF, 0x7F, 0, 0, 127, 0, 0, 0, 0xFF, 0x0F, 0, 0};
    std::copy(std::begin(slot9), std::end(slot9), run.begin() + 144);
    EXPECT_EQ(rig.eeprom->pages(1, 5), run);
    EXPECT_EQ(wordOf(rig.eeprom->page(17), 0), 0u);
    // The 256-character location string fills pages 320 and 321 exactly.
    EXPECT_EQ(rig.eeprom->pages(320, 2), std::vector<uint8_t>(256, 'x'));

    // Gathers the log records made while reading, so the region warnings can be counted.
    LogCapture log;
    EEPROMSettings back;
    rig.access->readSettings(back);
    EXPECT_EQ(back.version, 1);
    expectSameFields(back, record, CameraClass::Cxp12M);
    EXPECT_EQ(back.cxp12M.localXmlFileName, record.cxp12M.localXmlFileName);
    EXPECT_EQ(back.cxp12M.deviceUserId, record.cxp12M.deviceUserId);
    // Thirty records come back, with regions 6, 7, 14, 15, 22, 23, 30, 31, 38 and 39 missing;
    // there are ten "Invalid config region" log lines, one for each gap.
    ASSERT_EQ(back.cxp12M.calibrationRecords.size(), 30);
    std::vector<int> regions;
    for (const CalibrationRecord& r : back.cxp12M.calibrationRecords)
        regions.push_back(r.value(0));
    EXPECT_EQ(regions, (std::vector<int>{0,  1,  2,  3,  4,  5,  8,  9,  10, 11, 12, 13, 16, 17, 18,
                                         19, 20, 21, 24, 25, 26, 27, 28, 29, 32, 33, 34, 35, 36, 37}));
    // Region 9 is the eighth entry (index 7), after regions 0 to 5 and 8, and reads back equal to
    // the record written.
    EXPECT_EQ(back.cxp12M.calibrationRecords[7], nine);
    int invalid = 0;
    for (const auto& r : log.records())
        invalid += r.text.rfind("Invalid config region (", 0) == 0;
    EXPECT_EQ(invalid, 10);

    // Strings at their limits, region numbers beyond the slots: refused unwritten.
    const std::pair<std::function<void(EEPROMSettings&)>, std::string> refusals[] = {
        {[](EEPROMSettings& s) { s.cxp12M.localXmlFileName += QLatin1Char('x'); },
         "The local XML file string is too big. Maxiumum size: 256. Current size: 257."},
        {[](EEPROMSettings& s) { s.cxp12M.deviceUserId += QLatin1Char('d'); },
         "The DeviceUserID string is too large. Maxiumum size: 128. Current size: 128."},
        {[](EEPROMSettings& s) { s.cxp12M.calibrationRecords[0].setValue(0, 40); },
         "Invalid settings record: cxp12M.calibrationRecords[0] region is 40, outside 0 to 39"},
        {[](EEPROMSettings& s) { s.cxp12M.calibrationRecords[0].setValue(6, 128); },
         "Invalid settings record: cxp12M.calibrationRecords[0] value 6 is 128, outside 0 to 127"},
    };
    // Resets the counts, so only the refusals are measured.
    watch.take();
    for (const auto& [change, text] : refusals) {
        EEPROMSettings broken = record;
        change(broken);
        // A new serial would make page 0 differ from the cache, so an empty watch proves each
        // refusal comes before any write. A 128-character id is refused, so 127 characters is the
        // longest accepted.
        broken.serialNumber = QStringLiteral("1");
        EXPECT_EQ(failureText([&] { rig.access->writeSettings(broken, false); }), text);
    }
    EXPECT_TRUE(watch.take().empty());
}

TEST(CxpPageMap, WrittenReadBackAndVerified)
{
    FamilyRig rig(CameraClass::Cxp, true);
    WriteWatch watch(*rig.eeprom);
    EEPROMSettings record = commonRecord();
    record.cxp.page0Marker = true;
    record.cxp.page0Value = -3;
    record.cxp.adcByte0 = {1, 2, 3, 4, 5, 255};
    record.cxp.adcByte1 = {0, 9, 8, 7, 6, 5};
    record.cxp.localXmlFileName = QStringLiteral("Local:a.xml;60000000;1f40?SchemaVersion=1.0.0");
    record.cxp.deviceUserId = QString(15, QLatin1Char('d'));
    record.powerUpFactoryDefault = true; // stored as 15, read back as set 15
    record.powerUpSet = 15;
    rig.access->writeSettings(record, false);
    // Twenty-six pages: 0, 1, 15, names 112 to 123, bad pixels 128 and 129, and the location
    // string on 193 to 201.
    EXPECT_EQ(watch.take(),
              (std::vector<unsigned>{0,   1,   15,  112, 113, 114, 115, 116, 117, 118, 119, 120, 121,
                                     122, 123, 128, 129, 193, 194, 195, 196, 197, 198, 199, 200, 201}));
    // With the marker, word 1 holds 0x1234 in its low half and the magnitude 3 in byte 2; word 2
    // holds 0.
    EXPECT_EQ(wordOf(rig.eeprom->page(0), 1), 0x1234u | 3u << 16);
    EXPECT_EQ(wordOf(rig.eeprom->page(0), 2), 0u);
    // ADC entry 5: adcByte0 (255) in the low byte and adcByte1 (5) in the next.
    EXPECT_EQ(wordOf(rig.eeprom->page(1), 5), 255u | 5u << 8);
    EXPECT_EQ(wordOf(rig.eeprom->page(15), 0), 15u);

    EEPROMSettings back;
    rig.access->readSettings(back);
    EXPECT_EQ(back.version, 1);
    expectSameFields(back, record, CameraClass::Cxp);
    EXPECT_EQ(back.cxp.adcByte0, record.cxp.adcByte0);
    EXPECT_EQ(back.cxp.adcByte1, record.cxp.adcByte1);
    EXPECT_EQ(back.cxp.localXmlFileName, record.cxp.localXmlFileName);
    EXPECT_EQ(back.cxp.deviceUserId, record.cxp.deviceUserId);
    EXPECT_TRUE(back.cxp.page0Marker);

    record.lutNames[1] = QStringLiteral("Two");
    rig.access->writeSettings(record, false);
    // A changed LUT name 2 writes one page, 121.
    EXPECT_EQ(watch.take(), (std::vector<unsigned>{121}));
    EEPROMSettings tooLong = record;
    tooLong.cxp.deviceUserId += QLatin1Char('d');
    // A 16-character id is refused, so 15 is the longest accepted here; even a forced write stores
    // nothing.
    EXPECT_EQ(failureText([&] { rig.access->writeSettings(tooLong, true); }),
              "The Device User Id string is too big. Maxiumum size: 16. Current size: 16.");
    EXPECT_TRUE(watch.take().empty());

    // The location string is written unverified, then read back and compared.
    record.cxp.localXmlFileName = QStringLiteral("Local:b.xml");
    // Page 193 is altered as it is stored, so the read-back comparison of the location string
    // fails.
    rig.eeprom->corruptPageOnStore(193);
    EXPECT_EQ(failureText([&] { rig.access->writeSettings(record, false); }),
              "Writing local xml file string failed verification");
}
