#pragma once

#include "quarn_common/camera_port.h"
#include "quarn_common/quarn_sdi_settings.h"

#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRecursiveMutex>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class BlackLevelWidget;
class ColorMatrix;
class ColorOffsets;
class ExposureWidget;
class GainWidget;
class KneeLevelWidget;
class LensControl;
class LevelWidget;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLayout;
class QLineEdit;
class QSpinBox;
class QStatusBar;
class RangedValueWidget;
class SyncShiftWidget;
class WhiteLevelWidget;


// The class of the control panel's page buttons.
class ControlWidgetButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

// Read-only value of the General page (model, serial number, ...). Camera
// texts show as plain text: a name from a camera is never markup.
class CameraInfoLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CameraInfoLabel(const QString& description);
};

// Checks the button of `group` whose id is `id`; when no button has that id,
// no button of the group is checked (an exclusive group keeps one otherwise).
void checkButtonById(QButtonGroup* group, int id);

// Whether a camera's status word means "no error": 4K models report 0, the
// other models 16. The camera lists of the panel and of the administration
// window judge it by this one rule.
bool isGoodStatusWord(const QString& model, unsigned status);

// The control panel of quarn_sdi_ctrl: the camera list, the page buttons and
// the ten control pages, of which one is shown. It finds the SDI cameras on
// the serial ports, keeps one as the current camera, reads all its settings
// into `settings`, shows them, sends every user action as one camera command
// and polls the camera once a second. Everything runs on the GUI thread;
// `mutex` guards only `cameras` while the search adds a camera.
class QuarnSdiGui : public QWidget
{
    Q_OBJECT
public:
    // Page ids; 10 means no page.
    enum ControlWidgetId
    {
        General = 0,
        ExpGain = 1,
        Color = 2,
        GammaLut = 3,
        Output = 4,
        Sync = 5,
        Overlays = 6,
        Window = 7,
        LensControl = 8,
        Advanced = 9,
        NoControlWidget = 10,
    };

    QuarnSdiGui(bool showRescanButton, QString serialNumber, int controlWidget, QStatusBar* statusBar);
    ~QuarnSdiGui() override;

    bool isControlWidgetAvailable(int id) const;
    unsigned currentControlWidget() const;
    void connectSignals();
    void disconnectSignals();
    QuarnCommon::SdiSettings& getSettings() { return settings; }
    bool is4KCamera() const;
    void showStatusMessage(const QString& text);
    void clearStatusMessage();
    static void clearLayout(QLayout* layout);

    // Camera connection and polling.
    bool sendCommand(const QString& command, QString* reply, bool dropCR);
    void rescanCameras();
    bool selectCamera(int baudRate, bool refresh);
    // Reads and shows everything, then polls a camera that is not a 4K model.
    bool readAndPoll();
    bool selectCameraBySerial(const QString& serialNumber, bool fallbackToFirst);
    void refresh();
    bool pollCamera();
    void releaseCamera();
    QString serialNumber() const;

    // Reading the camera and showing what was read.
    bool updateAll(bool force);
    void readAllSettings();
    void readStatusWord();
    void readProfileNames();
    void readLutNames();
    void readRgbLutNames();
    // The longest name the camera's name commands store.
    static constexpr int kLongestName = 31;
    bool writeProfileName(int profile, const QString& name);
    bool writeLutName(int lut, const QString& name);
    bool writeRgbLutName(int lut, const QString& name);
    void readBlackLevel();
    void readAdcRampSlope();
    void readAdcRampVoltage();
    void readSaturation();
    void readColorSettings();

    // Video formats the camera offers, and the 2K/4K SDI model test.
    void fillVideoFormats();
    bool is2KOr4KModel() const;
    // Color page: what the colour matrix editor asks of the camera, the
    // offsets re-read after a factory matrix, the page's refresh rows.
    void setTrackingAwb(bool on);
    void setTrackingAwbSpeed(int speed);
    void setFactoryColorMatrix(int preset);
    void autoWhiteBalance();
    void readColorOffsets();
    bool showsColorOffsets() const;
    void updateColorPage();

    // Sync page: the camera's external sync status, on the page and on its
    // page button; called by the poll.
    void updateSyncStatus();

    // Exp/Gain page: a query's reply as its parts ("(" and ")" removed, ","
    // a blank, split at blanks), and the poll's digital gain read.
    // `normalised`, when given, receives the reply in its normalised form.
    static QStringList replyParts(QString reply, QString* normalised = nullptr);
    void readDigitalGain();
    // LUT upload: the open-file dialog the "Load From File" buttons ask
    // (parent, caption, start folder, filter -> chosen path or empty). Tests
    // put their own in its place; null restores the standard dialog.
    using FileDialog = std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                                             const QString& filter)>;
    void setFileDialog(FileDialog dialog);
    // Configuration files: the save-file dialog "Save Configuration" asks, in
    // the same form; null restores the standard dialog. Loading asks the
    // open-file dialog above.
    void setSaveFileDialog(FileDialog dialog);
    // The work of "Save Configuration" and "Load Configuration" without their
    // dialogs and boxes: both throw Common::GeneralException with the text the
    // box shows; loading returns the lines it skipped and does not re-read.
    void saveConfiguration(const QString& path);
    QStringList loadConfiguration(const QString& path);

    // Lens Control page: the lens status read, and direct lens control, in
    // which the camera's line runs at 19 200 baud and passes typed text to
    // the lens. `endDirectLensControl` leaves it when it is on (before a
    // panel command, a rescan, another camera, closing the window);
    // `directLensCamera` is the camera typed keys go to, empty unless the
    // camera confirmed direct lens control.
    void updateLensStatus();
    void setDirectLensControl(bool on);
    void endDirectLensControl();
    bool isDirectLensControl() const { return directLensControl; }
    QuarnCommon::CameraPort::Handle directLensCamera() const;

signals:
    void sigCameraChanged();
    void sigControlWidgetChanged();
    void sigSetUpdatedEnabled(bool enabled);
    // An upload into the camera runs and lets the event loop run: until it
    // ends nothing may rescan or select another camera.
    void sigBusy(bool busy);

public slots:
    void onActivated_CameraList(int index);
    void onActivated_Format(int index);
    void onButtonClicked_Buttons(int id);
    void onCameraFound(QuarnCommon::CameraPort::Handle camera);
    void onChanged_AdcRampSlope(int value);
    void onChanged_AdcRampVoltage(int value);
    void onClicked_LoadProfile();
    void onClicked_PowerUpProfile();
    void onClicked_Refresh();
    void onClicked_RenameProfile();
    void onClicked_ResetCamera();
    void onClicked_ResetSlope();
    void onClicked_ResetVoltage();
    void onClicked_SaveProfile();
    void onStateChanged_Interleave(int state);
    void onStateChanged_Raw(int state);
    void onTimeout();
    // Color page.
    void onChanged_ColorSaturation(int value);
    void onActivated_ColorScheme(int index);
    void onChanged_ColorMatrix(unsigned int index, unsigned int raw);
    void onChanged_ColorOffsets(unsigned int index, unsigned int raw);

    // Gamma/LUT and Output pages.
    void onActivated_FullGamma(int index);
    void onActivated_BlackGamma(int index);
    void onButtonClicked_BlackGammaLevel(int id);
    void onActivated_Lut(int index);
    void onActivated_RgbLut(int index);
    void onClicked_LoadLut();
    void onClicked_LoadRgbLut();
    void onClicked_RenameLut();
    void onClicked_RenameRgbLut();
    void onChanged_BlackLevel(int value);
    void onActivated_Sharpness(int index);
    void onActivated_KneeSlope(int index);
    void onButtonClicked_OverUnderShoot(int id);
    void onButtonClicked_RangeComp(int id);
    // Sync page.
    void onButtonClicked_SyncButtons(int id);

    // Exp/Gain page.
    void onButtonClicked_ExposureMode(int id);
    void onActivated_AutoMode(int index);
    void onButtonClicked_ExposureUnit(int id);
    void onActivated_HdrMode(int index);
    void onChanged_HdrKnee(int value);
    void onActivated_AutoProtect(int index);
    void onChanged_AutoTarget(int value);
    void onButtonClicked_AutoArea(int id);
    void onChanged_AutoSpeed(int value);
    void onClicked_AutoZoneXPos(int value);
    void onClicked_AutoZoneYPos(int value);
    void onClicked_AutoZoneCenter();
    void onClicked_AnalogGain(int id);
    void onChanged_AutoMinAperuture(int value);
    void onChanged_AutoMaxAperuture(int value);
    void onChanged_FixedExposure2();
    void onChanged_AutoExpMinExp(int value);
    void onChanged_AutoExpMaxExp(int value);
    void onChanged_AutoExpMinGain(int value);
    void onChanged_AutoExpMaxGain(int value);

    // Advanced page.
    void onStateChanged_HorLine(int state);
    void onValueChanged_HorLineAdjust(int value);
    void onStateChanged_BadPixel(int state);
    void onStateChanged_BlackSun(int state);
    void onStateChanged_ColumnFpn(int state);
    void onStateChanged_RowFpn(int state);
    void onClicked_FPNCalc();
    void onClicked_FPNClear();
    void onClicked_FPNSave();
    void onButtonClicked_ExposureOffset(int id);
    void onStateChanged_BlackLevelAuto(int state);
    void onClicked_BlackLevelReset();
    void onClicked_BlackLevelCalc();
    // Configuration files.
    void onClicked_SaveConfig();
    void onClicked_LoadConfig();
    // Overlays, Window and Lens Control pages.
    void onButtonClicked_HistogramOverlay(int id);
    void onButtonClicked_StatusOverlay(int id);
    void onButtonClicked_ZoneOverlay(int id);
    void onButtonClicked_FocusPeakingOverlay(int id);
    void onChanged_WindowXPos(int value);
    void onChanged_WindowYPos(int value);
    void onClicked_WindowCenter();
    void onChanged_Aperture(int value);
    void onValueChanged_FocusStepSize(int value);
    void onClicked_FocusZero();
    void onClicked_FocusStepZero();
    void onClicked_FocusStepInfinity();
    void onClicked_FocusInfinity();
    void onClicked_LensReset();

private:
    // One row of the wiring: a sender's signal to a panel slot by name, or an
    // editor widget whose own wiring follows the panel's.
    struct WiringRow
    {
        std::function<QObject*(QuarnSdiGui&)> sender;
        const char* signal = nullptr; // null: an editor row
        const char* slot = nullptr;
        std::function<void(QObject*, bool)> editorWiring;
    };
    static const std::vector<WiringRow>& wiring();
    // A row for an editor widget whose own connections follow the panel's.
    template <class Editor> static WiringRow editorRow(Editor* QuarnSdiGui::*member)
    {
        return WiringRow{[member](QuarnSdiGui& panel) -> QObject* { return panel.*member; }, nullptr, nullptr,
                         [](QObject* editor, bool on) {
                             if (on)
                                 static_cast<Editor*>(editor)->connectSignals();
                             else
                                 static_cast<Editor*>(editor)->disconnectSignals();
                         }};
    }
    void applyWiring(bool on);

    void createUi(bool showRescanButton);
    void createControlWidgetButtons();
    QWidget* addControlWidget(int id);
    void createGeneralPage();
    void createExposureGainPage();
    void createExposureModeGroup();
    void createExposureUnitGroup();
    void createFixedExposureGroup();
    void createAutoExposureGroup();
    void createAnalogGainGroup();
    void createDigitalGainGroup();
    void rebuildExposureLayout();
    void createExposureRows();
    void createAutoExposureRows();
    void refreshExposureGainPage(bool is4K);
    bool readBackRange(const QString& mnemonic, QuarnCommon::SettingRange& into);
    void sendExposureGainValue(const char* mnemonic, int value, int digits, QuarnCommon::SettingRange& field);
    void changeExposureLayout(const QString& command);
    void createColorPage();
    void createGammaLutPage();
    void createOutputPage();
    void createSyncPage();
    void createOverlaysPage();
    void createWindowPage();
    void createAdvancedPage();
    void createLensControlPage();
    void clearCameraInfo();
    void readNames(int firstSlot, int lastSlot, QStringList& names);
    bool writeName(int slot, const QString& name);
    QuarnCommon::SettingRange queryRange(const QString& mnemonic, const QString& invalidText);
    void resetAdc(const QString& command, void (QuarnSdiGui::*read)());
    bool storeReplyLine(const QStringList& tokens, bool is4K);
    void refreshGeneralPage(bool is4K, bool enhanced);
    void showInformation(const QString& text);
    void switchOutput(const char* mnemonic, bool QuarnCommon::SdiSettings::*field, int state);
    void readElements(const char* const* mnemonics, int count, QMap<int, int>& into);
    // The mnemonics of colour matrix element 0..8 and offset 0..2; null past the end.
    static const char* colorMatrixKey(unsigned index);
    static const char* colorOffsetKey(unsigned index, bool is4K);
    // Gamma/LUT, Output and Sync pages.
    void refreshGammaLutPage(bool is4K);
    void refreshOutputPage();
    void refreshSyncPage();
    // Gives the Sync page button the icon and tool tip of the status shown.
    void showSyncStatusOnButton();
    bool sendSetting(const char* mnemonic, int digits,
                     QuarnCommon::SettingRange QuarnCommon::SdiSettings::*field, int value, bool always);
    void renameLut(QComboBox* combo, int lastRow, bool rgb);
    // LUT upload.
    QString chooseLutFile();
    QString loadLutIntoEeprom(const QuarnCommon::CameraPort::Handle& target, const QString& path, int lut,
                              bool rgb);
    void uploadLut(bool rgb);
    void setBusy(bool busy);
    // Advanced page.
    void refreshAdvancedPage(bool enhanced);
    bool switchSensorFilter(const char* mnemonic, bool QuarnCommon::SdiSettings::*field, int state);
    bool confirmLensCovered();
    void sendBlackLevelCommand(const QString& command);
    QString askFile(bool save, const QString& caption, const QString& folder, const QString& filter);
    // Overlays, Window and Lens Control pages.
    void refreshOverlaysPage();
    void refreshWindowPage();
    void refreshLensControlPage();
    bool sendCommandAsIs(const QString& command, QString* reply, bool dropCR);
    // `rejected`, when given, tells a command the camera refused from one
    // that failed otherwise (no answer in time, a port failure).
    bool sendCommandTo(const QuarnCommon::CameraPort::Handle& port, const QString& command, QString* reply,
                       bool dropCR, bool* rejected = nullptr);
    // "lcb 0" to a camera that may be in direct lens control, where it
    // answers nothing else (CameraPort::takeLineBack); as sendCommandTo.
    bool takeLensLineBack(const QuarnCommon::CameraPort::Handle& port, bool* rejected = nullptr);
    void leaveUnconfirmedLensControl(const QuarnCommon::CameraPort::Handle& port);
    // One poll: the camera's identity and the live values of the page on
    // screen; the lens status only with `lensStatus` (a refresh reads it
    // with the Lens Control rows).
    void pollCycle(bool lensStatus);
    // Empties the lens status fields (and, with `presence`, unticks "Present").
    void clearLensStatus(bool presence);
    // After a switch during which the editor gained or lost the focus.
    void followLensEditor();
    // The re-read that follows the end of direct lens control.
    void readAfterLensControl();
    void sendOverlay(const char* mnemonic, QuarnCommon::SettingRange QuarnCommon::SdiSettings::*field,
                     int id);

    QStatusBar* statusBar = nullptr;
    bool signalsConnected = false;
    QComboBox* cameraList = nullptr;
    QPushButton* rescanButton = nullptr;
    QWidget* controlArea = nullptr;
    QWidget* buttonColumn = nullptr;
    std::shared_ptr<QButtonGroup> buttons;
    QMap<int, QWidget*> controlWidgets;
    std::vector<QuarnCommon::CameraPort::Handle> cameras;
    QuarnCommon::CameraPort::Handle camera;
    QuarnCommon::SdiSettings settings;
    QRecursiveMutex mutex;
    QTimer pollTimer;
    int syncStatus = -1;
    bool directLensControl = false;
    bool lensSwitching = false;   // a direct lens control switch is under way
    bool lensSwitchAsked = false; // and the editor asked for another meanwhile
    bool busy = false; // an upload lets the event loop run
    FileDialog fileDialog;
    FileDialog saveFileDialog;

    // General page.
    QFormLayout* cameraLayout = nullptr;
    CameraInfoLabel* modelLabel = nullptr;
    CameraInfoLabel* serialNumberLabel = nullptr;
    CameraInfoLabel* firmwareLabel = nullptr;
    CameraInfoLabel* noiseReductionLabel = nullptr;
    QComboBox* powerUpProfileCombo = nullptr;
    QPushButton* powerUpProfileButton = nullptr;
    QComboBox* loadProfileCombo = nullptr;
    QPushButton* loadProfileButton = nullptr;
    QComboBox* saveProfileCombo = nullptr;
    QPushButton* saveProfileButton = nullptr;
    QComboBox* renameProfileCombo = nullptr;
    QPushButton* renameProfileButton = nullptr;
    QComboBox* formatCombo = nullptr;
    QCheckBox* rawCheckBox = nullptr;
    QCheckBox* interleaveCheckBox = nullptr;
    QPushButton* resetCameraButton = nullptr;
    // Exp/Gain page.
    QGroupBox* exposureGroup = nullptr;
    QWidget* exposureModeRow = nullptr;
    QButtonGroup* exposureModeButtons = nullptr;
    QWidget* exposureUnitRow = nullptr;
    QButtonGroup* exposureUnitButtons = nullptr;
    QWidget* fixedExposureWidget = nullptr;
    QComboBox* fixedHdrCombo = nullptr;
    ExposureWidget* exposureWidget = nullptr;
    ExposureWidget* secondExposureWidget = nullptr;
    RangedValueWidget* fixedKneeLevelWidget = nullptr;
    QWidget* autoExposureWidget = nullptr;
    QFormLayout* autoExposureLayout = nullptr;
    QComboBox* autoModeCombo = nullptr;
    QComboBox* autoProtectCombo = nullptr;
    RangedValueWidget* targetWidget = nullptr;
    ExposureWidget* minExposureWidget = nullptr;
    ExposureWidget* maxExposureWidget = nullptr;
    GainWidget* minGainWidget = nullptr;
    GainWidget* maxGainWidget = nullptr;
    RangedValueWidget* minApertureWidget = nullptr;
    RangedValueWidget* maxApertureWidget = nullptr;
    QWidget* speedRow = nullptr;
    RangedValueWidget* speedWidget = nullptr;
    QWidget* areaRow = nullptr;
    QButtonGroup* areaButtons = nullptr;
    QWidget* zonePositionRow = nullptr;
    RangedValueWidget* zoneXWidget = nullptr;
    RangedValueWidget* zoneYWidget = nullptr;
    QPushButton* zoneCenterButton = nullptr;
    QComboBox* autoHdrCombo = nullptr;
    RangedValueWidget* autoKneeLevelWidget = nullptr;
    QGroupBox* analogGainGroup = nullptr;
    QButtonGroup* analogGainButtons = nullptr;
    QGroupBox* digitalGainGroup = nullptr;
    GainWidget* digitalGainWidget = nullptr;
    // Color page.
    ColorMatrix* colorMatrixWidget = nullptr;
    QGroupBox* colorSaturationGroup = nullptr;
    RangedValueWidget* colorSaturationWidget = nullptr;
    QGroupBox* colorOffsetsGroup = nullptr;
    ColorOffsets* colorOffsetsWidget = nullptr;
    QGroupBox* colorSchemeGroup = nullptr;
    QComboBox* colorSchemeCombo = nullptr;
    // Gamma/LUT page.
    QLabel* fullGammaLabel = nullptr;
    QComboBox* fullGammaCombo = nullptr;
    QLabel* blackGammaLabel = nullptr;
    QComboBox* blackGammaCombo = nullptr;
    QLabel* blackGammaLevelLabel = nullptr;
    std::shared_ptr<QButtonGroup> blackGammaLevelButtons;
    QComboBox* lutCombo = nullptr;
    QPushButton* loadLutButton = nullptr;
    QPushButton* renameLutButton = nullptr;
    QLabel* rgbLutLabel = nullptr;
    QComboBox* rgbLutCombo = nullptr;
    QPushButton* loadRgbLutButton = nullptr;
    QPushButton* renameRgbLutButton = nullptr;
    // Output page.
    WhiteLevelWidget* whiteLevelWidget = nullptr;
    RangedValueWidget* masterPedestalWidget = nullptr;
    QGroupBox* sharpnessGroup = nullptr;
    QComboBox* sharpnessCombo = nullptr;
    KneeLevelWidget* kneeLevelWidget = nullptr;
    QComboBox* kneeSlopeCombo = nullptr;
    std::shared_ptr<QButtonGroup> overUnderShootButtons;
    std::shared_ptr<QButtonGroup> rangeCompressionButtons;
    // Sync page.
    QGroupBox* externalSyncGroup = nullptr;
    std::shared_ptr<QButtonGroup> syncButtons;
    QGroupBox* syncStatusGroup = nullptr;
    QLabel* syncStatusIconLabel = nullptr;
    QLabel* syncStatusLabel = nullptr;
    QGroupBox* syncShiftGroup = nullptr;
    SyncShiftWidget* syncShiftWidget = nullptr;
    // Advanced page.
    QCheckBox* horizontalLineCheckBox = nullptr;
    QSpinBox* horizontalLineAdjustSpinBox = nullptr;
    QLabel* blackSunLabel = nullptr;
    QCheckBox* blackSunCheckBox = nullptr;
    QCheckBox* badPixelCheckBox = nullptr;
    QCheckBox* columnFpnCheckBox = nullptr;
    QCheckBox* rowFpnCheckBox = nullptr;
    QPushButton* fpnCalcButton = nullptr;
    QPushButton* fpnClearButton = nullptr;
    QPushButton* fpnSaveButton = nullptr;
    QGroupBox* integrationOffsetGroup = nullptr;
    QButtonGroup* integrationOffsetButtons = nullptr;
    BlackLevelWidget* blackLevelWidget = nullptr;
    QCheckBox* blackLevelAutoCheckBox = nullptr;
    QPushButton* blackLevelResetButton = nullptr;
    QPushButton* blackLevelCalcButton = nullptr;
    RangedValueWidget* rampSlopeWidget = nullptr;
    RangedValueWidget* rampVoltageWidget = nullptr;
    QPushButton* resetSlopeButton = nullptr;
    QPushButton* resetVoltageButton = nullptr;
    QGroupBox* configurationGroup = nullptr;
    QPushButton* saveConfigurationButton = nullptr;
    QPushButton* loadConfigurationButton = nullptr;
    // Overlays page.
    QButtonGroup* histogramButtons = nullptr;
    QButtonGroup* statusOverlayButtons = nullptr;
    QGroupBox* autoExposureZoneGroup = nullptr;
    QButtonGroup* autoExposureZoneButtons = nullptr;
    QGroupBox* focusPeakingOverlayGroup = nullptr;
    QButtonGroup* focusPeakingOverlayButtons = nullptr;
    // Window page.
    RangedValueWidget* windowXWidget = nullptr;
    RangedValueWidget* windowYWidget = nullptr;
    QPushButton* centerButton = nullptr;
    // Lens Control page.
    QGroupBox* apertureGroup = nullptr;
    RangedValueWidget* apertureWidget = nullptr;
    QGroupBox* focusGroup = nullptr;
    QPushButton* focusZeroButton = nullptr;
    QPushButton* focusStepZeroButton = nullptr;
    QPushButton* focusStepInfinityButton = nullptr;
    QPushButton* focusInfinityButton = nullptr;
    QSpinBox* focusStepSizeSpinBox = nullptr;
    QGroupBox* lensStatusGroup = nullptr;
    QCheckBox* lensPresentCheckBox = nullptr;
    QLineEdit* focalLengthEdit = nullptr;
    QLineEdit* fNumberEdit = nullptr;
    QLineEdit* nearFocalDistanceStopEdit = nullptr;
    QLineEdit* farFocalDistanceStopEdit = nullptr;
    QLineEdit* afMfSwitchEdit = nullptr;
    QGroupBox* directLensControlGroup = nullptr;
    ::LensControl* lensControl = nullptr; // the class, not the page id
    QPushButton* resetLensButton = nullptr;
};
