// The Gamma/LUT and Output pages on simulated cameras: the rows each model
// and firmware is shown, the command of every control with its no-change and
// rejected paths, the lookup table renames and the radio groups.

#include "tests/quarn_sdi_gui/page_test_support.h"

#include <QInputDialog>
#include <QMessageBox>

#include <functional>

using namespace SdiTest;
using namespace PageTest;

namespace {

// The controls are found by tool tip, so these texts must match the panel's exactly.
const char* const fullGammaTip = "Select a new full gamma value";
const char* const blackGammaTip = "Select a new black gamma value";
const char* const lutTip = "Select a new lookup table";
const char* const rgbLutTip = "Select a new RGB lookup table";
const char* const loadLutTip = "Load a new lookup table stored in a file";
const char* const loadRgbLutTip = "Load a new RGB lookup table stored in a file";

class GammaOutputPages : public ::testing::Test
{
protected:
    // page is any page index, and the log is not cleared after connecting; each test clears it
    // itself.
    void open(const std::string& model, const std::string& version, int page,
              std::vector<std::pair<std::string, std::string>> fileSettings = {})
    {
        camera = &rig.add(model, "21000001", version, model.find("4K") != std::string::npos ? "0" : "10");
        for (const auto& [key, value] : fileSettings)
            camera->setSetting(key, value);
        panel = std::make_unique<QuarnSdiGui>(false, QString(), page, nullptr);
        panel->show();
        ASSERT_TRUE(panel->getSettings().connected);
    }

    QComboBox* combo(const char* tip) { return withToolTip<QComboBox>(*panel, tip); }
    void chooseText(const char* tip, const QString& text) { chooseText(combo(tip), text); }
    // Picking by text keeps cases independent of item order, which differs between firmwares. A
    // missing text fails the assertion before any click.
    void chooseText(QComboBox* c, const QString& text)
    {
        const int index = c->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        clickItem(c, index);
    }
    void clickRadio(const char* groupTitle, const char* text)
    {
        QTest::mouseClick(withText<QRadioButton>(*group(*panel, groupTitle), text), Qt::LeftButton);
    }

    Rig rig;
    CamSim::Camera* camera = nullptr;
    std::unique_ptr<QuarnSdiGui> panel;
};

// Each black gamma level button is found by a tool tip built from its percentage.
QRadioButton* levelButton(QWidget& panel, const char* text)
{
    return withToolTip<QRadioButton>(panel, QString("Set black gamma level to %1").arg(text));
}

} // namespace

TEST_F(GammaOutputPages, GammaLutRowsPerModelAndFirmware)
{
    // gamma tells whether the full gamma, black gamma and level rows show; rgb tells whether the
    // RGB lookup table row shows.
    struct Case
    {
        const char* model;
        const char* version;
        bool gamma;
        QStringList fullGamma;
        int blackGammaItems;
        bool rgb;
    };
    const QStringList hdGamma{"Disabled", "1.25", "1.5", "1.75", "2", "2.2 (REC709)", "SLog"};
    const Case cases[] = {
        {"Quarn SDI-2K", "f", true, hdGamma, 9, false},
        {"Quarn SDI-4K", "2", true, {"Disabled", "1.25", "1.5", "1.75", "SLog"}, 7, true},
        {"Quarn SDI-4K", "1", false, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.version);
        // Each case builds its own rig and panel, so no camera of one case is seen by the next and
        // the fixture's members stay unused.
        Rig own;
        CamSim::Camera& cam = own.add(c.model, "21000001", c.version, "0");
        // lut 2 is the third item, User 10, which enables the plain table's load button.
        cam.setSetting("lut", "2,0,4");
        QuarnSdiGui gui(false, QString(), QuarnSdiGui::GammaLut, nullptr);
        gui.show();
        ASSERT_TRUE(gui.getSettings().connected);
        QComboBox* full = withToolTip<QComboBox>(gui, fullGammaTip);
        // isHidden is used because it checks the widget's own flag, whatever the state of its
        // parents.
        EXPECT_EQ(!full->isHidden(), c.gamma);
        EXPECT_EQ(!withText<QLabel>(gui, "Full Gamma")->isHidden(), c.gamma);
        EXPECT_EQ(!levelButton(gui, "50%")->isHidden(), c.gamma);
        if (c.gamma) {
            EXPECT_EQ(itemTexts(full), c.fullGamma);
            EXPECT_EQ(full->currentText(), "1.25") << "the camera's fgm 1";
            EXPECT_EQ(withToolTip<QComboBox>(gui, blackGammaTip)->count(), c.blackGammaItems);
            EXPECT_TRUE(levelButton(gui, "12.5%")->isChecked());
        }
        QComboBox* lut = withToolTip<QComboBox>(gui, lutTip);
        EXPECT_EQ(itemTexts(lut), (QStringList{"None", "User 9", "User 10", "User 11", "User 12"}));
        EXPECT_EQ(lut->currentText(), "User 10");
        EXPECT_TRUE(withToolTip<QPushButton>(gui, loadLutTip)->isEnabled());
        EXPECT_EQ(!withText<QLabel>(gui, "RGB Lookup\nTable")->isHidden(), c.rgb);
        QComboBox* rgbLut = withToolTip<QComboBox>(gui, rgbLutTip);
        EXPECT_EQ(!rgbLut->isHidden(), c.rgb);
        EXPECT_EQ(!withToolTip<QPushButton>(gui, loadRgbLutTip)->isHidden(), c.rgb);
        // The RGB table stays at None, so its load button is disabled.
        if (c.rgb) {
            EXPECT_EQ(rgbLut->count(), 7);
            EXPECT_EQ(rgbLut->currentText(), "None");
            EXPECT_FALSE(withToolTip<QPushButton>(gui, loadRgbLutTip)->isEnabled());
        }
    }
}

TEST_F(GammaOutputPages, EachControlSendsItsCommandOnceAndRereadsWhenRejected)
{
    open("Quarn SDI-2K", "f", QuarnSdiGui::GammaLut);
    QWidget* pedestal = group(*panel, "Black Level / Master Pedestal");
    QComboBox* sharpness = group(*panel, "Sharpness")->findChild<QComboBox*>();
    QComboBox* kneeSlope = group(*panel, "Knee Slope")->findChild<QComboBox*>();
    auto pedestalUp = [&] {
        QTest::mouseClick(withToolTip<QPushButton>(*pedestal, "Increase the value"), Qt::LeftButton);
    };
    // Each step acts once, acts the same way again, then does another action while its mnemonic is
    // rejected.
    struct Step
    {
        const char* mnemonic;
        const char* page;
        std::function<void()> act;
        const char* command;
        bool sentAgain; // the same choice once more: sent again, or nothing
        std::function<void()> other;
        const char* otherCommand;
        int cameraValue; // after the first action
    };
    const Step steps[] = {
        {"fgm", "Gamma/LUT", [&] { chooseText(fullGammaTip, "1.5"); }, "fgm 2", true,
         [&] { chooseText(fullGammaTip, "SLog"); }, "fgm 6", 2},
        {"bgm", "Gamma/LUT", [&] { chooseText(blackGammaTip, "1/2"); }, "bgm 1", true,
         [&] { chooseText(blackGammaTip, "1.25"); }, "bgm 5", 1},
        {"bgl", "Gamma/LUT", [&] { QTest::mouseClick(levelButton(*panel, "25%"), Qt::LeftButton); }, "bgl 1",
         false, [&] { QTest::mouseClick(levelButton(*panel, "50%"), Qt::LeftButton); }, "bgl 2", 1},
        {"lut", "Gamma/LUT", [&] { choose(combo(lutTip), 2); }, "lut 2", false,
         [&] { clickItem(combo(lutTip), 3); }, "lut 3", 2},
        {"blk", "Output", pedestalUp, "blk 41", false, pedestalUp, "blk 42", 0x41},
        {"shp", "Output", [&] { chooseText(sharpness, "Sharpen 1"); }, "shp 2", false,
         [&] { chooseText(sharpness, "Soften"); }, "shp 0", 2},
        {"kns", "Output", [&] { chooseText(kneeSlope, "15/16"); }, "kns 1", false,
         [&] { chooseText(kneeSlope, "1/16"); }, "kns f", 1},
        {"ovr", "Output", [&] { clickRadio("Over/Under Shoot", "Enabled"); }, "ovr 1", false,
         [&] { clickRadio("Over/Under Shoot", "Disabled"); }, "ovr 0", 1},
        {"ndr", "Output", [&] { clickRadio("Dynamic Range Compression", "Disabled"); }, "ndr 1", false,
         [&] { clickRadio("Dynamic Range Compression", "Enabled"); }, "ndr 0", 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mnemonic);
        // Each step first switches to its page.
        QTest::mouseClick(pageButton(*panel, s.page), Qt::LeftButton);
        camera->clearCommandLog();
        s.act();
        EXPECT_EQ(sentBy(*camera), (std::vector<std::string>{s.command}));
        EXPECT_EQ(CamSim::controlValue(*camera, s.mnemonic), s.cameraValue);
        if (std::string(s.mnemonic) != "blk") { // a second Up is another value
            camera->clearCommandLog();
            s.act();
            // Choosing the same full or black gamma again resends the command. The other controls
            // send nothing for an unchanged value.
            EXPECT_EQ(sentBy(*camera).size(), s.sentAgain ? 1u : 0u);
        }
        camera->clearCommandLog();
        // Only this step's mnemonic is rejected, and only for the other action.
        camera->updateFaults([&](CamSim::Faults& f) { f.reject.insert(s.mnemonic); });
        s.other();
        camera->updateFaults([](CamSim::Faults& f) { f.reject.clear(); });
        const std::vector<std::string> sent = sentBy(*camera);
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[0], s.otherCommand);
        EXPECT_EQ(sent[1], "gcp") << "a rejected setting reads the camera again";
    }
    // The refresh shows the camera's values again.
    EXPECT_EQ(panel->getSettings().kns.value, 1);
    EXPECT_EQ(withText<QRadioButton>(*group(*panel, "Over/Under Shoot"), "Enabled")->isChecked(), true);
    EXPECT_EQ(kneeSlope->currentText(), "15/16");
}

TEST_F(GammaOutputPages, LookupTableButtonsFollowTheChoiceAndOverUnderShootRescalesTheLevels)
{
    open("Quarn SDI-2K", "f", QuarnSdiGui::GammaLut);
    QPushButton* load = withToolTip<QPushButton>(*panel, loadLutTip);
    // The load button starts disabled and is enabled only while a table other than None is chosen.
    EXPECT_FALSE(load->isEnabled());
    choose(combo(lutTip), 1);
    EXPECT_TRUE(load->isEnabled());
    camera->clearCommandLog();
    choose(combo(lutTip), 0);
    EXPECT_EQ(sentBy(*camera), (std::vector<std::string>{"lut 0"}));
    EXPECT_FALSE(load->isEnabled());
    // Every visible Rename button of a lookup table row is disabled while None is chosen.
    for (QPushButton* rename : panel->findChildren<QPushButton*>())
        if (rename->text() == "Rename" && rename->toolTip() == "Rename this lookup table" &&
            !rename->isHidden()) {
            EXPECT_FALSE(rename->isEnabled());
        }

    QTest::mouseClick(pageButton(*panel, "Output"), Qt::LeftButton);
    QLineEdit* white = group(*panel, "White Output Clipping Level (%)")->findChild<QLineEdit*>();
    QLineEdit* knee = group(*panel, "Knee Level (%)")->findChild<QLineEdit*>();
    EXPECT_EQ(white->text(), "100.00");
    EXPECT_EQ(knee->text(), "93.74");
    // Enabling over/under shoot rescales both percentages: 100.00 becomes 109.02, and 93.74
    // becomes 101.77.
    clickRadio("Over/Under Shoot", "Enabled");
    EXPECT_EQ(white->text(), "109.02");
    EXPECT_EQ(knee->text(), "101.77");
}

TEST_F(GammaOutputPages, SharpnessChoicesPerFirmware)
{
    struct Case
    {
        const char* version;
        bool shown;
        QStringList first;
        QString selected;
    };
    // Firmware d hides the group. The same shp 1 names a different item per firmware: Sharpen 1 on
    // e, but Off on f, where Soften is shp 0 and Sharpen 1 is shp 2.
    const Case cases[] = {
        {"d", false, {}, ""},
        {"e", true, {"Off", "Sharpen 1", "Sharpen 2"}, "Sharpen 1"},
        {"f", true, {"Off", "Soften", "Sharpen 1"}, "Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Rig own;
        // Each case builds its own rig and panel, and the camera is added without the fourth
        // argument.
        own.add("Quarn SDI-2K", "21000001", c.version).setSetting("shp", "1");
        QuarnSdiGui gui(false, QString(), QuarnSdiGui::Output, nullptr);
        gui.show();
        QGroupBox* sharpness = group(gui, "Sharpness");
        EXPECT_EQ(sharpness->isVisible(), c.shown);
        if (!c.shown)
            continue;
        QComboBox* combo = sharpness->findChild<QComboBox*>();
        EXPECT_EQ(itemTexts(combo).mid(0, 3), c.first);
        EXPECT_EQ(itemTexts(combo).last(), "Sharpen 8");
        EXPECT_EQ(combo->currentText(), c.selected) << "the same shp 1";
    }
}

TEST_F(GammaOutputPages, ValuesWithoutARadioButtonLeaveTheirGroupUnchecked)
{
    open("Quarn SDI-2K", "f", QuarnSdiGui::Output);
    EXPECT_TRUE(levelButton(*panel, "12.5%")->isChecked());
    EXPECT_EQ(checkedIn(group(*panel, "Over/Under Shoot")), QStringList{"Disabled"});
    EXPECT_EQ(checkedIn(group(*panel, "Dynamic Range Compression")), QStringList{"Enabled"});
    EXPECT_EQ(checkedIn(group(*panel, "External Sync")), QStringList{"Disabled"});
    // The value 5 matches no button in any of these four groups, and updateAll reads it into the
    // panel.
    for (const char* key : {"bgl", "ovr", "ndr", "syn"})
        CamSim::setControlValue(*camera, key, 5);
    panel->updateAll(true);
    for (const char* text : {"12.5%", "25%", "50%"})
        EXPECT_FALSE(levelButton(*panel, text)->isChecked()) << text;
    EXPECT_TRUE(checkedIn(group(*panel, "Over/Under Shoot")).isEmpty());
    EXPECT_TRUE(checkedIn(group(*panel, "Dynamic Range Compression")).isEmpty());
    EXPECT_TRUE(checkedIn(group(*panel, "External Sync")).isEmpty());
}

TEST_F(GammaOutputPages, LookupTableRenames)
{
    open("Quarn SDI-4K", "2", QuarnSdiGui::GammaLut);
    struct Case
    {
        const char* name;
        const char* comboTip;
        int row;
        QString label;
        QString typed;
        bool accept;
        QString message; // empty: no box
        bool sends;
    };
    const QString raw = "Please enter a new name for the lookup table";
    const QString rgb = "Please enter a new name for the RGB lookup table";
    // An unchanged, empty or cancelled name sends nothing and shows no box. A 32-character name
    // and a name outside Latin-1 fail with a box. Markup is accepted as an ordinary name.
    const Case cases[] = {
        {"same name", lutTip, 1, raw, "User 9", true, "", false},
        {"empty name", lutTip, 1, raw, "", true, "", false},
        {"cancelled", lutTip, 1, raw, "New", false, "", false},
        {"32 characters", lutTip, 1, raw, QString(32, 'm'), true, "User lut rename failed!", false},
        {"outside Latin-1", rgbLutTip, 2, rgb, "Studio \u20ac1", true, "RGB lut rename failed!", false},
        {"markup is a name", lutTip, 1, raw, "<b>Sky</b>", true,
         "User lut \"User 9\" renamed to \"<b>Sky</b>\"", true},
        {"RGB", rgbLutTip, 2, rgb, "Dusk", true, "RGB lut \"User 14\" renamed to \"Dusk\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QComboBox* lut = combo(c.comboTip);
        choose(lut, c.row);
        camera->clearCommandLog();
        // The handler answers the next input dialog, checking its prompt and then typing and
        // accepting or cancelling.
        GuiTest::whenModalShown<QInputDialog>([&c](QInputDialog* dialog) {
            EXPECT_EQ(dialog->labelText(), c.label);
            dialog->setTextValue(c.typed);
            c.accept ? dialog->accept() : dialog->reject();
        });
        // The results are held in shared pointers, so what the message box handler writes can
        // still be read after the click returns.
        auto seen = std::make_shared<QString>();
        auto format = std::make_shared<Qt::TextFormat>(Qt::AutoText);
        if (!c.message.isEmpty())
            GuiTest::whenModalShown<QMessageBox>([seen, format](QMessageBox* box) {
                *seen = box->text();
                *format = box->textFormat();
                box->accept();
            });
        // The RAW row's "Rename" comes first, the RGB row's second.
        QList<QPushButton*> renames;
        for (QPushButton* b : panel->findChildren<QPushButton*>())
            if (b->text() == "Rename" && b->toolTip() == "Rename this lookup table")
                renames << b;
        ASSERT_EQ(renames.size(), 2);
        QPushButton* rename = renames[c.comboTip == rgbLutTip ? 1 : 0];
        ASSERT_NE(rename, nullptr);
        QTest::mouseClick(rename, Qt::LeftButton);
        // Running the event loop lets the dialogs open and their handlers run before the results
        // are checked.
        spin(50);
        EXPECT_EQ(*seen, c.message);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(*format, Qt::PlainText) << "names from the camera are no markup";
        }
        // A command goes out only for the two accepted names, and the combo then shows the new
        // name.
        EXPECT_EQ(!sentBy(*camera).empty(), c.sends);
        if (c.sends) {
            EXPECT_EQ(lut->currentText(), c.typed);
        }
    }
    // The plain table's slot 9 (row 1) and the RGB table's slot 14 (row 2) keep their new names in
    // the camera.
    EXPECT_EQ(CamSim::slotName(*camera, 9), "<b>Sky</b>");
    EXPECT_EQ(CamSim::slotName(*camera, 14), "Dusk");
}
