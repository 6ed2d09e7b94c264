// The ranged value editor: what it shows, what it reports and what it
// refuses, driven through its real text field, buttons and slider.

#include "camera_control/quarn_sdi_gui/ranged_value_widget.h"
#include "tests/quarn_sdi_gui/sdi_rig.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using QuarnCommon::SettingRange;

namespace {

// Handles to the widget's own children, found after construction; nothing here owns them.
struct Parts
{
    QLineEdit* edit;
    QPushButton* up;
    QPushButton* down;
    QSlider* slider;
};

Parts partsOf(RangedValueWidget& widget)
{
    // The text field is found by its object name "edit", and the slider is the first QSlider
    // child.
    Parts p{widget.findChild<QLineEdit*>("edit"), nullptr, nullptr, widget.findChild<QSlider*>()};
    for (QPushButton* button : widget.findChildren<QPushButton*>())
        (button->toolTip() == "Increase the value" ? p.up : p.down) = button;
    return p;
}

bool yellow(const Parts& p)
{
    // The check compares the exact style sheet text, so any other style, including an empty one,
    // counts as not yellow.
    return p.edit->styleSheet() == "QLineEdit#edit { background: yellow }";
}

// Selecting everything first makes the typed text replace the old text, and Backspace clears it
// for the empty case. keyClicks sends one key at a time, so every keystroke can emit sigChanged:
// typing "42" reports 4 and then 42.
void type(const Parts& p, const QString& text)
{
    p.edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(p.edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(p.edit, text);
}

} // namespace

// Each case builds a new widget, sets its scale and then its range, runs its action, and checks
// the text, the yellow marking, the tool tip, the slider's page step and every value reported.
TEST(RangedValueWidget, ShowsReportsAndRefusesValues)
{
    initSdiControlResources();
    struct Case
    {
        const char* name;
        int scale;
        SettingRange range;
        std::function<void(RangedValueWidget&, const Parts&)> act;
        QString text;
        bool yellow;
        QString toolTip;
        QList<int> reported;
        // The page step is a tenth of the range's span, with integer division. A span of 100 gives
        // 10, a span of 200 gives 20, and 4294967295 gives 429496729.
        int pageStep;
    };
    // The field shows the value times the scale (3 x 8 = 24), and the tool tip shows the scaled
    // limits (100 x 8 = 800). Typed text is reported as the unscaled value, so "24" reports 3.
    // "20" is not a multiple of 8, so it turns the field yellow and reports nothing.
    const Case cases[] = {
        {"set range", 1, {50, 0, 100}, [](auto&, auto&) {}, "50", false, "Min: 0 Max: 100", {}, 10},
        {"scaled value and tool tip",
         8,
         {3, 0, 100},
         [](auto&, auto&) {},
         "24",
         false,
         "Min: 0 Max: 800",
         {},
         10},
        {"typed text not a multiple of the scale",
         8,
         {3, 0, 100},
         [](auto&, auto& p) { type(p, "20"); },
         "20",
         true,
         "Min: 0 Max: 800",
         {},
         10},
        {"typed multiple of the scale",
         8,
         {3, 0, 100},
         [](auto&, auto& p) { type(p, "24"); },
         "24",
         false,
         "Min: 0 Max: 800",
         {3},
         10},
        {"every valid keystroke reports",
         1,
         {0, 0, 100},
         [](auto&, auto& p) { type(p, "42"); },
         "42",
         false,
         "Min: 0 Max: 100",
         {4, 42},
         10},
        {"outside the range",
         1,
         {5, 0, 100},
         [](auto&, auto& p) { type(p, "101"); },
         "101",
         true,
         "Min: 0 Max: 100",
         {1, 10},
         10},
        // A number too long for 64 bits is no 0: keystroke by keystroke the
        // field reports while the number fits the range, then turns yellow.
        {"number beyond 64 bits",
         1,
         {5, 0, 100},
         [](auto&, auto& p) { type(p, "99999999999999999999"); },
         "99999999999999999999",
         true,
         "Min: 0 Max: 100",
         {9, 99},
         10},
        {"negative number beyond 64 bits",
         1,
         {5, -100, 100},
         [](auto&, auto& p) { type(p, "-99999999999999999999"); },
         "-99999999999999999999",
         true,
         "Min: -100 Max: 100",
         {-9, -99},
         20},
        // Only an empty field means 0: text with letters in it, or a sign
        // not yet followed by digits, sends nothing.
        {"letters after a number",
         1,
         {5, 0, 100},
         [](auto&, auto& p) { type(p, "12a"); },
         "12a",
         true,
         "Min: 0 Max: 100",
         {1, 12},
         10},
        {"letters alone",
         1,
         {5, 0, 100},
         [](auto&, auto& p) { type(p, "x"); },
         "x",
         true,
         "Min: 0 Max: 100",
         {},
         10},
        {"cleared field is 0",
         1,
         {5, 0, 100},
         [](auto&, auto& p) { type(p, ""); },
         "",
         false,
         "Min: 0 Max: 100",
         {0},
         10},
        {"Return reports the text again",
         1,
         {7, 0, 100},
         [](auto&, auto& p) { QTest::keyClick(p.edit, Qt::Key_Return); },
         "7",
         false,
         "Min: 0 Max: 100",
         {7},
         10},
        {"up at the maximum",
         1,
         {100, 0, 100},
         [](auto&, auto& p) { p.up->click(); },
         "100",
         false,
         "Min: 0 Max: 100",
         {},
         10},
        {"up and down",
         1,
         {50, 0, 100},
         [](auto&, auto& p) {
             // Each click moves the value by 1 and reports it: 50 goes to 51, then 52, then back
             // to 51.
             p.up->click();
             p.up->click();
             p.down->click();
         },
         "51",
         false,
         "Min: 0 Max: 100",
         {51, 52, 51},
         10},
        {"value set from outside the range",
         1,
         {5, 0, 100},
         [](auto& w, auto&) { w.setValue(300); },
         "300",
         true,
         "Min: 0 Max: 100",
         {},
         10},
        // The camera's limits are 32-bit numbers: the span and the scaled
        // numbers do not fit an int.
        {"full 32-bit range",
         8,
         {INT_MAX, INT_MIN, INT_MAX},
         [](auto&, auto&) {},
         "17179869176",
         false,
         "Min: -17179869184 Max: 17179869176",
         {},
         429496729},
        {"typed 64-bit text",
         8,
         {0, INT_MIN, INT_MAX},
         [](auto&, auto& p) { type(p, "-17179869184"); },
         "-17179869184",
         false,
         "Min: -17179869184 Max: 17179869176",
         {INT_MIN},
         429496729},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor's "low" text gives the widget a label.
        RangedValueWidget widget(60, 0, 0, 0, "low", "");
        // The scale is set before the range, so the first text shown is already scaled.
        widget.setScale(c.scale);
        const Parts p = partsOf(widget);
        QSignalSpy reported(&widget, &RangedValueWidget::sigChanged);
        widget.setRange(c.range);
        // Only user input and the buttons report values; a range set in code does not.
        EXPECT_EQ(reported.count(), 0) << "setRange reports nothing";
        c.act(widget, p);
        EXPECT_EQ(p.edit->text(), c.text);
        EXPECT_EQ(yellow(p), c.yellow);
        EXPECT_EQ(p.edit->toolTip(), c.toolTip);
        EXPECT_EQ(p.slider->pageStep(), c.pageStep);
        QList<int> values;
        // The first argument of each emission is the unscaled value.
        for (const QList<QVariant>& signal : reported)
            values << signal.at(0).toInt();
        EXPECT_EQ(values, c.reported);
    }
}

TEST(RangedValueWidget, LabelsLayoutAndSliderDragging)
{
    initSdiControlResources();
    RangedValueWidget blank(60, 0, 0, 0, "", "");
    // Until setRange is called, the field stays empty rather than showing a number.
    EXPECT_TRUE(blank.findChildren<QLabel*>().isEmpty()) << "empty texts make no labels";
    EXPECT_EQ(partsOf(blank).edit->text(), "") << "empty until a range is set";

    RangedValueWidget widget(60, 0, 100, 10, "left", "right");
    widget.show();
    const Parts p = partsOf(widget);
    EXPECT_EQ(widget.findChildren<QLabel*>().size(), 2);
    // Hiding the slider leaves the field and buttons visible. Hiding the buttons hides the field
    // too, but leaves the slider visible.
    widget.setSliderVisible(false);
    EXPECT_FALSE(p.slider->isVisible());
    EXPECT_TRUE(p.edit->isVisible() && p.up->isVisible());
    widget.setSliderVisible(true);
    widget.setButtonsVisible(false);
    EXPECT_FALSE(p.edit->isVisible() || p.up->isVisible() || p.down->isVisible());
    EXPECT_TRUE(p.slider->isVisible());
    widget.setButtonsVisible(true);

    QSignalSpy reported(&widget, &RangedValueWidget::sigChanged);
    // Holding the slider down simulates a drag: the field follows the position, but nothing is
    // reported until setEmitOnSliderMove is turned on.
    p.slider->setSliderDown(true);
    p.slider->setSliderPosition(30); // dragging: tracking is off
    EXPECT_EQ(p.edit->text(), "30");
    EXPECT_EQ(reported.count(), 0) << "nothing while dragging";
    widget.setEmitOnSliderMove(true);
    p.slider->setSliderPosition(35);
    EXPECT_EQ(reported.count(), 1);
    // Releasing the slider reports the final position again, so at least two signals have been
    // seen and the last one is 35.
    p.slider->setSliderDown(false); // released: the value is taken
    ASSERT_GE(reported.count(), 2);
    EXPECT_EQ(reported.last().at(0).toInt(), 35);
}
