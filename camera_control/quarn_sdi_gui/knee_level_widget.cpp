/*
 * Knee level editor on the record's knl value; slider 512 to 1023 means raw 511 to 0.
 */
#include "camera_control/quarn_sdi_gui/knee_level_widget.h"

#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"

KneeLevelWidget::KneeLevelWidget(QuarnSdiGui* panel) : VideoLevelWidget(panel, "knl", 512, 511) {}

QuarnCommon::SettingRange& KneeLevelWidget::field() const
{
    return panel->getSettings().knl;
}
