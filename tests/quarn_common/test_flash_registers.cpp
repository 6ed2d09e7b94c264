// Flash writes on a CoaXPress camera: page data and page number go to the
// camera's flash window registers, flash access is opened and closed through
// its access register. The camera is the simulated camera's register model,
// reached in process.

#include "Common/common/buffer.h"
#include "Common/common/general_exception.h"
#include "quarn_common/flash_access.h"
#include "quarn_common/quarn_constants.h"
#include "tests/quarn_common/scratch_tree.h"
#include "tests/sim/sim_flash.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace QuarnCommon;

namespace {

// A CoaXPress port whose register reads and writes reach the simulated
// camera's flash window; it also records every register write.
class RegisterPort : public CameraPort
{
public:
    // Fills the base port's name, model and serial number. `make` hands that serial number to the
    // factory through getSerialNumber().
    RegisterPort(CamSim::SimFlash& flash, const QString& model) : flash(flash)
    {
        portName = QStringLiteral("cxp0");
        modelName = model;
        serialNumber = QStringLiteral("CXP0001");
    }

    // One entry per register write, kept in call order. The tests index into `writes` to check the
    // sequence: guard word first, then a data write and a page-number write for each page, then 0
    // to the access register.
    struct Write
    {
        unsigned address;
        std::vector<unsigned char> bytes;
    };
    std::vector<Write> writes;
    // When set, every read returns its first byte with bit 0 flipped, whatever the address. This
    // lets a test make an access-register read-back differ from what was written.
    bool corruptAccessReadBack = false;

    OutputFormatList getOutputFormats() override { return {}; }
    void flush() override {}
    InterfaceType getInterfaceType() override { return InterfaceType::CoaXPress; }
    // This port reaches the camera only through register writes. A text command goes to `fail`
    // with the port's name in the message.
    void writeString(const QString&) override { fail(portName + " : Function not supported"); }

    // The write is recorded before it is forwarded, so a write the model refuses still shows up in
    // `writes`. The address is formatted as hex after a literal "0x". For example, 4 bytes at 4096
    // give "Failed to write 4 byte(s) at address 0x1000."
    void write(const char* data, unsigned length, unsigned address) override
    {
        writes.push_back({address, {data, data + length}});
        if (!flash.writeRegister(address, data, length))
            fail(QString("GenTL: Failed to write %1 byte(s) at address 0x%2.")
                     .arg(length)
                     .arg(address, 0, 16));
    }

    // The middle parameter is ignored. The buffer holds exactly `length` bytes filled by the
    // model, and the corruption flag is applied after a successful read.
    std::shared_ptr<Common::Buffer> read(unsigned length, unsigned, unsigned address) override
    {
        auto buffer = std::make_shared<Common::Buffer>(length);
        if (!flash.readRegister(address, buffer->data(), length))
            fail(
                QString("GenTL: Failed to read %1 byte(s) at address 0x%2.").arg(length).arg(address, 0, 16));
        if (corruptAccessReadBack)
            buffer->data()[0] ^= 1;
        return buffer;
    }

private:
    // This is a reference to the fixture's model, which must outlive the port. In CxpFlash, `sim`
    // is declared before `port`, so it is destroyed after the port.
    CamSim::SimFlash& flash;
};

// Reads the first four bytes in host byte order. The vector must hold at least four bytes.
quint32 word(const std::vector<unsigned char>& bytes)
{
    quint32 value = 0;
    std::memcpy(&value, bytes.data(), 4);
    return value;
}

// Byte i is (i * 7 + 3) truncated to a char. For example, i = 0 gives 3, i = 1 gives 10 and i = 37
// gives 262, which is 6. Because 7 is odd, the sequence repeats every 256 bytes.
std::vector<char> pattern(std::size_t size)
{
    std::vector<char> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * 7 + 3);
    return data;
}

// Each `make` resizes the shared model's pages and replaces both the port and the flash object. A
// test that calls it twice therefore sees only the newest port's `writes`.
struct CxpFlash : ::testing::Test
{
    CamSim::SimFlash sim{528};
    std::shared_ptr<RegisterPort> port;
    std::shared_ptr<FlashAccess> flash;

    void make(const char* model, unsigned simPageSize)
    {
        sim.setPageSize(simPageSize);
        port = std::make_shared<RegisterPort>(sim, QString::fromLatin1(model));
        flash = FlashAccess::create(port, QString::fromLatin1(model), port->getSerialNumber(), 5, nullptr);
    }
};

} // namespace

// A frame is the page plus 8 bytes: 528 gives 536 and 256 gives 264. The Camera Link 12M model
// gets an Atmel chip with 256-byte pages and no LUT area.
TEST_F(CxpFlash, FactoryChoosesTheChipByModel)
{
    make(Constants::kModelCxp2M, 528);
    auto atmel = std::dynamic_pointer_cast<AtmelFlash>(flash);
    ASSERT_TRUE(atmel);
    EXPECT_EQ(atmel->getPageSize(), 528u);
    EXPECT_EQ(atmel->getFrameSize(), 536u);
    EXPECT_EQ(atmel->getLutStartPage(), 3584u);

    make(Constants::kModelCxp12M, 256);
    EXPECT_TRUE(std::dynamic_pointer_cast<SpansionFlash>(flash));
    EXPECT_FALSE(flash->supportsLuts());

    make(Constants::kModelCameraLink12M, 256);
    atmel = std::dynamic_pointer_cast<AtmelFlash>(flash);
    ASSERT_TRUE(atmel);
    EXPECT_EQ(atmel->getPageSize(), 256u);
    EXPECT_EQ(atmel->getFrameSize(), 264u);
    EXPECT_THROW(atmel->getLutStartPage(), Common::GeneralException);

    // The unknown model is checked against the last port made. Neither the failed creation nor any
    // of the successful ones wrote a register.
    EXPECT_THROW(FlashAccess::create(port, "Quarn XYZ", "1", 0, nullptr), Common::GeneralException);
    EXPECT_TRUE(port->writes.empty());
}

TEST_F(CxpFlash, AccessRegisterIsWrittenOnceAndCheckedByReadBack)
{
    make(Constants::kModelCxp2M, 528);
    flash->enableFlashAccess(false);
    EXPECT_TRUE(port->writes.empty()) << "disabling a new object sends nothing";

    // The second enable finds access already open and writes nothing. That is why exactly one
    // write is recorded.
    flash->enableFlashAccess(true);
    flash->enableFlashAccess(true);
    ASSERT_EQ(port->writes.size(), 1u);
    EXPECT_EQ(port->writes[0].address, flashAccessRegister);
    EXPECT_EQ(word(port->writes[0].bytes), Constants::kFlashAccessGuardWord);
    EXPECT_TRUE(flash->isAccessEnabled());
    EXPECT_TRUE(sim.accessEnabled());

    // The disable's read-back now differs from the 0 written. The object keeps reporting access as
    // open.
    port->corruptAccessReadBack = true;
    try {
        flash->enableFlashAccess(false);
        FAIL() << "a read-back that differs must fail";
    } catch (const Common::GeneralException& e) {
        EXPECT_STREQ(e.message(), "Failed to enable/disable Flash access.");
    }
    EXPECT_TRUE(flash->isAccessEnabled()) << "a failed change keeps the state";
}

TEST_F(CxpFlash, FpgaPagesAreNumberedByRecordIndex)
{
    // With two 536-byte records, the expected writes are: [0] guard, [1] page 0 data, [2] number
    // 0, [3] page 1 data, [4] number 1, [5] 0.
    make(Constants::kModelCxp2M, 528);
    // Two records whose own page numbers and CRCs are nonsense: on CoaXPress
    // only their data parts count.
    std::vector<char> records = pattern(2 * 536);
    std::vector<unsigned> progress;
    flash->writeFpgaFile(records.data(), 2, [&](unsigned n) { progress.push_back(n); });

    EXPECT_EQ(sim.acceptedPages(), (std::vector<std::uint32_t>{0, 1}));
    for (unsigned i = 0; i < 2; ++i) {
        const auto page = sim.page(i);
        ASSERT_TRUE(page);
        // Only bytes 4 to 531 of each record reach the page. On this link, the page number comes
        // from the record's index, not from its first four bytes.
        EXPECT_EQ(0, std::memcmp(page->data(), records.data() + i * 536 + 4, 528));
    }
    EXPECT_EQ(progress, (std::vector<unsigned>{1, 2}));
    EXPECT_FALSE(flash->isAccessEnabled());
    EXPECT_FALSE(sim.accessEnabled());

    // Guard word, then data and number per page, then 0.
    ASSERT_EQ(port->writes.size(), 6u);
    EXPECT_EQ(port->writes[1].address, flashPageDataRegister);
    EXPECT_EQ(port->writes[1].bytes.size(), 528u);
    EXPECT_EQ(port->writes[2].address, flashPageNumberRegister);
    EXPECT_EQ(word(port->writes[4].bytes), 1u);
    EXPECT_EQ(word(port->writes[5].bytes), 0u);
}

TEST_F(CxpFlash, RawFrameFlagIsIgnoredOnCoaXPress)
{
    make(Constants::kModelCxp2M, 528);
    auto atmel = std::dynamic_pointer_cast<AtmelFlash>(flash);
    std::vector<char> data = pattern(536);
    atmel->enableFlashAccess(true);
    // Even with the raw-frame flag, the first 528 bytes of the buffer become page 77's data,
    // starting at offset 0 rather than 4. Access is opened by hand first, because writePage alone
    // is called.
    atmel->writePage(77, data.data(), true);
    const auto page = sim.page(77);
    ASSERT_TRUE(page);
    EXPECT_EQ(0, std::memcmp(page->data(), data.data(), 528));
}

TEST_F(CxpFlash, SpansionXmlFillsTheTopPagesAndRefusesMore)
{
    make(Constants::kModelCxp12M, 256);
    // xmlMaxBytes is 131072, which is 512 pages of 256 bytes. One byte more must be refused before
    // any page is written.
    std::vector<char> xml = pattern(SpansionFlash::xmlMaxBytes + 1);
    try {
        flash->writeXmlFile(xml.data(), unsigned(xml.size()), {});
        FAIL() << "one byte over the limit must fail";
    } catch (const Common::GeneralException& e) {
        EXPECT_STREQ(e.message(), "The XML file is too big. Maximum size: \"131072. File size: 131073");
    }
    EXPECT_TRUE(sim.acceptedPages().empty());
    EXPECT_FALSE(flash->isAccessEnabled());
    EXPECT_FALSE(sim.accessEnabled()) << "the access register is reset after the failure";

    unsigned calls = 0;
    flash->writeXmlFile(xml.data(), SpansionFlash::xmlMaxBytes, [&](unsigned) { ++calls; });
    const auto pages = sim.acceptedPages();
    ASSERT_EQ(pages.size(), 512u);
    // The 512 pages fill the top of the page-number space, 0xFE00 to 0xFFFF. The last page holds
    // bytes 130816 to 131071.
    EXPECT_EQ(pages.front(), 0xFE00u);
    EXPECT_EQ(pages.back(), 0xFFFFu);
    EXPECT_EQ(calls, 512u);
    EXPECT_EQ(0, std::memcmp(sim.page(0xFFFF)->data(), xml.data() + 511 * 256, 256));
}

TEST_F(CxpFlash, SpansionDefaultsOnlyForCoaXPress12M)
{
    make(Constants::kModelCxp12M, 256);
    // The same chip class on a camera of another class cannot hold defaults;
    // it is refused before any register is touched.
    SpansionFlash wrongClass(port, Constants::kModelCameraLink12M, "1", 0, nullptr);
    try {
        wrongClass.initializeDefaults();
        FAIL();
    } catch (const Common::GeneralException& e) {
        EXPECT_STREQ(e.message(), "Spansion Flash not present in camera model \"Quarn CL-12M\"");
    }
    EXPECT_TRUE(port->writes.empty());
}

TEST_F(CxpFlash, DefaultsOfACoaXPress12MCameraAreItsXmlDescription)
{
    TestSupport::ScratchTree tree;
    make(Constants::kModelCxp12M, 256);
    // initializeDefaults picks up this file from the scratch tree. The model's spaces become
    // underscores in the file name.
    const QString file =
        tree.path("work/xml/Norvale_" + QString(Constants::kModelCxp12M).replace(' ', '_') + "_v01.xml");
    auto writeFile = [&](const std::vector<char>& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.data(), qint64(bytes.size()));
    };

    const auto xml = pattern(700);
    writeFile(xml);
    flash->initializeDefaults();
    // 700 bytes take three 256-byte pages: 256, 256 and 188 bytes. The last page is compared over
    // its 188 data bytes only.
    EXPECT_EQ(sim.acceptedPages(), (std::vector<std::uint32_t>{0xFE00, 0xFE01, 0xFE02}));
    EXPECT_EQ(0, std::memcmp(sim.page(0xFE02)->data(), xml.data() + 512, 188));

    sim.clear();
    writeFile(pattern(SpansionFlash::xmlMaxBytes + 1));
    try {
        flash->initializeDefaults();
        ADD_FAILURE() << "a description over the chip's limit must fail";
    } catch (const Common::GeneralException& e) {
        EXPECT_STREQ(e.message(), "The XML file is too big. Maximum size: \"131072. File size: 131073");
    }
    EXPECT_TRUE(sim.acceptedPages().empty());

    // A 12M-family camera on another link keeps no defaults in its flash.
    make(Constants::kModelCameraLink12M, 256);
    // The port from this second `make` is new and empty. Any register write by initializeDefaults
    // would show here.
    flash->initializeDefaults();
    EXPECT_TRUE(port->writes.empty());

}

TEST_F(CxpFlash, OneLutThroughTheRegisterWindow)
{
    make(Constants::kModelCxp2M, 528);
    std::vector<quint16> table(1024);
    for (unsigned i = 0; i < 1024; ++i)
        table[i] = static_cast<quint16>(1023 - i);
    // LUT n starts at 3584 + (n - 1) * 4, so LUT 2 takes pages 3588 to 3591. Its 1024 entries of 2
    // bytes fill 2048 of the 2112 bytes, and the last 32 of the 1056 entries stay 0.
    flash->writeLut(2, table.data());

    EXPECT_EQ(sim.acceptedPages(), (std::vector<std::uint32_t>{3588, 3589, 3590, 3591}));
    std::vector<std::uint16_t> expected(table.begin(), table.end());
    expected.resize(4 * 264, 0);
    EXPECT_EQ(sim.entries16(3588, 4), expected);
    // Guard word, four pages of data and number, then 0.
    ASSERT_EQ(port->writes.size(), 10u);
    EXPECT_EQ(port->writes.front().address, flashAccessRegister);
    EXPECT_EQ(word(port->writes.front().bytes), Constants::kFlashAccessGuardWord);
    EXPECT_EQ(port->writes.back().address, flashAccessRegister);
    EXPECT_EQ(word(port->writes.back().bytes), 0u);
    // Writes 1 to 8 alternate data and page number, so index 8 is the fourth page's number.
    EXPECT_EQ(word(port->writes[8].bytes), 3591u);
    EXPECT_FALSE(sim.accessEnabled());

    // A number outside 1 to 4 is refused before flash access is opened.
    port->writes.clear();
    try {
        flash->writeLut(5, table.data());
        FAIL() << "LUT 5 does not exist";
    } catch (const Common::GeneralException& e) {
        EXPECT_STREQ(e.message(), "Invalid lut number (5)");
    }
    EXPECT_TRUE(port->writes.empty());
}

TEST_F(CxpFlash, DefaultsAreTheXmlDescriptionThenTheLuts)
{
    TestSupport::ScratchTree tree;
    for (unsigned n = 1; n <= 4; ++n)
        tree.writeLut(n, "flat", std::vector<std::uint16_t>(1024, std::uint16_t(n)));
    const QString file =
        tree.path("work/xml/Norvale_" + QString(Constants::kModelCxp2M).replace(' ', '_') + "_v02.xml");
    auto writeFile = [&](const std::vector<char>& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.data(), qint64(bytes.size()));
    };

    make(Constants::kModelCxp2M, 528);
    writeFile(pattern(1000));
    // 1000 bytes take two 528-byte pages at 3072 and 3073. All four LUTs then follow at 3584 to
    // 3599, and LUT 4 begins at 3596.
    flash->initializeDefaults();
    std::vector<std::uint32_t> pages = {3072, 3073};
    for (std::uint32_t p = 3584; p < 3600; ++p)
        pages.push_back(p);
    EXPECT_EQ(sim.acceptedPages(), pages);
    EXPECT_EQ(sim.entries16(3596, 1).front(), 4u);
    EXPECT_FALSE(sim.accessEnabled());

    // A description over the chip's limit stops the sequence before the LUTs.
    sim.clear();
    // 135169 is one byte over 256 pages of 528. The XML fails first, so no LUT page is written
    // either.
    writeFile(pattern(135169));
    try {
        flash->initializeDefaults();
        ADD_FAILURE() << "a description over the chip's limit must fail";
    } catch (const Common::GeneralException& e) {
        EXPECT_STREQ(e.message(), "The XML file is too big. Maximum size: \"135168. File size: 135169");
    }
    EXPECT_TRUE(sim.acceptedPages().empty());

}
