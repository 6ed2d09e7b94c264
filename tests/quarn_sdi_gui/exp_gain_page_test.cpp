// The Exp/Gain page on simulated cameras: the exposure and gain editors, the
// rows the page lays out per model, firmware and HDR mode, the page's actions
// and the poll's digital gain read, used as a user would: typing, clicking,
// dragging, and read back from the labels and the camera's command log.

#include "Common/common/general_exception.h"
#include "camera_control/quarn_sdi_gui/exposure_widget.h"
#include "camera_control/quarn_sdi_gui/gain_widget.h"
#include "tests/quarn_sdi_gui/sdi_rig.h"

#include <QAbstractItemView>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

#include <map>

using namespace SdiTest;

namespace {

// The 2K and 4K names contain the text that open() looks for ("4K"). kHdOther differs from kHd
// only in its model name, and the rows test uses it to show a third HDR item.
const char* const kHd = "Quarn SDI-2K";
const char* const kHdOther = "Quarn SDI-HD"; // an SDI model outside the 2K/4K SDI family
const char* const kUhd = "Quarn SDI-4K";

using Settings = std::map<std::string, std::string>;

// Fixture for one simulated camera and one panel. open() must run first: camera and panel start
// null, and every helper below uses them.
class ExpGainPage : public ::testing::Test
{
protected:
    // A camera with `settings` ("v" or "v,min,max" in hexadecimal), the panel on the Exp/Gain page.
    void open(const std::string& model, const std::string& version, const Settings& settings = {})
    {
        // Models are told apart only by the substring "4K" in their name. kUhd passes "0" as the
        // rig's fourth argument, and every other model passes "10".
        const bool is4K = model.find("4K") != std::string::npos;
        camera = &rig.add(model, "21000001", version, is4K ? "0" : "10");
        for (const auto& [key, value] : settings)
            camera->setSetting(key, value);
        // Page index 1 goes to the constructor, and the assertion below checks that the panel
        // really opened on it.
        panel = std::make_unique<QuarnSdiGui>(false, QString(), 1, nullptr);
        panel->show();
        ASSERT_TRUE(panel->getSettings().connected);
        ASSERT_EQ(panel->currentControlWidget(), 1u);
        // Clearing the log after connecting means sent() holds only what the test itself triggers.
        camera->clearCommandLog();
    }

    // Changes settings in the camera and lets the panel read them again.
    void change(const std::map<std::string, long long>& values)
    {
        // Values go straight into the simulated camera, so the panel sees them only after the full
        // refresh below. Clearing the log afterwards keeps the refresh's reads out of the test's
        // expectations.
        for (const auto& [key, value] : values)
            CamSim::setControlValue(*camera, key, value);
        panel->updateAll(true);
        camera->clearCommandLog();
    }

    // The form rows of the widget whose tool tip is `tip`, as label texts.
    QStringList rowsOf(const QString& tip)
    {
        // When several widgets share the tool tip, the last one found wins. No such widget, or a
        // layout that is not a form, gives an empty list.
        QWidget* holder = nullptr;
        for (QWidget* w : panel->findChildren<QWidget*>())
            if (w->toolTip() == tip)
                holder = w;
        auto* form = holder ? qobject_cast<QFormLayout*>(holder->layout()) : nullptr;
        return labelsOf(form);
    }

    static QStringList labelsOf(QFormLayout* form)
    {
        QStringList out;
        // Rows whose label is not a QLabel are skipped, and a null form gives an empty list, so a
        // missing form compares as no rows.
        for (int row = 0; form && row < form->rowCount(); ++row)
            if (auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget()))
                out << label->text();
        return out;
    }

    QStringList exposureGroupRows()
    {
        // Only the first item of the Exposure group's layout is read, and it must be a nested
        // form. An empty group or a first item that is not a form gives no rows.
        for (QGroupBox* group : panel->findChildren<QGroupBox*>())
            if (group->title() == "Exposure") {
                QLayout* column = group->layout();
                if (!column || column->count() == 0)
                    return {};
                return labelsOf(qobject_cast<QFormLayout*>(column->itemAt(0)->layout()));
            }
        return {};
    }

    // The field of the row labelled `label` in any form of the page.
    template <class W> W* field(const QString& label)
    {
        // A rebuilt row shows once the event loop has run.
        QCoreApplication::processEvents();
        // Label and field are matched row by row in every form of the panel. A hidden label does
        // not count, so rows of modes not on screen are ignored, and the first visible match wins.
        // When nothing matches, a failure is recorded and null is returned.
        for (QFormLayout* form : panel->findChildren<QFormLayout*>())
            for (int row = 0; row < form->rowCount(); ++row) {
                auto* text = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)
                                                       ? form->itemAt(row, QFormLayout::LabelRole)->widget()
                                                       : nullptr);
                if (text && text->text() == label && text->isVisible())
                    if (auto* w = qobject_cast<W*>(form->itemAt(row, QFormLayout::FieldRole)->widget()))
                        return w;
            }
        ADD_FAILURE() << "no row " << label.toStdString();
        return nullptr;
    }

    // The line edit is searched for inside the row's field widget, because the exposure and gain
    // editors hold it next to a slider and push buttons.
    QLineEdit* editOf(const QString& label) { return field<QWidget>(label)->findChild<QLineEdit*>(); }

    // Replaces the text of the row's field by `text` as typed, then presses Return.
    void typeInto(const QString& label, const QString& text, bool pressReturn = true)
    {
        QLineEdit* edit = editOf(label);
        // Selecting everything first makes the keystrokes replace the old text instead of adding
        // to it. With pressReturn false the text stays unsubmitted, so the field's yellow state
        // and the Apply button can be checked.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        if (pressReturn)
            QTest::keyClick(edit, Qt::Key_Return);
    }

    template <class W> W* byText(const QString& text)
    {
        // Hidden widgets are skipped, so a text that also appears on another page matches only the
        // one on screen.
        for (W* w : panel->findChildren<W*>())
            if (w->text() == text && w->isVisible())
                return w;
        ADD_FAILURE() << "no widget with text " << text.toStdString();
        return nullptr;
    }

    // The commands the camera received, without the one-second poll's "ser".
    std::vector<std::string> sent() const
    {
        // The poll sends "ser" every second, so keeping it would make every expected log depend on
        // timing.
        std::vector<std::string> out;
        for (const std::string& line : camera->commandLog())
            if (line != "ser")
                out.push_back(line);
        return out;
    }

    Rig rig;
    CamSim::Camera* camera = nullptr;
    std::unique_ptr<QuarnSdiGui> panel;
};

bool styledYellow(QLineEdit* edit)
{
    // An invalid entry is recognised only by the word "yellow" in the edit's style sheet.
    return edit->styleSheet().contains("yellow");
}

QStringList items(QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Chooses item `index` in the combo's open list with the keyboard and Return.
void choose(QComboBox* combo, int index)
{
    // The item is picked the way a user picks it, through the open popup and Return, so the same
    // signals fire as for a user. The assertion catches a Return that the combo ignored.
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    view->setCurrentIndex(view->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(combo->currentIndex(), index);
}

QPoint handleCentre(QSlider* slider)
{
    // The handle's rectangle is asked of the slider's own style, with the slider's range and
    // position. A press at its centre then grabs the handle and starts a drag, not a page step.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

} // namespace

// ---------------------------------------------------------------------------
// Exposure editor

TEST_F(ExpGainPage, FractionListsFollowTheFrameRate)
{
    // HD camera, fixed exposure in fractions of a second.
    open(kHd, "d", {{"exd", "2"}, {"aex", "0"}, {"exf", "8,0,19"}});
    // vid selects the frame rate named in the trailing comments. count is the list's length and
    // last holds its final entries. Every list starts at 1/2000, and exf position 8 is always
    // 1/500.
    struct Case
    {
        long long vid;
        int count;
        QStringList last;
    } cases[] = {
        {6, 21, {"1/75", "1/60"}},                  // 59.94
        {7, 21, {"1/75", "1/60"}},                  // 60
        {21, 22, {"1/60", "1/48"}},                 // 47.95
        {3, 25, {"1/40", "1/34", "1/30"}},          // 29.97
        {0, 26, {"1/30", "1/24"}},                  // 23.98
        {13, 22, {"1/60", "1/50"}},                 // 50
        {10, 26, {"1/40", "1/33", "1/29", "1/25"}}, // 25
        {30, 0, {}},                                // 1080p23.98 4:4:4: no list
    };
    // All cases run on one panel. Each change() swaps the frame rate and refreshes, so the list is
    // rebuilt around the same exf position 8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vid);
        change({{"vid", c.vid}});
        auto* combo = field<ExposureWidget>("Exposure")->findChild<QComboBox*>();
        ASSERT_TRUE(combo->isVisible());
        const QStringList list = items(combo);
        EXPECT_EQ(list.size(), c.count);
        // vid 30 gives an empty list, so there is no first entry or selection to compare.
        if (c.count == 0)
            continue;
        EXPECT_EQ(list.first(), "1/2000");
        EXPECT_EQ(list.mid(list.size() - c.last.size()), c.last);
        EXPECT_EQ(combo->currentText(), "1/500");
    }
}

TEST_F(ExpGainPage, FractionsSendTheListPosition)
{
    // Second exposure of the piecewise HDR mode at 59.94 frames per second.
    open(kHd, "d", {{"exd", "2"}, {"aex", "0"}, {"hdr", "1"}, {"vid", "6"}, {"ef2", "2,0,19"}});
    // Index 8 is 1/500 at 59.94, as in the previous test's list. The position goes out as two hex
    // digits ("ef2 08") and is followed by a read of "ex2".
    auto* combo = field<ExposureWidget>("Knee Exposure")->findChild<QComboBox*>();
    choose(combo, 8);
    EXPECT_EQ(combo->currentText(), "1/500");
    EXPECT_EQ(sent(), (std::vector<std::string>{"ef2 08", "ex2"}));
    EXPECT_EQ(CamSim::controlValue(*camera, "ef2"), 8);

    // A stored position past the list leaves no fraction chosen: nothing to send.
    change({{"exf", 0x19}});
    auto* fixed = field<ExposureWidget>("Overall Exposure");
    EXPECT_EQ(fixed->findChild<QComboBox*>()->currentIndex(), -1);
    EXPECT_FALSE(fixed->applyValue());
    EXPECT_TRUE(sent().empty());
}

TEST_F(ExpGainPage, DegreesShowAndSendEighths)
{
    open(kHd, "d", {{"exd", "0"}, {"aex", "0"}, {"exp", "5a0,1,fff"}});
    // 0x5a0 is 1440 eighths of a degree, shown as 180 degrees with three decimals.
    EXPECT_EQ(editOf("Exposure")->text(), "180.000");
    EXPECT_EQ(field<ExposureWidget>("Exposure")->findChild<QLabel*>()->text(),
              QString("(%1)").arg(QChar(0xb0)));
    // The camera is moved to 0x200 without the panel knowing, so typing the shown 180 is a real
    // change and must be sent.
    CamSim::setControlValue(*camera, "exp", 0x200);
    typeInto("Exposure", "180");
    // One command: the slider follows the typed value without sending again.
    EXPECT_EQ(sent(), std::vector<std::string>{"exp 5a0"});
    EXPECT_EQ(editOf("Exposure")->text(), "180.000");
    EXPECT_EQ(CamSim::controlValue(*camera, "exp"), 0x5a0);
}

TEST_F(ExpGainPage, MicrosecondsOnHdCamerasConvertBothWays)
{
    // 720p60: 180 degrees is one 120th of a second.
    open(kHd, "d", {{"exd", "1"}, {"aex", "0"}, {"vid", "7"}, {"exp", "5a0,1,fff"}});
    // At vid 7 (60 frames per second) a frame lasts 16667 microseconds. 1440 eighths are 180 of
    // 360 degrees, half a frame, which is 8333 microseconds.
    EXPECT_EQ(editOf("Exposure")->text(), "8333");
    EXPECT_EQ(field<ExposureWidget>("Exposure")->findChild<QLabel*>()->text(), "(us)");
    typeInto("Exposure", "8333");
    // The typed microseconds are converted back to eighths (8333 becomes 0x5a0), and the editor
    // then reads "exp" again.
    EXPECT_EQ(sent(), (std::vector<std::string>{"exp 5a0", "exp"}));
    EXPECT_EQ(CamSim::controlValue(*camera, "exp"), 0x5a0);

    // Up moves by one eighth of a degree, shown rounded to whole microseconds.
    camera->clearCommandLog();
    auto* editor = field<ExposureWidget>("Exposure");
    // The editor's first push button is Up.
    QTest::mouseClick(editor->findChildren<QPushButton*>().at(0), Qt::LeftButton);
    // 0x5a1 is 1441 eighths, and 8333.33 x 1441 / 1440 = 8339.1, shown as 8339.
    EXPECT_EQ(sent(), (std::vector<std::string>{"exp 5a1", "exp"}));
    EXPECT_EQ(editOf("Exposure")->text(), "8339");
}

// A maximum of 2^31 - 1 eighths is far more microseconds than an int holds:
// the range ends at the largest the editor can show, not somewhere near 0.
TEST_F(ExpGainPage, HugeExposureRangeInMicrosecondsIsCutAtTheEditorsEnd)
{
    // exp 0x10 is 16 eighths, or 2 degrees. At 60 frames per second that is 2 / 360 / 60 s, about
    // 92.6 microseconds, shown as 93.
    open(kHd, "d", {{"exd", "1"}, {"aex", "0"}, {"vid", "7"}, {"exp", "10,0,7fffffff"}});
    auto* slider = field<ExposureWidget>("Exposure")->findChild<QSlider*>();
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 2147483647);
    EXPECT_EQ(editOf("Exposure")->text(), "93");
    // 100000 microseconds at 60 frames per second are 6 frames. That is 2160 degrees, or 17280
    // eighths, sent as 0x4380.
    typeInto("Exposure", "100000");
    EXPECT_EQ(sent(), (std::vector<std::string>{"exp 4380", "exp"}));
    EXPECT_EQ(CamSim::controlValue(*camera, "exp"), 0x4380);
}

TEST_F(ExpGainPage, MicrosecondsOn4KCamerasStayUnconverted)
{
    // On 4K cameras ex1 already holds microseconds. 0x1000 shows as 4096, and a typed 5000 goes
    // out as 0x1388 with no conversion.
    open(kUhd, "2", {{"exd", "1"}, {"aex", "0"}, {"ex1", "1000,1,8000"}});
    EXPECT_EQ(editOf("Exposure")->text(), "4096");
    typeInto("Exposure", "5000");
    EXPECT_EQ(sent(), (std::vector<std::string>{"ex1 1388", "ex1"}));
    EXPECT_EQ(CamSim::controlValue(*camera, "ex1"), 5000);
}

TEST_F(ExpGainPage, ExposureLimitsInMicrosecondsConvertLikeTheExposure)
{
    // HD cameras keep the limits in eighths of a degree as well.
    open(kHd, "d", {{"exd", "1"}, {"aex", "1"}, {"vid", "7"}, {"amn", "5a0,1,fff"}, {"amx", "800,1,fff"}});
    // amx 0x800 is 2048 eighths, or 256 degrees. At 60 frames per second that is 0.011852 s, shown
    // as 11852.
    EXPECT_EQ(editOf("Min Exp")->text(), "8333");
    EXPECT_EQ(editOf("Max Exp")->text(), "11852");
    typeInto("Min Exp", "8333");
    // The unchanged limit goes back as it is stored; the upper limit's range is read again.
    EXPECT_EQ(sent(), (std::vector<std::string>{"amn 5a0", "amn", "amx"}));
    EXPECT_EQ(CamSim::controlValue(*camera, "amn"), 0x5a0);
    // The upper limit's slider starts at the lower limit: amn 0x5a0, shown as 8333 microseconds.
    EXPECT_EQ(field<ExposureWidget>("Max Exp")->findChild<QSlider*>()->minimum(), 8333);
}

TEST_F(ExpGainPage, TypedExposuresOutsideTheRangeAreRefused)
{
    // The range 1 to 0xfff eighths is 0.125 to 511.875 degrees, so 512 is one eighth too many.
    open(kHd, "d", {{"exd", "0"}, {"aex", "0"}, {"exp", "200,1,fff"}});
    // 536871092 degrees are 2^32 + 1440 eighths: an integer would wrap into the range.
    for (const char* text : {"1e12", "-9e9", "536871092", "512"}) {
        SCOPED_TRACE(text);
        // Each text is typed without Return. The refusal is checked first on the field and Apply,
        // then on Return itself.
        typeInto("Exposure", text, false);
        QPushButton* apply = nullptr;
        for (QPushButton* b : field<ExposureWidget>("Exposure")->findChildren<QPushButton*>())
            if (b->text() == "Apply")
                apply = b;
        EXPECT_TRUE(styledYellow(editOf("Exposure")));
        EXPECT_FALSE(apply->isEnabled());
        QTest::keyClick(editOf("Exposure"), Qt::Key_Return);
        EXPECT_TRUE(sent().empty());
    }
    // 511.875 degrees are 4095 eighths, exactly 0xfff, the top of the range, so the field leaves
    // its yellow state.
    typeInto("Exposure", "511.875", false);
    EXPECT_FALSE(styledYellow(editOf("Exposure")));
}

// A number too large for a double is no 0, even where 0 lies in the range:
// the field turns yellow and Return sends nothing.
TEST_F(ExpGainPage, TypedNumbersTooLargeToReadAreRefused)
{
    // Both ranges start at 0, so a text read as 0 would be accepted. The loop checks the exposure
    // editor and the gain editor alike.
    open(kHd, "d", {{"exd", "0"}, {"aex", "0"}, {"exp", "200,0,fff"}, {"dgn", "10,0,3f"}});
    for (const char* label : {"Exposure", "Gain (x)"})
        for (const char* text : {"1e400", "-1e400"}) {
            SCOPED_TRACE(std::string(label) + " " + text);
            typeInto(label, text, false);
            EXPECT_TRUE(styledYellow(editOf(label)));
            QTest::keyClick(editOf(label), Qt::Key_Return);
            EXPECT_TRUE(styledYellow(editOf(label)));
            EXPECT_EQ(sent(), std::vector<std::string>{});
        }
    // The camera keeps both values after all four refusals.
    EXPECT_EQ(CamSim::controlValue(*camera, "exp"), 0x200);
    EXPECT_EQ(CamSim::controlValue(*camera, "dgn"), 0x10);
}

TEST_F(ExpGainPage, EditorTypesOutsideTheirRangeAreProgrammingErrors)
{
    open(kHd, "d");
    // Exposure type 4 and gain type 3 are outside the types these editors handle. Constructing
    // them succeeds, but asking for their command name or reading settings throws
    // GeneralException.
    ExposureWidget exposure(panel.get(), 4);
    EXPECT_THROW(exposure.commandName(), Common::GeneralException);
    EXPECT_THROW(exposure.updateFromSettings(), Common::GeneralException);
    GainWidget gain(panel.get(), 3);
    EXPECT_THROW(gain.commandName(), Common::GeneralException);
}

// ---------------------------------------------------------------------------
// Gain editor

TEST_F(ExpGainPage, GainShowsFactorsAndSendsRawValues)
{
    // dgn 0x10 to 0x40 is raw 16 to 64. The factor shown is raw / 16, so the editor accepts 1.000
    // to 4.000.
    open(kHd, "d", {{"aex", "0"}, {"dgn", "10,10,40"}});
    auto* gain = field<GainWidget>("Gain (x)");
    auto* slider = gain->findChild<QSlider*>();
    EXPECT_EQ(editOf("Gain (x)")->text(), "1.000");
    EXPECT_EQ(slider->pageStep(), 2);
    QPushButton* apply = nullptr;
    for (QPushButton* b : gain->findChildren<QPushButton*>())
        if (b->text() == "Apply")
            apply = b;

    struct Typed
    {
        const char* text;
        bool valid;
    } typed[] = {{"4.001", false}, {"4", true},    {"0.99", false},
                 {"1e12", false},  {"abc", false}, {"1.03", true}};
    // 4.001 and 0.99 lie just outside 1 to 4, 1e12 lies far outside, and abc is no number. Only 4
    // and 1.03 may enable Apply.
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        typeInto("Gain (x)", t.text, false);
        EXPECT_EQ(styledYellow(editOf("Gain (x)")), !t.valid);
        EXPECT_EQ(apply->isEnabled(), t.valid);
    }
    // 1.03 x 16 = 16.48: the raw value 16, already the slider's, goes out once.
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(sent(), std::vector<std::string>{"dgn 010"});
    EXPECT_EQ(editOf("Gain (x)")->text(), "1.000");

    // Moving the slider sends, and Apply sends again.
    camera->clearCommandLog();
    // 2.5 x 16 = 40 = 0x28. The slider moves from 16 and sends once, then Apply sends the same
    // value again.
    typeInto("Gain (x)", "2.5");
    EXPECT_EQ(sent(), (std::vector<std::string>{"dgn 028", "dgn 028"}));
    camera->clearCommandLog();
    // Typed a second time, the slider is already at 40 and stays silent, so only Apply's command
    // goes out.
    typeInto("Gain (x)", "2.5");
    EXPECT_EQ(sent(), std::vector<std::string>{"dgn 028"});
    // The panel stores the raw value 40, not the factor.
    EXPECT_EQ(panel->getSettings().dgn.value, 40);
}

TEST_F(ExpGainPage, RejectedGainLimitStoresNothingAndReadsAgain)
{
    // adn 0x10 is a lower gain limit of 1.000. From here on the simulated camera rejects every
    // "adn" command.
    open(kHd, "d", {{"aex", "2"}, {"adn", "10,0,3f"}});
    camera->updateFaults([](CamSim::Faults& f) { f.reject = {"adn"}; });
    // A factor of 2 is raw 32, sent as "adn 020".
    typeInto("Min Gain (x)", "2");
    const auto log = sent();
    EXPECT_EQ(log.front(), "adn 020");
    // After the rejection the panel reads everything again with "gcp" and keeps the camera's 0x10.
    EXPECT_NE(std::find(log.begin(), log.end(), "gcp"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "adx"), log.end()); // no sigChanged, no read-back
    EXPECT_EQ(panel->getSettings().adn.value, 0x10);
    EXPECT_EQ(editOf("Min Gain (x)")->text(), "1.000");
}

TEST_F(ExpGainPage, SliderDragSendsOnceAndHeldUpSendsEveryStep)
{
    open(kHd, "d", {{"aex", "0"}, {"dgn", "10,0,3f"}});
    auto* gain = field<GainWidget>("Gain (x)");
    auto* slider = gain->findChild<QSlider*>();
    // The press lands on the handle, and the moves drag it right in 5-pixel steps up to 40 pixels.
    const QPoint start = handleCentre(slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, start);
    for (int dx = 5; dx <= 40; dx += 5)
        QTest::mouseMove(slider, start + QPoint(dx, 0));
    ASSERT_TRUE(slider->isSliderDown());
    // While the handle is held nothing is sent, yet the edit already follows the slider at raw /
    // 16 with three decimals.
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(editOf("Gain (x)")->text(), QString::number(slider->value() / 16.0, 'f', 3));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, start + QPoint(40, 0));
    ASSERT_GT(slider->value(), 0x10);
    // On release a single command carries the final raw value as three hex digits.
    EXPECT_EQ(sent(), std::vector<std::string>{
                          QString("dgn %1").arg(slider->value(), 3, 16, QChar('0')).toStdString()});

    // Holding Up: the button repeats, each step is one command.
    camera->clearCommandLog();
    const int before = slider->value();
    QPushButton* up = gain->findChildren<QPushButton*>().at(0);
    QTest::mousePress(up, Qt::LeftButton);
    // spinUntil runs the event loop until the slider has moved at least two steps, which only the
    // button's auto-repeat can do.
    EXPECT_TRUE(spinUntil([&] { return slider->value() - before >= 2; })) << "the button repeats";
    QTest::mouseRelease(up, Qt::LeftButton);
    const int steps = slider->value() - before;
    EXPECT_GT(steps, 1);
    std::vector<std::string> gains;
    for (const std::string& line : sent())
        if (line.rfind("dgn ", 0) == 0)
            gains.push_back(line);
    // The number of dgn commands equals the number of steps taken, and the last one carries the
    // slider's final value.
    ASSERT_EQ(static_cast<int>(gains.size()), steps);
    EXPECT_EQ(gains.back(), QString("dgn %1").arg(slider->value(), 3, 16, QChar('0')).toStdString());
}

// ---------------------------------------------------------------------------
// Page rows

TEST_F(ExpGainPage, RowsFollowModelFirmwareAndHdr)
{
    // For each case: the rows of the Exposure group's form, the rows of the fixed and automatic
    // forms, and the HDR combo's items where an HDR row shows.
    struct Case
    {
        const char* name;
        const char* model;
        const char* version;
        Settings settings;
        QStringList modeRows;
        QStringList fixedRows;
        QStringList autoRows;
        QStringList hdrItems;
    } cases[] = {
        {"4K firmware 1",
         kUhd,
         "1",
         {},
         {},
         {"Exposure"},
         {"Auto Mode", "Auto-Protect", "Target", "Min Exp", "Max Exp", "Min Aperture", "Max Aperture",
          "Speed"},
         {}},
        {"4K firmware 2",
         kUhd,
         "2",
         {},
         {"Exposure Mode"},
         {"Exposure"},
         {"Auto Mode", "Auto-Protect", "Target", "Min Exp", "Max Exp", "Min Aperture", "Max Aperture",
          "Speed"},
         {}},
        {"HD firmware 3",
         kHd,
         "3",
         {},
         {"Exposure Mode", "Exposure Unit"},
         {"HDR", "Exposure"},
         {"Auto Mode", "Target", "Min Exp", "Max Exp", "Min Gain (x)", "Max Gain (x)", "Min Aperture",
          "Max Aperture", "Speed"},
         {}},
        {"HD firmware d, hdr 1",
         kHd,
         "d",
         {{"hdr", "1"}},
         {"Exposure Mode", "Exposure Unit"},
         {"HDR", "Overall Exposure", "Knee Exposure", "Knee Level"},
         {"Auto Mode", "Target", "Min Exp", "Max Exp", "Min Gain (x)", "Max Gain (x)", "Min Aperture",
          "Max Aperture", "Speed", "Area", "Zone Position", "HDR", "Knee Level"},
         {"Disabled", "Piecewise"}},
        {"2K model, hdr 2: no such item",
         kHd,
         "d",
         {{"hdr", "2"}},
         {"Exposure Mode", "Exposure Unit"},
         {"HDR", "Odd Exposure", "Even Exposure"},
         {"Auto Mode", "Target", "Min Exp", "Max Exp", "Min Gain (x)", "Max Gain (x)", "Min Aperture",
          "Max Aperture", "Speed", "Area", "Zone Position", "HDR"},
         {"Disabled", "Piecewise"}},
        {"other HD model, hdr 2",
         kHdOther,
         "d",
         {{"hdr", "2"}},
         {"Exposure Mode", "Exposure Unit"},
         {"HDR", "Odd Exposure", "Even Exposure"},
         {"Auto Mode", "Target", "Min Exp", "Max Exp", "Min Gain (x)", "Max Gain (x)", "Min Aperture",
          "Max Aperture", "Speed", "Area", "Zone Position", "HDR"},
         {"Disabled", "Piecewise", "Interleaved"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel is destroyed and the rig's lines cleared before open() adds the next camera,
        // so each case starts from a new camera and a new panel.
        panel.reset();
        rig.lines.clear();
        open(c.model, c.version, c.settings);
        EXPECT_EQ(exposureGroupRows(), c.modeRows);
        EXPECT_EQ(rowsOf("Fixed exposure mode settings"), c.fixedRows);
        EXPECT_EQ(rowsOf("Automatic exposure mode settings"), c.autoRows);
        // Widgets a layout leaves out have no parent: shown, they would open as windows.
        for (QWidget* window : QApplication::topLevelWidgets())
            EXPECT_TRUE(window == panel.get() || !window->isVisible()) << window->metaObject()->className();
        // Every refresh lays the rows out again and leaves nothing behind.
        const auto widgets = QApplication::topLevelWidgets().size();
        // Two full refreshes in a row must leave the number of top-level widgets unchanged.
        panel->updateAll(true);
        panel->updateAll(true);
        EXPECT_EQ(QApplication::topLevelWidgets().size(), widgets);
        // Only cases whose fixed rows begin with HDR have the combo to check.
        if (c.fixedRows.first() == "HDR") {
            QComboBox* hdr = field<QComboBox>("HDR");
            EXPECT_EQ(items(hdr), c.hdrItems);
            const unsigned mode = panel->getSettings().hdr;
            // HDR mode 2 on kHd lies past its two items, so the combo shows index -1. On kHdOther,
            // mode 2 is the third item, Interleaved.
            EXPECT_EQ(hdr->currentIndex(),
                      static_cast<int>(mode) < hdr->count() ? static_cast<int>(mode) : -1);
        }
    }
}

TEST_F(ExpGainPage, AutoModesAndGainsPerModel)
{
    // For each model and firmware: the Auto Mode items, the title of the analog gain group, its
    // visible radio buttons, and whether the Digital Gain group shows.
    struct Case
    {
        const char* model;
        const char* version;
        QStringList modes;
        QString gainTitle;
        QStringList gains;
        bool digitalGain;
    } cases[] = {
        {kHd,
         "c",
         {"Exposure Only", "Exposure + Digital Gain"},
         "Analog Gain",
         {"x1", "x1.2", "x1.4", "x1.6", "x2.0", "x2.4", "x2.8", "x3.2"},
         true},
        {kHd,
         "d",
         {"Exposure Only", "Exposure + Digital Gain", "Exposure + Aperture",
          "Exposure + Aperture + Digital Gain"},
         "Analog Gain",
         {"x1", "x1.2", "x1.4", "x1.6", "x2.0", "x2.4", "x2.8", "x3.2"},
         true},
        {kUhd,
         "2",
         {"Exposure Only", "Exposure + Aperture"},
         "ISO (Sensitivity)",
         {"300", "400", "600"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.version);
        panel.reset();
        rig.lines.clear();
        // aex 1 starts each camera in automatic mode, and the first item, Exposure Only, must be
        // the one selected.
        open(c.model, c.version, {{"aex", "1"}});
        EXPECT_EQ(items(field<QComboBox>("Auto Mode")), c.modes);
        EXPECT_EQ(field<QComboBox>("Auto Mode")->currentText(), "Exposure Only");
        QGroupBox* analog = nullptr;
        QGroupBox* digital = nullptr;
        for (QGroupBox* group : panel->findChildren<QGroupBox*>()) {
            if (group->title() == c.gainTitle)
                analog = group;
            if (group->title() == "Digital Gain")
                digital = group;
        }
        ASSERT_TRUE(analog);
        QStringList shown;
        // Only visible buttons count, so buttons for gains a model lacks may exist while hidden.
        for (QRadioButton* b : analog->findChildren<QRadioButton*>())
            if (b->isVisible())
                shown << b->text();
        EXPECT_EQ(shown, c.gains);
        EXPECT_EQ(digital->isVisible(), c.digitalGain);
    }
}

TEST_F(ExpGainPage, ValuesWithoutAButtonLeaveTheirGroupUnchecked)
{
    // agn 1, exd 0 and aea 0 check x1.2, Degrees and Zone respectively.
    open(kHd, "d", {{"aex", "1"}, {"agn", "1,0,7"}, {"exd", "0"}, {"aea", "0,0,1"}});
    EXPECT_TRUE(byText<QRadioButton>("x1.2")->isChecked());
    EXPECT_TRUE(byText<QRadioButton>("Degrees")->isChecked());
    EXPECT_TRUE(byText<QRadioButton>("Zone")->isChecked());
    // agn 9, exd 3 and aea 2 are values with no button of their own in these groups.
    change({{"agn", 9}, {"exd", 3}});
    CamSim::setControlValue(*camera, "aea", 2);
    panel->updateAll(true);
    // Every radio button of the page on screen: gains, units and areas (the
    // other pages, hidden, have radio buttons of their own).
    for (QRadioButton* b : panel->findChildren<QRadioButton*>()) {
        // Fixed and Automatic are skipped, because aex 1 still checks Automatic.
        if (b->text() == "Fixed" || b->text() == "Automatic" || !b->isVisible())
            continue;
        EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
    }
}

// ---------------------------------------------------------------------------
// Page actions

TEST_F(ExpGainPage, ControlsSendTheirCommands)
{
    // aex 3 shows the automatic rows. aet 0x80 and zpx 0x78 lie inside their ranges.
    open(kHd, "d", {{"aex", "3"}, {"exd", "0"}, {"aet", "80,0,1ff"}, {"zpx", "78,0,f0"}, {"agn", "1,0,7"}});
    // The ranged editors report every keystroke that gives a value in range.
    typeInto("Target", "300");
    // 300 is sent as 0x12c.
    EXPECT_EQ(sent().back(), "aet 12c");
    camera->clearCommandLog();
    typeInto("Zone Position", "80"); // the X field shows the camera value times 8
    // 80 / 8 = 10, sent as "0a".
    EXPECT_EQ(sent().back(), "zpx 0a");
    camera->clearCommandLog();
    typeInto("Min Aperture", "16");
    const auto aperture = sent();
    ASSERT_GE(aperture.size(), 2u);
    // The lower aperture limit 16 goes out as "aan 10" and is followed by a read of "aax". The Max
    // Aperture slider's minimum then follows the new lower limit.
    EXPECT_EQ(std::vector<std::string>(aperture.end() - 2, aperture.end()),
              (std::vector<std::string>{"aan 10", "aax"}));
    EXPECT_EQ(field<QWidget>("Max Aperture")->findChild<QSlider*>()->minimum(), 16);

    camera->clearCommandLog();
    // Full Image disables the Center button and Zone enables it again, each click sending one
    // "aea".
    QTest::mouseClick(byText<QRadioButton>("Full Image"), Qt::LeftButton);
    EXPECT_EQ(sent(), std::vector<std::string>{"aea 1"});
    EXPECT_FALSE(byText<QPushButton>("Center")->isEnabled());
    camera->clearCommandLog();
    QTest::mouseClick(byText<QRadioButton>("Zone"), Qt::LeftButton);
    EXPECT_EQ(sent(), std::vector<std::string>{"aea 0"});
    EXPECT_TRUE(byText<QPushButton>("Center")->isEnabled());
    camera->clearCommandLog();
    QTest::mouseClick(byText<QPushButton>("Center"), Qt::LeftButton);
    // Center sends "zpc" first, and afterwards the stored zpx is 0x78.
    EXPECT_EQ(sent().front(), "zpc");
    EXPECT_EQ(panel->getSettings().zpx.value, 0x78);

    camera->clearCommandLog();
    // The x1 button stands for agn 0.
    QTest::mouseClick(byText<QRadioButton>("x1"), Qt::LeftButton);
    EXPECT_EQ(sent(), std::vector<std::string>{"agn 0"});
    EXPECT_EQ(panel->getSettings().agn.value, 0);
    // The unit already chosen sends nothing.
    camera->clearCommandLog();
    QTest::mouseClick(byText<QRadioButton>("Degrees"), Qt::LeftButton);
    EXPECT_TRUE(sent().empty());
}

TEST_F(ExpGainPage, IsoOn4KCameras)
{
    // iso 2 and aep 0 start the 4K camera. The 300 button stands for iso 0, and Auto-Protect index
    // 1 for aep 1.
    open(kUhd, "2", {{"aex", "1"}, {"iso", "2,0,7"}, {"aep", "0"}});
    QTest::mouseClick(byText<QRadioButton>("300"), Qt::LeftButton);
    EXPECT_EQ(sent(), std::vector<std::string>{"iso 0"});
    camera->clearCommandLog();
    choose(field<QComboBox>("Auto-Protect"), 1);
    EXPECT_EQ(sent(), std::vector<std::string>{"aep 1"});
    EXPECT_EQ(panel->getSettings().aep, 1u);
}

TEST_F(ExpGainPage, LayoutChangesRefreshEvenWhenRejected)
{
    open(kHd, "d", {{"aex", "0"}, {"exd", "0"}});
    // The spy counts how often the panel announces a rebuilt page.
    QSignalSpy changed(panel.get(), &QuarnSdiGui::sigControlWidgetChanged);
    QTest::mouseClick(byText<QRadioButton>("Automatic"), Qt::LeftButton);
    EXPECT_EQ(sent().front(), "aex 1");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(rowsOf("Automatic exposure mode settings").first(), "Auto Mode");
    EXPECT_TRUE(field<QComboBox>("Auto Mode")->isVisible());

    // With aex and hdr rejected, clicking Fixed still sends "aex 0", reads "gcp" and announces a
    // rebuild. Automatic stays checked because the camera kept aex 1.
    camera->updateFaults([](CamSim::Faults& f) { f.reject = {"aex", "hdr"}; });
    camera->clearCommandLog();
    QTest::mouseClick(byText<QRadioButton>("Fixed"), Qt::LeftButton);
    EXPECT_EQ(sent().front(), "aex 0");
    EXPECT_NE(std::find(sent().begin(), sent().end(), "gcp"), sent().end());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(byText<QRadioButton>("Automatic")->isChecked());

    camera->updateFaults([](CamSim::Faults& f) { f.reject.clear(); });
    // Faults are cleared and aex 0 is set so the HDR row shows. Choosing Piecewise then lays out
    // the HDR rows of the fixed form.
    change({{"aex", 0}});
    choose(field<QComboBox>("HDR"), 1);
    EXPECT_EQ(sent().front(), "hdr 1");
    EXPECT_EQ(rowsOf("Fixed exposure mode settings"),
              (QStringList{"HDR", "Overall Exposure", "Knee Exposure", "Knee Level"}));
}

TEST_F(ExpGainPage, LimitReadBacks)
{
    // amn 8 is one degree. amx 0x1f4 is 500, inside 0x10 to 0x3e8 (16 to 1000).
    open(kHd, "d", {{"aex", "1"}, {"exd", "0"}, {"amn", "8,1,fff"}, {"amx", "1f4,10,3e8"}});
    typeInto("Min Exp", "2"); // 16 eighths
    // After the lower limit is set, the panel reads the upper limit's range, and that read brings
    // a minimum of 16.
    EXPECT_EQ(sent(), (std::vector<std::string>{"amn 010", "amx"}));
    const auto amx = panel->getSettings().amx;
    EXPECT_EQ(amx.minimum, 16);
    EXPECT_EQ(amx.maximum, 1000);
    EXPECT_EQ(amx.value, 500);

    // A reply without its value is no range: the panel reads everything again.
    camera->addCommand("amn", [](CamSim::Camera&, const CamSim::Command& command) {
        return command.hasArgument ? CamSim::Answer::ack() : CamSim::Answer::ack("amn (10,3e8)");
    });
    camera->clearCommandLog();
    // 100 degrees are 800 eighths, sent as 0x320.
    typeInto("Max Exp", "100");
    const auto log = sent();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "amx 320");
    EXPECT_EQ(log[1], "amn");
    // The "amn" reply has no value, so the panel falls back to reading everything with "gcp".
    EXPECT_EQ(log[2], "gcp");
}

// ---------------------------------------------------------------------------
// The poll's digital gain

TEST_F(ExpGainPage, PollReadsTheDriftingDigitalGain)
{
    // In aex 2 the gain editor is disabled, and the poll keeps it current by reading dgn.
    open(kHd, "d", {{"aex", "2"}, {"dgn", "17,0,3f"}});
    EXPECT_FALSE(editOf("Gain (x)")->isEnabled());
    // Every poll of an HD camera also reads the sync status, first.
    panel->onTimeout();
    EXPECT_EQ(sent(), (std::vector<std::string>{"syd", "dgn"}));
    // After the poll's read the editor no longer shows 0x17 (1.4375), the value set when opening.
    EXPECT_EQ(editOf("Gain (x)")->text(), "1.500");

    // Not in a mode without digital gain, nor while another page shows.
    change({{"aex", 1}});
    // aex 1 has no digital gain, so the poll reads only "syd".
    panel->onTimeout();
    EXPECT_EQ(sent(), std::vector<std::string>{"syd"});
    change({{"aex", 4}});
    QTest::mouseClick(pageButton(*panel, "General"), Qt::LeftButton);
    camera->clearCommandLog();
    panel->onTimeout();
    // With aex 4 and the General page showing, dgn is not read either. The raw log is used here,
    // so the poll's "ser" appears.
    EXPECT_EQ(camera->commandLog(), (std::vector<std::string>{"ser", "syd"}));
}
