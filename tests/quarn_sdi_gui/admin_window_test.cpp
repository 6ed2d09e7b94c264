// The administration window on simulated cameras: the list built once with
// the panel's status-word rule, the update of the selected camera's gamma
// tables and LUTs in its flash, and the failures that stop it.

#include "camera_control/quarn_sdi_gui/quarn_admin.h"
#include "tests/quarn_sdi_gui/page_test_support.h"
#include "tests/sim/sim_flash.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QStatusBar>

using namespace SdiTest;
using namespace PageTest;

namespace {

// Each test gets its own LUT installation with four table files and a rig of simulated cameras.
// Tests add their cameras before calling open(), and the window's list is filled from the cameras
// present at that point.
class AdminWindow : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Tables 1 to 4 exist before every test, so an update finds all its files unless a case
        // removes one.
        for (int n = 1; n <= 4; ++n)
            writeLut(n);
    }
    // The window is released here, before the rig and the installation it used are destroyed.
    void TearDown() override { window.reset(); }

    // LUT file n: identity shifted by n, so that each table is told apart.
    void writeLut(int n)
    {
        // A header line, then 1024 lines of "i,(i+n)%1024". For n = 3, entry 10 holds 13 and entry
        // 1023 wraps to 2.
        QByteArray text = "Table " + QByteArray::number(n) + "\n";
        for (int i = 0; i < 1024; ++i)
            text += QByteArray::number(i) + "," + QByteArray::number((i + n) % 1024) + "\n";
        installation.write(QString("%1_table.lut").arg(n), text);
    }
    // The failure cases use this path to delete one table file.
    QString lutPath(int n) const { return installation.lutPath(QString("%1_table.lut").arg(n)); }

    void open()
    {
        window = std::make_unique<QuarnAdmin>();
        window->show();
        list = window->findChild<QListWidget*>();
        button = withText<QPushButton>(*window, "Update");
        // Status messages are collected only from this point on, so anything shown while the
        // window was being built is not in statusTexts.
        QObject::connect(window->statusBar(), &QStatusBar::messageChanged,
                         [this](const QString& text) { statusTexts << text; });
    }

    void select(int row)
    {
        // Clicks the centre of the item's rectangle in the viewport, so selection goes through the
        // same mouse path a user takes. The assert confirms the click landed.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        ASSERT_TRUE(list->item(row)->isSelected());
    }

    std::shared_ptr<GuiTest::SeenBox> update()
    {
        // The answer is arranged before the click, so a message box the click opens is recorded in
        // the returned record. Callers then check its seen, icon and text.
        auto box = GuiTest::answerNextMessageBox();
        QTest::mouseClick(button, Qt::LeftButton);
        return box;
    }

    LutInstallation installation;
    Rig rig;
    std::unique_ptr<QuarnAdmin> window;
    QListWidget* list = nullptr;
    QPushButton* button = nullptr;
    QStringList statusTexts;
};

// Compares 16-pixel renderings, so two icons match only when those images are identical.
bool sameIcon(const QIcon& icon, const char* resource)
{
    return icon.pixmap(16).toImage() == QIcon(resource).pixmap(16).toImage();
}

// Inclusive on both ends: pageRun(3072, 3095) yields 24 pages. It yields nothing when first >
// last.
std::vector<std::uint32_t> pageRun(std::uint32_t first, std::uint32_t last)
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t p = first; p <= last; ++p)
        out.push_back(p);
    return out;
}

} // namespace

// With no camera in the rig, the window has an empty list, a disabled button and only a close
// button in its frame.
TEST_F(AdminWindow, NoCameraGivesAnEmptyListAndADisabledButton)
{
    open();
    EXPECT_EQ(window->windowTitle(), "Quarn SDI Camera Control");
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_NE(
        withText<QLabel>(*window, "Choose a camera and press update to re-program the Gamma tables and LUTs"),
        nullptr);
    EXPECT_EQ(button->toolTip(), "Program Gamma tables and LUTs");
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(button->isEnabled());
}

// One rule for the status word in both windows: 0 is good on 4K models, 16 on the others.
TEST_F(AdminWindow, RowsShowNameSerialAndThePanelsStatusRule)
{
    // The fourth argument is the status word in hex, so "10" is 16. That value is good on a 2K
    // model and bad on a 4K model, and "0" is the reverse.
    rig.add("Quarn SDI-2K", "21000001", "f", "10");
    rig.add("Quarn SDI-2K", "21000002", "f", "0");
    rig.add("Quarn SDI-4K", "21000003", "2", "0");
    rig.add("Quarn SDI-4K", "21000004", "2", "10");
    open();
    ASSERT_EQ(list->count(), 4);
    const char* good = ":/images/icons/status_good.ico";
    const char* bad = ":/images/icons/status_error.ico";
    const char* icons[] = {good, bad, good, bad};
    const char* texts[] = {"Quarn SDI-2K 21000001", "Quarn SDI-2K 21000002", "Quarn SDI-4K 21000003",
                           "Quarn SDI-4K 21000004"};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(list->item(row)->text(), texts[row]);
        EXPECT_TRUE(sameIcon(list->item(row)->icon(), icons[row]));
    }
    EXPECT_TRUE(button->isEnabled());

    // The button is enabled, but with no row selected it only warns and writes nothing.
    auto box = update();
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(box->icon, QMessageBox::Warning);
    EXPECT_EQ(box->text, "No camera is selected");
}

TEST_F(AdminWindow, UpdateWritesTheSelectedCamerasTablesAndResetsIt)
{
    CamSim::Camera& first = rig.add("Quarn SDI-2K", "21000001", "f");
    CamSim::Camera& second = rig.add("Quarn SDI-2K", "2a000002", "40");
    auto firstFlash = CamSim::flashOf(first);
    auto secondFlash = CamSim::flashOf(second);
    open();
    // Row 1 selected, the current row moved back to row 0 without selecting it.
    select(1);
    // NoUpdate moves the current row without touching the selection. This shows that the update
    // follows the selected row (1), not the current row (0).
    list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    ASSERT_EQ(list->currentRow(), 0);
    ASSERT_TRUE(list->item(1)->isSelected());
    // The logs are cleared after opening, so only commands sent by the update are counted.
    first.clearCommandLog();
    second.clearCommandLog();

    const auto box = update();
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->icon, QMessageBox::Information);
    EXPECT_EQ(box->text, "Tables updated!");
    // The expected pages are 24 full-gamma pages (3072–3095), then 16 each for black gamma
    // (3136–3151), white gamma (3168–3183) and lookup tables (3200–3215). Each LUT takes four
    // pages, so LUT 3 starts at 3208.
    std::vector<std::uint32_t> expected = pageRun(3072, 3095);
    for (const auto& run : {pageRun(3136, 3151), pageRun(3168, 3183), pageRun(3200, 3215)})
        expected.insert(expected.end(), run.begin(), run.end());
    EXPECT_EQ(secondFlash->acceptedPages(), expected);
    EXPECT_TRUE(firstFlash->acceptedPages().empty());
    EXPECT_TRUE(first.commandLog().empty());
    // LUT 3 from its file: entry i holds i + 3.
    EXPECT_EQ(secondFlash->entries16(3208, 4).at(10), 13u);
    // The update first identifies the camera with cam, ser and ver, and its last command is the
    // reset.
    const auto sent = second.commandLog();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 3),
              (std::vector<std::string>{"cam", "ser", "ver"}));
    EXPECT_EQ(sent.back(), "rst");
    // Each step's status message appears exactly once, in the window's own wording.
    for (const char* text :
         {"Writing Flash ... Full gamma tables", "Writing Flash ... Black gamma tables",
          "Writing Flash ... White gamma tables", "Writing Flash ... Lookup tables", "Reseting camera"})
        EXPECT_EQ(statusTexts.count(text), 1) << text;
    // The status bar is cleared and the button is usable again once the update is over.
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(AdminWindow, FailuresStopTheUpdateWithTheirText)
{
    using Arrange = std::function<void(AdminWindow&, CamSim::Camera&, CamSim::SimFlash&)>;
    struct Case
    {
        const char* what;
        std::string model;
        Arrange arrange;
        std::function<QString(const QString& port)> text;
        bool whole; // the whole text, or its beginning
        // Pages the flash accepted before the failure stopped the update.
        std::size_t pagesWritten;
    };
    // Worked page counts: "page refused" at 3140 leaves 24 full-gamma pages plus 3136–3139 (4). A
    // missing LUT 3 leaves 24 + 16 + 16 plus four pages each for LUTs 1 and 2 (8).
    const Case cases[] = {
        // Another device on the port answers the wake-up with noise.
        {"no camera", "Quarn SDI-2K",
         [](AdminWindow&, CamSim::Camera& cam, CamSim::SimFlash&) {
             cam.updateFaults([](CamSim::Faults& f) { f.wakeNoise = 10; });
         },
         [](const QString& port) { return port + " : No camera found"; }, true, 0},
        {"LUT file 3 missing", "Quarn SDI-2K",
         [](AdminWindow& t, CamSim::Camera&, CamSim::SimFlash&) { QFile::remove(t.lutPath(3)); },
         [](const QString&) { return QString("Failed to write lookup table 3."); }, false, 24 + 16 + 16 + 8},
        {"page refused", "Quarn SDI-2K",
         [](AdminWindow&, CamSim::Camera&, CamSim::SimFlash& flash) { flash.rejectPage(3140); },
         [](const QString&) { return QString("Failed to write black gamma table."); }, false, 24 + 4},
        // The 12M family's flash has 256-byte pages: refused before anything is sent.
        {"4K camera", "Quarn SDI-4K", [](AdminWindow&, CamSim::Camera&, CamSim::SimFlash&) {},
         [](const QString&) {
             return QString("The gamma tables and LUTs of a \"Quarn SDI-4K\" cannot be programmed here: its "
                            "flash has 256-byte pages");
         },
         true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have deleted LUT 3, so it is rewritten first.
        writeLut(3);
        // Each case uses its own rig, so the port in the message is own.path(0). The status word
        // is the good one for the model: "0" on 4K, "10" on the others.
        Rig own;
        CamSim::Camera& cam =
            own.add(c.model, "21000001", "2", c.model.find("4K") != std::string::npos ? "0" : "10");
        auto flash = CamSim::flashOf(cam);
        open();
        select(0);
        c.arrange(*this, cam, *flash);
        cam.clearCommandLog();
        statusTexts.clear();
        const auto box = update();
        // The failing update is given up to 8000 to show its box, since it need not appear before
        // the click returns.
        ASSERT_TRUE(spinUntil([&] { return box->seen; }, 8000));
        EXPECT_EQ(box->icon, QMessageBox::Critical);
        const QString expected = "Tables not updated!\n\n" + c.text(own.path(0));
        if (c.whole) {
            EXPECT_EQ(box->text, expected);
        } else {
            // Cases with whole == false check only the beginning, because the box may carry more
            // text after it.
            EXPECT_TRUE(box->text.startsWith(expected)) << box->text.toStdString();
        }
        EXPECT_EQ(flash->acceptedPages().size(), c.pagesWritten);
        // No failure is followed by a reset.
        EXPECT_EQ(countOf(cam, "rst"), 0);
        if (c.model == "Quarn SDI-4K") {
            // The 4K camera is refused right after identification, with nothing written.
            EXPECT_EQ(cam.commandLog(), (std::vector<std::string>{"cam", "ser", "ver"}));
        }
        EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
        EXPECT_TRUE(button->isEnabled());
        // The window is released while this case's camera still exists; the next iteration opens a
        // fresh one.
        window.reset();
    }
}
