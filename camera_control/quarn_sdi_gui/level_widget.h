#pragma once

#include "quarn_common/quarn_sdi_settings.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QSlider;
class QuarnSdiGui;

// The common row of the control panel's level editors (black level, sync
// shift, knee level, white level): a text field, up and down buttons, an
// "Apply" button and a slider. The slider holds the shown value; each editor
// says how it maps to the camera's raw value, how the value reads as text and
// how typed text is judged. An editor sends its own command through the panel
// and stores an accepted raw value in the panel's settings record; a rejected
// one makes the panel read the camera again. Typed numbers are read in 64
// bits or double precision and checked against the range before they become
// raw values, so no typed text wraps round. GUI thread only.
class LevelWidget : public QWidget
{
    Q_OBJECT
public:
    ~LevelWidget() override;

    void connectSignals();
    void disconnectSignals();
    // Shows the stored value; sends nothing.
    void updateFromSettings();
    // Sends the slider's value; true when the camera accepted it (or when
    // nothing needed sending).
    bool applyValue();

public slots:
    void onTextEdited(const QString& text);
    void onReturnPressed();
    void onClicked_Up();
    void onClicked_Down();
    void onClicked_Apply();
    void onSliderReleased();
    void onSliderValueChanged(int value);

protected:
    // What a typed text means: the raw value and slider position it asks for,
    // or nothing when the text is out of range.
    struct Typed
    {
        long long raw = 0;
        long long position = 0;
    };

    LevelWidget(QuarnSdiGui* panel, const char* mnemonic);

    virtual QuarnCommon::SettingRange& field() const = 0;
    virtual int digits() const = 0;
    virtual int positionOf(long long raw) const = 0;
    virtual long long rawOf(int position) const = 0;
    virtual QString textOf(int position) const = 0;
    // The typed text judged while it is typed, and as Apply reads it.
    virtual std::optional<Typed> typedWhileEditing(const QString& text) const = 0;
    virtual std::optional<Typed> typedOnApply(const QString& text) const { return typedWhileEditing(text); }
    // Whether Apply is offered for `text` while it is typed.
    virtual bool applyOffered(const QString& text) const { return typedWhileEditing(text).has_value(); }
    // The sync shift editor chooses its form and range from the record first.
    virtual void prepareRange() {}
    // Only the sync shift editor skips an unchanged value and shows the wait
    // cursor: its command can take seconds.
    virtual bool sendsOnlyChanges() const { return false; }
    // After an accepted Apply the percent editors show the slider's own text.
    virtual bool rewritesTextAfterApply() const { return false; }

    QuarnSdiGui* panel = nullptr;
    QSlider* slider = nullptr;

private:
    void setValid(bool valid);

    const char* mnemonic;
    bool signalsConnected = false;
    QLineEdit* valueEdit = nullptr;
    QPushButton* upButton = nullptr;
    QPushButton* downButton = nullptr;
    QPushButton* applyButton = nullptr;
};

// The video level a knee or white level stands for, in percent: 0 percent is
// level 64 and 100 percent level 940, whatever the over/under shoot setting.
// With over/under shoot the level spans 4 to 1019, else 64 to 940.
class VideoLevelScale
{
public:
    explicit VideoLevelScale(bool overUnderShoot);

    QString percentText(int position) const;
    // `bound` is the largest raw value the editor takes; raw = 1023 - position.
    std::optional<long long> rawWhileTyping(const QString& text, long long bound) const;
    std::optional<long long> positionOnApply(const QString& text, long long bound) const;

private:
    int top;
    int floor;
};

// An editor of a video level in percent whose raw value is 1023 minus the
// slider position (knee and white level).
class VideoLevelWidget : public LevelWidget
{
    Q_OBJECT
protected:
    VideoLevelWidget(QuarnSdiGui* panel, const char* mnemonic, int lowestPosition, long long largestRaw);

    int positionOf(long long raw) const override;
    long long rawOf(int position) const override;
    QString textOf(int position) const override;
    std::optional<Typed> typedWhileEditing(const QString& text) const override;
    std::optional<Typed> typedOnApply(const QString& text) const override;
    bool rewritesTextAfterApply() const override { return true; }

private:
    VideoLevelScale scale() const;

    long long largestRaw;
};
