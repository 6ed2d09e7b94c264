// LUT upload from the Gamma/LUT page's "Load From File" buttons on simulated
// cameras: RAW tables into an HD camera's flash with the name by the name
// commands, RAW and RGB tables into a 4K camera's EEPROM, the failure boxes
// of broken files and refused writes, and the panel and the main window kept
// from sending, rescanning or changing the camera while an EEPROM upload lets
// the event loop run.

#include "Common/common/general_exception.h"
#include "camera_control/quarn_sdi_gui/main_window.h"
#include "quarn_common/quarn_common.h"
#include "tests/quarn_sdi_gui/page_test_support.h"
#include "tests/sim/sim_eeprom.h"
#include "tests/sim/sim_flash.h"

#include <QAction>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <vector>

using namespace SdiTest;
using namespace PageTest;

namespace {

const char* const loadLutTip = "Load a new lookup table stored in a file";
const char* const loadRgbLutTip = "Load a new RGB lookup table stored in a file";
const char* const lutTip = "Select a new lookup table";
const char* const rgbLutTip = "Select a new RGB lookup table";

// A RAW LUT text: the name line, then "input,output" for each entry.
QByteArray rawLut(const QByteArray& name, const std::vector<int>& outputs)
{
    QByteArray text = name + "\n";
    for (std::size_t i = 0; i < outputs.size(); ++i)
        text += QByteArray::number(qulonglong(i)) + "," + QByteArray::number(outputs[i]) + "\n";
    return text;
}

std::vector<int> descending()
{
    std::vector<int> v(1024);
    for (int i = 0; i < 1024; ++i)
        v[std::size_t(i)] = 1023 - i;
    return v;
}

// The 12-bit entry m of a packed EEPROM LUT image.
unsigned valueAt(const std::vector<uint8_t>& image, std::size_t m)
{
    const std::size_t bit = 12 * m;
    const unsigned pair = unsigned(image[bit / 8]) | unsigned(image[bit / 8 + 1]) << 8;
    return (pair >> (bit % 8)) & 0xFFF;
}

// What the message box showed, and whether as plain text.
struct Box
{
    bool seen = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    bool plain = false;
};

std::shared_ptr<Box> answerBox()
{
    auto box = std::make_shared<Box>();
    GuiTest::whenModalShown<QMessageBox>([box](QMessageBox* shown) {
        box->seen = true;
        box->icon = shown->icon();
        box->text = shown->text();
        box->plain = shown->textFormat() == Qt::PlainText;
        shown->button(QMessageBox::Ok)->click();
    });
    return box;
}

class LutUpload : public ::testing::Test
{
protected:
    void TearDown() override { panel.reset(); }

    void open(const std::string& model, const std::string& version, const std::string& error,
              std::vector<std::pair<std::string, std::string>> fileSettings)
    {
        camera = &rig.add(model, "21000001", version, error);
        flash = CamSim::flashOf(*camera);
        eeprom = &CamSim::eepromOf(*camera);
        for (const auto& [key, value] : fileSettings)
            camera->setSetting(key, value);
        panel = std::make_unique<QuarnSdiGui>(false, QString(), QuarnSdiGui::GammaLut, &statusBar);
        panel->setFileDialog(
            [this](QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
                ++dialogs;
                EXPECT_EQ(parent, panel.get());
                EXPECT_EQ(caption, "Please choose a LUT file");
                EXPECT_EQ(folder, installation.lutFolder());
                EXPECT_EQ(filter, "*.lut");
                if (duringDialog)
                    duringDialog();
                return chosen;
            });
        panel->show();
        ASSERT_TRUE(panel->getSettings().connected);
        camera->clearCommandLog();
    }

    QString file(const QString& name, const QByteArray& text) { return installation.write(name, text); }

    // Clicks the button and answers the box that follows, if any.
    std::shared_ptr<Box> click(const char* tip)
    {
        auto box = answerBox();
        QTest::mouseClick(withToolTip<QPushButton>(*panel, tip), Qt::LeftButton);
        return box;
    }

    LutInstallation installation;
    QStatusBar statusBar;
    Rig rig;
    CamSim::Camera* camera = nullptr;
    std::shared_ptr<CamSim::SimFlash> flash;
    CamSim::SimEeprom* eeprom = nullptr;
    std::unique_ptr<QuarnSdiGui> panel;
    QString chosen;
    int dialogs = 0;
    std::function<void()> duringDialog;
};

std::vector<std::uint16_t> tableOf(const std::vector<int>& outputs)
{
    return std::vector<std::uint16_t>(outputs.begin(), outputs.end());
}

// The LUT in the four flash pages from `first`: 1024 entries, the rest of the pages unused.
std::vector<std::uint16_t> flashLut(const CamSim::SimFlash& flash, std::uint32_t first)
{
    std::vector<std::uint16_t> entries = flash.entries16(first, 4);
    entries.resize(1024);
    return entries;
}

} // namespace

TEST_F(LutUpload, RawTableIntoAnHdCameraFlashWithItsName)
{
    open("Quarn SDI-2K", "f", "10", {{"lut", "4,0,4"}});
    // A name is shown as written, markup characters included.
    chosen = file("down.lut", rawLut("<b>Down</b>", descending()));
    const auto box = click(loadLutTip);

    EXPECT_EQ(dialogs, 1);
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->icon, QMessageBox::Information);
    EXPECT_EQ(box->text, "New LUT \"<b>Down</b>\" loaded");
    EXPECT_TRUE(box->plain);
    // LUT 4 fills the last four of the pages from 3200.
    EXPECT_EQ(flashLut(*flash, 3212), tableOf(descending()));
    EXPECT_FALSE(flash->page(3200).has_value());
    EXPECT_EQ(CamSim::slotName(*camera, 12), "<b>Down</b>");
    const auto sent = sentBy(*camera);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "onm c");
    EXPECT_EQ(sent.back(), "lut 4");
    EXPECT_EQ(countOf(*camera, "snm"), 1);
    EXPECT_EQ(withToolTip<QComboBox>(*panel, lutTip)->itemText(4), "<b>Down</b>");
    EXPECT_EQ(panel->getSettings().lutNames.value(3), "<b>Down</b>");
    EXPECT_TRUE(statusBar.currentMessage().isEmpty());

    // A name line saved as Latin-1 by an older editor reaches the camera unchanged.
    chosen = file("cafe.lut", rawLut("Caf\xe9", descending()));
    EXPECT_EQ(click(loadLutTip)->text, QStringLiteral("New LUT \"Caf\u00e9\" loaded"));
    EXPECT_EQ(CamSim::slotName(*camera, 12), "Caf\xe9");
    EXPECT_EQ(withToolTip<QComboBox>(*panel, lutTip)->itemText(4), QStringLiteral("Caf\u00e9"));
}

// A broken file, or a name line the camera cannot store, is refused before
// anything reaches the camera: every page of the table stays unwritten. Only
// a name the camera itself refuses comes after the table.
TEST_F(LutUpload, RawFailuresKeepTheComboAndSendNoReload)
{
    open("Quarn SDI-2K", "f", "10", {{"lut", "4,0,4"}});
    std::vector<int> outOfRange = descending();
    outOfRange[7] = 1024;
    std::vector<int> short1023 = descending();
    short1023.pop_back();
    QByteArray duplicate = rawLut("Dup", descending());
    duplicate.replace("\n5,1018\n", "\n4,1018\n");
    const QString control = "Lut 4 name contains control characters";
    struct Case
    {
        const char* what;
        QByteArray text;
        QString reason;   // empty: the reader's own text
        bool byTheCamera; // the camera refuses the name after the table is written
    };
    const Case cases[] = {
        {"no name line", QByteArray("\n") + rawLut("", descending()).mid(1), {}, false},
        {"1023 entries", rawLut("Short", short1023), {}, false},
        {"value out of range", rawLut("Big", outOfRange), {}, false},
        {"duplicate input", duplicate, {}, false},
        {"name refused by the camera", rawLut("Refused", descending()),
         "LUT updated but the LUT name was not updated", true},
        {"name outside Latin-1", rawLut("Studio \u20ac1", descending()),
         "Lut 4 name contains characters outside Latin-1", false},
        {"Windows apostrophe read as Latin-1", rawLut("Director\x92s cut", descending()), control, false},
        {"name with a C1 control", rawLut("Caf\x85", descending()), control, false},
        {"name with a tab", rawLut("Tab\there", descending()), control, false},
        {"name with DEL", rawLut("Del\x7f", descending()), control, false},
        {"name of 32 characters", rawLut(QByteArray(32, 'n'), descending()),
         "Lut 4 name is too long (max length is 31 characters)", false},
    };
    QComboBox* combo = withToolTip<QComboBox>(*panel, lutTip);
    const QString before = combo->itemText(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chosen = file("case.lut", c.text);
        QString reason = c.reason;
        if (reason.isEmpty()) {
            try {
                QString name;
                QuarnCommon::readLutFile(chosen, &name);
                ADD_FAILURE() << "the file was read";
            } catch (const Common::GeneralException& e) {
                reason = QString::fromUtf8(e.message());
            }
        }
        camera->updateFaults([&](CamSim::Faults& f) {
            f.reject.clear();
            if (c.byTheCamera)
                f.reject.insert("snm");
        });
        flash->clear();
        camera->clearCommandLog();
        const auto box = click(loadLutTip);
        ASSERT_TRUE(box->seen);
        EXPECT_EQ(box->icon, QMessageBox::Critical);
        EXPECT_EQ(box->text, "Failed to update LUT 4!\n\n" + reason);
        EXPECT_EQ(combo->itemText(4), before);
        EXPECT_EQ(countOf(*camera, "lut 4"), 0);
        EXPECT_TRUE(statusBar.currentMessage().isEmpty());
        if (c.byTheCamera) {
            EXPECT_EQ(countOf(*camera, "onm c"), 1);
            EXPECT_EQ(flash->acceptedPages().size(), 4u) << "the new table under the old name";
        } else {
            EXPECT_TRUE(sentBy(*camera).empty());
            EXPECT_TRUE(flash->acceptedPages().empty());
            EXPECT_EQ(flash->rejectedFrames(), 0u);
        }
    }
}

TEST_F(LutUpload, RejectedReloadWarnsAndKeepsTheNewName)
{
    open("Quarn SDI-2K", "f", "10", {{"lut", "2,0,4"}});
    camera->updateFaults([](CamSim::Faults& f) { f.reject.insert("lut"); });
    chosen = file("down.lut", rawLut("Down", descending()));
    const auto box = click(loadLutTip);
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->icon, QMessageBox::Warning);
    EXPECT_EQ(box->text, "New LUT \"Down\" loaded!\n\nWarning: Lut not re-loaded");
    EXPECT_EQ(withToolTip<QComboBox>(*panel, lutTip)->itemText(2), "Down");
    EXPECT_EQ(flashLut(*flash, 3204), tableOf(descending()));
}

TEST_F(LutUpload, NoneAndCancelDoNothing)
{
    open("Quarn SDI-2K", "f", "10", {{"lut", "0,0,4"}});
    panel->onClicked_LoadLut();
    EXPECT_EQ(dialogs, 0) << "row None opens no dialog";
    choose(withToolTip<QComboBox>(*panel, lutTip), 3);
    camera->clearCommandLog();
    chosen.clear();
    QTest::mouseClick(withToolTip<QPushButton>(*panel, loadLutTip), Qt::LeftButton);
    EXPECT_EQ(dialogs, 1);
    spin(50);
    EXPECT_TRUE(camera->commandLog().empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(flash->acceptedPages().empty());
}

TEST_F(LutUpload, RawAndRgbTablesIntoA4KCameraEeprom)
{
    open("Quarn SDI-4K", "2", "0", {{"lut", "1,0,4"}, {"rgl", "6,0,6"}});
    QWidget* controls = withToolTip<QComboBox>(*panel, lutTip)->parentWidget();
    // A click on another control while the upload lets the event loop run.
    int clicksDuringUpload = 0;
    bool enabledDuringUpload = true;
    duringDialog = [&] {
        QTimer::singleShot(0, [&] {
            ++clicksDuringUpload;
            enabledDuringUpload = controls->isEnabled() && cameraList(*panel)->isEnabled();
            QTest::mouseClick(withToolTip<QRadioButton>(*panel, "Set black gamma level to 50%"),
                              Qt::LeftButton);
        });
    };
    chosen = file("down.lut", rawLut("Down", descending()));
    auto box = click(loadLutTip);
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->text, "New LUT \"Down\" loaded");
    EXPECT_EQ(clicksDuringUpload, 1);
    EXPECT_FALSE(enabledDuringUpload);
    EXPECT_EQ(valueAt(eeprom->pages(128, 48), 0), 4092u);
    EXPECT_EQ(eeprom->page(100)[0], 'D');
    EXPECT_EQ(sentBy(*camera).back(), "lut 1");
    for (const std::string& command : sentBy(*camera))
        EXPECT_NE(command.rfind("bgl", 0), 0u) << "sent during the upload: " << command;
    EXPECT_TRUE(controls->isEnabled());
    EXPECT_TRUE(cameraList(*panel)->isEnabled());

    duringDialog = nullptr;
    chosen = file("rgb.lut", "Warm\nR,5,12\nB,5,9\n");
    box = click(loadRgbLutTip);
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->text, "New LUT \"Warm\" loaded");
    // RGB LUT 6 on the six pages of 48 from 720, its name on page 109.
    const auto image = eeprom->pages(720, 48);
    EXPECT_EQ(unsigned(image[10]) | unsigned(image[11]) << 8, 12u);
    EXPECT_EQ(eeprom->page(109)[0], 'W');
    EXPECT_EQ(sentBy(*camera).back(), "rgl 6");
    EXPECT_EQ(withToolTip<QComboBox>(*panel, rgbLutTip)->itemText(6), "Warm");

    // A name the EEPROM's one byte a character cannot hold: nothing is written.
    const std::size_t writes = eeprom->totalWriteCount();
    chosen = file("euro.lut", rawLut("Studio \u20ac1", descending()));
    box = click(loadLutTip);
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->icon, QMessageBox::Critical);
    EXPECT_EQ(box->text, "Failed to update LUT 1!\n\nLut 1 name contains characters outside Latin-1");
    EXPECT_EQ(eeprom->totalWriteCount(), writes);
    EXPECT_EQ(withToolTip<QComboBox>(*panel, lutTip)->itemText(1), "Down");

    // A broken file: the box of its kind, the panel enabled again.
    chosen = file("empty.lut", "");
    camera->clearCommandLog();
    box = click(loadRgbLutTip);
    ASSERT_TRUE(box->seen);
    EXPECT_EQ(box->icon, QMessageBox::Critical);
    EXPECT_EQ(box->text, "Failed to update Lut \"6\"!\n\nThe lut file appears to be empty");
    EXPECT_EQ(withToolTip<QComboBox>(*panel, rgbLutTip)->itemText(6), "Warm");
    EXPECT_TRUE(sentBy(*camera).empty());
    EXPECT_TRUE(controls->isEnabled());
    EXPECT_TRUE(cameraList(*panel)->isEnabled());
    EXPECT_TRUE(statusBar.currentMessage().isEmpty());
}

// The model test says 4K and the camera class says otherwise, or the other
// way round: neither the EEPROM nor the flash writer fits, nothing is written.
TEST_F(LutUpload, ClassAndModelTestDisagreeingWritesNothing)
{
    for (const char* model : {"Quarn SDI-UHD", "Quarn SDI-12M"}) {
        SCOPED_TRACE(model);
        Rig own;
        CamSim::Camera& cam = own.add(model, "21000001", "2", "0");
        cam.setSetting("lut", "1,0,4");
        auto camFlash = CamSim::flashOf(cam);
        CamSim::SimEeprom& camEeprom = CamSim::eepromOf(cam);
        QuarnSdiGui gui(false, QString(), QuarnSdiGui::GammaLut, &statusBar);
        gui.setFileDialog([&](QWidget*, const QString&, const QString&, const QString&) {
            return file("down.lut", rawLut("Down", descending()));
        });
        gui.show();
        ASSERT_TRUE(gui.getSettings().connected);
        cam.clearCommandLog();
        auto box = answerBox();
        QTest::mouseClick(withToolTip<QPushButton>(gui, loadLutTip), Qt::LeftButton);
        ASSERT_TRUE(box->seen);
        EXPECT_EQ(box->text,
                  QString("Failed to update LUT 1!\n\nThe camera \"%1\" is not of the 4K SDI family its "
                          "model name suggests: the lookup table was not written")
                      .arg(model));
        EXPECT_EQ(camEeprom.totalWriteCount(), 0u);
        EXPECT_TRUE(camFlash->acceptedPages().empty());
        EXPECT_TRUE(sentBy(cam).empty());
        EXPECT_EQ(withToolTip<QComboBox>(gui, lutTip)->itemText(1), "User 9");
    }
}

// "Refresh" clicked while the 4K upload lets the event loop run: the rescan
// could not open the busy camera's port, would select the other camera and
// the upload's end would name and reload the table there.
TEST(LutUploadWindow, RefreshWaitsForAnEepromUpload)
{
    QTemporaryDir home;
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    {
        LutInstallation installation;
        Rig rig;
        CamSim::Camera& uhd = rig.add("Quarn SDI-4K", "21000001", "2", "0");
        uhd.setSetting("lut", "1,0,4");
        CamSim::Camera& hd = rig.add("Quarn SDI-2K", "21000002", "f");
        QuarnCameraControl window(home.filePath("log.txt"));
        window.show();
        QuarnSdiGui& panel = *window.controlPanel();
        ASSERT_EQ(panel.serialNumber(), "21000001");
        QTest::mouseClick(pageButton(panel, "Gamma/LUT"), Qt::LeftButton);
        QToolBar* bar = window.findChild<QToolBar*>();
        QAction* refresh = bar->actions().value(0);
        ASSERT_TRUE(refresh && refresh->text() == "Refresh");

        int clicksDuringUpload = 0;
        int actionsEnabledDuringUpload = 0;
        const QString path = installation.write("down.lut", rawLut("Down", descending()));
        panel.setFileDialog([&](QWidget*, const QString&, const QString&, const QString&) {
            QTimer::singleShot(0, [&] {
                ++clicksDuringUpload;
                for (QAction* action : bar->actions())
                    actionsEnabledDuringUpload += action->isEnabled();
                QTest::mouseClick(bar->widgetForAction(refresh), Qt::LeftButton);
            });
            return path;
        });
        uhd.clearCommandLog();
        hd.clearCommandLog();
        const auto box = answerBox();
        QTest::mouseClick(withToolTip<QPushButton>(panel, loadLutTip), Qt::LeftButton);

        ASSERT_TRUE(box->seen);
        EXPECT_EQ(box->text, "New LUT \"Down\" loaded");
        EXPECT_EQ(clicksDuringUpload, 1);
        EXPECT_EQ(actionsEnabledDuringUpload, 0) << "Refresh and Log wait for the upload";
        EXPECT_EQ(panel.serialNumber(), "21000001");
        EXPECT_EQ(cameraList(panel)->count(), 2);
        EXPECT_EQ(countOf(hd, "lut 1"), 0);
        ASSERT_FALSE(sentBy(uhd).empty());
        EXPECT_EQ(sentBy(uhd).back(), "lut 1");
        EXPECT_EQ(withToolTip<QComboBox>(panel, lutTip)->itemText(1), "Down");
        for (QAction* action : bar->actions())
            EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }
    qputenv("XDG_CONFIG_HOME", previousConfig);
}
