// Runs quarn_sdi_ctrl on the simulated cameras of tests/sim/sdi_ctrl_cameras.conf
// and saves pictures of the main window and of its log page, of the Gamma/LUT
// page after a LUT upload and of the administration window into the folder
// given as the first argument. scripts/screenshots.sh runs it under Xvfb.
#include "camera_control/quarn_sdi_gui/main_window.h"
#include "camera_control/quarn_sdi_gui/program.h"
#include "camera_control/quarn_sdi_gui/quarn_admin.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"
#include "platform/serial_port_list.h"
#include "tests/sim/sim_config.h"
#include "tests/sim/sim_pty.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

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

    std::vector<std::unique_ptr<CamSim::PtyFrontEnd>> lines;
    QStringList paths;
    for (const CamSim::CameraConfig& config :
         CamSim::loadConfig(QUARN_SOURCE_DIR "/tests/sim/sdi_ctrl_cameras.conf")) {
        lines.push_back(std::make_unique<CamSim::PtyFrontEnd>(CamSim::makeCamera(config)));
        paths << QString::fromStdString(lines.back()->devicePath());
    }
    Platform::setSystemSerialPortSource(&noSystemPorts);
    qputenv("QUARN_SERIAL_PORTS", paths.join(':').toUtf8());

    bool ok = true;
    char* programArgv[] = {argv[0], nullptr};
    int programArgc = 1;
    const int result = runSdiControl(programArgc, programArgv, [&](QuarnCameraControl& window) {
        auto* step = new QTimer(&window);
        QObject::connect(step, &QTimer::timeout, &window, [&, step] {
            if (QThread::currentThread()->loopLevel() == 0)
                return;
            step->stop();
            ok = save(window, folder + "/sdi_ctrl_main_window.png") && ok;
            auto* list = window.controlPanel()->findChild<QComboBox*>();
            list->showPopup();
            ok = save(*list->view()->window(), folder + "/sdi_ctrl_camera_list.png") && ok;
            list->hidePopup();
            // The General page of the 4K camera (the enhanced 2K camera's is the first picture).
            list->setCurrentIndex(list->findData("40K00088"));
            emit list->activated(list->currentIndex());
            ok = save(window, folder + "/sdi_ctrl_general_4k.png") && ok;
            window.findChild<QToolBar*>()->actions().at(1)->trigger();
            ok = save(window, folder + "/sdi_ctrl_log_page.png") && ok;
            window.close();
        });
        step->start(200);
    });

    // The administration window on the same cameras: 2K rows and the 4K row with their icons.
    char adminSwitch[] = "-a";
    char* adminArgv[] = {argv[0], adminSwitch, nullptr};
    int adminArgc = 2;
    runSdiControl(adminArgc, adminArgv, {}, [&](QuarnAdmin& window) {
        auto* step = new QTimer(&window);
        QObject::connect(step, &QTimer::timeout, &window, [&, step] {
            if (QThread::currentThread()->loopLevel() == 0)
                return;
            step->stop();
            ok = save(window, folder + "/sdi_ctrl_admin_window.png") && ok;
            window.close();
        });
        step->start(200);
    });

    // The Gamma/LUT page of the enhanced 2K camera after a LUT file was uploaded into user table 1.
    QTemporaryDir lutFolder;
    const QString lutPath = lutFolder.filePath("1_Negative.lut");
    {
        QFile lut(lutPath);
        lut.open(QIODevice::WriteOnly);
        lut.write("Negative\n");
        for (int i = 0; i < 1024; ++i)
            lut.write(QByteArray::number(i) + "," + QByteArray::number(1023 - i) + "\n");
    }
    runSdiControl(programArgc, programArgv, [&](QuarnCameraControl& window) {
        QuarnSdiGui* panel = window.controlPanel();
        panel->setFileDialog([&](QWidget*, const QString&, const QString&, const QString&) { return lutPath; });
        auto* step = new QTimer(&window);
        QObject::connect(step, &QTimer::timeout, &window, [&, step, panel] {
            if (QThread::currentThread()->loopLevel() == 0)
                return;
            step->stop();
            for (ControlWidgetButton* button : panel->findChildren<ControlWidgetButton*>())
                if (button->text() == "Gamma/LUT")
                    button->click();
            for (QComboBox* combo : panel->findChildren<QComboBox*>()) {
                if (combo->toolTip() == "Select a new lookup table") {
                    combo->setCurrentIndex(1);
                    emit combo->activated(1);
                }
            }
            // Answers the "New LUT ... loaded" box.
            auto* answer = new QTimer(&window);
            QObject::connect(answer, &QTimer::timeout, &window, [answer] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    answer->stop();
                    box->accept();
                }
            });
            answer->start(50);
            panel->onClicked_LoadLut();
            ok = save(window, folder + "/sdi_ctrl_gamma_lut_after_upload.png") && ok;
            window.close();
        });
        step->start(200);
    });
    return ok ? result : 1;
}
