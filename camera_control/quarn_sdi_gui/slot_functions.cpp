// The control panel's page actions: each turns a user action into a camera
// command, stores the acknowledged value in the settings record or reads the
// camera again, and reports the profile actions in a message box.

#include "Common/gui/wait_cursor.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"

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
