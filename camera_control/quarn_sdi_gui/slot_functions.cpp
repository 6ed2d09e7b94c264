// The control panel's page actions: each turns a user action into a camera
// command, stores the acknowledged value in the settings record or reads the
// camera again, and reports the profile actions in a message box.

#include "Common/common/general_exception.h"
#include "Common/gui/wait_cursor.h"
#include "camera_control/quarn_sdi_gui/color_matrix.h"
#include "camera_control/quarn_sdi_gui/color_offsets.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"
#include "camera_control/quarn_sdi_gui/ranged_value_widget.h"
#include "quarn_common/quarn_models.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QMessageBox>

#include <chrono>
#include <thread>

namespace {

const char* const factoryDefaultName = "Factory Default Profile";
constexpr int kFactoryDefaultProfile = 15;
constexpr int kProfiles = 8;

QString quoted(const QString& name)
{
    return "\"" + name + "\"";
}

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

void QuarnSdiGui::showInformation(const QString& text)
{
    // Profile names come from the camera: shown as written, never as markup.
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QuarnSdiGui::onClicked_PowerUpProfile()
{
    QString message;
    {
        WaitCursor wait(Qt::WaitCursor);
        const int position = powerUpProfileCombo->currentIndex();
        // Only a listed position names a profile: anything else would send "pup -1".
        if (position < 0 || position > kProfiles)
            return;
        const int profile = position == 0 ? kFactoryDefaultProfile : position;
        if (!sendCommand(QString("pup %1").arg(profile, 1, 16), nullptr, true)) {
            updateAll(true);
            return;
        }
        settings.pupFactoryDefault = profile == kFactoryDefaultProfile;
        settings.pup = static_cast<std::uint32_t>(profile);
        const QString name = profile == kFactoryDefaultProfile ? QString(factoryDefaultName)
                                                               : settings.profileNames.value(profile - 1);
        message = "Power up profile set to " + quoted(name);
    }
    showInformation(message);
}

void QuarnSdiGui::onClicked_LoadProfile()
{
    QString message;
    {
        WaitCursor wait(Qt::WaitCursor);
        const int position = loadProfileCombo->currentIndex();
        if (position < 0 || position > kProfiles)
            return;
        const bool loaded = sendCommand(
            position == 0 ? QString("fac") : QString("lod %1").arg(position, 1, 16), nullptr, true);
        const QString name =
            position == 0 ? QString(factoryDefaultName) : settings.profileNames.value(position - 1);
        updateAll(true);
        if (!loaded)
            return;
        message = "Current settings loaded from " + quoted(name) + " profile";
    }
    showInformation(message);
}

void QuarnSdiGui::onClicked_SaveProfile()
{
    QString message;
    {
        WaitCursor wait(Qt::WaitCursor);
        const int position = saveProfileCombo->currentIndex();
        if (position < 0 || position >= kProfiles)
            return;
        if (!sendCommand(QString("sav %1").arg(position + 1, 1, 16), nullptr, true)) {
            updateAll(true);
            return;
        }
        message = "Current settings saved to " + quoted(settings.profileNames.value(position)) + " profile";
    }
    showInformation(message);
}

void QuarnSdiGui::onClicked_RenameProfile()
{
    const int position = renameProfileCombo->currentIndex();
    if (position < 0 || position >= settings.profileNames.size())
        return;
    const QString oldName = renameProfileCombo->currentText();
    bool ok = false;
    const QString newName =
        QInputDialog::getText(this, QApplication::applicationName(),
                              "Please enter a new name for the profile", QLineEdit::Normal, oldName, &ok);
    if (!ok || newName.isEmpty() || newName == oldName)
        return;
    QString message;
    {
        WaitCursor wait(Qt::WaitCursor);
        if (writeProfileName(position + 1, newName)) {
            powerUpProfileCombo->setItemText(position + 1, newName);
            loadProfileCombo->setItemText(position + 1, newName);
            saveProfileCombo->setItemText(position, newName);
            renameProfileCombo->setItemText(position, newName);
            settings.profileNames[position] = newName;
            message = "Profile " + quoted(oldName) + " renamed to " + quoted(newName);
        } else {
            message = "Profile rename failed!";
        }
    }
    showInformation(message);
}

void QuarnSdiGui::onActivated_Format(int index)
{
    const unsigned format = formatCombo->itemData(index).toUInt();
    if (format == settings.vid)
        return;
    QCoreApplication::processEvents();
    WaitCursor wait(Qt::WaitCursor);
    sendCommand(QString("vid %1").arg(format, 2, 16, QChar('0')), nullptr, true);
    updateAll(true);
}

void QuarnSdiGui::switchOutput(const char* mnemonic, bool QuarnCommon::SdiSettings::*field, int state)
{
    WaitCursor wait(Qt::WaitCursor);
    const bool on = state == Qt::Checked;
    if (on == settings.*field)
        return;
    if (sendCommand(QString("%1 %2").arg(mnemonic, on ? "1" : "0"), nullptr, true))
        settings.*field = on;
    else
        updateAll(true);
}

void QuarnSdiGui::onStateChanged_Raw(int state)
{
    switchOutput("raw", &QuarnCommon::SdiSettings::raw, state);
}

void QuarnSdiGui::onStateChanged_Interleave(int state)
{
    switchOutput("pin", &QuarnCommon::SdiSettings::pin, state);
}

void QuarnSdiGui::onClicked_ResetCamera()
{
    setEnabled(false);
    QCoreApplication::processEvents();
    {
        WaitCursor wait(Qt::WaitCursor);
        sendCommand("rst", nullptr, true);
        updateAll(true);
        setEnabled(true);
    }
}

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
