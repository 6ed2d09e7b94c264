/*
 * Declares the black-level widget, whose slider position, raw value and shown text are one and the
 * same number.
 */
#pragma once

#include "camera_control/quarn_sdi_gui/level_widget.h"

// The sensor black level ("bbl", 1 to 255) of the Advanced page.
class BlackLevelWidget : public LevelWidget
{
    Q_OBJECT
public:
    explicit BlackLevelWidget(QuarnSdiGui* panel);

protected:
    QuarnCommon::SettingRange& field() const override;
    int digits() const override { return 2; }
    // No scaling in either direction: position 37 is raw 37 and shows as "37".
    int positionOf(long long raw) const override { return static_cast<int>(raw); }
    long long rawOf(int position) const override { return position; }
    QString textOf(int position) const override { return QString::number(position); }
    std::optional<Typed> typedWhileEditing(const QString& text) const override;
};
