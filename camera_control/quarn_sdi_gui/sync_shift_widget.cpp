/*
 * Converts the sync shift between the camera's raw value, the slider position and typed text.
 * prepareRange fills the symmetric minimum and maximum and hands them to the slider; every other
 * method reads those two fields, which stay 0 until it runs.
 */
#include "camera_control/quarn_sdi_gui/sync_shift_widget.h"

#include "camera_control/quarn_sdi_gui/editor_row.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"
#include "quarn_common/quarn_models.h"

#include <QSlider>

#include <algorithm>

namespace {

constexpr int kNarrowLimit = 4095;
constexpr int kWideLimit = 8388607;
constexpr unsigned kWideFirmware = 13;

} // namespace

SyncShiftWidget::SyncShiftWidget(QuarnSdiGui* panel) : LevelWidget(panel, "sys") {}

QuarnCommon::SettingRange& SyncShiftWidget::field() const
{
    return panel->getSettings().sys;
}

int SyncShiftWidget::digits() const
{
    // Shows six digits for the wide range; any other maximum, including the 0 before prepareRange
    // runs, shows four.
    return maximum == kWideLimit ? 6 : 4;
}

// This is the inverse of rawOf. On the narrow range (minimum -4095), raw 1 gives -4095, raw 4096
// gives 0 and raw 8191 gives 4095.
int SyncShiftWidget::positionOf(long long raw) const
{
    // A camera's value beyond the range shows at the range's end.
    return static_cast<int>(std::clamp<long long>(raw + minimum - 1, minimum, maximum));
}

// On the narrow range, position 0 gives 0 + 1 + 4095 = 4096, and position 4095 gives 8191.
long long SyncShiftWidget::rawOf(int position) const
{
    return static_cast<long long>(position) + 1 - minimum;
}

void SyncShiftWidget::prepareRange()
{
    const QuarnCommon::SdiSettings& settings = panel->getSettings();
    const bool wide =
        settings.firmwareVersion >= kWideFirmware && !QuarnCommon::isSdiOrCcModel(settings.model);
    maximum = wide ? kWideLimit : kNarrowLimit;
    // The range is symmetric about zero, so a shift of 0 sits at the slider's middle.
    minimum = -maximum;
    slider->setRange(minimum, maximum);
}

std::optional<LevelWidget::Typed> SyncShiftWidget::typedWhileEditing(const QString& text) const
{
    const std::optional<long long> n = typedInteger(text);
    // Text that is not an integer, or is out of range, gives no value; the range check comes
    // first, so the cast to int only sees values within ±maximum.
    if (!n || *n < minimum || *n > maximum)
        return std::nullopt;
    return Typed{rawOf(static_cast<int>(*n)), *n};
}

bool SyncShiftWidget::applyOffered(const QString& text) const
{
    // Offered for any typed value other than the stored one, valid or not:
    // Apply then shows why an invalid one is refused.
    const std::optional<long long> n = typedInteger(text);
    // Out-of-range text returns true before rawOf is reached, so only in-range values are narrowed
    // to int and compared with the stored raw value.
    return !n || *n < minimum || *n > maximum || rawOf(static_cast<int>(*n)) != field().value;
}
