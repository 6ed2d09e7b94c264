// A discovery pass of the main window over all three links at once: SDI
// cameras on pseudo-terminals, Camera Link cameras behind the stand-in serial
// library and CoaXPress cameras behind the stand-in GenTL producer, all found
// by the real finders on their own threads.

#include "quarn_isp/main_window.h"
#include "tests/quarn_isp/all_links_rig.h"

#include "Common/gui/status_bar_widget.h"
#include "tests/common/http_test_server.h"
#include "tests/sim/sim_cxp.h"

#include <QRegularExpression>
#include <QTableWidget>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// The Camera Link camera answers late, so that a search of all links at once
// reports it after the others.
const char* const kCameraFile = "[camera]\ninterface = cameralink\nmodel = Quarn CL-2M\nserial = CL000001\n"
                                "delay_ms = 100\n"
                                "[camera]\ninterface = coaxpress\nmodel = Quarn CXP-4M\nserial = 22D00001\n";

class DiscoveryTest : public WindowTest::AllLinksRig
{
protected:
    void SetUp() override
    {
        AllLinksRig::SetUp();
        useCameraFile(kCameraFile);
        addSdiCamera("Quarn SDI-2K", "22A00001");
    }

    void TearDown() override
    {
        window.reset();
        // The finders and their threads delete themselves late.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AllLinksRig::TearDown();
    }

    // Runs one pass with these switches to its end.
    void search(const CommandLineOptions& options)
    {
        window = std::make_unique<MainWindow>(options, dir.filePath("quarn_isp_log.txt"));
        window->statusWidget()->setClock([this] { return fastClock += 50; });
        window->show();
        searchToEnd(*window);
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
    // The finder's own summary runs on its thread and may land between the two.
    const int alreadyFound =
        records.indexOf("This camera has already been found on port \"" + firstPort + "\"", ignored + 1);
    ASSERT_GT(alreadyFound, ignored) << records.join('\n').toStdString();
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

TEST_F(DiscoveryTest, AHostileDescriptionSkipsOnlyItsCamera)
{
    // Before, a CoaXPress camera whose web location served one of these
    // killed the program (a description that addresses its register
    // structure through itself), aborted it inside GLib (a length computed
    // as -32) or kept the CoaXPress search, and the SDI search that waits
    // for it, from ever ending (work that doubles with every level): no
    // camera of any link was listed.
    TestSupport::HttpTestServer server;
    for (const char* fault : {"struct_self_address", "address_length", "doubling"}) {
        for (const bool multiThreaded : {false, true}) {
            SCOPED_TRACE(std::string(fault) + (multiThreaded ? " -m" : ""));
            server.route("/cams/Hostile.xml", {"200 OK", "", CamSim::cxpDescriptionXml(fault)});
            useCameraFile(std::string(kCameraFile) +
                          "[camera]\ninterface = coaxpress\nmodel = Quarn CXP-4M\nserial = 22D00002\n"
                          "gentl.file = Hostile\ngentl.urls = http://" +
                          server.host() + "/cams/Hostile.xml\n");
            const auto refusals = [&] {
                return capture->texts(5).filter("QuarnSimInterface0 : The ").size();
            };
            const auto before = refusals();
            CommandLineOptions options;
            options.multiThreaded = multiThreaded;
            search(options);
            QStringList serials;
            for (int row = 0; row < table()->rowCount(); ++row)
                serials << table()->item(row, 1)->text();
            EXPECT_EQ(serials.join(' ').toStdString(), "CL000001 22D00001 22A00001");
            EXPECT_EQ(window->statusWidget()->text(), "Ready");
            EXPECT_EQ(refusals() - before, 1) << capture->texts(5).join('\n').toStdString();
            EXPECT_FALSE(QFileInfo::exists(dir.filePath("Hostile.xml")));
        }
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
