// A discovery pass of the main window over all three links at once: SDI
// cameras on pseudo-terminals, Camera Link cameras behind the stand-in serial
// library and CoaXPress cameras behind the stand-in GenTL producer, all found
// by the real finders on their own threads.

#include "quarn_isp/main_window.h"
#include "tests/common/test_support.h"
#include "tests/gui/gui_test_support.h"
#include "tests/sim/sim_camera.h"
#include "tests/sim/sim_pty.h"

#include "Common/gui/status_bar_widget.h"
#include "platform/cl_serial.h"
#include "platform/serial_port_list.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>

namespace {

QStringList noSystemPorts()
{
    return {};
}

// The Camera Link camera answers late, so that a search of all links at once
// reports it after the others.
const char* const kCameraFile = "[camera]\ninterface = cameralink\nmodel = Quarn CL-2M\nserial = CL000001\n"
                                "delay_ms = 100\n"
                                "[camera]\ninterface = coaxpress\nmodel = Quarn CXP-4M\nserial = 22D00001\n";

class DiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName("Quarn Firmware Updater");
        capture = GuiTest::LogCapture::install();
        std::ofstream(dir.filePath("cameras.conf").toStdString()) << kCameraFile;
        // A producer loaded by an earlier test reads the camera file again.
        if (void* library = dlopen(QUARN_SIM_CTI, RTLD_NOW | RTLD_NOLOAD)) {
            if (auto reload = reinterpret_cast<int (*)()>(dlsym(library, "quarnSimGentlReload")))
                reload();
            dlclose(library);
        }
        Platform::clSerialLibrary().unload();
        Platform::setLibrarySearchFolder(CAMSIM_CLSERIAL_FOLDER);
        Platform::setSystemSerialPortSource(&noSystemPorts);
        addSdiCamera("Quarn SDI-2K", "22A00001");
    }

    void TearDown() override
    {
        window.reset();
        // The finders and their threads delete themselves late.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Platform::clSerialLibrary().unload();
        Platform::setLibrarySearchFolder("");
        Platform::setSystemSerialPortSource(nullptr);
    }

    void addSdiCamera(const char* model, const std::string& serial)
    {
        CamSim::Identity identity;
        identity.model = model;
        identity.serial = serial;
        ptys.push_back(std::make_unique<CamSim::PtyFrontEnd>(std::make_shared<CamSim::Camera>(identity)));
        sdiPorts.append(QString::fromStdString(ptys.back()->devicePath()));
        // The old scope restores the variable as it found it; end it first.
        sdiPortList.reset();
        sdiPortList =
            std::make_unique<TestSupport::EnvScope>("QUARN_SERIAL_PORTS", sdiPorts.join(':').toStdString());
    }

    // Runs one pass with these switches to its end.
    void search(const CommandLineOptions& options)
    {
        window = std::make_unique<MainWindow>(options, dir.filePath("quarn_isp_log.txt"));
        window->statusWidget()->setClock([this] { return fastClock += 50; });
        window->show();
        window->startFind();
        QElapsedTimer timer;
        timer.start();
        while (window->isSearching() && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(window->isSearching());
        EXPECT_TRUE(window->findChild<QToolBar*>()->isEnabled());
    }

    QTableWidget* table() const { return window->findChild<QTableWidget*>(); }

    // "model serial arrival-index" of each row, in row order.
    std::string rows() const { return rowList().join(", ").toStdString(); }
    QStringList rowList() const
    {
        QStringList found;
        for (int row = 0; row < table()->rowCount(); ++row)
            found << table()->item(row, 0)->text() + " " + table()->item(row, 1)->text() + " " +
                         table()->item(row, 0)->data(Qt::UserRole).toString();
        return found;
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
    std::unique_ptr<MainWindow> window;
    double fastClock = 0;
};

TEST_F(DiscoveryTest, SearchesTheLinksOneAfterAnotherOrAllAtOnce)
{
    // Without "-m" the cameras arrive Camera Link, CoaXPress, SDI, however
    // slow the Camera Link camera is; with it the late camera comes last.
    CommandLineOptions options;
    search(options);
    EXPECT_EQ(rows(), "Quarn CL-2M CL000001 0, Quarn CXP-4M 22D00001 1, Quarn SDI-2K 22A00001 2");
    EXPECT_TRUE(table()->item(0, 0)->toolTip().endsWith(" (Camera Link)"));
    EXPECT_TRUE(table()->item(1, 0)->toolTip().endsWith(" (CoaXPress)"));
    EXPECT_EQ(table()->item(2, 0)->toolTip(), "Port: " + sdiPorts[0] + " (COM)");
    EXPECT_EQ(window->statusWidget()->text(), "Ready");

    options.multiThreaded = true;
    search(options);
    const QStringList all = rowList();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0], "Quarn CL-2M CL000001 2");
    EXPECT_TRUE(all[1].startsWith("Quarn CXP-4M 22D00001 ")) << all[1].toStdString();
    EXPECT_TRUE(all[2].startsWith("Quarn SDI-2K 22A00001 ")) << all[2].toStdString();
}

TEST_F(DiscoveryTest, ACameraOnTwoPortsIsListedOnceWithTwoRecords)
{
    // The SDI camera answers on a second serial port as well.
    addSdiCamera("Quarn SDI-2K", "22A00001");
    search(CommandLineOptions());
    EXPECT_EQ(rows(), "Quarn CL-2M CL000001 0, Quarn CXP-4M 22D00001 1, Quarn SDI-2K 22A00001 2");
    EXPECT_EQ(table()->item(2, 0)->toolTip(), "Port: " + sdiPorts[0] + " (COM)");
    const QString firstPort = sdiPorts[0];
    const QStringList records = capture->texts(5);
    const int ignored = records.indexOf(QRegularExpression("^Ignoring camera \".*\" on port \"" +
                                                           QRegularExpression::escape(sdiPorts[1]) + "\"$"));
    ASSERT_GE(ignored, 0) << records.join('\n').toStdString();
    ASSERT_LT(ignored + 1, records.size());
    EXPECT_EQ(records[ignored + 1], "This camera has already been found on port \"" + firstPort + "\"");
    EXPECT_EQ(records.filter("Ignoring camera").size(), 1);
}

TEST_F(DiscoveryTest, IgnoreSwitchesLeaveTheirLinksOut)
{
    struct Case
    {
        bool cameraLink, coaXPress, sdi, multiThreaded;
        QString serials;
    };
    // Rows sort by model: Camera Link, CoaXPress, SDI.
    const Case cases[] = {
        {true, false, false, false, "22D00001 22A00001"},
        {false, true, false, false, "CL000001 22A00001"},
        {false, false, true, false, "CL000001 22D00001"},
        {true, true, false, false, "22A00001"},
        {true, false, true, false, "22D00001"},
        {false, true, true, false, "CL000001"},
        {true, true, true, false, ""},
        {true, false, false, true, "22D00001 22A00001"},
        {false, true, true, true, "CL000001"},
    };
    for (const Case& c : cases) {
        CommandLineOptions options;
        options.ignoreCameraLink = c.cameraLink;
        options.ignoreCoaXPress = c.coaXPress;
        options.ignoreSdi = c.sdi;
        options.multiThreaded = c.multiThreaded;
        SCOPED_TRACE(c.serials.toStdString() + (c.multiThreaded ? " -m" : ""));
        search(options);
        QStringList serials;
        for (int row = 0; row < table()->rowCount(); ++row)
            serials << table()->item(row, 1)->text();
        EXPECT_EQ(serials.join(' ').toStdString(), c.serials.toStdString());
    }
}

TEST_F(DiscoveryTest, SkippingEveryLinkEndsThePassAtOnce)
{
    CommandLineOptions options;
    options.ignoreCameraLink = options.ignoreCoaXPress = options.ignoreSdi = true;
    window = std::make_unique<MainWindow>(options, dir.filePath("quarn_isp_log.txt"));
    window->statusWidget()->setClock([this] { return fastClock += 50; });
    window->show();
    window->startFind();
    // No event loop ran: no finder, no timer, the summary is already shown.
    EXPECT_FALSE(window->isSearching());
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_EQ(window->statusWidget()->text(), "Ready");
}

} // namespace
