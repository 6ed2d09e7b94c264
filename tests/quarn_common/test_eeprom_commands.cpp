// Every EEPROM family through the real SDI port on a pseudo-terminal, driving
// the simulated camera's hidden EEPROM mode.

#include "Common/common/general_exception.h"
#include "quarn_common/eeprom_access.h"
#include "quarn_common/eeprom_access_camera_link.h"
#include "quarn_common/eeprom_access_camera_link_12m.h"
#include "quarn_common/eeprom_access_cxp.h"
#include "quarn_common/eeprom_access_cxp_12m.h"
#include "quarn_common/eeprom_access_sdi.h"
#include "quarn_common/eeprom_access_sdi_12m.h"
#include "quarn_common/quarn_constants.h"
#include "tests/quarn_common/test_eeprom_support.h"
#include "tests/sim/sim_camera.h"

#include <gtest/gtest.h>

#include <QStatusBar>

#include <tuple>
#include <typeinfo>

using namespace EepromTest;
using QuarnCommon::CameraClass;
using QuarnCommon::EEPROMAccess;

namespace {

using Trace = std::vector<std::string>;

std::string enterLine()
{
    return std::string("...0 ") + QuarnCommon::Constants::kEepromAccessCode;
}

Trace repeat(const std::string& line, size_t n)
{
    return Trace(n, line);
}

Trace operator+(Trace a, const Trace& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Family
{
    CameraClass cameraClass;
    const char* name;
    unsigned pageCount;
    unsigned dwords;
    unsigned badPixelPages;
    unsigned firstUserSetPage;
    unsigned firmwareUpdateFlagPages;
    unsigned localXmlStart;
    unsigned localXmlPages;
    unsigned familyCode;
    unsigned badPixelCapacity;
    const std::type_info* type;
    const char* source;
};

const Family families[] = {
    {CameraClass::CameraLink, "CameraLink", 256, 8, 32, 112, 0, 0, 0, 7, 255,
     &typeid(QuarnCommon::EEPROMAccessCameraLink), "eeprom_access_camera_link.cpp"},
    {CameraClass::Sdi, "Sdi", 256, 8, 32, 112, 1, 0, 0, 6, 255, &typeid(QuarnCommon::EEPROMAccessSdi),
     "eeprom_access_sdi.cpp"},
    {CameraClass::Cxp, "Cxp", 256, 8, 32, 112, 0, 193, 8, 1, 255, &typeid(QuarnCommon::EEPROMAccessCxp),
     "eeprom_access_cxp.cpp"},
    {CameraClass::CameraLink12M, "CameraLink12M", 1024, 32, 8, 277, 0, 0, 0, 2, 256,
     &typeid(QuarnCommon::EEPROMAccessCameraLink12M), "eeprom_access_camera_link_12m.cpp"},
    {CameraClass::Cxp12M, "Cxp12M", 1024, 32, 8, 277, 0, 320, 2, 1, 512,
     &typeid(QuarnCommon::EEPROMAccessCxp12M), "eeprom_access_cxp_12m.cpp"},
    {CameraClass::Sdi12M, "Sdi12M", 1024, 32, 16, 92, 0, 0, 0, 1, 512,
     &typeid(QuarnCommon::EEPROMAccessSdi12M), "eeprom_access_sdi_12m.cpp"},
};

class EveryFamily : public ::testing::TestWithParam<Family>
{
protected:
    void SetUp() override
    {
        rig = std::make_unique<SerialRig>(GetParam().pageCount, GetParam().dwords);
        access = EEPROMAccess::create(rig->port, GetParam().cameraClass, nullptr);
        pageSize = GetParam().dwords * 4;
        rig->eeprom.clearTraces();
    }

    std::unique_ptr<SerialRig> rig;
    std::shared_ptr<EEPROMAccess> access;
    unsigned pageSize = 0;
};

std::string familyName(const ::testing::TestParamInfo<Family>& info)
{
    return info.param.name;
}

// Test names and failure messages show the family by name, not as raw bytes.
void PrintTo(const Family& family, std::ostream* out)
{
    *out << family.name;
}

} // namespace

TEST_P(EveryFamily, FactoryGivesTheFamilyAndItsGeometry)
{
    const Family& f = GetParam();
    EXPECT_EQ(typeid(*access), *f.type);
    EXPECT_EQ(access->pageCount(), f.pageCount);
    EXPECT_EQ(access->dwordsPerPage(), f.dwords);
    EXPECT_EQ(access->pageSizeInBytes(), f.dwords * 4);
    EXPECT_EQ(access->badPixelPages(), f.badPixelPages);
    EXPECT_EQ(access->userSetCount(), 8u);
    EXPECT_EQ(access->firstUserSetPage(), f.firstUserSetPage);
    EXPECT_EQ(access->firmwareUpdateFlagPageCount(), f.firmwareUpdateFlagPages);
    EXPECT_EQ(access->localXmlStartPage(), f.localXmlStart);
    EXPECT_EQ(access->localXmlPageCount(), f.localXmlPages);
    EXPECT_EQ(access->familyCode(), f.familyCode);
    EXPECT_EQ(access->badPixelCapacity(), f.badPixelCapacity);
    const unsigned defects = f.cameraClass == CameraClass::CameraLink12M ? 8 : 0;
    EXPECT_EQ(access->defectiveRowCapacity(), defects);
    EXPECT_EQ(access->defectiveColumnCapacity(), defects);
}

TEST_P(EveryFamily, PagesAndRunsLandByteForByte)
{
    // Writes the last page and a three-page run starting at page 40, then reads both back. A write
    // count of exactly one per page and four in total shows that each page is stored once, with no
    // retry or stray write, even with read-back confirmation on. Leaving hidden mode afterwards
    // shows every operation ends with the exit command.
    const unsigned last = GetParam().pageCount - 1;
    const auto single = patternBytes(pageSize, 1);
    access->writePage(last, bufferOf(single), true);
    EXPECT_EQ(rig->eeprom.page(last), single);

    const auto run = patternBytes(3 * pageSize, 2);
    access->writePages(40, 3, bufferOf(run), true);
    EXPECT_EQ(rig->eeprom.pages(40, 3), run);
    EXPECT_EQ(bytesOf(*access->readPages(40, 3)), run);
    EXPECT_EQ(bytesOf(*access->readPage(last)), single);
    for (unsigned page : {40u, 41u, 42u, last})
        EXPECT_EQ(rig->eeprom.writeCount(page), 1u) << page;
    EXPECT_EQ(rig->eeprom.totalWriteCount(), 4u);
    EXPECT_FALSE(rig->eeprom.inHiddenMode());

    // The longest runs the count commands allow: all pages but one (shown
    // on the small geometry; the large one would take seconds per run).
    if (GetParam().dwords != 8)
        return;
    // Starting at page 1, last pages is pageCount minus one, for example 255 of 256.
    // WholeEepromRunsHitTheCountLimits shows that a run of all 256 pages is refused.
    const auto most = patternBytes(size_t(last) * pageSize, 3);
    access->writePages(1, last, bufferOf(most), false);
    EXPECT_EQ(bytesOf(*access->readPages(1, last)), most);
}

// Page 0 holds the serial number in its first word. An erased page of all 0xFF reads as serial
// "FFFFFFFF" and version 0.
TEST_P(EveryFamily, SerialNumberVersionAndUserSetNames)
{
    const auto page0 = pageZero(pageSize, 0xBEEF, 5);
    rig->eeprom.setPage(0, page0);
    EXPECT_EQ(access->readSerialNumber(), QStringLiteral("0000BEEF"));
    EXPECT_EQ(access->readVersion(), 6);
    rig->eeprom.setPage(0, std::vector<uint8_t>(pageSize, 0xFF));
    EXPECT_EQ(access->readSerialNumber(), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(access->readVersion(), 0);

    rig->eeprom.setPage(0, page0);
    auto expected = page0;
    // Each text maps to the word that resetSerialNumber stores. Hexadecimal digits are read in
    // either case and leading zeros are allowed: "00c0ffee1" has nine characters but fits 32 bits
    // as 0x0C0FFEE1. An empty text stores 0xFFFFFFFF, the same word as an erased page.
    const std::pair<QString, uint32_t> serials[] = {{QStringLiteral("1A2B"), 0x1A2Bu},
                                                    {QString(), 0xFFFFFFFFu},
                                                    {QStringLiteral("00c0ffee1"), 0x0C0FFEE1u}};
    for (const auto& [text, value] : serials) {
        access->resetSerialNumber(text);
        // The serial word goes into bytes 0 to 3 of page 0, least significant byte first, and the
        // rest of the page stays as page0 left it. For 0x1A2B the bytes are 2B 1A 00 00.
        for (int i = 0; i < 4; ++i)
            expected[i] = uint8_t(value >> (8 * i));
        EXPECT_EQ(rig->eeprom.page(0), expected) << text.toStdString();
    }
    // Not a number, or wider than the serial number's word: refused, nothing written.
    const unsigned writes = rig->eeprom.writeCount(0);
    // "1C0FFEE11" needs 33 bits, so it is refused even though every character is a hexadecimal
    // digit.
    for (const QString& bad : {QStringLiteral("xyz"), QStringLiteral("1C0FFEE11")}) {
        EXPECT_EQ(failureText([&] { access->resetSerialNumber(bad); }),
                  "Invalid serial number \"" + bad.toStdString() + "\"");
    }
    EXPECT_EQ(rig->eeprom.writeCount(0), writes);

    rig->eeprom.clearTraces();
    access->resetUserSetNames();
    // The eight names go to consecutive pages starting at the family's firstUserSetPage, and each
    // name page is written once.
    const unsigned first = GetParam().firstUserSetPage;
    for (unsigned n = 1; n <= 8; ++n) {
        const auto name = textPage("User Set " + std::to_string(n), pageSize);
        EXPECT_EQ(rig->eeprom.page(first + n - 1), name) << n;
        EXPECT_EQ(rig->eeprom.writeCount(first + n - 1), 1u);
    }
    // Written without read-back: eight write sequences and nothing else.
    for (const std::string& line : rig->eeprom.commandTrace())
        EXPECT_NE(line.substr(0, 4), "...9");
}

TEST_P(EveryFamily, RangeAndSizeErrorsSendNothing)
{
    // Every case below fails its range or size check before any command goes out, which the empty
    // trace checks after the loop.
    const unsigned n = GetParam().pageCount;
    const std::string last = std::to_string(n);
    const auto page = bufferOf(patternBytes(pageSize, 1));
    const auto small = bufferOf(patternBytes(pageSize - 1, 1));
    // The message texts differ by call: readPages puts the start page in parentheses, writePages
    // does not, and writePage reports under "pages". A buffer one byte short of a page is enough
    // to fail the size check. In the readPages(1, 0xFFFFFFFF) case, start plus count wraps to 0 in
    // 32-bit arithmetic, yet it is still reported as out of range.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { access->readPage(n); }, "Reading EEPROM page failed. Page " + last + " is out of range"},
        {[&] { access->readPages(n, 1); },
         "Reading EEPROM pages failed. Start page (" + last + ") is out of range"},
        {[&] { access->readPages(n - 2, 3); }, "Reading EEPROM pages failed. Start page (" +
                                                   std::to_string(n - 2) +
                                                   ") + page count (3) is out of range"},
        {[&] { access->readPages(1, 0xFFFFFFFFu); },
         "Reading EEPROM pages failed. Start page (1) + page count (4294967295) is out of range"},
        {[&] { access->writePage(n, page, false); },
         "Writing EEPROM pages failed. Page " + last + " is out of range"},
        {[&] { access->writePage(0, small, false); }, "Writing EEPROM pages failed. Buffer too small"},
        {[&] { access->writePages(n, 1, page, false); },
         "Writing EEPROM pages failed. Start page " + last + " is out of range"},
        {[&] { access->writePages(n - 1, 2, page, false); }, "Writing EEPROM pages failed. Start page (" +
                                                                 std::to_string(n - 1) +
                                                                 ") + page count (2) is out of range"},
        {[&] { access->writePages(0, 2, page, false); }, "Writing EEPROM pages failed. Buffer too small"},
    };
    // LogCapture collects the records logged while it lives. Each case is checked against the
    // newest record.
    LogCapture log;
    for (const auto& [action, text] : cases) {
        EXPECT_EQ(failureText(action), text);
        // Logged at level 7 and reported from the family's own source.
        const auto records = log.records();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().level, 7);
        EXPECT_EQ(records.back().text, text);
        const std::string& file = records.back().file;
        // The log's file path is cut after its last '/'. If the path has no '/', rfind gives npos
        // and npos + 1 wraps to 0, so the whole path is compared.
        EXPECT_EQ(file.substr(file.rfind('/') + 1), GetParam().source);
    }
    EXPECT_TRUE(rig->eeprom.commandTrace().empty());
}

TEST_P(EveryFamily, RunsOfNoPagesSendNothing)
{
    // A run of zero pages returns an empty buffer. A write of zero pages succeeds whether its
    // buffer is empty or holds a full page.
    EXPECT_EQ(access->readPages(10, 0)->size(), 0u);
    access->writePages(5, 0, bufferOf({}), true);
    access->writePages(5, 0, bufferOf(patternBytes(pageSize, 1)), true);
    // The count commands themselves never send a count of 0 as ffffffff.
    EXPECT_EQ(failureText([&] { access->setWritePageCount(0); }),
              "setWritePageCount failed. Page count is zero");
    EXPECT_EQ(failureText([&] { access->setReadDwordCount(0); }), "setReadDwordCount failed. Count is zero");
    EXPECT_TRUE(rig->eeprom.commandTrace().empty());
}

TEST_P(EveryFamily, FaultSwitchesGiveTheirTextAndLeaveThePortUsable)
{
    // The port name prefixes every "Camera rejected command" message, so the expected texts are
    // built from it.
    const std::string port = rig->port->getPortName().toStdString();
    const auto run = patternBytes(3 * pageSize, 5);

    // A data word rejected in the middle of a run: no commit, no exit.
    rig->eeprom.rejectWord('6', 5);
    // The write is unconfirmed, so the failure comes from the rejected data word, not from a
    // read-back.
    std::string text = failureText([&] { access->writePages(2, 3, bufferOf(run), false); });
    // rfind with position 0 is a starts-with test: it returns 0 only if text begins with the
    // prefix.
    EXPECT_EQ(text.rfind(port + " : Camera rejected command \"...6 ", 0), 0u) << text;
    Trace trace = rig->eeprom.commandTrace();
    EXPECT_EQ(trace.back().substr(0, 4), "...6");
    // After the failure the simulated camera is still in hidden mode. The next write still begins
    // with the enter line and succeeds.
    EXPECT_TRUE(rig->eeprom.inHiddenMode());
    rig->eeprom.clearTraces();
    access->writePages(2, 3, bufferOf(run), true);
    EXPECT_EQ(rig->eeprom.commandTrace().front(), enterLine());
    EXPECT_EQ(rig->eeprom.pages(2, 3), run);

    // A data word that is not 1 to 8 hexadecimal digits fails the read
    // instead of reading 0 or a number a lenient parser made of it.
    for (const char* word : {"zz", " 8742e3f", "8742e3f ", "+8742e3f", "-1", "0x12", "123456789", ""}) {
        rig->eeprom.replaceDataReply(word, 2);
        EXPECT_EQ(failureText([&] { access->readPage(2); }),
                  std::string("Reading EEPROM failed. The data word \"") + word +
                      "\" sent by the camera is not a hexadecimal number");
    }
    // After the loop the same read succeeds and returns the first page of the run written at page
    // 2.
    EXPECT_EQ(bytesOf(*access->readPage(2)), std::vector<uint8_t>(run.begin(), run.begin() + pageSize));

    // A page stored wrongly is caught by the read-back.
    rig->eeprom.corruptPageOnStore(3);
    EXPECT_EQ(failureText([&] { access->writePages(2, 3, bufferOf(run), true); }),
              "Writing EEPROM pages 2 to 4 failed. Write not confirmed");
    EXPECT_EQ(failureText([&] {
                  access->writePage(3, bufferOf(std::vector<uint8_t>(run.begin(), run.begin() + pageSize)),
                                    true);
              }),
              "Writing EEPROM page 3 failed. Write not confirmed");
    // With the faults cleared, the same confirmed run goes through, so a failed confirmation
    // leaves the port usable.
    rig->eeprom.clearFaults();
    access->writePages(2, 3, bufferOf(run), true);
    EXPECT_EQ(rig->eeprom.pages(2, 3), run);
}

TEST_P(EveryFamily, RejectedAccessCodeNeverShows)
{
    LogCapture log;
    // The rejected command is the enter command, which carries the access code.
    rig->eeprom.rejectWord('0', 1);
    const std::string text = failureText([&] { access->readPage(0); });
    // The access code shows as eight asterisks in the exception text and appears nowhere in the
    // log.
    EXPECT_EQ(text, rig->port->getPortName().toStdString() + " : Camera rejected command \"...0 ********\"");
    EXPECT_EQ(text.find(QuarnCommon::Constants::kEepromAccessCode), std::string::npos);
    EXPECT_FALSE(log.anyTextContains(QuarnCommon::Constants::kEepromAccessCode));
    // A plain read after the rejection returns a full page, so the port still works.
    EXPECT_EQ(access->readPage(0)->size(), pageSize);
}

TEST_P(EveryFamily, FirmwareUpdateStepsOverTheHiddenMode)
{
    const Family& f = GetParam();
    // Page 6 is filled with 0x77 first, so any write to it shows.
    const std::vector<uint8_t> before(pageSize, 0x77);
    rig->eeprom.setPage(6, before);
    access->setFirmwareUpdateFlag();
    access->writeLocalXmlFileName(QStringLiteral("Local:a.xml;60000000;1f40?SchemaVersion=1.0.0"));
    // Families with no firmware update flag page leave page 6 unchanged. The others store 0xA5 in
    // byte 0 and zeros in the rest of the page. Setting the flag again writes the page again
    // rather than skipping it.
    if (f.firmwareUpdateFlagPages == 0) {
        EXPECT_EQ(rig->eeprom.page(6), before);
    } else {
        std::vector<uint8_t> flag(pageSize, 0);
        flag[0] = 0xA5;
        EXPECT_EQ(rig->eeprom.page(6), flag);
        access->setFirmwareUpdateFlag();
        EXPECT_EQ(rig->eeprom.writeCount(6), 2u);
    }
    if (f.localXmlPages == 0) {
        // For the families without a local XML region, the only writes are the two flag writes,
        // and only where a flag page exists.
        EXPECT_EQ(rig->eeprom.totalWriteCount(), f.firmwareUpdateFlagPages == 0 ? 0u : 2u);
    } else {
        // The CoaXPress families on a COM port write the region by the hidden mode.
        std::vector<uint8_t> region(256, 0);
        const std::string location = "Local:a.xml;60000000;1f40?SchemaVersion=1.0.0";
        std::copy(location.begin(), location.end(), region.begin());
        EXPECT_EQ(rig->eeprom.pages(f.localXmlStart, f.localXmlPages), region);
        EXPECT_EQ(rig->eeprom.writeCount(f.localXmlStart + f.localXmlPages), 0u);
    }
    if (f.firmwareUpdateFlagPages == 0 && f.localXmlPages == 0) {
        EXPECT_TRUE(rig->eeprom.commandTrace().empty());
    }
}

// Runs every fixture test once for each entry of families, named by familyName.
INSTANTIATE_TEST_SUITE_P(AllClasses, EveryFamily, ::testing::ValuesIn(families), familyName);

TEST(EepromFactory, InvalidClassIsRefused)
{
    SerialRig rig(256, 8);
    LogCapture log;
    // Both values, cast to CameraClass, are refused by the factory with the same text.
    for (int value : {6, -1}) {
        EXPECT_EQ(
            failureText([&] { EEPROMAccess::create(rig.port, static_cast<CameraClass>(value), nullptr); }),
            "Invalid camera class");
    }
    // The refusal is logged at level 7 from a source whose path contains "eeprom_access".
    ASSERT_FALSE(log.records().empty());
    EXPECT_EQ(log.records().back().level, 7);
    EXPECT_NE(log.records().back().file.find("eeprom_access"), std::string::npos);
}

TEST(HiddenModeTrace, ReadPageOfAnEightWordFamily)
{
    SerialRig rig(256, 8);
    auto access = EEPROMAccess::create(rig.port, CameraClass::Sdi, nullptr);
    rig.eeprom.clearTraces();
    access->readPage(0);
    // A one-page read of an eight-word family: enter, the ...2 command, the start page, a word
    // count of 7 for eight words (one less than the count), the ...8 command, eight ...9 word
    // reads, then exit.
    EXPECT_EQ(rig.eeprom.commandTrace(),
              Trace({enterLine(), "...2", "...3 00000000", "...5 00000007", "...8"}) + repeat("...9", 8) +
                  Trace({"...1"}));
}

TEST(HiddenModeTrace, WritePageOfA12MFamilyAndWordByteOrder)
{
    SerialRig rig(1024, 32);
    auto access = EEPROMAccess::create(rig.port, CameraClass::Sdi12M, nullptr);
    rig.eeprom.clearTraces();
    // The first four bytes 78 56 34 12 are sent as the word 12345678, so bytes go into words least
    // significant first.
    std::vector<uint8_t> page(128, 0);
    page[0] = 0x78;
    page[1] = 0x56;
    page[2] = 0x34;
    page[3] = 0x12;
    access->writePage(300, bufferOf(page), false);
    // Page 300 is sent as 0000012c. A page count of one is sent as 00000000. After the first word
    // come 31 zero words, the ...7 command and the exit. No read-back follows because confirmation
    // is off.
    EXPECT_EQ(rig.eeprom.commandTrace(),
              Trace({enterLine(), "...2", "...3 0000012c", "...4 00000000", "...6 12345678"}) +
                  repeat("...6 00000000", 31) + Trace({"...7", "...1"}));
    EXPECT_EQ(rig.eeprom.page(300), page);
}

TEST(HiddenModeTrace, WholeEepromRunsHitTheCountLimits)
{
    SerialRig rig(256, 8);
    auto access = EEPROMAccess::create(rig.port, CameraClass::CameraLink, nullptr);
    rig.eeprom.clearTraces();
    // A write of all 256 pages gets as far as the start page command and then fails the page count
    // check. The trace ends there, with no exit command.
    EXPECT_EQ(failureText([&] { access->writePages(0, 256, bufferOf(patternBytes(256 * 32, 1)), false); }),
              "setWritePageCount failed. Page count too large");
    EXPECT_EQ(rig.eeprom.commandTrace(), Trace({enterLine(), "...2", "...3 00000000"}));
    rig.eeprom.clearTraces();
    // A read of all 256 pages, 2048 words, fails the word count check at the same point.
    EXPECT_EQ(failureText([&] { access->readPages(0, 256); }), "setReadDwordCount failed. Count too large");
    EXPECT_EQ(rig.eeprom.commandTrace(), Trace({enterLine(), "...2", "...3 00000000"}));
    EXPECT_EQ(rig.eeprom.totalWriteCount(), 0u);
}

TEST(HiddenModeTrace, TwoPageBufferWritesOnePageButCannotBeConfirmed)
{
    SerialRig rig(256, 8);
    auto access = EEPROMAccess::create(rig.port, CameraClass::Sdi, nullptr);
    const auto two = patternBytes(64, 7);
    // writePage with a 64-byte buffer stores only the first 32 bytes, on page 9, and leaves page
    // 10 untouched. The read-back still reports the write as not confirmed.
    EXPECT_EQ(failureText([&] { access->writePage(9, bufferOf(two), true); }),
              "Writing EEPROM page 9 failed. Write not confirmed");
    EXPECT_EQ(rig.eeprom.page(9), std::vector<uint8_t>(two.begin(), two.begin() + 32));
    EXPECT_EQ(rig.eeprom.writeCount(10), 0u);
}

TEST(SimulatedEeprom, TakesTheGeometryOfTheCameraModel)
{
    // The simulated EEPROM's size follows the model in the identity. The 4K model gets 1024 pages
    // and the 2K model 256. Each is checked by writing its last page.
    for (auto [model, cameraClass, pages] :
         {std::tuple<const char*, CameraClass, unsigned>{QuarnCommon::Constants::kModelSdi4K,
                                                         CameraClass::Sdi12M, 1024},
          {QuarnCommon::Constants::kModelSdi2K, CameraClass::Sdi, 256}}) {
        CamSim::Identity identity;
        identity.model = model;
        SerialRig rig(identity);
        auto access = EEPROMAccess::create(rig.port, cameraClass, nullptr);
        const auto page = patternBytes(access->pageSizeInBytes(), 3);
        access->writePage(pages - 1, bufferOf(page), true);
        EXPECT_EQ(rig.eeprom.pageCount(), pages) << model;
        EXPECT_EQ(rig.eeprom.page(pages - 1), page) << model;
    }
}

TEST(HardwareVersion, CameraLink12MLayoutFollowsTheHvrAnswer)
{
    struct Case
    {
        // version, pages and start are the expected hardware version and bad pixel layout. read is
        // whether the answer counts as read.
        const char* answer; // nullptr: the camera rejects "hvr"
        unsigned version;
        unsigned pages;
        unsigned start;
        bool read;
    };
    // "2" and "1" are read as versions 2 and 1. "zz" is not a number: it gives version 0 but keeps
    // the 16-page layout at page 67, and counts as unread. A rejected query gives version 1 with 8
    // pages at page 75. Capacity is 32 entries per bad pixel page, for example 16 × 32 = 512.
    for (const Case& c : {Case{"2", 2, 16, 67, true}, Case{"1", 1, 8, 75, true}, Case{"zz", 0, 16, 67, false},
                          Case{nullptr, 1, 8, 75, false}}) {
        CamSim::Identity identity;
        if (c.answer)
            identity.hardware = c.answer;
        SerialRig rig(identity);
        LogCapture log;
        if (!c.answer)
            rig.camera->updateFaults([](CamSim::Faults& f) { f.reject.insert("hvr"); });

        auto access = EEPROMAccess::create(rig.port, CameraClass::CameraLink12M, nullptr);
        auto& cl = dynamic_cast<QuarnCommon::EEPROMAccessCameraLink12M&>(*access);
        const std::string label = c.answer ? c.answer : "rejected";
        EXPECT_EQ(cl.hardwareVersion(), c.version) << label;
        EXPECT_EQ(cl.badPixelPages(), c.pages) << label;
        EXPECT_EQ(cl.badPixelStartPage(), c.start) << label;
        EXPECT_EQ(cl.badPixelCapacity(), c.pages * 32) << label;
        EXPECT_EQ(cl.hardwareVersionRead(), c.read) << label;

        // A level 6 record appears exactly when the version was not read.
        bool warned = false;
        for (const auto& record : log.records())
            warned = warned || record.level == 6;
        EXPECT_EQ(warned, !c.read) << label;
        // failureText gives "(no failure)" when the action does not throw. requireHardwareVersion
        // succeeds exactly when the version was read.
        EXPECT_EQ(failureText([&] {
                      cl.requireHardwareVersion(QStringLiteral("Writing the bad pixel map"));
                  }) == "(no failure)",
                  c.read)
            << label;
    }
}

TEST(HardwareVersion, AnyFailureOfTheQueryCountsAsVersionOne)
{
    // Failures that are not the port's own exception type: an allocation
    // failure, a standard error, and something that is no exception class.
    struct FailingQueryPort : EepromTest::RegisterPort
    {
        using RegisterPort::RegisterPort;
        // sendCommand runs failure for every command, so the hardware version query fails with
        // each kind of exception.
        std::function<void()> failure;
        bool sendCommand(const QString&, QString*, bool) override
        {
            failure();
            return true;
        }
    };
    const std::pair<const char*, std::function<void()>> failures[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }},
        {"runtime_error", [] { throw std::runtime_error("line lost"); }},
        {"int", [] { throw 7; }},
    };
    // One EEPROM is shared by the ports made in the loop, and each case gets a new port.
    CamSim::SimEeprom eeprom;
    for (const auto& [name, failure] : failures) {
        auto port = std::make_shared<FailingQueryPort>(eeprom, QuarnCommon::InterfaceType::CameraLink);
        port->failure = failure;
        LogCapture log;
        std::shared_ptr<EEPROMAccess> access;
        // The factory does not pass on any of these failures, even a thrown int.
        ASSERT_NO_THROW(access = EEPROMAccess::create(port, CameraClass::CameraLink12M, nullptr)) << name;
        auto& cl = dynamic_cast<QuarnCommon::EEPROMAccessCameraLink12M&>(*access);
        EXPECT_EQ(cl.hardwareVersion(), 1u) << name;
        EXPECT_EQ(cl.badPixelStartPage(), 75u) << name;
        EXPECT_FALSE(cl.hardwareVersionRead()) << name;
        const auto records = log.records();
        // Each failure logs exactly one record, at level 6.
        ASSERT_EQ(records.size(), 1u) << name;
        EXPECT_EQ(records[0].level, 6) << name;
    }
}

TEST(StatusBar, TextsShowOnTheStatusBarOnly)
{
    QStatusBar bar;
    SerialRig rig(256, 8);
    // Passing a status bar to the factory makes the operations show their texts on it.
    auto access = EEPROMAccess::create(rig.port, CameraClass::Sdi, &bar);
    access->readSerialNumber();
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("Reading EEPROM ... Serial number"));
    access->readVersion();
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("Reading EEPROM ... Version"));
    access->resetSerialNumber(QStringLiteral("12"));
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("Updating EEPROM ... Reseting serial number"));
    // resetUserSetNames shows no text of its own, so the message from resetSerialNumber is still
    // there.
    access->resetUserSetNames();
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("Updating EEPROM ... Reseting serial number"));
}
