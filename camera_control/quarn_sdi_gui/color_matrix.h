#pragma once

#include "camera_control/quarn_sdi_gui/color_element.h"
#include "quarn_common/quarn_sdi_settings.h"

#include <QWidget>

#include <array>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QPushButton;
class QSlider;
class QuarnSdiGui;

// The Color page's editor of the camera's 3x3 colour matrix: nine painted
// buttons (index = row x 3 + column, in the order "crr" .. "cbb"), one slider
// for the selected coefficient, the two factory matrices, the one-shot white
// balance and tracking white balance with its speed. The slider holds the raw
// camera value; the buttons show it as a factor. The 12M sensor family uses
// 14 bits (raw / 1024 - 8), the other cameras 10 bits (raw / 128 - 4). Raw
// changes are reported with sigChanged; the presets, the white balance and
// tracking go through the panel's operations. Its own connections follow the
// panel's (connectSignals / disconnectSignals).
class ColorMatrix : public QWidget
{
    Q_OBJECT
public:
    explicit ColorMatrix(QuarnSdiGui* panel);

    void connectSignals();
    void disconnectSignals();
    // Loads the encoding, the coefficients and the tracking state from the
    // record. The slider takes the selected coefficient's new value, or is
    // disabled while that coefficient is unknown; loading it sends nothing.
    void updateFromSettings(const QuarnCommon::SdiSettings& settings);
    // The coefficient of a raw value in the current encoding, clamped to its range.
    double toCoefficient(unsigned raw) const;

    ColorMatrixElement* element(int index) const { return elements.at(static_cast<std::size_t>(index)); }
    QWidget* matrix() const { return matrixArea; }
    QWidget* editor() const { return editorRow; }
    QSlider* coefficientSlider() const { return slider; }
    QPushButton* indoor() const { return indoorButton; }
    QPushButton* outdoor() const { return outdoorButton; }
    QPushButton* reset() const { return resetButton; }
    QPushButton* autoWhiteBalanceButton() const { return awbButton; }
    QCheckBox* trackingAwb() const { return trackingAwbCheckBox; }
    QSlider* trackingSpeed() const { return trackingSpeedSlider; }

signals:
    void sigChanged(uint id, uint rawValue);

public slots:
    void onClicked_Indoor();
    void onClicked_Outdoor();
    void onClicked_MatrixElement(QAbstractButton* button);
    void onSlider_ValueChanged(int value);
    void onClicked_Reset();
    void onClicked_AutoWhiteBalance();
    void onStateChanged_twb(int state);
    void onValueChanged_twbSlider(int value);

private:
    int highestRaw() const;
    int sliderValueOf(double coefficient) const;
    // Puts the slider at the selected coefficient's value in the current
    // encoding without sending it; usable only while not tracking.
    void showSelected(bool tracking);
    void layOutElements();

    QuarnSdiGui* panel;
    bool wideCoefficients = false;
    EditorWiring signalsConnected;
    QWidget* matrixArea = nullptr;
    std::array<ColorMatrixElement*, 9> elements{};
    ColorMatrixElement* selectedIndicator = nullptr;
    QPushButton* indoorButton = nullptr;
    QPushButton* outdoorButton = nullptr;
    QButtonGroup* elementGroup = nullptr;
    QWidget* editorRow = nullptr;
    QSlider* slider = nullptr;
    QPushButton* resetButton = nullptr;
    QPushButton* awbButton = nullptr;
    QWidget* trackingRow = nullptr;
    QCheckBox* trackingAwbCheckBox = nullptr;
    QSlider* trackingSpeedSlider = nullptr;
};
