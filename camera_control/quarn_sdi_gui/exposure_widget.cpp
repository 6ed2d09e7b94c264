/*
 * Edits one exposure value, chosen by type 0..3 (the record fields exp, ex2, amn, amx), in the
 * unit the record's exd field selects. In degrees the slider holds the camera's eighths of a
 * degree. In microseconds it holds microseconds, converted from eighths at the frame rate unless
 * the camera is 4K. In fractions, types 0 and 1 switch the stack to a combo of shutter fractions.
 * updateFromSettings disconnects, loads and reconnects, so loading sends nothing. Every user
 * change ends in applyValue, which sends a hex command through the panel, writes the record and
 * emits sigChanged.
 */
#include "camera_control/quarn_sdi_gui/exposure_widget.h"

#include "Common/common/general_exception.h"
#include "camera_control/quarn_sdi_gui/editor_row.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"
#include "quarn_common/quarn_models.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The values of the record's exd field.
enum Unit
{
    Degrees = 0,
    Microseconds = 1,
    Fractions = 2,
};

constexpr double kDegreesPerStep = 0.125; // the camera counts eighths of a degree

// Eighths of a degree of shutter angle as microseconds at frame rate `fr`;
// values round to the nearest, range ends are cut. The camera's 32 bits of
// eighths are far more microseconds than an int holds: the result is taken
// in 64 bits and ends at the largest int.
int toMicroseconds(double eighths, double fr, bool round)
{
    // For example, 1440 eighths (180 degrees) at 50 fps gives 1000000 / 50 x 180 / 360 = 10000
    // microseconds.
    const auto microseconds = static_cast<long long>(
        std::trunc(1000000.0 / fr * (eighths * kDegreesPerStep) / 360.0 + (round ? 0.5 : 0.0)));
    return static_cast<int>(std::clamp<long long>(microseconds, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

// The inverse of toMicroseconds, rounded to the nearest eighth: 10000 microseconds at 50 fps gives
// 1440.
int toEighths(double microseconds, double fr)
{
    return static_cast<int>(std::trunc(microseconds * 360.0 * fr / 1000000.0 * 8.0 + 0.5));
}

// Three decimals show every eighth exactly, so 1441 shows as "180.125".
QString degreesText(int eighths)
{
    return QString::number(eighths * kDegreesPerStep, 'f', 3);
}

// The camera receives a fraction's position in the combo, not its text: applyValue sends
// currentIndex.
const char* const fractions50[] = {
    "1/2000", "1/1600", "1/1400", "1/1200", "1/1000", "1/800", "1/700", "1/600", "1/500", "1/400", "1/350",
    "1/300",  "1/250",  "1/210",  "1/180",  "1/150",  "1/120", "1/100", "1/90",  "1/75",  "1/60",  "1/50"};
const char* const fractions50Longer[] = {"1/40", "1/33", "1/29", "1/25"};
const char* const fractions60[] = {"1/2000", "1/1700", "1/1400", "1/1200", "1/1000", "1/840", "1/720",
                                   "1/600",  "1/500",  "1/420",  "1/360",  "1/300",  "1/250", "1/210",
                                   "1/180",  "1/150",  "1/120",  "1/100",  "1/90",   "1/75",  "1/60"};

} // namespace

ExposureWidget::ExposureWidget(QuarnSdiGui* panel, int type) : QWidget(nullptr), panel(panel), type(type)
{
    auto* editPage = new QWidget;
    const EditorRow row = buildEditorRow(editPage, true);
    valueEdit = row.valueEdit;
    upButton = row.upButton;
    downButton = row.downButton;
    unitLabel = row.unitLabel;
    applyButton = row.applyButton;
    slider = row.slider;
    // In degrees a page step of 8 eighths is one whole degree.
    slider->setPageStep(8);

    auto* comboPage = new QWidget;
    auto* comboLine = new QHBoxLayout(comboPage);
    comboLine->setContentsMargins(0, 0, 0, 0);
    comboLine->setSpacing(0);
    fractionCombo = new QComboBox(comboPage);
    comboLine->addWidget(fractionCombo);

    // Page 0 holds the edit row and page 1 the fraction combo; updateFromSettings picks between
    // them by these indices.
    stack = new QStackedLayout(this);
    stack->addWidget(editPage);
    stack->addWidget(comboPage);
}

ExposureWidget::~ExposureWidget() = default;

void ExposureWidget::connectSignals()
{
    // The flag stops a second call from connecting every slot twice, which would make one click
    // send twice.
    if (signalsConnected)
        return;
    connect(valueEdit, &QLineEdit::textEdited, this, &ExposureWidget::onTextEdited);
    connect(valueEdit, &QLineEdit::returnPressed, this, &ExposureWidget::onReturnPressed);
    connect(upButton, &QPushButton::clicked, this, &ExposureWidget::onClicked_Up);
    connect(downButton, &QPushButton::clicked, this, &ExposureWidget::onClicked_Down);
    connect(applyButton, &QPushButton::clicked, this, &ExposureWidget::onClicked_Apply);
    connect(slider, &QSlider::sliderReleased, this, &ExposureWidget::onSliderReleased);
    connect(slider, &QSlider::valueChanged, this, &ExposureWidget::onSliderValueChanged);
    connect(fractionCombo, qOverload<int>(&QComboBox::activated), this, &ExposureWidget::onActivated_Combo);
    signalsConnected = true;
}

void ExposureWidget::disconnectSignals()
{
    if (!signalsConnected)
        return;
    // Removes every connection from these widgets to this editor, whether or not connectSignals
    // made it.
    for (QObject* source : {static_cast<QObject*>(valueEdit), static_cast<QObject*>(upButton),
                            static_cast<QObject*>(downButton), static_cast<QObject*>(applyButton),
                            static_cast<QObject*>(slider), static_cast<QObject*>(fractionCombo)})
        disconnect(source, nullptr, this, nullptr);
    signalsConnected = false;
}

void ExposureWidget::checkType() const
{
    if (type < 0 || type > 3)
        COMMON_THROW("Widget type not defined");
}

// Types 2 and 3 never use fractions: under that unit they keep the edit row and their value field.
bool ExposureWidget::inFractions() const
{
    return panel->getSettings().exd == Fractions && type <= 1;
}

// On a 4K camera the microseconds unit shows the record's numbers as they stand; otherwise they
// are eighths that need converting.
bool ExposureWidget::convertsMicroseconds() const
{
    return panel->getSettings().exd == Microseconds && !panel->is4KCamera();
}

// The field of the degrees and microseconds units, which a read-back fills.
QuarnCommon::SettingRange& ExposureWidget::valueField() const
{
    auto& settings = panel->getSettings();
    switch (type) {
    case 0:
        return settings.exp;
    case 1:
        return settings.ex2;
    case 2:
        return settings.amn;
    case 3:
        return settings.amx;
    default:
        COMMON_THROW("Widget type not defined");
    }
}

QString ExposureWidget::commandName() const
{
    checkType();
    const bool is4K = QuarnCommon::is4KModel(panel->getSettings().model);
    switch (type) {
    case 0:
        return inFractions() ? "exf" : (is4K ? "ex1" : "exp");
    case 1:
        return inFractions() ? "ef2" : "ex2";
    case 2:
        return "amn";
    default:
        return "amx";
    }
}

// The number of hex digits the value is zero-padded to. For example, 1440 eighths is "exp 5a0",
// and "ex1 05a0" on a 4K model.
int ExposureWidget::valueFormat() const
{
    checkType();
    if (inFractions())
        return 2;
    return QuarnCommon::is4KModel(panel->getSettings().model) ? 4 : 3;
}

// The list depends on the video mode and the frame rate. A vid above 28 leaves the combo empty.
// The listed vids get the 50 Hz family, with the longer fractions added except at 50 fps. The
// others get the 60 Hz family and add slower fractions as the rate drops: at 30 fps the list ends
// at 1/30, and at 24 fps it goes on to 1/24.
void ExposureWidget::fractionList()
{
    fractionCombo->clear();
    const auto& settings = panel->getSettings();
    const double fr = settings.frameRate();
    const unsigned vid = settings.vid;
    if (vid > 28)
        return;
    QStringList list;
    const unsigned rate25[] = {2, 5, 10, 13, 18, 23, 26};
    if (std::find(std::begin(rate25), std::end(rate25), vid) != std::end(rate25)) {
        for (const char* text : fractions50)
            list << text;
        if (fr != 50)
            for (const char* text : fractions50Longer)
                list << text;
    } else {
        for (const char* text : fractions60)
            list << text;
        if (fr != 59.94 && fr != 60) {
            list << "1/48";
            if (fr != 47.95 && fr != 48) {
                list << "1/40"
                     << "1/34"
                     << "1/30";
                if (fr != 29.97 && fr != 30)
                    list << "1/24";
            }
        }
    }
    fractionCombo->addItems(list);
}

void ExposureWidget::updateFromSettings()
{
    // Signals are disconnected first, because setValue on the slider would otherwise reach
    // onSliderValueChanged and send the loaded value back to the camera.
    disconnectSignals();
    stack->setCurrentIndex(0);
    checkType();
    auto& settings = panel->getSettings();
    const unsigned unit = settings.exd;
    if (unit == Degrees || unit == Microseconds || (unit == Fractions && !inFractions())) {
        const QuarnCommon::SettingRange range = valueField();
        int minimum = range.minimum, maximum = range.maximum, value = range.value;
        if (convertsMicroseconds()) {
            const double fr = settings.frameRate();
            // The record keeps the camera's unsigned 32-bit counts in ints, so going through
            // uint32 reads a count above the int range as positive.
            minimum = toMicroseconds(static_cast<std::uint32_t>(range.minimum), fr, false);
            maximum = toMicroseconds(static_cast<std::uint32_t>(range.maximum), fr, false);
            value = toMicroseconds(static_cast<std::uint32_t>(range.value), fr, true);
            // A value at an end rounds past the cut end: keep it reachable, so
            // that Apply on it sends the camera's own value back.
            minimum = std::min(minimum, value);
            maximum = std::max(maximum, value);
        }
        // For example, at 50 fps a maximum and value of 7 eighths give 48 and 49 microseconds, so
        // the slider range reaches 49.
        slider->setRange(minimum, maximum);
        slider->setValue(value);
        if (unit == Degrees) {
            valueEdit->setText(degreesText(value));
            unitLabel->setText(QString("(%1)").arg(QChar(0x00B0)));
        } else if (unit == Microseconds) {
            valueEdit->setText(QString::number(value));
            unitLabel->setText("(us)");
        }
    } else if (unit == Fractions) {
        const QuarnCommon::SettingRange& range = type == 0 ? settings.exf : settings.ef2;
        slider->setRange(0, 0);
        stack->setCurrentIndex(1);
        fractionList();
        // A record index outside the list leaves no fraction chosen, which applyValue then refuses
        // to send.
        fractionCombo->setCurrentIndex(range.value >= 0 && range.value < fractionCombo->count() ? range.value
                                                                                                : -1);
    } else {
        // An unknown unit collapses the slider to 0, so it offers nothing to step or send.
        slider->setRange(0, 0);
        slider->setValue(0);
    }
    styleValidity(valueEdit, true);
    connectSignals();
}

bool ExposureWidget::applyValue()
{
    const QString name = commandName();
    int value = 0;
    if (inFractions()) {
        // Without a chosen fraction there is nothing to send ("exf -1" is no command).
        if (fractionCombo->currentIndex() < 0)
            return false;
        value = fractionCombo->currentIndex();
    } else {
        // In degrees and 4K microseconds the slider already holds the camera's number.
        value = slider->value();
        if (convertsMicroseconds())
            value = toEighths(value, panel->getSettings().frameRate());
    }
    const QString command = QString("%1 %2").arg(name).arg(value, valueFormat(), 16, QChar('0'));
    applyButton->setEnabled(false);
    // On a failed send the whole panel is reloaded and false is returned without sigChanged, so
    // callers leave the field as it was typed.
    if (!panel->sendCommand(command, nullptr, true)) {
        panel->updateAll(true);
        return false;
    }
    // The record follows the camera at once: a later refresh of this editor
    // (the second exposure's read-back re-shows it) must not bring the old
    // value back.
    auto& settings = panel->getSettings();
    if (inFractions())
        (type == 0 ? settings.exf : settings.ef2).value = value;
    else
        valueField().value = value;
    // In microseconds the camera is asked for the value again, and the editor is re-shown from its
    // reply rather than from the rounded number that was sent. With fewer than four parts, the
    // record keeps the written value but is still re-shown.
    if (settings.exd == Microseconds) {
        QString reply;
        if (panel->sendCommand(name, &reply, true)) {
            const QStringList parts = QuarnSdiGui::replyParts(reply);
            if (parts.size() >= 4)
                valueField() = QuarnCommon::SettingRange(static_cast<int>(parts[1].toUInt(nullptr, 16)),
                                                         static_cast<int>(parts[2].toUInt(nullptr, 16)),
                                                         static_cast<int>(parts[3].toUInt(nullptr, 16)));
            updateFromSettings();
        }
    }
    // The emitted value is the raw one sent: eighths, 4K microseconds, or a fraction index.
    emit sigChanged(value);
    return true;
}

void ExposureWidget::onTextEdited(const QString& text)
{
    const std::optional<double> x = typedNumber(text);
    const double scale = panel->getSettings().exd == Degrees ? kDegreesPerStep : 1.0;
    // The range is the slider's, scaled to what is typed: a slider of 0..2880 eighths accepts
    // 0..360 degrees.
    const bool valid = x && slider->minimum() * scale <= *x && *x <= slider->maximum() * scale;
    styleValidity(valueEdit, valid);
    applyButton->setEnabled(valid);
}

void ExposureWidget::onReturnPressed()
{
    onClicked_Apply();
}

void ExposureWidget::onClicked_Apply()
{
    const std::optional<double> x = typedNumber(valueEdit->text());
    const bool degrees = panel->getSettings().exd == Degrees;
    // Judged as a double: "1e12" or "-9e9" must not overflow an integer first.
    const double a = !x ? 0.0 : degrees ? std::trunc(*x * 8 + 0.5) : std::trunc(*x);
    if (!x || !(a >= slider->minimum() && a <= slider->maximum())) {
        styleValidity(valueEdit, false);
        return;
    }
    {
        // The blocker keeps onSliderValueChanged from sending, so applyValue below sends exactly
        // once.
        const QSignalBlocker blocker(slider);
        slider->setValue(static_cast<int>(a));
    }
    if (!applyValue())
        return;
    if (degrees)
        valueEdit->setText(degreesText(static_cast<int>(a)));
    styleValidity(valueEdit, true);
    applyButton->setEnabled(false);
}

void ExposureWidget::step(int direction)
{
    const int current = slider->value();
    if (direction > 0 ? current >= slider->maximum() : current <= slider->minimum())
        return;
    const unsigned unit = panel->getSettings().exd;
    if (unit == Fractions)
        return;
    // In degrees one step is one eighth.
    int next = current + direction;
    if (convertsMicroseconds()) {
        // One eighth of a degree, shown in whole microseconds.
        const double fr = panel->getSettings().frameRate();
        // For example, at 50 fps with 10000 microseconds, 1440 eighths become 1441, shown as
        // 10007.
        next = toMicroseconds(toEighths(current, fr) + direction, fr, true);
    }
    // setValue clamps to the range and reaches onSliderValueChanged, which sends the new value.
    slider->setValue(next);
}

void ExposureWidget::onClicked_Up()
{
    step(1);
}

void ExposureWidget::onClicked_Down()
{
    step(-1);
}

void ExposureWidget::onSliderReleased()
{
    // During a drag onSliderValueChanged only updates the text, and this sends the value once, at
    // release.
    applyValue();
}

void ExposureWidget::onSliderValueChanged(int value)
{
    const unsigned unit = panel->getSettings().exd;
    if (unit == Degrees)
        valueEdit->setText(degreesText(value));
    else if (unit == Microseconds)
        valueEdit->setText(QString::number(value));
    styleValidity(valueEdit, true);
    // Keyboard moves, wheel turns and the spin buttons send at once; a drag waits for
    // onSliderReleased.
    if (!slider->isSliderDown())
        applyValue();
}

void ExposureWidget::onActivated_Combo(int)
{
    // activated fires only on a user's choice, so setCurrentIndex while loading never sends.
    applyValue();
}
