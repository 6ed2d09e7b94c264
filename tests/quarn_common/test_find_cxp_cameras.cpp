// CoaXPress discovery over the stand-in GenTL producer: the producer folders
// of GENICAM_GENTL64_PATH, the enumeration and its failure texts, one worker
// per port URL, threaded and not, and a second search next to live ports.

#include "quarn_common/camera_port_cxp.h"
#include "quarn_common/find_cxp_cameras.h"
#include "tests/common/http_test_server.h"
#include "tests/gentl/sim_producer_fixture.h"

#include "tests/sim/sim_cxp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

using namespace QuarnCommon;

namespace {

using TestSupport::EnvScope;

const std::string kCamera = "[camera]\ninterface = coaxpress\nmodel = Quarn CXP-4M\nserial = 22D0000";

struct CxpDiscovery : TestSupport::SimProducerFixture
{
    CxpDiscovery()
        : root("GENICAM_ROOT_V2_4", folder.path().toStdString()),
          cache("GENICAM_CACHE_V2_4", folder.path().toStdString()),
          producerFolder(QFileInfo(QUARN_SIM_CTI).absolutePath().toStdString())
    {
    }

    // Writes the camera file and makes a loaded stand-in read it again.
    void cameras(const std::string& text)
    {
        writeCameras(text);
        if (void* library = dlopen(QUARN_SIM_CTI, RTLD_NOW | RTLD_NOLOAD)) {
            if (auto reload = reinterpret_cast<int (*)()>(dlsym(library, "quarnSimGentlReload")))
                reload();
            dlclose(library);
        }
    }

    // Runs one search to its end; the serial numbers found, then "finished <class>".
    std::vector<std::string> search(bool threaded, const std::optional<std::string>& path)
    {
        EnvScope scope("GENICAM_GENTL64_PATH", path);
        FindCXPCameras finder(threaded);
        std::vector<std::string> events;
        int finished = 0;
        QObject::connect(&finder, &FindCXPCameras::sigCameraFound, [&](CameraPort::Handle port) {
            events.push_back(port->getSerialNumber().toStdString());
            ports.push_back(port);
        });
        QObject::connect(&finder, &FindCXPCameras::sigFinished, [&](CameraClass c) {
            ++finished;
            events.push_back("finished " + std::to_string(int(c)));
        });
        finder.find();
        QElapsedTimer timer;
        timer.start();
        while (finished == 0 && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Nothing arrives after the end.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(finished, 1);
        std::sort(events.begin(), events.end() - (events.empty() ? 0 : 1));
        return events;
    }

    bool logged(int level, const std::string& text)
    {
        for (const auto& record : log.capture->taken())
            if (record.level == level && record.text == text)
                return true;
        return false;
    }

    ~CxpDiscovery() override { ports.clear(); }

    EnvScope root;
    EnvScope cache;
    std::string producerFolder;
    std::vector<CameraPort::Handle> ports;
};

TEST_F(CxpDiscovery, WithoutFoldersEndsAtOnce)
{
    cameras(kCamera + "1\n");
    for (const bool threaded : {false, true}) {
        for (const std::optional<std::string>& path :
             {std::optional<std::string>(), std::optional<std::string>(""),
              std::optional<std::string>(";")}) {
            SCOPED_TRACE(std::string(threaded ? "threaded " : "") + path.value_or("(unset)"));
            EXPECT_EQ(search(threaded, path), std::vector<std::string>{"finished 2"});
            EXPECT_TRUE(
                logged(5, "GenTL - Found no paths to search for GenTL producers. Check environment variable "
                          "\"GENICAM_GENTL64_PATH\"."));
            EXPECT_TRUE(logged(5, "GenTL - Found 0 Quarn CoaXPress camera(s)."));
        }
    }
}

TEST_F(CxpDiscovery, FindsEveryCameraOncePerUrlThreadedAndNot)
{
    QTemporaryDir empty;
    QTemporaryDir broken;
    QFile junk(broken.path() + "/broken.cti");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no library");
    junk.close();
    // Two cameras, the second with two URLs; a device without URL; a camera
    // of another vendor on a second interface.
    cameras(kCamera + "1\n" + kCamera + "2\ngentl.urls = local, local\n" + kCamera +
            "3\ngentl.urls = none\n" + kCamera + "4\ngentl.interface = 1\ngentl.device_vendor = Acme\n");
    const std::string path =
        empty.path().toStdString() + ";;" + producerFolder + ":" + broken.path().toStdString() + ";";
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded" : "one after another");
        ports.clear();
        EXPECT_EQ(search(threaded, path),
                  (std::vector<std::string>{"22D00001", "22D00002", "22D00002", "finished 2"}));
        EXPECT_TRUE(logged(5, "GenTL - Found 0 GenTL producer(s) in this folder."));
        EXPECT_TRUE(logged(5, "GenTL - QuarnSim.cti - Found 2 interface(s)."));
        EXPECT_TRUE(
            logged(5, "GenTL - QuarnSim.cti - Found 3 device(s) on interface \"QuarnSimInterface0\"."));
        EXPECT_TRUE(logged(5, "GenTL - QuarnSim.cti - Found 2 URL(s) for device \"QuarnSimDevice1\"."));
        EXPECT_FALSE(logged(5, "GenTL - QuarnSim.cti - Found 0 URL(s) for device \"QuarnSimDevice2\"."));
        EXPECT_TRUE(
            logged(5, "GenTL - QuarnSim.cti - QuarnSimInterface1 - No camera found. QuarnSimInterface1 : "
                      "Found camera from other vendor \"Acme\""));
        EXPECT_TRUE(logged(5, "GenTL - Found 3 Quarn CoaXPress camera(s)."));
        bool brokenLogged = false;
        for (const auto& record : log.capture->taken())
            brokenLogged =
                brokenLogged || (record.level == 7 && record.text.find("broken.cti") != std::string::npos);
        EXPECT_TRUE(brokenLogged);
    }
    EXPECT_TRUE(logged(5, "GenTL - QuarnSim.cti - GenTL producer \"" + std::string(QUARN_SIM_CTI) +
                              "\" already loaded."));
}

TEST_F(CxpDiscovery, EnumerationFailuresSkipTheRestOfTheProducerOrTheUrl)
{
    ports.clear();
    cameras(kCamera + "1\n" + kCamera + "2\ngentl.fail_id = yes\n" + kCamera + "3\n");
    EXPECT_EQ(search(false, producerFolder), (std::vector<std::string>{"22D00001", "finished 2"}));
    EXPECT_TRUE(logged(7,
                       "GenTL: QuarnSim.ctiIFGetDeviceID failed \"QuarnSimInterface0\" (Device 1). Simulated "
                       "enumeration failure at index 1"));

    ports.clear();
    cameras(kCamera + "1\ngentl.empty_url = yes\n" + kCamera + "2\n");
    EXPECT_EQ(search(false, producerFolder), (std::vector<std::string>{"22D00002", "finished 2"}));
    const std::string empty =
        "QuarnSim.ctiGCGetPortURLInfo urlSize is 0 \"QuarnSimInterface0,QuarnSimDevice0\" (URL 0)";
    EXPECT_TRUE(logged(7, empty));
    EXPECT_TRUE(logged(5, "GenTL - QuarnSim.cti - GCGetPortURLInfo failed. " + empty));
}

TEST_F(CxpDiscovery, ProducerSizesAndCountsAreBoundedAndTheSearchEnds)
{
    // A URL size of 2^62 made the text buffer's allocation throw out of the
    // searcher's thread; a URL count in the hundred thousands kept it asking.
    cameras(kCamera + "1\ngentl.url_size = 0x4000000000000000\n" + kCamera + "2\ngentl.url_count = 100000\n" +
            kCamera + "3\n");
    const std::string tooBig = "QuarnSim.ctiGCGetPortURLInfo urlSize 4611686018427387904 is above 65536 "
                               "\"QuarnSimInterface0,QuarnSimDevice0\" (URL 0)";
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded" : "one after another");
        ports.clear();
        const std::size_t before = log.capture->taken().size();
        EXPECT_EQ(search(threaded, producerFolder),
                  (std::vector<std::string>{"22D00002", "22D00003", "finished 2"}));
        EXPECT_TRUE(logged(7, tooBig));
        EXPECT_TRUE(logged(5, "GenTL - QuarnSim.cti - GCGetPortURLInfo failed. " + tooBig));
        const auto records = log.capture->taken();
        const auto unknownUrls =
            std::count_if(records.begin() + std::ptrdiff_t(before), records.end(), [](const auto& r) {
                return r.text.find("\"QuarnSimInterface0,QuarnSimDevice1\" (URL") != std::string::npos;
            });
        EXPECT_EQ(unknownUrls, FindCXPCameras::kMaxUrls - 1);
    }
}

TEST_F(CxpDiscovery, HostileDescriptionsSkipTheirCameraWhereverTheyComeFrom)
{
    // Before, the engine recursed until the stack overflowed, aborted on a
    // length or computed for ever, inside the program: the search crashed
    // or never ended, and a text that had been cached crashed every later
    // start again. From the camera or the web, a refused description skips
    // its camera with one log line and is not cached; in the cache (where an
    // earlier version may have put it) it is set aside for the camera's own
    // sound description, which replaces it.
    TestSupport::HttpTestServer server;
    const QDir cacheFolder(folder.path());
    const auto lineOf = [](const char* fault, const char* what) {
        const std::string text = CamSim::cxpDescriptionXml(fault);
        return std::to_string(1 +
                              std::count(text.begin(), text.begin() + std::ptrdiff_t(text.find(what)), '\n'));
    };
    const std::string lengthFault = ", outside 1 to 16777216 bytes";
    const struct
    {
        const char* fault;
        std::string refusal;
    } faults[] = {
        {"address_loop", "The device description's references loop: LoopA -> LoopB -> LoopA"},
        {"length_loop",
         "The device description's references loop: VendorNameLength -> VendorNameLengthReg -> "
         "VendorNameLength"},
        {"negative_length", "The device description gives the register \"DeviceVendorName\" the length -32, "
                            "outside the register space"},
        {"computed_length", "The length of the register \"DeviceVendorName\" is -32" + lengthFault},
        {"register_length", "The length of the register \"DeviceVendorName\" is 1987211086" + lengthFault},
        {"unreadable_vendor", "GenTL: Failed to read 32 byte(s) at address 0x3000. Invalid address"},
        {"unnamed_struct_length", "The device description gives the register \"StructReg at line " +
                                      lineOf("unnamed_struct_length", "<StructReg") +
                                      "\" the length -8, outside the register space"},
        {"struct_self_address", "The device description's references loop: SelfBase -> StructReg at line " +
                                    lineOf("struct_self_address", "<StructReg") + " -> SelfBase"},
        {"inline_self_address", "The device description's references loop: VendorBaseReg -> IntSwissKnife at "
                                "line " +
                                    lineOf("inline_self_address", "<IntSwissKnife>") + " -> VendorBaseReg"},
        {"address_length", "The length of the register \"VendorAddressReg\" is -32" + lengthFault},
        {"string_value_length", "The length of the register \"VendorNameReg\" is -32" + lengthFault},
        {"doubling",
         "The device description's references from Double27 take more than 10000 evaluations for one value"},
        {"stop_self_address",
         "The device description's references loop: AcquisitionStopReg -> AcquisitionStopReg"},
        {"stop_doubling", "The device description's references from StopDouble27 take more than 10000 "
                          "evaluations for one value"},
    };
    const std::string sound = CamSim::cxpDescriptionXml();
    for (const auto& [fault, refusal] : faults) {
        for (const std::string source : {"registers", "web", "cache"}) {
            SCOPED_TRACE(std::string(fault) + " from the " + source);
            ports.clear();
            for (const QString& name : cacheFolder.entryList({"*.xml"}, QDir::Files))
                QFile::remove(cacheFolder.filePath(name));
            const std::string hostileText = CamSim::cxpDescriptionXml(fault);
            std::string hostile = kCamera + "1\ngentl.file = Hostile\n";
            if (source == "registers") {
                hostile += std::string("gentl.description_fault = ") + fault + "\n";
            } else if (source == "web") {
                server.route("/cams/Hostile.xml", {"200 OK", "", hostileText});
                hostile += "gentl.urls = http://" + server.host() + "/cams/Hostile.xml\n";
            } else {
                QFile file(cacheFolder.filePath("Hostile.xml"));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(hostileText.c_str(), qint64(hostileText.size() + 1));
            }
            cameras(hostile + kCamera + "2\n");
            const std::size_t before = log.capture->taken().size();
            const auto records = [&] {
                const auto all = log.capture->taken();
                return std::vector<TestSupport::Record>(all.begin() + std::ptrdiff_t(before), all.end());
            };
            const auto mentions = [&](const std::string& text) {
                const auto taken = records();
                return std::count_if(taken.begin(), taken.end(),
                                     [&](const auto& r) { return r.text.find(text) != std::string::npos; });
            };

            if (source == "cache") {
                EXPECT_EQ(search(true, producerFolder),
                          (std::vector<std::string>{"22D00001", "22D00002", "finished 2"}));
                EXPECT_TRUE(logged(7, "GenICam: cached description \"Hostile.xml\" not used: " + refusal));
                QFile cached(cacheFolder.filePath("Hostile.xml"));
                ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
                EXPECT_EQ(cached.readAll().toStdString(), sound + '\0');
                continue;
            }
            EXPECT_EQ(search(true, producerFolder), (std::vector<std::string>{"22D00002", "finished 2"}));
            EXPECT_TRUE(logged(5, "GenTL - QuarnSim.cti - QuarnSimInterface0 - No camera found. "
                                  "QuarnSimInterface0 : " +
                                      refusal));
            EXPECT_EQ(mentions(refusal), 1);
            // Only the good camera's description was cached.
            EXPECT_EQ(cacheFolder.entryList({"*.xml"}, QDir::Files, QDir::Name).join(' ').toStdString(),
                      "Norvale_CXP_Sim.xml");
        }
    }
}

TEST_F(CxpDiscovery, ACachedDescriptionThatReadsAnotherCameraIsSetAside)
{
    // A cached description that reads another vendor, or a model of ours
    // that is no CoaXPress camera, cannot serve the camera it was found
    // for. Before, that camera was skipped on every run: its own description
    // was never fetched.
    const QDir cacheFolder(folder.path());
    const std::pair<const char*, std::string> cases[] = {
        {"other_vendor", "Found camera from other vendor \"Acme Vision\""},
        {"other_model", "Unexpectedly found non-CoaXPress Norvale camera \"Quarn CL-4M\""},
    };
    for (const auto& [fault, why] : cases) {
        SCOPED_TRACE(fault);
        ports.clear();
        for (const QString& name : cacheFolder.entryList({"*.xml"}, QDir::Files))
            QFile::remove(cacheFolder.filePath(name));
        const std::string cachedText = CamSim::cxpDescriptionXml(fault);
        QFile file(cacheFolder.filePath("Hostile.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cachedText.c_str(), qint64(cachedText.size() + 1));
        file.close();
        cameras(kCamera + "1\ngentl.file = Hostile\n" + kCamera + "2\n");
        EXPECT_EQ(search(true, producerFolder),
                  (std::vector<std::string>{"22D00001", "22D00002", "finished 2"}));
        // Said of the cached file, not of the camera.
        EXPECT_TRUE(logged(7, "GenICam: cached description \"Hostile.xml\" not used: " + why));
        EXPECT_FALSE(logged(7, why));
        QFile cached(cacheFolder.filePath("Hostile.xml"));
        ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
        EXPECT_TRUE(cached.readAll().toStdString() == CamSim::cxpDescriptionXml() + '\0')
            << "the cache still holds the other camera's description";
    }
}

TEST_F(CxpDiscovery, SoundDescriptionsOfEveryShapeAreTaken)
{
    // Selectors, formulas, converters, indexed and masked registers, register
    // structures, enumerations, loops through links that are not followed to
    // read a value, and registers above 4 GiB, as real descriptions have.
    // Before, the one of a register at 4 GiB was refused whole.
    for (const char* variant : {"rich", "high_register"}) {
        SCOPED_TRACE(variant);
        ports.clear();
        cameras(kCamera + "1\ngentl.description_fault = " + variant + "\n");
        EXPECT_EQ(search(true, producerFolder), (std::vector<std::string>{"22D00001", "finished 2"}));
        ASSERT_EQ(ports.size(), 1u);
        ports.front()->setAcquisitionEnabled(false);
    }
}

TEST_F(CxpDiscovery, ASecondSearchKeepsLivePortsWorking)
{
    ports.clear();
    cameras(kCamera + "1\n" + kCamera + "2\n");
    EXPECT_EQ(search(true, producerFolder), (std::vector<std::string>{"22D00001", "22D00002", "finished 2"}));
    ASSERT_EQ(ports.size(), 2u);
    // The ports of the first search live on: the second search reuses their
    // system module, interfaces and devices and finds the cameras again.
    std::vector<CameraPort::Handle> first = ports;
    EXPECT_EQ(search(true, producerFolder), (std::vector<std::string>{"22D00001", "22D00002", "finished 2"}));
    for (const auto& port : first) {
        QString reply;
        EXPECT_NO_THROW(port->sendCommand("ver", &reply, true));
    }
    // Without live ports the system module is closed and opened anew.
    first.clear();
    ports.clear();
    EXPECT_EQ(search(false, producerFolder),
              (std::vector<std::string>{"22D00001", "22D00002", "finished 2"}));
}

} // namespace
