/*
 * Builds and drives the colour-matrix editor: nine checkable coefficient elements in a fixed 3 by
 * 3 grid, one slider that edits the selected element, indoor and outdoor presets, an auto white
 * balance button and a tracking white balance row. updateFromSettings loads the camera's raw
 * coefficients, converting them through the narrow or wide encoding that the model selects, and
 * locks manual editing while tracking is on. User edits leave as sigChanged, with the element id
 * and the raw slider value, or as calls on the panel. connectSignals and disconnectSignals bracket
 * a refresh, so loading values sends nothing back.
 */
#include "camera_control/quarn_sdi_gui/color_matrix.h"

#include "Common/gui/wait_cursor.h"
#include "camera_control/quarn_sdi_gui/color_element.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"
#include "quarn_common/quarn_models.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

// Raw value to coefficient: raw / scale - zero / scale, in both encodings.
struct Encoding
{
    int highest; // the largest raw value
    double scale;
    int zero; // the raw value of the coefficient 0.0
};

constexpr Encoding kNarrow{1023, 128.0, 512};
constexpr Encoding kWide{16383, 1024.0, 8192};

const char* const kElementHint = "\nClick to select and use slider to edit value";

struct ElementLook
{
    Qt::GlobalColor upper;
    Qt::GlobalColor lower;
    int edges;
    const char* toolTip;
};

constexpr int kLeftTop = ColorEdge::Left | ColorEdge::Top;
constexpr int kLeftRightTop = ColorEdge::Left | ColorEdge::Right | ColorEdge::Top;
constexpr int kLeftTopBottom = ColorEdge::Left | ColorEdge::Top | ColorEdge::Bottom;

// Listed row by row, so index = row * 3 + column, with the row's colour above and the column's
// below; left and top lines on all, right only on the last column, bottom only on the last row.
const ElementLook elementLooks[] = {
    {Qt::red, Qt::red, kLeftTop, "Red element"},
    {Qt::red, Qt::darkGreen, kLeftTop, "Red-green element"},
    {Qt::red, Qt::blue, kLeftRightTop, "Red-blue element"},
    {Qt::darkGreen, Qt::red, kLeftTop, "Green-red element"},
    {Qt::darkGreen, Qt::darkGreen, kLeftTop, "Green element"},
    {Qt::darkGreen, Qt::blue, kLeftRightTop, "Green-blue element"},
    {Qt::blue, Qt::red, kLeftTopBottom, "Blue-red element"},
    {Qt::blue, Qt::darkGreen, kLeftTopBottom, "Blue-green element"},
    {Qt::blue, Qt::blue, ColorEdge::All, "Blue element"},
};

QPushButton* button(const char* text, const char* toolTip)
{
    auto* b = new QPushButton(text);
    b->setToolTip(toolTip);
    return b;
}

} // namespace

// Builds the widgets only: nothing is connected until connectSignals, so no user action reaches
// the panel before then.
ColorMatrix::ColorMatrix(QuarnSdiGui* panel) : QWidget(nullptr), panel(panel)
{
    setToolTip("Color matrix");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* presets = new QHBoxLayout;
    presets->setContentsMargins(0, 0, 0, 0);
    indoorButton = button("Indoor (3200K)", "Set color matrix to default indoor values");
    outdoorButton = button("Outdoor (5600K)", "Set color matrix to default outdoor values");
    presets->addWidget(indoorButton);
    presets->addWidget(outdoorButton);
    layout->addLayout(presets);

    matrixArea = new QWidget;
    elementGroup = new QButtonGroup(this);
    elementGroup->setExclusive(true);
    // The button ids are the indices 0 to 8, so checkedId() leads straight back to the element and
    // to the coefficient index used by settings.colorMatrix and sigChanged.
    for (int index = 0; index < 9; ++index) {
        const ElementLook& look = elementLooks[index];
        auto* element = new ColorMatrixElement(look.upper, look.lower, look.edges);
        element->setCheckable(true);
        element->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        element->setToolTip(QString(look.toolTip) + kElementHint);
        elementGroup->addButton(element, index);
        elements[static_cast<std::size_t>(index)] = element;
    }
    layOutElements();
    layout->addWidget(matrixArea);

    // A copy with its number hidden that shows only the selected element's colours beside the
    // slider.
    selectedIndicator = new ColorMatrixElement(Qt::red, Qt::red, ColorEdge::All, true);
    selectedIndicator->setCheckable(true);
    selectedIndicator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    slider = new QSlider(Qt::Horizontal);
    slider->setToolTip("Slide to adjust value of the selected element");
    resetButton = button("Reset", "Reset the selected element to its default value");
    editorRow = makeColorEditorRow(selectedIndicator, slider, resetButton);
    layout->addWidget(editorRow);

    awbButton = button("Auto White Balance (AWB)", "Press to perform an automatic white balance");
    layout->addWidget(awbButton);

    trackingRow = new QWidget;
    auto* tracking = new QHBoxLayout(trackingRow);
    tracking->setContentsMargins(0, 0, 0, 0);
    trackingAwbCheckBox = new QCheckBox("Tracking AWB");
    trackingAwbCheckBox->setToolTip("Check to continuously perform an automatic white balance");
    trackingSpeedSlider = new QSlider(Qt::Horizontal);
    trackingSpeedSlider->setToolTip("Tracking AWB speed");
    tracking->addWidget(trackingAwbCheckBox);
    tracking->addWidget(new QLabel("Slow"));
    tracking->addWidget(trackingSpeedSlider);
    tracking->addWidget(new QLabel("Fast"));
    layout->addWidget(trackingRow);
}

// Made once: the grid never changes, and laying it out anew at every load
// would cost a relayout each second while tracking white balance is polled.
void ColorMatrix::layOutElements()
{
    auto* grid = new QGridLayout(matrixArea);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int index = 0; index < 9; ++index)
        grid->addWidget(element(index), index / 3, index % 3);
}

void ColorMatrix::connectSignals()
{
    // Every connection is kept, so disconnectSignals undoes exactly these; calling connectSignals
    // again while they are in force does nothing.
    signalsConnected.make([this]() -> EditorWiring::Connections {
        return {
            connect(indoorButton, &QPushButton::clicked, this, &ColorMatrix::onClicked_Indoor),
            connect(outdoorButton, &QPushButton::clicked, this, &ColorMatrix::onClicked_Outdoor),
            connect(elementGroup, &QButtonGroup::buttonClicked, this, &ColorMatrix::onClicked_MatrixElement),
            connect(slider, &QSlider::valueChanged, this, &ColorMatrix::onSlider_ValueChanged),
            connect(resetButton, &QPushButton::clicked, this, &ColorMatrix::onClicked_Reset),
            connect(awbButton, &QPushButton::clicked, this, &ColorMatrix::onClicked_AutoWhiteBalance),
            connect(trackingAwbCheckBox, &QCheckBox::stateChanged, this, &ColorMatrix::onStateChanged_twb),
            connect(trackingSpeedSlider, &QSlider::valueChanged, this,
                    &ColorMatrix::onValueChanged_twbSlider),
        };
    });
}

void ColorMatrix::disconnectSignals()
{
    signalsConnected.undo();
}

// The slider spans the whole raw range of the current encoding: 0..1023 or 0..16383.
int ColorMatrix::highestRaw() const
{
    return wideCoefficients ? kWide.highest : kNarrow.highest;
}

// Narrow raw 576 gives 576 / 128 - 4 = 0.5; the clamp keeps the result between the coefficients of
// raw 0 and of the largest raw value, so a raw value above 1023 reads as 3.992.
double ColorMatrix::toCoefficient(unsigned raw) const
{
    const Encoding& e = wideCoefficients ? kWide : kNarrow;
    const double zero = e.zero / e.scale;
    return std::clamp(raw / e.scale - zero, -zero, e.highest / e.scale - zero);
}

// Inverse of toCoefficient, truncated toward zero and kept within the slider's current range:
// narrow 1.0 gives 640, and -0.007 gives trunc(511.104) = 511.
int ColorMatrix::sliderValueOf(double coefficient) const
{
    const Encoding& e = wideCoefficients ? kWide : kNarrow;
    const double raw = std::trunc(coefficient * e.scale + e.zero);
    return static_cast<int>(
        std::clamp(raw, static_cast<double>(slider->minimum()), static_cast<double>(slider->maximum())));
}

void ColorMatrix::updateFromSettings(const QuarnCommon::SdiSettings& settings)
{
    // This must be set before the loop converts values, because toCoefficient and highestRaw read
    // it; the 12M family uses the wide encoding and has no presets.
    wideCoefficients = QuarnCommon::is12MFamilyModel(settings.model);
    indoorButton->setVisible(!wideCoefficients);
    outdoorButton->setVisible(!wideCoefficients);
    // Every element is loaded, so that none keeps what another camera held: a
    // coefficient the camera did not report is unknown.
    for (int index = 0; index < 9; ++index) {
        const auto entry = settings.colorMatrix.constFind(index);
        if (entry == settings.colorMatrix.cend())
            element(index)->setUnknown();
        else
            element(index)->setValue(toCoefficient(static_cast<unsigned>(entry.value())));
    }
    // While tracking, the matrix, reset and AWB buttons are disabled, and showSelected disables
    // the slider; the speed slider is usable only while tracking.
    const bool tracking = settings.twb;
    matrixArea->setEnabled(!tracking);
    resetButton->setEnabled(!tracking);
    awbButton->setEnabled(!tracking);
    // Also re-ranges the slider for the encoding just chosen and moves it to the selected
    // element's new value without emitting.
    showSelected(tracking);
    // Were signals connected, setChecked and the speed slider's setValue would send the loaded
    // state straight back to the panel.
    trackingAwbCheckBox->setChecked(tracking);
    trackingSpeedSlider->setRange(settings.tws.minimum, settings.tws.maximum);
    trackingSpeedSlider->setValue(settings.tws.value);
    trackingSpeedSlider->setEnabled(tracking);
}

void ColorMatrix::onClicked_Indoor()
{
    WaitCursor wait(Qt::WaitCursor);
    panel->setFactoryColorMatrix(0);
}

void ColorMatrix::onClicked_Outdoor()
{
    WaitCursor wait(Qt::WaitCursor);
    panel->setFactoryColorMatrix(1);
}

void ColorMatrix::onClicked_MatrixElement(QAbstractButton* button)
{
    // qobject_cast gives null for a button that is not a matrix element; an unchecked or unknown
    // button disables the row and hides the indicator.
    auto* element = qobject_cast<ColorMatrixElement*>(button);
    if (element && element->isChecked()) {
        editorRow->setEnabled(true);
        // The slider jumps to the newly selected coefficient without sending it, because
        // showSelected blocks its signals.
        showSelected(trackingAwbCheckBox->isChecked());
        selectedIndicator->setColors(element->upperColor(), element->lowerColor());
        selectedIndicator->show();
    } else {
        editorRow->setEnabled(false);
        selectedIndicator->hide();
    }
}

void ColorMatrix::showSelected(bool tracking)
{
    // With signals blocked, setRange and setValue emit no valueChanged, so repositioning the
    // slider sends no sigChanged.
    const QSignalBlocker quiet(slider);
    slider->setRange(0, highestRaw());
    // A slider left at another camera's coefficient would send that value +-1
    // to this camera at the first step; a coefficient this camera did not
    // report has nothing to step from.
    const int id = elementGroup->checkedId();
    const bool known = id >= 0 && element(id)->hasValue();
    if (known)
        slider->setValue(sliderValueOf(element(id)->value()));
    // With an unreported element selected, the slider stays disabled until Reset sends a value;
    // with none selected, only tracking disables it.
    slider->setEnabled(!tracking && (id < 0 || known));
}

void ColorMatrix::onSlider_ValueChanged(int value)
{
    const int id = elementGroup->checkedId();
    // checkedId() is -1 while no element is selected.
    if (id < 0)
        return;
    // The element shows the new coefficient at once; in the narrow encoding, slider value 640
    // draws "1.000".
    element(id)->setValue(toCoefficient(static_cast<unsigned>(value)));
    // Reset gives a coefficient the camera did not report a value to step from.
    slider->setEnabled(!trackingAwbCheckBox->isChecked());
    emit sigChanged(static_cast<uint>(id), static_cast<uint>(slider->value()));
}

void ColorMatrix::onClicked_Reset()
{
    const int id = elementGroup->checkedId();
    if (id < 0)
        return;
    const bool diagonal = (id & 3) == 0; // ids 0, 4 and 8
    // Narrow unit is 640 on the diagonal and 512 elsewhere (wide: 9216 and 8192); setValue sends
    // only through valueChanged, which fires only on a change, hence the direct call below.
    const int unit = sliderValueOf(diagonal ? 1.0 : 0.0);
    // The slider of a coefficient the camera did not report stands where it
    // was left: where that is the default already, moving it would send nothing.
    if (!element(id)->hasValue() && slider->value() == unit)
        onSlider_ValueChanged(unit);
    else
        slider->setValue(unit);
}

void ColorMatrix::onClicked_AutoWhiteBalance()
{
    // The new matrix reaches the elements and the slider through updateFromSettings.
    panel->autoWhiteBalance();
}

void ColorMatrix::onStateChanged_twb(int state)
{
    // Editing is enabled exactly when the box is unchecked, the same rule updateFromSettings
    // applies; the widgets change before the panel is told.
    const bool unchecked = state == Qt::Unchecked;
    matrixArea->setEnabled(unchecked);
    showSelected(!unchecked);
    resetButton->setEnabled(unchecked);
    awbButton->setEnabled(unchecked);
    panel->setTrackingAwb(state == Qt::Checked);
    trackingSpeedSlider->setEnabled(state == Qt::Checked);
}

// Every slider step goes to the panel at once.
void ColorMatrix::onValueChanged_twbSlider(int value)
{
    panel->setTrackingAwbSpeed(value);
}
