/*
 * Binds a VideoLevelWidget to the panel's stored "wht" setting, shown with two digits.
 */
#include "camera_control/quarn_sdi_gui/white_level_widget.h"

#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"

WhiteLevelWidget::WhiteLevelWidget(QuarnSdiGui* panel) : VideoLevelWidget(panel, "wht", 895, 128) {}

QuarnCommon::SettingRange& WhiteLevelWidget::field() const
{
    return panel->getSettings().wht;
}
