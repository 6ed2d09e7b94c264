// Runs quarn_isp with simulated SDI cameras and a generated firmware file,
// and saves pictures of the main window and of its log page into the folder
// given as the first argument; then runs it again on the demo's camera file
// (tests/sim/demo_cameras.conf), whose cameras a real search finds on all
// three links, and saves that window, then the window after the demo's
// CoaXPress camera was updated with its demo firmware file and after a
// rescan. scripts/screenshots.sh runs it under Xvfb.
#include "quarn_isp/main_window.h"
#include "quarn_isp/program.h"
#include "tests/quarn_isp/firmware_file_generator.h"
#include "tests/sim/sim_camera.h"
#include "tests/sim/sim_config.h"
#include "tests/sim/sim_pty.h"

#include "Common/gui/status_bar_widget.h"
#include "platform/serial_port_list.h"
#include "quarn_common/camera_port_sdi.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Camera
{
    std::unique_ptr<CamSim::PtyFrontEnd> line;
    QuarnCommon::CameraPort::Handle port;
};

Camera simulated(const char* model, const char* serial, const char* version)
{
    CamSim::Identity identity;
    identity.model = model;
    identity.serial = serial;
    identity.version = version;
    Camera camera;
    camera.line = std::make_unique<CamSim::PtyFrontEnd>(std::make_shared<CamSim::Camera>(identity));
    camera.port =
        std::make_shared<QuarnCommon::CameraPortSDI>(QString::fromStdString(camera.line->devicePath()));
    return camera;
}

QStringList noSystemPorts()
{
    return {};
}

bool save(QWidget& window, const QString& path)
{
    QApplication::processEvents();
    const bool saved = window.grab().save(path, "PNG");
    std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
    return saved;
}

// Answers the message boxes that come next with `answers`, in order.
void answerBoxes(QList<QMessageBox::StandardButton> answers)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answers]() mutable {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        std::printf("box: %s\n", qPrintable(box->text().section('\n', 0, 0)));
        if (QAbstractButton* button = box->button(answers.takeFirst()))
            button->click();
        if (answers.isEmpty()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

// Runs one search pass of the window to its end; the number of rows found.
int searchToEnd(MainWindow& window)
{
    QElapsedTimer timer;
    timer.start();
    while (window.isSearching() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window.isSearching() ? -1 : window.findChild<QTableWidget*>()->rowCount();
}

QPushButton* findButton(MainWindow& window, const QString& text)
{
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Runs the program with these arguments; once its event loop runs, starts
// the window's status clock at a fixed time and calls `once`, which closes
// the window. Returns the program's exit code.
int runProgram(int argc, char** argv, const std::function<void(MainWindow&)>& beforeShow,
               const std::function<void(MainWindow&)>& once)
{
    return runFirmwareUpdater(argc, argv, [&](MainWindow& window) {
        if (beforeShow)
            beforeShow(window);
        auto* step = new QTimer(&window);
        QObject::connect(step, &QTimer::timeout, &window, [&window, &once, step] {
            if (QThread::currentThread()->loopLevel() == 0)
                return;
            step->stop();
            window.statusWidget()->setClock([clock = 0.0]() mutable { return clock += 100; });
            once(window);
        });
        step->start(20);
    });
}

// The demo as scripts/run.sh sets it up: the camera file's SDI cameras on
// pseudo-terminals, its Camera Link and CoaXPress cameras behind the
// stand-in serial library and GenTL producer, and a real search of all
// three links. Returns the program's exit code.
int demoSearch(char* program, const QString& folder)
{
    // The pictures want the update's end, not its pace.
    qputenv("QUARN_SIM_LINE_RATE", "no");
    std::vector<std::unique_ptr<CamSim::PtyFrontEnd>> lines;
    QStringList ports;
    for (const CamSim::CameraConfig& config : CamSim::loadConfig(QUARN_DEMO_CAMERAS)) {
        if (config.interface != "rs232")
            continue;
        lines.push_back(std::make_unique<CamSim::PtyFrontEnd>(CamSim::makeCamera(config)));
        ports << QString::fromStdString(lines.back()->devicePath());
    }
    // Only the simulated serial ports: a real port of the machine would
    // put its own camera, or its time-outs, into the picture.
    Platform::setSystemSerialPortSource(&noSystemPorts);
    qputenv("QUARN_SERIAL_PORTS", ports.join(':').toUtf8());
    qputenv("QUARN_SIM_CONFIG", QUARN_DEMO_CAMERAS);
    qputenv("TESSEL_API_PATH_X64", QFileInfo(CAMSIM_CLSERIAL_FOLDER).absolutePath().toUtf8());
    setDllDirectoryFromEnvironment();
    qputenv("GENICAM_GENTL64_PATH", QFileInfo(QUARN_SIM_CTI).absolutePath().toUtf8());
    // The GenICam folders of a scratch installation, as the demo makes them.
    const QString genicam = folder + "/genicam";
    QDir().mkpath(genicam + "/cache");
    qputenv("GENICAM_ROOT_V2_4", genicam.toUtf8());
    qputenv("GENICAM_CACHE_V2_4", (genicam + "/cache").toUtf8());

    // The demo's firmware files, as scripts/run.sh makes them.
    const QString firmware = folder + "/demo_firmware";
    QProcess tool;
    tool.start(QUARN_DEMO_FIRMWARE, {QUARN_DEMO_CAMERAS, firmware});
    const bool made = tool.waitForFinished(30000) && tool.exitCode() == 0;

    bool ok = false;
    char* programArgv[] = {program, nullptr};
    const int result = runProgram(1, programArgv, {}, [&](MainWindow& window) {
        // The program started the search before its event loop ran.
        int rows = searchToEnd(window);
        std::printf("the search found %d cameras\n", rows);
        ok = made && rows == 5;
        ok = save(window, folder + "/all_links.png") && ok;

        // The CoaXPress camera updated with its demo file, then a rescan.
        const QString file = firmware + "/Quarn_CXP-2M.fpf";
        window.setFileDialog(
            [file](QWidget*, const QString&, const QString&, const QString&) { return file; });
        findButton(window, "Browse...")->click();
        auto* table = window.findChild<QTableWidget*>();
        for (int row = 0; row < table->rowCount(); ++row) {
            auto* box = table->cellWidget(row, 3)->findChild<QCheckBox*>();
            if (box->isEnabled())
                box->click();
        }
        answerBoxes({QMessageBox::Yes, QMessageBox::Ok});
        findButton(window, "Update Firmware")->click();
        ok = save(window, folder + "/demo_update.png") && ok;
        window.onRefresh();
        rows = searchToEnd(window);
        std::printf("the rescan found %d cameras\n", rows);
        ok = rows == 5 && ok;
        ok = save(window, folder + "/demo_update_rescan.png") && ok;
        window.close();
    });
    QDir(genicam).removeRecursively();
    QDir(firmware).removeRecursively();
    return ok ? result : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);
    QApplication application(argc, argv);

    std::vector<Camera> cameras;
    cameras.push_back(simulated("Quarn SDI-2K-C-G1", "21C00417", "21"));
    cameras.push_back(simulated("Quarn SDI-2K-ENR", "2A001203", "44"));
    cameras.push_back(simulated("Quarn SDI-4K", "40K00088", "12"));
    FirmwareFixture::FileRecipe recipe;
    recipe.model = 35;
    const QString firmware =
        FirmwareFixture::writeFile(folder + "/quarn_sdi_2k_c.fpf", FirmwareFixture::build(recipe));

    bool ok = true;
    // The pictures show the cameras reported below; no link is searched.
    char icl[] = "-icl", icxp[] = "-icxp", isdi[] = "-isdi";
    char* programArgv[] = {argv[0], icl, icxp, isdi, nullptr};
    const int result = runProgram(
        4, programArgv,
        [firmware](MainWindow& window) {
            window.setFileDialog(
                [firmware](QWidget*, const QString&, const QString&, const QString&) { return firmware; });
        },
        [&](MainWindow& window) {
            window.startFind();
            for (const Camera& camera : cameras)
                window.insertNewCameraInCameraList(camera.port);
            window.onFindFinished(QuarnCommon::CameraClass::Sdi);
            for (QPushButton* button : window.findChildren<QPushButton*>())
                if (button->text() == "Browse...")
                    button->click();
            auto* table = window.findChild<QTableWidget*>();
            for (int row = 0; row < table->rowCount(); ++row) {
                auto* box = table->cellWidget(row, 3)->findChild<QCheckBox*>();
                if (box->isEnabled())
                    box->click();
            }
            ok = save(window, folder + "/main_window.png") && ok;
            window.findChild<QToolBar*>()->actions().at(1)->trigger();
            ok = save(window, folder + "/log_page.png") && ok;
            window.close();
        });
    return ok && result == 0 ? demoSearch(argv[0], folder) : 1;
}
