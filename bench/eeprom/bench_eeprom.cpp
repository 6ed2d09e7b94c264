// EEPROM pages per second read and written through the real SDI port and the
// hidden EEPROM mode, against the simulated camera on a pseudo-terminal:
// the cost of the EEPROM steps of a firmware update, of loading a RAW LUT
// into the 4K SDI camera and of dumping a whole 12M EEPROM.

#include "quarn_common/eeprom_access.h"
#include "tests/quarn_common/test_eeprom_support.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using QuarnCommon::CameraClass;

struct Geometry
{
    CameraClass cameraClass;
    unsigned pageCount;
    unsigned dwords;
};

const Geometry geometries[] = {{CameraClass::Sdi, 256, 8}, {CameraClass::Sdi12M, 1024, 32}};

// state.range(0): 0 for 256 pages of 8 words, 1 for 1024 pages of 32 words;
// state.range(1): pages per transfer (1 = single-page calls, else one run).
void readPages(benchmark::State& state)
{
    const Geometry& g = geometries[state.range(0)];
    const unsigned run = static_cast<unsigned>(state.range(1));
    EepromTest::SerialRig rig(g.pageCount, g.dwords);
    auto access = QuarnCommon::EEPROMAccess::create(rig.port, g.cameraClass, nullptr);
    for (auto _ : state) {
        auto buffer = run == 1 ? access->readPage(3) : access->readPages(3, run);
        benchmark::DoNotOptimize(buffer);
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(state.iterations()) * run, benchmark::Counter::kIsRate);
}

void writePages(benchmark::State& state)
{
    const Geometry& g = geometries[state.range(0)];
    const unsigned run = static_cast<unsigned>(state.range(1));
    const bool verify = state.range(2) != 0;
    EepromTest::SerialRig rig(g.pageCount, g.dwords);
    auto access = QuarnCommon::EEPROMAccess::create(rig.port, g.cameraClass, nullptr);
    auto data = EepromTest::bufferOf(EepromTest::patternBytes(size_t(run) * g.dwords * 4, 1));
    for (auto _ : state) {
        if (run == 1)
            access->writePage(3, data, verify);
        else
            access->writePages(3, run, data, verify);
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(state.iterations()) * run, benchmark::Counter::kIsRate);
}

// One RAW LUT file into user LUT 1 of the 4K SDI camera: 48 pages, each
// written and read back, and the name page.
void rawLutImage(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("1_bench.lut"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("Bench\n");
        for (int i = 0; i < 1024; ++i)
            file.write(QByteArray::number(i) + "," + QByteArray::number(1023 - i) + "\n");
    }
    EepromTest::SerialRig rig(1024, 32);
    auto access = QuarnCommon::EEPROMAccess::create(rig.port, CameraClass::Sdi12M, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(access->loadRawLutFile(path, 1));
    state.counters["pages/s"] =
        benchmark::Counter(double(state.iterations()) * 48, benchmark::Counter::kIsRate);
}

// The dump of a whole 12M EEPROM: 1024 single-page reads and 1025 lines.
void dump12M(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.dmp"));
    EepromTest::SerialRig rig(1024, 32);
    auto access = QuarnCommon::EEPROMAccess::create(rig.port, CameraClass::Sdi12M, nullptr);
    access->setSaveFileDialog([&](QWidget*, const QString&, const QString&, const QString&) { return path; });
    for (auto _ : state)
        benchmark::DoNotOptimize(access->dumpToFile(QStringLiteral("bench")));
    state.counters["pages/s"] =
        benchmark::Counter(double(state.iterations()) * 1024, benchmark::Counter::kIsRate);
}

// readSettings (state.range(1) 0) or a forced writeSettings (1) of one family
// (state.range(0), the camera class) over the pseudo-terminal, starting from
// what an erased EEPROM reads as, with short names and no DeviceUserID.
void settings(benchmark::State& state)
{
    const auto family = static_cast<CameraClass>(state.range(0));
    EepromTest::FamilyRig rig(family, false);
    QuarnCommon::EEPROMSettings record;
    rig.access->readSettings(record);
    for (QString& name : record.userSetNames)
        name = QStringLiteral("Set");
    for (QString& name : record.lutNames)
        name = QStringLiteral("Lut");
    record.cxp.deviceUserId.clear();
    record.cxp12M.deviceUserId.clear();
    for (auto _ : state) {
        if (state.range(1) != 0) {
            rig.access->writeSettings(record, true);
        } else {
            QuarnCommon::EEPROMSettings back;
            rig.access->readSettings(back);
        }
    }
}

} // namespace

BENCHMARK(settings)
    ->ArgNames({"class", "write"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(rawLutImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dump12M)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readPages)
    ->ArgNames({"geometry", "run"})
    ->Args({0, 1})
    ->Args({0, 16})
    ->Args({1, 1})
    ->Args({1, 16})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(writePages)
    ->ArgNames({"geometry", "run", "verify"})
    ->Args({0, 1, 0})
    ->Args({0, 1, 1})
    ->Args({0, 16, 0})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->Args({1, 16, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
