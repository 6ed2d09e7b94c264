// The CoaXPress families over the simulated camera's EEPROM register window.

#include "Common/common/general_exception.h"
#include "quarn_common/eeprom_access.h"
#include "quarn_common/eeprom_access_cxp.h"
#include "quarn_common/eeprom_access_cxp_12m.h"
#include "quarn_common/quarn_constants.h"
#include "tests/quarn_common/test_eeprom_support.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace EepromTest;
using QuarnCommon::CameraClass;
using QuarnCommon::EEPROMAccess;
using QuarnCommon::InterfaceType;
using Access = CamSim::SimEeprom::RegisterAccess;

namespace {

// Returns the four bytes of value, least significant first: word(0x01020304) gives {04, 03, 02,
// 01}, the order in which describe prints them.
std::vector<uint8_t> word(uint32_t value)
{
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

// One register access as the trace shows it: "W 80000004 05000100" or "R 80000008".
std::string describe(const Access& access)
{
    // Has room for the letter, a space, eight hex digits and the terminator.
    char head[16];
    std::snprintf(head, sizeof head, "%c %08x", access.write ? 'W' : 'R', access.address);
    std::string text = head;
    // Four-byte writes show their bytes in the order sent. Writes of any other length show only
    // their length, and reads show only the address.
    if (access.write && access.bytes.size() == 4) {
        text += ' ';
        for (uint8_t b : access.bytes) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", b);
            text += hex;
        }
    } else if (access.write) {
        text += " data[" + std::to_string(access.bytes.size()) + "]";
    }
    return text;
}

// Gives one line per recorded register access, in the order the model received them.
std::vector<std::string> trace(const CamSim::SimEeprom& eeprom)
{
    std::vector<std::string> lines;
    for (const Access& access : eeprom.registerTrace())
        lines.push_back(describe(access));
    return lines;
}

// Gives the trace line for writing the enable word to the access register, so expected traces need
// not spell out the constant.
std::string enableBytes()
{
    return describe(
        {true, CamSim::SimEeprom::accessRegister, word(QuarnCommon::Constants::kEepromEnableWord)});
}

// One CoaXPress family: its camera class and its EEPROM geometry in pages and 32-bit words per
// page.
struct Family
{
    CameraClass cameraClass;
    unsigned pageCount;
    unsigned dwords;
};

class RegisterWindow : public ::testing::TestWithParam<Family>
{
protected:
    // The geometry is set before the access object is created over the port. The page size is four
    // bytes per word: 32 for Cxp, 128 for Cxp12M.
    void SetUp() override
    {
        eeprom.setGeometry(GetParam().pageCount, GetParam().dwords);
        port = std::make_shared<RegisterPort>(eeprom, InterfaceType::CoaXPress);
        access = EEPROMAccess::create(port, GetParam().cameraClass, nullptr);
        pageSize = GetParam().dwords * 4;
    }

    // Declared first, so it is built before the EEPROM objects and destroyed after them, capturing
    // their log output. eeprom is declared before port, which refers to it, so it outlives both
    // the port and the access object.
    LogCapture log;
    CamSim::SimEeprom eeprom;
    std::shared_ptr<RegisterPort> port;
    std::shared_ptr<EEPROMAccess> access;
    unsigned pageSize = 0;
};

} // namespace

TEST_P(RegisterWindow, PagesAndRunsLandByteForByte)
{
    // The page and the run use different pattern seeds, so reading one back in place of the other
    // would not compare equal.
    const auto single = patternBytes(pageSize, 1);
    access->writePage(7, bufferOf(single), true);
    EXPECT_EQ(eeprom.page(7), single);
    EXPECT_EQ(eeprom.writeCount(7), 1u);

    const auto run = patternBytes(3 * pageSize, 2);
    access->writePages(20, 3, bufferOf(run), true);
    EXPECT_EQ(eeprom.pages(20, 3), run);
    EXPECT_EQ(bytesOf(*access->readPages(20, 3)), run);
    EXPECT_EQ(bytesOf(*access->readPage(7)), single);
    // The model's window is closed again after every transfer.
    EXPECT_FALSE(eeprom.windowOpen());

    // The register path has no count limit: the whole EEPROM in one run.
    const auto all = patternBytes(size_t(GetParam().pageCount) * pageSize, 3);
    access->writePages(0, GetParam().pageCount, bufferOf(all), true);
    EXPECT_EQ(eeprom.pages(0, GetParam().pageCount), all);
}

TEST_P(RegisterWindow, StoredPageReadingBackWrongFailsVerification)
{
    // Every store of page 5 reads back wrong. Both the single page and the run 3 to 5, which
    // contains it, fail verification, and the message names the page or page range.
    eeprom.corruptPageOnStore(5);
    EXPECT_EQ(failureText([&] { access->writePage(5, bufferOf(patternBytes(pageSize, 2)), true); }),
              "Writing EEPROM page 5 failed. Write not confirmed");
    EXPECT_EQ(failureText([&] { access->writePages(3, 3, bufferOf(patternBytes(3 * pageSize, 2)), true); }),
              "Writing EEPROM pages 3 to 5 failed. Write not confirmed");
    // Once the faults are cleared, the same run is stored and verified.
    eeprom.clearFaults();
    const auto run = patternBytes(3 * pageSize, 3);
    access->writePages(3, 3, bufferOf(run), true);
    EXPECT_EQ(eeprom.pages(3, 3), run);
}

TEST_P(RegisterWindow, SerialNumberVersionAndUserSetNames)
{
    // Serial 0xBEEF is in bytes 0 to 3 and the version byte is 5; readVersion reports 6 for this
    // page.
    const auto page0 = pageZero(pageSize, 0xBEEF, 5);
    eeprom.setPage(0, page0);
    EXPECT_EQ(access->readSerialNumber(), QStringLiteral("0000BEEF"));
    EXPECT_EQ(access->readVersion(), 6);

    // The hex text "1a2b" is stored least significant byte first in bytes 0 and 1. Bytes 2 and 3
    // keep the zeros of 0xBEEF's upper half, and the rest of page 0 is unchanged.
    access->resetSerialNumber(QStringLiteral("1a2b"));
    auto expected = page0;
    expected[0] = 0x2B;
    expected[1] = 0x1A;
    EXPECT_EQ(eeprom.page(0), expected);

    // Eight consecutive pages from firstUserSetPage get "User Set 1" to "User Set 8", each
    // zero-padded to a full page.
    access->resetUserSetNames();
    for (unsigned n = 1; n <= 8; ++n) {
        const auto name = textPage("User Set " + std::to_string(n), pageSize);
        EXPECT_EQ(eeprom.page(access->firstUserSetPage() + n - 1), name) << n;
    }
}

TEST_P(RegisterWindow, LocalXmlLocationFillsItsRegion)
{
    // The region is 256 bytes in both families: 8 pages of 32 bytes, or 2 pages of 128.
    const unsigned start = access->localXmlStartPage();
    const unsigned pages = access->localXmlPageCount();
    ASSERT_EQ(pages * pageSize, 256u);
    // The page just past the region is filled with 0x5A, so any spill shows in its bytes or its
    // write count.
    const std::vector<uint8_t> untouched(pageSize, 0x5A);
    eeprom.setPage(start + pages, untouched);

    // 8000 is formatted as hex "1f40", giving "Local:a.xml;60000000;1f40?SchemaVersion=1.0.0",
    // which is 45 characters.
    const QString location = QStringLiteral("Local:%1;60000000;%2?SchemaVersion=1.0.0")
                                 .arg(QStringLiteral("a.xml"))
                                 .arg(8000, 0, 16);
    ASSERT_EQ(location.size(), 45);
    access->writeLocalXmlFileName(location);
    // The expected region is the Latin-1 bytes of the string, then zeros up to 256.
    std::vector<uint8_t> region(256, 0);
    const QByteArray bytes = location.toLatin1();
    std::copy(bytes.begin(), bytes.end(), region.begin());
    EXPECT_EQ(eeprom.pages(start, pages), region);
    EXPECT_EQ(eeprom.page(start + pages), untouched);
    EXPECT_EQ(eeprom.writeCount(start + pages), 0u);

    // 255 characters keep one zero byte; 256 fill the region; 257 are refused unsent.
    access->writeLocalXmlFileName(QString(255, QLatin1Char('x')));
    EXPECT_EQ(eeprom.pages(start, pages).back(), 0);
    access->writeLocalXmlFileName(QString(256, QLatin1Char('y')));
    EXPECT_EQ(eeprom.pages(start, pages), std::vector<uint8_t>(256, 'y'));
    // Clearing first lets the test show that the refused 257-character write sends no register
    // access at all.
    eeprom.clearTraces();
    EXPECT_EQ(failureText([&] { access->writeLocalXmlFileName(QString(257, QLatin1Char('z'))); }),
              "The local xml file string is too big. Maxiumum size: 256. Current size: 257.");
    EXPECT_TRUE(eeprom.registerTrace().empty());
    // An empty string zeroes the whole region.
    access->writeLocalXmlFileName(QString());
    EXPECT_EQ(eeprom.pages(start, pages), std::vector<uint8_t>(256, 0));
    // Nothing else of a firmware update touches these families.
    eeprom.clearTraces();
    access->setFirmwareUpdateFlag();
    EXPECT_TRUE(eeprom.registerTrace().empty());
}

// Cxp has 256 pages of 8 words and Cxp12M has 1024 pages of 32 words.
INSTANTIATE_TEST_SUITE_P(CoaXPressFamilies, RegisterWindow,
                         ::testing::Values(Family{CameraClass::Cxp, 256, 8},
                                           Family{CameraClass::Cxp12M, 1024, 32}));

TEST(RegisterWindowTrace, PageCommandsAndWindowSwitching)
{
    CamSim::SimEeprom eeprom;
    auto port = std::make_shared<RegisterPort>(eeprom, InterfaceType::CoaXPress);
    auto access = EEPROMAccess::create(port, CameraClass::Cxp, nullptr);

    // A read enables access and reads the access register. It then writes the page command, with
    // page number 05 in its first byte, and reads the data window. Finally it writes zero to the
    // access register and reads it back.
    access->readPage(5);
    EXPECT_EQ(trace(eeprom), (std::vector<std::string>{enableBytes(), "R 80000000", "W 80000004 05000000",
                                                       "R 80000008", "W 80000000 00000000", "R 80000000"}));
    eeprom.clearTraces();
    // A write puts the 32 data bytes into the window first and only then sends the command, whose
    // third byte differs from the read command's.
    access->writePage(5, bufferOf(patternBytes(32, 9)), false);
    EXPECT_EQ(trace(eeprom),
              (std::vector<std::string>{enableBytes(), "R 80000000", "W 80000008 data[32]",
                                        "W 80000004 05000100", "W 80000000 00000000", "R 80000000"}));

    // Runs of no pages never touch the camera.
    eeprom.clearTraces();
    EXPECT_EQ(access->readPages(10, 0)->size(), 0u);
    access->writePages(10, 0, bufferOf({}), true);
    EXPECT_TRUE(eeprom.registerTrace().empty());
}

TEST(RegisterWindowTrace, FailedTransferLeavesWindowOpenAndNextOneClosesIt)
{
    CamSim::SimEeprom eeprom;
    auto port = std::make_shared<RegisterPort>(eeprom, InterfaceType::CoaXPress);
    auto access = EEPROMAccess::create(port, CameraClass::Cxp, nullptr);
    auto* cxp = dynamic_cast<QuarnCommon::EEPROMAccessCxp*>(access.get());
    ASSERT_NE(cxp, nullptr);

    // Only the next access to the data window fails. The first read therefore throws, naming the
    // 32-byte read at 0x80000008, and access stays enabled with the window open.
    port->failNextAccessTo(CamSim::SimEeprom::dataWindow);
    EXPECT_EQ(failureText([&] { access->readPage(2); }),
              "GenTL: Failed to read 32 byte(s) at address 0x80000008.");
    EXPECT_TRUE(cxp->isEepromAccessEnabled());
    EXPECT_TRUE(eeprom.windowOpen());

    eeprom.clearTraces();
    // Because access is still enabled, the next read skips enabling and sends the page 3 command
    // directly; its closing steps then disable access.
    access->readPage(3);
    EXPECT_EQ(trace(eeprom), (std::vector<std::string>{"W 80000004 03000000", "R 80000008",
                                                       "W 80000000 00000000", "R 80000000"}));
    EXPECT_FALSE(cxp->isEepromAccessEnabled());
    EXPECT_FALSE(eeprom.windowOpen());
}

TEST(RegisterWindowTrace, AccessReadbackMismatchKeepsState)
{
    CamSim::SimEeprom eeprom;
    auto port = std::make_shared<RegisterPort>(eeprom, InterfaceType::CoaXPress);
    auto access = EEPROMAccess::create(port, CameraClass::Cxp12M, nullptr);
    auto* cxp = dynamic_cast<QuarnCommon::EEPROMAccessCxp12M*>(access.get());
    ASSERT_NE(cxp, nullptr);
    // The geometry is changed after the access object is created, and the read of page 0 below
    // still returns the 128 bytes of a 32-word page.
    eeprom.setGeometry(1024, 32);

    // The access register reads back a value other than the one written, so enabling fails and the
    // enabled state stays false. After clearFaults the same read succeeds.
    eeprom.overrideAccessReadback(0x12345678u);
    EXPECT_EQ(failureText([&] { access->readPage(0); }), "Failed to enable/disable EEPROM access.");
    EXPECT_FALSE(cxp->isEepromAccessEnabled());
    eeprom.clearFaults();
    EXPECT_EQ(access->readPage(0)->size(), 128u);
}

TEST(RegisterWindowTrace, OtherLinksAreRefused)
{
    CamSim::SimEeprom eeprom;
    // Type 0 is named "Camera Link" in the message, while 7 and -1 give an empty name.
    for (auto [type, name] : {std::pair<int, std::string>{0, "Camera Link"}, {7, ""}, {-1, ""}}) {
        auto port = std::make_shared<RegisterPort>(eeprom, static_cast<InterfaceType>(type));
        for (CameraClass cameraClass : {CameraClass::Cxp, CameraClass::Cxp12M}) {
            auto access = EEPROMAccess::create(port, cameraClass, nullptr);
            const std::string expected = "Unsupported port type \"" + name + "\"";
            EXPECT_EQ(failureText([&] { access->readPage(0); }), expected);
            EXPECT_EQ(failureText([&] { access->readPages(0, 2); }), expected);
            EXPECT_EQ(failureText([&] { access->writePage(0, bufferOf(patternBytes(128, 1)), false); }),
                      expected);
            EXPECT_EQ(failureText([&] { access->writePages(0, 1, bufferOf(patternBytes(128, 1)), false); }),
                      expected);
        }
    }
    // The refusal comes before any register access, for every type and both families.
    EXPECT_TRUE(eeprom.registerTrace().empty());
}
