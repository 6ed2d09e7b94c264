// How fast the Camera Link port exchanges commands with a camera behind the
// stand-in serial library (loaded by the real lazy loader), and what a long
// wait on a camera that sends nothing costs the CPU (the port polls the
// library, but must pause between polls instead of spinning).

#include "quarn_common/camera_port_cl.h"

#include "Common/common/general_exception.h"
#include "platform/cl_serial.h"
#include "platform/clock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

// One Camera Link camera behind the stand-in library, opened at 460800.
struct Rig
{
    Rig()
    {
        const auto file =
            std::filesystem::temp_directory_path() / ("quarn-bench-cl-" + std::to_string(::getpid()) + ".conf");
        std::ofstream(file) << "[camera]\ninterface = cameralink\nmodel = Quarn CL-2M\nserial = CLB00001\n";
        ::setenv("QUARN_SIM_CONFIG", file.c_str(), 1);
        Platform::setLibrarySearchFolder(CAMSIM_CLSERIAL_FOLDER);
        Platform::LazyFunction<const char*()>(Platform::clSerialLibrary(), "camsimClReload")();
        port = std::make_shared<QuarnCommon::CameraPortCL>(0, 460800);
        std::filesystem::remove(file);
    }

    std::shared_ptr<QuarnCommon::CameraPortCL> port;
};

double threadCpuSeconds()
{
    return static_cast<double>(Platform::threadCpuTime()) * 1e-7;
}

void BM_ClCommandRoundTrip(benchmark::State& state)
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
BENCHMARK(BM_ClCommandRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_ClSilentCameraWait2s(benchmark::State& state)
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
BENCHMARK(BM_ClSilentCameraWait2s)->UseRealTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
