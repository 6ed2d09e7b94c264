/*
 * Edits one gain setting chosen by type, keeping the camera's raw number in the slider and showing
 * it divided by 16 with three decimals. updateFromSettings loads range and value from the panel's
 * record with the signals off, so loading sends nothing. After that, a slider move that is not a
 * drag, a drag's release, the spin buttons and Apply all end in applyValue. applyValue sends the
 * hex command through the panel, and only on acceptance writes the record and emits sigChanged.
 */
#include "camera_control/quarn_sdi_gui/gain_widget.h"

#include "Common/common/general_exception.h"
#include "camera_control/quarn_sdi_gui/editor_row.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

// Raw units per shown unit: raw 40 shows as 2.500, and a typed 2.5 becomes raw 40.
constexpr double kRawPerUnit = 16.0;

[[noreturn]] void typeNotDefined()
{
    COMMON_THROW("Widget type not defined");
}

} // namespace

GainWidget::GainWidget(QuarnSdiGui* panel, int type) : QWidget(nullptr), panel(panel), type(type)
{
    const EditorRow row = buildEditorRow(this, false);
    valueEdit = row.valueEdit;
    upButton = row.upButton;
    downButton = row.downButton;
    applyButton = row.applyButton;
    slider = row.slider;
}

GainWidget::~GainWidget() = default;

void GainWidget::connectSignals()
{
    if (signalsConnected)
        return;
    connect(valueEdit, &QLineEdit::textEdited, this, &GainWidget::onTextEdited);
    connect(valueEdit, &QLineEdit::returnPressed, this, &GainWidget::onReturnPressed);
    connect(upButton, &QPushButton::clicked, this, &GainWidget::onClicked_Up);
    connect(downButton, &QPushButton::clicked, this, &GainWidget::onClicked_Down);
    connect(applyButton, &QPushButton::clicked, this, &GainWidget::onClicked_Apply);
    connect(slider, &QSlider::sliderReleased, this, &GainWidget::onSliderReleased);
    connect(slider, &QSlider::valueChanged, this, &GainWidget::onSliderValueChanged);
    signalsConnected = true;
}

void GainWidget::disconnectSignals()
{
    if (!signalsConnected)
        return;
    disconnect(valueEdit, nullptr, this, nullptr);
    disconnect(upButton, nullptr, this, nullptr);
    disconnect(downButton, nullptr, this, nullptr);
    disconnect(applyButton, nullptr, this, nullptr);
    disconnect(slider, nullptr, this, nullptr);
    signalsConnected = false;
}

QuarnCommon::SettingRange& GainWidget::field() const
{
    auto& settings = panel->getSettings();
    switch (type) {
    case 0:
        return settings.dgn;
    case 1:
        return settings.adn;
    case 2:
        return settings.adx;
    default:
        typeNotDefined();
    }
}

QString GainWidget::commandName() const
{
    switch (type) {
    case 0:
        return "dgn";
    case 1:
        return "adn";
    case 2:
        return "adx";
    default:
        typeNotDefined();
    }
}

void GainWidget::storeValue(int raw)
{
    field().value = raw;
}

void GainWidget::showValue(int raw)
{
    valueEdit->setText(QString::number(raw / kRawPerUnit, 'f', 3));
}

void GainWidget::updateFromSettings()
{
    disconnectSignals();
    const QuarnCommon::SettingRange range = field();
    // Only the gain itself depends on the exposure mode: while aex is 2 or 4 its slider, field and
    // spin buttons are disabled; the Apply button is left as it is.
    if (type == 0) {
        const unsigned mode = panel->getSettings().aex;
        const bool editable = mode != 2 && mode != 4;
        for (QWidget* w : {static_cast<QWidget*>(slider), static_cast<QWidget*>(valueEdit),
                           static_cast<QWidget*>(upButton), static_cast<QWidget*>(downButton)})
            w->setEnabled(editable);
    }
    slider->setRange(range.minimum, range.maximum);
    // A page step is a twentieth of the range, at least 1, computed in 64 bits so a wide range
    // cannot overflow: range 0 to 400 gives 20, range 0 to 10 gives 1.
    slider->setPageStep(
        std::max(1, static_cast<int>((static_cast<long long>(range.maximum) - range.minimum) / 20)));
    slider->setValue(range.value);
    showValue(range.value);
    connectSignals();
}

bool GainWidget::applyValue()
{
    const int raw = slider->value();
    // Raw value in hex, padded to three digits: type 0 with raw 40 sends "dgn 028".
    const QString command = QString("%1 %2").arg(commandName()).arg(raw, 3, 16, QChar('0'));
    applyButton->setEnabled(false);
    // On rejection nothing is stored and no signal is emitted; the panel's updateAll(true) runs
    // instead.
    if (!panel->sendCommand(command, nullptr, true)) {
        panel->updateAll(true);
        return false;
    }
    storeValue(raw);
    emit sigChanged(raw);
    return true;
}

void GainWidget::onTextEdited(const QString& text)
{
    const std::optional<double> x = typedNumber(text);
    // Compared in shown units against the slider's limits over 16: with a slider of 0 to 400,
    // anything from 0 to 25 passes.
    const bool valid = x && slider->minimum() / kRawPerUnit <= *x && *x <= slider->maximum() / kRawPerUnit;
    styleValidity(valueEdit, valid);
    applyButton->setEnabled(valid);
}

void GainWidget::onReturnPressed()
{
    onClicked_Apply();
}

void GainWidget::onClicked_Apply()
{
    // The range is judged on the number as typed: "1e12" must not become an integer first.
    const std::optional<double> x = typedNumber(valueEdit->text());
    // Truncates toward zero after scaling: typed 2.53 gives 40.48, so raw 40, and the field then
    // reads 2.500. The negated test also rejects a NaN, whose comparisons are all false.
    const double raw = x ? std::trunc(*x * kRawPerUnit) : 0.0;
    if (!x || !(raw >= slider->minimum() && raw <= slider->maximum())) {
        styleValidity(valueEdit, false);
        return;
    }
    const int value = static_cast<int>(raw);
    // With the signals connected, a change of position runs onSliderValueChanged, which already
    // sends; applyValue below sends once more.
    slider->setValue(value);
    if (!applyValue())
        return;
    showValue(value);
    styleValidity(valueEdit, true);
    applyButton->setEnabled(false);
}

void GainWidget::onClicked_Up()
{
    // One raw step, 1/16 of a shown unit; valueChanged then shows it and sends it.
    if (slider->value() < slider->maximum())
        slider->setValue(slider->value() + 1);
}

void GainWidget::onClicked_Down()
{
    if (slider->value() > slider->minimum())
        slider->setValue(slider->value() - 1);
}

void GainWidget::onSliderReleased()
{
    applyValue();
}

void GainWidget::onSliderValueChanged(int value)
{
    showValue(value);
    styleValidity(valueEdit, true);
    // Sends at once for clicks, keys and spin buttons, but not at each step of a drag; the release
    // sends the final position.
    if (!slider->isSliderDown())
        applyValue();
}
