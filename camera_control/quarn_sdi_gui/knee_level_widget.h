#pragma once

#include "camera_control/quarn_sdi_gui/level_widget.h"

// The knee level ("knl", raw 0 to 511) of the Output page, shown as percent
// of the video level. Typing reaches the same raw range as the slider and
// the buttons.
class KneeLevelWidget : public VideoLevelWidget
{
    Q_OBJECT
public:
    explicit KneeLevelWidget(QuarnSdiGui* panel);

protected:
    QuarnCommon::SettingRange& field() const override;
    int digits() const override { return 3; }
};
