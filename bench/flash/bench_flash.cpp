// Flash page writes through the real SDI port to an unthrottled simulated
// camera on a pseudo-terminal: pages per second and the writing thread's own
// CPU time per page. At 460800 baud a 528-byte page frame takes about 11.7 ms
// on the line, so the program's cost must stay well under 0.23 ms (2%), that
// is above 5,000 pages per second here.
//
// The administration window's sequence (full, black and white gamma tables,
// then the four LUTs from their files: 72 pages) against the same camera:
// pages per second and the writing thread's CPU time per page, which holds
// the tables' computation and the LUT files' reading as well.
//
// SDI discovery over eight simulated cameras against one: threaded, the
// search of eight should take little longer than the search of one; one port
// after another it takes eight times as long.

#include "quarn_common/camera_port_sdi.h"
#include "quarn_common/find_sdi_cameras.h"
#include "quarn_common/flash_access.h"
#include "quarn_common/quarn_constants.h"

#include "platform/clock.h"
#include "platform/serial_port_list.h"
#include "tests/sim/sim_flash.h"
#include "tests/sim/sim_pty.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

double threadCpuSeconds()
{
    return static_cast<double>(Platform::threadCpuTime()) * 1e-7;
}

void BM_FlashPagesOverPty(benchmark::State& state)
{
    auto camera = std::make_shared<CamSim::Camera>();
    auto sim = CamSim::flashOf(*camera);
    CamSim::PtyFrontEnd pty(camera);
    auto port = std::make_shared<QuarnCommon::CameraPortSDI>(QString::fromStdString(pty.devicePath()));
    auto flash = std::dynamic_pointer_cast<QuarnCommon::AtmelFlash>(QuarnCommon::FlashAccess::create(
        port, port->getModelName(), port->getSerialNumber(), port->getFirmwareVersion(), nullptr));

    std::vector<char> data(flash->getPageSize(), 0x5A);
    unsigned page = 0;
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state)
        flash->writePage(page++ % 4096, data.data(), false);
    const double cpu = threadCpuSeconds() - cpuStart;

    if (sim->rejectedFrames() != 0)
        state.SkipWithError("the camera rejected a page");
    state.counters["pages_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_us_per_page"] = 1e6 * cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FlashPagesOverPty)->UseRealTime()->MinTime(2.0);

void BM_AdministrationSequence(benchmark::State& state)
{
    // LUT files 1 to 4 in "../lut", the folder the writers look in first.
    QTemporaryDir scratch;
    QDir root(scratch.path());
    root.mkpath("work/current");
    root.mkpath("work/lut");
    for (int n = 1; n <= 4; ++n) {
        QFile lut(root.filePath(QString("work/lut/%1_bench.lut").arg(n)));
        lut.open(QIODevice::WriteOnly);
        QByteArray text = "Bench\n";
        for (int i = 0; i < 1024; ++i)
            text += QByteArray::number(i) + ',' + QByteArray::number((i * n) % 1024) + '\n';
        lut.write(text);
    }
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(root.filePath("work/current"));

    auto camera = std::make_shared<CamSim::Camera>();
    auto sim = CamSim::flashOf(*camera);
    CamSim::PtyFrontEnd pty(camera);
    auto port = std::make_shared<QuarnCommon::CameraPortSDI>(QString::fromStdString(pty.devicePath()));
    auto flash = QuarnCommon::FlashAccess::create(port, port->getModelName(), port->getSerialNumber(),
                                                  port->getFirmwareVersion(), nullptr);

    constexpr unsigned pagesPerSequence = 24 + 16 + 16 + 16;
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state) {
        flash->writeFullGammaTables();
        flash->writeBlackGammaTables();
        flash->writeWhiteGammaTables();
        flash->writeLuts();
    }
    const double cpu = threadCpuSeconds() - cpuStart;
    QDir::setCurrent(previousFolder);

    const double pages = static_cast<double>(state.iterations()) * pagesPerSequence;
    if (sim->rejectedFrames() != 0 || sim->acceptedPages().size() != pages)
        state.SkipWithError("the camera did not accept every page");
    state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    state.counters["cpu_us_per_page"] = 1e6 * cpu / pages;
}
BENCHMARK(BM_AdministrationSequence)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The program's own work per page, without the line: building the frame and
// its CRC.
void BM_BuildPageFrame(benchmark::State& state)
{
    std::vector<char> data(528, 0x5A);
    std::vector<unsigned char> frame(536);
    unsigned page = 0;
    for (auto _ : state) {
        QuarnCommon::buildPageFrame(page++, data.data(), 528, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildPageFrame);

QStringList noSystemPorts()
{
    return {};
}

// Arguments: number of cameras, threaded (1) or one port after another (0).
void BM_SdiDiscovery(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_flash";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    Platform::setSystemSerialPortSource(&noSystemPorts);

    std::vector<std::unique_ptr<CamSim::PtyFrontEnd>> ptys;
    QStringList paths;
    for (int i = 0; i < state.range(0); ++i) {
        CamSim::Identity identity;
        identity.serial = "22A0000" + std::to_string(i);
        auto camera = std::make_shared<CamSim::Camera>(identity);
        // A real camera takes a few milliseconds per answer on a 115200-baud
        // line; the third argument gives the simulated one that much time, so
        // the threaded search's overlap shows beside thread start-up costs.
        camera->updateFaults([&](CamSim::Faults& faults) { faults.delay = std::chrono::milliseconds(state.range(2)); });
        ptys.push_back(std::make_unique<CamSim::PtyFrontEnd>(camera));
        paths.append(QString::fromStdString(ptys.back()->devicePath()));
    }
    qputenv("QUARN_SERIAL_PORTS", paths.join(':').toUtf8());

    for (auto _ : state) {
        QuarnCommon::FindSDICameras search(state.range(1) != 0);
        int found = 0;
        bool finished = false;
        QEventLoop loop;
        QObject::connect(&search, &QuarnCommon::FindSDICameras::sigCameraFound,
                         [&](QuarnCommon::CameraPort::Handle) { ++found; });
        QObject::connect(&search, &QuarnCommon::FindSDICameras::sigFinished, [&] {
            finished = true;
            loop.quit();
        });
        search.find();
        if (!finished)
            loop.exec();
        if (found != state.range(0))
            state.SkipWithError("a camera was not found");
        // Let the finished threads delete themselves before the next round.
        QCoreApplication::processEvents();
    }
    Platform::setSystemSerialPortSource(nullptr);
}
BENCHMARK(BM_SdiDiscovery)
    ->ArgNames({"cameras", "threaded", "answer_ms"})
    ->Args({1, 1, 0})
    ->Args({8, 1, 0})
    ->Args({8, 0, 0})
    ->Args({1, 1, 5})
    ->Args({8, 1, 5})
    ->Args({8, 0, 5})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
