#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedLayout;
class QuarnSdiGui;
namespace QuarnCommon {
struct SettingRange;
}

// Editor of one exposure setting of the Exp/Gain page: type 0 the fixed
// exposure, 1 the second exposure of the HDR modes, 2 and 3 the lower and
// upper exposure limits of automatic exposure. It shows the value in the unit
// the camera reports as `exd`: degrees (the camera's eighths of a degree),
// microseconds, or for types 0 and 1 a fraction of a second picked from a
// list that depends on the frame rate. HD cameras keep every exposure in
// eighths of a degree, so the microseconds unit converts both ways there;
// 4K cameras keep microseconds and nothing converts. Every accepted change is
// sent by the editor itself through the panel. GUI thread only.
class ExposureWidget : public QWidget
{
    Q_OBJECT
public:
    ExposureWidget(QuarnSdiGui* panel, int type);
    ~ExposureWidget() override;

    void connectSignals();
    void disconnectSignals();
    void updateFromSettings();
    bool applyValue();
    QString commandName() const;
    int valueFormat() const;
    void fractionList();

signals:
    void sigChanged(int value);

private slots:
    void onTextEdited(const QString& text);
    void onReturnPressed();
    void onClicked_Up();
    void onClicked_Down();
    void onClicked_Apply();
    void onSliderReleased();
    void onSliderValueChanged(int value);
    void onActivated_Combo(int index);

private:
    QuarnCommon::SettingRange& valueField() const;
    bool inFractions() const;
    bool convertsMicroseconds() const;
    void checkType() const;
    void step(int direction);

    QuarnSdiGui* panel;
    int type;
    bool signalsConnected = false;
    QLineEdit* valueEdit = nullptr;
    QPushButton* upButton = nullptr;
    QPushButton* downButton = nullptr;
    QLabel* unitLabel = nullptr;
    QPushButton* applyButton = nullptr;
    QSlider* slider = nullptr;
    QComboBox* fractionCombo = nullptr;
    QStackedLayout* stack = nullptr;
};
