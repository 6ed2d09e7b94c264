#pragma once

// The main window's rig over all three links: SDI cameras on
// pseudo-terminals named in QUARN_SERIAL_PORTS, Camera Link cameras behind
// the stand-in serial library and CoaXPress cameras behind the stand-in
// GenTL producer, both serving the camera file of the test's folder.

#include "quarn_isp/main_window.h"
#include "tests/common/test_support.h"
#include "tests/gui/gui_test_support.h"
#include "tests/sim/sim_camera.h"
#include "tests/sim/sim_eeprom.h"
#include "tests/sim/sim_pty.h"

#include "platform/cl_serial.h"
#include "platform/serial_port_list.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace WindowTest {

inline QStringList noSystemPorts()
{
    return {};
}

// The push button of `window` showing `text`.
inline QPushButton* findButton(const QWidget& window, const QString& text)
{
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

class AllLinksRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName("Quarn Firmware Updater");
        capture = GuiTest::LogCapture::install();
        Platform::setSystemSerialPortSource(&noSystemPorts);
    }

    // Derived rigs drop their window first, then call this.
    void TearDown() override
    {
        Platform::clSerialLibrary().unload();
        Platform::setLibrarySearchFolder("");
        Platform::setSystemSerialPortSource(nullptr);
    }

    // Writes the camera file; the stand-ins read it again on their next use.
    void useCameraFile(const std::string& text)
    {
        std::ofstream(dir.filePath("cameras.conf").toStdString()) << text;
        if (void* library = dlopen(QUARN_SIM_CTI, RTLD_NOW | RTLD_NOLOAD)) {
            if (auto reload = reinterpret_cast<int (*)()>(dlsym(library, "quarnSimGentlReload")))
                reload();
            dlclose(library);
        }
        Platform::clSerialLibrary().unload();
        Platform::setLibrarySearchFolder(CAMSIM_CLSERIAL_FOLDER);
    }

    std::shared_ptr<CamSim::Camera> addSdiCamera(const std::string& model, const std::string& serial,
                                                 const std::string& version = "40")
    {
        CamSim::Identity identity;
        identity.model = model;
        identity.serial = serial;
        identity.version = version;
        return addSdiCamera(std::make_shared<CamSim::Camera>(identity));
    }

    // Puts `camera` on a pseudo-terminal of its own.
    std::shared_ptr<CamSim::Camera> addSdiCamera(std::shared_ptr<CamSim::Camera> camera)
    {
        CamSim::eepromOf(*camera); // before the camera sees traffic
        ptys.push_back(std::make_unique<CamSim::PtyFrontEnd>(camera));
        sdiPorts.append(QString::fromStdString(ptys.back()->devicePath()));
        // The old scope restores the variable as it found it; end it first.
        sdiPortList.reset();
        sdiPortList =
            std::make_unique<TestSupport::EnvScope>("QUARN_SERIAL_PORTS", sdiPorts.join(':').toStdString());
        return camera;
    }

    // Runs one search pass of the window to its end.
    static void searchToEnd(MainWindow& window)
    {
        window.startFind();
        QElapsedTimer timer;
        timer.start();
        while (window.isSearching() && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(window.isSearching());
    }

    void dropSdiCameras()
    {
        ptys.clear();
        sdiPorts.clear();
    }

    QTemporaryDir dir;
    TestSupport::EnvScope config{"QUARN_SIM_CONFIG", dir.filePath("cameras.conf").toStdString()};
    TestSupport::EnvScope producers{"GENICAM_GENTL64_PATH",
                                    QFileInfo(QUARN_SIM_CTI).absolutePath().toStdString()};
    TestSupport::EnvScope genicamRoot{"GENICAM_ROOT_V2_4", dir.path().toStdString()};
    TestSupport::EnvScope genicamCache{"GENICAM_CACHE_V2_4", dir.path().toStdString()};
    std::vector<std::unique_ptr<CamSim::PtyFrontEnd>> ptys;
    QStringList sdiPorts;
    std::unique_ptr<TestSupport::EnvScope> sdiPortList;
    std::shared_ptr<GuiTest::LogCapture> capture;
};

} // namespace WindowTest
