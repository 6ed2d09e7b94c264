// The Overlays, Window and Lens Control pages on simulated cameras: which
// overlay groups each firmware shows and what choosing one sends, the sensor
// window in its display steps, the lens status read, and direct lens control
// with the camera's line at 19 200 baud.

#include "camera_control/quarn_sdi_gui/lens_control.h"
#include "camera_control/quarn_sdi_gui/main_window.h"
#include "camera_control/quarn_sdi_gui/ranged_value_widget.h"
#include "tests/quarn_sdi_gui/page_test_support.h"
#include "tests/sim/sim_lens.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>

using namespace SdiTest;
using namespace PageTest;

namespace {

// open adds a single 2K camera and opens the panel on the chosen page. The other helpers find the
// lens widgets by tooltip, group title or form label, and each one depends on the panel that open
// created.
class LensPages : public ::testing::Test
{
protected:
    // A 2K camera with `version`; `fileSettings` are its camera file's lines.
    void open(const std::string& version, std::vector<std::pair<std::string, std::string>> fileSettings = {},
              int page = QuarnSdiGui::General)
    {
        // The log capture is installed before the camera and the panel exist. Tests that count log
        // records first note capture->all().size() and then look only at the records after that
        // mark.
        capture = GuiTest::LogCapture::install();
        camera = &rig.add("Quarn SDI-2K", "21000001", version);
        for (const auto& [key, value] : fileSettings)
            camera->setSetting(key, value);
        // The page argument decides which page is shown first. With the General default, the Lens
        // Control page has not yet been shown, and so has not read the lens.
        panel = std::make_unique<QuarnSdiGui>(false, QString(), page, nullptr);
        panel->show();
        ASSERT_TRUE(panel->getSettings().connected);
    }

    // Shows a page by clicking its button, just as a user would. Showing Lens Control is what
    // makes the panel read the lens.
    void showPage(const QString& text)
    {
        ControlWidgetButton* button = pageButton(*panel, text);
        ASSERT_TRUE(button) << text.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The lens's "Status" group (the Overlays page has a "Status" group too).
    QGroupBox* lensStatusGroup() { return withToolTip<QGroupBox>(*panel, "Status"); }

    // Goes through the rows of the lens status form and returns the line edit beside the label
    // that matches exactly. If no row matches, it records a failure and returns null.
    QLineEdit* statusField(const QString& label)
    {
        auto* form = qobject_cast<QFormLayout*>(lensStatusGroup()->layout());
        for (int row = 0; row < form->rowCount(); ++row) {
            auto* name = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            if (name && name->text() == label)
                return qobject_cast<QLineEdit*>(form->itemAt(row, QFormLayout::FieldRole)->widget());
        }
        ADD_FAILURE() << "no status row " << label.toStdString();
        return nullptr;
    }

    // Returns the five status fields in this fixed order, which is the order the expected lists in
    // the tests use.
    QStringList lensStatus()
    {
        QStringList out;
        for (const char* label : {"Focal Length", "F-Number", "Near Focal Distance Stop",
                                  "Far Focal Distance Stop", "AF/MF Switch"})
            out << statusField(label)->text();
        return out;
    }

    // The four focus buttons in order: to zero, step toward zero, step toward infinity, to
    // infinity. Clicking them in this order sends "fcz", "fsz", "fsi", "fci".
    std::vector<QPushButton*> focusButtons()
    {
        std::vector<QPushButton*> out;
        for (const char* tip : {"Set focus to zero/minimum", "Step focus toward zero/minimum",
                                "Step focus toward infinity", "Set focus to infinity"})
            out.push_back(withToolTip<QPushButton>(*panel, tip));
        return out;
    }

    // True only when all four focus buttons are enabled.
    bool focusButtonsEnabled()
    {
        const auto buttons = focusButtons();
        return std::all_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isEnabled(); });
    }

    RangedValueWidget* aperture() { return group(*panel, "Aperture")->findChild<RangedValueWidget*>(); }

    // The value field is found by its object name, "edit", not by type.
    QLineEdit* valueField(RangedValueWidget* editor) { return editor->findChild<QLineEdit*>("edit"); }

    QPushButton* upButton(RangedValueWidget* editor)
    {
        return withToolTip<QPushButton>(*editor, "Increase the value");
    }

    Rig rig;
    std::shared_ptr<GuiTest::LogCapture> capture;
    CamSim::Camera* camera = nullptr;
    std::unique_ptr<QuarnSdiGui> panel;
};

// Direct lens control needs the keyboard focus, which only an active window gives.
class DirectLensControl : public LensPages
{
protected:
    // Adds "lns 1" so that the camera reports a lens, and uses firmware "d". The window is then
    // activated, because the editor can only receive the keyboard focus in an active window.
    void openWithLens(std::vector<std::pair<std::string, std::string>> fileSettings = {})
    {
        fileSettings.emplace_back("lns", "1");
        open("d", fileSettings, QuarnSdiGui::LensControl);
        panel->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        editor = panel->findChild<LensControl*>();
        ASSERT_TRUE(editor);
        // The editor is disabled when no lens is found, and then it can never take the mode.
        ASSERT_TRUE(editor->isEnabled()) << "the lens was found";
    }

    // Gives the editor the keyboard focus: direct lens control goes on.
    void enter()
    {
        // Clears the log so that the test sees only the "lcb 1" that the focus change sends.
        camera->clearCommandLog();
        // Direct lens control starts when the editor gains the focus. No key or button is
        // involved.
        editor->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(editor->hasFocus());
    }

    // The camera listens at `baud` and the panel sent its last bytes at it.
    bool lineAt(int baud) { return camera->baudRate() == baud && rig.lines[0]->hostBaudRate() == baud; }

    LensControl* editor = nullptr;
};

} // namespace

// Each firmware version gets its own rig and panel. Every group exists by its tooltip, and only
// the visible ones count as shown: "d" shows all four, and "e" has no focus peaking.
TEST_F(LensPages, OverlayGroupsFollowTheFirmwareAndShowTheCamerasValues)
{
    struct Case
    {
        std::string version;
        QStringList groups; // the groups shown
    };
    const QStringList all{"Histogram", "Status", "Auto Exposure Zone", "Focus Peaking Overlay"};
    const QStringList tips{"Overlay histogram", "Overlay camera status",
                           "Overlay rectangle showing the auto exposure zone", "Focus peaking overlay"};
    const Case cases[] = {
        {"5", {"Histogram", "Status"}},
        {"7", {"Histogram", "Status", "Auto Exposure Zone"}},
        {"c", {"Histogram", "Status", "Auto Exposure Zone"}},
        {"d", all},
        {"e", {"Histogram", "Status", "Auto Exposure Zone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Rig own;
        own.add("Quarn SDI-2K", "21000001", c.version);
        // hst 6 should check "YRGB", and a value of 1 should check "Enabled" in the other groups.
        for (const auto& [key, value] : {std::pair{"hst", "6"}, {"ovl", "1"}, {"aza", "1"}, {"fpk", "1"}})
            own.lines[0]->camera().setSetting(key, value);
        QuarnSdiGui gui(false, QString(), QuarnSdiGui::Overlays, nullptr);
        gui.show();
        ASSERT_EQ(gui.currentControlWidget(), unsigned(QuarnSdiGui::Overlays));
        QStringList shown;
        for (int i = 0; i < all.size(); ++i) {
            // A group is found by its tooltip even when hidden, so its title is checked for every
            // version.
            QGroupBox* box = withToolTip<QGroupBox>(gui, tips[i]);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->title(), all[i]);
            if (box->isVisible()) {
                shown << all[i];
                EXPECT_EQ(checkedIn(box), QStringList{i == 0 ? "YRGB" : "Enabled"}) << all[i].toStdString();
            }
        }
        EXPECT_EQ(shown, c.groups);
    }
}

// A click sends exactly one command, and only when the overlay changes. A rejected command makes
// the panel read the camera again and restores its button.
TEST_F(LensPages, ChoosingAnOverlaySendsItOnceAndARejectedOneRereads)
{
    open("d", {{"hst", "6,0,6"}, {"fpk", "7,0,7"}}, QuarnSdiGui::Overlays);
    QGroupBox* histogram = group(*panel, "Histogram");
    // fpk 7 has no matching radio button, so no button in that group is checked.
    EXPECT_EQ(checkedIn(group(*panel, "Focus Peaking Overlay")), QStringList{})
        << "a value without a button checks none";
    camera->clearCommandLog();
    QTest::mouseClick(withText<QRadioButton>(*histogram, "YRGB"), Qt::LeftButton);
    // hst 6 is already in force, so clicking YRGB sends nothing.
    EXPECT_TRUE(sentBy(*camera).empty()) << "the overlay in force";

    struct Case
    {
        QString groupTip;
        QString button;
        std::string command;
    };
    const Case cases[] = {
        {"Overlay histogram", "RGB", "hst 5"},
        {"Overlay camera status", "Enabled", "ovl 1"},
        {"Overlay rectangle showing the auto exposure zone", "Enabled", "aza 1"},
        {"Focus peaking overlay", "Disabled", "fpk 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        camera->clearCommandLog();
        QTest::mouseClick(withText<QRadioButton>(*withToolTip<QGroupBox>(*panel, c.groupTip), c.button),
                          Qt::LeftButton);
        EXPECT_EQ(sentBy(*camera), std::vector<std::string>{c.command});
    }
    EXPECT_EQ(CamSim::controlValue(*camera, "hst"), 5);

    // The rejection is set up before the click, and the panel's reread happens within that same
    // click. Clearing the fault right after the click is therefore enough.
    camera->updateFaults([](CamSim::Faults& f) { f.reject.insert("hst"); });
    camera->clearCommandLog();
    QTest::mouseClick(withText<QRadioButton>(*histogram, "Y"), Qt::LeftButton);
    camera->updateFaults([](CamSim::Faults& f) { f.reject.clear(); });
    const auto sent = sentBy(*camera);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "hst 1");
    EXPECT_EQ(sent[1], "gcp");
    // The camera still holds hst 5 from the cases above, so RGB is checked again instead of Y.
    EXPECT_EQ(checkedIn(histogram), QStringList{"RGB"}) << "the camera's overlay again";
}

// X is shown as raw × 8 and Y as raw × 2: spx 0x1e (30) shows 240, and spy 0xa (10) shows 20. Each
// Up step is one raw unit.
TEST_F(LensPages, SensorWindowInDisplayStepsAndCentre)
{
    open("c", {{"spx", "1e,0,40"}, {"spy", "a,0,20"}}, QuarnSdiGui::Window);
    auto editors = group(*panel, "Sensor Window")->findChildren<RangedValueWidget*>();
    ASSERT_EQ(editors.size(), 2);
    RangedValueWidget* x = editors[0];
    RangedValueWidget* y = editors[1];
    EXPECT_EQ(valueField(x)->text(), "240") << "columns in steps of 8";
    EXPECT_EQ(valueField(y)->text(), "20") << "rows in steps of 2";

    camera->clearCommandLog();
    QTest::mouseClick(upButton(x), Qt::LeftButton);
    QTest::mouseClick(upButton(y), Qt::LeftButton);
    // X goes from 30 to 31 (0x1f), which shows 248; Y goes from 10 to 11 (0x0b).
    EXPECT_EQ(sentBy(*camera), (std::vector<std::string>{"spx 1f", "spy 0b"}));
    EXPECT_EQ(valueField(x)->text(), "248");

    QPushButton* center = withText<QPushButton>(*group(*panel, "Sensor Window"), "Center");
    ASSERT_TRUE(center);
    EXPECT_EQ(center->toolTip(), "Center the output image");
    camera->clearCommandLog();
    // "spc" is followed by a full reread, so the fields show whatever centre the camera stored: x
    // 256 is raw 32.
    QTest::mouseClick(center, Qt::LeftButton);
    EXPECT_EQ(sentBy(*camera).at(0), "spc");
    EXPECT_EQ(sentBy(*camera).at(1), "gcp");
    EXPECT_EQ(valueField(x)->text(), "256") << "the camera's centre, read again";
    EXPECT_EQ(valueField(y)->text(), "32");

    // The centre is re-read also when the camera rejects the command.
    CamSim::setControlValue(*camera, "spx", 3);
    camera->updateFaults([](CamSim::Faults& f) { f.reject.insert("spc"); });
    camera->clearCommandLog();
    QTest::mouseClick(center, Qt::LeftButton);
    camera->updateFaults([](CamSim::Faults& f) { f.reject.clear(); });
    EXPECT_EQ(sentBy(*camera).at(1), "gcp");
    // The camera's spx was set to 3 before the rejected "spc". The reread shows 3 × 8 = 24.
    EXPECT_EQ(valueField(x)->text(), "24");
}

// Showing the Lens Control page reads the lens with lns 0 to 5. The f-number is kept in tenths, so
// "28" shows 2.8, and the AF/MF switch decides whether the focus buttons are enabled.
TEST_F(LensPages, LensStatusOfAMountedLens)
{
    struct Case
    {
        std::string fNumber;
        std::string lensSwitch;
        QStringList shown;
        bool focusEnabled;
    };
    const Case cases[] = {
        {"28", "AF", {"50 mm", "2.8", "45 cm", "1000 cm", "AF"}, true},
        {"5", "MF", {"50 mm", "0.5", "45 cm", "1000 cm", "MF"}, false},
    };
    open("d", {{"lns", "1"}});
    EXPECT_FALSE(lensStatusGroup()->findChild<QCheckBox*>()->isChecked())
        << "nothing read before the page shows";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fNumber);
        camera->setSetting("lens.f_number", c.fNumber);
        camera->setSetting("lens.switch", c.lensSwitch);
        camera->clearCommandLog();
        showPage("Lens Control");
        EXPECT_EQ(sentBy(*camera),
                  (std::vector<std::string>{"lns 0", "lns 1", "lns 2", "lns 3", "lns 4", "lns 5"}));
        EXPECT_TRUE(lensStatusGroup()->findChild<QCheckBox*>()->isChecked());
        EXPECT_EQ(lensStatus(), c.shown);
        EXPECT_EQ(focusButtonsEnabled(), c.focusEnabled);
        EXPECT_TRUE(aperture()->isEnabled());
        EXPECT_TRUE(group(*panel, "Direct Lens Control")->isEnabled());
        // Moving back to General makes the next case show the page again, and so read the lens
        // again.
        showPage("General");
    }

    // The focus buttons and the step size.
    camera->setSetting("lens.switch", "AF");
    showPage("Lens Control");
    camera->clearCommandLog();
    for (QPushButton* button : focusButtons())
        QTest::mouseClick(button, Qt::LeftButton);
    // After the four clicks the lens focus is at 100, the position "to infinity" ends on.
    EXPECT_EQ(sentBy(*camera), (std::vector<std::string>{"fcz", "fsz", "fsi", "fci"}));
    EXPECT_EQ(camera->setting("lens.focus"), "100");
    auto* stepSize = withToolTip<QSpinBox>(*panel, "Focus step size");
    EXPECT_EQ(stepSize->minimum(), 1);
    EXPECT_EQ(stepSize->maximum(), 16);
    camera->clearCommandLog();
    // One step up from the starting step size sends "fst 02"; the step size is written as two hex
    // digits.
    stepSize->stepUp();
    EXPECT_EQ(sentBy(*camera), std::vector<std::string>{"fst 02"});
    EXPECT_EQ(CamSim::controlValue(*camera, "fst"), 2);
}

// Before the page is first shown, the focus buttons are still enabled. After the first read finds
// no lens, only "lns 0" has been sent and everything lens-related is disabled.
TEST_F(LensPages, WithoutALensOnlyPresenceIsAsked)
{
    open("d", {}, QuarnSdiGui::General);
    EXPECT_TRUE(focusButtonsEnabled()) << "before the first read";
    camera->clearCommandLog();
    showPage("Lens Control");
    EXPECT_EQ(sentBy(*camera), std::vector<std::string>{"lns 0"});
    EXPECT_FALSE(lensStatusGroup()->findChild<QCheckBox*>()->isChecked());
    EXPECT_EQ(lensStatus(), (QStringList{"", "", "", "", ""}));
    for (QPushButton* button : focusButtons())
        EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(aperture()->isEnabled());
    EXPECT_FALSE(group(*panel, "Direct Lens Control")->isEnabled());

    // "Reset Lens" finds a lens mounted since; a rejected reset reads everything again.
    camera->setSetting("lns", "1");
    camera->clearCommandLog();
    // "lnr" is followed by "lns 0", which finds the lens mounted since the last read and enables
    // the controls.
    QTest::mouseClick(withText<QPushButton>(*panel, "Reset Lens"), Qt::LeftButton);
    EXPECT_EQ(sentBy(*camera).at(0), "lnr");
    EXPECT_EQ(sentBy(*camera).at(1), "lns 0");
    EXPECT_TRUE(focusButtonsEnabled());
    camera->updateFaults([](CamSim::Faults& f) { f.reject.insert("lnr"); });
    camera->clearCommandLog();
    QTest::mouseClick(withText<QPushButton>(*panel, "Reset Lens"), Qt::LeftButton);
    camera->updateFaults([](CamSim::Faults& f) { f.reject.clear(); });
    // After a rejected reset, the panel reads the whole camera with "gcp" instead of asking only
    // about the lens.
    EXPECT_EQ(sentBy(*camera).at(1), "gcp");
}

// When aex is 3 or 4 the camera drives the aperture. Showing the Lens Control page sends "ape"
// before "lns 0", so the editor shows 0x21 (33) and stays disabled.
TEST_F(LensPages, AutomaticApertureModesReadTheApertureAgain)
{
    for (const char* mode : {"3", "4"}) {
        SCOPED_TRACE(mode);
        Rig own;
        CamSim::Camera& cam = own.add("Quarn SDI-2K", "21000001", "d");
        cam.setSetting("aex", mode);
        cam.setSetting("lns", "1");
        QuarnSdiGui gui(false, QString(), QuarnSdiGui::General, nullptr);
        gui.show();
        RangedValueWidget* editor = group(gui, "Aperture")->findChild<RangedValueWidget*>();
        EXPECT_FALSE(editor->isEnabled()) << "the camera drives the aperture";
        CamSim::setControlValue(cam, "ape", 0x21);
        cam.clearCommandLog();
        QTest::mouseClick(pageButton(gui, "Lens Control"), Qt::LeftButton);
        const auto sent = sentBy(cam);
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[0], "ape");
        EXPECT_EQ(sent[1], "lns 0");
        EXPECT_EQ(valueField(editor)->text(), "33");
        EXPECT_FALSE(editor->isEnabled()) << "even with a lens";
        EXPECT_EQ(gui.getSettings().ape.value, 0x21);
    }
}

// The focus change sends only "lcb 1". Typed keys then go to the lens at 19 200 baud, and Return
// goes out as "\r".
TEST_F(DirectLensControl, TypedTextReachesTheLensAtItsRateAndTabLeaves)
{
    openWithLens();
    enter();
    EXPECT_TRUE(panel->isDirectLensControl());
    EXPECT_EQ(camera->commandLog(), std::vector<std::string>{"lcb 1"});
    QTest::keyClicks(editor, "FP?");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(spinUntil([&] { return CamSim::lensBytes(*camera) == "FP?\r"; }));
    EXPECT_TRUE(lineAt(19200));
    EXPECT_EQ(editor->toPlainText(), "FP?\n") << "the editor shows what was typed";
    // The poll is allowed to run for 1.2 s. The lens must receive none of its bytes while the line
    // is in lens mode.
    rig.letPollRun();
    spin(1200);
    rig.letPollRun(false);
    EXPECT_EQ(CamSim::lensBytes(*camera), "FP?\r") << "no poll while the lens has the line";
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(editor->toPlainText(), "");
    EXPECT_EQ(CamSim::lensBytes(*camera), "FP?\r") << "Delete clears and sends nothing";

    // Tab takes the focus away, and that ends the mode. The "lcb 0" that ends it does not appear
    // in the log, so the log shows "lcb 1" followed by the rereading "gcp".
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_FALSE(editor->hasFocus());
    EXPECT_FALSE(panel->isDirectLensControl());
    EXPECT_EQ(CamSim::lensBytes(*camera), "FP?\r") << "\"lcb 0\" ended it at 19 200 baud";
    EXPECT_EQ(camera->baudRate(), 115200);
    EXPECT_TRUE(spinUntil([&] { return sentBy(*camera).size() >= 2; })) << "then everything is read";
    const auto sent = sentBy(*camera);
    EXPECT_EQ(sent[0], "lcb 1");
    EXPECT_EQ(sent[1], "gcp");
    EXPECT_TRUE(lineAt(115200));
    EXPECT_TRUE(panel->getSettings().connected);
}

// With "lcb" rejected, the editor still gets the focus but the mode never starts, and typed keys
// reach neither the camera nor the lens.
TEST_F(DirectLensControl, RejectedSwitchSendsNoTypedKey)
{
    openWithLens();
    camera->updateFaults([](CamSim::Faults& f) { f.reject.insert("lcb"); });
    const std::size_t before = capture->all().size();
    enter();
    EXPECT_FALSE(panel->isDirectLensControl());
    QStringList records;
    const auto all = capture->all();
    // Only the level-7 records written after the mark are collected. The three failure messages
    // are expected in this order.
    for (std::size_t i = before; i < all.size(); ++i)
        if (all[i].level == 7)
            records << all[i].text;
    ASSERT_EQ(records.size(), 3);
    EXPECT_TRUE(records[0].contains("Camera rejected command \"lcb 1\""));
    EXPECT_EQ(records[1], "Command \"lcb 1\" was rejected by the camera");
    EXPECT_EQ(records[2],
              "Failed to enable direct lens control. Command \"lcb 1\" was rejected by the camera");

    QTest::keyClicks(editor, "cam");
    QTest::keyClick(editor, Qt::Key_Return);
    spin(100);
    EXPECT_EQ(sentBy(*camera), std::vector<std::string>{"lcb 1"}) << "no typed key reached the camera";
    EXPECT_TRUE(lineAt(115200));
}

// The camera answers "lcb 1" after the command's 2 s, and switches its line
// to 19 200 baud on receipt or only as that late answer goes out: either
// way the panel must get it back to 115 200 baud and out of the lens mode.
TEST_F(DirectLensControl, LateAnswerToTheSwitchLeavesTheLensModeAgain)
{
    // Each case delays only the answer to "lcb" past its 2 s, sends bytes at the real byte time,
    // and decides whether the camera changes baud on receipt or as it answers.
    struct Case
    {
        int lateMs;
        bool switchesWithAnswer;
    };
    const Case cases[] = {{3000, false}, {2500, true}, {4500, true}};
    openWithLens();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lateMs << " ms, switching "
                                        << (c.switchesWithAnswer ? "as it answers" : "on receipt"));
        camera->updateFaults([&](CamSim::Faults& f) {
            f.delay = std::chrono::milliseconds(c.lateMs);
            f.delayOnly = "lcb";
            f.actOnAnswer = c.switchesWithAnswer;
            f.byteGap = kByteTime;
        });
        const std::size_t before = capture->all().size();
        enter();
        EXPECT_FALSE(panel->isDirectLensControl());
        EXPECT_EQ(camera->baudRate(), 115200) << "out of the lens mode";
        // The panel's questions at 115 200 baud reach a lens at 19 200 as
        // noise, and nothing else does.
        const std::string lens = CamSim::lensBytes(*camera);
        // Counts the lens bytes with bit 7 clear. Zero means the lens received only noise at the
        // wrong rate.
        EXPECT_EQ(std::count_if(lens.begin(), lens.end(), [](char byte) { return (byte & 0x80) == 0; }), 0)
            << lens;
        QStringList records;
        const auto all = capture->all();
        for (std::size_t i = before; i < all.size(); ++i)
            if (all[i].level == 7)
                records << all[i].text;
        ASSERT_FALSE(records.isEmpty());
        EXPECT_TRUE(records.contains("Command \"lcb 1\" was rejected by the camera"));
        EXPECT_EQ(records.last(),
                  "Failed to enable direct lens control. Command \"lcb 1\" was rejected by the camera");

        // The camera answers the panel again, and a rescan finds it.
        camera->updateFaults([](CamSim::Faults& f) { f = CamSim::Faults(); });
        camera->clearCommandLog();
        rig.letPollRun();
        EXPECT_TRUE(spinUntil([&] { return countOf(*camera, "ser") > 0 && panel->isEnabled(); }));
        camera->setSetting("lens.focus", "0");
        QTest::mouseClick(withToolTip<QPushButton>(*panel, "Set focus to infinity"), Qt::LeftButton);
        EXPECT_EQ(camera->setting("lens.focus"), "100");
        panel->onClicked_Refresh();
        EXPECT_EQ(cameraList(*panel)->count(), 1);
        EXPECT_TRUE(panel->getSettings().connected);
        EXPECT_TRUE(lineAt(115200));
    }
}

// A press and its release wait together in the window system's queue: the
// press moves the focus, which ends the mode, and any event processing in
// there would deliver the release before the press reaches the button.
TEST_F(DirectLensControl, TheClickThatEndsItActs)
{
    // The release is queued by a zero-time timer, so it runs only once the event loop turns. The
    // press is therefore delivered first, followed by its release.
    openWithLens();
    enter();
    ASSERT_EQ(camera->baudRate(), 19200);
    ControlWidgetButton* general = pageButton(*panel, "General");
    QTimer::singleShot(0, general, [general] { QTest::mouseRelease(general, Qt::LeftButton); });
    QTest::mousePress(general, Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return panel->currentControlWidget() == unsigned(QuarnSdiGui::General); }))
        << "one click shows the page";
    // The button must not stay pressed after its release.
    EXPECT_FALSE(general->isDown());
    EXPECT_TRUE(spinUntil([&] { return !panel->isDirectLensControl() && panel->getSettings().connected; }));
    EXPECT_EQ(camera->baudRate(), 115200);
    EXPECT_EQ(CamSim::lensBytes(*camera), "");
}

// Any panel command, page change or rescan ends the mode first, so nothing reaches the lens and
// the camera is back on 115 200 baud before it is sent anything.
TEST_F(DirectLensControl, PanelCommandsAndRescansEndItFirst)
{
    openWithLens();
    enter();
    ASSERT_EQ(camera->baudRate(), 19200);
    RangedValueWidget* editorOfAperture = aperture();
    QTest::mouseClick(upButton(editorOfAperture), Qt::LeftButton);
    EXPECT_FALSE(panel->isDirectLensControl());
    EXPECT_EQ(CamSim::lensBytes(*camera), "") << "nothing went to the lens";
    EXPECT_TRUE(lineAt(115200));
    // The aperture Up sends 0x11, which the editor shows as 17.
    EXPECT_EQ(CamSim::controlValue(*camera, "ape"), 0x11);
    const auto sent = sentBy(*camera);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "ape 11");
    EXPECT_TRUE(spinUntil([&] { return valueField(editorOfAperture)->text() == "17"; }))
        << "the editor shows the value sent";

    // A page button takes the focus on its press, before the click: the
    // click shows the page, and the mode ends once the press is done.
    enter();
    ASSERT_EQ(camera->baudRate(), 19200);
    QTest::mouseClick(pageButton(*panel, "General"), Qt::LeftButton);
    EXPECT_EQ(panel->currentControlWidget(), unsigned(QuarnSdiGui::General));
    EXPECT_TRUE(spinUntil([&] { return !panel->isDirectLensControl(); }));
    EXPECT_TRUE(spinUntil([&] { return panel->getSettings().connected && countOf(*camera, "gcp") > 0; }));
    // Shows the lens page again so the next enter has an editor to focus.
    QTest::mouseClick(pageButton(*panel, "Lens Control"), Qt::LeftButton);

    // "Refresh" rescans at 115 200 baud: the camera must be back on it to be found.
    enter();
    ASSERT_EQ(camera->baudRate(), 19200);
    // Refresh rescans while the editor still has the focus. The test expects the one camera to be
    // found, still connected.
    panel->onClicked_Refresh();
    EXPECT_FALSE(panel->isDirectLensControl());
    EXPECT_EQ(cameraList(*panel)->count(), 1);
    EXPECT_EQ(panel->serialNumber(), "21000001");
    EXPECT_TRUE(panel->getSettings().connected);
    EXPECT_EQ(CamSim::lensBytes(*camera), "");
}

// Closing the main window has to bring the camera back to 115 200 baud without sending the lens
// any byte.
TEST(DirectLensControlWindow, ClosingTheWindowEndsIt)
{
    QTemporaryDir home;
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is pointed at a temporary directory, and the inner scope destroys the window
    // before the variable is restored.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    {
        Rig rig;
        CamSim::Camera& camera = rig.add("Quarn SDI-2K", "21000001", "d");
        camera.setSetting("lns", "1");
        QuarnCameraControl window(home.filePath("log.txt"));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(pageButton(*window.controlPanel(), "Lens Control"), Qt::LeftButton);
        auto* editor = window.findChild<LensControl*>();
        editor->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(window.controlPanel()->isDirectLensControl());
        ASSERT_EQ(camera.baudRate(), 19200);
        window.close();
        EXPECT_EQ(camera.baudRate(), 115200);
        EXPECT_EQ(CamSim::lensBytes(camera), "");
    }
    qputenv("XDG_CONFIG_HOME", previousConfig);
}

// Tab ends the mode, and the user clicks back into the editor while the
// switch back still lets the event loop run: the editor must wait for the
// end and then take the mode again, on a camera the panel holds.
TEST_F(DirectLensControl, ClickingBackInWhileItEndsEntersItAgainAfterwards)
{
    // clickBack runs from the event loop during the switch back started by Tab. It reschedules
    // itself until the mode is off, and then clicks the editor.
    openWithLens();
    enter();
    ASSERT_EQ(camera->baudRate(), 19200);
    bool clickedBack = false;
    std::function<void()> clickBack = [&] {
        if (panel->isDirectLensControl()) {
            QTimer::singleShot(0, panel.get(), clickBack);
            return;
        }
        clickedBack = true;
        QTest::mouseClick(editor->viewport(), Qt::LeftButton);
    };
    QTimer::singleShot(0, panel.get(), clickBack);
    QTest::keyClick(editor, Qt::Key_Tab);
    ASSERT_TRUE(clickedBack) << "the click came while the mode ended";
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_TRUE(spinUntil([&] { return panel->isDirectLensControl(); }, 10000)) << "the mode is taken again";
    EXPECT_EQ(camera->baudRate(), 19200);
    // The camera's "lcb 0" in the lens mode goes to no command log.
    const auto sent = sentBy(*camera);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front(), "lcb 1");
    EXPECT_EQ(sent.back(), "lcb 1");
    // The log has "lcb 1" twice: once for the first entry and once for the second.
    EXPECT_EQ(countOf(*camera, "lcb 1"), 2);
    QTest::keyClicks(editor, "FP?");
    // No Return is pressed, so the lens gets "FP?" without "\r".
    EXPECT_TRUE(spinUntil([&] { return CamSim::lensBytes(*camera) == "FP?"; }));
    EXPECT_TRUE(lineAt(19200));
}

// A page button held down past the end of the mode and its re-read: the
// button must still be there for the release, and the page show.
TEST_F(DirectLensControl, ASlowClickThatEndsItShowsItsPage)
{
    // QPointer shows whether the pressed button survives the end of the mode. The centre point,
    // kept in panel coordinates, lets the release find whatever widget is there if the button was
    // destroyed.
    openWithLens();
    enter();
    QPointer<ControlWidgetButton> general = pageButton(*panel, "General");
    const QPoint at = general->mapTo(panel.get(), general->rect().center());
    QTest::mousePress(general.data(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !panel->isDirectLensControl(); }, 10000));
    ASSERT_EQ(camera->baudRate(), 115200);
    // The user holds on well past the switch back; then lets go where the button is.
    spin(500);
    QWidget* under = general ? general.data() : panel->childAt(at);
    ASSERT_TRUE(under);
    QTest::mouseRelease(under, Qt::LeftButton);
    EXPECT_TRUE(general) << "the pressed button was kept";
    EXPECT_TRUE(spinUntil([&] { return panel->currentControlWidget() == unsigned(QuarnSdiGui::General); }))
        << "the page clicked shows";
    EXPECT_TRUE(spinUntil([&] { return countOf(*camera, "gcp") > 0 && panel->getSettings().connected; }))
        << "then everything is read";
    EXPECT_TRUE(pageButton(*panel, "General")->isChecked());
    EXPECT_EQ(panel->currentControlWidget(), unsigned(QuarnSdiGui::General));
}

// Another camera chosen from the list while a page shows: the page shown is
// one the new camera has, and the Lens Control page shows the new camera's
// lens at once (a 4K camera is never polled) with only its controls enabled;
// nothing of the camera before when the new one cannot be read.
TEST_F(LensPages, AnotherCameraShowsItsOwnPageAndLens)
{
    // Each case builds its own two cameras, starts the panel on the first one by its serial, and
    // chooses the second from the list. A page the new camera does not have falls back to General.
    struct Cam
    {
        std::string model, serial, version;
        bool lens;
        bool readable = true; // answers "gcp"
    };
    struct Case
    {
        const char* name;
        Cam first, second; // the panel starts on the first, the user chooses the second
        int page;
        int pageAfter;
    };
    const Cam twoKWithLens{"Quarn SDI-2K", "21000001", "d", true};
    const Cam twoKWithout{"Quarn SDI-2K", "21000002", "d", false};
    const Cam fourKWithout{"Quarn SDI-4K", "40000002", "2", false};
    const Cam fourKWithLens{"Quarn SDI-4K", "40000003", "2", true};
    const Case cases[] = {
        {"2K lens to 4K none", twoKWithLens, fourKWithout, QuarnSdiGui::LensControl,
         QuarnSdiGui::LensControl},
        {"4K none to 2K lens", fourKWithout, twoKWithLens, QuarnSdiGui::LensControl,
         QuarnSdiGui::LensControl},
        {"4K lens to 2K none", fourKWithLens, twoKWithout, QuarnSdiGui::LensControl,
         QuarnSdiGui::LensControl},
        {"2K Sync to 4K", twoKWithLens, fourKWithLens, QuarnSdiGui::Sync, QuarnSdiGui::General},
        {"2K Window to 4K", Cam{"Quarn SDI-2K", "21000003", "c", false}, fourKWithout, QuarnSdiGui::Window,
         QuarnSdiGui::General},
        {"2K lens to an unreadable one", twoKWithLens, Cam{"Quarn SDI-2K", "21000004", "d", true, false},
         QuarnSdiGui::LensControl, QuarnSdiGui::LensControl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig own;
        for (const Cam& cam : {c.first, c.second}) {
            const bool is4K = cam.model.find("4K") != std::string::npos;
            // The fourth argument to add differs between the 4K and 2K cameras.
            own.add(cam.model, cam.serial, cam.version, is4K ? "0" : "10")
                .setSetting("lns", cam.lens ? "1" : "0");
        }
        CamSim::Camera& chosen = own.lines[1]->camera();
        // A focal length of 35 tells the chosen camera's lens apart from the first camera's, which
        // shows 50 mm.
        chosen.setSetting("lens.focal_length", "35");
        if (!c.second.readable)
            chosen.updateFaults([](CamSim::Faults& f) { f.reject.insert("gcp"); });
        panel = std::make_unique<QuarnSdiGui>(false, QString::fromStdString(c.first.serial), c.page, nullptr);
        panel->show();
        ASSERT_EQ(panel->currentControlWidget(), unsigned(c.page));
        choose(cameraList(*panel), 1);
        ASSERT_EQ(panel->serialNumber(), QString::fromStdString(c.second.serial));
        EXPECT_EQ(panel->currentControlWidget(), unsigned(c.pageAfter)) << "a page the camera has";
        EXPECT_TRUE(pageButton(*panel, c.pageAfter == QuarnSdiGui::General ? "General" : "Lens Control")
                        ->isChecked());
        if (c.pageAfter == QuarnSdiGui::LensControl) {
            // The lens counts as present only when the camera has one and also answers "gcp".
            // Otherwise every field stays empty and every control stays disabled.
            const bool present = c.second.lens && c.second.readable;
            EXPECT_EQ(lensStatusGroup()->findChild<QCheckBox*>()->isChecked(), present);
            const QStringList shown = present ? QStringList{"35 mm", "2.8", "45 cm", "1000 cm", "AF"}
                                              : QStringList{"", "", "", "", ""};
            EXPECT_EQ(lensStatus(), shown);
            for (QPushButton* button : focusButtons())
                EXPECT_EQ(button->isEnabled(), present);
            EXPECT_EQ(aperture()->isEnabled(), present);
        }
        // The panel is destroyed here, while this case's Rig still exists.
        panel.reset();
    }
}
