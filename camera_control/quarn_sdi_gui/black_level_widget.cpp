/*
 * Fills in the LevelWidget hooks for the sensor black level: a slider from 1 to 255, the panel's
 * "bbl" setting as its field, and typed text accepted only as an integer in that span.
 */
#include "camera_control/quarn_sdi_gui/black_level_widget.h"

#include "camera_control/quarn_sdi_gui/editor_row.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"

#include <QSlider>

namespace {

constexpr int kLowest = 1;
constexpr int kHighest = 255;

} // namespace

BlackLevelWidget::BlackLevelWidget(QuarnSdiGui* panel) : LevelWidget(panel, "bbl")
{
    slider->setRange(kLowest, kHighest);
}

QuarnCommon::SettingRange& BlackLevelWidget::field() const
{
    return panel->getSettings().bbl;
}

std::optional<LevelWidget::Typed> BlackLevelWidget::typedWhileEditing(const QString& text) const
{
    const std::optional<long long> n = typedInteger(text);
    // Text that is not an integer, or lies outside 1..255 such as "0" or "256", is refused; an
    // accepted number is both parts of Typed unchanged.
    if (!n || *n < kLowest || *n > kHighest)
        return std::nullopt;
    return Typed{*n, *n};
}
