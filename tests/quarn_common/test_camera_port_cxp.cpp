// The CoaXPress port over the real producer loader and the stand-in GenTL
// producer: opening and its checks, the register command channel, the GenTL
// transfer texts, acquisition commands, output formats and the GenApi port.

#include "Common/common/buffer.h"
#include "Common/common/general_exception.h"
#include "quarn_common/camera_port_cxp.h"
#include "quarn_common/eeprom_access.h"
#include "quarn_common/flash_access.h"
#include "tests/gentl/sim_producer_fixture.h"
#include "tests/sim/sim_cxp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstring>
#include <functional>

namespace {

using QuarnCommon::CameraPortCXP;
using TestSupport::EnvScope;
using TestSupport::OpenDevice;

// Camera file text for the simulated camera: a CoaXPress model, a serial in lower case and
// firmware version 5, which opens without failure. Tests append `key = value` lines to change how
// the simulated camera behaves.
const std::string kCamera =
    "[camera]\ninterface = coaxpress\nmodel = Quarn CXP-4M\nserial = 22d00001\nversion = 5\n";

// Each test starts a fresh producer, device and port through start(). The GenICam root and cache
// variables point at the fixture's folder, so descriptions are looked up and cached there. The
// helpers below reach the simulated camera's switches and stored pages through symbols exported by
// the same library the producer loaded.
struct CxpPortFixture : TestSupport::SimProducerFixture
{
    // root and cache are declared before the other members, so both variables are set before any
    // start() can open a port.
    CxpPortFixture()
        : root("GENICAM_ROOT_V2_4", folder.path().toStdString()),
          cache("GENICAM_CACHE_V2_4", folder.path().toStdString())
    {
    }

    // Loads the stand-in for `cameras` and opens the first device's port.
    void start(const std::string& cameras, const QString& producerVendor = "Norvale Inc",
               const QString& producerModel = "Quarn Sim Producer")
    {
        // Released in reverse order of creation: the port holds the producer and the device's port
        // handle, and the device was opened on the producer.
        port.reset();
        device.reset();
        producer.reset();
        // Dropping the cached description makes each start read the camera's identity again. The
        // vendor test then uses the file's absence to show that no identity was read.
        QDir(folder.path()).remove("Norvale_CXP_Sim.xml");
        writeCameras(cameras);
        producer = std::make_shared<GenTLProducer>(QUARN_SIM_CTI);
        device = std::make_unique<OpenDevice>(*producer, 0, 0);
        char url[256] = {};
        size_t size = sizeof url;
        // The return code is not checked here. url starts zeroed, and size passes in the buffer's
        // capacity.
        producer->GCGetPortURLInfo(device->port, 0, GenTL::URL_INFO_URL, nullptr, url, &size);
        // If the constructor throws, port stays null, because it was reset at the top. The refusal
        // test checks for that null.
        port = std::make_shared<CameraPortCXP>(producer, device->port, "CXP0", url, producerVendor,
                                               producerModel);
    }

    // Returns the message of a GeneralException thrown while opening, after checking its code is
    // 1. It returns the text "(no failure)" when opening succeeds, so a table can hold either
    // outcome as one string. Other exception types are not caught.
    std::string openFailure(const std::string& cameras)
    {
        try {
            start(cameras);
        } catch (const Common::GeneralException& e) {
            EXPECT_EQ(e.code(), 1);
            return e.message();
        }
        return "(no failure)";
    }

    // Same pattern as openFailure, for one sendCommand call. reply and dropCR are passed through
    // unchanged.
    std::string commandFailure(const QString& command, QString* reply = nullptr, bool dropCR = false)
    {
        try {
            port->sendCommand(command, reply, dropCR);
        } catch (const Common::GeneralException& e) {
            EXPECT_EQ(e.code(), 1);
            return e.message();
        }
        return "(no failure)";
    }

    // Returns false when the switch symbol cannot be found or the switch call returns false. That
    // is why callers wrap it in ASSERT_TRUE.
    bool hook(const char* key, const char* value)
    {
        // RTLD_NOLOAD only hands back the library that is already loaded, so the switch acts on
        // the same instance the producer uses. dlclose drops just the reference taken here.
        void* library = dlopen(QUARN_SIM_CTI, RTLD_NOW | RTLD_NOLOAD);
        auto change = reinterpret_cast<bool (*)(const char*, const char*, const char*)>(
            dlsym(library, "quarnSimGentlSwitch"));
        const bool done = change && change(device->deviceId.c_str(), key, value);
        dlclose(library);
        return done;
    }

    std::string lastLine()
    {
        void* library = dlopen(QUARN_SIM_CTI, RTLD_NOW | RTLD_NOLOAD);
        auto take =
            reinterpret_cast<size_t (*)(const char*, char*, size_t)>(dlsym(library, "quarnSimGentlLastLine"));
        // Twelve bytes are three 4-byte words, the length of one command line in the
        // CommandChannel rows.
        char words[12] = {};
        const size_t n = take ? take(device->deviceId.c_str(), words, sizeof words) : 0;
        dlclose(library);
        // Built with an explicit length, so zero padding bytes are kept and can be compared.
        return std::string(words, n);
    }

    // A stored page of the simulated camera, through the stand-in's hooks.
    std::string storedPage(const char* hook, uint32_t page, size_t size)
    {
        void* library = dlopen(QUARN_SIM_CTI, RTLD_NOW | RTLD_NOLOAD);
        // The buffer asks for size bytes and is cut to the count the hook returns. When the symbol
        // is not found, the count is zero and the result is an empty string.
        auto take = reinterpret_cast<size_t (*)(const char*, uint32_t, char*, size_t)>(dlsym(library, hook));
        std::string bytes(size, '\0');
        const size_t n = take ? take(device->deviceId.c_str(), page, bytes.data(), size) : 0;
        dlclose(library);
        bytes.resize(n);
        return bytes;
    }

    // The port and the device are let go explicitly before the producer member and the environment
    // scopes are destroyed.
    ~CxpPortFixture() override
    {
        port.reset();
        device.reset();
    }

    // Both variables are set for the fixture's lifetime. A row can override root with its own
    // inner EnvScope.
    EnvScope root;
    EnvScope cache;
    std::shared_ptr<GenTLProducer> producer;
    std::unique_ptr<OpenDevice> device;
    std::shared_ptr<CameraPortCXP> port;
};

TEST_F(CxpPortFixture, OpensANorvaleCoaXPressCameraAndReadsItsIdentity)
{
    start(kCamera);
    EXPECT_EQ(port->getModelName(), "Quarn CXP-4M");
    EXPECT_EQ(port->getSerialNumber(), "22D00001"); // upper case
    EXPECT_EQ(port->getFirmwareVersion(), 5u);
    EXPECT_EQ(port->getDeviceVendorName(), "Norvale Inc");
    EXPECT_EQ(port->getInterfaceType(), QuarnCommon::InterfaceType::CoaXPress);
    // With a supported vendor, model and firmware, the port reports itself synchronized and
    // read-write.
    EXPECT_TRUE(port->synchronize());
    EXPECT_EQ(port->GetAccessMode(), GenApi::RW);

    // Each toggle issues exactly one acquisition command, so each counter reads 1 after one start
    // and one stop.
    port->setAcquisitionEnabled(true);
    port->setAcquisitionEnabled(false);
    EXPECT_EQ(counter(QUARN_SIM_CTI, device->deviceId, "AcquisitionStart"), 1);
    EXPECT_EQ(counter(QUARN_SIM_CTI, device->deviceId, "AcquisitionStop"), 1);

    // The GenApi port reverses each word's bytes only when asked to.
    char plain[8] = {};
    char swapped[8] = {};
    // The first read is without swapping. The second read, with swapping on, returns the same 8
    // bytes as two 4-byte words, each back to front.
    port->Read(plain, 0x2000, 8);
    EXPECT_EQ(std::string(plain, 8), std::string("Norvale ", 8));
    port->setSwapEndianess(GenApi::Yes);
    EXPECT_EQ(port->GetSwapEndianess(), GenApi::Yes);
    port->Read(swapped, 0x2000, 8);
    EXPECT_EQ(std::string(swapped, 8), std::string("vroN ela", 8));
    // and a word written through it lands reversed.
    const uint32_t word = 0x04030201;
    // Worked example: on a little-endian host, 0x04030201 is the bytes 01 02 03 04. With swapping
    // on they are stored as 04 03 02 01, so the raw read() afterwards gives 0x01020304.
    port->Write(&word, 0x70000000, 4);
    // Swapping is switched off again, so the check sees the stored bytes as they are.
    port->setSwapEndianess(GenApi::No);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(port->read(4, 1000, 0x70000000)->data()), 0x01020304u);

    // This port refuses string writes, and the message carries the port name "CXP0" as its prefix.
    try {
        port->writeString("x");
        ADD_FAILURE();
    } catch (const Common::GeneralException& e) {
        EXPECT_STREQ(e.message(), "CXP0 : Function not supported");
    }
}

TEST_F(CxpPortFixture, RefusesWhatItMustNotOpen)
{
    // Used by the last row as the GenICam root: a path that is not a GenICam folder gives the "not
    // properly installed" failure.
    const std::string file = folder.path().toStdString() + "/cameras.conf";
    struct Row
    {
        std::string cameras;
        // std::nullopt takes the root variable away for that row, and the port reports GenICam as
        // not installed.
        std::optional<std::string> root;
        std::string failure;
    };
    // Rows in order: another vendor; the expected vendor name in lower case, which is refused
    // because the comparison is case-sensitive; a non-CoaXPress model; firmware version 4, which
    // lacks sendCommand (version 5 opens); and the two installation faults.
    const Row rows[] = {
        {kCamera + "gentl.device_vendor = Acme\n", folder.path().toStdString(),
         "CXP0 : Found camera from other vendor \"Acme\""},
        {kCamera + "gentl.device_vendor = norvale inc\n", folder.path().toStdString(),
         "CXP0 : Found camera from other vendor \"norvale inc\""},
        {"[camera]\ninterface = coaxpress\nmodel = Quarn SDI-2K\n", folder.path().toStdString(),
         "CXP0 : Unexpectedly found non-CoaXPress Norvale camera \"Quarn SDI-2K\""},
        {"[camera]\ninterface = coaxpress\nmodel = Quarn CXP-4M\nserial = 22D00002\nversion = 4\n",
         folder.path().toStdString(),
         "CXP0 : Camera \"Quarn CXP-4M 22D00002\" was ignored because it's firmware does not support the "
         "\"sendCommand\" feature"},
        {kCamera, std::nullopt, "CXP0 : GenICam 2.4 not installed"},
        {kCamera, file, "CXP0 : GenICam 2.4 not properly installed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failure);
        // The row's root replaces the fixture's root only until the end of this iteration.
        EnvScope scope("GENICAM_ROOT_V2_4", row.root);
        EXPECT_EQ(openFailure(row.cameras), row.failure);
        EXPECT_EQ(port, nullptr);
    }
}

TEST_F(CxpPortFixture, AnotherVendorsCameraIsLeftBeforeTheRestOfItsIdentityIsRead)
{
    // Before, all four identity features were read first: this camera's
    // model name, which does not read, failed the opening in its place.
    EXPECT_EQ(
        openFailure(kCamera + "gentl.device_vendor = Acme\ngentl.description_fault = unreadable_model\n"),
        "CXP0 : Found camera from other vendor \"Acme\"");
    // No captured log record may name address 0x3000, so the opening stopped at the vendor check
    // without any access logged there.
    for (const auto& record : log.capture->taken())
        EXPECT_EQ(record.text.find("0x3000"), std::string::npos) << record.text;
    // Its identity was not read: its description is not cached.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("Norvale_CXP_Sim.xml")));
}

TEST_F(CxpPortFixture, RegistersOutsideThe32BitSpaceFailWhenReached)
{
    // Before, the address was cut to its low 32 bits: a description's
    // register at 4 GiB read the camera's register 0.
    start(kCamera);
    char bytes[8] = {};
    // Worked example: the first row starts past 32 bits. The second starts at 0xFFFFFFFC and, with
    // 8 bytes, ends at 0x100000004, so a read that merely runs past the 32-bit space also fails.
    const struct
    {
        int64_t address;
        int64_t length;
        const char* failure;
    } rows[] = {
        {0x100000000LL, 8,
         "GenTL: Failed to read 8 byte(s) at address 0x100000000 (outside the 32-bit register "
         "space)."},
        {0xFFFFFFFCLL, 8,
         "GenTL: Failed to read 8 byte(s) at address 0xFFFFFFFC (outside the 32-bit register "
         "space)."},
    };
    for (const auto& row : rows) {
        try {
            port->Read(bytes, row.address, row.length);
            ADD_FAILURE() << "read";
        } catch (const Common::GeneralException& e) {
            EXPECT_STREQ(e.message(), row.failure);
        }
    }
    // Writes beyond 32 bits are refused just as reads are.
    EXPECT_THROW(port->Write(bytes, 0x100000004LL, 4), Common::GeneralException);
    // After the refused accesses, an ordinary read still works, so the port stays usable.
    port->Read(bytes, 0x2000, 8);
    EXPECT_EQ(std::string(bytes, 8), "Norvale ");
}

TEST_F(CxpPortFixture, CommandChannel)
{
    struct Row
    {
        const char* what;
        std::string extra; // camera-file lines
        QString command;
        bool dropCR;
        std::string words;   // the three line words as written
        std::string failure; // or the reply
        std::string reply;
    };
    // Worked padding: "ver\r" is one 4-byte word, so 8 zero bytes fill the three-word line.
    // "abcdefg\r" is two words plus 4 zero bytes. "abcdefg 123\r" fills all 12 bytes. "abcdefg
    // 1234" plus its CR would need 13 bytes, so it is refused as too long.
    const std::string z(1, '\0');
    // With dropCR set, the reply comes back without its trailing CR. A command that already ends
    // in CR is not given a second one. Rows with empty words skip the line check.
    const Row rows[] = {
        {"one word", "", "ver", false, std::string("ver\r") + z + z + z + z + z + z + z + z, "(no failure)",
         "5\r"},
        {"two full words and a CR", "setting.abcdefg = x\n", "abcdefg", false,
         std::string("abcdefg\r") + z + z + z + z, "(no failure)", "x\r"},
        {"three full words", "setting.abcdefg = x\n", "abcdefg 123", false, "abcdefg 123\r", "(no failure)",
         ""},
        {"a trailing CR is sent once", "", "ver\r", true,
         std::string("ver\r") + z + z + z + z + z + z + z + z, "(no failure)", "5"},
        {"ACK in a word's second byte", "setting.abcd = wxyz\n", "abcd", true, "", "(no failure)", "wxyz"},
        {"zero bytes skipped", "nul_bytes = 1\n", "ver", true, "", "(no failure)", "5"},
        {"a late answer", "delay_ms = 100\n", "ver", true, "", "(no failure)", "5"},
        {"rejected", "reject = ver\n", "ver", false, "", "CXP0 : Camera rejected command \"ver\"", ""},
        {"too long", "", "abcdefg 1234", false, "", "CXP0 : Camera command \"abcdefg 1234\" is too long", ""},
        {"512 words without ACK or NAK", "endless = yes\n", "ver", false, "",
         "CXP0 : Camera command \"ver\" not acknowledged by camera", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        start(kCamera + row.extra);
        // Starts as "old", so rows expecting "" show the reply is replaced rather than left alone.
        QString reply = "old";
        EXPECT_EQ(commandFailure(row.command, &reply, row.dropCR), row.failure);
        if (row.failure == "(no failure)") {
            EXPECT_EQ(reply.toStdString(), row.reply);
        }
        if (!row.words.empty()) {
            EXPECT_EQ(lastLine(), row.words);
        }
    }
    // The three-word line stored its argument.
    start(kCamera + "setting.abcdefg = x\n");
    // A three-word line stores its argument. Reading the setting back with dropCR gives "123"
    // without the CR.
    port->sendCommand("abcdefg 123");
    QString reply;
    port->sendCommand("abcdefg", &reply, true);
    EXPECT_EQ(reply, "123");
}

TEST_F(CxpPortFixture, AnAnswerThatNeverComesEndsAtTheCommandsTimeOut)
{
    start(kCamera + "silent = yes\n");
    // Each command has its own time limit, 250 ms for "ser" and 2000 ms for "ver". The wait must
    // reach the limit and stay under one second past it.
    for (const auto& [command, limitMs] : {std::pair<const char*, int>{"ser", 250}, {"ver", 2000}}) {
        SCOPED_TRACE(command);
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(commandFailure(command),
                  std::string("CXP0 : Camera command \"") + command + "\" not acknowledged by camera");
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
        EXPECT_GE(waited.count(), limitMs);
        EXPECT_LT(waited.count(), limitMs + 1000);
    }
}

TEST_F(CxpPortFixture, TransferFailuresCarryTheProducersText)
{
    start(kCamera);
    // From here on, register accesses of this device fail inside the producer.
    ASSERT_TRUE(hook("fail_registers", "yes"));
    struct Row
    {
        const char* lastErrorFails;
        std::string readFailure;
        std::string writeFailure;
    };
    // When the producer's last-error text can be read, it follows the address after ". ". When
    // that lookup also fails, the message carries the GC_ERROR code in parentheses instead.
    const Row rows[] = {
        {"no", "GenTL: Failed to read 4 byte(s) at address 0x9000000C. Simulated register access failure",
         "GenTL: Failed to write 8 byte(s) at address 0x70000000. Simulated register access failure"},
        {"yes", "GenTL: Failed to read 4 byte(s) at address 0x9000000C (GC_ERROR: -1001).",
         "GenTL: Failed to write 8 byte(s) at address 0x70000000 (GC_ERROR: -1001)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lastErrorFails);
        ASSERT_TRUE(hook("fail_last_error", row.lastErrorFails));
        std::string failure;
        try {
            port->read(4, 1000, 0x9000000C);
        } catch (const Common::GeneralException& e) {
            failure = e.message();
            EXPECT_EQ(e.code(), 1);
        }
        EXPECT_EQ(failure, row.readFailure);
        // failure is reused, so if the write did not throw, the read's message would remain and
        // the comparison below would fail.
        try {
            port->write("12345678", 8, 0x70000000);
        } catch (const Common::GeneralException& e) {
            failure = e.message();
        }
        EXPECT_EQ(failure, row.writeFailure);
    }
    // Restores the last-error text, so the command failure below carries the producer's message.
    hook("fail_last_error", "no");
    // A failing register read inside a command passes through unchanged.
    EXPECT_EQ(commandFailure("ver"),
              "GenTL: Failed to write 4 byte(s) at address 0x90000000. Simulated register access failure");
}

TEST_F(CxpPortFixture, AReadThatGivesFewerBytesFails)
{
    // Before, the bytes the producer did not give were handed on unset.
    start(kCamera);
    // The producer now hands back fewer bytes than asked for: 4 of 8 here, and 2 of 4 for a reply
    // word.
    ASSERT_TRUE(hook("short_reads", "yes"));
    std::string failure = "(no failure)";
    try {
        port->read(8, 1000, 0x2000);
    } catch (const Common::GeneralException& e) {
        failure = e.message();
        EXPECT_EQ(e.code(), 1);
    }
    EXPECT_EQ(failure, "GenTL: Failed to read 8 byte(s) at address 0x2000 (4 byte(s) read).");
    // The node map's reads and the command channel's reply words alike.
    char name[32] = {};
    EXPECT_THROW(port->Read(name, 0x2000, 32), Common::GeneralException);
    EXPECT_EQ(commandFailure("ver"),
              "GenTL: Failed to read 4 byte(s) at address 0x9000000C (2 byte(s) read).");
    ASSERT_TRUE(hook("short_reads", "no"));
    // With the switch off, the same read returns all 8 bytes again.
    EXPECT_EQ(port->read(8, 1000, 0x2000)->size(), 8u);
}

TEST_F(CxpPortFixture, OutputFormatsFollowTheModelAndTheFrameGrabber)
{
    using Formats = std::vector<std::tuple<int, int, int>>;
    // Each tuple is bit depth, then the two link numbers of the format.
    const Formats basic = {{8, 1, 3}, {8, 2, 3}, {10, 1, 3}, {10, 2, 3}};
    const Formats full = {{8, 1, 3},  {8, 2, 3},  {8, 4, 3},  {8, 1, 6},  {8, 2, 6},  {8, 4, 6},
                          {10, 1, 3}, {10, 2, 3}, {10, 4, 3}, {10, 1, 6}, {10, 2, 6}, {10, 4, 6}};
    const std::string cam12M = "[camera]\ninterface = coaxpress\nmodel = Quarn CXP-12M\nserial = 22E00001\n";
    struct Row
    {
        std::string cameras;
        QString vendor, model;
        Formats formats;
    };
    // Rows: the 12M model on the one listed grabber vendor and model gets only the basic formats.
    // Another grabber model, or the vendor name in lower case, gets the full list. The 4M model
    // gets the basic list on any grabber.
    const Row rows[] = {
        {cam12M, "Norvale Inc", "Trevix Core", basic}, {cam12M, "Norvale Inc", "Other Grabber", full},
        {cam12M, "norvale inc", "Trevix Core", full},  {kCamera, "Norvale Inc", "Trevix Core", basic},
        {kCamera, "Acme", "Grabber", basic},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE((row.vendor + "/" + row.model).toStdString());
        start(row.cameras, row.vendor, row.model);
        Formats got;
        const QuarnCommon::OutputFormatList list = port->getOutputFormats();
        for (const auto& format : *list)
            got.emplace_back(format->bitDepth, format->cxpLinks.first, format->cxpLinks.second);
        EXPECT_EQ(got, row.formats);
    }
}

// End to end: flash and EEPROM transfers through a real CoaXPress port over
// the stand-in producer land in the simulated camera byte for byte.
std::string patternOf(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // i * 7 alone repeats every 256 bytes, and the i >> 8 term shifts each 256-byte block so pages
    // differ. Worked example with seed 1: i = 0 gives 13, and i = 256 gives (1792 + 13 + 1) & 0xFF
    // = 14.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed * 13 + (i >> 8)) & 0xFF);
    return bytes;
}

TEST_F(CxpPortFixture, FlashWritesLandInTheCameraByteForByte)
{
    start(kCamera);
    auto flash = QuarnCommon::FlashAccess::create(port, port->getModelName(), port->getSerialNumber(),
                                                  port->getFirmwareVersion(), nullptr);
    // Three records of 536 bytes each. Each stored flash page is the record's 528 bytes after its
    // first 4.
    const std::string records = patternOf(3 * 536, 1);
    std::vector<unsigned> progress;
    flash->writeFpgaFile(records.data(), 3, [&](unsigned n) { progress.push_back(n); });
    // Progress is reported once per record, with the count written so far.
    EXPECT_EQ(progress, (std::vector<unsigned>{1, 2, 3}));
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(storedPage("quarnSimGentlFlashPage", i, 528), records.substr(i * 536 + 4, 528)) << i;

    // A 12M-family camera stores its XML description in the top pages.
    start("[camera]\ninterface = coaxpress\nmodel = Quarn CXP-12M\nserial = 22E00001\n");
    flash = QuarnCommon::FlashAccess::create(port, port->getModelName(), port->getSerialNumber(),
                                             port->getFirmwareVersion(), nullptr);
    const std::string xml = patternOf(600, 2);
    flash->writeXmlFile(xml.data(), static_cast<unsigned>(xml.size()), {});
    std::string stored;
    // The description starts at page 0xFE00, and 600 bytes span three 256-byte pages. Only the
    // first 600 of the 768 bytes read are compared.
    for (uint32_t page = 0xFE00; page < 0xFE03; ++page)
        stored += storedPage("quarnSimGentlFlashPage", page, 256);
    EXPECT_EQ(stored.substr(0, xml.size()), xml);
}

TEST_F(CxpPortFixture, EepromPagesLandInTheCameraByteForByte)
{
    // The page size follows the family: 32 bytes for the 4M camera's class and 128 bytes for the
    // 12M class.
    for (const auto& [cameras, cameraClass, pageSize] :
         {std::tuple<std::string, QuarnCommon::CameraClass, unsigned>{kCamera, QuarnCommon::CameraClass::Cxp,
                                                                      32},
          {"[camera]\ninterface = coaxpress\nmodel = Quarn CXP-12M\nserial = 22E00001\n",
           QuarnCommon::CameraClass::Cxp12M, 128}}) {
        SCOPED_TRACE(pageSize);
        start(cameras);
        auto access = QuarnCommon::EEPROMAccess::create(port, cameraClass, nullptr);
        const auto bufferOf = [](const std::string& bytes) {
            auto buffer = Common::Buffer::create(bytes.size());
            std::memcpy(buffer->data(), bytes.data(), bytes.size());
            return buffer;
        };
        const std::string single = patternOf(pageSize, 3);
        // A single page at 7, then a run of three pages from 20. readPages must return the same
        // run that was stored.
        access->writePage(7, bufferOf(single), true);
        EXPECT_EQ(storedPage("quarnSimGentlEepromPage", 7, pageSize), single);
        const std::string run = patternOf(3 * pageSize, 4);
        access->writePages(20, 3, bufferOf(run), true);
        std::string stored;
        for (uint32_t page = 20; page < 23; ++page)
            stored += storedPage("quarnSimGentlEepromPage", page, pageSize);
        EXPECT_EQ(stored, run);
        const auto back = access->readPages(20, 3);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->data()), back->size()), run);
    }
}

TEST_F(CxpPortFixture, AWriteThatTakesFewerBytesFails)
{
    // A producer that takes part of a write and says so: before, the write
    // passed as whole and the camera's flash pages were stored wrong.
    start(kCamera);
    // The producer now takes only half of each multi-word write and reports the count. Worked
    // numbers: 8 bytes gives 4, a 528-byte flash page gives 264, and a 32-byte EEPROM page gives
    // 16.
    ASSERT_TRUE(hook("short_writes", "yes"));
    auto flash = QuarnCommon::FlashAccess::create(port, port->getModelName(), port->getSerialNumber(),
                                                  port->getFirmwareVersion(), nullptr);
    auto eeprom = QuarnCommon::EEPROMAccess::create(port, QuarnCommon::CameraClass::Cxp, nullptr);
    const std::string records = patternOf(2 * 536, 5);
    auto page = Common::Buffer::create(32);
    std::memcpy(page->data(), patternOf(32, 6).data(), 32);
    const struct
    {
        const char* path;
        std::function<void()> write;
        std::string failure;
    } rows[] = {
        {"register write", [&] { port->write("12345678", 8, 0x70000008); },
         "GenTL: Failed to write 8 byte(s) at address 0x70000008 (4 byte(s) written)."},
        {"node map port", [&] { port->Write("12345678", 0x70000008, 8); },
         "GenTL: Failed to write 8 byte(s) at address 0x70000008 (4 byte(s) written)."},
        {"flash page", [&] { flash->writeFpgaFile(records.data(), 2, {}); },
         "GenTL: Failed to write 528 byte(s) at address 0x70000008 (264 byte(s) written)."},
        {"EEPROM page", [&] { eeprom->writePage(7, page, false); },
         "GenTL: Failed to write 32 byte(s) at address 0x80000008 (16 byte(s) written)."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        std::string failure = "(no failure)";
        try {
            row.write();
        } catch (const Common::GeneralException& e) {
            failure = e.message();
        }
        EXPECT_EQ(failure, row.failure);
    }
    // The failed flash write left page 0 with nothing stored.
    EXPECT_EQ(storedPage("quarnSimGentlFlashPage", 0, 528), "");
    // One-word writes are whole: the command channel still works.
    QString reply;
    EXPECT_TRUE(port->sendCommand("ver", &reply, true));
    ASSERT_TRUE(hook("short_writes", "no"));
    // With whole writes restored, the same records go through, and page 1 holds the second
    // record's 528 bytes.
    flash->writeFpgaFile(records.data(), 2, {});
    EXPECT_EQ(storedPage("quarnSimGentlFlashPage", 1, 528), records.substr(536 + 4, 528));
}

// A camera updated by the firmware programmer opens with the description
// the update wrote: the location from its EEPROM, the text from its flash.
TEST_F(CxpPortFixture, AnUpdatedCameraOpensWithTheDescriptionTheUpdateWrote)
{
    for (const std::string& cameras :
         {kCamera,
          std::string("[camera]\ninterface = coaxpress\nmodel = Quarn CXP-12M\nserial = 22E00001\n")}) {
        SCOPED_TRACE(cameras);
        start(cameras);
        std::string xml = CamSim::cxpDescriptionXml();
        // The marker makes the written description differ from the camera's own, so the port's
        // result shows which one was used.
        xml.insert(xml.find("<Category"), "<!-- written by the update -->\n  ");
        auto flash = QuarnCommon::FlashAccess::create(port, port->getModelName(), port->getSerialNumber(),
                                                      port->getFirmwareVersion(), nullptr);
        flash->writeXmlFile(xml.data(), static_cast<unsigned>(xml.size()), {});
        // The length is written in hex: for example, a 600-byte description would appear as 258.
        const QString location = QStringLiteral("Local:%1;60000000;%2?SchemaVersion=1.0.0")
                                     .arg("Updated.xml")
                                     .arg(QString::number(xml.size(), 16));
        QuarnCommon::EEPROMAccess::create(port, port->getCameraClass(), nullptr)
            ->writeLocalXmlFileName(location);

        char url[256] = {};
        // One byte is held back, so the zeroed buffer stays terminated whatever length the
        // producer writes.
        size_t size = sizeof url - 1;
        ASSERT_EQ(producer->GCGetPortURLInfo(device->port, 0, GenTL::URL_INFO_URL, nullptr, url, &size),
                  GenTL::GC_ERR_SUCCESS);
        // The URL the producer reports now comes from the location just written to the EEPROM.
        EXPECT_EQ(QString::fromLatin1(url), location);
        // Any cached copy is removed, so the new port has to take the description text from the
        // camera's flash.
        QFile::remove(folder.path() + "/Updated.xml");
        auto updated = std::make_shared<CameraPortCXP>(
            producer, device->port, "CXP0", QString::fromLatin1(url), "Norvale Inc", "Quarn Sim Producer");
        EXPECT_EQ(updated->getModelName(), port->getModelName());
        QFile cached(folder.path() + "/Updated.xml");
        ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
        // The cached file holds the written description followed by one zero byte.
        EXPECT_EQ(cached.readAll().toStdString(), xml + std::string(1, '\0'));
    }
}

} // namespace
