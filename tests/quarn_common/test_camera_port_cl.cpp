// The Camera Link port through the real lazy loader and the stand-in serial
// library: the search for the camera's rate and the move to the highest one,
// every refusal, the raw byte operations, the faults of a misbehaving serial
// library, and flash pages and EEPROM pages over the port.

#include "quarn_common/camera_port_cl.h"

#include "Common/common/buffer.h"
#include "Common/common/general_exception.h"
#include "Common/common/timestamp.h"
#include "quarn_common/eeprom_access.h"
#include "quarn_common/flash_access.h"
#include "tests/quarn_common/camera_link_rig.h"
#include "tests/quarn_common/test_eeprom_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace QuarnCommon;

namespace {

using EepromTest::failureText;

bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// `text` repeated to `size` characters.
std::string repeated(const std::string& text, std::size_t size)
{
    std::string out;
    while (out.size() < size)
        out += text;
    out.resize(size);
    return out;
}

class CameraLinkPort : public ClTest::CameraLinkRig
{
};

struct RateCase
{
    const char* name;
    unsigned cap;
    int cameraRate;
    std::vector<int> tried; // the port's table
    int foundAt;
    const char* sbd; // the "sbd" command sent, or null
    int finalRate;
};

} // namespace

TEST_F(CameraLinkPort, FindsTheCameraAndMovesToTheHighestRate)
{
    const RateCase cases[] = {
        {"cap 115200, camera at 9600", 115200, 9600, {9600, 115200}, 9600, "sbd 1", 115200},
        {"cap 115200, camera at 115200", 115200, 115200, {9600, 115200}, 115200, nullptr, 115200},
        {"camera at 460800", 460800, 460800, {9600, 115200, 460800}, 460800, nullptr, 460800},
        {"camera at 9600", 460800, 9600, {9600, 115200, 460800}, 9600, "sbd 2", 460800},
        {"cap 9600", 9600, 9600, {9600}, 9600, nullptr, 9600},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        useCameras(port("CLA00001", "baud = " + std::to_string(c.cameraRate) + "\n"));
        log.capture->records.clear();
        auto cl = std::make_shared<CameraPortCL>(0, c.cap);

        std::vector<int> table;
        for (const BaudRateEntry& entry : cl->getBaudRates())
            table.push_back(entry.baudRate);
        EXPECT_EQ(table, c.tried);
        EXPECT_EQ(cl->getPortName(), "CamSim cl0");
        EXPECT_EQ(cl->getDescription(), "Quarn CL-2M CLA00001");
        EXPECT_EQ(cl->getCurrentBaudRate().baudRate, c.finalRate);
        EXPECT_EQ(camera(0).baudRate(), c.finalRate) << "the camera took the new rate";
        EXPECT_EQ(hostBaudRate(0), c.finalRate) << "and so did the port";

        // A CR sent at a rate the camera is not at reaches it as noise, which
        // the wake-up at its own rate ends as a rejected line.
        auto commands = camera(0).commandLog();
        commands.erase(std::remove_if(commands.begin(), commands.end(),
                                      [](const std::string& line) { return CamSim::heldNoise(line); }),
                       commands.end());
        EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 4),
                  (std::vector<std::string>{"cam", "ser", "ver", "err"}));
        EXPECT_EQ(commands.size(), c.sbd ? 5u : 4u);
        if (c.sbd) {
            EXPECT_EQ(commands.back(), c.sbd);
        }

        for (const auto& record : log.capture->taken()) {
            EXPECT_EQ(std::filesystem::path(record.file).filename(), "camera_port.cpp")
                << "the port's records name the camera port's source";
        }
        const auto info = lines(5);
        EXPECT_TRUE(
            contains(info, "Found camera \"Quarn CL-2M CLA00001\" on Camera Link port \"CamSim cl0\" at " +
                               std::to_string(c.foundAt) + " baud."));
        const std::string switched = "Setting baud rate on Camera Link port \"CamSim cl0\" to " +
                                     std::to_string(c.finalRate) + " baud.";
        EXPECT_EQ(contains(info, switched), c.sbd != nullptr);

        // Commands pass at the new rate.
        QString reply;
        EXPECT_TRUE(cl->sendCommand("ser", &reply, true));
        EXPECT_EQ(reply, "CLA00001");
        cl.reset();
        EXPECT_EQ(hostBaudRate(0), 0) << "the last holder's release closes the port";
    }
}

TEST_F(CameraLinkPort, RefusedPortsFailWithTheirTextAndAreLeftClosed)
{
    struct Case
    {
        const char* keys;
        std::string failure;
    };
    const Case cases[] = {
        {"cl_rates = 0x06\n",
         "CamSim cl0 : Port does not support any of the camera baud rates (9600, 115200, 460800)"},
        {"cl_version = 2\n",
         "CamSim cl0 : Obsolete Camera Link version. This utility requires version 1.1 or later"},
        {"cl_init_fails = yes\n", "CamSim cl0 : Failed to open port. Port is in use"},
        {"cl_port_info_fails = yes\n",
         "Port1 Failed to get information for port. Manufacturer does not exist"},
        {"cl_rates = 0x11\nsilent = yes\n", "CamSim cl0 : No camera detected"},
        {"cl_rates = 0x11\ncl_camera = no\n", "CamSim cl0 : No camera detected"},
        {"cl_rates = 0x11\ncl_bytes_avail_fails = yes\n", "CamSim cl0 : No camera detected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        useCameras(port("CLA00001", c.keys));
        log.capture->records.clear();
        EXPECT_EQ(failureText([] { CameraPortCL(0, 460800); }), c.failure);
        EXPECT_EQ(hostBaudRate(0), 0);
        EXPECT_TRUE(log.capture->taken().empty()) << "the port logs none of its failures";
    }
    // Before it is opened, a port the interface cannot describe is named by
    // its index, counted from 0 as the constructor's text does not.
    useCameras(port("CLA00001", "cl_port_info_fails = yes\n"));
    EXPECT_EQ(CameraPortCL::portName(0), "Camera Link Port 0");
    useCameras(port("CLA00001", "cl_manufacturer = Grabber Inc\ncl_port_id = Serial A\n"));
    EXPECT_EQ(CameraPortCL::portName(0), "Grabber Inc Serial A");
    EXPECT_EQ(CameraPortCL::portName(7), "Camera Link Port 7");
}

TEST_F(CameraLinkPort, RejectedIdentificationAtOneRateIsNotRecorded)
{
    // The camera answers the wake-up at 9600 but rejects "cam"; the search
    // moves on to 115200, where the camera hears nothing, and ends there.
    useCameras(port("CLA00001", "cl_rates = 0x11\nreject_nth = 1\n"));
    EXPECT_EQ(failureText([] { CameraPortCL(0, 460800); }), "CamSim cl0 : No camera detected");
    EXPECT_EQ(camera(0).commandLog(), std::vector<std::string>{"cam"});
    EXPECT_TRUE(log.capture->taken().empty());
}

TEST_F(CameraLinkPort, LateAnswerIsNeverTheRateChangesAcknowledgement)
{
    // "err", the last question of the identification, is answered after its
    // 2 s, just after "sbd 2" has gone out. Its ACK was taken for the rate
    // change's: a camera that refused the change was left at 9600 baud
    // behind a port at 460800.
    useCameras(port("CLA00001", "delay_ms = 2300\ndelay_only = err\nreject = sbd\n"));
    EXPECT_EQ(failureText([] { CameraPortCL(0, 460800); }), "CamSim cl0 : Camera rejected command \"sbd 2\"");
    EXPECT_EQ(camera(0).baudRate(), 9600);

    useCameras(port("CLA00001", "delay_ms = 2300\ndelay_only = err\n"));
    CameraPortCL cl(0, 460800);
    EXPECT_EQ(cl.getCurrentBaudRate().baudRate, 460800);
    EXPECT_EQ(camera(0).baudRate(), 460800);
    QString reply;
    EXPECT_TRUE(cl.sendCommand("ser", &reply, true));
    EXPECT_EQ(reply, "CLA00001");
}

TEST_F(CameraLinkPort, RawByteOperations)
{
    useCameras(port("CLA00001"));
    CameraPortCL cl(0, 460800);
    EXPECT_EQ(cl.getInterfaceType(), InterfaceType::CameraLink);

    // Length 0 writes the zero-terminated text.
    cl.flush();
    cl.write("ser\r", 0, 0);
    auto answer = cl.read(10, 1000, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer->data()), 10), "CLA00001\r\x06");

    // Too few bytes within the time-out.
    cl.writeString("ver\r");
    Common::Stopwatch waited;
    EXPECT_EQ(failureText([&] { cl.read(5, 100, 0); }), "CamSim cl0 : Read failed. Insufficient data.");
    EXPECT_GE(waited.elapsedMilliseconds(), 100.0);
    EXPECT_LT(waited.elapsedMilliseconds(), 1000.0);
    answer = cl.read(4, 100, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer->data()), 4), "40\r\x06")
        << "what had come is still there";

    EXPECT_EQ(cl.getOutputFormats()->size(), 8u);
}

TEST_F(CameraLinkPort, ReadKeepsItsTimeOutWhileALongWriteIsStillGoingOut)
{
    // At 9600 baud these bytes take about a second on the line; the read
    // waits for the line only as long as its own time-out allows.
    useCameras(port("CLA00001"));
    CameraPortCL cl(0, 9600);
    cl.write(std::string(1000, ' ').c_str(), 0, 0);
    Common::Stopwatch waited;
    EXPECT_EQ(failureText([&] { cl.read(1, 50, 0); }), "CamSim cl0 : Read failed. Insufficient data.");
    EXPECT_GE(waited.elapsedMilliseconds(), 50.0);
    EXPECT_LT(waited.elapsedMilliseconds(), 500.0);
}

TEST_F(CameraLinkPort, MisbehavingSerialLibraryGivesClearFailures)
{
    // Faults switched on under an open port; each must end in a failure
    // instead of a loop without end or a read past the caller's data.
    struct Case
    {
        const char* keys;
        std::string failure;
    };
    const Case cases[] = {
        {"cl_write_fault = takes_nothing\n", "CamSim cl0 : Write failed (no byte of 4 written)"},
        {"cl_write_fault = overcounts\n", "CamSim cl0 : Write failed (5 bytes reported written of 4)"},
        {"cl_bytes_avail_fails = yes\n", "CamSim cl0 : Read failed. Error code:-10004"},
    };
    useCameras(port("CLA00001"));
    CameraPortCL cl(0, 460800);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        useCameras(port("CLA00001", c.keys));
        EXPECT_EQ(failureText([&] { cl.sendCommand("ser"); }), c.failure);
    }
    useCameras(port("CLA00001"));
    EXPECT_TRUE(cl.sendCommand("ser")) << "the port is usable again once the library behaves";
}

TEST_F(CameraLinkPort, TextsFromTheLibraryAreReadOnlyWithinOurBuffers)
{
    // The library fills every text buffer to its end without a zero byte.
    useCameras(
        port("CLA00001", "cl_manufacturer = Grabber\ncl_port_id = Serial\ncl_unterminated_texts = yes\n"));
    const std::string name = repeated("Grabber", 1023) + " " + repeated("Serial", 1023);
    EXPECT_EQ(CameraPortCL::portName(0).toStdString(), name);
    CameraPortCL cl(0, 460800);
    EXPECT_EQ(cl.getPortName().toStdString(), name);

    useCameras(port("CLA00001", "cl_port_info_fails = yes\ncl_unterminated_texts = yes\n"));
    EXPECT_EQ(failureText([] { CameraPortCL(0, 460800); }),
              "Port1 Failed to get information for port. " + repeated("Manufacturer does not exist", 1023));
}

TEST_F(CameraLinkPort, FlashAndEepromPagesPassUnchanged)
{
    useCameras(port("CLA00001"));
    CameraPort::Handle cl = std::make_shared<CameraPortCL>(0, 460800);

    // FPGA image pages, ready-made frames as a firmware file holds them.
    constexpr unsigned kPages = 4;
    constexpr unsigned kPageSize = 528;
    std::vector<char> records((kPageSize + 8) * kPages);
    for (unsigned i = 0; i < kPages; ++i) {
        std::vector<char> data(kPageSize);
        for (unsigned b = 0; b < kPageSize; ++b)
            data[b] = static_cast<char>(b * 131 + i * 7 + (b % 13 == 0 ? 0x0D : 0));
        buildPageFrame(i, data.data(), kPageSize,
                       reinterpret_cast<unsigned char*>(records.data()) + i * (kPageSize + 8));
    }
    auto writer =
        FlashAccess::create(cl, cl->getModelName(), cl->getSerialNumber(), cl->getFirmwareVersion(), nullptr);
    std::vector<unsigned> progress;
    writer->writeFpgaFile(records.data(), kPages, [&](unsigned n) { progress.push_back(n); });
    EXPECT_EQ(flash(0).acceptedPages(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    for (unsigned i = 0; i < kPages; ++i)
        EXPECT_EQ(0,
                  std::memcmp(flash(0).page(i)->data(), records.data() + i * (kPageSize + 8) + 4, kPageSize));
    EXPECT_EQ(progress, (std::vector<unsigned>{1, 2, 3, 4}));

    // EEPROM pages through the hidden EEPROM mode, byte for byte.
    auto access = EEPROMAccess::create(cl, CameraClass::CameraLink, nullptr);
    auto pages = Common::Buffer::create(3 * 32);
    for (unsigned i = 0; i < 3 * 32; ++i)
        pages->data()[i] = static_cast<std::uint8_t>(i * 37 + 5);
    access->writePages(40, 3, pages, true);
    const auto back = access->readPages(40, 3);
    ASSERT_EQ(back->size(), 3u * 32);
    EXPECT_EQ(0, std::memcmp(back->data(), pages->data(), 3 * 32));
    EXPECT_EQ(eeprom(0).page(41), std::vector<std::uint8_t>(pages->data() + 32, pages->data() + 64));
}
