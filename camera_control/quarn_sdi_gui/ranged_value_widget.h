#pragma once

#include "quarn_common/quarn_sdi_settings.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The control panel's editor of one ranged integer setting: a text field with
// up and down buttons and a slider between two optional side labels. The
// value lives in the slider, in the camera's units; the field shows it times
// `scale` and turns yellow when its text does not fit the range. A value the
// user chooses is reported with sigChanged; values set from outside are not.
// The panel connects sigChanged to the slot that sends the command. Products
// of the range and the scale are formed in 64 bits: the camera's 32-bit
// limits would overflow an int. GUI thread only.
class RangedValueWidget : public QWidget
{
    Q_OBJECT
public:
    RangedValueWidget(int editWidth, int minimum, int maximum, int value, const QString& leftLabel,
                      const QString& rightLabel);

    void setRange(const QuarnCommon::SettingRange& range);
    void setValue(int value);
    void setScale(int scale);
    void setButtonsVisible(bool visible);
    void setSliderVisible(bool visible);
    void setEmitOnSliderMove(bool on);
    void connectSignals();
    void disconnectSignals();

signals:
    void sigChanged(int value);

private slots:
    void onSliderMoved(int position);
    void onSliderValueChanged(int value);
    void onSliderReleased();
    void onTextEdited(const QString& text);
    void onReturnPressed();
    void onClicked_Up();
    void onClicked_Down();

private:
    void updateToolTip();
    void rebuildLayout();
    void showValue(int value);
    void styleByRange(bool inRange);

    bool signalsConnected = false;
    QLineEdit* edit = nullptr;
    QPushButton* upButton = nullptr;
    QPushButton* downButton = nullptr;
    QSlider* slider = nullptr;
    QLabel* leftLabel = nullptr;
    QLabel* rightLabel = nullptr;
    bool buttonsVisible = true;
    bool sliderVisible = true;
    int scale = 1;
    int step = 1;
    bool emitOnSliderMove = false;
};
