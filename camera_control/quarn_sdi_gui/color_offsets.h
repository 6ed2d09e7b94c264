#pragma once

#include "camera_control/quarn_sdi_gui/color_element.h"

#include <QMap>
#include <QWidget>

#include <array>

class QAbstractButton;
class QButtonGroup;
class QPushButton;
class QSlider;
class QuarnSdiGui;

// The Color page's editor of the red, green and blue offsets: three painted
// buttons, one selected at a time, and one slider for the selected offset.
// The user sees an offset as -512 .. 511; the camera's raw value is that plus
// 512. Every change of a raw value is reported with sigChanged, which the
// panel turns into a camera command. Its own connections follow the panel's
// (connectSignals / disconnectSignals), so that a refresh sends nothing.
class ColorOffsets : public QWidget
{
    Q_OBJECT
public:
    explicit ColorOffsets(QuarnSdiGui* panel);

    void connectSignals();
    void disconnectSignals();
    // Loads the shown values from the record's offsets: one it lacks shows no
    // number, one beyond the raw range shows at the range's end. The slider
    // takes the selected offset's new value, or is disabled while that offset
    // is unknown; loading sends nothing.
    void updateFromSettings(const QMap<int, int>& offsets);

    ColorOffsetElement* element(int index) const { return elements.at(static_cast<std::size_t>(index)); }
    QSlider* offsetSlider() const { return slider; }
    QWidget* editor() const { return editorRow; }
    ColorOffsetElement* indicator() const { return selectedIndicator; }
    QPushButton* reset() const { return resetButton; }

signals:
    void sigChanged(uint id, uint rawValue);

public slots:
    void onClicked_MatrixElement(QAbstractButton* button);
    void onSlider_ValueChanged(int value);
    void onClicked_Reset();

private:
    // Puts the slider at the selected offset's value without sending it.
    void showSelected();

    QuarnSdiGui* panel;
    EditorWiring signalsConnected;
    std::array<ColorOffsetElement*, 3> elements{};
    QButtonGroup* elementGroup = nullptr;
    QWidget* editorRow = nullptr;
    ColorOffsetElement* selectedIndicator = nullptr;
    QSlider* slider = nullptr;
    QPushButton* resetButton = nullptr;
};
