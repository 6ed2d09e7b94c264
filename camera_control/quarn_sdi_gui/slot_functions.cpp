// The control panel's page actions: each turns a user action into a camera
// command, stores the acknowledged value in the settings record or reads the
// camera again, and reports the profile actions in a message box.

#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "Common/common/system.h"
#include "Common/gui/wait_cursor.h"
#include "camera_control/quarn_sdi_gui/black_level_widget.h"
#include "camera_control/quarn_sdi_gui/color_matrix.h"
#include "camera_control/quarn_sdi_gui/color_offsets.h"
#include "camera_control/quarn_sdi_gui/exposure_widget.h"
#include "camera_control/quarn_sdi_gui/gain_widget.h"
#include "camera_control/quarn_sdi_gui/knee_level_widget.h"
#include "camera_control/quarn_sdi_gui/lens_control.h"
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"
#include "camera_control/quarn_sdi_gui/ranged_value_widget.h"
#include "camera_control/quarn_sdi_gui/sync_shift_widget.h"
#include "camera_control/quarn_sdi_gui/white_level_widget.h"
#include "quarn_common/eeprom_access.h"
#include "quarn_common/flash_access.h"
#include "quarn_common/quarn_common.h"
#include "quarn_common/quarn_models.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Shown for the factory entry, which sits at position 0 of the power-up and load lists.
const char* const factoryDefaultName = "Factory Default Profile";
// Profile number the camera takes for factory default in "pup"; formatted as one hex digit it is
// sent as "pup f".
constexpr int kFactoryDefaultProfile = 15;
// Number of user profiles. The power-up and load lists hold the factory entry at position 0 and
// profiles 1 to 8 at positions 1 to 8; the save list holds only the user profiles, at positions 0
// to 7.
constexpr int kProfiles = 8;

QString quoted(const QString& name)
{
    return "\"" + name + "\"";
}

// Sends a setting's new value; when the camera does not take it, everything
// is read again so that the controls show the camera's values.
bool sendOrRefresh(QuarnSdiGui& panel, const QString& command)
{
    // True only when the camera acknowledged; on false the full re-read has already run, so
    // callers only have to skip storing the value.
    if (panel.sendCommand(command, nullptr, true))
        return true;
    panel.updateAll(true);
    return false;
}

QString hexArgument(unsigned value, int digits)
{
    // Lower-case hex padded with zeros to at least `digits`: 10 with 2 digits gives "0a"; a value
    // needing more digits keeps them all.
    return QString("%1").arg(value, digits, 16, QChar('0'));
}

} // namespace

void QuarnSdiGui::showInformation(const QString& text)
{
    // Profile names come from the camera: shown as written, never as markup.
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text, QMessageBox::Ok, this);
    // Plain text, so a name holding markup characters is shown literally.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QuarnSdiGui::onClicked_PowerUpProfile()
{
    // The message is built inside the block so the wait cursor is gone before the modal box
    // appears.
    QString message;
    {
        WaitCursor wait(Qt::WaitCursor);
        const int position = powerUpProfileCombo->currentIndex();
        // Only a listed position names a profile: anything else would send "pup -1".
        if (position < 0 || position > kProfiles)
            return;
        // Position 0 selects the factory profile, sent as "pup f"; position 3 sends "pup 3".
        const int profile = position == 0 ? kFactoryDefaultProfile : position;
        if (!sendCommand(QString("pup %1").arg(profile, 1, 16), nullptr, true)) {
            updateAll(true);
            return;
        }
        // The record changes only after the camera acknowledged; a refusal re-reads everything
        // instead.
        settings.pupFactoryDefault = profile == kFactoryDefaultProfile;
        settings.pup = static_cast<std::uint32_t>(profile);
        // User profile n is entry n-1 of the name list; value() gives an empty name when the list
        // is shorter.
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
        // The factory entry has its own command, "fac"; positions 1 to 8 become "lod 1" to "lod
        // 8".
        const bool loaded = sendCommand(
            position == 0 ? QString("fac") : QString("lod %1").arg(position, 1, 16), nullptr, true);
        // Taken before the re-read, so the message names the profile as listed when it was chosen.
        const QString name =
            position == 0 ? QString(factoryDefaultName) : settings.profileNames.value(position - 1);
        // Loading changes every setting, so everything is read again whether or not the camera
        // took the command.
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
        // The save list has no factory entry: positions 0 to 7 send "sav 1" to "sav 8", and the
        // bound is exclusive.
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
    // Bounded by the record's name list, which the rename below indexes directly.
    if (position < 0 || position >= settings.profileNames.size())
        return;
    const QString oldName = renameProfileCombo->currentText();
    bool ok = false;
    const QString newName =
        QInputDialog::getText(this, QApplication::applicationName(),
                              "Please enter a new name for the profile", QLineEdit::Normal, oldName, &ok);
    // Cancelled, cleared or unchanged input sends nothing.
    if (!ok || newName.isEmpty() || newName == oldName)
        return;
    QString message;
    {
        WaitCursor wait(Qt::WaitCursor);
        // Profiles are numbered from 1 on the camera, so position 0 writes profile 1.
        if (writeProfileName(position + 1, newName)) {
            // The power-up and load lists carry the factory entry first, so the same profile sits
            // one row lower there than in the save and rename lists.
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
    // The item data holds the camera's format code; a choice equal to the recorded one sends
    // nothing.
    const unsigned format = formatCombo->itemData(index).toUInt();
    if (format == settings.vid)
        return;
    // Pending events run before the blocking command and full re-read that follow.
    QCoreApplication::processEvents();
    WaitCursor wait(Qt::WaitCursor);
    // The code goes out as two hex digits: data 5 sends "vid 05". Everything is read again
    // afterwards, whether or not the camera took it.
    sendCommand(QString("vid %1").arg(format, 2, 16, QChar('0')), nullptr, true);
    updateAll(true);
}

void QuarnSdiGui::switchOutput(const char* mnemonic, bool QuarnCommon::SdiSettings::*field, int state)
{
    WaitCursor wait(Qt::WaitCursor);
    const bool on = state == Qt::Checked;
    // A state equal to the record's sends nothing.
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
    // The whole panel is disabled and pending events run, so the disabled look is painted before
    // the blocking reset and re-read.
    setEnabled(false);
    QCoreApplication::processEvents();
    {
        WaitCursor wait(Qt::WaitCursor);
        sendCommand("rst", nullptr, true);
        updateAll(true);
        // Enabled again only after the re-read, so no control is used while the record is
        // refilled.
        setEnabled(true);
    }
}

// ---------------------------------------------------------------------------
// Color page

void QuarnSdiGui::onChanged_ColorSaturation(int value)
{
    if (value == settings.sat.value)
        return;
    // Two hex digits: 128 sends "sat 80". The record takes the value only on acknowledgement.
    if (sendOrRefresh(*this, "sat " + hexArgument(static_cast<unsigned>(value), 2)))
        settings.sat.value = value;
}

void QuarnSdiGui::onActivated_ColorScheme(int index)
{
    const unsigned itu = colorSchemeCombo->itemData(index).toUInt();
    if (itu == settings.itu)
        return;
    // The scheme goes out as one hex digit taken from the item data.
    if (sendOrRefresh(*this, "itu " + hexArgument(itu, 1)))
        settings.itu = itu;
}

void QuarnSdiGui::onChanged_ColorMatrix(unsigned int index, unsigned int raw)
{
    const char* key = colorMatrixKey(index);
    const int at = static_cast<int>(index);
    // An index without a command name sends nothing; neither does a raw value equal to the
    // recorded one.
    if (!key || static_cast<unsigned>(settings.colorMatrix[at]) == raw)
        return;
    // 4K models take four hex digits, others three: raw 0x100 goes out as "0100" or "100".
    const int digits = QuarnCommon::is4KModel(settings.model) ? 4 : 3;
    if (sendOrRefresh(*this, QString(key) + " " + hexArgument(raw, digits)))
        settings.colorMatrix[at] = static_cast<int>(raw);
}

void QuarnSdiGui::onChanged_ColorOffsets(unsigned int index, unsigned int raw)
{
    // The offset command names depend on whether the model is 4K.
    const char* key = colorOffsetKey(index, QuarnCommon::is4KModel(settings.model));
    const int at = static_cast<int>(index);
    if (!key || static_cast<unsigned>(settings.colorOffsets[at]) == raw)
        return;
    if (sendOrRefresh(*this, QString(key) + " " + hexArgument(raw, 3)))
        settings.colorOffsets[at] = static_cast<int>(raw);
}

void QuarnSdiGui::setTrackingAwb(bool on)
{
    // No re-read on refusal: the record keeps its old state.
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
    // Only presets 0 and 1 are sent; any other number does nothing.
    if (preset != 0 && preset != 1)
        return;
    if (!sendCommand(QString("fcm %1").arg(preset), nullptr, true))
        return;
    try {
        // The preset replaces the offsets as well: a record that kept the
        // old ones would take a later offset equal to them for no change.
        readColorSettings();
        // Offsets are read only where the page shows them.
        if (showsColorOffsets())
            readColorOffsets();
        readSaturation();
        // The matrix editor is redrawn from the record just refilled.
        colorMatrixWidget->updateFromSettings(settings);
    } catch (const Common::GeneralException&) {
        // The failed query is in the log; a full read shows the camera's real state.
        updateAll(true);
    }
}

void QuarnSdiGui::autoWhiteBalance()
{
    // The wait cursor stays up through the pause and the read-back.
    WaitCursor wait(Qt::WaitCursor);
    if (!sendCommand("awb", nullptr, true))
        return;
    // The camera acknowledges at once and balances afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    try {
        readColorSettings();
        // Only the matrix editor is redrawn; any failure in the read falls back to a full re-read.
        colorMatrixWidget->updateFromSettings(settings);
    } catch (const Common::GeneralException&) {
        updateAll(true);
    }
}

bool QuarnSdiGui::showsColorOffsets() const
{
    // Offsets are hidden only on 4K models with firmware below 3; every other model shows them.
    return !(QuarnCommon::is4KModel(settings.model) && settings.firmwareVersion < 3);
}

void QuarnSdiGui::updateColorPage()
{
    const bool is4K = QuarnCommon::is4KModel(settings.model);
    // Group visibility is set before the editors are filled, from the same model and firmware
    // tests used when reading.
    colorOffsetsGroup->setVisible(showsColorOffsets());
    colorSchemeGroup->setVisible(is4K);
    colorMatrixWidget->updateFromSettings(settings);
    if (showsColorOffsets())
        colorOffsetsWidget->updateFromSettings(settings.colorOffsets);
    colorSaturationWidget->setRange(settings.sat);
    // findData gives -1 when the recorded scheme is not among the items, and the combo then shows
    // no selection.
    colorSchemeCombo->setCurrentIndex(colorSchemeCombo->findData(static_cast<int>(settings.itu)));
}

// ---------------------------------------------------------------------------
// Gamma/LUT and Output pages

using QuarnCommon::SdiSettings;
using QuarnCommon::SettingRange;

namespace {

// Indexed by the camera's value: entry n is full gamma value n.
const char* const fullGammaNames[] = {"Disabled", "1.25", "1.5", "1.75", "2", "2.2 (REC709)", "SLog"};
// Also indexed by value; 4K models list values 0 to 6 only.
const char* const blackGammaNames[] = {"Disabled", "1/2", "1/1.75", "1/1.5", "1/1.25",
                                       "1.25",     "1.5", "1.75",   "2"};
constexpr int kFullGamma4KGap[] = {4, 5}; // "2" and "2.2 (REC709)" are no 4K curves
constexpr int kBlackGammaOn4K = 7;        // the 4K models stop after "1.5"
constexpr unsigned kSharpnessFirmware = 14;
constexpr int kRawLuts = 4;
constexpr int kRgbLuts = 6;

void selectByData(QComboBox* combo, int value)
{
    // A value found in no item leaves the combo with no selection.
    combo->setCurrentIndex(combo->findData(value));
}

void refillLuts(QComboBox* combo, const QStringList& names, int selected)
{
    // Row 0 is "None", so row n is LUT n and the camera's LUT number is also the row to select.
    combo->clear();
    combo->addItem("None");
    combo->addItems(names);
    combo->setCurrentIndex(selected);
}

void setButtonsVisible(QButtonGroup& group, bool visible)
{
    for (QAbstractButton* button : group.buttons())
        button->setVisible(visible);
}

// Names in messages come from the camera: shown as written, never as markup.
void showCriticalText(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void QuarnSdiGui::refreshGammaLutPage(bool is4K)
{
    // Gamma controls are shown on every non-4K model and on 4K from firmware 2.
    const bool gammaShown = !is4K || settings.firmwareVersion >= 2;
    for (QWidget* widget : {static_cast<QWidget*>(fullGammaLabel), static_cast<QWidget*>(fullGammaCombo),
                            static_cast<QWidget*>(blackGammaLabel), static_cast<QWidget*>(blackGammaCombo),
                            static_cast<QWidget*>(blackGammaLevelLabel)})
        widget->setVisible(gammaShown);
    setButtonsVisible(*blackGammaLevelButtons, gammaShown);
    if (gammaShown) {
        fullGammaCombo->clear();
        // Each item keeps its camera value as data, so rows and values differ on 4K: "SLog" is
        // value 6 but sits in row 4 there.
        for (int value = 0; value < 7; ++value)
            if (!is4K || (value != kFullGamma4KGap[0] && value != kFullGamma4KGap[1]))
                fullGammaCombo->addItem(fullGammaNames[value], value);
        selectByData(fullGammaCombo, settings.fgm.value);
        blackGammaCombo->clear();
        // Nine black gamma values elsewhere, seven on 4K.
        for (int value = 0; value < (is4K ? kBlackGammaOn4K : 9); ++value)
            blackGammaCombo->addItem(blackGammaNames[value], value);
        selectByData(blackGammaCombo, settings.bgm.value);
        checkButtonById(blackGammaLevelButtons.get(), settings.bgl.value);
    }

    refillLuts(lutCombo, settings.lutNames, settings.lut.value);
    // Loading and renaming apply to user LUTs only, never to "None".
    loadLutButton->setEnabled(settings.lut.value != 0);
    renameLutButton->setEnabled(settings.lut.value != 0);
    // RGB LUTs exist only on 4K models from firmware 2.
    const bool rgbShown = is4K && settings.firmwareVersion >= 2;
    for (QWidget* widget :
         {static_cast<QWidget*>(rgbLutLabel), static_cast<QWidget*>(rgbLutCombo),
          static_cast<QWidget*>(loadRgbLutButton), static_cast<QWidget*>(renameRgbLutButton)})
        widget->setVisible(rgbShown);
    if (rgbShown) {
        refillLuts(rgbLutCombo, settings.rgbLutNames, settings.rgl.value);
        loadRgbLutButton->setEnabled(settings.rgl.value != 0);
        renameRgbLutButton->setEnabled(settings.rgl.value != 0);
    }
}

void QuarnSdiGui::refreshOutputPage()
{
    whiteLevelWidget->updateFromSettings();
    masterPedestalWidget->setRange(settings.blk);
    const unsigned firmware = settings.firmwareVersion;
    // The sharpness choice appears from firmware 14 on.
    sharpnessGroup->setVisible(firmware >= kSharpnessFirmware);
    if (firmware >= kSharpnessFirmware) {
        sharpnessCombo->clear();
        // From firmware 15 on the camera can soften too: 0 became "Soften", 1 "Off".
        const bool soften = firmware > kSharpnessFirmware;
        sharpnessCombo->addItem("Off", soften ? 1 : 0);
        if (soften)
            sharpnessCombo->addItem("Soften", 0);
        for (int n = 1; n <= 8; ++n)
            sharpnessCombo->addItem(QString("Sharpen %1").arg(n), soften ? n + 1 : n);
        selectByData(sharpnessCombo, settings.shp.value);
    }
    kneeLevelWidget->updateFromSettings();
    selectByData(kneeSlopeCombo, settings.kns.value);
    checkButtonById(overUnderShootButtons.get(), settings.ovr.value);
    checkButtonById(rangeCompressionButtons.get(), settings.ndr.value);
}

// True only when the value was sent and acknowledged. With `always` false a value equal to the
// record's sends nothing; a refusal re-reads everything. "blk" at 32 with two digits sends "blk
// 20".
bool QuarnSdiGui::sendSetting(const char* mnemonic, int digits, SettingRange SdiSettings::*field, int value,
                              bool always)
{
    if (!always && value == (settings.*field).value)
        return false;
    if (sendCommand(QString("%1 %2").arg(mnemonic).arg(value, digits, 16, QChar('0')), nullptr, true)) {
        (settings.*field).value = value;
        return true;
    }
    updateAll(true);
    return false;
}

void QuarnSdiGui::onActivated_FullGamma(int index)
{
    // Sent with `always` set: a full gamma choice goes out even when the record already holds it.
    sendSetting("fgm", 1, &SdiSettings::fgm, fullGammaCombo->itemData(index).toInt(), true);
}

void QuarnSdiGui::onActivated_BlackGamma(int index)
{
    sendSetting("bgm", 1, &SdiSettings::bgm, blackGammaCombo->itemData(index).toInt(), true);
}

void QuarnSdiGui::onButtonClicked_BlackGammaLevel(int id)
{
    sendSetting("bgl", 1, &SdiSettings::bgl, id, false);
}

void QuarnSdiGui::onActivated_Lut(int index)
{
    // The combo row is the LUT number; the buttons follow only an acknowledged choice, since a
    // refusal already re-read the page.
    if (sendSetting("lut", 1, &SdiSettings::lut, index, false)) {
        loadLutButton->setEnabled(index > 0);
        renameLutButton->setEnabled(index > 0);
    }
}

void QuarnSdiGui::onActivated_RgbLut(int index)
{
    if (sendSetting("rgl", 1, &SdiSettings::rgl, index, false)) {
        loadRgbLutButton->setEnabled(index > 0);
        renameRgbLutButton->setEnabled(index > 0);
    }
}

void QuarnSdiGui::onClicked_LoadLut()
{
    uploadLut(false);
}

void QuarnSdiGui::onClicked_LoadRgbLut()
{
    uploadLut(true);
}

// ---------------------------------------------------------------------------
// LUT upload

void QuarnSdiGui::setFileDialog(FileDialog dialog)
{
    fileDialog = std::move(dialog);
}

QString QuarnSdiGui::askFile(bool save, const QString& caption, const QString& folder, const QString& filter)
{
    if (save) {
        if (saveFileDialog)
            return saveFileDialog(this, caption, folder, filter);
        // The file dialogs here do not add the filter's suffix to a name
        // typed without one, as other systems' dialogs do; the saved file
        // would then be missing from the open dialog's list.
        QFileDialog dialog(this, caption, folder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The filter's suffix becomes the default: QFileInfo("*.cfg").suffix() is "cfg".
        dialog.setDefaultSuffix(QFileInfo(filter).suffix());
        // Empty when the dialog is cancelled; every caller treats an empty path as "do nothing".
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }
    if (fileDialog)
        return fileDialog(this, caption, folder, filter);
    // Opened read-only: choosing a file here never writes it.
    return QFileDialog::getOpenFileName(this, caption, folder, filter, nullptr, QFileDialog::ReadOnly);
}

QString QuarnSdiGui::chooseLutFile()
{
    return askFile(false, "Please choose a LUT file", QuarnCommon::getLutFolder(false), "*.lut");
}

namespace {

// Keeps the camera list and the control area disabled while an upload lets
// the event loop run, so that no other command reaches the camera in the
// middle of it; each widget gets its former state back however the upload
// ends.
class PanelLock
{
public:
    // Null entries are skipped; each other widget is recorded with its current state before it is
    // disabled.
    explicit PanelLock(std::initializer_list<QWidget*> widgets)
    {
        for (QWidget* widget : widgets)
            if (widget) {
                held.emplace_back(widget, widget->isEnabled());
                widget->setEnabled(false);
            }
    }
    ~PanelLock()
    {
        // Runs however the scope ends, an exception included, so the earlier states come back
        // before the error box.
        for (const auto& [widget, enabled] : held)
            widget->setEnabled(enabled);
    }
    PanelLock(const PanelLock&) = delete;
    PanelLock& operator=(const PanelLock&) = delete;

private:
    // Each widget with the enabled state it had when the lock was taken.
    std::vector<std::pair<QPointer<QWidget>, bool>> held;
};

} // namespace

void QuarnSdiGui::setBusy(bool on)
{
    // The flag is set before sigBusy goes out, so receivers that ask the panel see the new state.
    busy = on;
    emit sigBusy(on);
}

QString QuarnSdiGui::loadLutIntoEeprom(const QuarnCommon::CameraPort::Handle& target, const QString& path,
                                       int lut, bool rgb)
{
    // Only the 4K SDI family keeps its tables in the EEPROM; when the model
    // test and the camera class disagree, neither writer fits the camera.
    const QuarnCommon::CameraClass cameraClass = target->getCameraClass();
    // Both tests must agree; either one failing throws before anything is written.
    if (cameraClass != QuarnCommon::CameraClass::Sdi12M || !is4KCamera())
        COMMON_THROW(QString("The camera \"%1\" is not of the 4K SDI family its model name suggests: "
                             "the lookup table was not written")
                         .arg(target->getModelName()));
    const auto access = QuarnCommon::EEPROMAccess::create(target, cameraClass, statusBar);
    // The writer returns the table's name; an empty one counts as a failure and throws below.
    const QString name = rgb ? access->loadRgbLutFile(path, static_cast<unsigned>(lut))
                             : access->loadRawLutFile(path, static_cast<unsigned>(lut));
    if (name.isEmpty())
        COMMON_THROW(QString("The camera \"%1\" did not take the lookup table: no name was written")
                         .arg(target->getModelName()));
    return name;
}

void QuarnSdiGui::uploadLut(bool rgb)
{
    QComboBox* combo = rgb ? rgbLutCombo : lutCombo;
    const int lut = combo->currentIndex();
    // Raw LUTs are rows 1 to 4 and RGB LUTs 1 to 6; row 0 ("None") is never uploaded.
    if (lut < 1 || lut > (rgb ? kRgbLuts : kRawLuts) || !camera)
        return;
    const QString path = chooseLutFile();
    // The camera is checked again after the dialog, whose event loop may have closed it.
    if (path.isEmpty() || !camera)
        return;
    // Everything below, the reload included, goes to the camera the upload
    // started on, whatever the event loop does meanwhile.
    const QuarnCommon::CameraPort::Handle target = camera;

    QString name;
    QString warning;
    try {
        // Lock, busy flag and cursor unwind in reverse order (cursor, then busy off, then the
        // widgets' states back), also when an exception leaves the block.
        const PanelLock lock{cameraList, rescanButton, controlArea};
        setBusy(true);
        const auto idle = qScopeGuard([this] { setBusy(false); });
        WaitCursor wait(Qt::WaitCursor);
        // EEPROM path for RGB tables, 4K models or the matching camera class; the flash path
        // otherwise.
        if (rgb || is4KCamera() || target->getCameraClass() == QuarnCommon::CameraClass::Sdi12M) {
            name = loadLutIntoEeprom(target, path, lut, rgb);
        } else {
            const auto table = QuarnCommon::readLutFile(path, &name);
            // The name commands follow the table: a name they cannot take is
            // refused before any page is written, as in the EEPROM uploads.
            QuarnCommon::requireShowableName(name, kLongestName, "Lut ", static_cast<quint32>(lut));
            const auto flash = QuarnCommon::FlashAccess::create(target, settings.model, settings.serialNumber,
                                                                settings.firmwareVersion, nullptr);
            // The file's bytes are handed to the flash writer as 16-bit words.
            flash->writeLut(static_cast<unsigned>(lut), reinterpret_cast<const quint16*>(table->data()));
            if (!writeLutName(lut, name))
                COMMON_THROW(QStringLiteral("LUT updated but the LUT name was not updated"));
        }
        // The record and combo change only if the panel still shows the camera the upload went to.
        if (camera == target) {
            QStringList& names = rgb ? settings.rgbLutNames : settings.lutNames;
            // Padding makes entry lut-1 exist: with two names and LUT 4, two empty names are added
            // and then entry 3 is set.
            while (names.size() < lut)
                names << QString();
            names[lut - 1] = name;
            combo->setItemText(lut, name);
        }
        // Selecting the LUT again makes the camera use the new table; a refusal becomes a warning,
        // since the table is already written.
        if (!sendCommandTo(target, QString("%1 %2").arg(rgb ? "rgl" : "lut").arg(lut, 1, 16, QChar('0')),
                           nullptr, true))
            warning = rgb ? "Lut was not re-loaded" : "Lut not re-loaded";
    } catch (const Common::GeneralException& e) {
        // The box names the LUT number and the writer's message.
        showCriticalText(
            this, QString(rgb ? "Failed to update Lut \"%1\"!\n\n%2" : "Failed to update LUT %1!\n\n%2")
                      .arg(lut)
                      .arg(QString::fromUtf8(e.message())));
        clearStatusMessage();
        return;
    }
    clearStatusMessage();
    if (warning.isEmpty()) {
        showInformation("New LUT " + quoted(name) + " loaded");
        return;
    }
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                    "New LUT " + quoted(name) + (rgb ? " loaded\n\nWarning: " : " loaded!\n\nWarning: ") +
                        warning,
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QuarnSdiGui::renameLut(QComboBox* combo, int lastRow, bool rgb)
{
    const int row = combo->currentIndex();
    // Only user rows 1 to lastRow can be renamed; row 0 ("None") and empty combos do nothing.
    if (row < 1 || row > lastRow)
        return;
    const QString oldName = combo->itemText(row);
    bool ok = false;
    const QString newName = QInputDialog::getText(this, QApplication::applicationName(),
                                                  rgb ? "Please enter a new name for the RGB lookup table"
                                                      : "Please enter a new name for the lookup table",
                                                  QLineEdit::Normal, oldName, &ok);
    if (!ok || newName.isEmpty() || newName == oldName)
        return;
    // The camera is written first; the combo changes only after it succeeds.
    if (!(rgb ? writeRgbLutName(row, newName) : writeLutName(row, newName))) {
        showCriticalText(this, rgb ? "RGB lut rename failed!" : "User lut rename failed!");
        return;
    }
    combo->setItemText(row, newName);
    showInformation(QString(rgb ? "RGB lut %1 renamed to %2" : "User lut %1 renamed to %2")
                        .arg(quoted(oldName), quoted(newName)));
}

void QuarnSdiGui::onClicked_RenameLut()
{
    renameLut(lutCombo, kRawLuts, false);
}

void QuarnSdiGui::onClicked_RenameRgbLut()
{
    renameLut(rgbLutCombo, kRgbLuts, true);
}

void QuarnSdiGui::onChanged_BlackLevel(int value)
{
    sendSetting("blk", 2, &SdiSettings::blk, value, false);
}

void QuarnSdiGui::onActivated_Sharpness(int index)
{
    // The item data, not the row, carries the camera value, which depends on firmware.
    sendSetting("shp", 1, &SdiSettings::shp, static_cast<int>(sharpnessCombo->itemData(index).toUInt()),
                false);
}

void QuarnSdiGui::onActivated_KneeSlope(int index)
{
    sendSetting("kns", 1, &SdiSettings::kns, kneeSlopeCombo->itemData(index).toInt(), false);
}

void QuarnSdiGui::onButtonClicked_OverUnderShoot(int id)
{
    // Sent only when different from the record; the level editors are redrawn in either case.
    sendSetting("ovr", 1, &SdiSettings::ovr, id, false);
    // The two level editors show percent of a video level whose span follows over/under shoot.
    whiteLevelWidget->updateFromSettings();
    kneeLevelWidget->updateFromSettings();
}

void QuarnSdiGui::onButtonClicked_RangeComp(int id)
{
    sendSetting("ndr", 1, &SdiSettings::ndr, id, false);
}

// ---------------------------------------------------------------------------
// Sync page

namespace {

struct SyncStatusShown
{
    // Value the sync status reply carries.
    int status;
    const char* icon;
    const char* text;
};

// Ties each known status to an icon and a text; a status missing here counts as an invalid reply
// in updateSyncStatus.
const SyncStatusShown syncStatuses[] = {
    {0, ":/images/icons/disabled.ico", "External sync is disabled"},
    {1, ":/images/icons/status_error.ico", "External sync signal not detected"},
    {2, ":/images/icons/status_warning.ico", "External sync signal has wrong frequency"},
    {4, ":/images/icons/status_good.ico", "Camera locked to external sync signal"},
};

// The sync shift group appears from firmware 6 on.
constexpr unsigned kSyncShiftFirmware = 6;

} // namespace

void QuarnSdiGui::refreshSyncPage()
{
    for (QAbstractButton* button : syncButtons->buttons()) {
        const int id = syncButtons->id(button);
        // Compared as unsigned, so a negative id counts as huge and is hidden; with maximum 2, ids
        // 0 to 2 are shown and 3 is hidden.
        button->setVisible(static_cast<unsigned>(id) <= static_cast<unsigned>(settings.syn.maximum));
    }
    checkButtonById(syncButtons.get(), settings.syn.value);
    const bool shift = settings.firmwareVersion >= kSyncShiftFirmware;
    syncShiftGroup->setVisible(shift);
    if (shift)
        syncShiftWidget->updateFromSettings();
}

void QuarnSdiGui::showSyncStatusOnButton()
{
    // The page buttons may not exist yet; then there is nothing to mark.
    QAbstractButton* syncButton = buttons ? buttons->button(Sync) : nullptr;
    if (!syncButton)
        return;
    // A status missing from the table, such as -1, leaves the button's icon and tooltip as they
    // were.
    for (const SyncStatusShown& shown : syncStatuses) {
        if (shown.status == syncStatus) {
            syncButton->setIcon(QIcon(shown.icon));
            syncButton->setToolTip(shown.text);
        }
    }
}

void QuarnSdiGui::onButtonClicked_SyncButtons(int id)
{
    WaitCursor wait(Qt::WaitCursor);
    // The check happens under the wait cursor; an unchanged mode sends nothing.
    if (id == settings.syn.value)
        return;
    if (sendCommand(QString("syn %1").arg(id, 1, 16, QChar('0')), nullptr, true)) {
        settings.syn.value = id;
        onTimeout();
    } else {
        // The re-read checks the camera's actual mode again.
        updateAll(true);
    }
}

void QuarnSdiGui::updateSyncStatus()
{
    try {
        QString reply;
        if (!sendCommand("syd", &reply, true))
            COMMON_THROW("Command \"syd\" command failed");
        // Brackets and commas become spaces, so a reply such as "(4, 0)" splits into "4" and "0"
        // and the first part is the status.
        reply.remove('(');
        reply.remove(')');
        reply.replace(',', ' ');
        const QStringList parts = reply.split(' ', Qt::SkipEmptyParts);
        const QString invalid = "Command \"syd\" returned an invalid response \"" + reply + "\"";
        if (parts.isEmpty())
            COMMON_THROW(invalid);
        // Only a decimal number is a status; anything else is no answer at all.
        bool ok = false;
        const int status = parts.first().toInt(&ok, 10);
        if (!ok)
            COMMON_THROW(invalid);
        // An unchanged status returns early, so labels are redrawn only on change.
        if (status == syncStatus)
            return;
        const SyncStatusShown* shown = nullptr;
        for (const SyncStatusShown& s : syncStatuses)
            if (s.status == status)
                shown = &s;
        if (!shown)
            COMMON_THROW(invalid);
        syncStatus = status;
        syncStatusLabel->setText(shown->text);
        syncStatusIconLabel->setPixmap(QPixmap(shown->icon).scaledToHeight(30, Qt::FastTransformation));
        showSyncStatusOnButton();
    } catch (const Common::GeneralException& e) {
        // Any failure clears the display and resets the status to -1, so the next valid reply,
        // even one equal to the old status, is drawn again.
        COMMON_LOG(7, "Failed to get sync status. " + QString::fromUtf8(e.message()));
        syncStatusIconLabel->setPixmap(QPixmap());
        syncStatusLabel->clear();
        syncStatus = -1;
    }
}

// ---------------------------------------------------------------------------
// Exp/Gain page

namespace {

QString hexArgument(int value, int digits)
{
    // Same formatting as the unsigned overload, for the int values of this page.
    return QString("%1").arg(value, digits, 16, QChar('0'));
}

// The item data of `combo` at `index`, or at position 0 when there is none; 0 without items.
int comboData(QComboBox* combo, int index)
{
    if (combo->count() == 0)
        return 0;
    // A negative index means no selection and falls back to the first item.
    return combo->itemData(index < 0 ? 0 : index).toInt();
}

} // namespace

// The exposure mode, unit, HDR mode and auto mode change which rows the page
// shows: whatever the camera answered, the page is read and laid out again.
void QuarnSdiGui::changeExposureLayout(const QString& command)
{
    // Sent and re-read whatever the reply, then sigControlWidgetChanged reports the new layout.
    sendCommand(command, nullptr, true);
    updateAll(true);
    emit sigControlWidgetChanged();
}

// Sends "mnemonic value" unless the record holds the value already; stores it
// when acknowledged, reads the camera again when not.
void QuarnSdiGui::sendExposureGainValue(const char* mnemonic, int value, int digits,
                                        QuarnCommon::SettingRange& field)
{
    // A value equal to the record's sends nothing; on acknowledgement the record takes it, on
    // refusal everything is read again.
    if (value == field.value)
        return;
    if (sendCommand(QString("%1 %2").arg(mnemonic, hexArgument(value, digits)), nullptr, true))
        field.value = value;
    else
        updateAll(true);
}

void QuarnSdiGui::onButtonClicked_ExposureMode(int id)
{
    // Button 0 sends "aex 0"; any other button sends the auto mode chosen in the combo.
    const int mode = id == 0 ? 0 : comboData(autoModeCombo, autoModeCombo->currentIndex());
    changeExposureLayout("aex " + hexArgument(mode, 1));
}

void QuarnSdiGui::onActivated_AutoMode(int)
{
    changeExposureLayout("aex " + hexArgument(comboData(autoModeCombo, autoModeCombo->currentIndex()), 1));
}

void QuarnSdiGui::onButtonClicked_ExposureUnit(int id)
{
    // An unchanged unit sends nothing and leaves the layout alone.
    if (static_cast<unsigned>(id) == settings.exd)
        return;
    changeExposureLayout("exd " + hexArgument(id, 1));
}

void QuarnSdiGui::onActivated_HdrMode(int index)
{
    // The index comes from whichever HDR combo is visible, so the data is read from that one.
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
    // Unchanged protection sends nothing.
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
    // The zone position controls are usable only with area 0.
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
    // The same gain setting goes out as "iso" on 4K models and "agn" elsewhere.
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
    // With the minimum acknowledged, the camera's range for the maximum is read back and shown; a
    // failed read leaves the editor as it was.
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
    // Mirror of the minimum: the minimum's range is read back after the maximum changes.
    if (readBackRange("aan", settings.aan))
        minApertureWidget->setRange(settings.aan);
}

void QuarnSdiGui::onChanged_FixedExposure2()
{
    // Nothing is sent here; only the setting is read back and its editor redrawn.
    if (readBackRange("ex2", settings.ex2))
        secondExposureWidget->updateFromSettings();
}

void QuarnSdiGui::onChanged_AutoExpMinExp(int)
{
    // The value given is not used: only the opposite limit is read back and redrawn.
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

// ---------------------------------------------------------------------------
// Advanced page

namespace {

// One hexadecimal digit carries the adjustment, its high bit the sign, so
// nothing beyond -7..7 can be sent.
constexpr int kHorizontalLineLimit = 7;

} // namespace

void QuarnSdiGui::refreshAdvancedPage(bool enhanced)
{
    // Enhanced models show the integration offset; the rows below switch per model the same way.
    integrationOffsetGroup->setVisible(enhanced);
    if (enhanced)
        checkButtonById(integrationOffsetButtons, settings.feo.value);
    horizontalLineCheckBox->setChecked(settings.hlc);
    horizontalLineAdjustSpinBox->setEnabled(settings.hlc);
    // The spin box takes the camera's range cut to -7..7.
    horizontalLineAdjustSpinBox->setRange(std::max(settings.hrg.minimum, -kHorizontalLineLimit),
                                          std::min(settings.hrg.maximum, kHorizontalLineLimit));
    horizontalLineAdjustSpinBox->setValue(settings.hrg.value);
    badPixelCheckBox->setChecked(settings.bpx);
    blackSunLabel->setVisible(!enhanced);
    blackSunCheckBox->setVisible(!enhanced);
    blackSunCheckBox->setChecked(settings.bsc);
    columnFpnCheckBox->setChecked(settings.fpn);
    rowFpnCheckBox->setVisible(enhanced);
    rowFpnCheckBox->setChecked(settings.rfn);
    // The FPN calculation buttons appear only before firmware 11.
    const bool fpnButtons = settings.firmwareVersion < 11;
    for (QPushButton* button : {fpnCalcButton, fpnClearButton, fpnSaveButton})
        button->setVisible(fpnButtons);
    // The manual black level editor is disabled while the automatic black level is on.
    blackLevelWidget->setEnabled(!settings.abl);
    blackLevelWidget->updateFromSettings();
    blackLevelAutoCheckBox->setVisible(enhanced);
    blackLevelAutoCheckBox->setChecked(settings.abl);
    blackLevelCalcButton->setVisible(!enhanced);
    rampSlopeWidget->setRange(settings.adc);
    rampVoltageWidget->setRange(settings.rmp);
    configurationGroup->setVisible(true);
}

// The sensor filters are sent whatever the record holds: the camera's word decides.
bool QuarnSdiGui::switchSensorFilter(const char* mnemonic, bool QuarnCommon::SdiSettings::*field, int state)
{
    const bool on = state == Qt::Checked;
    if (!sendOrRefresh(*this, QString("%1 %2").arg(mnemonic, on ? "1" : "0")))
        return false;
    settings.*field = on;
    return true;
}

void QuarnSdiGui::onStateChanged_HorLine(int state)
{
    if (switchSensorFilter("hlc", &SdiSettings::hlc, state))
        horizontalLineAdjustSpinBox->setEnabled(settings.hlc);
}

void QuarnSdiGui::onValueChanged_HorLineAdjust(int value)
{
    if (value < -kHorizontalLineLimit || value > kHorizontalLineLimit)
        return;
    // Negative values set the digit's high bit: -3 becomes 11, sent as "hrg b"; 5 is sent as "hrg
    // 5".
    const unsigned digit = value >= 0 ? static_cast<unsigned>(value) : static_cast<unsigned>(8 - value);
    if (sendOrRefresh(*this, "hrg " + hexArgument(digit, 1)))
        settings.hrg.value = value;
}

void QuarnSdiGui::onStateChanged_BadPixel(int state)
{
    switchSensorFilter("bpx", &SdiSettings::bpx, state);
}

void QuarnSdiGui::onStateChanged_BlackSun(int state)
{
    switchSensorFilter("bsc", &SdiSettings::bsc, state);
}

void QuarnSdiGui::onStateChanged_ColumnFpn(int state)
{
    switchSensorFilter("fpn", &SdiSettings::fpn, state);
}

void QuarnSdiGui::onStateChanged_RowFpn(int state)
{
    switchSensorFilter("rfn", &SdiSettings::rfn, state);
}

bool QuarnSdiGui::confirmLensCovered()
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), "Please cover the camera lens",
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Ok);
    // Ok is the default button; only Ok confirms, Cancel or closing the box does not.
    return box.exec() == QMessageBox::Ok;
}

void QuarnSdiGui::onClicked_FPNCalc()
{
    if (!confirmLensCovered())
        return;
    bool done = false;
    {
        // The camera may take up to 50 seconds before it answers.
        WaitCursor wait(Qt::WaitCursor);
        // The wait cursor ends before any re-read.
        done = sendCommand("fpc", nullptr, true);
    }
    if (!done)
        updateAll(true);
}

void QuarnSdiGui::onClicked_FPNClear()
{
    WaitCursor wait(Qt::WaitCursor);
    // Nothing is stored; a refusal re-reads everything.
    sendOrRefresh(*this, "fps 0");
}

void QuarnSdiGui::onClicked_FPNSave()
{
    WaitCursor wait(Qt::WaitCursor);
    sendOrRefresh(*this, "fps 1");
}

void QuarnSdiGui::onButtonClicked_ExposureOffset(int id)
{
    if (id == settings.feo.value)
        return;
    // The offset goes out as one hex digit; unchanged offsets send nothing.
    if (sendOrRefresh(*this, "feo " + hexArgument(static_cast<unsigned>(id), 1)))
        settings.feo.value = id;
}

// The automatic black level and its factory reset say in the log which
// command failed; a failed read-back of the level re-reads everything.
void QuarnSdiGui::sendBlackLevelCommand(const QString& command)
{
    if (!sendCommand(command, nullptr, true)) {
        COMMON_LOG(7, QString("Command \"%1\" was rejected by the camera").arg(command));
        updateAll(true);
        return;
    }
    // Only "abl" commands change the record's flag: "abl 1" sets it, while "bbl 00" leaves it as
    // it was.
    if (command.startsWith("abl"))
        settings.abl = command.endsWith('1');
    try {
        // The level is read again after either command.
        readBlackLevel();
    } catch (const Common::GeneralException&) {
        updateAll(true);
    }
}

void QuarnSdiGui::onStateChanged_BlackLevelAuto(int state)
{
    sendBlackLevelCommand(state == Qt::Checked ? "abl 1" : "abl 0");
}

void QuarnSdiGui::onClicked_BlackLevelReset()
{
    sendBlackLevelCommand("bbl 00");
}

void QuarnSdiGui::onClicked_BlackLevelCalc()
{
    if (!confirmLensCovered())
        return;
    bool done = false;
    {
        WaitCursor wait(Qt::WaitCursor);
        done = sendCommand("bbc", nullptr, true);
    }
    // A failed calculation shows a message only; the page is not re-read.
    if (!done) {
        showCriticalText(this, "Black level calculation failed!\n\nAre you sure the lens is covered?");
        return;
    }
    try {
        readBlackLevel();
    } catch (const Common::GeneralException&) {
        updateAll(true);
    }
}

// ---------------------------------------------------------------------------
// Configuration files

namespace {

// The settings a configuration file holds, in the order they are saved and
// sent back: each mode setting comes before the settings it governs.
const char* const configMnemonics[] = {
    "vid", "syn", "sys", "aex", "amn", "amx", "aan", "aax", "aet", "adn", "adx", "aea", "aes",
    "zpx", "zpy", "abl", "exd", "exp", "ex2", "exf", "ef2", "twb", "tws", "crr", "crg", "crb",
    "cgr", "cgg", "cgb", "cbr", "cbg", "cbb", "rof", "gof", "bof", "sat", "fgm", "fgl", "bgm",
    "bgl", "lut", "blk", "wht", "knl", "kns", "ovr", "ndr", "agn", "dgn", "ape", "hlc", "hrg",
    "bpx", "fpn", "hdr", "pv2", "hst", "ovl", "aza", "raw", "fst", "shp", "feo"};
// Left out when saving for a model that is not enhanced.
const char* const enhancedOnlyMnemonics[] = {"abl", "feo"};
// Settings skipped while the exposure mode is not 0.
const char* const exposureGroup[] = {"exd", "exp", "ex2", "exf", "ef2"};
// Settings skipped while tracking white balance is on.
const char* const colorMatrixGroup[] = {"crr", "crg", "crb", "cgr", "cgg", "cgb", "cbr", "cbg", "cbb"};

// No line the saver writes is longer, and no value wider than 32 bits.
constexpr int kLongestConfigLine = 64;
// Eight hex digits are 32 bits.
constexpr int kLongestConfigValue = 8;

template <std::size_t N> bool isIn(const char* const (&list)[N], const QString& mnemonic)
{
    for (const char* member : list)
        if (mnemonic == QLatin1String(member))
            return true;
    return false;
}

bool isConfigValue(const QString& text)
{
    // One to eight hex digits only: "00ff" passes, "0x1f" and "123456789" do not.
    if (text.isEmpty() || text.size() > kLongestConfigValue)
        return false;
    for (QChar c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7f)
            return false;
    return true;
}

// The mode settings that decide which settings apply, kept while a file is
// saved or loaded.
struct ConfigModes
{
    bool fractions = false;
    bool tracking = false;
    std::uint32_t exposureMode = 0;

    void take(const QString& mnemonic, std::uint32_t value)
    {
        // exd 2 turns the fractional exposure settings on; twb 1 turns tracking on; aex keeps any
        // mode value.
        if (mnemonic == "exd")
            fractions = value == 2;
        else if (mnemonic == "twb")
            tracking = value == 1;
        else if (mnemonic == "aex")
            exposureMode = value;
    }

    bool skips(const QString& mnemonic) const
    {
        // While exd is not 2, "exf" and "ef2" are skipped; with twb 1, the nine matrix settings
        // are; with aex 3, "exp" is.
        return (!fractions && (mnemonic == "exf" || mnemonic == "ef2")) ||
               (tracking && isIn(colorMatrixGroup, mnemonic)) ||
               (exposureMode != 0 && isIn(exposureGroup, mnemonic));
    }
};

// A file's line as an error shows it: control bytes spelled out, a long line cut.
QString shownLine(const QString& line)
{
    QString shown;
    for (QChar c : line.left(kLongestConfigLine))
        shown += c.unicode() < 0x20 || c.unicode() == 0x7f
                     ? QString("\\x%1").arg(c.unicode(), 2, 16, QChar('0'))
                     : QString(c);
    // A 70-character line shows its first 64 characters followed by "...".
    return line.size() > kLongestConfigLine ? shown + "..." : shown;
}

} // namespace

void QuarnSdiGui::setSaveFileDialog(FileDialog dialog)
{
    saveFileDialog = std::move(dialog);
}

void QuarnSdiGui::saveConfiguration(const QString& path)
{
    // Written aside and put in place only once complete: a failed save
    // leaves an earlier file as it was and no partial one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        COMMON_THROW("Can't open file " + quoted(path) + " for writing." +
                     Common::fileErrorText(file.error()));
    const auto writeLine = [&](const QString& line) {
        // Lines end in a single newline; a short write throws, and QSaveFile drops the uncommitted
        // file.
        const QByteArray bytes = line.toLocal8Bit() + '\n';
        if (file.write(bytes) != bytes.size())
            COMMON_THROW("Can't write file " + quoted(path) + "." + Common::fileErrorText(file.error()));
    };
    // The header holds the model and the decimal firmware version, which loadConfiguration
    // compares first.
    writeLine(settings.model);
    writeLine(QString::number(settings.firmwareVersion));
    const bool enhanced =
        QuarnCommon::isNewSdiModel(settings.model, settings.serialNumber, settings.firmwareVersion);
    ConfigModes modes;
    for (const char* name : configMnemonics) {
        const QString mnemonic = name;
        if (!enhanced && isIn(enhancedOnlyMnemonics, mnemonic))
            continue;
        showStatusMessage("Saving configuration ... " + mnemonic);
        // The automatic modes set the digital gain (2, 4) and the aperture (3, 4) themselves.
        const std::uint32_t mode = modes.exposureMode;
        // Settings the current modes make inapplicable are not queried and not written.
        if (modes.skips(mnemonic) || (mnemonic == "dgn" && (mode == 2 || mode == 4)) ||
            (mnemonic == "ape" && (mode == 3 || mode == 4)))
            continue;
        QString reply;
        if (!sendCommand(mnemonic, &reply, true))
            COMMON_THROW("Command " + quoted(mnemonic) + " was rejected by the camera.");
        QString normalised;
        const QStringList parts = replyParts(reply, &normalised);
        // Only a reply that loads back as the same setting is written.
        if (parts.size() < 2 || parts[0] != mnemonic || !isConfigValue(parts[1]))
            COMMON_THROW("Command " + quoted(mnemonic) + " returned an invalid response " +
                         quoted(normalised) + ".");
        // The mode is recorded as soon as its value is read, so the settings that follow it in the
        // list are skipped correctly.
        modes.take(mnemonic, parts[1].toUInt(nullptr, 16));
        writeLine(parts[0] + " " + parts[1]);
    }
    // Only a complete file replaces the target.
    if (!file.commit())
        COMMON_THROW("Can't write file " + quoted(path) + "." + Common::fileErrorText(file.error()));
}

QStringList QuarnSdiGui::loadConfiguration(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        COMMON_THROW("Can't open file " + quoted(path) + " for reading. " +
                     Common::fileErrorText(file.error()));
    ConfigModes modes;
    // Skipping starts from the camera's current modes; a failed query keeps the defaults (no
    // fractions, no tracking, mode 0).
    for (const char* mnemonic : {"exd", "twb", "aex"}) {
        QString reply;
        if (!sendCommand(mnemonic, &reply, true))
            continue;
        const QStringList parts = replyParts(reply);
        if (parts.size() >= 2)
            modes.take(mnemonic, parts[1].toUInt(nullptr, 16));
    }
    QStringList skipped;
    for (int number = 1; !file.atEnd(); ++number) {
        // Read bounded: a line longer than the longest the saver writes is
        // refused without being read whole.
        QByteArray bytes = file.readLine(kLongestConfigLine + 3);
        // A line is complete when it ends in a newline or is the last in the file; a cut line
        // counts as too long.
        const bool complete = bytes.endsWith('\n') || file.atEnd();
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        const QString line = QString::fromLocal8Bit(bytes);
        const bool tooLong = !complete || line.size() > kLongestConfigLine;
        if (number == 1) {
            // The first line must equal the model exactly.
            if (tooLong || line != settings.model)
                COMMON_THROW("Invalid configuration file. Model mismatch.");
            continue;
        }
        if (number == 2) {
            // The second line is read in decimal and must equal the firmware version.
            if (tooLong || line.toUInt(nullptr, 10) != settings.firmwareVersion)
                COMMON_THROW("Invalid configuration file. Firmware version mismatch.");
            continue;
        }
        // Only a setting the saver writes, with a value it writes, goes to
        // the camera, rebuilt from its checked parts.
        const QStringList parts = line.split(' ');
        // One single space only: "exp  0a" splits into three parts and is refused.
        if (tooLong || parts.size() != 2 || !isIn(configMnemonics, parts[0]) || !isConfigValue(parts[1]))
            COMMON_THROW("Command " + quoted(shownLine(line)) + " is invalid.");
        const QString& mnemonic = parts[0];
        const std::uint32_t value = parts[1].toUInt(nullptr, 16);
        // Skipped lines are collected for the caller and not sent.
        if (modes.skips(mnemonic)) {
            skipped << line;
            continue;
        }
        // The camera reports "tws" in hexadecimal but takes it in decimal.
        const QString command = mnemonic + " " + (mnemonic == "tws" ? QString::number(value) : parts[1]);
        showStatusMessage("Loading configuration ... " + line);
        if (!sendCommand(command, nullptr, true))
            COMMON_THROW("Command " + quoted(line) + " was rejected by the camera.");
        // Modes follow each line sent, as they did while saving.
        modes.take(mnemonic, value);
    }
    return skipped;
}

void QuarnSdiGui::onClicked_SaveConfig()
{
    const QString path =
        askFile(true, "Please choose a configuration file", QuarnCommon::configFolder(), "*.cfg");
    if (path.isEmpty())
        return;
    QString failure;
    {
        // The wait cursor covers the save; the error box comes after it has gone.
        WaitCursor wait(Qt::WaitCursor);
        try {
            saveConfiguration(path);
        } catch (const Common::GeneralException& e) {
            failure = QString::fromUtf8(e.message());
        }
        // The progress text ends with the work, before the box says how it went.
        showStatusMessage(QString());
        if (failure.isEmpty()) {
            // The arrow cursor shows while the box waits for the user.
            WaitCursor arrow(Qt::ArrowCursor);
            showInformation("Configuration saved!");
        }
    }
    if (!failure.isEmpty()) {
        WaitCursor arrow(Qt::ArrowCursor);
        showCriticalText(this, "Configuration not saved!\n\n" + failure);
    }
}

void QuarnSdiGui::onClicked_LoadConfig()
{
    const QString path =
        askFile(false, "Please choose a configuration file", QuarnCommon::configFolder(), "*.cfg");
    if (path.isEmpty())
        return;
    {
        WaitCursor wait(Qt::WaitCursor);
        try {
            const QStringList skipped = loadConfiguration(path);
            // Everything is re-read before reporting, so the controls show what the camera now
            // holds.
            updateAll(true);
            // The progress text ends with the work, before the box says how it went.
            showStatusMessage(QString());
            WaitCursor arrow(Qt::ArrowCursor);
            if (skipped.isEmpty()) {
                showInformation("Configuration loaded!");
            } else {
                QString text =
                    "Configuration loaded!\n\nThe following commands were skipped because they are not "
                    "applicable in the current mode.\n\n";
                for (const QString& line : skipped)
                    text += QString("  %1\n").arg(line);
                QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text, QMessageBox::Ok,
                                this);
                box.setTextFormat(Qt::PlainText);
                box.exec();
            }
        } catch (const Common::GeneralException& e) {
            // The lines sent before the failure stay applied: show what the camera holds now.
            updateAll(true);
            showStatusMessage(QString());
            WaitCursor arrow(Qt::ArrowCursor);
            showCriticalText(this, "Configuration not loaded!\n\n" + QString::fromUtf8(e.message()));
        }
    }
}

// ---------------------------------------------------------------------------
// Overlays, Window and Lens Control pages

namespace {

constexpr int kLensBaudRate = 19200;
constexpr int kStandardBaudRate = 115200;
constexpr auto kLensSwitchWait = std::chrono::milliseconds(500);
// How long after an unanswered "lcb 1" the panel keeps asking where the
// camera's line is: long enough for a camera that answers seconds late.
constexpr auto kLateLensSwitchWindow = std::chrono::seconds(6);
// How often a re-read that waits for a held page button looks again.
constexpr int kHeldPressRecheckMs = 50;
// The auto exposure zone overlay appears from firmware 7 on.
constexpr unsigned kZoneOverlayFirmware = 7;
// Focus peaking is shown only on firmware 13, not on later versions.
constexpr unsigned kFocusPeakingFirmware = 13;

bool drivesAperture(unsigned exposureMode)
{
    // Exposure modes 3 and 4 set the aperture themselves.
    return exposureMode == 3 || exposureMode == 4;
}

// A lens status value as the camera sends it: decimal; anything else reads as 0.
int lensNumber(const QString& part)
{
    bool ok = false;
    const int n = part.toInt(&ok, 10);
    // "28" gives 28; "2.8" or an empty part gives 0.
    return ok ? n : 0;
}

} // namespace

void QuarnSdiGui::refreshOverlaysPage()
{
    const unsigned firmware = settings.firmwareVersion;
    checkButtonById(histogramButtons, settings.hst.value);
    checkButtonById(statusOverlayButtons, settings.ovl.value);
    autoExposureZoneGroup->setVisible(firmware >= kZoneOverlayFirmware);
    // Buttons are checked only where the group is shown.
    if (firmware >= kZoneOverlayFirmware)
        checkButtonById(autoExposureZoneButtons, settings.aza.value);
    focusPeakingOverlayGroup->setVisible(firmware == kFocusPeakingFirmware);
    if (firmware == kFocusPeakingFirmware)
        checkButtonById(focusPeakingOverlayButtons, settings.fpk.value);
}

void QuarnSdiGui::refreshWindowPage()
{
    windowXWidget->setRange(settings.spx);
    windowYWidget->setRange(settings.spy);
}

void QuarnSdiGui::refreshLensControlPage()
{
    // Direct lens control is hidden on 4K models.
    directLensControlGroup->setVisible(!QuarnCommon::is4KModel(settings.model));
    // The manual aperture is disabled while the exposure mode sets it.
    apertureWidget->setEnabled(!drivesAperture(settings.aex));
    apertureWidget->setRange(settings.ape);
    focusStepSizeSpinBox->setRange(settings.fst.minimum, settings.fst.maximum);
    focusStepSizeSpinBox->setValue(settings.fst.value);
}

void QuarnSdiGui::sendOverlay(const char* mnemonic, SettingRange SdiSettings::*field, int id)
{
    WaitCursor wait(Qt::WaitCursor);
    // Checked under the wait cursor; an unchanged overlay sends nothing.
    if (id == (settings.*field).value)
        return;
    if (sendOrRefresh(*this, QString("%1 %2").arg(mnemonic, hexArgument(id, 1))))
        (settings.*field).value = id;
}

void QuarnSdiGui::onButtonClicked_HistogramOverlay(int id)
{
    sendOverlay("hst", &SdiSettings::hst, id);
}

void QuarnSdiGui::onButtonClicked_StatusOverlay(int id)
{
    sendOverlay("ovl", &SdiSettings::ovl, id);
}

void QuarnSdiGui::onButtonClicked_ZoneOverlay(int id)
{
    sendOverlay("aza", &SdiSettings::aza, id);
}

void QuarnSdiGui::onButtonClicked_FocusPeakingOverlay(int id)
{
    sendOverlay("fpk", &SdiSettings::fpk, id);
}

void QuarnSdiGui::onChanged_WindowXPos(int value)
{
    // The window position shares the exposure setter: sent when different, re-read on refusal.
    sendExposureGainValue("spx", value, 2, settings.spx);
}

void QuarnSdiGui::onChanged_WindowYPos(int value)
{
    sendExposureGainValue("spy", value, 2, settings.spy);
}

void QuarnSdiGui::onClicked_WindowCenter()
{
    // The camera chooses the centred position; reading everything shows it.
    sendCommand("spc", nullptr, true);
    updateAll(true);
}

void QuarnSdiGui::onChanged_Aperture(int value)
{
    sendExposureGainValue("ape", value, 2, settings.ape);
}

void QuarnSdiGui::onValueChanged_FocusStepSize(int value)
{
    sendExposureGainValue("fst", value, 2, settings.fst);
}

// A focus step that fails leaves only the log line of the failed command.
void QuarnSdiGui::onClicked_FocusZero()
{
    // Sent without re-read or message.
    sendCommand("fcz", nullptr, true);
}

void QuarnSdiGui::onClicked_FocusStepZero()
{
    sendCommand("fsz", nullptr, true);
}

void QuarnSdiGui::onClicked_FocusStepInfinity()
{
    sendCommand("fsi", nullptr, true);
}

void QuarnSdiGui::onClicked_FocusInfinity()
{
    sendCommand("fci", nullptr, true);
}

void QuarnSdiGui::onClicked_LensReset()
{
    // An acknowledged reset reads only the lens; a refusal reads everything.
    if (sendCommand("lnr", nullptr, true))
        updateLensStatus();
    else
        updateAll(true);
}

void QuarnSdiGui::updateLensStatus()
{
    // In direct lens control the line carries the lens's own traffic.
    if (directLensControl)
        return;
    const bool cameraDrivesAperture = drivesAperture(settings.aex);
    // In the modes that set the aperture, its current range is read first and shown.
    if (cameraDrivesAperture) {
        QString reply;
        if (sendCommand("ape", &reply, true)) {
            const QStringList parts = replyParts(reply);
            // Only a reply with the mnemonic and three hex numbers builds the range; anything else
            // leaves the editor alone.
            if (parts.size() == 4) {
                const SettingRange range(static_cast<int>(parts[1].toUInt(nullptr, 16)),
                                         static_cast<int>(parts[2].toUInt(nullptr, 16)),
                                         static_cast<int>(parts[3].toUInt(nullptr, 16)));
                settings.ape = range;
                apertureWidget->setRange(range);
            }
        }
    }
    clearLensStatus(false);
    bool present = false;
    bool autoFocus = false;
    // Items 0 to 5 are asked in turn; when item 0 reports no lens, or fails, the loop stops after
    // it.
    for (int item = 0; item <= 5; ++item) {
        QString reply;
        if (sendCommand(QString("lns %1").arg(item), &reply, true)) {
            const QStringList parts = replyParts(reply);
            if (!parts.isEmpty()) {
                const QString& part = parts.first();
                switch (item) {
                case 0:
                    present = lensNumber(part) == 1;
                    lensPresentCheckBox->setChecked(present);
                    break;
                case 1:
                    focalLengthEdit->setText(part + " mm");
                    break;
                case 2:
                    // The camera sends tenths: 28 shows as "2.8".
                    fNumberEdit->setText(QString::number(lensNumber(part) / 10.0, 'f', 1));
                    break;
                case 3:
                    nearFocalDistanceStopEdit->setText(part + " cm");
                    break;
                case 4:
                    farFocalDistanceStopEdit->setText(part + " cm");
                    break;
                default:
                    // 0 means AF; any other number, or an unreadable one, means MF.
                    autoFocus = lensNumber(part) == 0;
                    afMfSwitchEdit->setText(autoFocus ? "AF" : "MF");
                    break;
                }
            }
        }
        if (!present)
            break;
    }
    for (QPushButton* button :
         {focusZeroButton, focusStepZeroButton, focusStepInfinityButton, focusInfinityButton})
        button->setEnabled(present && autoFocus);
    apertureWidget->setEnabled(present && !cameraDrivesAperture);
    directLensControlGroup->setEnabled(present);
}

void QuarnSdiGui::clearLensStatus(bool presence)
{
    for (QLineEdit* field :
         {focalLengthEdit, fNumberEdit, nearFocalDistanceStopEdit, farFocalDistanceStopEdit, afMfSwitchEdit})
        field->clear();
    // The presence box is cleared only on request; the lens read above keeps it for item 0 to set.
    if (presence)
        lensPresentCheckBox->setChecked(false);
}

void QuarnSdiGui::setDirectLensControl(bool on)
{
    // A switch lets the event loop run (the re-selection does), so the
    // editor can gain or lose the focus in the middle of one. The switch
    // under way ends first; then the mode follows the editor's focus.
    if (lensSwitching) {
        lensSwitchAsked = true;
        return;
    }
    // Without a camera there is no line to switch.
    const QuarnCommon::CameraPort::Handle port = camera;
    if (!port) {
        directLensControl = false;
        return;
    }
    WaitCursor wait(Qt::WaitCursor);
    lensSwitching = true;
    // However the switch ends, the flag drops and a request made meanwhile is handled once this
    // call has returned.
    const auto switched = qScopeGuard([this] {
        lensSwitching = false;
        if (std::exchange(lensSwitchAsked, false))
            QTimer::singleShot(0, this, [this] { followLensEditor(); });
    });
    try {
        const QString command = QString("lcb %1").arg(on ? 1 : 0);
        bool rejected = false;
        // In direct lens control the camera answers nothing but "lcb 0".
        const bool switched =
            on ? sendCommandTo(port, command, nullptr, true, &rejected) : takeLensLineBack(port, &rejected);
        if (!switched) {
            // Only an unanswered "lcb 1", not a refused one, may have left the camera switched, so
            // only that case probes the line.
            if (on && !rejected)
                leaveUnconfirmedLensControl(port);
            COMMON_THROW(QString("Command \"%1\" was rejected by the camera").arg(command));
        }
        // From the acknowledgement of "lcb 0" on the camera takes commands
        // again: the refresh of the re-selection below may send them.
        if (!on)
            directLensControl = false;
        std::this_thread::sleep_for(kLensSwitchWait);
        // The port is reopened at the lens rate or the standard rate after the pause.
        selectCamera(on ? kLensBaudRate : kStandardBaudRate, false);
        // Reselection may leave no camera, in which case the mode stays off.
        directLensControl = on && camera;
        if (directLensControl)
            lensControl->setCamera(camera);
        // Switching off reads and shows everything again, once the event that
        // ended direct lens control is done: a focus change on a mouse press
        // comes before the press reaches its widget, and the refresh rebuilds
        // widgets (the page buttons) that the press is still on its way to.
        if (!on)
            QTimer::singleShot(0, this, [this] { readAfterLensControl(); });
    } catch (const Common::GeneralException& e) {
        COMMON_LOG(7, QString("Failed to %1 direct lens control. ").arg(on ? "enable" : "disable") +
                          QString::fromUtf8(e.message()));
    }
}

void QuarnSdiGui::followLensEditor()
{
    const bool wanted = lensControl->hasFocus();
    // Switches only when the editor's focus and the mode disagree.
    if (camera && wanted != directLensControl)
        setDirectLensControl(wanted);
}

void QuarnSdiGui::readAfterLensControl()
{
    if (!camera || directLensControl)
        return;
    // The press that ended the mode may still be held on a page button: the
    // re-read makes the page buttons anew, and its release would find none.
    const auto held = buttons ? buttons->buttons() : QList<QAbstractButton*>();
    // While a page button is held, the re-read waits, checking again every 50 ms.
    if (std::any_of(held.cbegin(), held.cend(), [](QAbstractButton* b) { return b->isDown(); })) {
        QTimer::singleShot(kHeldPressRecheckMs, this, [this] { readAfterLensControl(); });
        return;
    }
    // Reads everything and resumes polling once no page button is down.
    readAndPoll();
}

void QuarnSdiGui::leaveUnconfirmedLensControl(const QuarnCommon::CameraPort::Handle& port)
{
    // "lcb 1" got no answer in time. The camera may have taken it and
    // switched its line to the lens at 19 200 baud on receipt, may switch
    // only as its late answer goes out, or may never switch. Ask until it
    // answers as itself at 115 200 baud, telling it at 19 200 baud to leave
    // the lens mode in between. A camera that is not listening at a rate
    // takes the other rate's bytes as line noise.
    const auto deadline = std::chrono::steady_clock::now() + kLateLensSwitchWindow;
    try {
        for (;;) {
            // Each pass first asks at the standard rate and ends as soon as the camera answers
            // there.
            if (port->answersAsItselfAt(kStandardBaudRate))
                return;
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            // Then tells the camera at the lens rate to leave the mode, and the next pass asks
            // again.
            port->setBaudRate(kLensBaudRate);
            takeLensLineBack(port);
        }
        COMMON_LOG(7, QString("%1 : no answer at %2 or %3 baud after \"lcb 1\"; the camera may still be in "
                              "direct lens control")
                          .arg(port->getPortName())
                          .arg(kStandardBaudRate)
                          .arg(kLensBaudRate));
    } catch (const Common::GeneralException& e) {
        COMMON_LOG(7, QString::fromUtf8(e.message()));
    }
}

void QuarnSdiGui::endDirectLensControl()
{
    // The switch under way ends first, and then looks at the editor again.
    if (lensSwitching) {
        lensSwitchAsked = true;
        return;
    }
    if (!directLensControl)
        return;
    // Leaving the editor switches the mode off; without the focus there, switch it here.
    if (lensControl->hasFocus())
        lensControl->clearFocus();
    // Checked again, since the focus change may already have ended the mode.
    if (directLensControl)
        setDirectLensControl(false);
}

QuarnCommon::CameraPort::Handle QuarnSdiGui::directLensCamera() const
{
    // An empty handle whenever direct lens control is off.
    return directLensControl ? camera : QuarnCommon::CameraPort::Handle();
}
