#include "camera_control/quarn_sdi_gui/color_offsets.h"

#include "camera_control/quarn_sdi_gui/color_element.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

namespace {

constexpr int kRawZero = 512;
constexpr int kLowest = -512;
constexpr int kHighest = 511;
const char* const kElementHint = "\nClick to select and use slider to edit value";

struct OffsetLook
{
    Qt::GlobalColor color;
    int edges;
    const char* toolTip;
};

const OffsetLook offsetLooks[] = {
    {Qt::red, ColorEdge::Left | ColorEdge::Top | ColorEdge::Bottom, "Red offset"},
    {Qt::darkGreen, ColorEdge::Left | ColorEdge::Top | ColorEdge::Bottom, "Green offset"},
    {Qt::blue, ColorEdge::All, "Blue offset"},
};

} // namespace

ColorOffsets::ColorOffsets(QuarnSdiGui* panel) : QWidget(nullptr), panel(panel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    layout->addLayout(grid);
    elementGroup = new QButtonGroup(this);
    elementGroup->setExclusive(true);
    for (int index = 0; index < 3; ++index) {
        const OffsetLook& look = offsetLooks[index];
        auto* element = new ColorOffsetElement(look.color, look.edges);
        element->setCheckable(true);
        element->setToolTip(QString(look.toolTip) + kElementHint);
        grid->addWidget(element, 0, index);
        elementGroup->addButton(element, index);
        elements[static_cast<std::size_t>(index)] = element;
    }

    selectedIndicator = new ColorOffsetElement(Qt::red, ColorEdge::All, true);
    selectedIndicator->setCheckable(true);
    slider = new QSlider(Qt::Horizontal);
    slider->setToolTip("Slide to adjust value of selected offset");
    slider->setRange(kLowest, kHighest);
    resetButton = new QPushButton("Reset");
    resetButton->setToolTip("Reset the selected color offset to 0");
    editorRow = makeColorEditorRow(selectedIndicator, slider, resetButton);
    layout->addWidget(editorRow);
}

void ColorOffsets::connectSignals()
{
    signalsConnected.make([this]() -> EditorWiring::Connections {
        return {
            connect(elementGroup, &QButtonGroup::buttonClicked, this, &ColorOffsets::onClicked_MatrixElement),
            connect(slider, &QSlider::valueChanged, this, &ColorOffsets::onSlider_ValueChanged),
            connect(resetButton, &QPushButton::clicked, this, &ColorOffsets::onClicked_Reset),
        };
    });
}

void ColorOffsets::disconnectSignals()
{
    signalsConnected.undo();
}

void ColorOffsets::updateFromSettings(const QMap<int, int>& offsets)
{
    // Every element is loaded, so that none keeps what another camera held:
    // an offset the camera did not report is unknown, and a raw value beyond
    // the range (the record holds the camera's unsigned number) shows at the
    // range's end, as the slider would hold it.
    for (int index = 0; index < 3; ++index) {
        const auto entry = offsets.constFind(index);
        if (entry == offsets.cend()) {
            element(index)->setUnknown();
            continue;
        }
        const unsigned raw = std::min(static_cast<unsigned>(entry.value()), unsigned(kRawZero + kHighest));
        element(index)->setValue(static_cast<int>(raw) - kRawZero);
    }
    showSelected();
}

void ColorOffsets::showSelected()
{
    const int id = elementGroup->checkedId();
    if (id < 0)
        return;
    // A slider left at another camera's offset would send that offset +-1 to
    // this camera at the first step; an offset this camera did not report has
    // nothing to step from.
    const bool known = element(id)->hasValue();
    slider->setEnabled(known);
    if (known) {
        const QSignalBlocker quiet(slider);
        slider->setValue(element(id)->value());
    }
}

void ColorOffsets::onClicked_MatrixElement(QAbstractButton* button)
{
    auto* element = qobject_cast<ColorOffsetElement*>(button);
    if (element && element->isChecked()) {
        editorRow->setEnabled(true);
        showSelected();
        selectedIndicator->setColor(element->color());
        selectedIndicator->show();
    } else {
        editorRow->setEnabled(false);
        selectedIndicator->hide();
    }
}

void ColorOffsets::onSlider_ValueChanged(int value)
{
    const int id = elementGroup->checkedId();
    if (id < 0)
        return;
    element(id)->setValue(value);
    // Reset gives an offset the camera did not report a value to step from.
    slider->setEnabled(true);
    emit sigChanged(static_cast<uint>(id), static_cast<uint>(value + kRawZero));
}

void ColorOffsets::onClicked_Reset()
{
    const int id = elementGroup->checkedId();
    // The slider of an offset the camera did not report stands where it was
    // left: where that is 0 already, moving it would send nothing.
    if (id >= 0 && !element(id)->hasValue() && slider->value() == 0)
        onSlider_ValueChanged(0);
    else
        slider->setValue(0);
}
