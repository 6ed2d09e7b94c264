// The control panel's page actions: each turns a user action into a camera
// command, stores the acknowledged value in the settings record or reads the
// camera again, and reports the profile actions in a message box.

#include "Common/gui/wait_cursor.h"
#include "camera_control/quarn_sdi_gui/exposure_widget.h"
#include "camera_control/quarn_sdi_gui/gain_widget.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"
#include "camera_control/quarn_sdi_gui/ranged_value_widget.h"
#include "quarn_common/quarn_models.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QMessageBox>

namespace {

const char* const factoryDefaultName = "Factory Default Profile";
constexpr int kFactoryDefaultProfile = 15;
constexpr int kProfiles = 8;

QString quoted(const QString& name)
{
    return "\"" + name + "\"";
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
// Exp/Gain page

namespace {

QString hexArgument(int value, int digits)
{
    return QString("%1").arg(value, digits, 16, QChar('0'));
}

// The item data of `combo` at `index`, or at position 0 when there is none; 0 without items.
int comboData(QComboBox* combo, int index)
{
    if (combo->count() == 0)
        return 0;
    return combo->itemData(index < 0 ? 0 : index).toInt();
}

} // namespace

// The exposure mode, unit, HDR mode and auto mode change which rows the page
// shows: whatever the camera answered, the page is read and laid out again.
void QuarnSdiGui::changeExposureLayout(const QString& command)
{
    sendCommand(command, nullptr, true);
    updateAll(true);
    emit sigControlWidgetChanged();
}

// Sends "mnemonic value" unless the record holds the value already; stores it
// when acknowledged, reads the camera again when not.
void QuarnSdiGui::sendExposureGainValue(const char* mnemonic, int value, int digits,
                                        QuarnCommon::SettingRange& field)
{
    if (value == field.value)
        return;
    if (sendCommand(QString("%1 %2").arg(mnemonic, hexArgument(value, digits)), nullptr, true))
        field.value = value;
    else
        updateAll(true);
}

void QuarnSdiGui::onButtonClicked_ExposureMode(int id)
{
    const int mode = id == 0 ? 0 : comboData(autoModeCombo, autoModeCombo->currentIndex());
    changeExposureLayout("aex " + hexArgument(mode, 1));
}

void QuarnSdiGui::onActivated_AutoMode(int)
{
    changeExposureLayout("aex " + hexArgument(comboData(autoModeCombo, autoModeCombo->currentIndex()), 1));
}

void QuarnSdiGui::onButtonClicked_ExposureUnit(int id)
{
    if (static_cast<unsigned>(id) == settings.exd)
        return;
    changeExposureLayout("exd " + hexArgument(id, 1));
}

void QuarnSdiGui::onActivated_HdrMode(int index)
{
    QComboBox* combo = fixedHdrCombo->isVisible() ? fixedHdrCombo : autoHdrCombo;
    changeExposureLayout("hdr " + hexArgument(static_cast<int>(combo->itemData(index).toUInt()), 1));
}

void QuarnSdiGui::onChanged_HdrKnee(int value)
{
    sendExposureGainValue("pv2", value, 2, settings.pv2);
}

void QuarnSdiGui::onActivated_AutoProtect(int index)
{
    const unsigned protect = autoProtectCombo->itemData(index).toUInt();
    if (protect == settings.aep)
        return;
    if (sendCommand("aep " + hexArgument(static_cast<int>(protect), 1), nullptr, true))
        settings.aep = protect;
    else
        updateAll(true);
}

void QuarnSdiGui::onChanged_AutoTarget(int value)
{
    sendExposureGainValue("aet", value, 3, settings.aet);
}

void QuarnSdiGui::onButtonClicked_AutoArea(int id)
{
    if (id == settings.aea.value)
        return;
    if (!sendCommand("aea " + hexArgument(id, 1), nullptr, true)) {
        updateAll(true);
        return;
    }
    settings.aea.value = id;
    for (QWidget* w : {static_cast<QWidget*>(zoneXWidget), static_cast<QWidget*>(zoneYWidget),
                       static_cast<QWidget*>(zoneCenterButton)})
        w->setEnabled(id == 0);
}

void QuarnSdiGui::onChanged_AutoSpeed(int value)
{
    sendExposureGainValue("aes", value, 1, settings.aes);
}

void QuarnSdiGui::onClicked_AutoZoneXPos(int value)
{
    sendExposureGainValue("zpx", value, 2, settings.zpx);
}

void QuarnSdiGui::onClicked_AutoZoneYPos(int value)
{
    sendExposureGainValue("zpy", value, 2, settings.zpy);
}

void QuarnSdiGui::onClicked_AutoZoneCenter()
{
    sendCommand("zpc", nullptr, true);
    updateAll(true);
}

void QuarnSdiGui::onClicked_AnalogGain(int id)
{
    sendExposureGainValue(QuarnCommon::is4KModel(settings.model) ? "iso" : "agn", id, 1, settings.agn);
}

void QuarnSdiGui::onChanged_AutoMinAperuture(int value)
{
    if (value == settings.aan.value)
        return;
    if (!sendCommand("aan " + hexArgument(value, 2), nullptr, true)) {
        updateAll(true);
        return;
    }
    settings.aan.value = value;
    if (readBackRange("aax", settings.aax))
        maxApertureWidget->setRange(settings.aax);
}

void QuarnSdiGui::onChanged_AutoMaxAperuture(int value)
{
    if (value == settings.aax.value)
        return;
    if (!sendCommand("aax " + hexArgument(value, 2), nullptr, true)) {
        updateAll(true);
        return;
    }
    settings.aax.value = value;
    if (readBackRange("aan", settings.aan))
        minApertureWidget->setRange(settings.aan);
}

void QuarnSdiGui::onChanged_FixedExposure2()
{
    if (readBackRange("ex2", settings.ex2))
        secondExposureWidget->updateFromSettings();
}

void QuarnSdiGui::onChanged_AutoExpMinExp(int)
{
    if (readBackRange("amx", settings.amx))
        maxExposureWidget->updateFromSettings();
}

void QuarnSdiGui::onChanged_AutoExpMaxExp(int)
{
    if (readBackRange("amn", settings.amn))
        minExposureWidget->updateFromSettings();
}

void QuarnSdiGui::onChanged_AutoExpMinGain(int)
{
    if (readBackRange("adx", settings.adx))
        maxGainWidget->updateFromSettings();
}

void QuarnSdiGui::onChanged_AutoExpMaxGain(int)
{
    if (readBackRange("adn", settings.adn))
        minGainWidget->updateFromSettings();
}
