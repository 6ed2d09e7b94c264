#pragma once

#include "camera_control/quarn_sdi_gui/level_widget.h"

// The external sync shift ("sys") of the Sync page. Cameras that are neither
// SDI nor "CC" models take a 24-bit shift from firmware version 13 on (the
// wide form, -8388607 to 8388607, six hex digits); every other camera a
// 13-bit one (-4095 to 4095, four digits). The raw value is the shift plus
// 1 - minimum. Only a changed value is sent, under the wait cursor.
class SyncShiftWidget : public LevelWidget
{
    Q_OBJECT
public:
    explicit SyncShiftWidget(QuarnSdiGui* panel);

protected:
    QuarnCommon::SettingRange& field() const override;
    int digits() const override;
    int positionOf(long long raw) const override;
    long long rawOf(int position) const override;
    QString textOf(int position) const override { return QString::number(position); }
    std::optional<Typed> typedWhileEditing(const QString& text) const override;
    bool applyOffered(const QString& text) const override;
    void prepareRange() override;
    bool sendsOnlyChanges() const override { return true; }

private:
    int minimum = 0;
    int maximum = 0;
};
