// How long the control panel takes to read an enhanced camera ("gcp", the
// status word, the names) and refresh every page, what the one-second poll
// of an idle camera costs the GUI thread, how long the poll of a camera that
// stopped answering holds the window, and how many configuration lines it
// saves and loads a second. The camera is simulated on a
// pseudo-terminal, which does not throttle to 115200 baud: the figures are
// the program's own share of the time.

#include "Common/common/general_exception.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"
#include "platform/clock.h"
#include "platform/serial_port_list.h"
#include "tests/sim/sim_pty.h"
#include "tests/sim/sim_sdi_controls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

QStringList noSystemPorts()
{
    return {};
}

// Sums the time the GUI thread spends delivering the panels' poll timer
// events, the poll itself: time in which the window cannot react to its
// user.
class PollTimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::Timer || receiver->objectName() != QLatin1String("pollTimer"))
            return QApplication::notify(receiver, event);
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        pollNs += clock.nsecsElapsed();
        ++polls;
        return handled;
    }

    qint64 pollNs = 0;
    int polls = 0;
};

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

// Lets the poll run for five seconds an iteration and reports the GUI
// thread's share of one core.
void measurePolls(benchmark::State& state, Rig& rig)
{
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
    // Each poll of a 2K camera is "ser" and the sync status "syd".
    const std::vector<std::string> sent = rig.camera->commandLog();
    state.counters["polls"] = static_cast<double>(std::count(sent.begin(), sent.end(), "ser"));
    state.counters["sync_status_reads"] = static_cast<double>(std::count(sent.begin(), sent.end(), "syd"));
}

void BM_PollIdleCameraGuiThread(benchmark::State& state)
{
    Rig rig;
    measurePolls(state, rig);
}
BENCHMARK(BM_PollIdleCameraGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A camera that stops answering once it was found (unplugged, or switched
// off): the share of the time the poll holds the window, waiting for it.
// Each tick asks for the serial number and waits its time-out; whatever a
// tick waits for beyond that is the cost of bringing the line back into
// step first.
void BM_PollSilentCameraHoldsTheWindow(benchmark::State& state)
{
    Rig rig;
    rig.camera->updateFaults([](CamSim::Faults& f) { f.silent = true; });
    rig.camera->clearCommandLog();
    auto& application = static_cast<PollTimingApplication&>(*QCoreApplication::instance());
    qint64 held = 0;
    qint64 wall = 0;
    int polls = 0;
    for (auto _ : state) {
        const qint64 heldBefore = application.pollNs;
        const int pollsBefore = application.polls;
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        wall += clock.nsecsElapsed();
        held += application.pollNs - heldBefore;
        polls += application.polls - pollsBefore;
    }
    state.counters["window_held_percent"] = 100.0 * static_cast<double>(held) / static_cast<double>(wall);
    state.counters["polls"] = static_cast<double>(polls);
    // The polls' own "ser" and those asked to bring the line back into step.
    const std::vector<std::string> heard = rig.camera->commandLog();
    state.counters["ser_heard"] = static_cast<double>(std::count(heard.begin(), heard.end(), "ser"));
}
BENCHMARK(BM_PollSilentCameraHoldsTheWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The Color page on screen with tracking white balance on: each poll also
// reads the nine coefficients and reloads the matrix editor.
void BM_PollTrackingColorPageGuiThread(benchmark::State& state)
{
    Rig rig;
    CamSim::setControlValue(*rig.camera, "twb", 1);
    rig.panel->onButtonClicked_Buttons(QuarnSdiGui::Color);
    rig.panel->show();
    if (!rig.panel->updateAll(true) || !rig.panel->getSettings().twb)
        state.SkipWithError("tracking is not on");
    measurePolls(state, rig);
}
BENCHMARK(BM_PollTrackingColorPageGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Configuration files: each saved line is one query and its reply, each
// loaded line one command; the file is written and read on a temporary folder.
void BM_SaveConfiguration(benchmark::State& state)
{
    Rig rig;
    QTemporaryDir folder;
    const QString file = folder.filePath("bench.cfg");
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state) {
        try {
            rig.panel->saveConfiguration(file);
        } catch (const Common::GeneralException& e) {
            state.SkipWithError(e.message());
            break;
        }
    }
    QFile saved(file);
    saved.open(QIODevice::ReadOnly);
    const double lines = static_cast<double>(saved.readAll().count('\n') - 2);
    state.counters["lines"] = lines;
    const double cpu = threadCpuSeconds() - cpuStart;
    state.counters["lines_per_second"] =
        benchmark::Counter(lines * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The GUI thread's own share, without the wait for the simulator's thread.
    state.counters["lines_per_gui_cpu_second"] = lines * static_cast<double>(state.iterations()) / cpu;
}
BENCHMARK(BM_SaveConfiguration)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_LoadConfiguration(benchmark::State& state)
{
    Rig rig;
    QTemporaryDir folder;
    const QString file = folder.filePath("bench.cfg");
    rig.panel->saveConfiguration(file);
    double lines = 0;
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state) {
        const std::size_t before = rig.camera->commandLog().size();
        try {
            if (!rig.panel->loadConfiguration(file).isEmpty())
                state.SkipWithError("lines were skipped");
        } catch (const Common::GeneralException& e) {
            state.SkipWithError(e.message());
            break;
        }
        // The three mode queries come first; the rest are the file's lines.
        lines += static_cast<double>(rig.camera->commandLog().size() - before - 3);
    }
    state.counters["lines_per_second"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
    state.counters["lines_per_gui_cpu_second"] = lines / (threadCpuSeconds() - cpuStart);
}
BENCHMARK(BM_LoadConfiguration)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PollTimingApplication application(argc, argv);
    Q_INIT_RESOURCE(quarn_sdi_ctrl);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
