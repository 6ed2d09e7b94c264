// The EEPROM settings record, its calibration value types and the mode and
// configuration-region tables.

#include "Common/common/general_exception.h"
#include "quarn_common/eeprom_access.h"
#include "tests/quarn_common/test_eeprom_support.h"

#include <gtest/gtest.h>

using namespace EepromTest;
using QuarnCommon::CalibrationEntry;
using QuarnCommon::CalibrationRecord;
using QuarnCommon::CameraClass;
using QuarnCommon::EEPROMAccess;
using QuarnCommon::EEPROMSettings;

// Each of the seven Camera Link modes has a fixed name and its own record count at hardware
// version 1 (4, 5 or 8). Every other version, including 0 and the largest unsigned value, gives 5
// for all modes.
TEST(SettingsTables, CalibrationRecordCountByModeAndHardwareVersion)
{
    const struct
    {
        const char* name;
        unsigned atVersion1;
    } modes[] = {{"2 x 8/10-bit", 8}, {"3 x 8-bit", 4},     {"4 x 8/10-bit", 8}, {"8 x 8/10-bit", 8},
                 {"10 x 8-bit", 8},   {"16 x 8/10-bit", 5}, {"20 x 8-bit", 4}};
    // modes[mode] is indexed by mode number, so the table order must follow mode numbers 0 to 6.
    for (unsigned mode = 0; mode < 7; ++mode) {
        EXPECT_EQ(EEPROMAccess::cameraLinkModeName(mode).toStdString(), modes[mode].name);
        EXPECT_EQ(EEPROMAccess::calibrationRecordCount(mode, 1), modes[mode].atVersion1) << mode;
        for (unsigned version : {0u, 2u, 0xFFFFFFFFu})
            EXPECT_EQ(EEPROMAccess::calibrationRecordCount(mode, version), 5u) << mode << " " << version;
    }
    // Installed before the refusals so that their log output is captured.
    LogCapture log;
    // 7 is the first value past the range and 0xFFFFFFFF is the largest; both functions refuse
    // them with the same message text.
    for (unsigned mode : {7u, 0xFFFFFFFFu}) {
        const std::string text = "Invalid mode (" + std::to_string(mode) + "). Must be between 0 and 6.";
        EXPECT_EQ(failureText([&] { EEPROMAccess::calibrationRecordCount(mode, 1); }), text);
        EXPECT_EQ(failureText([&] { EEPROMAccess::cameraLinkModeName(mode); }), text);
    }
    // Only the level of the last captured record is checked, and it must be 7.
    EXPECT_EQ(log.records().back().level, 7);
}

TEST(SettingsTables, ConfigurationRegionsWithoutLinkFieldThree)
{
    LogCapture log;
    for (unsigned region = 0; region <= 40; ++region) {
        // A region is valid below 40 unless bits 1 and 2 are both set. Region 5 gives (5>>1)&3 = 2
        // and is valid, while 6, 7, 14 and 15 give 3 and are refused, as is 40.
        const bool valid = region < 40 && ((region >> 1) & 3) != 3;
        EXPECT_EQ(EEPROMAccess::isCxpConfigRegion(region), valid) << region;
        // Only refused regions are checked for the name message; valid names are spot-checked by
        // the table below.
        if (!valid) {
            EXPECT_EQ(failureText([&] { EEPROMAccess::cxpConfigRegionName(region); }),
                      "Invalid config region (" + std::to_string(region) + ")");
        }
    }
    // The refusals inside isCxpConfigRegion are logged too.
    EXPECT_TRUE(log.anyTextContains("Invalid config region (6)"));
    // A sample of valid regions and their names, spread over the 0 to 39 range.
    const std::pair<unsigned, const char*> names[] = {
        {0, "8,x1,150,16"},   {5, "10,x3,150,16"},  {16, "8,x1,300,32"},
        {17, "10,x1,150,64"}, {20, "8,x2,300,32"},  {25, "10,x1,300,64"},
        {28, "8,x2,600,32"},  {29, "10,x2,300,64"}, {37, "10,x3,600,64"}};
    for (const auto& [region, name] : names)
        EXPECT_EQ(EEPROMAccess::cxpConfigRegionName(region).toStdString(), name) << region;
}

TEST(SettingsValues, CalibrationRecordsAndEntries)
{
    CalibrationRecord record;
    // A fresh record holds eight zeros. Value i is then set to -(i+1), so index 7 ends as -8.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(record.value(i), 0);
        record.setValue(i, -i - 1);
    }
    EXPECT_EQ(record.value(7), -8);
    // The copy compares equal until one value changes; clear() returns it to the default all-zero
    // record.
    CalibrationRecord other = record;
    EXPECT_EQ(other, record);
    other.setValue(3, 0);
    EXPECT_NE(other, record);
    other.clear();
    EXPECT_EQ(other, CalibrationRecord());
    // One past the end (8) and negative indices are both refused on read and on write. The refused
    // write leaves the record unchanged, as the next check shows.
    for (int index : {8, -1}) {
        EXPECT_EQ(failureText([&] { record.value(index); }), "Invalid index");
        EXPECT_EQ(failureText([&] { record.setValue(index, 1); }), "Invalid index");
    }
    EXPECT_EQ(record.value(7), -8);

    // An entry takes up to seven values. A shorter list is padded with zeros and a longer one is
    // cut after the seventh, so the eighth value 8 is dropped.
    const CalibrationEntry shortEntry(QList<int>{4, 5, 6});
    EXPECT_EQ(shortEntry.values, (std::array<qint32, 7>{4, 5, 6, 0, 0, 0, 0}));
    EXPECT_EQ(CalibrationEntry(QList<int>{1, 2, 3, 4, 5, 6, 7, 8}).values,
              (std::array<qint32, 7>{1, 2, 3, 4, 5, 6, 7}));
    // Equality compares the seven stored values, so an explicit trailing zero equals the padding,
    // while a nonzero seventh value differs.
    EXPECT_EQ(shortEntry, CalibrationEntry(QList<int>{4, 5, 6, 0}));
    EXPECT_NE(shortEntry, CalibrationEntry(QList<int>{4, 5, 6, 0, 0, 0, 1}));

    QuarnCommon::ColorMatrix a{1, 2, 3, 4, 5, 6, 7, 8, 9};
    QuarnCommon::ColorMatrix b = a;
    EXPECT_FALSE(QuarnCommon::colorMatrixDiffers(a, b));
    // Changing only the last of the nine elements is enough for colorMatrixDiffers to report a
    // difference.
    b[8] = 1023;
    EXPECT_TRUE(QuarnCommon::colorMatrixDiffers(a, b));
}

TEST(SettingsValues, ACopySharesNothingWithItsSource)
{
    // The defaults are: not valid, both page 0 flags set, and the containers and strings empty.
    const EEPROMSettings fresh;
    EXPECT_FALSE(fresh.valid);
    EXPECT_TRUE(fresh.cameraLink12M.page0Flag8);
    EXPECT_TRUE(fresh.cameraLink12M.page0Flag12);
    EXPECT_TRUE(fresh.userSetNames.isEmpty() && fresh.badPixelMap.empty() &&
                fresh.cxp12M.localXmlFileName.isEmpty());

    // Every kind of member gets a value: strings, string lists, vectors, arrays, nested
    // calibration containers, sets and the per-family record lists.
    EEPROMSettings source;
    source.valid = true;
    source.serialNumber = QStringLiteral("0000BEEF");
    source.userSetNames = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    source.badPixelMap = {{1, 2}};
    source.cameraLink.adcWord0 = {1, 2, 3, 4};
    source.cameraLink12M.calibrationData = {{CalibrationEntry(QList<int>{1})}};
    source.cameraLink12M.defectiveRows = {3};
    source.sdi.indoorColorMatrix[0] = 5;
    source.cxp.deviceUserId = QStringLiteral("cam");
    source.cxp12M.calibrationRecords = {CalibrationRecord()};
    source.sdi12M.calibrationRecords = {CalibrationRecord()};

    // Both assignment and copy construction are tested, and each must survive the edits to the
    // source below.
    EEPROMSettings copy;
    copy = source;
    const EEPROMSettings constructed(source);
    // Each edit changes a value in place inside a member of source; none of them may show in copy
    // or constructed.
    source.serialNumber[0] = QLatin1Char('F');
    source.userSetNames[0] = QStringLiteral("changed");
    source.badPixelMap[0].row = 9;
    source.cameraLink.adcWord0[1] = 99;
    source.cameraLink12M.calibrationData[0][0].values[0] = 7;
    source.cameraLink12M.defectiveRows.insert(4);
    source.sdi.indoorColorMatrix[0] = 6;
    source.cxp.deviceUserId.append(QLatin1Char('x'));
    source.cxp12M.calibrationRecords[0].setValue(0, 9);
    source.sdi12M.calibrationRecords[0].setValue(1, 9);
    // The same checks run for both copies; the cast gives the initializer list a single element
    // type.
    for (const EEPROMSettings* s : {static_cast<const EEPROMSettings*>(&copy), &constructed}) {
        EXPECT_TRUE(s->valid);
        EXPECT_EQ(s->serialNumber, QStringLiteral("0000BEEF"));
        EXPECT_EQ(s->userSetNames.front(), QStringLiteral("a"));
        EXPECT_EQ(s->badPixelMap.front().row, 1u);
        EXPECT_EQ(s->cameraLink.adcWord0[1], 2);
        EXPECT_EQ(s->cameraLink12M.calibrationData[0][0].values[0], 1);
        EXPECT_EQ(s->cameraLink12M.defectiveRows, (std::set<std::uint32_t>{3}));
        EXPECT_EQ(s->sdi.indoorColorMatrix[0], 5);
        EXPECT_EQ(s->cxp.deviceUserId, QStringLiteral("cam"));
        EXPECT_EQ(s->cxp12M.calibrationRecords[0], CalibrationRecord());
        EXPECT_EQ(s->sdi12M.calibrationRecords[0], CalibrationRecord());
    }
}

TEST(SettingsValues, EveryAccessObjectStartsWithAnInvalidCache)
{
    CamSim::SimEeprom eeprom;
    auto port = std::make_shared<RegisterPort>(eeprom, QuarnCommon::InterfaceType::CoaXPress);
    // Classes 0 to 5 are created over the same port. Before any EEPROM access, each new object's
    // cache is invalid and holds no bad pixels.
    for (int cameraClass = 0; cameraClass <= 5; ++cameraClass) {
        auto access = EEPROMAccess::create(port, static_cast<CameraClass>(cameraClass), nullptr);
        EXPECT_FALSE(access->cachedSettings.valid) << cameraClass;
        EXPECT_TRUE(access->cachedSettings.badPixelMap.empty()) << cameraClass;
    }
}
