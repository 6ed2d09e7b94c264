// How fast the SDI port exchanges commands with a camera over a
// pseudo-terminal, and what a long wait on a silent camera costs the CPU
// (the wait must block in poll(), not spin).

#include "quarn_common/camera_port_sdi.h"

#include "Common/common/general_exception.h"
#include "platform/clock.h"
#include "tests/sim/sim_pty.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

struct Rig
{
    std::shared_ptr<CamSim::Camera> camera = std::make_shared<CamSim::Camera>();
    CamSim::PtyFrontEnd pty{camera};
    std::shared_ptr<QuarnCommon::CameraPortSDI> port =
        std::make_shared<QuarnCommon::CameraPortSDI>(QString::fromStdString(pty.devicePath()));
};

double threadCpuSeconds()
{
    return static_cast<double>(Platform::threadCpuTime()) * 1e-7;
}

void BM_CommandRoundTrip(benchmark::State& state)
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
BENCHMARK(BM_CommandRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_SilentCameraWait2s(benchmark::State& state)
{
    Rig rig;
    rig.camera->updateFaults([](CamSim::Faults& f) { f.silent = true; });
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
BENCHMARK(BM_SilentCameraWait2s)->UseRealTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
