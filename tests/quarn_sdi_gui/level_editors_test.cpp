// The level editors on a simulated camera: what they show of the stored raw
// values, what typing, Return, Apply, the spin buttons and the slider send,
// and what a rejected command does.

#include "camera_control/quarn_sdi_gui/black_level_widget.h"
#include "camera_control/quarn_sdi_gui/knee_level_widget.h"
#include "camera_control/quarn_sdi_gui/sync_shift_widget.h"
#include "camera_control/quarn_sdi_gui/white_level_widget.h"
#include "tests/quarn_sdi_gui/page_test_support.h"

#include <QSlider>

using namespace SdiTest;
using namespace PageTest;

namespace {

// The row of one editor as a user reaches it.
struct Row
{
    // Finds the editor's first line edit and first slider, the Apply button by its text and the
    // two spin buttons by their tooltips; every test below reaches an editor only through these
    // five pointers.
    explicit Row(QWidget* editor)
        : edit(editor->findChild<QLineEdit*>()), slider(editor->findChild<QSlider*>()),
          apply(withText<QPushButton>(*editor, "Apply")),
          up(withToolTip<QPushButton>(*editor, "Increase the value")),
          down(withToolTip<QPushButton>(*editor, "Decrease the value"))
    {
    }
    // Types the text and then presses Return, which these tests treat as applying the typed value.
    void typeAndReturn(const QString& text)
    {
        type(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QLineEdit* edit;
    QSlider* slider;
    QPushButton* apply;
    QPushButton* up;
    QPushButton* down;
};

// Each test calls open first, which adds one camera and builds the panel; show then puts a raw
// value straight into the panel's record and refreshes one editor, so a test starts from a known
// display without a command of its own.
class LevelEditors : public ::testing::Test
{
protected:
    // `fileSettings`: the camera file's setting lines, as "key", "v,min,max".
    void open(std::vector<std::pair<std::string, std::string>> fileSettings = {})
    {
        // Camera settings must be set before the panel exists, because the panel reads the camera
        // as it is built.
        camera = &rig.add("Quarn SDI-2K", "21000001", "f");
        for (const auto& [key, value] : fileSettings)
            camera->setSetting(key, value);
        // The panel opens on the Output page; the level editors are found inside it or built on it
        // as children.
        panel = std::make_unique<QuarnSdiGui>(false, QString(), QuarnSdiGui::Output, nullptr);
        panel->show();
        ASSERT_TRUE(panel->getSettings().connected);
    }

    // Stores `raw` (and the over/under shoot) in the record and shows it in `editor`.
    template <class Editor>
    void show(Editor* editor, QuarnCommon::SettingRange QuarnCommon::SdiSettings::*field, int raw,
              int ovr = 0)
    {
        (panel->getSettings().*field).value = raw;
        // The over/under shoot is stored as well, because the knee and white percentages depend on
        // it: raw 0 with ovr 1 shows 109.02 rather than 100.00.
        panel->getSettings().ovr.value = ovr;
        // Only redraws the editor from the record; this step does not send anything to the camera.
        editor->updateFromSettings();
        // Clearing the log here means that sentBy afterwards holds only what the test's own
        // typing, clicks or drag sent.
        camera->clearCommandLog();
    }

    Rig rig;
    CamSim::Camera* camera = nullptr;
    std::unique_ptr<QuarnSdiGui> panel;
};

} // namespace

// The black level is shown as its raw number, so raw 12 shows as "12" and 200 is sent as hex "c8".
TEST_F(LevelEditors, BlackLevelTypedSteppedAndDragged)
{
    open();
    BlackLevelWidget editor(panel.get());
    editor.connectSignals();
    editor.show();
    Row row(&editor);
    show(&editor, &QuarnCommon::SdiSettings::bbl, 12);
    EXPECT_EQ(row.edit->text(), "12");

    // 0 and 256 fall just outside the accepted range (200 is accepted), "x" is not a number, and
    // the 20-digit text overflows. Each one must turn the field yellow, disable Apply and send
    // nothing on Return.
    for (const char* invalid : {"0", "256", "x", "99999999999999999999"}) {
        SCOPED_TRACE(invalid);
        type(row.edit, invalid);
        EXPECT_TRUE(isYellow(row.edit));
        EXPECT_FALSE(row.apply->isEnabled());
        QTest::keyClick(row.edit, Qt::Key_Return);
        EXPECT_TRUE(sentBy(*camera).empty());
    }
    type(row.edit, "200");
    EXPECT_FALSE(isYellow(row.edit));
    EXPECT_TRUE(row.apply->isEnabled());
    QTest::keyClick(row.edit, Qt::Key_Return);
    // 200 is 0xc8. Return first moves the slider, which sends on its own, and Apply then sends the
    // same command again.
    EXPECT_EQ(sentBy(*camera), (std::vector<std::string>{"bbl c8", "bbl c8"}))
        << "the slider moved, then Apply";
    // Apply is disabled again, because the typed text now matches the stored value.
    EXPECT_FALSE(row.apply->isEnabled());
    camera->clearCommandLog();
    // Typing the same value again does not move the slider, so only Apply's command goes out.
    row.typeAndReturn("200");
    EXPECT_EQ(sentBy(*camera), (std::vector<std::string>{"bbl c8"})) << "the slider stood there already";
    EXPECT_EQ(CamSim::controlValue(*camera, "bbl"), 200);
    EXPECT_EQ(panel->getSettings().bbl.value, 200);

    // Dragging: the text follows, one command at the release.
    camera->clearCommandLog();
    // While the slider is held down, each setValue only updates the text. The release sends the
    // final value once: 100 is 0x64, and the intermediate 150 is never sent.
    row.slider->setSliderDown(true);
    row.slider->setValue(150);
    row.slider->setValue(100);
    EXPECT_EQ(row.edit->text(), "100");
    EXPECT_TRUE(sentBy(*camera).empty());
    row.slider->setSliderDown(false);
    EXPECT_EQ(sentBy(*camera), (std::vector<std::string>{"bbl 64"}));
}

// The narrow form shows raw minus 4096, limited to ±4095. The wide form, on a model other than SDI
// or "CC" from firmware 13 onward, shows raw minus 0x800000, limited to ±8388607.
TEST_F(LevelEditors, SyncShiftNarrowAndWideForms)
{
    // The setting line sets the value to 0x1000 (4096), the minimum to 1 and the maximum to
    // 0xffffff.
    open({{"sys", "1000,1,ffffff"}}); // a camera that takes the wide form too
    auto* editor = panel->findChild<SyncShiftWidget*>();
    Row row(editor);
    struct Shown
    {
        int raw;
        QString text;
    };
    // 4096 is shown as 0, 1 as -4095 and 8191 as 4095: in each case the number shown is the raw
    // value minus 4096.
    for (const Shown& s : {Shown{4096, "0"}, Shown{1, "-4095"}, Shown{8191, "4095"}}) {
        show(editor, &QuarnCommon::SdiSettings::sys, s.raw);
        EXPECT_EQ(row.edit->text(), s.text) << s.raw;
    }
    show(editor, &QuarnCommon::SdiSettings::sys, 4096);
    // Typed text is judged in 64 bits: 2^32 + 10 is no 10, and the ends of
    // 64 bits are refused before any sum.
    for (const char* invalid : {"-4096", "4096", "4294967306", "9223372036854775807", "-9223372036854775808",
                                "99999999999999999999"}) {
        SCOPED_TRACE(invalid);
        type(row.edit, invalid);
        EXPECT_TRUE(isYellow(row.edit));
        // Apply does not check whether the text is valid; clicking it still leaves the field
        // yellow and sends nothing.
        EXPECT_TRUE(row.apply->isEnabled()) << "offered for any value other than the stored one";
        QTest::mouseClick(row.apply, Qt::LeftButton);
        EXPECT_TRUE(isYellow(row.edit));
        EXPECT_TRUE(sentBy(*camera).empty());
    }
    type(row.edit, "10");
    ASSERT_TRUE(row.apply->isEnabled());
    QTest::mouseClick(row.apply, Qt::LeftButton);
    // 10 plus 4096 is 4106, which is 0x100a, and the command goes out once.
    EXPECT_EQ(sentBy(*camera), (std::vector<std::string>{"sys 100a"}))
        << "the unchanged second send is skipped";
    EXPECT_EQ(CamSim::controlValue(*camera, "sys"), 0x100a);

    camera->clearCommandLog();
    // Typing the stored value disables Apply. A yellow background is forced so the test can show
    // that Return clears it without sending anything.
    type(row.edit, "10");
    EXPECT_FALSE(row.apply->isEnabled()) << "the stored value";
    row.edit->setStyleSheet("QLineEdit {background: yellow}");
    QTest::keyClick(row.edit, Qt::Key_Return);
    EXPECT_TRUE(sentBy(*camera).empty());
    EXPECT_FALSE(isYellow(row.edit));

    // A model that is neither SDI nor "CC" takes the 24-bit shift from firmware 13.
    CamSim::setControlValue(*camera, "sys", 0x800000);
    QuarnCommon::SdiSettings& record = panel->getSettings();
    record.model = "Quarn HD-2K";
    record.firmwareVersion = 13;
    // 0x800000 is 8388608 and is shown as 0. The slider's range is symmetric, so -8388608 is
    // yellow even though it is one step past the minimum.
    show(editor, &QuarnCommon::SdiSettings::sys, 0x800000);
    EXPECT_EQ(row.edit->text(), "0");
    EXPECT_EQ(row.slider->minimum(), -8388607);
    EXPECT_EQ(row.slider->maximum(), 8388607);
    type(row.edit, "8388607");
    EXPECT_FALSE(isYellow(row.edit));
    type(row.edit, "-8388608");
    EXPECT_TRUE(isYellow(row.edit));
    // Up sends the centre value plus 1 (0x800001), and Down brings it back to 0x800000.
    QTest::mouseClick(row.up, Qt::LeftButton);
    QTest::mouseClick(row.down, Qt::LeftButton);
    const std::vector<std::string> wide{"sys 800001", "sys 800000"};
    EXPECT_EQ(sentBy(*camera), wide);
}

// In every case the slider reads 1023 minus raw. Without shoot the text is 100 × slider / 1023, so
// 512 / 1023 gives 50.05 and 895 / 1023 gives 87.49. With ovr 1 the same slider position shows a
// higher percentage.
TEST_F(LevelEditors, KneeAndWhitePercentFollowOverUnderShoot)
{
    open();
    auto* knee = panel->findChild<KneeLevelWidget*>();
    auto* white = panel->findChild<WhiteLevelWidget*>();
    struct Case
    {
        QWidget* editor;
        QuarnCommon::SettingRange QuarnCommon::SdiSettings::*field;
        int raw;
        int ovr;
        QString text;
        int slider;
    };
    const Case cases[] = {
        {knee, &QuarnCommon::SdiSettings::knl, 0, 0, "100.00", 1023},
        {knee, &QuarnCommon::SdiSettings::knl, 511, 0, "50.05", 512},
        {knee, &QuarnCommon::SdiSettings::knl, 0, 1, "109.02", 1023},
        {white, &QuarnCommon::SdiSettings::wht, 0, 0, "100.00", 1023},
        {white, &QuarnCommon::SdiSettings::wht, 128, 0, "87.49", 895},
        {white, &QuarnCommon::SdiSettings::wht, 128, 1, "94.52", 895},
    };
    for (const Case& c : cases) {
        // show is a template that needs the concrete editor type, which is why it is called
        // separately for each type.
        if (c.editor == knee)
            show(knee, c.field, c.raw, c.ovr);
        else
            show(white, c.field, c.raw, c.ovr);
        Row row(c.editor);
        EXPECT_EQ(row.edit->text(), c.text) << c.raw << " ovr " << c.ovr;
        EXPECT_EQ(row.slider->value(), c.slider);
    }
}

TEST_F(LevelEditors, WhiteLevelTypingAndApplyRulesDifferAtTheEdge)
{
    open();
    auto* white = panel->findChild<WhiteLevelWidget*>();
    Row row(white);
    show(white, &QuarnCommon::SdiSettings::wht, 0);

    // Raw 0 shows 100.00, the white level's top, so Up has nothing to send.
    QTest::mouseClick(row.up, Qt::LeftButton);
    EXPECT_TRUE(sentBy(*camera).empty()) << "Up at the maximum";
    EXPECT_EQ(row.edit->text(), "100.00");

    // While typing, 87.49 maps to raw 129; Apply's own rule gives 128.
    type(row.edit, "87.49");
    EXPECT_TRUE(isYellow(row.edit));
    EXPECT_FALSE(row.apply->isEnabled());
    // Return applies the value even though the field is yellow and Apply is disabled. It sends
    // 0x80 (raw 128), keeps the text, and clears the yellow.
    QTest::keyClick(row.edit, Qt::Key_Return);
    ASSERT_FALSE(sentBy(*camera).empty());
    EXPECT_EQ(sentBy(*camera).back(), "wht 80");
    EXPECT_EQ(row.edit->text(), "87.49");
    EXPECT_FALSE(isYellow(row.edit));
    EXPECT_EQ(CamSim::controlValue(*camera, "wht"), 0x80);

    camera->clearCommandLog();
    // With raw 128 stored, Down sends nothing, while Up lowers the raw value by one to 127 (0x7f).
    QTest::mouseClick(row.down, Qt::LeftButton);
    EXPECT_TRUE(sentBy(*camera).empty()) << "Down at the minimum";
    QTest::mouseClick(row.up, Qt::LeftButton);
    EXPECT_EQ(sentBy(*camera), (std::vector<std::string>{"wht 7f"}));
}

// Valid typed percentages are sent as raw values, for example 50.2 as 0x1fe (510). The test shows
// that 49, 101 and 1e300 are refused.
TEST_F(LevelEditors, KneeLevelTypingReachesTheSlidersWholeRange)
{
    open();
    auto* knee = panel->findChild<KneeLevelWidget*>();
    Row row(knee);
    show(knee, &QuarnCommon::SdiSettings::knl, 0);
    // 65 percent is raw 359, below the slider's lowest level but within its range.
    struct Typed
    {
        const char* text;
        bool valid;
        const char* sent; // the last command, or nothing
    };
    const Typed cases[] = {
        {"65", true, "knl 167"}, {"50.2", true, "knl 1fe"}, {"49", false, nullptr},
        {"101", false, nullptr}, {"1e300", false, nullptr},
    };
    // Each case starts with an empty log. Only the last command is checked, because moving the
    // slider may send a command before Apply does.
    for (const Typed& t : cases) {
        SCOPED_TRACE(t.text);
        camera->clearCommandLog();
        type(row.edit, t.text);
        EXPECT_EQ(isYellow(row.edit), !t.valid);
        EXPECT_EQ(row.apply->isEnabled(), t.valid);
        QTest::keyClick(row.edit, Qt::Key_Return);
        if (t.sent) {
            ASSERT_FALSE(sentBy(*camera).empty());
            EXPECT_EQ(sentBy(*camera).back(), t.sent);
        } else {
            EXPECT_TRUE(sentBy(*camera).empty());
        }
    }
}

// A rejected level makes the panel read the whole camera again ("gcp"), so the record and the
// slider return to the camera's own value.
TEST_F(LevelEditors, RejectedLevelRereadsTheCamera)
{
    open();
    auto* white = panel->findChild<WhiteLevelWidget*>();
    Row row(white);
    CamSim::setControlValue(*camera, "wht", 5);
    show(white, &QuarnCommon::SdiSettings::wht, 5);
    camera->updateFaults([](CamSim::Faults& f) { f.reject.insert("wht"); });
    // On the white level, Down raises the raw value by one, from 5 to 6.
    QTest::mouseClick(row.down, Qt::LeftButton);
    const std::vector<std::string> sent = sentBy(*camera);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "wht 06");
    EXPECT_EQ(sent[1], "gcp");
    EXPECT_EQ(panel->getSettings().wht.value, 5);
    // 1018 is 1023 minus the camera's raw 5.
    EXPECT_EQ(row.slider->value(), 1018) << "the camera's value shown again";
    // Resets the fault so that nothing after this point is rejected.
    camera->updateFaults([](CamSim::Faults& f) { f.reject.clear(); });
}
