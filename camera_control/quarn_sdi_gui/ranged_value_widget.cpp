/*
 * Edits one integer setting whose value lives in a QSlider in the camera's units, while a text
 * field shows that value multiplied by scale and two buttons move it by step. Typing, the buttons
 * and the slider all end in sigChanged, carrying the value in camera units. setValue and setRange
 * change the slider with the signal connections cut, so values set from outside are shown but not
 * reported by that change. The connections are made last in the constructor and are switched as a
 * whole by connectSignals and disconnectSignals, guarded by one flag. Changing which parts are
 * visible rebuilds the row layout from scratch.
 */
#include "camera_control/quarn_sdi_gui/ranged_value_widget.h"

#include "camera_control/quarn_sdi_gui/editor_row.h"

#include <algorithm>

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace {

// Matched through the object name the constructor gives the field, so only the field turns yellow;
// an empty sheet puts the normal look back.
const char* const outOfRangeStyle = "QLineEdit#edit { background: yellow }";

int pageStepOf(int minimum, int maximum)
{
    // The span is taken in 64 bits: over the full int range, 2147483647 minus -2147483648 is
    // 4294967295, and a tenth of that (429496729) fits an int again. A span of 0 to 255 gives a
    // page step of 25; a span under 10 gives 0.
    return static_cast<int>((static_cast<long long>(maximum) - minimum) / 10);
}

} // namespace

RangedValueWidget::RangedValueWidget(int editWidth, int minimum, int maximum, int value,
                                     const QString& leftText, const QString& rightText)
    : QWidget(nullptr)
{
    edit = new QLineEdit(this);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFixedWidth(editWidth);
    edit->setObjectName("edit");
    upButton = spinButton(":/images/icons/spin_up.ico", "Increase the value");
    downButton = spinButton(":/images/icons/spin_down.ico", "Decrease the value");
    slider = new QSlider(Qt::Horizontal, this);
    slider->setToolTip("Slider to quickly adjust setting");
    // With tracking off, a drag changes only the position, which sliderMoved reports; the value,
    // and with it valueChanged, follows on release.
    slider->setTracking(false);
    slider->setRange(minimum, maximum);
    slider->setPageStep(pageStepOf(minimum, maximum));
    // Set before any connection exists, so building the widget reports nothing.
    slider->setValue(value);
    if (!leftText.isEmpty())
        leftLabel = new QLabel(leftText);
    if (!rightText.isEmpty())
        rightLabel = new QLabel(rightText);
    rebuildLayout();
    updateToolTip();
    // Connected last: every earlier step may make the slider emit, and none of that may reach
    // sigChanged.
    connectSignals();
}

void RangedValueWidget::rebuildLayout()
{
    // Qt does not install a second layout on a widget, so the old one goes first; deleting a
    // layout leaves its widgets alive as children of this widget, ready to be placed again.
    delete layout();
    auto* row = new QHBoxLayout;
    row->setAlignment(Qt::AlignLeft);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    setLayout(row);
    // Hidden buttons and field are left out of the layout altogether, not only hidden, so they
    // take no room.
    if (buttonsVisible) {
        row->addWidget(edit);
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 1, 0, 0);
        column->setSpacing(0);
        column->addWidget(upButton);
        column->addWidget(downButton);
        row->addLayout(column);
    }
    if (!sliderVisible)
        return;
    // The gap between the buttons and the slider exists only when both are shown.
    if (buttonsVisible)
        row->addSpacing(10);
    if (leftLabel)
        row->addWidget(leftLabel);
    row->addSpacing(5);
    row->addWidget(slider);
    row->addSpacing(5);
    if (rightLabel)
        row->addWidget(rightLabel);
}

void RangedValueWidget::updateToolTip()
{
    // Limits in display units, multiplied in 64 bits: a maximum of 2147483647 at scale 10 reads
    // 21474836470.
    edit->setToolTip(QString("Min: %1 Max: %2")
                         .arg(static_cast<long long>(slider->minimum()) * scale)
                         .arg(static_cast<long long>(slider->maximum()) * scale));
}

void RangedValueWidget::styleByRange(bool inRange)
{
    edit->setStyleSheet(inRange ? QString() : QString(outOfRangeStyle));
}

void RangedValueWidget::showValue(int value)
{
    // The field shows camera units times scale: 12 at scale 10 reads "120". The colour test
    // compares the unscaled value with the slider's limits.
    edit->setText(QString::number(static_cast<long long>(value) * scale));
    styleByRange(value >= slider->minimum() && value <= slider->maximum());
}

void RangedValueWidget::connectSignals()
{
    // The flag makes both calls idempotent: connecting twice would deliver each signal twice and
    // emit sigChanged twice.
    if (signalsConnected)
        return;
    connect(edit, &QLineEdit::textEdited, this, &RangedValueWidget::onTextEdited);
    connect(edit, &QLineEdit::returnPressed, this, &RangedValueWidget::onReturnPressed);
    connect(upButton, &QPushButton::clicked, this, &RangedValueWidget::onClicked_Up);
    connect(downButton, &QPushButton::clicked, this, &RangedValueWidget::onClicked_Down);
    connect(slider, &QSlider::sliderMoved, this, &RangedValueWidget::onSliderMoved);
    connect(slider, &QSlider::valueChanged, this, &RangedValueWidget::onSliderValueChanged);
    connect(slider, &QSlider::sliderReleased, this, &RangedValueWidget::onSliderReleased);
    signalsConnected = true;
}

void RangedValueWidget::disconnectSignals()
{
    if (!signalsConnected)
        return;
    disconnect(edit, &QLineEdit::textEdited, this, &RangedValueWidget::onTextEdited);
    disconnect(edit, &QLineEdit::returnPressed, this, &RangedValueWidget::onReturnPressed);
    disconnect(upButton, &QPushButton::clicked, this, &RangedValueWidget::onClicked_Up);
    disconnect(downButton, &QPushButton::clicked, this, &RangedValueWidget::onClicked_Down);
    disconnect(slider, &QSlider::sliderMoved, this, &RangedValueWidget::onSliderMoved);
    disconnect(slider, &QSlider::valueChanged, this, &RangedValueWidget::onSliderValueChanged);
    disconnect(slider, &QSlider::sliderReleased, this, &RangedValueWidget::onSliderReleased);
    signalsConnected = false;
}

void RangedValueWidget::setValue(int value)
{
    // With the connections cut, the slider's valueChanged does not reach onSliderValueChanged, so
    // nothing is reported and the field is updated by hand. QSlider clamps to its range while
    // showValue shows the value as given, so an out-of-range value stays visible, in yellow. The
    // connections are on after the call, whatever they were before.
    disconnectSignals();
    slider->setValue(value);
    showValue(value);
    connectSignals();
}

void RangedValueWidget::setRange(const QuarnCommon::SettingRange& range)
{
    // The new limits reach the slider before setValue below, so range.value is clamped and
    // coloured against them.
    slider->setRange(range.minimum, range.maximum);
    slider->setPageStep(pageStepOf(range.minimum, range.maximum));
    styleByRange(slider->value() >= range.minimum && slider->value() <= range.maximum);
    updateToolTip();
    setValue(range.value);
    updateToolTip();
}

void RangedValueWidget::setScale(int newScale)
{
    // Only the display changes: the slider keeps camera units, so at value 12 going from scale 1
    // to 10 turns "12" into "120".
    if (newScale == scale)
        return;
    scale = newScale;
    showValue(slider->value());
    updateToolTip();
}

void RangedValueWidget::setButtonsVisible(bool visible)
{
    if (visible == buttonsVisible)
        return;
    buttonsVisible = visible;
    upButton->setVisible(visible);
    downButton->setVisible(visible);
    edit->setVisible(visible);
    rebuildLayout();
}

void RangedValueWidget::setSliderVisible(bool visible)
{
    if (visible == sliderVisible)
        return;
    sliderVisible = visible;
    slider->setVisible(visible);
    rebuildLayout();
}

void RangedValueWidget::setEmitOnSliderMove(bool on)
{
    // Read by onSliderMoved on each drag step; when off, a drag reports only once it ends.
    emitOnSliderMove = on;
}

void RangedValueWidget::onSliderMoved(int position)
{
    showValue(position);
    if (emitOnSliderMove)
        emit sigChanged(position);
}

void RangedValueWidget::onSliderValueChanged(int value)
{
    showValue(value);
    // While the handle is held, a value change is shown but not reported here; the end of a drag
    // is reported by onSliderReleased.
    if (!slider->isSliderDown())
        emit sigChanged(value);
}

void RangedValueWidget::onSliderReleased()
{
    // The slider reports the release before it takes the handle's position as
    // its value: its value is still the old one here. Reporting that would
    // send the old value again after a drag that reported as it moved.
    emit sigChanged(slider->sliderPosition());
}

void RangedValueWidget::onTextEdited(const QString& text)
{
    // Clearing the field means 0. Any other text must be a whole number that
    // fits: letters, a lone sign or a number too long to read are refused
    // rather than taken as 0 and sent.
    std::optional<long long> typed = 0;
    if (!text.trimmed().isEmpty()) {
        bool isNumber = false;
        typed = text.toLongLong(&isNumber);
        if (!isNumber)
            typed.reset();
    }
    // Typed text is in display units: at scale 10, "120" gives 12, while "125" leaves a remainder
    // of 5 and is refused. The check against the limits runs in 64 bits, so the narrowing below
    // only sees values inside the slider's range.
    const long long value = typed ? *typed / scale : 0;
    if (!typed || *typed % scale != 0 || value < slider->minimum() || value > slider->maximum()) {
        styleByRange(false);
        return;
    }
    styleByRange(true);
    // The slider follows without passing through its own handler, so the typed value is reported
    // once, just below. The field keeps the text as typed.
    disconnectSignals();
    slider->setValue(static_cast<int>(value));
    connectSignals();
    emit sigChanged(static_cast<int>(value));
}

void RangedValueWidget::onReturnPressed()
{
    // Return runs the edit check again on the whole text, so a valid value is reported again even
    // when typing already reported it.
    onTextEdited(edit->text());
}

void RangedValueWidget::onClicked_Up()
{
    // The step is added in 64 bits and capped at the maximum: at 254 with step 1 and maximum 255
    // the slider goes to 255. At 255 the value does not change, the slider emits nothing and
    // nothing is reported. An accepted change reaches onSliderValueChanged, which shows and
    // reports it.
    slider->setValue(static_cast<int>(
        std::min<long long>(static_cast<long long>(slider->value()) + step, slider->maximum())));
}

void RangedValueWidget::onClicked_Down()
{
    // Mirror of the up button, floored at the minimum.
    slider->setValue(static_cast<int>(
        std::max<long long>(static_cast<long long>(slider->value()) - step, slider->minimum())));
}
