/*
 * Implements the shared level-editor row and the percent mapping of the knee and white level
 * editors. LevelWidget builds the row and keeps it quiet while updateFromSettings loads the
 * record. It routes the slider, spin buttons and Apply into applyValue, which sends the mnemonic
 * with the raw value in hex and stores it in the record only once the camera accepts. Subclass
 * hooks supply the record field, the raw/position/text mapping and the judging of typed text.
 * VideoLevelScale turns slider positions into percent of the video level and back, and
 * VideoLevelWidget plugs it in with raw = 1023 - position.
 */
#include "camera_control/quarn_sdi_gui/level_widget.h"

#include "Common/gui/wait_cursor.h"
#include "camera_control/quarn_sdi_gui/editor_row.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"
#include "camera_control/quarn_sdi_gui/ranged_value_widget.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace {

const char* const validStyle = "QLineEdit {background: white}";
const char* const invalidStyle = "QLineEdit {background: yellow}";

// Typed percent beyond this is no level at all; it keeps the level arithmetic
// far inside 64 bits.
constexpr double kLargestTypedPercent = 1e9;

} // namespace

LevelWidget::LevelWidget(QuarnSdiGui* panel, const char* mnemonic)
    : QWidget(nullptr), panel(panel), mnemonic(mnemonic)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    valueEdit = new QLineEdit;
    valueEdit->setFixedWidth(75);
    valueEdit->setAlignment(Qt::AlignCenter);
    valueEdit->setToolTip("Enter a value\nA yellow background indicates an invalid value");
    row->addWidget(valueEdit);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);
    upButton = spinButton(":/images/icons/spin_up.ico", "Increase the value");
    downButton = spinButton(":/images/icons/spin_down.ico", "Decrease the value");
    column->addWidget(upButton);
    column->addWidget(downButton);
    row->addLayout(column);
    row->addSpacing(10);
    applyButton = new QPushButton("Apply");
    applyButton->setFixedWidth(45);
    applyButton->setToolTip("Press to apply changes");
    // Apply stays disabled until typed text is judged worth offering.
    applyButton->setEnabled(false);
    row->addWidget(applyButton);
    row->addSpacing(10);
    slider = new QSlider(Qt::Horizontal);
    slider->setToolTip("Quickly change the value");
    row->addWidget(slider);
}

LevelWidget::~LevelWidget() = default;

void LevelWidget::connectSignals()
{
    if (signalsConnected)
        return;
    connect(valueEdit, &QLineEdit::textEdited, this, &LevelWidget::onTextEdited);
    connect(valueEdit, &QLineEdit::returnPressed, this, &LevelWidget::onReturnPressed);
    connect(upButton, &QPushButton::clicked, this, &LevelWidget::onClicked_Up);
    connect(downButton, &QPushButton::clicked, this, &LevelWidget::onClicked_Down);
    connect(applyButton, &QPushButton::clicked, this, &LevelWidget::onClicked_Apply);
    connect(slider, &QSlider::sliderReleased, this, &LevelWidget::onSliderReleased);
    connect(slider, &QSlider::valueChanged, this, &LevelWidget::onSliderValueChanged);
    signalsConnected = true;
}

void LevelWidget::disconnectSignals()
{
    if (!signalsConnected)
        return;
    disconnect(valueEdit, &QLineEdit::textEdited, this, &LevelWidget::onTextEdited);
    disconnect(valueEdit, &QLineEdit::returnPressed, this, &LevelWidget::onReturnPressed);
    disconnect(upButton, &QPushButton::clicked, this, &LevelWidget::onClicked_Up);
    disconnect(downButton, &QPushButton::clicked, this, &LevelWidget::onClicked_Down);
    disconnect(applyButton, &QPushButton::clicked, this, &LevelWidget::onClicked_Apply);
    disconnect(slider, &QSlider::sliderReleased, this, &LevelWidget::onSliderReleased);
    disconnect(slider, &QSlider::valueChanged, this, &LevelWidget::onSliderValueChanged);
    signalsConnected = false;
}

void LevelWidget::updateFromSettings()
{
    disconnectSignals();
    // prepareRange runs before positionOf so a subclass can reset the slider's range from the
    // record first; with the signals off, the setValue below sends nothing.
    prepareRange();
    const int position = positionOf(field().value);
    slider->setValue(position);
    valueEdit->setText(textOf(position));
    connectSignals();
}

bool LevelWidget::applyValue()
{
    const long long raw = rawOf(slider->value());
    // This early return counts as success and leaves the Apply button as it is.
    if (sendsOnlyChanges() && raw == field().value)
        return true;
    applyButton->setEnabled(false);
    // The wait cursor lasts until this function returns.
    std::optional<WaitCursor> wait;
    if (sendsOnlyChanges())
        wait.emplace(Qt::WaitCursor);
    // Raw value in hex, padded to digits(): the knee editor with raw 300 sends "knl 12c".
    const QString command = QString("%1 %2").arg(mnemonic).arg(raw, digits(), 16, QChar('0'));
    if (panel->sendCommand(command, nullptr, true)) {
        // Stored only after acceptance; on rejection the record keeps its old value and the
        // panel's updateAll(true) runs.
        field().value = static_cast<std::int32_t>(raw);
        return true;
    }
    panel->updateAll(true);
    return false;
}

void LevelWidget::setValid(bool valid)
{
    valueEdit->setStyleSheet(valid ? validStyle : invalidStyle);
}

void LevelWidget::onTextEdited(const QString& text)
{
    // The background shows whether the text is a value in range; Apply may be offered by a
    // different rule through applyOffered.
    setValid(typedWhileEditing(text).has_value());
    applyButton->setEnabled(applyOffered(text));
}

void LevelWidget::onReturnPressed()
{
    onClicked_Apply();
}

void LevelWidget::onClicked_Apply()
{
    const std::optional<Typed> typed = typedOnApply(valueEdit->text());
    if (!typed) {
        setValid(false);
        return;
    }
    // A moved slider sends through onSliderValueChanged first; the send below
    // then repeats it, as the camera has always seen it.
    slider->setValue(static_cast<int>(typed->position));
    if (!applyValue())
        return;
    // Percent editors then show the slider's own text, not the typed one: on the knee without
    // over/under shoot, typing 60 lands on position 613 and reads 59.92.
    if (rewritesTextAfterApply())
        valueEdit->setText(textOf(slider->value()));
    setValid(true);
    applyButton->setEnabled(false);
}

void LevelWidget::onClicked_Up()
{
    // One slider step; valueChanged then updates the text and sends.
    if (slider->value() < slider->maximum())
        slider->setValue(slider->value() + 1);
}

void LevelWidget::onClicked_Down()
{
    if (slider->value() > slider->minimum())
        slider->setValue(slider->value() - 1);
}

void LevelWidget::onSliderReleased()
{
    applyValue();
}

void LevelWidget::onSliderValueChanged(int value)
{
    valueEdit->setText(textOf(value));
    setValid(true);
    // Nothing is sent during a drag; onSliderReleased sends the final position.
    if (!slider->isSliderDown())
        applyValue();
}

// ---------------------------------------------------------------------------

VideoLevelScale::VideoLevelScale(bool overUnderShoot)
    : top(overUnderShoot ? 1019 : 940), floor(overUnderShoot ? 4 : 64)
{
}

// Percent = ((top - floor) * position / 1023 + floor - 64) * 100 / 876. Without over/under shoot,
// position 1023 reads 100.00 and 512 reads 50.05; with it, 1023 reads 109.02 and 0 reads -6.85.
QString VideoLevelScale::percentText(int position) const
{
    // The product is taken in 64 bits before the conversion to double.
    const double p = static_cast<double>(static_cast<long long>(top - floor) * position);
    return QString::number((p / 1023.0 + floor - 64.0) * 100.0 / 876.0, 'f', 2);
}

namespace {

// The typed percent; 0 for a text that is no number, nothing for one too large to be a level.
std::optional<double> typedPercent(const QString& text)
{
    const std::optional<double> x = typedNumber(text);
    // Infinity, NaN and anything beyond 1e9 percent are rejected before any integer conversion.
    if (!x || !std::isfinite(*x) || std::fabs(*x) > kLargestTypedPercent)
        return std::nullopt;
    return x;
}

} // namespace

std::optional<long long> VideoLevelScale::rawWhileTyping(const QString& text, long long bound) const
{
    const std::optional<double> x = typedPercent(text);
    if (!x)
        return std::nullopt;
    // The level is truncated first, then raw follows by integer division: 100 percent without
    // over/under shoot gives level 940 and raw 1023 + (64 - 940) * 1023 / 876 = 0.
    const long long level = static_cast<long long>(*x / 100.0 * 876.0 + 64.0);
    const long long raw = 1023 + (floor - level) * 1023 / (top - floor);
    // Below 0 or above the editor's largest raw value is out of range: for the knee, with bound
    // 511, 50 percent gives level 502 and raw 512, so it is rejected.
    if (raw < 0 || raw > bound)
        return std::nullopt;
    return raw;
}

std::optional<long long> VideoLevelScale::positionOnApply(const QString& text, long long bound) const
{
    const std::optional<double> x = typedPercent(text);
    if (!x)
        return std::nullopt;
    // Unlike rawWhileTyping, the whole position is computed in double and truncated once: 60
    // percent without over/under shoot gives 525.6 * 1023 / 876 = 613.8, so position 613 and raw
    // 410.
    const long long position =
        static_cast<long long>((*x / 100.0 * 876.0 + 64.0 - floor) * 1023.0 / (top - floor));
    const long long raw = 1023 - position;
    if (raw < 0 || raw > bound)
        return std::nullopt;
    return position;
}

VideoLevelWidget::VideoLevelWidget(QuarnSdiGui* panel, const char* mnemonic, int lowestPosition,
                                   long long largestRaw)
    : LevelWidget(panel, mnemonic), largestRaw(largestRaw)
{
    // Positions from lowestPosition to 1023 cover raw 1023 - lowestPosition down to 0; the knee's
    // 512 gives raw 511 to 0, which matches its largest raw value.
    slider->setRange(lowestPosition, 1023);
}

VideoLevelScale VideoLevelWidget::scale() const
{
    // Built on each call from the record's ovr, so the percent follows the current over/under
    // shoot setting.
    return VideoLevelScale(panel->getSettings().ovr.value == 1);
}

int VideoLevelWidget::positionOf(long long raw) const
{
    // Mirrors rawOf: raw 0 sits at the top position 1023.
    return static_cast<int>(1023 - raw);
}

long long VideoLevelWidget::rawOf(int position) const
{
    return 1023 - position;
}

QString VideoLevelWidget::textOf(int position) const
{
    return scale().percentText(position);
}

std::optional<LevelWidget::Typed> VideoLevelWidget::typedWhileEditing(const QString& text) const
{
    const std::optional<long long> raw = scale().rawWhileTyping(text, largestRaw);
    if (!raw)
        return std::nullopt;
    // The position is derived from the raw value so the two always add up to 1023.
    return Typed{*raw, 1023 - *raw};
}

std::optional<LevelWidget::Typed> VideoLevelWidget::typedOnApply(const QString& text) const
{
    const std::optional<long long> position = scale().positionOnApply(text, largestRaw);
    if (!position)
        return std::nullopt;
    // The raw value is derived from the position, again adding up to 1023.
    return Typed{1023 - *position, *position};
}
