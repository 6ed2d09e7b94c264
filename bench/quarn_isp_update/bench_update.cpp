// Whole firmware updates as quarn_isp runs them with "-m": one FirmwareWriter
// per camera on a thread of its own, all started at once, against simulated
// cameras in line-rate mode (each flash page is taken only after its line
// time at 460800 baud plus the flash's write time). An image of 512 pages.
//
// Per link (SDI 4K over pseudo-terminals, Camera Link behind the stand-in
// serial library, CoaXPress behind the stand-in GenTL producer) one camera
// against eight: the cameras work in parallel, so eight should take little
// longer than one. `cpu_share` is the largest writer thread's own CPU time
// over the image's line time at 460800 baud, which should stay under 2%.

#include "quarn_isp/firmware_file.h"
#include "quarn_isp/firmware_writer.h"
#include "tests/quarn_isp/firmware_file_generator.h"
#include "tests/sim/sim_camera.h"
#include "tests/sim/sim_flash.h"
#include "tests/sim/sim_pty.h"

#include "platform/cl_serial.h"
#include "platform/clock.h"
#include "platform/lazy_library.h"
#include "quarn_common/camera_port_cl.h"
#include "quarn_common/camera_port_sdi.h"
#include "quarn_common/find_cxp_cameras.h"
#include "quarn_common/quarn_models.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr quint32 kPages = 512;
constexpr int kBaudRate = 460800;
std::string g_folder;

// A generated image for the model, split as the update run splits it.
struct Image
{
    QByteArray bytes;
    FirmwareImageLayout layout;

    explicit Image(const QString& model)
    {
        FirmwareFixture::FileRecipe recipe;
        recipe.model = quint32(QuarnCommon::getModelId(model, "00000000", 5));
        recipe.pageCount = kPages;
        bytes = FirmwareFixture::build(recipe);
        const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
        quint64 trailer = 0;
        verifyFirmwareImage(data, quint64(bytes.size()), &trailer);
        layout = *splitFirmwareImage(data, quint64(bytes.size()), trailer);
    }

    // Seconds the image's pages take on the line at 460800 baud, 10 bits a
    // byte: on the serial links the whole frame (lead-in, page number, data,
    // CRC, CR), on CoaXPress the page data and the page number.
    double lineSeconds(bool coaxpress) const
    {
        const double pageBytes = coaxpress ? layout.recordSize - 4 : 4 + layout.recordSize + 1;
        return double(layout.pageCount) * pageBytes * 10 / kBaudRate;
    }
};

// Runs one writer per camera, all at once; returns the wall time, and the
// largest writer thread CPU time in `cpuSeconds`.
double updateAll(const std::vector<QuarnCommon::CameraPort::Handle>& cameras, const Image& image,
                 double& cpuSeconds, bool& allSucceeded)
{
    const auto* data = reinterpret_cast<const uchar*>(image.bytes.constData());
    std::vector<std::unique_ptr<FirmwareWriter>> writers;
    std::vector<std::unique_ptr<QThread>> threads;
    std::vector<std::atomic<double>> cpu(cameras.size());
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        writers.push_back(std::make_unique<FirmwareWriter>(
            int(image.layout.model), reinterpret_cast<const quint32*>(data + image.layout.fpgaOffset),
            image.layout.pageCount, image.layout.xmlSize ? data + image.layout.xmlOffset : nullptr,
            quint32(image.layout.xmlSize), image.layout.xmlFileName, cameras[i]));
        threads.push_back(std::make_unique<QThread>());
        FirmwareWriter* writer = writers.back().get();
        QThread* thread = threads.back().get();
        writer->moveToThread(thread);
        std::atomic<double>* spent = &cpu[i];
        // Both run on the writer's thread around its whole run.
        QObject::connect(
            thread, &QThread::started, writer,
            [writer, spent] {
                const double start = double(Platform::threadCpuTime()) * 1e-7;
                writer->run();
                *spent = double(Platform::threadCpuTime()) * 1e-7 - start;
            },
            Qt::DirectConnection);
        QObject::connect(writer, &FirmwareWriter::sigFinished, thread, &QThread::quit);
    }
    QElapsedTimer clock;
    clock.start();
    for (auto& thread : threads)
        thread->start();
    for (auto& thread : threads) {
        while (!thread->wait(10))
            QCoreApplication::processEvents();
    }
    const double seconds = double(clock.nsecsElapsed()) * 1e-9;
    cpuSeconds = 0;
    allSucceeded = true;
    for (std::size_t i = 0; i < writers.size(); ++i) {
        cpuSeconds = std::max(cpuSeconds, cpu[i].load());
        allSucceeded = allSucceeded && writers[i]->succeeded();
    }
    return seconds;
}

void report(benchmark::State& state, const std::vector<QuarnCommon::CameraPort::Handle>& cameras,
            const QString& model)
{
    if (cameras.size() != std::size_t(state.range(0))) {
        state.SkipWithError("not every simulated camera was opened");
        return;
    }
    const Image image(model);
    double cpu = 0;
    bool succeeded = true;
    for (auto _ : state) {
        const double seconds = updateAll(cameras, image, cpu, succeeded);
        state.SetIterationTime(seconds);
    }
    if (!succeeded)
        state.SkipWithError("an update failed");
    const double lineSeconds = image.lineSeconds(QuarnCommon::isCoaXPressModel(model));
    state.counters["line_s"] = lineSeconds;
    state.counters["cpu_share"] = cpu / lineSeconds;
}

// SDI 4K cameras from firmware 5 take their pages at 460800 baud.
void BM_UpdateSdi4K(benchmark::State& state)
{
    std::vector<std::unique_ptr<CamSim::PtyFrontEnd>> lines;
    std::vector<QuarnCommon::CameraPort::Handle> cameras;
    for (int i = 0; i < state.range(0); ++i) {
        CamSim::Identity identity;
        identity.model = "Quarn SDI-4K";
        identity.serial = "40K0" + std::to_string(1000 + i);
        identity.version = "5";
        auto camera = std::make_shared<CamSim::Camera>(identity);
        camera->setLineRate(CamSim::LineRate{true, std::chrono::microseconds(2000)});
        lines.push_back(std::make_unique<CamSim::PtyFrontEnd>(camera));
        cameras.push_back(
            std::make_shared<QuarnCommon::CameraPortSDI>(QString::fromStdString(lines.back()->devicePath())));
    }
    report(state, cameras, "Quarn SDI-4K");
}
BENCHMARK(BM_UpdateSdi4K)->Arg(1)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void writeCameraFile(const std::string& text)
{
    std::ofstream(g_folder + "/cameras.conf") << text;
}

void BM_UpdateCameraLink(benchmark::State& state)
{
    std::string file;
    for (int i = 0; i < state.range(0); ++i)
        file += "[camera]\ninterface = cameralink\nmodel = Quarn CL-2M\nserial = CLB0" +
                std::to_string(1000 + i) + "\nline_rate = yes\n";
    writeCameraFile(file);
    Platform::clSerialLibrary().unload();
    std::vector<QuarnCommon::CameraPort::Handle> cameras;
    for (int i = 0; i < state.range(0); ++i)
        cameras.push_back(std::make_shared<QuarnCommon::CameraPortCL>(unsigned(i), unsigned(kBaudRate)));
    report(state, cameras, "Quarn CL-2M");
}
BENCHMARK(BM_UpdateCameraLink)->Arg(1)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// CoaXPress cameras pace their flash window at their command channel's rate.
void BM_UpdateCoaXPress(benchmark::State& state)
{
    std::string file;
    for (int i = 0; i < state.range(0); ++i)
        file += "[camera]\ninterface = coaxpress\nmodel = Quarn CXP-4M\nversion = 5\nserial = 22D0" +
                std::to_string(1000 + i) + "\nbaud = 460800\nline_rate = yes\n";
    writeCameraFile(file);
    if (void* library = dlopen(QUARN_SIM_CTI, RTLD_NOW | RTLD_NOLOAD)) {
        if (auto reload = reinterpret_cast<int (*)()>(dlsym(library, "quarnSimGentlReload")))
            reload();
        dlclose(library);
    }
    std::vector<QuarnCommon::CameraPort::Handle> cameras;
    {
        QuarnCommon::FindCXPCameras finder(true);
        bool finished = false;
        QObject::connect(&finder, &QuarnCommon::FindCXPCameras::sigCameraFound,
                         [&](QuarnCommon::CameraPort::Handle camera) { cameras.push_back(camera); });
        QObject::connect(&finder, &QuarnCommon::FindCXPCameras::sigFinished,
                         [&](QuarnCommon::CameraClass) { finished = true; });
        finder.find();
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    report(state, cameras, "Quarn CXP-4M");
}
BENCHMARK(BM_UpdateCoaXPress)->Arg(1)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/bench-update-XXXXXX";
    g_folder = mkdtemp(folder);
    setenv("QUARN_SIM_CONFIG", (g_folder + "/cameras.conf").c_str(), 1);
    setenv("GENICAM_ROOT_V2_4", g_folder.c_str(), 1);
    setenv("GENICAM_CACHE_V2_4", g_folder.c_str(), 1);
    setenv("GENICAM_GENTL64_PATH", QFileInfo(QUARN_SIM_CTI).absolutePath().toLocal8Bit().constData(), 1);
    Platform::setLibrarySearchFolder(CAMSIM_CLSERIAL_FOLDER);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove((g_folder + "/cameras.conf").c_str());
    rmdir(g_folder.c_str());
    return 0;
}
