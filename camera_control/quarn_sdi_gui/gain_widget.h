#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QSlider;
class QuarnSdiGui;
namespace QuarnCommon {
struct SettingRange;
}

// Editor of one digital gain setting of the Exp/Gain page: type 0 the gain
// ("dgn"), 1 and 2 the lower and upper gain limits of automatic exposure
// ("adn", "adx"). The slider holds the camera's raw number, the field shows
// it divided by 16. Every accepted change is sent by the editor itself
// through the panel; once the camera acknowledges, the value is stored in the
// panel's record and reported with sigChanged. GUI thread only.
class GainWidget : public QWidget
{
    Q_OBJECT
public:
    GainWidget(QuarnSdiGui* panel, int type);
    ~GainWidget() override;

    void connectSignals();
    void disconnectSignals();
    void updateFromSettings();
    bool applyValue();
    void storeValue(int raw);
    QString commandName() const;

signals:
    void sigChanged(int raw);

private slots:
    void onTextEdited(const QString& text);
    void onReturnPressed();
    void onClicked_Up();
    void onClicked_Down();
    void onClicked_Apply();
    void onSliderReleased();
    void onSliderValueChanged(int value);

private:
    QuarnCommon::SettingRange& field() const;
    void showValue(int raw);

    QuarnSdiGui* panel;
    int type;
    bool signalsConnected = false;
    QLineEdit* valueEdit = nullptr;
    QPushButton* upButton = nullptr;
    QPushButton* downButton = nullptr;
    QPushButton* applyButton = nullptr;
    QSlider* slider = nullptr;
};
