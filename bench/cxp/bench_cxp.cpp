// CoaXPress over the stand-in GenTL producer: register reads per second
// through the producer, command exchanges per second over the register
// command channel, the time to open one port (description from the cache),
// and threaded discovery of 8 cameras against one.

#include "quarn_common/camera_port_cxp.h"
#include "quarn_common/find_cxp_cameras.h"
#include "tests/gentl/producer_port.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

// A temporary folder made in main. It holds the simulator's camera list and serves as the GenICam
// root and cache folder.
std::string g_folder;

// Rewrites the camera list with count cameras whose serials run upward from 22D01000; 8 gives
// 22D01000 to 22D01007. The reload runs only if the producer library is already loaded
// (RTLD_NOLOAD), so a loaded producer picks up the new list.
void writeCameras(int count)
{
    std::ofstream file(g_folder + "/cameras.conf");
    for (int i = 0; i < count; ++i)
        file << "[camera]\ninterface = coaxpress\nmodel = Quarn CXP-4M\nversion = 5\nserial = 22D0"
             << 1000 + i << "\n";
    file.close();
    if (void* library = dlopen(QUARN_SIM_CTI, RTLD_NOW | RTLD_NOLOAD)) {
        if (auto reload = reinterpret_cast<int (*)()>(dlsym(library, "quarnSimGentlReload")))
            reload();
        dlclose(library);
    }
}

// One producer with one camera opened down to its port.
struct Rig
{
    Rig()
    {
        // The list is written before the producer is created. On this first call the reload in
        // writeCameras does nothing unless the library is already loaded.
        writeCameras(1);
        producer = std::make_shared<GenTLProducer>(QUARN_SIM_CTI);
        device = std::make_unique<TestSupport::FirstDevice>(*producer);
        port = device->port;
        char text[256] = {};
        // One byte is kept spare, so the zero-filled buffer stays terminated even if the URL fills
        // the rest.
        size_t size = sizeof text - 1;
        producer->GCGetPortURLInfo(port, 0, GenTL::URL_INFO_URL, nullptr, text, &size);
        url = text;
    }

    std::shared_ptr<GenTLProducer> producer;
    std::unique_ptr<TestSupport::FirstDevice> device;
    GenTL::PORT_HANDLE port = nullptr;
    QString url;
};

Rig& rig()
{
    // One rig is shared by every benchmark and built on first use, so its setup stays out of the
    // timings and the producer stays open between runs.
    static Rig instance;
    return instance;
}

void RegisterReads(benchmark::State& state)
{
    Rig& r = rig();
    uint32_t word = 0;
    for (auto _ : state) {
        // The size is reset on every pass because GCReadPort takes it in and out.
        size_t size = 4;
        r.producer->GCReadPort(r.port, 0x2000, &word, &size);
        benchmark::DoNotOptimize(word);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RegisterReads);

void OpenPort(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) {
        // Each pass builds and destroys a port over the shared handle, so the time covers both.
        QuarnCommon::CameraPortCXP port(r.producer, r.port, "CXP0", r.url, "Norvale Inc",
                                        "Quarn Sim Producer");
        benchmark::DoNotOptimize(port.getSerialNumber());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OpenPort)->Unit(benchmark::kMicrosecond);

void CommandExchanges(benchmark::State& state)
{
    Rig& r = rig();
    QuarnCommon::CameraPortCXP port(r.producer, r.port, "CXP0", r.url, "Norvale Inc", "Quarn Sim Producer");
    QString reply;
    for (auto _ : state)
        port.sendCommand("ver", &reply, true);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CommandExchanges)->Unit(benchmark::kMicrosecond);

void ThreadedDiscovery(benchmark::State& state)
{
    // Loads the producer first, so that writeCameras can make it reload the list with the new
    // count.
    rig();
    writeCameras(static_cast<int>(state.range(0)));
    setenv("GENICAM_GENTL64_PATH", QFileInfo(QUARN_SIM_CTI).absolutePath().toLocal8Bit().constData(), 1);
    int found = 0;
    for (auto _ : state) {
        QuarnCommon::FindCXPCameras finder(true);
        bool finished = false;
        QObject::connect(&finder, &QuarnCommon::FindCXPCameras::sigCameraFound,
                         [&](QuarnCommon::CameraPort::Handle) { ++found; });
        QObject::connect(&finder, &QuarnCommon::FindCXPCameras::sigFinished,
                         [&](QuarnCommon::CameraClass) { finished = true; });
        finder.find();
        // Pumps events in waits of up to 10 ms until sigFinished sets the flag, so the finder's
        // queued signals reach these lambdas.
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    // Reports the average number found per pass; with Arg(8), a value of 8 means every camera was
    // found each time.
    state.counters["cameras"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
    // Restores the one-camera list for the benchmarks that run after this one on the shared rig.
    writeCameras(1);
}
BENCHMARK(ThreadedDiscovery)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/bench-cxp-XXXXXX";
    g_folder = mkdtemp(folder);
    // The paths are set before the application and any benchmark start, so the producer sees them
    // when it is first loaded.
    setenv("QUARN_SIM_CONFIG", (g_folder + "/cameras.conf").c_str(), 1);
    setenv("GENICAM_ROOT_V2_4", g_folder.c_str(), 1);
    setenv("GENICAM_CACHE_V2_4", g_folder.c_str(), 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes the camera list and the description file, so that rmdir can remove the now-empty
    // folder.
    std::remove((g_folder + "/cameras.conf").c_str());
    std::remove((g_folder + "/Norvale_CXP_Sim.xml").c_str());
    rmdir(g_folder.c_str());
    return 0;
}
