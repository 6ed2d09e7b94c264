// The page actions of the control panel: each turns a control's change into
// one camera command, stores what the camera acknowledged in the settings
// record, and gives the rows with which the refresh shows its page.

#include "Common/common/general_exception.h"
#include "Common/gui/wait_cursor.h"
#include "camera_control/quarn_sdi_gui/color_matrix.h"
#include "camera_control/quarn_sdi_gui/color_offsets.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"
#include "camera_control/quarn_sdi_gui/ranged_value_widget.h"
#include "quarn_common/quarn_models.h"

#include <QComboBox>
#include <QGroupBox>

#include <chrono>
#include <thread>

namespace {

// Sends a setting's new value; when the camera does not take it, everything
// is read again so that the controls show the camera's values.
bool sendOrRefresh(QuarnSdiGui& panel, const QString& command)
{
    if (panel.sendCommand(command, nullptr, true))
        return true;
    panel.updateAll(true);
    return false;
}

QString hexArgument(unsigned value, int digits)
{
    return QString("%1").arg(value, digits, 16, QChar('0'));
}

} // namespace

// ---------------------------------------------------------------------------
// Color page

void QuarnSdiGui::onChanged_ColorSaturation(int value)
{
    if (value == settings.sat.value)
        return;
    if (sendOrRefresh(*this, "sat " + hexArgument(static_cast<unsigned>(value), 2)))
        settings.sat.value = value;
}

void QuarnSdiGui::onActivated_ColorScheme(int index)
{
    const unsigned itu = colorSchemeCombo->itemData(index).toUInt();
    if (itu == settings.itu)
        return;
    if (sendOrRefresh(*this, "itu " + hexArgument(itu, 1)))
        settings.itu = itu;
}

void QuarnSdiGui::onChanged_ColorMatrix(unsigned int index, unsigned int raw)
{
    const char* key = colorMatrixKey(index);
    const int at = static_cast<int>(index);
    if (!key || static_cast<unsigned>(settings.colorMatrix[at]) == raw)
        return;
    const int digits = QuarnCommon::is4KModel(settings.model) ? 4 : 3;
    if (sendOrRefresh(*this, QString(key) + " " + hexArgument(raw, digits)))
        settings.colorMatrix[at] = static_cast<int>(raw);
}

void QuarnSdiGui::onChanged_ColorOffsets(unsigned int index, unsigned int raw)
{
    const char* key = colorOffsetKey(index, QuarnCommon::is4KModel(settings.model));
    const int at = static_cast<int>(index);
    if (!key || static_cast<unsigned>(settings.colorOffsets[at]) == raw)
        return;
    if (sendOrRefresh(*this, QString(key) + " " + hexArgument(raw, 3)))
        settings.colorOffsets[at] = static_cast<int>(raw);
}

void QuarnSdiGui::setTrackingAwb(bool on)
{
    if (sendCommand(on ? "twb 1" : "twb 0", nullptr, true))
        settings.twb = on;
}

void QuarnSdiGui::setTrackingAwbSpeed(int speed)
{
    // The one setting the camera takes in decimal.
    if (sendCommand(QString("tws %1").arg(speed), nullptr, true))
        settings.tws.value = speed;
}

void QuarnSdiGui::setFactoryColorMatrix(int preset)
{
    if (preset != 0 && preset != 1)
        return;
    if (!sendCommand(QString("fcm %1").arg(preset), nullptr, true))
        return;
    try {
        // The preset replaces the offsets as well: a record that kept the
        // old ones would take a later offset equal to them for no change.
        readColorSettings();
        if (showsColorOffsets())
            readColorOffsets();
        readSaturation();
        colorMatrixWidget->updateFromSettings(settings);
    } catch (const Common::GeneralException&) {
        // The failed query is in the log; a full read shows the camera's real state.
        updateAll(true);
    }
}

void QuarnSdiGui::autoWhiteBalance()
{
    WaitCursor wait(Qt::WaitCursor);
    if (!sendCommand("awb", nullptr, true))
        return;
    // The camera acknowledges at once and balances afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    try {
        readColorSettings();
        colorMatrixWidget->updateFromSettings(settings);
    } catch (const Common::GeneralException&) {
        updateAll(true);
    }
}

bool QuarnSdiGui::showsColorOffsets() const
{
    return !(QuarnCommon::is4KModel(settings.model) && settings.firmwareVersion < 3);
}

void QuarnSdiGui::updateColorPage()
{
    const bool is4K = QuarnCommon::is4KModel(settings.model);
    colorOffsetsGroup->setVisible(showsColorOffsets());
    colorSchemeGroup->setVisible(is4K);
    colorMatrixWidget->updateFromSettings(settings);
    if (showsColorOffsets())
        colorOffsetsWidget->updateFromSettings(settings.colorOffsets);
    colorSaturationWidget->setRange(settings.sat);
    colorSchemeCombo->setCurrentIndex(colorSchemeCombo->findData(static_cast<int>(settings.itu)));
}
