// The stand-in GenTL producer serving the coaxpress cameras of the camera
// file, its fault switches, and the whole road of a description: location
// from the port, getXml through GCReadPort, node map, identity, commands.

#include "Common/common/common_genicam.h"
#include "Common/common/general_exception.h"
#include "Common/gentl/gentl_producer.h"
#include "platform/genapi.h"
#include "tests/gentl/producer_port.h"
#include "tests/gentl/sim_producer_fixture.h"

#include <QDir>

#include <cstring>
#include <thread>

namespace {

using TestSupport::OpenDevice;
using TestSupport::ProducerPort;
using TestSupport::SimProducerFixture;

// Two good cameras on interface 0 (and one the producer does not serve).
const std::string kGoodCameras = R"(
[camera]
interface = rs232
[camera]
interface = coaxpress
model = Quarn CXP-4K
serial = 22c00042
version = 41
gentl.producer_vendor = Norvale Inc
gentl.producer_model = Trevix Core
[camera]
interface = coaxpress
model = Quarn CXP-12M
serial = 22C00043
gentl.description = zip
gentl.urls = local, http://127.0.0.1:9/cams/web.xml
)";

// And two with faults on interface 1.
const std::string kCameras = kGoodCameras + R"(
[camera]
interface = coaxpress
gentl.interface = 1
gentl.urls = none
gentl.fail_registers = yes
[camera]
interface = coaxpress
gentl.interface = 1
gentl.fail_id = yes
gentl.empty_url = yes
gentl.fail_tl_close = yes
)";

// The count starts at 99, so a call that leaves it unset yields 99 entries rather than none. Each
// URL is asked for twice: first with a null buffer to learn its size, then into a string of that
// size. c_str() cuts off the stored terminator, and a size of 0 gives an empty string.
std::vector<std::string> urlsOf(GenTLProducer& producer, GenTL::PORT_HANDLE port)
{
    uint32_t count = 99;
    EXPECT_EQ(producer.GCGetNumPortURLs(port, &count), GenTL::GC_ERR_SUCCESS);
    std::vector<std::string> urls;
    for (uint32_t i = 0; i < count; ++i) {
        size_t size = 0;
        GenTL::INFO_DATATYPE type = 0;
        EXPECT_EQ(producer.GCGetPortURLInfo(port, i, GenTL::URL_INFO_URL, &type, nullptr, &size),
                  GenTL::GC_ERR_SUCCESS);
        std::string url(size, '\0');
        if (size)
            producer.GCGetPortURLInfo(port, i, GenTL::URL_INFO_URL, &type, url.data(), &size);
        urls.push_back(url.c_str());
    }
    return urls;
}

// The rs232 camera is not served, so the four coaxpress cameras are split two per interface by
// gentl.interface. The vendor and model come from the gentl.producer_ keys.
TEST_F(SimProducerFixture, ServesTheCoaXPressCamerasOfTheCameraFile)
{
    writeCameras(kCameras);
    GenTLProducer producer(QUARN_SIM_CTI);
    GenTL::TL_HANDLE tl = nullptr;
    ASSERT_EQ(producer.TLOpen(&tl), GenTL::GC_ERR_SUCCESS);
    const auto info = [&](GenTL::TL_INFO_CMD command) {
        return SimProducerFixture::text([&](char* buffer, size_t* size) {
            return producer.TLGetInfo(tl, command, nullptr, buffer, size);
        });
    };
    EXPECT_EQ(info(GenTL::TL_INFO_VENDOR), "Norvale Inc");
    EXPECT_EQ(info(GenTL::TL_INFO_MODEL), "Trevix Core");

    uint32_t interfaces = 0;
    ASSERT_EQ(producer.TLGetNumInterfaces(tl, &interfaces), GenTL::GC_ERR_SUCCESS);
    ASSERT_EQ(interfaces, 2u);
    GenTL::IF_HANDLE iface[2] = {};
    uint32_t devices[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        char id[64];
        size_t size = sizeof id;
        ASSERT_EQ(producer.TLGetInterfaceID(tl, i, id, &size), GenTL::GC_ERR_SUCCESS);
        ASSERT_EQ(producer.TLOpenInterface(tl, id, &iface[i]), GenTL::GC_ERR_SUCCESS);
        ASSERT_EQ(producer.IFGetNumDevices(iface[i], &devices[i]), GenTL::GC_ERR_SUCCESS);
    }
    EXPECT_EQ(devices[0], 2u);
    EXPECT_EQ(devices[1], 2u);

    // Enumeration failing at one index, with the producer's text.
    char id[64];
    size_t size = sizeof id;
    // Index 1 of interface 1 is the camera with gentl.fail_id, so enumeration fails with
    // GC_ERR_ERROR and leaves its text for GCGetLastError. Index 2 is past both devices and gives
    // GC_ERR_INVALID_INDEX instead.
    EXPECT_EQ(producer.IFGetDeviceID(iface[1], 1, id, &size), GenTL::GC_ERR_ERROR);
    EXPECT_EQ(lastError(producer), "-1001 Simulated enumeration failure at index 1");
    size = sizeof id;
    EXPECT_EQ(producer.IFGetDeviceID(iface[1], 2, id, &size), GenTL::GC_ERR_INVALID_INDEX);

    GenTL::DEV_HANDLE device = nullptr;
    GenTL::PORT_HANDLE port = nullptr;
    // Device IDs keep counting across interfaces: QuarnSimDevice0 and 1 on interface 0, 2 and 3 on
    // interface 1.
    ASSERT_EQ(producer.IFOpenDevice(iface[0], "QuarnSimDevice0", GenTL::DEVICE_ACCESS_CONTROL, &device),
              GenTL::GC_ERR_SUCCESS);
    ASSERT_EQ(producer.DevGetPort(device, &port), GenTL::GC_ERR_SUCCESS);
    const std::vector<std::string> urls = urlsOf(producer, port);
    ASSERT_EQ(urls.size(), 1u);
    // rfind at position 0 is a prefix test. The URL must start with the local file name and the
    // address that the read below uses; the rest after that semicolon is not checked.
    EXPECT_EQ(urls[0].rfind("Local:Norvale_CXP_Sim.xml;60000000;", 0), 0u) << urls[0];

    // The description, and the flash and EEPROM windows, through the port.
    char head[6] = {};
    // Five bytes go into a zeroed six-byte buffer, so the last byte stays NUL for EXPECT_STREQ.
    // size is set again before each call because it is passed in and out.
    size = 5;
    ASSERT_EQ(producer.GCReadPort(port, 0x60000000, head, &size), GenTL::GC_ERR_SUCCESS);
    EXPECT_STREQ(head, "<?xml");
    const uint32_t word = 0x12345678;
    for (const uint64_t address : {0x70000000ULL, 0x80000000ULL}) {
        uint32_t back = 0;
        size = 4;
        ASSERT_EQ(producer.GCWritePort(port, address, &word, &size), GenTL::GC_ERR_SUCCESS);
        size = 4;
        ASSERT_EQ(producer.GCReadPort(port, address, &back, &size), GenTL::GC_ERR_SUCCESS);
        EXPECT_EQ(back, word);
    }
    size = 4;
    // An address outside the description, flash and EEPROM windows is refused with
    // GC_ERR_INVALID_ADDRESS.
    EXPECT_EQ(producer.GCReadPort(port, 0x12345678, head, &size), GenTL::GC_ERR_INVALID_ADDRESS);

    GenTL::DEV_HANDLE second = nullptr;
    ASSERT_EQ(producer.IFOpenDevice(iface[0], "QuarnSimDevice1", GenTL::DEVICE_ACCESS_CONTROL, &second),
              GenTL::GC_ERR_SUCCESS);
    ASSERT_EQ(producer.DevGetPort(second, &port), GenTL::GC_ERR_SUCCESS);
    // gentl.description = zip changes the local file to a .zip, and gentl.urls lists the local
    // location first and the http one second.
    const std::vector<std::string> two = urlsOf(producer, port);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].rfind("Local:Norvale_CXP_Sim.zip;60000000;", 0), 0u) << two[0];
    EXPECT_EQ(two[1], "http://127.0.0.1:9/cams/web.xml");

    // No location, failing registers.
    ASSERT_EQ(producer.IFOpenDevice(iface[1], "QuarnSimDevice2", GenTL::DEVICE_ACCESS_CONTROL, &second),
              GenTL::GC_ERR_SUCCESS);
    ASSERT_EQ(producer.DevGetPort(second, &port), GenTL::GC_ERR_SUCCESS);
    // gentl.urls = none gives a count of 0. gentl.fail_registers makes both read and write return
    // GC_ERR_IO.
    EXPECT_TRUE(urlsOf(producer, port).empty());
    size = 4;
    EXPECT_EQ(producer.GCReadPort(port, 0x60000000, head, &size), GenTL::GC_ERR_IO);
    EXPECT_EQ(lastError(producer), "-1010 Simulated register access failure");
    EXPECT_EQ(producer.GCWritePort(port, 0x70000000, &word, &size), GenTL::GC_ERR_IO);

    // A location of size 0.
    ASSERT_EQ(producer.IFOpenDevice(iface[1], "QuarnSimDevice3", GenTL::DEVICE_ACCESS_CONTROL, &second),
              GenTL::GC_ERR_SUCCESS);
    ASSERT_EQ(producer.DevGetPort(second, &port), GenTL::GC_ERR_SUCCESS);
    // gentl.empty_url gives one URL whose reported size is 0, which urlsOf turns into one empty
    // string.
    EXPECT_EQ(urlsOf(producer, port), std::vector<std::string>{""});

    // A failing TLClose.
    EXPECT_EQ(producer.TLClose(tl), GenTL::GC_ERR_ERROR);
    // The failure comes from gentl.fail_tl_close on the last camera in the file.
    EXPECT_EQ(lastError(producer), "-1001 Simulated TLClose failure");
}

// Follows the whole description path for both good cameras: location from the port, getXml reading
// through GCReadPort, a node map loaded from that text and connected to the port, then identity
// strings and two commands checked against the library's counters.
TEST_F(SimProducerFixture, TheSimulatedDescriptionGivesIdentityAndRunsCommands)
{
    writeCameras(kGoodCameras);
    QTemporaryDir cache;
    // The GenICam cache points at a temporary folder that is emptied before each getXml. The
    // second row therefore cannot reuse a cached copy from the first, and DescriptionReads stays
    // at 1 for each device.
    TestSupport::EnvScope cacheScope("GENICAM_CACHE_V2_4", cache.path().toStdString());
    GenTLProducer producer(QUARN_SIM_CTI);
    struct Row
    {
        uint32_t deviceIndex;
        const char *model, *serial, *version;
    };
    for (const Row& row :
         {Row{0, "Quarn CXP-4K", "22c00042", "65"}, Row{1, "Quarn CXP-12M", "22C00043", "64"}}) {
        SCOPED_TRACE(row.model);
        OpenDevice device(producer, 0, row.deviceIndex);
        ProducerPort port(producer, device.port);
        const auto url =
            Common::Genicam::parseUrl(QString::fromStdString(urlsOf(producer, device.port).front()));
        QDir(cache.path()).removeRecursively();
        QDir().mkpath(cache.path());
        const auto text = Common::Genicam::getXml(url, &port);

        GenApi::CNodeMapRef map("Device");
        map._LoadXMLFromString(reinterpret_cast<const char*>(text->data()));
        // Connecting routes node reads and command writes through ProducerPort and so through
        // GCReadPort and GCWritePort.
        ASSERT_TRUE(map._Connect(&port));
        const auto value = [&](const char* name) {
            return std::string(GenApi::CStringPtr(map._GetNode(name))->GetValue());
        };
        EXPECT_EQ(value("DeviceVendorName"), "Norvale Inc");
        EXPECT_EQ(value("DeviceModelName"), row.model);
        EXPECT_EQ(value("DeviceID"), row.serial);
        EXPECT_EQ(value("DeviceFirmwareVersion"), row.version);

        // The counters are kept per device ID, so each row expects 1 even though one loaded
        // library serves both devices.
        GenApi::CCommandPtr(map._GetNode("AcquisitionStart"))->Execute(true);
        GenApi::CCommandPtr(map._GetNode("AcquisitionStop"))->Execute(true);
        EXPECT_EQ(counter(QUARN_SIM_CTI, device.deviceId, "AcquisitionStart"), 1);
        EXPECT_EQ(counter(QUARN_SIM_CTI, device.deviceId, "AcquisitionStop"), 1);
        EXPECT_EQ(counter(QUARN_SIM_CTI, device.deviceId, "DescriptionReads"), 1);
    }
}

// Six threads each read the register at 0x20B0 200 times through one shared port. The test passes
// only if every read succeeds and returns the first camera's serial, so good must reach exactly
// 1200.
TEST_F(SimProducerFixture, ServesRegisterReadsFromManyThreads)
{
    writeCameras(kGoodCameras);
    GenTLProducer producer(QUARN_SIM_CTI);
    OpenDevice first(producer, 0, 0);
    std::vector<std::thread> threads;
    // All six threads increment this counter at once, so it is atomic; a plain int could lose
    // counts.
    std::atomic<int> good{0};
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&] {
            for (int n = 0; n < 200; ++n) {
                // The buffer is zeroed and one byte longer than the 16 read, so strcmp always
                // finds a terminator.
                char serial[17] = {};
                size_t size = 16;
                if (producer.GCReadPort(first.port, 0x20B0, serial, &size) == GenTL::GC_ERR_SUCCESS &&
                    std::strcmp(serial, "22c00042") == 0)
                    ++good;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(good, 6 * 200);
}

} // namespace
