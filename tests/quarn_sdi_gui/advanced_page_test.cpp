// The Advanced page on simulated cameras: what each model and firmware shows,
// the command of every sensor correction with its rejected path, the
// adjustment's sign digit, the two calibrations behind "Please cover the
// camera lens", and the automatic black level and its reset.

#include "camera_control/quarn_sdi_gui/black_level_widget.h"
#include "tests/quarn_sdi_gui/page_test_support.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QSpinBox>

#include <functional>

using namespace SdiTest;
using namespace PageTest;

namespace {

// kEnhanced is the ENR variant, whose Advanced page differs from the plain model.
const char* const kHd = "Quarn SDI-2K";
const char* const kEnhanced = "Quarn SDI-2K ENR";
const char* const adjustTip = "Horizontal line artifact filter adjustment factor";

class AdvancedPage : public ::testing::Test
{
protected:
    // File settings are stored on the simulated camera before the panel is built, so the panel
    // reads them when it connects. The log is then cleared, leaving only the test's own actions in
    // sent().
    void open(const char* model, const std::string& version,
              std::vector<std::pair<std::string, std::string>> fileSettings = {})
    {
        camera = &rig.add(model, "21000001", version);
        for (const auto& [key, value] : fileSettings)
            camera->setSetting(key, value);
        panel = std::make_unique<QuarnSdiGui>(false, QString(), QuarnSdiGui::Advanced, nullptr);
        panel->show();
        ASSERT_TRUE(panel->getSettings().connected);
        camera->clearCommandLog();
    }

    QCheckBox* check(const char* tip) { return withToolTip<QCheckBox>(*panel, tip); }
    QPushButton* button(const char* tip) { return withToolTip<QPushButton>(*panel, tip); }
    QSpinBox* adjust() { return withToolTip<QSpinBox>(*panel, adjustTip); }
    // A check box without text takes a click only on its indicator: click() is the user's click there.
    void click(QAbstractButton* b) { b->click(); }
    // Commands the camera received since its log was last cleared.
    std::vector<std::string> sent() const { return sentBy(*camera); }

    Rig rig;
    CamSim::Camera* camera = nullptr;
    std::unique_ptr<QuarnSdiGui> panel;
};

} // namespace

// Firmware "a" shows the three FPN buttons and "f" hides them. The ENR model swaps Black Sun and
// the calibrate button for row FPN, Integration Offset and automatic black level.
TEST_F(AdvancedPage, RowsFollowTheModelAndFirmware)
{
    struct Case
    {
        const char* model;
        const char* version;
        bool enhanced;
        bool fpnButtons;
    };
    const Case cases[] = {
        {kHd, "a", false, true},
        {kHd, "f", false, false},
        {kEnhanced, "a", true, true},
        {kEnhanced, "f", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.version);
        Rig own;
        CamSim::Camera& cam = own.add(c.model, "21000001", c.version);
        cam.setSetting("hlc", "1");
        // Value, minimum and maximum as 32-bit hex: fffffffe is −2 and fffffff9 is −7, which
        // matches the spin box's value −2 and range −7..7.
        cam.setSetting("hrg", "fffffffe,fffffff9,7");
        cam.setSetting("rfn", "1");
        cam.setSetting("feo", "1,0,3");
        cam.setSetting("abl", "0");
        QuarnSdiGui gui(false, QString(), QuarnSdiGui::Advanced, nullptr);
        gui.show();
        ASSERT_TRUE(gui.getSettings().connected);
        QSpinBox* spin = withToolTip<QSpinBox>(gui, adjustTip);
        EXPECT_TRUE(withToolTip<QCheckBox>(gui, "Enable horizontal line artifact filter")->isChecked());
        EXPECT_TRUE(spin->isEnabled());
        EXPECT_EQ(spin->minimum(), -7);
        EXPECT_EQ(spin->maximum(), 7);
        EXPECT_EQ(spin->value(), -2);
        EXPECT_EQ(withText<QLabel>(gui, "Black Sun")->isVisible(), !c.enhanced);
        EXPECT_EQ(withToolTip<QCheckBox>(gui, "Enable black sun artifact filter")->isVisible(), !c.enhanced);
        QCheckBox* row = withToolTip<QCheckBox>(gui, "Enable row FPN correction");
        EXPECT_EQ(row->isVisible(), c.enhanced);
        EXPECT_TRUE(row->isChecked());
        for (const char* tip : {"Calculate FPN factors", "Clear FPN factors", "Save FPN factors"})
            EXPECT_EQ(withToolTip<QPushButton>(gui, tip)->isVisible(), c.fpnButtons) << tip;
        QGroupBox* offset = group(gui, "Integration Offset");
        EXPECT_EQ(offset->isVisible(), c.enhanced);
        // feo "1,0,3" holds value 1, which checks "Enabled".
        EXPECT_EQ(checkedIn(offset), c.enhanced ? QStringList{"Enabled"} : QStringList{});
        EXPECT_EQ(withToolTip<QCheckBox>(gui, "Automatically set black level")->isVisible(), c.enhanced);
        EXPECT_EQ(withToolTip<QPushButton>(gui, "Calculate new sensor black level")->isVisible(),
                  !c.enhanced);
        EXPECT_TRUE(
            withToolTip<QPushButton>(gui, "Reset sensor black level to factory default value")->isVisible());
        EXPECT_TRUE(group(gui, "Save/Load Configuration")->isVisible());
        EXPECT_EQ(withToolTip<QGroupBox>(gui, "Analog-To-Digital conversion")->title(), "ADC");
        EXPECT_TRUE(withToolTip<QPushButton>(gui, "Load current configuration from file")->isVisible());
    }
}

TEST_F(AdvancedPage, IntegrationOffsetWithoutItsButtonChecksNone)
{
    open(kEnhanced, "f", {{"feo", "1,0,3"}});
    EXPECT_EQ(checkedIn(group(*panel, "Integration Offset")), QStringList{"Enabled"});
    // A value of 3 matches neither radio button, so after the re-read none is checked.
    CamSim::setControlValue(*camera, "feo", 3);
    panel->updateAll(true);
    EXPECT_EQ(checkedIn(group(*panel, "Integration Offset")), QStringList{});
}

TEST_F(AdvancedPage, EachControlSendsItsCommandAndRereadsWhenRejected)
{
    // Every switch starts off and the offset is 0, so each step's first action turns something on.
    // Firmware "a" keeps the FPN buttons visible.
    open(kEnhanced, "a", {{"hlc", "0"}, {"bpx", "0"}, {"fpn", "0"}, {"rfn", "0"}, {"feo", "0,0,3"}});
    struct Step
    {
        const char* mnemonic;
        std::function<void()> act;
        const char* command;
        std::function<bool()> shownAfterRejection; // what the re-read shows
    };
    const Step steps[] = {
        {"hlc", [&] { click(check("Enable horizontal line artifact filter")); }, "hlc 1",
         [&] {
             return !check("Enable horizontal line artifact filter")->isChecked() && !adjust()->isEnabled();
         }},
        {"bpx", [&] { click(check("Enable bad pixel replacement filter")); }, "bpx 1",
         [&] { return !check("Enable bad pixel replacement filter")->isChecked(); }},
        {"fpn", [&] { click(check("Enable column FPN correction")); }, "fpn 1",
         [&] { return !check("Enable column FPN correction")->isChecked(); }},
        {"rfn", [&] { click(check("Enable row FPN correction")); }, "rfn 1",
         [&] { return !check("Enable row FPN correction")->isChecked(); }},
        {"fps", [&] { click(button("Clear FPN factors")); }, "fps 0", [] { return true; }},
        {"fps", [&] { click(button("Save FPN factors")); }, "fps 1", [] { return true; }},
        {"feo", [&] { click(withText<QRadioButton>(*group(*panel, "Integration Offset"), "Enabled")); },
         "feo 1", [&] { return checkedIn(group(*panel, "Integration Offset")) == QStringList{"Disabled"}; }},
    };
    // Each step runs twice. With its mnemonic rejected, the command is followed by "gcp", and the
    // widget returns to the camera's state. With nothing rejected, only the command is sent.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        // The rejection applies only to this step's mnemonic.
        camera->updateFaults([&](CamSim::Faults& f) { f.reject = {step.mnemonic}; });
        camera->clearCommandLog();
        step.act();
        ASSERT_GE(sent().size(), 2u);
        EXPECT_EQ(sent()[0], step.command);
        EXPECT_EQ(sent()[1], "gcp") << "a rejected command reads everything again";
        EXPECT_TRUE(step.shownAfterRejection());

        camera->updateFaults([](CamSim::Faults& f) { f.reject.clear(); });
        camera->clearCommandLog();
        step.act();
        EXPECT_EQ(sent(), std::vector<std::string>{step.command});
    }
    EXPECT_TRUE(adjust()->isEnabled()) << "the filter's acknowledged switch enables its adjustment";
    EXPECT_EQ(CamSim::controlValue(*camera, "feo"), 1);

    // The switches are sent whatever the record holds; the offset only when it changes.
    camera->clearCommandLog();
    // Switching the filter back off sends "hlc 0" and disables its adjustment.
    click(check("Enable horizontal line artifact filter"));
    EXPECT_FALSE(adjust()->isEnabled());
    // The offset is already 1 after the steps, so clicking "Enabled" again sends nothing.
    click(withText<QRadioButton>(*group(*panel, "Integration Offset"), "Enabled"));
    EXPECT_EQ(sent(), std::vector<std::string>{"hlc 0"});
}

TEST_F(AdvancedPage, AdjustmentCarriesItsSignInTheDigitsHighBit)
{
    // A camera that states a wider range than one signed digit holds.
    open(kHd, "f", {{"hlc", "1"}, {"hrg", "0,fffffff0,10"}});
    QSpinBox* spin = adjust();
    EXPECT_EQ(spin->minimum(), -7);
    EXPECT_EQ(spin->maximum(), 7);
    // The sign is the digit's high bit over the magnitude: −1 is 8|1 = "9", −7 is 8|7 = "f", and 3
    // stays "3". Both the panel's record and the camera then hold the signed value.
    for (const auto& [value, command] :
         std::vector<std::pair<int, std::string>>{{-1, "hrg 9"}, {-7, "hrg f"}, {3, "hrg 3"}, {0, "hrg 0"}}) {
        camera->clearCommandLog();
        spin->setValue(value);
        EXPECT_EQ(sent(), std::vector<std::string>{command});
        EXPECT_EQ(panel->getSettings().hrg.value, value);
        EXPECT_EQ(CamSim::controlValue(*camera, "hrg"), value);
    }
    // At the maximum, stepUp does not change the value, so nothing is sent.
    spin->setValue(7);
    camera->clearCommandLog();
    spin->stepUp();
    EXPECT_TRUE(sent().empty()) << "nothing beyond 7 is offered";
}

TEST_F(AdvancedPage, CalibrationsAskToCoverTheLensFirst)
{
    open(kHd, "a");
    for (const char* tip : {"Calculate FPN factors", "Calculate new sensor black level"}) {
        SCOPED_TRACE(tip);
        camera->clearCommandLog();
        // Cancelling the cover prompt sends nothing and leaves no override cursor behind.
        auto box = GuiTest::answerNextMessageBox(QMessageBox::Cancel);
        click(button(tip));
        EXPECT_TRUE(box->seen);
        EXPECT_EQ(box->text, "Please cover the camera lens");
        EXPECT_EQ(box->icon, QMessageBox::Warning);
        EXPECT_EQ(box->title, "Quarn SDI Camera Control");
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is as it was";
    }
}

TEST_F(AdvancedPage, FpnCalculationMayTakeLongerThanBlackLevelCalculation)
{
    // Both answer after 2.5 s: "fpc" waits up to 50 s, "bbc" only 2 s.
    open(kHd, "a", {{"fpc_ms", "2500"}, {"bbc_ms", "2500"}});
    auto cover = GuiTest::answerNextMessageBox(QMessageBox::Ok);
    click(button("Calculate FPN factors"));
    EXPECT_TRUE(cover->seen);
    // The "fpc" answer at 2.5 s falls inside its wait.
    EXPECT_EQ(sent(), std::vector<std::string>{"fpc"}) << "success shows nothing and reads nothing";

    camera->clearCommandLog();
    std::shared_ptr<GuiTest::SeenBox> failure;
    // The first modal is the cover prompt. The handler arms the answer for the next box, the
    // failure, before pressing Ok on the prompt.
    GuiTest::whenModalShown<QMessageBox>([&failure](QMessageBox* cover) {
        failure = GuiTest::answerNextMessageBox(QMessageBox::Ok);
        cover->button(QMessageBox::Ok)->click();
    });
    click(button("Calculate new sensor black level"));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->seen);
    EXPECT_EQ(failure->text, "Black level calculation failed!\n\nAre you sure the lens is covered?");
    EXPECT_EQ(failure->icon, QMessageBox::Critical);
    // The "bbc" answer at 2.5 s comes after its 2 s wait, so the calculation fails.
    EXPECT_EQ(sent(), std::vector<std::string>{"bbc"}) << "no re-read after the failure";
}

TEST_F(AdvancedPage, BlackLevelCalculationReadsTheNewLevel)
{
    open(kHd, "a", {{"bbc_ms", "10"}, {"bbl", "50,0,ff"}});
    GuiTest::answerNextMessageBox(QMessageBox::Ok);
    click(button("Calculate new sensor black level"));
    // After a successful calculation, the panel reads the new level with "bbl".
    EXPECT_EQ(sent(), (std::vector<std::string>{"bbc", "bbl"}));
}

TEST_F(AdvancedPage, AutomaticBlackLevelAndResetReadTheLevelOrEverything)
{
    auto log = GuiTest::LogCapture::install();
    open(kEnhanced, "f", {{"abl", "0"}, {"bbl", "50,0,ff"}});
    QCheckBox* autoBox = check("Automatically set black level");
    auto* editor = panel->findChild<BlackLevelWidget*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isEnabled());

    // With "abl" rejected, the command is followed by a full re-read, and the rejection is logged.
    // The box and the record both stay off.
    camera->updateFaults([](CamSim::Faults& f) { f.reject = {"abl"}; });
    click(autoBox);
    ASSERT_GE(sent().size(), 2u);
    EXPECT_EQ(sent()[0], "abl 1");
    EXPECT_EQ(sent()[1], "gcp");
    EXPECT_TRUE(log->contains(7, "Command \"abl 1\" was rejected by the camera"));
    EXPECT_FALSE(autoBox->isChecked());
    EXPECT_FALSE(panel->getSettings().abl);

    camera->updateFaults([](CamSim::Faults& f) { f.reject.clear(); });
    camera->clearCommandLog();
    click(autoBox);
    // Once accepted, the panel reads the level and disables the manual editor.
    EXPECT_EQ(sent(), (std::vector<std::string>{"abl 1", "bbl"}));
    EXPECT_TRUE(panel->getSettings().abl);
    EXPECT_FALSE(editor->isEnabled()) << "the camera sets the level itself";

    // The level is moved to 0x20 first, so the reset's effect can be seen.
    CamSim::setControlValue(*camera, "bbl", 0x20);
    camera->clearCommandLog();
    click(button("Reset sensor black level to factory default value"));
    EXPECT_EQ(sent(), (std::vector<std::string>{"bbl 00", "bbl"}));
    // The reset sends "bbl 00" and reads back 0x50, the level the file settings gave.
    EXPECT_EQ(panel->getSettings().bbl.value, 0x50);

    camera->updateFaults([](CamSim::Faults& f) { f.reject = {"bbl"}; });
    camera->clearCommandLog();
    // A rejected reset falls back to the full re-read, as the other controls do.
    click(button("Reset sensor black level to factory default value"));
    ASSERT_GE(sent().size(), 2u);
    EXPECT_EQ(sent()[1], "gcp");
    EXPECT_TRUE(log->contains(7, "Command \"bbl 00\" was rejected by the camera"));
}
