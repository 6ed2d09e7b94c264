// Camera Link discovery through the real lazy loader and the stand-in serial
// library, threaded and not: port order, skipped ports, ports without a
// camera, and a serial library that fails, is missing or lacks an entry
// point. Every search ends with exactly one sigFinished(0).

#include "quarn_common/find_camera_link_cameras.h"

#include "tests/quarn_common/camera_link_rig.h"
#include "tests/quarn_common/discovery_reports.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace QuarnCommon;

namespace {

using TestSupport::Reports;

class CameraLinkDiscovery : public ClTest::CameraLinkRig, public ::testing::WithParamInterface<bool>
{
protected:
    // Four ports with a camera each, serials CL0 to CL3.
    void fourCameras()
    {
        std::string text;
        for (int i = 0; i < 4; ++i)
            text += port("CL" + std::to_string(i));
        useCameras(text);
    }

    // Runs one search to its end and answers what it reported; the events
    // stay in arrival order.
    Reports search(bool reverse = false, std::set<int> skip = {})
    {
        const bool threaded = GetParam();
        auto* searcher = new FindCameraLinkCameras(threaded, 460800, reverse, skip);
        Reports reports;
        reports.watch(*searcher);
        searcher->find();
        reports.waitForEnd();
        // No late second end once the threads have wound down.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::processEvents();
        delete searcher;
        return reports;
    }

    static std::vector<std::string> sorted(std::vector<std::string> serials)
    {
        std::sort(serials.begin(), serials.end());
        return serials;
    }

    // The cameras a search reported, sorted when the search was threaded
    // (then their order is the order the workers finish in).
    std::vector<std::string> cameras(const Reports& reports)
    {
        EXPECT_EQ(reports.finished, 1);
        EXPECT_EQ(reports.events.back(), "finished 0") << "the end comes after every camera";
        std::vector<std::string> serials(reports.events.begin(), reports.events.end() - 1);
        return GetParam() ? sorted(serials) : serials;
    }

    bool logged(int level, const std::string& text)
    {
        const auto texts = lines(level);
        return std::count(texts.begin(), texts.end(), text) == 1;
    }
};

} // namespace

TEST_P(CameraLinkDiscovery, PortsInOrderOrReversed)
{
    fourCameras();
    EXPECT_EQ(cameras(search()), (std::vector<std::string>{"CL0", "CL1", "CL2", "CL3"}));
    fourCameras(); // back at their starting rate
    const std::vector<std::string> reversed{"CL3", "CL2", "CL1", "CL0"};
    EXPECT_EQ(cameras(search(true)), GetParam() ? sorted(reversed) : reversed);

    const auto info = lines(5);
    const auto count = [&](const std::string& text) { return std::count(info.begin(), info.end(), text); };
    EXPECT_EQ(info.front(), "CameraLink - Found 4 Camera Link port(s).");
    EXPECT_EQ(count("CameraLink - CamSim cl2 - Searching for camera."), 2);
    EXPECT_EQ(count("CameraLink - CamSim cl2 - Found camera \"Quarn CL-2M CL2\"."), 2);
    EXPECT_EQ(count("CameraLink - Found 4 Quarn Camera Link camera(s)."), 2);
}

TEST_P(CameraLinkDiscovery, SkippedPortsGetNoWorker)
{
    fourCameras();
    EXPECT_EQ(cameras(search(false, {1, 3, 9})), (std::vector<std::string>{"CL0", "CL2"}));
    const auto info = lines(5);
    EXPECT_FALSE(std::any_of(info.begin(), info.end(), [](const std::string& text) {
        return text.find("cl1") != std::string::npos || text.find("cl3") != std::string::npos;
    }));
    EXPECT_EQ(camera(1).commandLog().size(), 0u) << "a skipped port is never opened";
    EXPECT_TRUE(logged(5, "CameraLink - Found 2 Quarn Camera Link camera(s)."));

    // Every port skipped: the search ends at once.
    log.capture->records.clear();
    EXPECT_EQ(search(false, {0, 1, 2, 3}).events, std::vector<std::string>{"finished 0"});
    EXPECT_EQ(lines(5), (std::vector<std::string>{"CameraLink - Found 4 Camera Link port(s).",
                                                  "CameraLink - Found 0 Quarn Camera Link camera(s)."}));
}

TEST_P(CameraLinkDiscovery, PortWithoutCameraIsLoggedAndPassedOver)
{
    useCameras(port("CL0", "cl_camera = no\ncl_rates = 0x01\n") + port("CL1"));
    EXPECT_EQ(cameras(search()), std::vector<std::string>{"CL1"});
    EXPECT_TRUE(logged(5, "CameraLink - CamSim cl0 - Searching for camera."));
    EXPECT_TRUE(logged(5, "CameraLink - CamSim cl0 - No camera found.CamSim cl0 : No camera detected"));
    EXPECT_TRUE(logged(5, "CameraLink - Found 1 Quarn Camera Link camera(s)."));
}

TEST_P(CameraLinkDiscovery, FailingSerialLibraryEndsTheSearchWithoutCameras)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        int level;
        std::string line;
    };
    const Case cases[] = {
        {"no ports", [&] { useCameras(""); }, 6, "Found no Camera Link ports"},
        {"port count fails", [&] { useCameras(port("CL0", "cl_num_ports_fails = yes\n")); }, 7,
         "Can't determine number of Camera Link ports. Unable to load the frame grabber's serial library"},
        {"library missing", [&] { useLibraryIn((folder / "empty").string()); }, 6,
         "Can't find Camera Link cameras. Exception: Required module(s) not found."},
        // Loads, counts its ports under the translator, then cannot name them.
        {"entry point missing",
         [&] {
             useLibraryIn(CAMSIM_CLSERIAL_VARIANT_FOLDER);
             useCameras(port("CL0"));
         },
         7, "Can't find Camera Link cameras. Untranslated structured exception 0xC06D007F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useLibraryIn(CAMSIM_CLSERIAL_FOLDER);
        c.arrange();
        log.capture->records.clear();
        EXPECT_EQ(search().events, std::vector<std::string>{"finished 0"});
        EXPECT_TRUE(logged(c.level, c.line));
        EXPECT_TRUE(logged(5, "CameraLink - Found 0 Quarn Camera Link camera(s)."));
        EXPECT_EQ(Platform::structuredExceptionTranslator(), nullptr) << "the translator is put back";
    }
}

class CameraLinkWorker : public ClTest::CameraLinkRig
{
};

TEST_F(CameraLinkWorker, UnexpectedErrorIsLoggedAndTheSearchGoesOn)
{
    // A receiver that fails with something other than the camera library's
    // exception: the worker logs it, gives up the port, and the search goes
    // on to the next port and ends as usual.
    useCameras(port("CL0") + port("CL1"));
    FindCameraLinkCameras search(false, 460800, false, {});
    Reports reports;
    reports.watch(search);
    int calls = 0;
    QObject::connect(&search, &FindCameraLinkCameras::sigCameraFound, [&](CameraPort::Handle) {
        if (++calls == 1)
            throw std::runtime_error("receiver out of memory");
    });
    search.find();
    EXPECT_EQ(reports.events, (std::vector<std::string>{"CL0", "CL1", "finished 0"}));
    EXPECT_EQ(lines(7),
              std::vector<std::string>{"CameraLink - CamSim cl0 - Search failed. receiver out of memory"});
    EXPECT_EQ(lines(5).back(), "CameraLink - Found 2 Quarn Camera Link camera(s).");
}

INSTANTIATE_TEST_SUITE_P(Threaded, CameraLinkDiscovery, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Threaded" : "NotThreaded";
                         });
