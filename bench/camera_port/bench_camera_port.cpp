// How fast a camera port exchanges commands with a simulated camera, what
// each exchange costs the calling thread's CPU, and what
// a long wait on a camera that sends nothing costs the CPU: the SDI port over
// a pseudo-terminal (its wait must block in poll(), not spin), and the Camera
// Link port through the stand-in serial library loaded by the real lazy
// loader (it polls the library, but must pause between polls).

#include "quarn_common/camera_port_cl.h"
#include "quarn_common/camera_port_sdi.h"

#include "Common/common/general_exception.h"
#include "platform/cl_serial.h"
#include "platform/clock.h"
#include "tests/sim/sim_pty.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

struct SdiRig
{
    std::shared_ptr<CamSim::Camera> camera = std::make_shared<CamSim::Camera>();
    CamSim::PtyFrontEnd pty{camera};
    std::shared_ptr<QuarnCommon::CameraPort> port =
        std::make_shared<QuarnCommon::CameraPortSDI>(QString::fromStdString(pty.devicePath()));
};

// One Camera Link camera behind the stand-in library, opened at 460800.
struct CameraLinkRig
{
    CameraLinkRig()
    {
        const auto file = std::filesystem::temp_directory_path() /
                          ("quarn-bench-cl-" + std::to_string(::getpid()) + ".conf");
        std::ofstream(file) << "[camera]\ninterface = cameralink\nmodel = Quarn CL-2M\nserial = CLB00001\n";
        ::setenv("QUARN_SIM_CONFIG", file.c_str(), 1);
        Platform::setLibrarySearchFolder(CAMSIM_CLSERIAL_FOLDER);
        Platform::LazyFunction<const char*()>(Platform::clSerialLibrary(), "camsimClReload")();
        port = std::make_shared<QuarnCommon::CameraPortCL>(0, 460800);
        std::filesystem::remove(file);
    }

    std::shared_ptr<QuarnCommon::CameraPort> port;
};

double threadCpuSeconds()
{
    return static_cast<double>(Platform::threadCpuTime()) * 1e-7;
}

template <class Rig> void BM_CommandRoundTrip(benchmark::State& state)
{
    Rig rig;
    QString reply;
    for (auto _ : state) {
        rig.port->sendCommand(QStringLiteral("ser"), &reply, true);
        benchmark::DoNotOptimize(reply);
    }
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_TEMPLATE(BM_CommandRoundTrip, SdiRig)->UseRealTime()->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_CommandRoundTrip, CameraLinkRig)->UseRealTime()->MinTime(2.0);

// The calling thread's CPU time per command (the simulated camera runs on a
// thread of its own): what the control panel's poll costs its GUI thread
// for each query. range(0): 0 a colour matrix element, as tracking white
// balance reads nine a second ("crr 640 0 1023"); 1 every setting ("gcp",
// a few hundred bytes).
template <class Rig> void BM_CommandCpu(benchmark::State& state)
{
    Rig rig;
    const QString command = state.range(0) == 0 ? QStringLiteral("crr") : QStringLiteral("gcp");
    QString reply;
    double cpu = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        rig.port->sendCommand(command, &reply, true);
        cpu += threadCpuSeconds() - start;
    }
    state.counters["cpu_us_per_command"] = 1e6 * cpu / static_cast<double>(state.iterations());
    state.counters["reply_bytes"] = static_cast<double>(reply.size());
}
BENCHMARK_TEMPLATE(BM_CommandCpu, SdiRig)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);

// Nothing was asked, so nothing comes: the read waits its whole time-out.
template <class Rig> void BM_SilentCameraWait2s(benchmark::State& state)
{
    Rig rig;
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        try {
            rig.port->read(1, 2000, 0);
        } catch (const Common::GeneralException&) {
            // the time-out is the point
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += threadCpuSeconds() - cpuStart;
    }
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
}
BENCHMARK_TEMPLATE(BM_SilentCameraWait2s, SdiRig)
    ->UseRealTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SilentCameraWait2s, CameraLinkRig)
    ->UseRealTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// One Camera Link search of port 0 up to 460800 baud, as discovery makes it:
// range(0) 0 a camera already at 460800 (where it stays after any use until
// it is switched off), found after the wake-ups at 9600 and 115200 went
// unanswered; 1 a port without a camera, given up after all three rates.
// What a wake-up at a rate the camera does not listen at may still bring is
// nothing worth waiting for; every wait for it shows here.
void BM_CameraLinkSearch(benchmark::State& state)
{
    const bool empty = state.range(0) == 1;
    const auto file = std::filesystem::temp_directory_path() /
                      ("quarn-bench-cl-search-" + std::to_string(::getpid()) + ".conf");
    std::ofstream(file) << "[camera]\ninterface = cameralink\nmodel = Quarn CL-2M\nserial = CLB00001\n"
                        << (empty ? "cl_camera = no\n" : "baud = 460800\n");
    ::setenv("QUARN_SIM_CONFIG", file.c_str(), 1);
    Platform::setLibrarySearchFolder(CAMSIM_CLSERIAL_FOLDER);
    Platform::LazyFunction<const char*()>(Platform::clSerialLibrary(), "camsimClReload")();
    std::filesystem::remove(file);
    int found = 0;
    for (auto _ : state) {
        try {
            QuarnCommon::CameraPortCL port(0, 460800);
            found += port.getCurrentBaudRate().baudRate == 460800 ? 1 : 0;
        } catch (const Common::GeneralException&) {
            // "No camera detected": the end of an empty port's search
        }
    }
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CameraLinkSearch)
    ->ArgName("empty")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
