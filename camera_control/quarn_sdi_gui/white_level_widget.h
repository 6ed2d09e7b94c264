#pragma once

#include "camera_control/quarn_sdi_gui/level_widget.h"

// The white output clipping level ("wht", raw 0 to 128) of the Output page,
// shown as percent of the video level.
class WhiteLevelWidget : public VideoLevelWidget
{
    Q_OBJECT
public:
    explicit WhiteLevelWidget(QuarnSdiGui* panel);

protected:
    QuarnCommon::SettingRange& field() const override;
    int digits() const override { return 2; }
};
