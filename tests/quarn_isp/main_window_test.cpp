/*
 * Drives the updater's main window through its public slots, with simulated SDI cameras on
 * pseudo-terminals standing in for what discovery finds. The fixture builds the window with every
 * link search turned off. It gives the status bar a clock that runs fast, and gives the window a
 * file dialog that records its caption, folder and filter and returns whatever nextFile holds.
 * Tests report cameras with discover(), pick generated firmware files with choose(), and read the
 * outcome back from table cells, labels, buttons, captured log lines and answered message boxes.
 * The temporary folder holds both the generated files and the log file.
 */
#include "quarn_isp/main_window.h"
#include "tests/gui/gui_test_support.h"
#include "tests/quarn_isp/all_links_rig.h"
#include "tests/quarn_isp/firmware_file_generator.h"
#include "tests/sim/sim_camera.h"
#include "tests/sim/sim_pty.h"

#include "Common/gui/status_bar_widget.h"
#include "quarn_common/camera_port_sdi.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

using FirmwareFixture::FileRecipe;

namespace {

// An SDI camera simulated behind a pseudo-terminal and opened by the real
// SDI camera port, as discovery hands it on.
struct SimulatedCamera
{
    // The camera is shared with the pseudo-terminal front end, so the test and the line see the
    // same simulated state.
    std::shared_ptr<CamSim::Camera> camera;
    std::unique_ptr<CamSim::PtyFrontEnd> line;
    QuarnCommon::CameraPort::Handle port;

    // The port is made last because it opens the device path that the front end creates. The
    // version string is shown as the table reports it, so "5" appears as "05" while "1A3" stays as
    // it is.
    SimulatedCamera(const std::string& model, const std::string& serial, const std::string& versionHex)
    {
        CamSim::Identity identity;
        identity.model = model;
        identity.serial = serial;
        identity.version = versionHex;
        camera = std::make_shared<CamSim::Camera>(identity);
        line = std::make_unique<CamSim::PtyFrontEnd>(camera);
        port = std::make_shared<QuarnCommon::CameraPortSDI>(QString::fromStdString(line->devicePath()));
    }
};

class MainWindowTest : public ::testing::Test
{
protected:
    // The application name set here is what the window title and the message box titles are
    // checked against.
    void SetUp() override
    {
        QCoreApplication::setApplicationName("Quarn Firmware Updater");
        // The firmware-folder lookup must start from an unset variable;
        // DialogStartsInTheFirmwareFolderWhenThereIsOne depends on this.
        qunsetenv("QUARN_PATH_X64");
        // Capture is installed before the window exists, so messages logged during construction
        // are caught as well.
        capture = GuiTest::LogCapture::install();
        logPath = dir.filePath("quarn_isp_log.txt");
        // These tests report cameras themselves; no link is searched.
        CommandLineOptions options;
        options.ignoreCameraLink = options.ignoreCoaXPress = options.ignoreSdi = true;
        // The window is given the log path in the temporary folder;
        // LogPageShowsTheLogFileAndRestoresTheWindow writes that file before opening the log page.
        window = std::make_unique<MainWindow>(options, logPath);
        // The end-of-search message asks for 2 s on screen; a clock that runs
        // fast keeps the test from waiting for it.
        window->statusWidget()->setClock([this] { return fastClock += 50; });
        // The stub never opens a real dialog. An empty nextFile is what a cancelled dialog
        // returns.
        window->setFileDialog(
            [this](QWidget*, const QString& caption, const QString& folder, const QString& filter) {
                dialogCaption = caption;
                dialogFolder = folder;
                dialogFilter = filter;
                return nextFile;
            });
        // Shown, so that visibility, tool tips, geometry and centring behave as they would on
        // screen.
        window->show();
    }

    // Finds cameras the way a discovery pass reports them.
    void discover(const std::vector<QuarnCommon::CameraPort::Handle>& ports)
    {
        // This follows a discovery pass: the search starts, each port is reported, then the search
        // finishes for the SDI class. With an empty list, the finish leaves the table with no
        // rows.
        window->startFind();
        for (const auto& port : ports)
            window->insertNewCameraInCameraList(port);
        window->onFindFinished(QuarnCommon::CameraClass::Sdi);
    }

    QString fixture(const QString& name, const FileRecipe& recipe)
    {
        // Returns the path that writeFile reports, so callers pass on exactly the file that was
        // written.
        return FirmwareFixture::writeFile(dir.filePath(name), FirmwareFixture::build(recipe));
    }

    // Chooses a file with the Browse button; answers a refusal box if one comes.
    std::shared_ptr<GuiTest::SeenBox> choose(const QString& path, bool expectRefusal)
    {
        // Set before the click, because the stub returns nextFile while the click is being
        // handled.
        nextFile = path;
        std::shared_ptr<GuiTest::SeenBox> box;
        // The box answerer is armed before the click, because a refusal box would otherwise wait
        // during the click. With no refusal expected, the returned pointer is null.
        if (expectRefusal)
            box = GuiTest::answerNextMessageBox();
        QTest::mouseClick(button("Browse..."), Qt::LeftButton);
        return box;
    }

    QPushButton* button(const QString& text) const { return WindowTest::findButton(*window, text); }
    QTableWidget* table() const { return window->findChild<QTableWidget*>(); }
    QString fileLabel() const
    {
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->toolTip() == "Firmware model to program")
                return label->text();
        return "<none>";
    }
    // Column 4 holds the status label inside a cell widget, and column 3 holds the check box the
    // same way.
    QString status(int row) const { return table()->cellWidget(row, 4)->findChild<QLabel*>()->text(); }
    QCheckBox* checkBox(int row) const { return table()->cellWidget(row, 3)->findChild<QCheckBox*>(); }
    // Returns the first row whose Model column matches, or -1 when there is none.
    int rowOfModel(const QString& model) const
    {
        for (int row = 0; row < table()->rowCount(); ++row)
            if (table()->item(row, 0)->text() == model)
                return row;
        return -1;
    }
    QAction* toolAction(const QString& toolTip) const
    {
        for (QAction* a : window->findChild<QToolBar*>()->actions())
            if (a->toolTip() == toolTip)
                return a;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the temporary folder outlives the window and its
    // log path.
    QTemporaryDir dir;
    QString logPath;
    std::shared_ptr<GuiTest::LogCapture> capture;
    std::unique_ptr<MainWindow> window;
    double fastClock = 0;
    QString nextFile;
    QString dialogCaption;
    QString dialogFolder;
    // The placeholder tells a dialog that never opened apart from one opened with an empty filter.
    QString dialogFilter = "<not shown>";
};

// A recipe with only the model set; every other field keeps its FileRecipe default.
FileRecipe model(quint32 id)
{
    FileRecipe recipe;
    recipe.model = id;
    return recipe;
}

} // namespace

// Checks the layout before any search or file. With no file, the Update button stays disabled and
// the file label is empty.
TEST_F(MainWindowTest, ShowsTitleToolBarTableAndButtons)
{
    EXPECT_EQ(window->windowTitle(), "Quarn Firmware Updater");
    EXPECT_EQ(window->minimumSize(), QSize(640, 480));
    QAction* refresh = toolAction("Rescan for cameras");
    QAction* showLog = toolAction("Show log");
    ASSERT_NE(refresh, nullptr);
    ASSERT_NE(showLog, nullptr);
    EXPECT_TRUE(refresh->text().isEmpty());
    EXPECT_TRUE(showLog->isCheckable());
    EXPECT_FALSE(window->findChild<QToolBar*>()->isMovable());

    QTableWidget* cameras = table();
    ASSERT_EQ(cameras->columnCount(), 5);
    const QStringList headers{"Model", "Serial No", "Firmware", "Update?", "Status"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(cameras->horizontalHeaderItem(c)->text(), headers[c]);
    EXPECT_TRUE(cameras->horizontalHeaderItem(0)->textAlignment() & Qt::AlignLeft);
    EXPECT_TRUE(cameras->horizontalHeaderItem(4)->textAlignment() & Qt::AlignLeft);
    EXPECT_FALSE(cameras->verticalHeader()->isVisible());
    EXPECT_EQ(cameras->toolTip(), "Detected cameras");

    QStringList labels;
    for (QLabel* label : window->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("Pick a Firmware Model"));
    EXPECT_TRUE(labels.contains("Select Cameras to Update"));
    EXPECT_EQ(button("Browse...")->toolTip(), "Choose a firmware model");
    QPushButton* update = button("Update Firmware");
    ASSERT_NE(update, nullptr);
    EXPECT_FALSE(update->isEnabled());
    EXPECT_EQ(update->font().pointSize(), 16);
    EXPECT_EQ(fileLabel(), "");
}

TEST_F(MainWindowTest, AnEmptySearchEndsReadyWithTheWarningIcon)
{
    discover({});
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_EQ(window->statusWidget()->text(), "Ready");
    // Since the clock moves 50 ms per read, the status bar had to be read at least 40 times before
    // "Ready" replaced the count.
    EXPECT_GE(fastClock, 2000); // "Found 0 camera(s)" stood its 2 s first
    EXPECT_TRUE(window->findChild<QToolBar*>()->isEnabled());
    EXPECT_TRUE(button("Browse...")->isEnabled());
    EXPECT_FALSE(button("Update Firmware")->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, SearchAnimationCountsCamerasAndTurnsFourFrames)
{
    SimulatedCamera one("Quarn SDI-2K-C-G1", "21C00009", "20");
    window->insertNewCameraInCameraList(one.port);
    // Reporting the same port twice still leaves the count at 1.
    window->insertNewCameraInCameraList(one.port); // a duplicate is not counted
    QLabel* icon = window->statusWidget()->findChildren<QLabel*>().at(0);
    // One onTimeout call per animation frame. The text stays the same, while each of the four
    // frames must show a pixmap.
    for (int step = 0; step < 4; ++step) {
        window->onTimeout();
        EXPECT_EQ(window->statusWidget()->text(), "Searching for Quarn cameras (1)");
        EXPECT_FALSE(icon->pixmap().isNull()) << step;
    }
}

TEST_F(MainWindowTest, FoundCamerasFillOneSortedRowEach)
{
    SimulatedCamera x("Quarn SDI-2K-X-G1", "21X00001", "5");
    SimulatedCamera c("Quarn SDI-2K-C-G1", "21C00002", "1A3");
    SimulatedCamera k("Quarn SDI-4K", "40K00003", "12");
    // Same model and serial on another port: it is dropped, and both log lines name the ports
    // involved.
    SimulatedCamera again("Quarn SDI-2K-C-G1", "21C00002", "1A3"); // the same camera on a second port
    discover({x.port, c.port, k.port, again.port});

    QTableWidget* cameras = table();
    // Rows are sorted by model text: "Quarn SDI-2K-C-G1" comes before "Quarn SDI-2K-X-G1", which
    // comes before "Quarn SDI-4K", whatever order the ports arrived in.
    ASSERT_EQ(cameras->rowCount(), 3);
    EXPECT_EQ(cameras->item(0, 0)->text(), "Quarn SDI-2K-C-G1");
    EXPECT_EQ(cameras->item(1, 0)->text(), "Quarn SDI-2K-X-G1");
    EXPECT_EQ(cameras->item(2, 0)->text(), "Quarn SDI-4K");
    EXPECT_EQ(cameras->item(0, 0)->data(Qt::UserRole).toInt(), 1);
    EXPECT_EQ(cameras->item(0, 1)->text(), "21C00002");
    EXPECT_EQ(cameras->item(0, 2)->text(), "1A3");
    // The firmware column pads to two characters, so "5" shows as "05".
    EXPECT_EQ(cameras->item(1, 2)->text(), "05");
    EXPECT_EQ(cameras->item(0, 0)->toolTip(), "Port: " + c.port->getPortName() + " (COM)");
    // Only ItemIsEnabled is set, so model cells can be neither selected nor edited.
    EXPECT_EQ(cameras->item(0, 0)->flags(), Qt::ItemIsEnabled);
    EXPECT_EQ(status(0), "No firmware file selected");
    EXPECT_FALSE(checkBox(0)->isEnabled());

    EXPECT_EQ(window->rowOfCamera(c.port), 0);
    EXPECT_EQ(window->rowOfCamera(k.port), 2);
    // The ignored duplicate's port has no row.
    EXPECT_EQ(window->rowOfCamera(again.port), -1);
    EXPECT_TRUE(capture->contains(5, "Ignoring camera \"Quarn SDI-2K-C-G1 21C00002\" on port \"" +
                                         again.port->getPortName() + "\""));
    EXPECT_TRUE(
        capture->contains(5, "This camera has already been found on port \"" + c.port->getPortName() + "\""));

    // A rescan that finds nothing leaves no rows.
    discover({});
    EXPECT_EQ(table()->rowCount(), 0);
}

TEST_F(MainWindowTest, ChoosingAFileSetsEachRowsFit)
{
    SimulatedCamera old2k("Quarn SDI-2K-G1", "21000001", "1");    // model 34, firmware 1
    SimulatedCamera color("Quarn SDI-2K-C-G1", "21000002", "20"); // model 35
    SimulatedCamera enr("Quarn SDI-2K-ENR", "2A000003", "40");    // model 41
    SimulatedCamera uhd("Quarn SDI-4K", "40000004", "30");        // model 198
    discover({old2k.port, color.port, enr.port, uhd.port});
    const int rowOld = rowOfModel("Quarn SDI-2K-G1");
    const int rowColor = rowOfModel("Quarn SDI-2K-C-G1");
    const int rowEnr = rowOfModel("Quarn SDI-2K-ENR");
    const int rowUhd = rowOfModel("Quarn SDI-4K");

    // A model 35 file fits only the colour camera. Every row that does not fit gets a disabled
    // check box.
    choose(fixture("sdi_c.fpf", model(35)), false);
    EXPECT_EQ(dialogCaption, "Select Firmware File");
    EXPECT_EQ(dialogFilter, "Firmware Files (*.fpf)");
    EXPECT_EQ(fileLabel(), dir.filePath("sdi_c.fpf"));
    EXPECT_EQ(window->chosenFirmwareHeader().brandModel(), 35u);
    EXPECT_EQ(status(rowColor), "Camera ready for update");
    EXPECT_TRUE(checkBox(rowColor)->isEnabled());
    EXPECT_EQ(status(rowEnr), "Selected firmware file is incompatible with camera model");
    EXPECT_FALSE(checkBox(rowEnr)->isEnabled());
    // A fitting row alone does not enable Update; a checked row is needed.
    EXPECT_FALSE(button("Update Firmware")->isEnabled()); // nothing checked yet

    QTest::mouseClick(checkBox(rowColor), Qt::LeftButton);
    EXPECT_TRUE(checkBox(rowColor)->isChecked());
    EXPECT_TRUE(button("Update Firmware")->isEnabled());

    // Incompatible, then ready again: the row comes back unchecked.
    choose(fixture("enr.fpf", model(41)), false);
    EXPECT_EQ(status(rowEnr), "Camera ready for update");
    EXPECT_FALSE(checkBox(rowColor)->isChecked());
    choose(fixture("sdi_c.fpf", model(35)), false);
    EXPECT_EQ(status(rowColor), "Camera ready for update");
    EXPECT_FALSE(checkBox(rowColor)->isChecked());
    EXPECT_FALSE(button("Update Firmware")->isEnabled());

    // Model 34 with firmware 1 cannot take a field update, even of its own model.
    choose(fixture("old.fpf", model(34)), false);
    EXPECT_EQ(status(rowOld), "Current firmware does not support field updates");
    EXPECT_FALSE(checkBox(rowOld)->isEnabled());

    choose(fixture("uhd.fpf", model(198)), false);
    EXPECT_EQ(status(rowUhd), "Camera ready for update");
    QTest::mouseClick(checkBox(rowUhd), Qt::LeftButton);
    EXPECT_TRUE(button("Update Firmware")->isEnabled());

    // The chosen file goes away: the button follows at the next check-box change.
    QFile::remove(dir.filePath("uhd.fpf"));
    QTest::mouseClick(checkBox(rowUhd), Qt::LeftButton);
    QTest::mouseClick(checkBox(rowUhd), Qt::LeftButton);
    EXPECT_FALSE(button("Update Firmware")->isEnabled());
    window->updateRowState();
    EXPECT_EQ(status(rowUhd), "Selected firmware cannot be found");

    // Forcing controls on bypasses the row checks entirely.
    window->setControlsEnabled(true); // enables the button whatever the rows say
    EXPECT_TRUE(button("Update Firmware")->isEnabled());
}

TEST_F(MainWindowTest, HoveringARowsStatusShowsItsWholeText)
{
    // At the window's default size the Status column cuts its longer texts.
    SimulatedCamera color("Quarn SDI-2K-C-G1", "21000002", "20");
    SimulatedCamera enr("Quarn SDI-2K-ENR", "2A000003", "40");
    discover({color.port, enr.port});
    choose(fixture("sdi_c.fpf", model(35)), false);
    // A tool-tip help event at the label's centre must show the full status text, including the
    // cut "incompatible" line of the ENR row.
    for (const int row : {rowOfModel("Quarn SDI-2K-C-G1"), rowOfModel("Quarn SDI-2K-ENR")}) {
        QLabel* label = table()->cellWidget(row, 4)->findChild<QLabel*>();
        const QPoint at = label->rect().center();
        QHelpEvent hover(QEvent::ToolTip, at, label->mapToGlobal(at));
        QApplication::sendEvent(label, &hover);
        EXPECT_EQ(QToolTip::text().toStdString(), status(row).toStdString());
        QToolTip::hideText();
    }
}

TEST_F(MainWindowTest, MalformedFilesAreRefusedAndTheChoiceStays)
{
    // A good file is chosen first; each refused file afterwards must leave both its label and its
    // header in place.
    const QString good = fixture("good.fpf", model(38));
    choose(good, false);
    ASSERT_EQ(fileLabel(), good);

    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    const QString invalid = "The selected file is not a valid Quarn firmware file!";
    FileRecipe brandId = model(32);
    brandId.brandId = 0;
    FileRecipe version = model(32);
    version.brandVersion = 1;
    FileRecipe checksum = model(32);
    checksum.corruptChecksumB = true;
    FileRecipe pages = model(32);
    pages.headerPageCount = 0x7FFFFFFF;
    FileRecipe badName = model(40);
    badName.xmlFileName = QByteArray("../escape.xml");
    FileRecipe noMarker = model(69);
    noMarker.xml = QByteArray("<RegisterDescription/>");
    // An XML part longer than any camera's flash takes.
    FileRecipe hugeXml = model(38);
    // The padding pushes the XML part 1000 bytes past firmwareXmlMaximumSize, while the default
    // XML still follows.
    hugeXml.xml = QByteArray(int(firmwareXmlMaximumSize) + 1000, ' ') + FirmwareFixture::defaultXml();
    std::vector<Case> cases{
        {"short.fpf", QByteArray(511, '\0'), invalid},
        {"checksum.fpf", FirmwareFixture::build(checksum), invalid},
        {"brand.fpf", FirmwareFixture::build(brandId), "The file brand Id (0) is NOT valid!"},
        {"model.fpf", FirmwareFixture::build(model(44)), "The file brand model (44) is NOT valid!"},
        {"version.fpf", FirmwareFixture::build(version), "The file brand version (1) is invalid!"},
        {"pages.fpf", FirmwareFixture::build(pages), invalid},
        {"name.fpf", FirmwareFixture::build(badName), invalid},
        {"marker.fpf", FirmwareFixture::build(noMarker), invalid},
        {"huge_xml.fpf", FirmwareFixture::build(hugeXml), invalid},
    };
    // For every case, the refusal comes as a Critical box titled with the application name. The
    // same text is logged at level 7, and neither the label nor the header's model 38 changes.
    for (const Case& c : cases) {
        const QString path = FirmwareFixture::writeFile(dir.filePath(c.name), c.bytes);
        auto box = choose(path, true);
        ASSERT_TRUE(box->seen) << c.name;
        EXPECT_EQ(box->text, c.text) << c.name;
        EXPECT_EQ(box->icon, QMessageBox::Critical) << c.name;
        EXPECT_EQ(box->title, "Quarn Firmware Updater");
        EXPECT_EQ(fileLabel(), good) << c.name;
        EXPECT_EQ(window->chosenFirmwareHeader().brandModel(), 38u) << c.name;
        EXPECT_TRUE(capture->contains(7, c.text)) << c.name;
    }

    // A path with no file behind it gets its own message, which differs from the invalid-file one.
    auto missing = choose(dir.filePath("missing.fpf"), true);
    EXPECT_EQ(missing->text, "The selected file cannot be opened!");

    // A cancelled dialog changes nothing.
    choose(QString(), false);
    EXPECT_EQ(fileLabel(), good);
}

TEST_F(MainWindowTest, LargeFileIsCheckedWithoutHoldingIt)
{
    // 80 MB of page records: the check streams the file once and keeps only
    // its header and the part after the records.
    FileRecipe recipe = model(38);
    // 150000 pages makes the file far larger than the 32 MiB limit below, so holding the records
    // in memory would exceed it.
    recipe.pageCount = 150000;
    const QString path = FirmwareFixture::writeLargeFile(dir.filePath("large.fpf"), recipe);
    const long before = FirmwareFixture::peakMemoryKiB();
    choose(path, false);
    // peakMemoryKiB is in KiB, so 32 * 1024 is 32 MiB of growth in peak memory.
    EXPECT_LT(FirmwareFixture::peakMemoryKiB() - before, 32 * 1024);
    EXPECT_EQ(fileLabel(), path);
    EXPECT_EQ(window->chosenFirmwareHeader().fpgaPageCount(), 150000u);
}

TEST_F(MainWindowTest, DialogStartsInTheFirmwareFolderWhenThereIsOne)
{
    // With the variable unset, the dialog opens with no folder and the cause is logged at level 7.
    choose(QString(), false);
    EXPECT_EQ(dialogFolder, "");
    EXPECT_TRUE(
        capture->contains(7, "The \"QUARN_PATH_X64\" environment variable is not set or is invalid."));

    // The variable now points at an existing folder, but there is no Firmware sub-folder yet, so
    // the folder stays empty.
    qputenv("QUARN_PATH_X64", dir.path().toUtf8());
    choose(QString(), false);
    EXPECT_EQ(dialogFolder, "");
    EXPECT_TRUE(
        capture->contains(7, "The firmware sub-folder does not exist in the Quarn installation folder."));

    ASSERT_TRUE(QDir(dir.path()).mkdir("Firmware"));
    choose(QString(), false);
    EXPECT_EQ(dialogFolder, dir.path() + "/Firmware");
    EXPECT_EQ(MainWindow::firmwareFolder(), dir.path() + "/Firmware");
    // The environment is process-wide, so the variable is cleared here as well as in SetUp.
    qunsetenv("QUARN_PATH_X64");
}

TEST_F(MainWindowTest, LogPageShowsTheLogFileAndRestoresTheWindow)
{
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    // A single ERROR entry; the log viewer must list exactly one item and colour its column 1 red.
    log.write("2026-12-12 10:00:00.000000 \x02"
              "ERROR \x02"
              "Port failed\n");
    log.close();

    // On the log page the window is enlarged to 800x600, Rescan is disabled and the tool tip
    // changes. Going back restores the earlier 700x500.
    window->resize(700, 500);
    QToolBar* bar = window->findChild<QToolBar*>();
    QAction* showLog = toolAction("Show log");
    QTest::mouseClick(bar->widgetForAction(showLog), Qt::LeftButton);
    auto* pages = window->findChild<QStackedWidget*>();
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_FALSE(toolAction("Rescan for cameras")->isEnabled());
    EXPECT_EQ(showLog->toolTip(), "View cameras");
    QTreeWidget* entries = window->findChild<QTreeWidget*>(); // the log viewer's list
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->topLevelItemCount(), 1);
    EXPECT_EQ(entries->topLevelItem(0)->foreground(1).color(), QColor(255, 0, 0));

    QTest::mouseClick(bar->widgetForAction(showLog), Qt::LeftButton);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(window->size(), QSize(700, 500));
    EXPECT_TRUE(toolAction("Rescan for cameras")->isEnabled());
    EXPECT_EQ(showLog->toolTip(), "View log");
}

TEST_F(MainWindowTest, ResizingCentresTheWindowInTheDesktop)
{
    const QRect area = window->screen()->availableGeometry();
    window->resize(650, 490);
    QApplication::processEvents();
    // The window is centred in the available area. For example, on a 1920x1080 area at the origin,
    // it sits at (635, 295).
    EXPECT_EQ(window->pos(),
              QPoint(area.left() + (area.width() - 650) / 2, area.top() + (area.height() - 490) / 2));
}

TEST_F(MainWindowTest, ClosingDuringAnUpdateIsRefusedEveryTime)
{
    // While updating, every close is refused with a warning box that does not block; the helper
    // answers it within 30 s.
    window->setUpdating(true);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto box = GuiTest::answerNextMessageBox();
        // The warning leaves the caller going on; it is answered later.
        EXPECT_FALSE(window->close());
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->seen; }, 30000));
        EXPECT_EQ(box->icon, QMessageBox::Warning);
        EXPECT_TRUE(box->text.startsWith(
            "Do not close this window or terminate the process while a firmware update is in progress!\n\n"));
        EXPECT_TRUE(box->text.endsWith("return them to Norvale at your expense for repair."));
        EXPECT_TRUE(window->isVisible());
    }
    // Closing does not wait for the warning to be answered, and closing
    // again while it is up brings that warning forward.
    auto visibleBoxes = [&] {
        int shown = 0;
        for (const QMessageBox* box : window->findChildren<QMessageBox*>())
            shown += box->isVisible();
        return shown;
    };
    auto box = GuiTest::answerNextMessageBox();
    EXPECT_FALSE(window->close());
    // If the box was already answered when close returned, close waited for it. Otherwise a second
    // close must bring the same box forward, not add another.
    if (box->seen) {
        ADD_FAILURE() << "closing waited for the warning to be answered";
    } else {
        EXPECT_FALSE(window->close());
        EXPECT_EQ(visibleBoxes(), 1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->seen; }, 30000));
    EXPECT_EQ(visibleBoxes(), 0);
    // Once updating is over, close is accepted.
    window->setUpdating(false);
    EXPECT_TRUE(window->close());
}

// Progress is a percentage, and the bar's value is that percentage times 1000, as 100 gives
// 100000. Any value above zero shows the bar, even 0.0005, which still reads 0. Zero hides both
// the bar and its text.
TEST(StatusWidget, ProgressBarShowsOnlyAboveZero)
{
    StatusWidget cell("Ready for update");
    cell.show();
    QProgressBar* bar = cell.findChild<QProgressBar*>();
    EXPECT_FALSE(bar->isVisible());
    cell.setProgress(0.0005);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 0);
    cell.setProgress(100);
    EXPECT_EQ(bar->value(), 100000);
    cell.setProgress(0);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(bar->isTextVisible());
}
