// How long the control panel takes to read an enhanced camera ("gcp", the
// status word, the names) and refresh every page, and what the one-second
// poll of an idle camera costs the GUI thread. The camera is simulated on a
// pseudo-terminal, which does not throttle to 115200 baud: the figures are
// the program's own share of the time.

#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"
#include "platform/clock.h"
#include "platform/serial_port_list.h"
#include "tests/sim/sim_pty.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

QStringList noSystemPorts()
{
    return {};
}

struct Rig
{
    std::shared_ptr<CamSim::Camera> camera;
    std::unique_ptr<CamSim::PtyFrontEnd> pty;
    std::unique_ptr<QuarnSdiGui> panel;

    Rig()
    {
        CamSim::Identity identity;
        identity.model = "Quarn SDI-2K-ENR";
        identity.serial = "2A001203";
        identity.version = "44";
        identity.error = "10";
        camera = std::make_shared<CamSim::Camera>(identity);
        pty = std::make_unique<CamSim::PtyFrontEnd>(camera);
        Platform::setSystemSerialPortSource(&noSystemPorts);
        qputenv("QUARN_SERIAL_PORTS", QByteArray::fromStdString(pty->devicePath()));
        panel = std::make_unique<QuarnSdiGui>(false, QString(), 0, nullptr);
    }
};

double threadCpuSeconds()
{
    return static_cast<double>(Platform::threadCpuTime()) * 1e-7;
}

void BM_ReadAndRefreshEnhancedCamera(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state) {
        if (!rig.panel->updateAll(true))
            state.SkipWithError("the camera was not read");
    }
    state.counters["commands_per_refresh"] =
        static_cast<double>(rig.camera->commandLog().size()) / static_cast<double>(state.iterations() + 1);
}
BENCHMARK(BM_ReadAndRefreshEnhancedCamera)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PollIdleCameraGuiThread(benchmark::State& state)
{
    Rig rig;
    rig.camera->clearCommandLog();
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuStart = threadCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        wall += static_cast<double>(clock.elapsed()) / 1000.0;
        cpu += threadCpuSeconds() - cpuStart;
    }
    state.counters["gui_cpu_percent"] = 100.0 * cpu / wall;
    state.counters["polls"] = static_cast<double>(rig.camera->commandLog().size());
}
BENCHMARK(BM_PollIdleCameraGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(quarn_sdi_ctrl);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
