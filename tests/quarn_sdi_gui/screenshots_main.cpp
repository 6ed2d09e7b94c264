// Runs quarn_sdi_ctrl on the simulated cameras of tests/sim/sdi_ctrl_cameras.conf
// and saves pictures of the main window and its pages (Exp/Gain, Color,
// Gamma/LUT, Output, Sync, Overlays, Window, Lens Control, Gamma/LUT after a
// LUT upload), of the
// administration window and of the log page into the folder given as the
// first argument. scripts/screenshots.sh runs it under Xvfb.
#include "camera_control/quarn_sdi_gui/color_element.h"
#include "camera_control/quarn_sdi_gui/color_matrix.h"
#include "camera_control/quarn_sdi_gui/color_offsets.h"
#include "camera_control/quarn_sdi_gui/main_window.h"
#include "camera_control/quarn_sdi_gui/program.h"
#include "camera_control/quarn_sdi_gui/quarn_admin.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"
#include "platform/serial_port_list.h"
#include "tests/sim/sim_config.h"
#include "tests/sim/sim_pty.h"
#include "tests/sim/sim_sdi_controls.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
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

void showPage(QuarnSdiGui& panel, const QString& text)
{
    for (ControlWidgetButton* button : panel.findChildren<ControlWidgetButton*>())
        if (button->text() == text)
            button->click();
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
            // The enhanced 2K camera's Gamma/LUT, Output and Sync pages, the sync locked and lost.
            QuarnSdiGui& panel = *window.controlPanel();
            CamSim::Camera& enhanced = lines.front()->camera();
            showPage(panel, "Gamma/LUT");
            ok = save(window, folder + "/sdi_ctrl_gamma_lut_hd.png") && ok;
            showPage(panel, "Output");
            ok = save(window, folder + "/sdi_ctrl_output.png") && ok;
            showPage(panel, "Sync");
            CamSim::setControlValue(enhanced, "syd", 4);
            panel.onTimeout();
            ok = save(window, folder + "/sdi_ctrl_sync_locked.png") && ok;
            CamSim::setControlValue(enhanced, "syd", 1);
            panel.onTimeout();
            ok = save(window, folder + "/sdi_ctrl_sync_not_detected.png") && ok;
            // The Advanced page of the enhanced 2K camera and of the older one.
            showPage(panel, "Advanced");
            ok = save(window, folder + "/sdi_ctrl_advanced_enhanced.png") && ok;
            panel.selectCameraBySerial("21C00417", false);
            showPage(panel, "Advanced");
            ok = save(window, folder + "/sdi_ctrl_advanced.png") && ok;
            panel.selectCameraBySerial("2A001203", false);
            showPage(panel, "General");
            // The General page of the 4K camera (the enhanced 2K camera's is the first picture).
            list->setCurrentIndex(list->findData("40K00088"));
            emit list->activated(list->currentIndex());
            ok = save(window, folder + "/sdi_ctrl_general_4k.png") && ok;

            // The 4K camera's Gamma/LUT page.
            showPage(panel, "Gamma/LUT");
            ok = save(window, folder + "/sdi_ctrl_gamma_lut_4k.png") && ok;
            // The Color page: an HD camera with an element chosen, the 4K camera, tracking on.
            showPage(panel, "Color");
            auto* matrix = panel.findChild<ColorMatrix*>();
            auto* offsets = panel.findChild<ColorOffsets*>();
            panel.selectCameraBySerial("2A001203", false);
            matrix->element(4)->click();
            offsets->element(2)->click();
            ok = save(window, folder + "/sdi_ctrl_color_page_hd.png") && ok;
            panel.selectCameraBySerial("40K00088", false);
            ok = save(window, folder + "/sdi_ctrl_color_page_4k.png") && ok;
            panel.selectCameraBySerial("2A001203", false);
            matrix->trackingAwb()->click();
            ok = save(window, folder + "/sdi_ctrl_color_page_tracking.png") && ok;
            matrix->trackingAwb()->click();
            // The Exp/Gain page: the enhanced 2K camera with its exposure fixed
            // (HDR "Piecewise", degrees), automatic, in fractions; then the 4K camera.
            auto showExpGain = [&](CamSim::Camera& camera, std::initializer_list<std::pair<const char*, long long>> values,
                                   const char* serial, const QString& file) {
                for (const auto& [key, value] : values)
                    CamSim::setControlValue(camera, key, value);
                list->setCurrentIndex(list->findData(serial));
                emit list->activated(list->currentIndex());
                for (ControlWidgetButton* button : panel.findChildren<ControlWidgetButton*>())
                    if (button->text() == "Exp/Gain")
                        button->click();
                ok = save(window, folder + "/" + file) && ok;
            };
            CamSim::Camera& hd = lines.at(0)->camera();
            showExpGain(hd, {{"aex", 0}, {"exd", 0}, {"hdr", 1}}, "2A001203", "sdi_ctrl_expgain_fixed_hdr.png");
            showExpGain(hd, {{"aex", 2}, {"hdr", 0}}, "2A001203", "sdi_ctrl_expgain_auto.png");
            showExpGain(hd, {{"aex", 0}, {"exd", 2}}, "2A001203", "sdi_ctrl_expgain_fractions.png");
            showExpGain(lines.at(2)->camera(), {{"aex", 0}}, "40K00088", "sdi_ctrl_expgain_4k.png");
            // The 2K camera with firmware 13 and a lens: its Overlays page (all
            // four groups), Window and Lens Control pages.
            CamSim::setControlValue(lines.at(1)->camera(), "hst", 5);
            CamSim::setControlValue(lines.at(1)->camera(), "ovl", 1);
            CamSim::setControlValue(lines.at(1)->camera(), "spx", 10);
            CamSim::setControlValue(lines.at(1)->camera(), "spy", 8);
            list->setCurrentIndex(list->findData("21C00417"));
            emit list->activated(list->currentIndex());
            showPage(panel, "Overlays");
            ok = save(window, folder + "/sdi_ctrl_overlays_fw13.png") && ok;
            showPage(panel, "Window");
            ok = save(window, folder + "/sdi_ctrl_window.png") && ok;
            showPage(panel, "Lens Control");
            ok = save(window, folder + "/sdi_ctrl_lens_control.png") && ok;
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
