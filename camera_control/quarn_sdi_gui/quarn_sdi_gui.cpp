/*
 * A control panel that finds SDI cameras, selects one, reads all its settings with one query and
 * shows them on ten pages chosen through a grid of buttons. createUi builds every page once.
 * updateAll then re-reads the camera into `settings`, rebuilds the page buttons for the model and
 * firmware, and refreshes each page with signals disconnected, so that filling the controls sends
 * nothing back. Commands go through sendCommand, which first leaves direct lens control; failures
 * are logged and return false, and a refused write usually leads to a full re-read. A one-second
 * timer polls non-4K cameras by serial number and switches cameras when another one answers.
 */
#include "camera_control/quarn_sdi_gui/quarn_sdi_gui.h"

#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "Common/gui/wait_cursor.h"
#include "camera_control/quarn_sdi_gui/black_level_widget.h"
#include "camera_control/quarn_sdi_gui/color_matrix.h"
#include "camera_control/quarn_sdi_gui/color_offsets.h"
#include "camera_control/quarn_sdi_gui/exposure_widget.h"
#include "camera_control/quarn_sdi_gui/gain_widget.h"
#include "camera_control/quarn_sdi_gui/knee_level_widget.h"
#include "camera_control/quarn_sdi_gui/lens_control.h"
#include "camera_control/quarn_sdi_gui/ranged_value_widget.h"
#include "camera_control/quarn_sdi_gui/sync_shift_widget.h"
#include "camera_control/quarn_sdi_gui/white_level_widget.h"
#include "quarn_common/find_sdi_cameras.h"
#include "quarn_common/quarn_common.h"
#include "quarn_common/quarn_constants.h"
#include "quarn_common/quarn_models.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QIcon>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutexLocker>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <vector>

using QuarnCommon::SdiSettings;
using QuarnCommon::SettingRange;

namespace {

// One entry of the page button grid: the text is the button's label and the tool tip goes to both
// the button and the page.
struct PageButton
{
    int id;
    const char* text;
    const char* toolTip;
};

// Indexed by id (addControlWidget reads pageButtons[id]), so each entry's id must equal its
// position in the table.
const PageButton pageButtons[] = {
    {0, "General", "Manage general settings"},
    {1, "Exp/Gain", "Manage exposure and gain settings"},
    {2, "Color", "Manage color settings"},
    {3, "Gamma/LUT", "Manage gamma and lookup table settings"},
    {4, "Output", "Manage output settings"},
    {5, "Sync", "Manage external sync settings"},
    {6, "Overlays", "Manage overlays\n(requires version 5 or later firmware)"},
    {7, "Window", "Manage sensor window\n(requires version 7 or later firmware)"},
    {8, "Lens Control", "Canon EF lens control"},
    {9, "Advanced", "Manage advanced settings"},
};

// Baud rate used for every camera selection in this file.
constexpr int kNormalBaudRate = 115200;
// Poll period of the timer that readAndPoll starts for non-4K cameras.
constexpr int kPollIntervalMs = 1000;

// A camera reply as the "gcp" lines are read: "(" and ")" removed, "," made
// a blank, split at blanks. The reply itself is changed, so that messages
// show it in that form.
QStringList normalise(QString& reply)
{
    // Example: "(sat,10,0,20)" becomes "sat 10 0 20", and the list becomes {sat, 10, 0, 20}.
    reply.remove('(');
    reply.remove(')');
    reply.replace(',', ' ');
    return reply.split(' ', Qt::SkipEmptyParts);
}

// A token that is not a hexadecimal number counts as 0.
std::uint32_t hexNumber(const QString& token)
{
    bool ok = false;
    const std::uint32_t n = token.toUInt(&ok, 16);
    return ok ? n : 0;
}

std::int32_t signedNumber(const QString& token)
{
    // The 32 bits are reinterpreted, so "ffffffff" gives -1 and "fffffff6" gives -10; negative
    // bounds arrive as two's complement hex.
    return static_cast<std::int32_t>(hexNumber(token));
}

QString slotArgument(int slot, int digits)
{
    // A zero-padded hex number of the given width: slot 10 with 2 digits gives "0a".
    return QString("%1").arg(slot, digits, 16, QChar('0'));
}

QString rejectedText(const QString& command)
{
    return QString("Command \"%1\" was rejected by the camera").arg(command);
}

// Whether a "ser" reply that is not the current camera's serial number names
// another camera, or is line noise. Identification takes any text, so a
// serial number may carry punctuation ("21C-00417"); noise is an empty reply,
// blanks or control bytes, anything beyond ASCII, or text without a single
// letter or digit.
bool isSerialNumberText(const QString& text)
{
    bool letterOrDigit = false;
    for (QChar c : text) {
        // The limit 0x20 includes the blank, so a serial number with a space counts as noise; 0x7f
        // and above covers DEL and everything beyond ASCII.
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
        letterOrDigit = letterOrDigit || c.isLetterOrNumber();
    }
    return letterOrDigit;
}

// Tells storeReplyLine how to store one "gcp" line's value; replyKeys chooses it by the line's
// key.
enum class KeyKind
{
    CheckedNumber, // a number below a limit; any other value ends the read
    // Stored as read, with no limit.
    Number,
    // True only when the value is exactly 1.
    Flag,
    // Three numbers forming a SettingRange; a range whose minimum exceeds its maximum is skipped.
    Range,
    // One of the nine colour matrix entries, at `index`.
    MatrixElement,
    Offset,
    OffsetNot4K, // the older offset keys, not recognised on 4K models
    // The power-up profile number; its meaning differs between 4K and other models.
    PowerUp,
};

// Which SdiSettings field a key fills, held as member pointers. Only the pointer that fits `kind`
// is set, and the others stay null.
struct KeyRule
{
    KeyKind kind = KeyKind::Number;
    SettingRange SdiSettings::*range = nullptr;
    bool SdiSettings::*flag = nullptr;
    std::uint32_t SdiSettings::*number = nullptr;
    // Position in colorMatrix or colorOffsets, for matrix and offset keys.
    int index = 0;
    std::uint32_t below = 0; // CheckedNumber: the limit, and on 4K models below4K
    std::uint32_t below4K = 0;
    // The setting's name, used in the log message when a CheckedNumber is out of range.
    const char* what = nullptr;
};

const QHash<QString, KeyRule>& replyKeys()
{
    // Built once on the first call, as a function-local static, and shared by every panel.
    static const QHash<QString, KeyRule> keys = [] {
        QHash<QString, KeyRule> k;
        // vid accepts values below 39, or below 18 on 4K models. A value at or above the limit
        // stops the whole read, so the camera stays unconnected.
        k["vid"] = {KeyKind::CheckedNumber, nullptr, nullptr, &SdiSettings::vid, 0, 39, 18, "video format"};
        k["aex"] = {KeyKind::CheckedNumber, nullptr, nullptr, &SdiSettings::aex, 0, 6, 6, "exposure mode"};
        k["hdr"] = {KeyKind::CheckedNumber, nullptr, nullptr, &SdiSettings::hdr, 0, 4, 4, "hdr mode"};
        // Plain numbers, stored without any check.
        k["aep"] = {KeyKind::Number, nullptr, nullptr, &SdiSettings::aep};
        k["exd"] = {KeyKind::Number, nullptr, nullptr, &SdiSettings::exd};
        k["itu"] = {KeyKind::Number, nullptr, nullptr, &SdiSettings::itu};
        k["pup"] = {KeyKind::PowerUp};
        const std::pair<const char*, bool SdiSettings::*> flags[] = {
            {"raw", &SdiSettings::raw}, {"pin", &SdiSettings::pin}, {"hlc", &SdiSettings::hlc},
            {"bpx", &SdiSettings::bpx}, {"bsc", &SdiSettings::bsc}, {"fpn", &SdiSettings::fpn},
            {"rfn", &SdiSettings::rfn}, {"twb", &SdiSettings::twb}, {"abl", &SdiSettings::abl},
        };
        for (const auto& [key, field] : flags)
            k[key] = {KeyKind::Flag, nullptr, field};
        const std::pair<const char*, SettingRange SdiSettings::*> ranges[] = {
            {"sat", &SdiSettings::sat}, {"agn", &SdiSettings::agn}, {"iso", &SdiSettings::agn},
            {"dgn", &SdiSettings::dgn}, {"adc", &SdiSettings::adc}, {"rmp", &SdiSettings::rmp},
            {"exp", &SdiSettings::exp}, {"ex1", &SdiSettings::exp}, {"aet", &SdiSettings::aet},
            {"amn", &SdiSettings::amn}, {"amx", &SdiSettings::amx}, {"adn", &SdiSettings::adn},
            {"adx", &SdiSettings::adx}, {"aan", &SdiSettings::aan}, {"aax", &SdiSettings::aax},
            {"aea", &SdiSettings::aea}, {"aes", &SdiSettings::aes}, {"zpx", &SdiSettings::zpx},
            {"zpy", &SdiSettings::zpy}, {"aza", &SdiSettings::aza}, {"fgm", &SdiSettings::fgm},
            {"bgm", &SdiSettings::bgm}, {"bgl", &SdiSettings::bgl}, {"lut", &SdiSettings::lut},
            {"rgl", &SdiSettings::rgl}, {"ovr", &SdiSettings::ovr}, {"ndr", &SdiSettings::ndr},
            {"wht", &SdiSettings::wht}, {"blk", &SdiSettings::blk}, {"knl", &SdiSettings::knl},
            {"kns", &SdiSettings::kns}, {"hrg", &SdiSettings::hrg}, {"tws", &SdiSettings::tws},
            {"syn", &SdiSettings::syn}, {"bbl", &SdiSettings::bbl}, {"ex2", &SdiSettings::ex2},
            {"pv2", &SdiSettings::pv2}, {"hst", &SdiSettings::hst}, {"ovl", &SdiSettings::ovl},
            {"sys", &SdiSettings::sys}, {"spx", &SdiSettings::spx}, {"spy", &SdiSettings::spy},
            {"ape", &SdiSettings::ape}, {"fst", &SdiSettings::fst}, {"exf", &SdiSettings::exf},
            {"ef2", &SdiSettings::ef2}, {"fpk", &SdiSettings::fpk}, {"shp", &SdiSettings::shp},
            {"feo", &SdiSettings::feo},
        };
        for (const auto& [key, field] : ranges)
            k[key] = {KeyKind::Range, field};
        const char* const matrix[] = {"crr", "crg", "crb", "cgr", "cgg", "cgb", "cbr", "cbg", "cbb"};
        for (int i = 0; i < 9; ++i)
            k[matrix[i]] = {KeyKind::MatrixElement, nullptr, nullptr, nullptr, i};
        const char* const offsets[] = {"ofr", "ofg", "ofb"};
        const char* const olderOffsets[] = {"rof", "gof", "bof"};
        for (int i = 0; i < 3; ++i) {
            k[offsets[i]] = {KeyKind::Offset, nullptr, nullptr, nullptr, i};
            // The newer and older offset names fill the same three slots; storeReplyLine skips the
            // older names on 4K models.
            k[olderOffsets[i]] = {KeyKind::OffsetNot4K, nullptr, nullptr, nullptr, i};
        }
        return k;
    }();
    return keys;
}

// Query lists in the same order as the indices above; readElements walks them by position.
const char* const colorMatrixKeys[] = {"crr", "crg", "crb", "cgr", "cgg", "cgb", "cbr", "cbg", "cbb"};
// Non-4K models are queried with these older names.
const char* const colorOffsetKeys[] = {"rof", "gof", "bof"};
// 4K models are queried with these newer names.
const char* const colorOffsetKeys4K[] = {"ofr", "ofg", "ofb"};

// These overloads turn each kind of member the wiring table names into the QObject whose signals
// are connected: a raw pointer, a shared button group, or the timer member itself. A null pointer
// yields null, and applyWiring passes over it.
QObject* wiredObject(QObject* object)
{
    return object;
}

QObject* wiredObject(const std::shared_ptr<QButtonGroup>& group)
{
    return group.get();
}

QObject* wiredObject(QTimer& timer)
{
    return &timer;
}

// Logs `text` at `level`. This file uses 7 for failures and 5 or 6 for data it ignores.
void logLine(int level, const QString& text)
{
    COMMON_LOG(level, text);
}

} // namespace

CameraInfoLabel::CameraInfoLabel(const QString& description) : QLabel(nullptr)
{
    // The description is accepted but not shown.
    Q_UNUSED(description);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setMargin(2);
    setFrameStyle(QFrame::Box | QFrame::Sunken);
    setObjectName("CameraInfoLabel");
    // The object name confines the style sheet to these labels, so their children are not styled.
    setStyleSheet("QLabel#CameraInfoLabel { background-color: white }");
    // 100 pixels wide, or as wide as a longer value ("Quarn SDI-2K-ENR") needs.
    setMinimumWidth(100);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

// Checks the button with `id`. When there is no such button, for example for an id of -1, every
// button is left unchecked.
void checkButtonById(QButtonGroup* group, int id)
{
    if (!group)
        return;
    if (QAbstractButton* button = group->button(id)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button go: lift the rule for a moment.
    const bool exclusive = group->exclusive();
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    // Exclusivity is restored to what it was before.
    group->setExclusive(exclusive);
}

QuarnSdiGui::QuarnSdiGui(bool showRescanButton, QString serialNumber, int controlWidget,
                         QStatusBar* statusBar)
    : QWidget(nullptr), statusBar(statusBar)
{
    // Found by its name where the poll's ticks must be told apart from
    // other timers' (the tests hold them).
    pollTimer.setObjectName(QStringLiteral("pollTimer"));
    // Order matters: the pages must exist before the scan fills the camera list, and a camera is
    // selected before wiring. A successful selection runs updateAll, which connects the signals
    // itself.
    createUi(showRescanButton);
    rescanCameras();
    selectCameraBySerial(serialNumber, true);
    // This connects only when no updateAll ran. The signalsConnected flag makes the call harmless
    // otherwise.
    connectSignals();
    // A saved page outside 0..9, or one this camera lacks, falls back to General. Example: saved
    // page 7 (Window) on a 4K camera has no button, so page 0 is clicked.
    int page = controlWidget < 0 || controlWidget > 9 ? 0 : controlWidget;
    if (!buttons->button(page))
        page = 0;
    // The click shows the page through onButtonClicked_Buttons, which is wired by now.
    buttons->button(page)->click();
}

QuarnSdiGui::~QuarnSdiGui()
{
    // Stopped first so that no tick reaches a panel being taken apart.
    pollTimer.stop();
    // The lens editor calls the panel when it loses the focus; it goes first,
    // while the panel is whole.
    delete lensControl;
    // The Exp/Gain page takes rows out of its layouts without deleting them
    // (they come back with the next rebuild), so a row left out at the end
    // has no parent to delete it. Only those are deleted here: the others go
    // with the page, and a left-out row takes its own children with it.
    std::vector<QWidget*> leftOut;
    for (QWidget* widget : std::initializer_list<QWidget*>{
             exposureModeRow,    exposureUnitRow,     fixedExposureWidget, fixedHdrCombo,      exposureWidget,
             secondExposureWidget, fixedKneeLevelWidget, autoExposureWidget, autoModeCombo,     autoProtectCombo,
             targetWidget,       minExposureWidget,   maxExposureWidget,   minGainWidget,      maxGainWidget,
             minApertureWidget,  maxApertureWidget,   speedRow,            speedWidget,        areaRow,
             zonePositionRow,    zoneXWidget,         zoneYWidget,         zoneCenterButton,   autoHdrCombo,
             autoKneeLevelWidget})
        if (widget && !widget->parent())
            leftOut.push_back(widget);
    for (QWidget* widget : leftOut)
        delete widget;
}

// ---------------------------------------------------------------------------
// Frame

const std::vector<QuarnSdiGui::WiringRow>& QuarnSdiGui::wiring()
{
    // Rows in the order the connections are made; each page adds its rows at
    // its place. A row whose sender is not built is passed over.
#define QUARN_WIRE(member, signal, slot)                                                                     \
    WiringRow                                                                                                \
    {                                                                                                        \
        [](QuarnSdiGui& panel) { return wiredObject(panel.member); }, SIGNAL(signal), SLOT(slot), {}         \
    }
    // A function-local static shared by every panel; each row's lambda reads the member of the
    // panel passed to it. Rows made by editorRow carry no signal name and are wired by their own
    // function.
    static const std::vector<WiringRow> rows = {
        QUARN_WIRE(buttons, idClicked(int), onButtonClicked_Buttons(int)),
        QUARN_WIRE(cameraList, activated(int), onActivated_CameraList(int)),
        QUARN_WIRE(powerUpProfileButton, clicked(), onClicked_PowerUpProfile()),
        QUARN_WIRE(loadProfileButton, clicked(), onClicked_LoadProfile()),
        QUARN_WIRE(saveProfileButton, clicked(), onClicked_SaveProfile()),
        QUARN_WIRE(renameProfileButton, clicked(), onClicked_RenameProfile()),
        QUARN_WIRE(formatCombo, activated(int), onActivated_Format(int)),
        QUARN_WIRE(rawCheckBox, stateChanged(int), onStateChanged_Raw(int)),
        QUARN_WIRE(interleaveCheckBox, stateChanged(int), onStateChanged_Interleave(int)),
        QUARN_WIRE(resetCameraButton, clicked(), onClicked_ResetCamera()),
        QUARN_WIRE(analogGainButtons, idClicked(int), onClicked_AnalogGain(int)),
        editorRow(&QuarnSdiGui::digitalGainWidget),
        QUARN_WIRE(exposureModeButtons, idClicked(int), onButtonClicked_ExposureMode(int)),
        QUARN_WIRE(exposureUnitButtons, idClicked(int), onButtonClicked_ExposureUnit(int)),
        editorRow(&QuarnSdiGui::exposureWidget),
        editorRow(&QuarnSdiGui::secondExposureWidget),
        QUARN_WIRE(secondExposureWidget, sigChanged(int), onChanged_FixedExposure2()),
        QUARN_WIRE(autoModeCombo, activated(int), onActivated_AutoMode(int)),
        QUARN_WIRE(autoProtectCombo, activated(int), onActivated_AutoProtect(int)),
        QUARN_WIRE(targetWidget, sigChanged(int), onChanged_AutoTarget(int)),
        editorRow(&QuarnSdiGui::minExposureWidget),
        editorRow(&QuarnSdiGui::maxExposureWidget),
        editorRow(&QuarnSdiGui::minGainWidget),
        editorRow(&QuarnSdiGui::maxGainWidget),
        QUARN_WIRE(minExposureWidget, sigChanged(int), onChanged_AutoExpMinExp(int)),
        QUARN_WIRE(maxExposureWidget, sigChanged(int), onChanged_AutoExpMaxExp(int)),
        QUARN_WIRE(minGainWidget, sigChanged(int), onChanged_AutoExpMinGain(int)),
        QUARN_WIRE(maxGainWidget, sigChanged(int), onChanged_AutoExpMaxGain(int)),
        QUARN_WIRE(minApertureWidget, sigChanged(int), onChanged_AutoMinAperuture(int)),
        QUARN_WIRE(maxApertureWidget, sigChanged(int), onChanged_AutoMaxAperuture(int)),
        QUARN_WIRE(areaButtons, idClicked(int), onButtonClicked_AutoArea(int)),
        QUARN_WIRE(speedWidget, sigChanged(int), onChanged_AutoSpeed(int)),
        QUARN_WIRE(zoneXWidget, sigChanged(int), onClicked_AutoZoneXPos(int)),
        QUARN_WIRE(zoneYWidget, sigChanged(int), onClicked_AutoZoneYPos(int)),
        QUARN_WIRE(zoneCenterButton, clicked(), onClicked_AutoZoneCenter()),
        QUARN_WIRE(fixedHdrCombo, activated(int), onActivated_HdrMode(int)),
        QUARN_WIRE(autoHdrCombo, activated(int), onActivated_HdrMode(int)),
        QUARN_WIRE(fixedKneeLevelWidget, sigChanged(int), onChanged_HdrKnee(int)),
        QUARN_WIRE(autoKneeLevelWidget, sigChanged(int), onChanged_HdrKnee(int)),
        // Color page.
        QUARN_WIRE(colorMatrixWidget, sigChanged(uint, uint), onChanged_ColorMatrix(uint, uint)),
        QUARN_WIRE(colorSaturationWidget, sigChanged(int), onChanged_ColorSaturation(int)),
        QUARN_WIRE(colorOffsetsWidget, sigChanged(uint, uint), onChanged_ColorOffsets(uint, uint)),
        QUARN_WIRE(colorSchemeCombo, activated(int), onActivated_ColorScheme(int)),
        editorRow(&QuarnSdiGui::colorMatrixWidget),
        editorRow(&QuarnSdiGui::colorOffsetsWidget),
        QUARN_WIRE(rampSlopeWidget, sigChanged(int), onChanged_AdcRampSlope(int)),
        QUARN_WIRE(rampVoltageWidget, sigChanged(int), onChanged_AdcRampVoltage(int)),
        QUARN_WIRE(resetSlopeButton, clicked(), onClicked_ResetSlope()),
        QUARN_WIRE(resetVoltageButton, clicked(), onClicked_ResetVoltage()),
        QUARN_WIRE(saveConfigurationButton, clicked(), onClicked_SaveConfig()),
        QUARN_WIRE(loadConfigurationButton, clicked(), onClicked_LoadConfig()),
        QUARN_WIRE(fullGammaCombo, activated(int), onActivated_FullGamma(int)),
        QUARN_WIRE(blackGammaCombo, activated(int), onActivated_BlackGamma(int)),
        QUARN_WIRE(blackGammaLevelButtons, idClicked(int), onButtonClicked_BlackGammaLevel(int)),
        QUARN_WIRE(lutCombo, activated(int), onActivated_Lut(int)),
        QUARN_WIRE(loadLutButton, clicked(), onClicked_LoadLut()),
        QUARN_WIRE(renameLutButton, clicked(), onClicked_RenameLut()),
        QUARN_WIRE(rgbLutCombo, activated(int), onActivated_RgbLut(int)),
        QUARN_WIRE(loadRgbLutButton, clicked(), onClicked_LoadRgbLut()),
        QUARN_WIRE(renameRgbLutButton, clicked(), onClicked_RenameRgbLut()),
        editorRow(&QuarnSdiGui::whiteLevelWidget),
        QUARN_WIRE(integrationOffsetButtons, idClicked(int), onButtonClicked_ExposureOffset(int)),
        QUARN_WIRE(masterPedestalWidget, sigChanged(int), onChanged_BlackLevel(int)),
        QUARN_WIRE(sharpnessCombo, activated(int), onActivated_Sharpness(int)),
        editorRow(&QuarnSdiGui::kneeLevelWidget),
        QUARN_WIRE(kneeSlopeCombo, activated(int), onActivated_KneeSlope(int)),
        QUARN_WIRE(overUnderShootButtons, idClicked(int), onButtonClicked_OverUnderShoot(int)),
        QUARN_WIRE(rangeCompressionButtons, idClicked(int), onButtonClicked_RangeComp(int)),
        QUARN_WIRE(syncButtons, idClicked(int), onButtonClicked_SyncButtons(int)),
        editorRow(&QuarnSdiGui::syncShiftWidget),
        QUARN_WIRE(horizontalLineCheckBox, stateChanged(int), onStateChanged_HorLine(int)),
        QUARN_WIRE(horizontalLineAdjustSpinBox, valueChanged(int), onValueChanged_HorLineAdjust(int)),
        QUARN_WIRE(badPixelCheckBox, stateChanged(int), onStateChanged_BadPixel(int)),
        QUARN_WIRE(columnFpnCheckBox, stateChanged(int), onStateChanged_ColumnFpn(int)),
        QUARN_WIRE(rowFpnCheckBox, stateChanged(int), onStateChanged_RowFpn(int)),
        QUARN_WIRE(blackSunCheckBox, stateChanged(int), onStateChanged_BlackSun(int)),
        QUARN_WIRE(fpnCalcButton, clicked(), onClicked_FPNCalc()),
        QUARN_WIRE(fpnClearButton, clicked(), onClicked_FPNClear()),
        QUARN_WIRE(fpnSaveButton, clicked(), onClicked_FPNSave()),
        editorRow(&QuarnSdiGui::blackLevelWidget),
        QUARN_WIRE(blackLevelAutoCheckBox, stateChanged(int), onStateChanged_BlackLevelAuto(int)),
        QUARN_WIRE(blackLevelResetButton, clicked(), onClicked_BlackLevelReset()),
        QUARN_WIRE(blackLevelCalcButton, clicked(), onClicked_BlackLevelCalc()),
        QUARN_WIRE(histogramButtons, idClicked(int), onButtonClicked_HistogramOverlay(int)),
        QUARN_WIRE(statusOverlayButtons, idClicked(int), onButtonClicked_StatusOverlay(int)),
        QUARN_WIRE(autoExposureZoneButtons, idClicked(int), onButtonClicked_ZoneOverlay(int)),
        QUARN_WIRE(focusPeakingOverlayButtons, idClicked(int), onButtonClicked_FocusPeakingOverlay(int)),
        QUARN_WIRE(windowXWidget, sigChanged(int), onChanged_WindowXPos(int)),
        QUARN_WIRE(windowYWidget, sigChanged(int), onChanged_WindowYPos(int)),
        QUARN_WIRE(centerButton, clicked(), onClicked_WindowCenter()),
        QUARN_WIRE(apertureWidget, sigChanged(int), onChanged_Aperture(int)),
        QUARN_WIRE(focusZeroButton, clicked(), onClicked_FocusZero()),
        QUARN_WIRE(focusStepZeroButton, clicked(), onClicked_FocusStepZero()),
        QUARN_WIRE(focusStepInfinityButton, clicked(), onClicked_FocusStepInfinity()),
        QUARN_WIRE(focusInfinityButton, clicked(), onClicked_FocusInfinity()),
        QUARN_WIRE(focusStepSizeSpinBox, valueChanged(int), onValueChanged_FocusStepSize(int)),
        QUARN_WIRE(resetLensButton, clicked(), onClicked_LensReset()),
        QUARN_WIRE(pollTimer, timeout(), onTimeout()),
    };
#undef QUARN_WIRE
    return rows;
}

void QuarnSdiGui::connectSignals()
{
    // The flag keeps a second connect from doubling every connection, which would make each signal
    // reach its slot twice.
    if (!signalsConnected)
        applyWiring(true);
}

void QuarnSdiGui::disconnectSignals()
{
    if (signalsConnected)
        applyWiring(false);
}

void QuarnSdiGui::applyWiring(bool on)
{
    // Each sender is looked up anew on this panel, so widgets replaced since the last call (such
    // as the page button group) are wired as they are now.
    for (const WiringRow& row : wiring()) {
        QObject* sender = row.sender(*this);
        if (!sender)
            continue;
        // An editor row has no signal name; its own function connects or disconnects it.
        if (!row.signal)
            row.editorWiring(sender, on);
        else if (on)
            connect(sender, row.signal, this, row.slot);
        else
            disconnect(sender, row.signal, this, row.slot);
    }
    // Recorded after all rows, so connectSignals and disconnectSignals always alternate.
    signalsConnected = on;
}

void QuarnSdiGui::createUi(bool showRescanButton)
{
    setToolTip(QApplication::applicationName());
    auto* panelLayout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(2);
    panelLayout->addLayout(top);

    // Each item's data holds its camera's serial number, which the lookups by serial match
    // against.
    cameraList = new QComboBox;
    cameraList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cameraList->setToolTip("Select a camera from the list");
    QFont listFont = font();
    listFont.setPointSize(14);
    cameraList->setFont(listFont);
    top->addWidget(cameraList);
    if (showRescanButton) {
        rescanButton = new QPushButton(QIcon(":/images/icons/refresh.ico"), QString());
        rescanButton->setToolTip("Rescan for cameras");
        // Connected directly, outside the wiring table, so this button stays connected while
        // updateAll disconnects the rest.
        connect(rescanButton, &QPushButton::clicked, this, &QuarnSdiGui::onClicked_Refresh);
        top->addWidget(rescanButton);
    }

    controlArea = new QWidget;
    panelLayout->addWidget(controlArea);
    auto* areaLayout = new QVBoxLayout(controlArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(0);
    buttonColumn = new QWidget;
    buttonColumn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // No camera is connected yet, so isControlWidgetAvailable passes every page and the grid shows
    // all ten buttons.
    createControlWidgetButtons();
    areaLayout->addWidget(buttonColumn);
    areaLayout->addSpacing(5);

    createGeneralPage();
    createExposureGainPage();
    createColorPage();
    createGammaLutPage();
    createOutputPage();
    createSyncPage();
    createOverlaysPage();
    createWindowPage();
    createAdvancedPage();
    createLensControlPage();
    // All pages share the area's layout and start hidden; onButtonClicked_Buttons shows one at a
    // time.
    for (QWidget* page : controlWidgets)
        areaLayout->addWidget(page);
}

QWidget* QuarnSdiGui::addControlWidget(int id)
{
    auto* page = new QWidget;
    // The object name carries the id, for example "controlWidget3" for Gamma/LUT.
    page->setObjectName(QString("controlWidget%1").arg(id));
    page->setToolTip(pageButtons[id].toolTip);
    page->hide();
    // Keyed by page id, the same ids the page button group uses.
    controlWidgets.insert(id, page);
    return page;
}

// The pages' controls come with each page; until then a page is empty.
void QuarnSdiGui::createGeneralPage()
{
    QWidget* page = addControlWidget(General);
    page->setToolTip("General control");
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    auto* cameraGroup = new QGroupBox("Camera");
    cameraGroup->setToolTip("Camera information");
    cameraGroup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    pageLayout->addWidget(cameraGroup);
    cameraLayout = new QFormLayout(cameraGroup);
    modelLabel = new CameraInfoLabel("Camera model");
    serialNumberLabel = new CameraInfoLabel("Camera serial number");
    firmwareLabel = new CameraInfoLabel("Camera firmware version");
    noiseReductionLabel = new CameraInfoLabel("Noise reduction level");
    cameraLayout->addRow("Model", modelLabel);
    cameraLayout->addRow("Serial Number", serialNumberLabel);
    cameraLayout->addRow("Firmware", firmwareLabel);
    cameraLayout->addRow("Noise Reduction", noiseReductionLabel);

    auto* profilesGroup = new QGroupBox("Stored Profiles");
    profilesGroup->setToolTip("Manage stored user profiles");
    profilesGroup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* profilesLayout = new QFormLayout(profilesGroup);
    profilesLayout->setLabelAlignment(Qt::AlignLeft);
    pageLayout->addWidget(profilesGroup);
    // Each row points at the members it fills, so one loop can create the combo and the button and
    // store them in the panel.
    struct ProfileRow
    {
        const char* label;
        QComboBox** combo;
        const char* comboToolTip;
        QPushButton** button;
        const char* buttonText;
        const char* buttonToolTip;
    };
    const ProfileRow rows[] = {
        {"Power-up Using", &powerUpProfileCombo,
         "Set the power-up profile to factory default or a stored user profile", &powerUpProfileButton, "Set",
         "Press to set power-up profile"},
        {"Load From Profile", &loadProfileCombo, "Load camera settings from a stored user profile",
         &loadProfileButton, "Load", "Press to load profile"},
        {"Save To Profile", &saveProfileCombo, "Save camera settings to a stored user profile",
         &saveProfileButton, "Save", "Press to save profile"},
        {"Rename Profile", &renameProfileCombo, "Rename a stored user profile", &renameProfileButton,
         "Rename", "Press to rename profile"},
    };
    // The four buttons share one width: 50 pixels, or what the widest text
    // ("Rename") needs, so that the combos end in one line.
    int buttonWidth = 50;
    // The first pass only creates the buttons to measure them; the second lays them out with the
    // common width.
    for (const ProfileRow& row : rows) {
        QPushButton* button = *row.button = new QPushButton(row.buttonText);
        const QStyle* style = button->style();
        // Width is the text advance plus the button margin plus two frame widths. Example: a text
        // of 40 with a margin of 6 and frames of 2 gives 50, so the width stays 50.
        buttonWidth =
            std::max(buttonWidth, button->fontMetrics().horizontalAdvance(button->text()) +
                                      style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                                      2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
    }
    for (const ProfileRow& row : rows) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        *row.combo = new QComboBox;
        (*row.combo)->setToolTip(row.comboToolTip);
        (*row.combo)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        (*row.button)->setToolTip(row.buttonToolTip);
        (*row.button)->setFixedWidth(buttonWidth);
        line->addWidget(*row.combo);
        line->addWidget(*row.button);
        profilesLayout->addRow(row.label, line);
    }

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    pageLayout->addLayout(bottom);
    auto* formatGroup = new QGroupBox("Output Format");
    formatGroup->setToolTip("Video output format");
    auto* formatLayout = new QHBoxLayout(formatGroup);
    formatLayout->setAlignment(Qt::AlignTop);
    formatCombo = new QComboBox;
    formatCombo->setToolTip("Video format");
    formatCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont formatFont = font();
    formatFont.setPointSize(12);
    formatCombo->setFont(formatFont);
    rawCheckBox = new QCheckBox("Raw");
    rawCheckBox->setToolTip("Output raw pixel values");
    interleaveCheckBox = new QCheckBox("Interleave");
    interleaveCheckBox->setToolTip("Output interleaved values");
    formatLayout->addWidget(formatCombo);
    formatLayout->addWidget(rawCheckBox);
    formatLayout->addWidget(interleaveCheckBox);
    bottom->addWidget(formatGroup);
    auto* resetGroup = new QGroupBox("Reset Camera");
    resetGroup->setToolTip("Restore camera settings to power-up default");
    auto* resetLayout = new QHBoxLayout(resetGroup);
    resetLayout->setAlignment(Qt::AlignTop);
    resetCameraButton = new QPushButton("Reset");
    resetCameraButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    resetLayout->addWidget(resetCameraButton);
    bottom->addWidget(resetGroup);
    // The stretch keeps the groups at the top when the page is taller than they need.
    pageLayout->addStretch();
}

// ---------------------------------------------------------------------------
// Exp/Gain page

namespace {

// Creates a radio button in `row` and registers it in `group` under `id`. A null tool tip leaves
// the button without one.
QRadioButton* radio(const char* text, const char* toolTip, QButtonGroup* group, int id, QBoxLayout* row)
{
    auto* button = new QRadioButton(text);
    if (toolTip)
        button->setToolTip(toolTip);
    group->addButton(button, id);
    row->addWidget(button);
    return button;
}

QHBoxLayout* flatRow(QWidget* row)
{
    // The layout is set on `row` itself, so the row widget owns the children added to it.
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    return line;
}

QFormLayout* flatForm()
{
    auto* form = new QFormLayout;
    // Rows are packed at the top, and the form adds no margin inside the group.
    form->setFormAlignment(Qt::AlignTop);
    form->setContentsMargins(0, 0, 0, 0);
    return form;
}

// The row labels a form made for its rows: they belong to no member and go
// with the rows (left without parent they would show as windows).
void deleteRowLabels(QLayout* layout)
{
    if (!layout)
        return;
    if (auto* form = qobject_cast<QFormLayout*>(layout))
        for (int row = form->rowCount() - 1; row >= 0; --row)
            if (QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole))
                delete label->widget();
    // Nested layouts are searched as well, so labels in a form inside a column are deleted too.
    for (int i = 0; i < layout->count(); ++i)
        deleteRowLabels(layout->itemAt(i)->layout());
}

// Adds the rows that are present and shows exactly those widgets: a widget
// left out has no parent and must stay hidden, not open as a window.
struct FormRow
{
    const char* label;
    QWidget* widget;
    bool present;
};

// Rows are added first; then every row's visibility is set, present or not.
void placeRows(QFormLayout* form, std::initializer_list<FormRow> rows)
{
    for (const FormRow& row : rows)
        if (row.present)
            form->addRow(row.label, row.widget);
    for (const FormRow& row : rows)
        row.widget->setVisible(row.present);
}

RangedValueWidget* rangedEditor(int editWidth = 75)
{
    // All ranges start at zero. The camera's ranges arrive later through setRange.
    return new RangedValueWidget(editWidth, 0, 0, 0, "", "");
}

// "X:" and "Y:" editors without sliders and a "Center" button in `row`: a
// position the camera counts in steps of `xScale` columns and `yScale` rows.
QPushButton* positionRow(QHBoxLayout* row, RangedValueWidget*& x, RangedValueWidget*& y, int xScale,
                         int yScale, const char* centerToolTip)
{
    x = rangedEditor(50);
    y = rangedEditor(50);
    x->setSliderVisible(false);
    y->setSliderVisible(false);
    // The scale is the step the camera counts in, passed on as it stands to both editors.
    x->setScale(xScale);
    y->setScale(yScale);
    auto* center = new QPushButton("Center");
    center->setToolTip(centerToolTip);
    row->addWidget(new QLabel("X:"));
    row->addWidget(x);
    row->addWidget(new QLabel("Y:"));
    row->addWidget(y);
    row->addWidget(center);
    row->addStretch(1);
    return center;
}

// Refills an HDR combo: "Interleaved" is not offered on the 2K/4K SDI models;
// a mode the combo does not list leaves it without a current item.
void fillHdrCombo(QComboBox* combo, bool interleaved, unsigned hdr)
{
    // Items carry the HDR mode as data, and the index equals the mode because the entries are 0,
    // 1, 2 in order.
    combo->clear();
    combo->addItem("Disabled", 0);
    combo->addItem("Piecewise", 1);
    if (interleaved)
        combo->addItem("Interleaved", 2);
    // Example: without Interleaved the combo has two items, so hdr 2 gives index -1 (no current
    // item) and hdr 1 gives index 1.
    combo->setCurrentIndex(hdr < static_cast<unsigned>(combo->count()) ? static_cast<int>(hdr) : -1);
}

} // namespace

void QuarnSdiGui::createExposureGainPage()
{
    QWidget* page = addControlWidget(ExpGain);
    page->setToolTip("Exposure/Gain");
    exposureGroup = new QGroupBox("Exposure");
    exposureGroup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The exposure rows are only created here, not placed. rebuildExposureLayout places them once
    // a camera's model and firmware are known.
    createExposureModeGroup();
    createExposureUnitGroup();
    createFixedExposureGroup();
    createAutoExposureGroup();
    createAnalogGainGroup();
    createDigitalGainGroup();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(exposureGroup);
    pageLayout->addWidget(analogGainGroup);
    pageLayout->addWidget(digitalGainGroup);
    pageLayout->addStretch();
}

void QuarnSdiGui::createExposureModeGroup()
{
    exposureModeRow = new QWidget;
    QHBoxLayout* line = flatRow(exposureModeRow);
    // Parented to the panel, so the group lives as long as the panel while its rows are taken in
    // and out.
    exposureModeButtons = new QButtonGroup(this);
    exposureModeButtons->setExclusive(true);
    radio("Fixed", "Enable fixed exposure", exposureModeButtons, 0, line);
    radio("Automatic", "Enable automatic exposure", exposureModeButtons, 1, line);
    line->addStretch();
}

void QuarnSdiGui::createExposureUnitGroup()
{
    exposureUnitRow = new QWidget;
    QHBoxLayout* line = flatRow(exposureUnitRow);
    exposureUnitButtons = new QButtonGroup(this);
    exposureUnitButtons->setExclusive(true);
    radio("Degrees", "Exposure is measured in degrees", exposureUnitButtons, 0, line);
    radio("Microseconds", "Exposure is measured in microseconds", exposureUnitButtons, 1, line);
    radio("Fractions", "Exposure is measured in fractions of a second", exposureUnitButtons, 2, line);
    line->addStretch();
}

void QuarnSdiGui::createFixedExposureGroup()
{
    fixedExposureWidget = new QWidget;
    fixedExposureWidget->setToolTip("Fixed exposure mode settings");
    fixedHdrCombo = new QComboBox;
    fixedHdrCombo->setToolTip("High dynamic range mode");
    // Four ExposureWidgets are made in all, told apart by the number passed: 0 and 1 here, 2 and 3
    // for the automatic limits.
    exposureWidget = new ExposureWidget(this, 0);
    secondExposureWidget = new ExposureWidget(this, 1);
    fixedKneeLevelWidget = rangedEditor();
}

void QuarnSdiGui::createAutoExposureGroup()
{
    autoExposureWidget = new QWidget;
    autoExposureWidget->setToolTip("Automatic exposure mode settings");
    autoModeCombo = new QComboBox;
    autoProtectCombo = new QComboBox;
    autoProtectCombo->setToolTip("Automatic over-exposure protection");
    targetWidget = rangedEditor();
    minExposureWidget = new ExposureWidget(this, 2);
    maxExposureWidget = new ExposureWidget(this, 3);
    minGainWidget = new GainWidget(this, 1);
    maxGainWidget = new GainWidget(this, 2);
    minApertureWidget = rangedEditor();
    maxApertureWidget = rangedEditor();

    speedRow = new QWidget;
    QHBoxLayout* speedLine = flatRow(speedRow);
    speedLine->addWidget(new QLabel("Slow"));
    speedWidget = rangedEditor();
    // The speed editor has no step buttons; "Slow" and "Fast" label its ends.
    speedWidget->setButtonsVisible(false);
    speedLine->addWidget(speedWidget);
    speedLine->addWidget(new QLabel("Fast"));

    areaRow = new QWidget;
    QHBoxLayout* areaLine = flatRow(areaRow);
    areaButtons = new QButtonGroup(this);
    radio("Zone", "Set exposure by examining a zone with the image", areaButtons, 0, areaLine);
    radio("Full Image", "Set exposure by examining the entire image", areaButtons, 1, areaLine);
    areaLine->addStretch();

    zonePositionRow = new QWidget;
    zoneCenterButton =
        positionRow(flatRow(zonePositionRow), zoneXWidget, zoneYWidget, 8, 8, "Center the zone");

    autoHdrCombo = new QComboBox;
    autoHdrCombo->setToolTip("High dynamic range mode");
    autoKneeLevelWidget = rangedEditor();
}

void QuarnSdiGui::createAnalogGainGroup()
{
    analogGainGroup = new QGroupBox("Analog Gain");
    analogGainGroup->setToolTip("Analog gain");
    auto* line = new QHBoxLayout(analogGainGroup);
    analogGainButtons = new QButtonGroup(this);
    analogGainButtons->setExclusive(true);
    // Eight unlabelled buttons with ids 0..7, one per gain step. refreshExposureGainPage labels
    // and shows only the steps the model has.
    for (int id = 0; id < 8; ++id)
        radio("", nullptr, analogGainButtons, id, line);
    line->addStretch();
}

void QuarnSdiGui::createDigitalGainGroup()
{
    digitalGainGroup = new QGroupBox("Digital Gain");
    digitalGainGroup->setToolTip("Digital gain");
    auto* form = new QFormLayout(digitalGainGroup);
    digitalGainWidget = new GainWidget(this, 0);
    form->addRow("Gain (x)", digitalGainWidget);
}

void QuarnSdiGui::rebuildExposureLayout()
{
    // Labels go first: clearLayout only detaches widgets, so the form's own labels would otherwise
    // be left over without a parent.
    deleteRowLabels(exposureGroup->layout());
    clearLayout(exposureGroup->layout());
    // Constructing with the group installs the new layout. This works only because clearLayout
    // deleted the old one, since a widget holds one layout at a time.
    auto* column = new QVBoxLayout(exposureGroup);
    const bool is4K = QuarnCommon::is4KModel(settings.model);
    // The mode row is left out for 4K cameras before firmware 2. Example: a 4K camera at firmware
    // 1 gives false; firmware 2, or any non-4K model, gives true.
    const bool modeRow = !(is4K && settings.firmwareVersion < 2);
    if (modeRow) {
        QFormLayout* form = flatForm();
        form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
        column->addLayout(form);
        placeRows(form,
                  {{"Exposure Mode", exposureModeRow, true}, {"Exposure Unit", exposureUnitRow, !is4K}});
    } else {
        exposureModeRow->setVisible(false);
        exposureUnitRow->setVisible(false);
    }
    // Both row sets are rebuilt each time: their labels depend on the HDR mode, and which rows
    // appear depends on the model and firmware.
    createExposureRows();
    column->addWidget(fixedExposureWidget);
    createAutoExposureRows();
    column->addWidget(autoExposureWidget);
}

void QuarnSdiGui::createExposureRows()
{
    deleteRowLabels(fixedExposureWidget->layout());
    clearLayout(fixedExposureWidget->layout());
    QFormLayout* form = flatForm();
    fixedExposureWidget->setLayout(form);
    const bool is4K = QuarnCommon::is4KModel(settings.model);
    const unsigned hdr = settings.hdr;
    // Example: hdr 0 shows "Exposure" alone. hdr 1 shows "Overall Exposure" and "Knee Exposure"
    // plus Knee Level. hdr 2 shows "Odd Exposure" and "Even Exposure".
    const char* first = hdr == 0 ? "Exposure" : hdr == 1 ? "Overall Exposure" : "Odd Exposure";
    const char* second = hdr == 1 ? "Knee Exposure" : "Even Exposure";
    placeRows(form, {{"HDR", fixedHdrCombo, !is4K},
                     {first, exposureWidget, true},
                     {second, secondExposureWidget, hdr != 0},
                     {"Knee Level", fixedKneeLevelWidget, hdr == 1}});
}

void QuarnSdiGui::createAutoExposureRows()
{
    deleteRowLabels(autoExposureWidget->layout());
    clearLayout(autoExposureWidget->layout());
    // Kept as a member, unlike the fixed exposure form, so the automatic form can be reached after
    // the rebuild.
    autoExposureLayout = flatForm();
    autoExposureWidget->setLayout(autoExposureLayout);
    const bool is4K = QuarnCommon::is4KModel(settings.model);
    const unsigned firmware = settings.firmwareVersion;
    // Zone rows need a non-4K camera at firmware 7 or later, and HDR rows need one at firmware 4
    // or later.
    const bool zone = !is4K && firmware >= 7;
    const bool hdr = !is4K && firmware >= 4;
    placeRows(autoExposureLayout, {
                                      {"Auto Mode", autoModeCombo, true},
                                      {"Auto-Protect", autoProtectCombo, is4K},
                                      {"Target", targetWidget, true},
                                      {"Min Exp", minExposureWidget, true},
                                      {"Max Exp", maxExposureWidget, true},
                                      {"Min Gain (x)", minGainWidget, !is4K},
                                      {"Max Gain (x)", maxGainWidget, !is4K},
                                      {"Min Aperture", minApertureWidget, true},
                                      {"Max Aperture", maxApertureWidget, true},
                                      {"Speed", speedRow, true},
                                      {"Area", areaRow, zone},
                                      {"Zone Position", zonePositionRow, zone},
                                      {"HDR", autoHdrCombo, hdr},
                                      {"Knee Level", autoKneeLevelWidget, hdr && settings.hdr == 1},
                                  });
}

void QuarnSdiGui::refreshExposureGainPage(bool is4K)
{
    const unsigned firmware = settings.firmwareVersion;
    const bool fixed = settings.aex == 0;
    const bool early4K = is4K && firmware < 2;
    const bool hdrOffered = !is4K && firmware >= 4;
    // Interleaved HDR is offered on every model except the 2K and 4K SDI models.
    const bool interleaved = !is2KOr4KModel();

    exposureModeRow->setVisible(!early4K);
    exposureModeButtons->button(0)->setEnabled(true);
    // exd is the checked unit's id, so 2 is Fractions, and Automatic cannot be chosen in that
    // unit.
    exposureModeButtons->button(1)->setEnabled(settings.exd != 2);
    checkButtonById(exposureModeButtons, fixed ? 0 : 1);
    exposureUnitRow->setVisible(!is4K);
    // Microseconds are offered on 4K models or from firmware 13. Fractions are offered only on
    // non-4K models from firmware 13, and only in fixed mode.
    exposureUnitButtons->button(1)->setVisible(is4K || firmware >= 13);
    exposureUnitButtons->button(2)->setVisible(!is4K && firmware >= 13 && fixed);
    checkButtonById(exposureUnitButtons, static_cast<int>(settings.exd));
    fixedExposureWidget->setVisible(fixed);
    autoExposureWidget->setVisible(!fixed);
    // For early 4K cameras the mode list is left as it is, since their mode row is hidden.
    if (!early4K) {
        autoModeCombo->clear();
        autoModeCombo->addItem("Exposure Only", 1);
        if (!is4K)
            autoModeCombo->addItem("Exposure + Digital Gain", 2);
        // Example: a non-4K camera at firmware 13 lists data 1, 2, 3, 4; a 4K camera at firmware 2
        // lists 1 and 3; a non-4K camera before firmware 13 lists 1 and 2.
        if ((is4K && firmware >= 2) || (!is4K && firmware >= 13)) {
            autoModeCombo->addItem("Exposure + Aperture", 3);
            if (!is4K)
                autoModeCombo->addItem("Exposure + Aperture + Digital Gain", 4);
        }
    }

    if (!fixed) {
        const unsigned mode = settings.aex;
        // Chosen by data rather than position, since the list has gaps. A mode that is not listed
        // leaves no current item.
        autoModeCombo->setCurrentIndex(autoModeCombo->findData(static_cast<int>(mode)));
        autoProtectCombo->setVisible(is4K);
        if (is4K) {
            autoProtectCombo->clear();
            autoProtectCombo->addItem("Disabled", 0);
            autoProtectCombo->addItem("Prevent Over Exposure", 1);
            autoProtectCombo->setCurrentIndex(autoProtectCombo->findData(static_cast<int>(settings.aep)));
        }
        targetWidget->setRange(settings.aet);
        minExposureWidget->updateFromSettings();
        maxExposureWidget->updateFromSettings();
        for (GainWidget* limit : {minGainWidget, maxGainWidget}) {
            limit->setVisible(!is4K);
            if (!is4K) {
                limit->updateFromSettings();
                // Gain limits apply only in the modes with digital gain (2 and 4); the aperture
                // limits below apply only in the modes with aperture (3 and 4).
                limit->setEnabled(mode == 2 || mode == 4);
            }
        }
        minApertureWidget->setEnabled(mode == 3 || mode == 4);
        maxApertureWidget->setEnabled(mode == 3 || mode == 4);
        minApertureWidget->setRange(settings.aan);
        maxApertureWidget->setRange(settings.aax);
        speedWidget->setRange(settings.aes);
        const bool zoneRows = !is4K && firmware >= 7;
        areaRow->setVisible(zoneRows);
        zonePositionRow->setVisible(zoneRows);
        if (zoneRows) {
            checkButtonById(areaButtons, settings.aea.value);
            for (QWidget* w : {static_cast<QWidget*>(zoneXWidget), static_cast<QWidget*>(zoneYWidget),
                               static_cast<QWidget*>(zoneCenterButton)})
                w->setEnabled(settings.aea.value == 0);
            zoneXWidget->setRange(settings.zpx);
            zoneYWidget->setRange(settings.zpy);
        }
        autoHdrCombo->setVisible(hdrOffered);
        if (hdrOffered)
            fillHdrCombo(autoHdrCombo, interleaved, settings.hdr);
        // The knee level follows the piecewise mode (hdr 1) only.
        autoKneeLevelWidget->setVisible(hdrOffered && settings.hdr == 1);
        if (hdrOffered && settings.hdr == 1)
            autoKneeLevelWidget->setRange(settings.pv2);
    } else {
        exposureWidget->updateFromSettings();
        if (hdrOffered && settings.hdr != 0)
            secondExposureWidget->updateFromSettings();
        if (hdrOffered)
            fillHdrCombo(fixedHdrCombo, interleaved, settings.hdr);
        if (hdrOffered && settings.hdr == 1)
            fixedKneeLevelWidget->setRange(settings.pv2);
    }

    // 4K models have three ISO steps and the others eight analog gain steps; the buttons past the
    // list are hidden.
    const QStringList gains = is4K
                                  ? QStringList{"300", "400", "600"}
                                  : QStringList{"x1", "x1.2", "x1.4", "x1.6", "x2.0", "x2.4", "x2.8", "x3.2"};
    analogGainGroup->setTitle(is4K ? "ISO (Sensitivity)" : "Analog Gain");
    analogGainGroup->setToolTip(is4K ? "ISO (Sensitivity)" : "Analog gain");
    const QList<QAbstractButton*> gainButtons = analogGainButtons->buttons();
    for (int i = 0; i < gainButtons.size(); ++i) {
        gainButtons[i]->setVisible(i < gains.size());
        if (i < gains.size())
            gainButtons[i]->setText(gains[i]);
    }
    // A gain step without a button shown leaves the group unchecked.
    const int gain = settings.agn.value;
    // Example: on a 4K camera agn 5 leaves the group unchecked, because only ids 0..2 are shown.
    checkButtonById(analogGainButtons, gain >= 0 && gain < gains.size() ? gain : -1);
    digitalGainGroup->setVisible(!is4K);
    if (!is4K)
        digitalGainWidget->updateFromSettings();
}

QStringList QuarnSdiGui::replyParts(QString reply, QString* normalised)
{
    // The reply is taken by value: normalise edits this copy, which goes back through `normalised`
    // when it is asked for.
    QStringList parts = normalise(reply);
    if (normalised)
        *normalised = reply;
    return parts;
}

void QuarnSdiGui::readDigitalGain()
{
    const unsigned mode = settings.aex;
    // Read only while the digital gain row is on screen and the automatic mode includes digital
    // gain (2 or 4).
    if (!digitalGainWidget->isVisible() || (mode != 2 && mode != 4))
        return;
    QString reply;
    if (!sendCommand("dgn", &reply, true))
        return;
    const QStringList parts = replyParts(reply);
    // The reply must be the key plus three numbers. Any other shape, or a minimum above the
    // maximum, leaves the stored range unchanged.
    if (parts.size() != 4)
        return;
    const SettingRange range(signedNumber(parts[1]), signedNumber(parts[2]), signedNumber(parts[3]));
    if (range.minimum > range.maximum)
        return;
    settings.dgn = range;
    digitalGainWidget->updateFromSettings();
}

bool QuarnSdiGui::readBackRange(const QString& mnemonic, SettingRange& into)
{
    QString reply;
    if (sendCommand(mnemonic, &reply, true)) {
        const QStringList parts = replyParts(reply);
        if (parts.size() == 4) {
            const SettingRange range(static_cast<int>(hexNumber(parts[1])),
                                     static_cast<int>(hexNumber(parts[2])),
                                     static_cast<int>(hexNumber(parts[3])));
            // A failed command, a reply of the wrong shape or an inverted range all fall through
            // to the full re-read below.
            if (range.minimum <= range.maximum) {
                into = range;
                return true;
            }
        }
    }
    // The whole camera is re-read and the pages rebuilt, so the caller must expect a panel
    // refreshed from the camera.
    updateAll(true);
    return false;
}

void QuarnSdiGui::createColorPage()
{
    QWidget* page = addControlWidget(Color);
    page->setToolTip("Color Control");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Each group holds one content widget in a vertical layout and is added to the page in call
    // order.
    const auto addGroup = [layout](const char* title, const char* toolTip, QWidget* content) {
        auto* group = new QGroupBox(title);
        group->setToolTip(toolTip);
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->addWidget(content);
        layout->addWidget(group);
        return group;
    };

    colorMatrixWidget = new ColorMatrix(this);
    addGroup("Color Matrix", "Color matrix", colorMatrixWidget);

    colorSaturationWidget = new RangedValueWidget(75, 0, 0, 0, QString(), QString());
    // Every value the slider passes is sent while it is dragged, not only where it is let go.
    colorSaturationWidget->setEmitOnSliderMove(true);
    colorSaturationGroup = addGroup("Color Saturation", "Color saturation", colorSaturationWidget);

    colorOffsetsWidget = new ColorOffsets(this);
    colorOffsetsGroup = addGroup("Color Offsets", "Color offsets", colorOffsetsWidget);

    colorSchemeCombo = new QComboBox;
    // Item data is the scheme number, 0 or 1.
    colorSchemeCombo->addItem("YCbCr 4:2:2 [ITU-R Rec. 709]", 0);
    colorSchemeCombo->addItem("YCbCr 4:2:2 [ITU-R Rec. 2020]", 1);
    colorSchemeGroup = addGroup("Color Scheme", "Color scheme", colorSchemeCombo);

    layout->addStretch();
}

namespace {

// Like radio() above, but for groups held by reference, and the tool tip is always set.
QRadioButton* addRadioButton(QButtonGroup& group, QBoxLayout* layout, int id, const char* text,
                             const char* toolTip)
{
    auto* button = new QRadioButton(text);
    button->setToolTip(toolTip);
    layout->addWidget(button);
    group.addButton(button, id);
    return button;
}

// A group box of the Output and Sync pages holding `content` in a row without spacing.
QGroupBox* contentGroup(const char* title, const char* toolTip, QWidget* content)
{
    auto* group = new QGroupBox(title);
    group->setToolTip(toolTip);
    auto* layout = new QHBoxLayout(group);
    layout->setSpacing(0);
    layout->addWidget(content);
    return group;
}

// One lookup table row: the combo above its "Load From File" and "Rename" buttons.
QVBoxLayout* lutRow(QComboBox*& combo, const char* comboTip, QPushButton*& load, const char* loadTip,
                    QPushButton*& rename)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    combo = new QComboBox;
    combo->setToolTip(comboTip);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(combo);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    load = new QPushButton("Load From File");
    load->setToolTip(loadTip);
    rename = new QPushButton("Rename");
    rename->setToolTip("Rename this lookup table");
    buttonRow->addWidget(load);
    buttonRow->addWidget(rename);
    column->addLayout(buttonRow);
    return column;
}

} // namespace

void QuarnSdiGui::createGammaLutPage()
{
    QWidget* page = addControlWidget(GammaLut);
    page->setToolTip("Gamma and/or LUT");
    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 0, 0, 0);

    fullGammaLabel = new QLabel("Full Gamma");
    fullGammaCombo = new QComboBox;
    fullGammaCombo->setToolTip("Select a new full gamma value");
    fullGammaCombo->setFixedWidth(100);
    form->addRow(fullGammaLabel, fullGammaCombo);

    blackGammaLabel = new QLabel("Black Gamma");
    auto* blackGammaRow = new QHBoxLayout;
    blackGammaCombo = new QComboBox;
    blackGammaCombo->setToolTip("Select a new black gamma value");
    blackGammaCombo->setFixedWidth(100);
    blackGammaRow->addWidget(blackGammaCombo);
    blackGammaRow->addSpacing(10);
    blackGammaLevelLabel = new QLabel("Level");
    blackGammaRow->addWidget(blackGammaLevelLabel);
    // This group has no QObject parent; the shared pointer owns it.
    blackGammaLevelButtons = std::make_shared<QButtonGroup>();
    addRadioButton(*blackGammaLevelButtons, blackGammaRow, 0, "12.5%", "Set black gamma level to 12.5%");
    addRadioButton(*blackGammaLevelButtons, blackGammaRow, 1, "25%", "Set black gamma level to 25%");
    addRadioButton(*blackGammaLevelButtons, blackGammaRow, 2, "50%", "Set black gamma level to 50%");
    blackGammaRow->addStretch();
    form->addRow(blackGammaLabel, blackGammaRow);

    // The form makes this row's label itself; only the RGB row's label is kept as a member.
    form->addRow("RAW Lookup\nTable", lutRow(lutCombo, "Select a new lookup table", loadLutButton,
                                             "Load a new lookup table stored in a file", renameLutButton));
    rgbLutLabel = new QLabel("RGB Lookup\nTable");
    form->addRow(rgbLutLabel, lutRow(rgbLutCombo, "Select a new RGB lookup table", loadRgbLutButton,
                                     "Load a new RGB lookup table stored in a file", renameRgbLutButton));
}

void QuarnSdiGui::createOutputPage()
{
    QWidget* page = addControlWidget(Output);
    page->setToolTip("Output");
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    whiteLevelWidget = new WhiteLevelWidget(this);
    pageLayout->addWidget(
        contentGroup("White Output Clipping Level (%)", "White output clipping level", whiteLevelWidget));
    masterPedestalWidget = new RangedValueWidget(75, 0, 0, 0, QString(), QString());
    pageLayout->addWidget(
        contentGroup("Black Level / Master Pedestal", "Black level / master pedestal", masterPedestalWidget));
    sharpnessCombo = new QComboBox;
    sharpnessGroup = contentGroup("Sharpness", "Sharpness", sharpnessCombo);
    pageLayout->addWidget(sharpnessGroup);
    kneeLevelWidget = new KneeLevelWidget(this);
    pageLayout->addWidget(contentGroup("Knee Level (%)", "Knee level", kneeLevelWidget));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    pageLayout->addLayout(row);
    kneeSlopeCombo = new QComboBox;
    kneeSlopeCombo->addItem("1", 0);
    // Data 0 is the slope "1". The loop gives "15/16" with data 1, down to "1/16" with data 15.
    for (int n = 15; n >= 1; --n)
        kneeSlopeCombo->addItem(QString("%1/16").arg(n), 16 - n);
    row->addWidget(contentGroup("Knee Slope", "Knee slope", kneeSlopeCombo));

    auto* shootGroup = new QGroupBox("Over/Under Shoot");
    shootGroup->setToolTip("Over/under shoot");
    auto* shootLayout = new QHBoxLayout(shootGroup);
    overUnderShootButtons = std::make_shared<QButtonGroup>();
    addRadioButton(*overUnderShootButtons, shootLayout, 0, "Disabled",
                   "Disable over/under shoot\nY Range: 64-940\nCrCb Range: 64-960");
    addRadioButton(*overUnderShootButtons, shootLayout, 1, "Enabled",
                   "Enable over/under shoot\nYCrCb Range: 4-1019");
    shootLayout->addStretch(1);
    row->addWidget(shootGroup);

    auto* compressionGroup = new QGroupBox("Dynamic Range Compression");
    compressionGroup->setToolTip("Dynamic range compression");
    auto* compressionLayout = new QHBoxLayout(compressionGroup);
    rangeCompressionButtons = std::make_shared<QButtonGroup>();
    addRadioButton(*rangeCompressionButtons, compressionLayout, 0, "Enabled",
                   "Enable dynamic range compression");
    addRadioButton(*rangeCompressionButtons, compressionLayout, 1, "Disabled",
                   "Disable dynamic range compression");
    compressionLayout->addStretch(1);
    row->addWidget(compressionGroup);
    pageLayout->addStretch();
}

void QuarnSdiGui::createSyncPage()
{
    QWidget* page = addControlWidget(Sync);
    page->setToolTip("External synchronization");
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    externalSyncGroup = new QGroupBox("External Sync");
    externalSyncGroup->setToolTip("External synchronization");
    auto* modes = new QHBoxLayout(externalSyncGroup);
    pageLayout->addWidget(externalSyncGroup);
    // Held by shared pointer like the Output page's groups; wiredObject takes it through the
    // pointer.
    syncButtons = std::make_shared<QButtonGroup>();
    addRadioButton(*syncButtons, modes, 0, "Disabled", "Disabled");
    addRadioButton(*syncButtons, modes, 1, "Output on sync",
                   "Enabled, output only with valid tri-level sync input");
    addRadioButton(*syncButtons, modes, 2, "Always output", "Enabled, always output");
    addRadioButton(*syncButtons, modes, 3, "Internal",
                   "Enabled, start output only with valid tri-level sync input\n"
                   "and use internal sync clock for clock synthesizer reference");
    modes->addStretch(0);

    syncStatusGroup = new QGroupBox("Sync Status");
    syncStatusGroup->setToolTip("Sync status");
    auto* status = new QHBoxLayout(syncStatusGroup);
    syncStatusIconLabel = new QLabel;
    syncStatusIconLabel->setFixedHeight(30);
    syncStatusLabel = new QLabel;
    // The texts are the program's own, but a label never takes markup from a reply.
    syncStatusLabel->setTextFormat(Qt::PlainText);
    status->addWidget(syncStatusIconLabel);
    status->addWidget(syncStatusLabel);
    status->addStretch(0);
    pageLayout->addWidget(syncStatusGroup);

    syncShiftWidget = new SyncShiftWidget(this);
    syncShiftGroup = contentGroup("Sync Shift", "Sync shift", syncShiftWidget);
    pageLayout->addWidget(syncShiftGroup);
    pageLayout->addStretch(0);
}

namespace {

// A page of group boxes stacked from the top, without margins.
QVBoxLayout* stackedPage(QWidget* page, const char* toolTip)
{
    page->setToolTip(toolTip);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// A row of radio buttons, the id of each its position in `texts` (the value sent).
QButtonGroup* overlayGroup(QuarnSdiGui* panel, QVBoxLayout* page, const char* title, const char* toolTip,
                           std::initializer_list<const char*> texts, QGroupBox** box = nullptr)
{
    auto* group = new QGroupBox(title);
    group->setToolTip(toolTip);
    page->addWidget(group);
    auto* row = new QHBoxLayout(group);
    auto* buttons = new QButtonGroup(panel);
    int id = 0;
    // Ids count from 0 in the order of `texts`; for example, the histogram's "YRGB" is id 6.
    for (const char* text : texts)
        radio(text, nullptr, buttons, id++, row);
    row->addStretch();
    if (box)
        *box = group;
    return buttons;
}

QPushButton* focusButton(const char* icon, const char* toolTip, bool repeats)
{
    auto* button = new QPushButton(QIcon(icon), QString());
    button->setFixedSize(32, 32);
    button->setToolTip(toolTip);
    if (repeats) {
        // Held down, the button steps the focus again and again.
        button->setAutoRepeat(true);
        // The first repeat comes after 500 ms, then one every 250 ms while the button is held.
        button->setAutoRepeatDelay(500);
        button->setAutoRepeatInterval(250);
    }
    return button;
}

// A disabled line edit that serves as a read-only display field.
QLineEdit* statusField()
{
    auto* field = new QLineEdit;
    field->setEnabled(false);
    return field;
}

} // namespace

void QuarnSdiGui::createOverlaysPage()
{
    QWidget* page = addControlWidget(Overlays);
    QVBoxLayout* layout = stackedPage(page, "Overlays");
    histogramButtons = overlayGroup(this, layout, "Histogram", "Overlay histogram",
                                    {"Disabled", "Y", "R", "G", "B", "RGB", "YRGB"});
    statusOverlayButtons =
        overlayGroup(this, layout, "Status", "Overlay camera status", {"Disabled", "Enabled"});
    autoExposureZoneButtons =
        overlayGroup(this, layout, "Auto Exposure Zone", "Overlay rectangle showing the auto exposure zone",
                     {"Disabled", "Enabled"}, &autoExposureZoneGroup);
    focusPeakingOverlayButtons = overlayGroup(this, layout, "Focus Peaking Overlay", "Focus peaking overlay",
                                              {"Disabled", "Enabled"}, &focusPeakingOverlayGroup);
    layout->addStretch();
}

void QuarnSdiGui::createWindowPage()
{
    QWidget* page = addControlWidget(Window);
    QVBoxLayout* layout = stackedPage(page, "Window");
    auto* group = new QGroupBox("Sensor Window");
    group->setToolTip("Select the sensor readout start row (Y) and column (X)");
    layout->addWidget(group);
    // The camera counts the start column in steps of 8 and the row in steps of 2.
    centerButton =
        positionRow(new QHBoxLayout(group), windowXWidget, windowYWidget, 8, 2, "Center the output image");
}

void QuarnSdiGui::createAdvancedPage()
{
    QWidget* page = addControlWidget(Advanced);
    page->setToolTip("Advanced");
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    const auto checkBox = [](const char* text, const char* toolTip) {
        auto* box = new QCheckBox(text);
        box->setToolTip(toolTip);
        return box;
    };
    const auto button = [](const char* text, const char* toolTip) {
        auto* push = new QPushButton(text);
        push->setToolTip(toolTip);
        return push;
    };
    const auto group = [pageLayout](const char* title, const char* toolTip) {
        auto* box = new QGroupBox(title);
        box->setToolTip(toolTip);
        pageLayout->addWidget(box);
        return box;
    };

    auto* defects = new QFormLayout(group("Sensor Defects", "Sensor defect correction"));
    auto* horizontalLine = new QHBoxLayout;
    horizontalLine->setContentsMargins(0, 0, 0, 0);
    horizontalLine->setAlignment(Qt::AlignLeft);
    horizontalLineCheckBox = checkBox("", "Enable horizontal line artifact filter");
    horizontalLine->addWidget(horizontalLineCheckBox);
    horizontalLine->addSpacing(5);
    horizontalLine->addWidget(new QLabel("Adjust"));
    horizontalLineAdjustSpinBox = new QSpinBox;
    horizontalLineAdjustSpinBox->setToolTip("Horizontal line artifact filter adjustment factor");
    horizontalLineAdjustSpinBox->setAlignment(Qt::AlignCenter);
    horizontalLineAdjustSpinBox->setFixedWidth(50);
    horizontalLineAdjustSpinBox->setEnabled(false);
    horizontalLine->addWidget(horizontalLineAdjustSpinBox);
    horizontalLine->addStretch();
    defects->addRow("Horizontal Line", horizontalLine);
    blackSunLabel = new QLabel("Black Sun");
    blackSunCheckBox = checkBox("", "Enable black sun artifact filter");
    defects->addRow(blackSunLabel, blackSunCheckBox);
    badPixelCheckBox = checkBox("", "Enable bad pixel replacement filter");
    defects->addRow("Bad Pixel", badPixelCheckBox);

    auto* fpn = new QHBoxLayout(group("Fixed Pattern Noise (FPN) Correction", "Column FPN correction"));
    fpn->setAlignment(Qt::AlignLeft);
    columnFpnCheckBox = checkBox("Column", "Enable column FPN correction");
    rowFpnCheckBox = checkBox("Row", "Enable row FPN correction");
    fpnCalcButton = button("Calc", "Calculate FPN factors");
    fpnClearButton = button("Clear", "Clear FPN factors");
    fpnSaveButton = button("Save", "Save FPN factors");
    for (QWidget* widget : std::initializer_list<QWidget*>{columnFpnCheckBox, rowFpnCheckBox, fpnCalcButton,
                                                           fpnClearButton, fpnSaveButton})
        fpn->addWidget(widget);

    integrationOffsetGroup = group("Integration Offset", "Integration offset");
    auto* offset = new QHBoxLayout(integrationOffsetGroup);
    // Parented to the panel, unlike the Output page's groups, which are held by shared pointers.
    integrationOffsetButtons = new QButtonGroup(this);
    radio("Disabled", nullptr, integrationOffsetButtons, 0, offset);
    radio("Enabled", nullptr, integrationOffsetButtons, 1, offset);
    offset->addStretch();

    auto* blackLevel =
        new QVBoxLayout(group("Sensor Black Level Correction", "Sensor black level correction"));
    blackLevelWidget = new BlackLevelWidget(this);
    blackLevel->addWidget(blackLevelWidget);
    auto* blackLevelButtons = new QHBoxLayout;
    blackLevel->addLayout(blackLevelButtons);
    blackLevelAutoCheckBox = checkBox("Auto", "Automatically set black level");
    blackLevelButtons->addWidget(blackLevelAutoCheckBox);
    blackLevelButtons->addStretch();
    blackLevelResetButton = button("Reset", "Reset sensor black level to factory default value");
    blackLevelCalcButton = button("Calc", "Calculate new sensor black level");
    blackLevelButtons->addWidget(blackLevelResetButton);
    blackLevelButtons->addWidget(blackLevelCalcButton);

    auto* adc = new QFormLayout(group("ADC", "Analog-To-Digital conversion"));
    rampSlopeWidget = rangedEditor();
    rampVoltageWidget = rangedEditor();
    adc->addRow("Ramp Slope", rampSlopeWidget);
    adc->addRow("Ramp Voltage", rampVoltageWidget);
    auto* resets = new QHBoxLayout;
    resets->setContentsMargins(0, 0, 0, 0);
    resetSlopeButton = button("Reset Slope", "Reset ramp slope to factory default value");
    resetVoltageButton = button("Reset Voltage", "Reset ramp voltage to factory default value");
    resets->addWidget(resetSlopeButton);
    resets->addWidget(resetVoltageButton);
    // A row made of a layout alone spans both columns of the form.
    adc->addRow(resets);

    configurationGroup =
        group("Save/Load Configuration", "Save configuration to file or load configuration from file");
    auto* configuration = new QHBoxLayout(configurationGroup);
    saveConfigurationButton = button("Save Configuration", "Save current configuration to file");
    loadConfigurationButton = button("Load Configuration", "Load current configuration from file");
    configuration->addWidget(saveConfigurationButton);
    configuration->addWidget(loadConfigurationButton);
    pageLayout->addStretch();
}

void QuarnSdiGui::createLensControlPage()
{
    QWidget* page = addControlWidget(LensControl);
    QVBoxLayout* layout = stackedPage(page, "Lens control");

    apertureGroup = new QGroupBox("Aperture");
    apertureGroup->setToolTip("Aperture");
    // The slider's ends are labelled "Open" and "Closed".
    apertureWidget = new RangedValueWidget(75, 0, 0, 0, "Open", "Closed");
    (new QVBoxLayout(apertureGroup))->addWidget(apertureWidget);
    layout->addWidget(apertureGroup);

    focusGroup = new QGroupBox("Focus");
    focusGroup->setToolTip("Focus control");
    auto* focusRow = new QHBoxLayout(focusGroup);
    focusZeroButton = focusButton(":/images/icons/focus_zero.ico", "Set focus to zero/minimum", false);
    focusStepZeroButton =
        focusButton(":/images/icons/focus_step_zero.ico", "Step focus toward zero/minimum", true);
    focusStepInfinityButton =
        focusButton(":/images/icons/focus_step_infinity.ico", "Step focus toward infinity", true);
    focusInfinityButton = focusButton(":/images/icons/focus_infinity.ico", "Set focus to infinity", false);
    for (QPushButton* button :
         {focusZeroButton, focusStepZeroButton, focusStepInfinityButton, focusInfinityButton})
        focusRow->addWidget(button);
    focusRow->addSpacing(20);
    focusRow->addWidget(new QLabel("Step Size"));
    focusStepSizeSpinBox = new QSpinBox;
    focusStepSizeSpinBox->setFixedWidth(50);
    focusStepSizeSpinBox->setAlignment(Qt::AlignCenter);
    focusStepSizeSpinBox->setToolTip("Focus step size");
    focusRow->addWidget(focusStepSizeSpinBox);
    focusRow->addStretch();
    layout->addWidget(focusGroup);

    lensStatusGroup = new QGroupBox("Status");
    lensStatusGroup->setToolTip("Status");
    auto* statusForm = new QFormLayout(lensStatusGroup);
    statusForm->setLabelAlignment(Qt::AlignRight);
    // Display only: the lens status read writes them.
    lensPresentCheckBox = new QCheckBox;
    lensPresentCheckBox->setEnabled(false);
    focalLengthEdit = statusField();
    fNumberEdit = statusField();
    nearFocalDistanceStopEdit = statusField();
    farFocalDistanceStopEdit = statusField();
    afMfSwitchEdit = statusField();
    statusForm->addRow("Present", lensPresentCheckBox);
    statusForm->addRow("Focal Length", focalLengthEdit);
    statusForm->addRow("F-Number", fNumberEdit);
    statusForm->addRow("Near Focal Distance Stop", nearFocalDistanceStopEdit);
    statusForm->addRow("Far Focal Distance Stop", farFocalDistanceStopEdit);
    statusForm->addRow("AF/MF Switch", afMfSwitchEdit);
    layout->addWidget(lensStatusGroup);

    directLensControlGroup = new QGroupBox("Direct Lens Control");
    directLensControlGroup->setToolTip("Direct lens control");
    // "::LensControl" names the class, because inside QuarnSdiGui "LensControl" is the page id
    // passed to addControlWidget above.
    lensControl = new ::LensControl(this);
    (new QVBoxLayout(directLensControlGroup))->addWidget(lensControl);
    layout->addWidget(directLensControlGroup);

    resetLensButton = new QPushButton("Reset Lens");
    resetLensButton->setToolTip("Reset/discover lens");
    layout->addWidget(resetLensButton);
    layout->addStretch();
}

bool QuarnSdiGui::isControlWidgetAvailable(int id) const
{
    // With no camera connected every page counts as available, so the full grid shows before a
    // camera is read.
    if (!settings.connected)
        return true;
    const bool is4K = QuarnCommon::is4KModel(settings.model);
    const unsigned firmware = settings.firmwareVersion;
    // Example: a non-4K camera at firmware 6 gets Overlays but not Window (which needs 7) or Lens
    // Control (which needs 13). A 4K camera gets General, Exp/Gain, Color, Gamma/LUT and Lens
    // Control.
    switch (id) {
    case Output:
    case Sync:
    case Advanced:
        return !is4K;
    case Overlays:
        return !is4K && firmware >= 5;
    case Window:
        // New-SDI models never get the Window page, whatever their firmware.
        return !is4K && !QuarnCommon::isNewSdiModel(settings.model, settings.serialNumber, firmware) &&
               firmware >= 7;
    case LensControl:
        return is4K || firmware >= 13;
    default:
        return true;
    }
}

void QuarnSdiGui::createControlWidgetButtons()
{
    // Deleting the grid leaves its buttons inside buttonColumn; they are deleted one by one below.
    delete buttonColumn->layout();
    int checked = -1;
    if (buttons) {
        // The checked page is remembered before the old group goes, so that the same page stays
        // checked if it still has a button in the new grid.
        checked = buttons->checkedId();
        for (QAbstractButton* button : buttons->buttons())
            delete button;
    }
    auto* grid = new QGridLayout(buttonColumn);
    grid->setAlignment(Qt::AlignTop);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Replacing the shared pointer destroys the old group and its connections, which is why
    // updateAll rebuilds the buttons between disconnectSignals and connectSignals.
    buttons = std::make_shared<QButtonGroup>();
    buttons->setExclusive(true);

    // 4K cameras before firmware 2 show the Gamma/LUT button as "LUT".
    const bool lutOnly =
        settings.connected && QuarnCommon::is4KModel(settings.model) && settings.firmwareVersion < 2;
    int row = 0;
    int column = 0;
    for (const PageButton& page : pageButtons) {
        if (!isControlWidgetAvailable(page.id))
            continue;
        auto* button = new ControlWidgetButton(page.id == GammaLut && lutOnly ? "LUT" : page.text);
        button->setToolTip(page.toolTip);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setChecked(page.id == checked);
        grid->addWidget(button, row, column);
        buttons->addButton(button, page.id);
        // Five buttons per row: the sixth available page starts row 1, column 0.
        if (++column > 4) {
            column = 0;
            ++row;
        }
    }
    // The poll redraws the status only when it changes: the new Sync page
    // button takes the one shown now.
    showSyncStatusOnButton();
}

void QuarnSdiGui::onButtonClicked_Buttons(int id)
{
    // An id outside 0..9 falls back to General.
    if (id < 0 || id > 9)
        id = 0;
    // The others are hidden before the page shows: for a moment both would
    // count, and the window would grow to hold them together.
    for (auto page = controlWidgets.cbegin(); page != controlWidgets.cend(); ++page)
        if (page.key() != id)
            page.value()->hide();
    // Every id 0..9 has a page, since createUi made all of them.
    controlWidgets.value(id)->show();
    // The lens status is read each time the Lens Control page is brought up.
    if (id == LensControl)
        updateLensStatus();
    emit sigControlWidgetChanged();
}

unsigned QuarnSdiGui::currentControlWidget() const
{
    for (auto page = controlWidgets.cbegin(); page != controlWidgets.cend(); ++page)
        if (page.value()->isVisible())
            return static_cast<unsigned>(page.key());
    // NoControlWidget is returned when no page is visible, for example while the panel itself is
    // hidden.
    return NoControlWidget;
}

bool isGoodStatusWord(const QString& model, unsigned status)
{
    // The expected status word depends on the model: 0 for 4K models and 16 for the others. Any
    // other value gets the error icon in the camera lists.
    return status == (QuarnCommon::is4KModel(model) ? 0u : 16u);
}

bool QuarnSdiGui::is4KCamera() const
{
    // False while no camera has been read, whatever the list shows.
    return settings.connected && QuarnCommon::is4KModel(settings.model);
}

void QuarnSdiGui::showStatusMessage(const QString& text)
{
    if (statusBar)
        statusBar->showMessage(text);
}

void QuarnSdiGui::clearStatusMessage()
{
    if (statusBar)
        statusBar->clearMessage();
}

void QuarnSdiGui::clearLayout(QLayout* layout)
{
    if (!layout)
        return;
    // Items are taken from the front until the layout is empty. Widgets are detached but not
    // deleted, so the Exp/Gain rows survive for the next rebuild.
    while (layout->count() > 0) {
        QLayoutItem* item = layout->takeAt(0);
        // A nested layout is its own item: emptying it deletes it, item included.
        if (QLayout* inner = item->layout()) {
            clearLayout(inner);
            continue;
        }
        if (QWidget* widget = item->widget())
            widget->setParent(nullptr);
        delete item;
    }
    // The layout itself is deleted last, so that a new one can be set on its widget.
    delete layout;
}

void QuarnSdiGui::clearCameraInfo()
{
    for (CameraInfoLabel* label : {modelLabel, serialNumberLabel, firmwareLabel, noiseReductionLabel})
        if (label)
            label->clear();
    // No format stays chosen until a camera's settings are shown again.
    if (formatCombo)
        formatCombo->setCurrentIndex(-1);
}

// ---------------------------------------------------------------------------
// Camera connection and polling

bool QuarnSdiGui::sendCommand(const QString& command, QString* reply, bool dropCR)
{
    // In direct lens control the camera passes its line to the lens at
    // 19 200 baud: a command sent then would reach the lens, not the camera.
    if (directLensControl) {
        endDirectLensControl();
        // endDirectLensControl can fail to leave; in that case nothing is sent and the caller sees
        // a failure.
        if (directLensControl) {
            logLine(
                7,
                QString("Command \"%1\" not sent: the camera is still in direct lens control").arg(command));
            return false;
        }
    }
    return sendCommandAsIs(command, reply, dropCR);
}

bool QuarnSdiGui::sendCommandAsIs(const QString& command, QString* reply, bool dropCR)
{
    // Sends on the current camera without leaving direct lens control first.
    return sendCommandTo(camera, command, reply, dropCR);
}

namespace {

// Runs one command exchange on `port`: its failure is logged and turns into
// false; `rejected`, when given, tells a refusal from other failures.
template <typename Send>
bool exchangeLogged(const QuarnCommon::CameraPort::Handle& port, bool* rejected, Send send)
{
    // Reset first, so that a missing port reports false without a rejection.
    if (rejected)
        *rejected = false;
    if (!port)
        return false;
    try {
        // Only GeneralException is caught here; other exceptions pass to the caller.
        return send(*port);
    } catch (const Common::GeneralException& e) {
        logLine(7, QString::fromUtf8(e.message()));
        if (rejected)
            *rejected = QuarnCommon::CameraPort::isRejection(e);
        return false;
    }
}

} // namespace

bool QuarnSdiGui::sendCommandTo(const QuarnCommon::CameraPort::Handle& port, const QString& command,
                                QString* reply, bool dropCR, bool* rejected)
{
    return exchangeLogged(port, rejected,
                          [&](QuarnCommon::CameraPort& p) { return p.sendCommand(command, reply, dropCR); });
}

bool QuarnSdiGui::takeLensLineBack(const QuarnCommon::CameraPort::Handle& port, bool* rejected)
{
    // Takes the line back from the lens with "lcb 0"; a failure is logged and returned as for
    // commands.
    return exchangeLogged(port, rejected,
                          [](QuarnCommon::CameraPort& p) { return p.takeLineBack(QStringLiteral("lcb 0")); });
}

void QuarnSdiGui::rescanCameras()
{
    WaitCursor wait(Qt::WaitCursor);
    // The panel stays disabled during the search, and remains so when no camera is found.
    setEnabled(false);
    QCoreApplication::processEvents();
    // Direct lens control is ended and the current camera released before the handles are dropped
    // and the search replaces them.
    endDirectLensControl();
    releaseCamera();
    cameras.clear();
    {
        QuarnCommon::FindSDICameras search(false);
        // The search lives only in this block, so its connection ends before the list is built.
        connect(&search, &QuarnCommon::FindSDICameras::sigCameraFound, this, &QuarnSdiGui::onCameraFound);
        search.find();
    }
    cameraList->clear();
    for (const auto& found : cameras) {
        const bool good =
            isGoodStatusWord(found->getModelName(), static_cast<unsigned>(found->getErrorStatus()));
        // The serial number goes into the item's data. Selection by serial matches it exactly and
        // case-sensitively.
        cameraList->addItem(
            QIcon(good ? ":/images/icons/status_good.ico" : ":/images/icons/status_error.ico"),
            found->getModelName() + " " + found->getSerialNumber(), found->getSerialNumber());
    }
    setEnabled(!cameras.empty());
}

void QuarnSdiGui::onCameraFound(QuarnCommon::CameraPort::Handle found)
{
    // The panel's recursive mutex is held while `cameras` is checked and extended.
    QMutexLocker<QRecursiveMutex> lock(&mutex);
    // A camera whose serial number is already listed (one camera seen on two ports) is logged and
    // dropped, and the port found first keeps it.
    for (const auto& listed : cameras) {
        if (listed->getSerialNumber() != found->getSerialNumber())
            continue;
        logLine(5, QString("Ignoring camera \"%1\" on port \"%2\"")
                       .arg(found->getDescription(), found->getPortName()));
        logLine(5, QString("This camera has already been found on port \"%1\"").arg(listed->getPortName()));
        return;
    }
    cameras.push_back(found);
}

bool QuarnSdiGui::selectCamera(int baudRate, bool refresh)
{
    // Any current camera is released first, so a failure below leaves the panel without a polled
    // camera.
    if (camera)
        releaseCamera();
    const int index = cameraList->currentIndex();
    // The combo and `cameras` share their order, since rescanCameras filled both.
    if (index < 0 || index >= static_cast<int>(cameras.size()))
        return false;
    camera = cameras[static_cast<std::size_t>(index)];
    try {
        camera->setBaudRate(baudRate);
    } catch (const Common::GeneralException& e) {
        logLine(7, QString::fromUtf8(e.message()));
        // A baud rate that cannot be set is logged and returns false, with the handle left in
        // `camera`.
        return false;
    }
    // Without refresh nothing is read; only the port is set to the new rate.
    if (!refresh)
        return true;
    // The lens shown belongs to the camera before until this one's is read.
    clearLensStatus(true);
    return readAndPoll();
}

bool QuarnSdiGui::readAndPoll()
{
    // updateAll(true) returns whether the read succeeded. The timer starts only then, and never
    // for 4K cameras, which are not polled.
    if (!updateAll(true))
        return false;
    if (!QuarnCommon::is4KModel(settings.model))
        pollTimer.start(kPollIntervalMs);
    return true;
}

bool QuarnSdiGui::selectCameraBySerial(const QString& serialNumber, bool fallbackToFirst)
{
    // Disabled during the selection; processEvents lets the cleared fields paint first.
    controlArea->setEnabled(false);
    clearCameraInfo();
    QCoreApplication::processEvents();
    const int found =
        cameraList->findData(serialNumber, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    bool result = false;
    // Example: when the saved serial is not in the list, the fallback selects the first row.
    // Without the fallback nothing is selected and the area stays disabled.
    if (found >= 0 || (fallbackToFirst && cameraList->count() > 0)) {
        cameraList->setCurrentIndex(found >= 0 ? found : 0);
        result = selectCamera(kNormalBaudRate, true);
        controlArea->setEnabled(result);
    }
    // Emitted in every case, whether or not a camera was selected.
    emit sigCameraChanged();
    return result;
}

void QuarnSdiGui::refresh()
{
    // A rescan would take the uploading camera's port away from under it.
    if (busy)
        return;
    // The current page is remembered across the rescan, which rebuilds the buttons through
    // updateAll.
    int page = buttons ? buttons->checkedId() : -1;
    if (page < 0 || page > 9)
        page = 0;
    const QString serial = serialNumber();
    rescanCameras();
    clearCameraInfo();
    if (!cameras.empty()) {
        if (!serial.isEmpty())
            selectCameraBySerial(serial, true);
        // If no camera is held after that, the first row's serial number is tried.
        if (!camera)
            selectCameraBySerial(cameraList->itemData(0).toString(), true);
    } else {
        // With no camera at all, the General page is shown.
        page = 0;
    }
    if (!buttons->button(page))
        page = 0;
    // onButtonClicked_Buttons only shows the page, so its button is checked separately.
    onButtonClicked_Buttons(page);
    checkButtonById(buttons.get(), page);
}

bool QuarnSdiGui::pollCamera()
{
    QString reply;
    if (!sendCommand("ser", &reply, true))
        return false;
    // The reply is upper-cased before every comparison below.
    reply = reply.toUpper();
    // The camera read at selection: whatever its serial number holds.
    if (settings.connected && reply == settings.serialNumber)
        return true;
    // An empty reply or line noise is no serial number: the camera did not
    // answer properly, which is a failed poll and not another camera.
    if (!isSerialNumberText(reply)) {
        logLine(7, QString("Command \"ser\" returned an invalid serial number \"%1\"").arg(reply));
        return false;
    }
    // With no camera read successfully there is nothing to switch from, so the poll fails.
    if (!settings.connected)
        return false;
    if (cameraList->findData(reply, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        rescanCameras();
    // The result of the switch becomes the poll's result.
    return selectCameraBySerial(reply, false);
}

void QuarnSdiGui::onTimeout()
{
    // Timer ticks include the lens status; updateAll's own cycle leaves it out.
    pollCycle(true);
}

void QuarnSdiGui::pollCycle(bool lensStatus)
{
    // The poll may rescan and select another camera; an upload comes first.
    if (busy)
        return;
    try {
        if (!pollCamera()) {
            // A failed poll disables the whole panel until a later tick succeeds.
            setEnabled(false);
            return;
        }
        setEnabled(true);
        // The sync status is read on every tick for models with the Sync page, whichever page is
        // on screen.
        if (isControlWidgetAvailable(Sync))
            updateSyncStatus();
        // The live values of the pages (sync and lens status, digital gain,
        // tracked colour matrix) are read here with their pages.
        if (lensStatus && isControlWidgetAvailable(LensControl) && currentControlWidget() == LensControl)
            updateLensStatus();
        // Digital gain is read only while Exp/Gain is on screen, and readDigitalGain narrows this
        // to the modes with digital gain.
        if (isControlWidgetAvailable(ExpGain) && currentControlWidget() == ExpGain)
            readDigitalGain();
        // Color page: tracking white balance changes the matrix by itself.
        if (isControlWidgetAvailable(Color) && controlWidgets.value(Color)->isVisible() && settings.twb) {
            readColorSettings();
            colorMatrixWidget->updateFromSettings(settings);
        }
    } catch (const Common::GeneralException& e) {
        logLine(7, QString::fromUtf8(e.message()));
    } catch (const std::exception& e) {
        // The poll runs again in a second; nothing may leave the timer's slot.
        logLine(7, QString::fromUtf8(e.what()));
    }
}

void QuarnSdiGui::releaseCamera()
{
    if (!camera)
        return;
    // The lens editor is reset before the handle is dropped.
    lensControl->reset();
    camera.reset();
    // Polling stops with the camera; readAndPoll starts it again for the next one.
    pollTimer.stop();
    // The Sync page button loses the status icon and gets its plain tool tip back.
    if (QAbstractButton* syncButton = buttons ? buttons->button(Sync) : nullptr) {
        syncButton->setIcon(QIcon());
        syncButton->setToolTip("Manage external sync settings");
    }
    // -1 means no status shown, so the next status read draws it.
    syncStatus = -1;
    // In a direct lens control switch the panel holds no camera here: user
    // input waits until the switch is done.
    QCoreApplication::processEvents(lensSwitching ? QEventLoop::ExcludeUserInputEvents
                                                  : QEventLoop::AllEvents);
}

QString QuarnSdiGui::serialNumber() const
{
    // Empty while no camera is held.
    return camera ? camera->getSerialNumber() : QString();
}

void QuarnSdiGui::onActivated_CameraList(int)
{
    // A choice in the list is ignored during an upload. Otherwise the panel leaves direct lens
    // control and selects with a full read.
    if (busy)
        return;
    endDirectLensControl();
    selectCamera(kNormalBaudRate, true);
    // The main window is told through the page-changed signal.
    emit sigControlWidgetChanged();
}

void QuarnSdiGui::onClicked_Refresh()
{
    refresh();
}

// ---------------------------------------------------------------------------
// Reading the camera

bool QuarnSdiGui::storeReplyLine(const QStringList& tokens, bool is4K)
{
    const QString& key = tokens[0];
    // Returns false only for a CheckedNumber out of range, which aborts the read. Unknown keys,
    // short lines and inverted ranges are skipped and reading goes on.
    const auto rule = replyKeys().constFind(key);
    // Unknown keys are skipped silently, as are the older offset keys on 4K models.
    if (rule == replyKeys().constEnd() || (rule->kind == KeyKind::OffsetNot4K && is4K))
        return true;
    // Range lines need three numbers after the key and all others one. For example, "sat 10" is
    // logged as incomplete and skipped.
    const int needed = rule->kind == KeyKind::Range ? 3 : 1;
    if (tokens.size() - 1 < needed) {
        logLine(6, QString("(%1) Read incomplete setting \"%2\" from camera; line skipped.")
                       .arg(key, tokens.join(' ')));
        return true;
    }
    const std::uint32_t n1 = hexNumber(tokens[1]);
    switch (rule->kind) {
    case KeyKind::CheckedNumber:
        // Example: vid 20 on a 4K model fails 20 >= 18, so it is logged and the read aborts; on a
        // non-4K model 20 < 39 is stored.
        if (n1 >= (is4K ? rule->below4K : rule->below)) {
            logLine(5,
                    QString("(%1) Read invalid %2 setting (%3) from camera.").arg(key, rule->what).arg(n1));
            return false;
        }
        settings.*(rule->number) = n1;
        break;
    case KeyKind::Number:
        settings.*(rule->number) = n1;
        break;
    case KeyKind::Flag:
        // True only for exactly 1, so a 2 reads as false.
        settings.*(rule->flag) = n1 == 1;
        break;
    case KeyKind::Range: {
        const SettingRange range(signedNumber(tokens[1]), signedNumber(tokens[2]), signedNumber(tokens[3]));
        if (range.minimum > range.maximum) {
            logLine(
                6, QString("(%1) Read invalid range (minimum %2 above maximum %3) from camera; line skipped.")
                       .arg(key)
                       .arg(range.minimum)
                       .arg(range.maximum));
            return true;
        }
        settings.*(rule->range) = range;
        break;
    }
    case KeyKind::MatrixElement:
        settings.colorMatrix[rule->index] = static_cast<int>(n1);
        break;
    case KeyKind::Offset:
    case KeyKind::OffsetNot4K:
        settings.colorOffsets[rule->index] = static_cast<int>(n1);
        break;
    case KeyKind::PowerUp:
        // Example: on a non-4K model, pup 9 or above means factory default and 3 means profile 3.
        // On 4K, only 0 means factory default and any other number is kept.
        settings.pupFactoryDefault = is4K ? n1 == 0 : n1 > 8;
        if (!settings.pupFactoryDefault)
            settings.pup = n1;
        break;
    }
    return true;
}

void QuarnSdiGui::readAllSettings()
{
    // Reset to defaults first. After any early return settings.connected stays false, and the
    // panel treats the camera as unread.
    settings = SdiSettings();
    if (!camera)
        return;
    settings.model = camera->getModelName();
    settings.serialNumber = camera->getSerialNumber();
    settings.firmwareVersion = camera->getFirmwareVersion();
    const bool is4K = QuarnCommon::is4KModel(settings.model);
    if (is4K)
        settings.exd = 1; // microseconds, unless the reply says otherwise

    QString reply;
    // Sent without dropping CR, because the reply holds one setting per CR-separated line, split
    // below.
    if (!sendCommand("gcp", &reply, false))
        return;
    // Each line is normalised on its own, and blank lines are skipped.
    for (const QString& line : reply.split('\r')) {
        QString normalised = line;
        const QStringList tokens = normalise(normalised);
        if (tokens.isEmpty())
            continue;
        if (!storeReplyLine(tokens, is4K))
            return;
    }

    readStatusWord();
    // The name reads throw when a slot is refused. The exception is caught here, so the camera
    // counts as not connected.
    try {
        readProfileNames();
        readLutNames();
        if (is4K)
            readRgbLutNames();
    } catch (const Common::GeneralException& e) {
        logLine(7, QString::fromUtf8(e.message()));
        return;
    }
    // Reached only when every step has succeeded.
    settings.connected = true;
}

void QuarnSdiGui::readStatusWord()
{
    // The camera list judges cameras by the status word read at identification;
    // this query only keeps the camera's answer in the exchange.
    QString reply;
    sendCommand("err", &reply, true);
}

void QuarnSdiGui::readNames(int firstSlot, int lastSlot, QStringList& names)
{
    names.clear();
    for (int slot = firstSlot; slot <= lastSlot; ++slot) {
        // Example: with nameSlotDigits() of 2, slot 10 sends "rnm 0a".
        const QString query = "rnm " + slotArgument(slot, settings.nameSlotDigits());
        QString name;
        if (!sendCommand(query, &name, true)) {
            // All names are dropped on a failure, so the list is never left partly filled.
            names.clear();
            COMMON_THROW(rejectedText(query));
        }
        names << name;
    }
}

void QuarnSdiGui::readProfileNames()
{
    // Slots 1..8 hold the profile names, 9..12 the LUT names and 13..18 the RGB LUT names.
    readNames(1, 8, settings.profileNames);
}

void QuarnSdiGui::readLutNames()
{
    readNames(9, 12, settings.lutNames);
}

void QuarnSdiGui::readRgbLutNames()
{
    readNames(13, 18, settings.rgbLutNames);
}

bool QuarnSdiGui::writeName(int slot, const QString& name)
{
    // Three steps: open the slot, send each character with "wnm", then store with "snm". A failure
    // at any step stops at once and returns false.
    if (!sendCommand("onm " + slotArgument(slot, settings.nameSlotDigits()), nullptr, false))
        return false;
    for (QChar c : name)
        if (!sendCommand(QString("wnm ") + c, nullptr, false))
            return false;
    return sendCommand("snm", nullptr, false);
}

namespace {

// A name goes to the camera one character a command: a control character
// (a CR above all) would cut or corrupt its command line, a camera cannot
// show the C1 controls either, and the line carries one byte a character,
// so anything beyond Latin-1 would arrive as "?".
bool isWritableName(const QString& name)
{
    // At most kLongestName characters, each one accepted by isShowableNameCharacter; an empty name
    // passes both checks.
    return name.size() <= QuarnSdiGui::kLongestName &&
           std::all_of(name.begin(), name.end(), QuarnCommon::isShowableNameCharacter);
}

} // namespace

bool QuarnSdiGui::writeProfileName(int profile, const QString& name)
{
    // Profile numbers run from 1 to the count read. Unlike the LUT writers, this one does not
    // store the name into settings.
    if (profile < 1 || profile > settings.profileNames.size() || !isWritableName(name))
        return false;
    return writeName(profile, name);
}

bool QuarnSdiGui::writeLutName(int lut, const QString& name)
{
    WaitCursor wait(Qt::WaitCursor);
    if (lut < 1 || lut > settings.lutNames.size() || !isWritableName(name))
        return false;
    // LUT n is written to slot n + 8, so LUT 1 goes to slot 9.
    if (!writeName(lut + 8, name))
        return false;
    settings.lutNames[lut - 1] = name;
    return true;
}

bool QuarnSdiGui::writeRgbLutName(int lut, const QString& name)
{
    WaitCursor wait(Qt::WaitCursor);
    if (lut < 1 || lut > settings.rgbLutNames.size() || !isWritableName(name))
        return false;
    // RGB LUT n is written to slot n + 12, so RGB LUT 1 goes to slot 13.
    if (!writeName(lut + 12, name))
        return false;
    settings.rgbLutNames[lut - 1] = name;
    return true;
}

SettingRange QuarnSdiGui::queryRange(const QString& mnemonic, const QString& invalidText)
{
    QString reply;
    if (!sendCommand(mnemonic, &reply, true))
        COMMON_THROW_UNLOGGED(rejectedText(mnemonic));
    const QStringList tokens = normalise(reply);
    if (tokens.size() != 4)
        COMMON_THROW_UNLOGGED(invalidText + "\"" + reply + "\"");
    const SettingRange range(signedNumber(tokens[1]), signedNumber(tokens[2]), signedNumber(tokens[3]));
    // A range that ends below its start is no answer an editor can show.
    if (range.minimum > range.maximum)
        COMMON_THROW_UNLOGGED(invalidText + "\"" + reply + "\"");
    return range;
}

void QuarnSdiGui::readBlackLevel()
{
    settings.bbl = queryRange("bbl", "Command \"bbl\" returned invalid response ");
    if (blackLevelWidget) {
        // Editable only while the automatic black level is off.
        blackLevelWidget->setEnabled(!settings.abl);
        blackLevelWidget->updateFromSettings();
    }
}

void QuarnSdiGui::readAdcRampSlope()
{
    settings.adc = queryRange("adc", "Command \"adc\" command returned invalid response ");
    if (rampSlopeWidget)
        rampSlopeWidget->setRange(settings.adc);
}

void QuarnSdiGui::readAdcRampVoltage()
{
    settings.rmp = queryRange("rmp", "Command \"rmp\" returned an invalid response ");
    if (rampVoltageWidget)
        rampVoltageWidget->setRange(settings.rmp);
}

void QuarnSdiGui::readSaturation()
{
    // Saturation is not read on 4K models, or before a camera has been read.
    if (!settings.connected || QuarnCommon::is4KModel(settings.model))
        return;
    settings.sat = queryRange("sat", "Command \"sat\" returned an invalid response ");
    if (colorSaturationWidget)
        colorSaturationWidget->setRange(settings.sat);
}

void QuarnSdiGui::readColorSettings()
{
    // The matrix widget is not updated here; pollCycle does that after calling this.
    readElements(colorMatrixKeys, 9, settings.colorMatrix);
}

void QuarnSdiGui::readColorOffsets()
{
    readElements(QuarnCommon::is4KModel(settings.model) ? colorOffsetKeys4K : colorOffsetKeys, 3,
                 settings.colorOffsets);
    if (colorOffsetsWidget)
        colorOffsetsWidget->updateFromSettings(settings.colorOffsets);
}

// One query a colour element, each answered as a ranged setting; the values
// read before a failure stay stored.
void QuarnSdiGui::readElements(const char* const* mnemonics, int count, QMap<int, int>& into)
{
    for (int index = 0; index < count; ++index) {
        const QString mnemonic = mnemonics[index];
        const SettingRange element =
            queryRange(mnemonic, QString("Command \"%1\" returned an invalid response ").arg(mnemonic));
        // Only the value of each reply is kept; its bounds are dropped.
        into[index] = element.value;
    }
}

const char* QuarnSdiGui::colorMatrixKey(unsigned index)
{
    // Null for an index outside the table.
    return index < 9 ? colorMatrixKeys[index] : nullptr;
}

const char* QuarnSdiGui::colorOffsetKey(unsigned index, bool is4K)
{
    if (index >= 3)
        return nullptr;
    // The same choice of names as readColorOffsets makes.
    return is4K ? colorOffsetKeys4K[index] : colorOffsetKeys[index];
}

void QuarnSdiGui::onChanged_AdcRampSlope(int value)
{
    // An unchanged value sends nothing.
    if (value == settings.adc.value)
        return;
    // Example: value 10 sends "adc 0a"; the width of 2 is a minimum, so larger values get more
    // digits. A refused command re-reads the whole camera, so the editor shows the real value.
    if (sendCommand(QString("adc %1").arg(value, 2, 16, QChar('0')), nullptr, false))
        settings.adc.value = value;
    else
        updateAll(true);
}

void QuarnSdiGui::onChanged_AdcRampVoltage(int value)
{
    if (value == settings.rmp.value)
        return;
    if (sendCommand(QString("rmp %1").arg(value, 2, 16, QChar('0')), nullptr, false))
        settings.rmp.value = value;
    else
        updateAll(true);
}

// Sends the reset, then re-reads only that one range through `read`. A refusal or a failed re-read
// falls back to a full updateAll.
void QuarnSdiGui::resetAdc(const QString& command, void (QuarnSdiGui::*read)())
{
    if (!sendCommand(command, nullptr, false)) {
        logLine(7, rejectedText(command));
        updateAll(true);
        return;
    }
    try {
        (this->*read)();
    } catch (const Common::GeneralException&) {
        // The re-read shows the camera's real state; the failure is in the log already.
        updateAll(true);
    }
}

void QuarnSdiGui::onClicked_ResetSlope()
{
    resetAdc("adc 00", &QuarnSdiGui::readAdcRampSlope);
}

void QuarnSdiGui::onClicked_ResetVoltage()
{
    resetAdc("rmp 00", &QuarnSdiGui::readAdcRampVoltage);
}

// ---------------------------------------------------------------------------
// Video formats

namespace {

// The rule for offering one HD format in fillVideoFormats.
enum class Offered
{
    Always,
    // Offered only on cameras that are not new-SDI models.
    NotEnhanced,
    // Offered only on new-SDI models.
    Enhanced,
    Firmware10, // interlaced formats, from firmware version 10
    StopBelow9, // the 2048 formats follow only from firmware version 9
};

// The HD formats in the list's order: each interlaced format just before the
// progressive one of its rate, each 4:4:4 format just after its 4:2:2 sibling.
const std::pair<unsigned, Offered> hdFormats[] = {
    {0, Offered::NotEnhanced}, {1, Offered::NotEnhanced}, {2, Offered::NotEnhanced},
    {3, Offered::NotEnhanced}, {4, Offered::NotEnhanced}, {5, Offered::Always},
    {6, Offered::Always},      {7, Offered::Always},      {8, Offered::Always},
    {29, Offered::Enhanced},   {9, Offered::Always},      {30, Offered::Enhanced},
    {10, Offered::Always},     {31, Offered::Enhanced},   {11, Offered::Always},
    {32, Offered::Enhanced},   {12, Offered::Always},     {33, Offered::Enhanced},
    {26, Offered::Firmware10}, {13, Offered::Always},     {27, Offered::Firmware10},
    {14, Offered::Always},     {28, Offered::Firmware10}, {15, Offered::Always},
    {0, Offered::StopBelow9},  {16, Offered::Always},     {34, Offered::Enhanced},
    {17, Offered::Always},     {35, Offered::Enhanced},   {18, Offered::Always},
    {36, Offered::Enhanced},   {19, Offered::Always},     {37, Offered::Enhanced},
    {20, Offered::Always},     {38, Offered::Enhanced},   {21, Offered::Always},
    {22, Offered::Always},     {23, Offered::Always},     {24, Offered::Always},
    {25, Offered::Always},
};

// 4K models list formats 0..17, named by videoFormatName4K, and none of the HD rules apply to
// them.
constexpr unsigned kFormats4K = 18;

} // namespace

void QuarnSdiGui::fillVideoFormats()
{
    formatCombo->clear();
    // The list stays empty while no camera has been read.
    if (!settings.connected)
        return;
    if (QuarnCommon::is4KModel(settings.model)) {
        for (unsigned format = 0; format < kFormats4K; ++format)
            formatCombo->addItem(QuarnCommon::videoFormatName4K(format), format);
        return;
    }
    const unsigned firmware = settings.firmwareVersion;
    const bool enhanced = QuarnCommon::isNewSdiModel(settings.model, settings.serialNumber, firmware);
    // The {0, StopBelow9} entry is a marker and is never added. Below firmware 9 the list ends
    // there, so firmware 8 lists up to format 15 and nothing after it.
    for (const auto& [format, offered] : hdFormats) {
        if (offered == Offered::StopBelow9 && firmware < 9)
            return;
        const bool add = offered == Offered::Always || (offered == Offered::NotEnhanced && !enhanced) ||
                         (offered == Offered::Enhanced && enhanced) ||
                         (offered == Offered::Firmware10 && firmware >= 10);
        if (add)
            formatCombo->addItem(QuarnCommon::videoFormatName(static_cast<int>(format)), format);
    }
}

bool QuarnSdiGui::is2KOr4KModel() const
{
    namespace K = QuarnCommon::Constants;
    // Decided by the model name alone, through three markers; this leaves "Interleaved" out of the
    // HDR combos.
    return settings.model.contains(QLatin1String(K::kMarker2K)) ||
           settings.model.contains(QLatin1String(K::kMarker2KLower)) ||
           settings.model.contains(QLatin1String(K::kMarker4KSdi));
}

// ---------------------------------------------------------------------------
// Refresh

namespace {

// Refills a combo with `names` after `first` (when given), keeping the chosen position.
void refillProfiles(QComboBox* combo, const QString& first, const QStringList& names)
{
    // The position is kept by index, so after a refill the same row is chosen even if its name
    // changed.
    const int chosen = combo->currentIndex();
    combo->clear();
    // A null `first` adds no leading item, so the save and rename combos list only the profiles.
    if (!first.isNull())
        combo->addItem(first);
    combo->addItems(names);
    if (chosen >= 0)
        combo->setCurrentIndex(chosen);
}

} // namespace

void QuarnSdiGui::refreshGeneralPage(bool is4K, bool enhanced)
{
    modelLabel->setText(settings.model);
    serialNumberLabel->setText(settings.serialNumber.toUpper());
    // Firmware is shown as at least two upper-case hex digits; for example, version 13 shows "0D".
    firmwareLabel->setText(QString("%1").arg(settings.firmwareVersion, 2, 16, QChar('0')).toUpper());
    // Hides both the form's row label and the field on 4K models.
    cameraLayout->labelForField(noiseReductionLabel)->setVisible(!is4K);
    noiseReductionLabel->setVisible(!is4K);
    noiseReductionLabel->setText(enhanced ? "Enhanced" : "Basic");

    powerUpProfileCombo->clear();
    powerUpProfileCombo->addItem("Factory Default Profile");
    powerUpProfileCombo->addItems(settings.profileNames);
    powerUpProfileCombo->setCurrentIndex(0);
    // A profile number from the camera is never used as a position unless it is one.
    if (!settings.pupFactoryDefault)
        powerUpProfileCombo->setCurrentIndex(settings.pup <= 8 ? static_cast<int>(settings.pup) : -1);
    refillProfiles(loadProfileCombo, "Factory Default Profile", settings.profileNames);
    refillProfiles(saveProfileCombo, QString(), settings.profileNames);
    refillProfiles(renameProfileCombo, QString(), settings.profileNames);

    fillVideoFormats();
    // Chosen by data, because the list has gaps and a format number need not equal its position;
    // an unlisted format leaves none chosen.
    formatCombo->setCurrentIndex(formatCombo->findData(settings.vid));
    const bool rawShown = settings.firmwareVersion >= 9 || is4K;
    rawCheckBox->setVisible(rawShown);
    if (rawShown)
        rawCheckBox->setChecked(settings.raw);
    interleaveCheckBox->setVisible(is4K);
    if (is4K)
        interleaveCheckBox->setChecked(settings.pin);
}

bool QuarnSdiGui::updateAll(bool force)
{
    WaitCursor wait(Qt::WaitCursor);
    // Paired with the emit at the end, which every path through this function reaches.
    emit sigSetUpdatedEnabled(false);
    // Signals are off while the controls are filled from settings, so setting a combo or an editor
    // sends no command to the camera.
    disconnectSignals();
    clearCameraInfo();
    // Without force, a camera already read keeps its settings and only the controls are redone.
    if (force || !settings.connected)
        readAllSettings();
    controlArea->setEnabled(settings.connected);
    // The page grid follows the new model and firmware. It is rebuilt while signals are off,
    // because the old button group is destroyed.
    createControlWidgetButtons();
    if (settings.connected) {
        const bool is4K = QuarnCommon::is4KModel(settings.model);
        const bool enhanced =
            QuarnCommon::isNewSdiModel(settings.model, settings.serialNumber, settings.firmwareVersion);
        // Each page sets its controls from the record here, in page order:
        // General, Exp/Gain, Color, Gamma/LUT, Output and Sync (not on 4K
        // models), Window, Lens Control, Advanced with the Overlays.
        refreshGeneralPage(is4K, enhanced);
        rebuildExposureLayout();
        refreshExposureGainPage(is4K);
        updateColorPage();
        refreshGammaLutPage(is4K);
        if (!is4K) {
            refreshOutputPage();
            refreshSyncPage();
            // The Sync rows end with one poll cycle: it checks the camera's
            // serial number and refreshes the live values, but for the lens
            // status, which the Lens Control rows read.
            pollCycle(false);
        }
        if (isControlWidgetAvailable(Window))
            refreshWindowPage();
        // The lens status (and which lens controls are usable) is the
        // camera's own once read; a 4K camera is not polled, so it is read
        // here for the page on screen, after the rows.
        if (isControlWidgetAvailable(LensControl)) {
            refreshLensControlPage();
            if (currentControlWidget() == LensControl)
                updateLensStatus();
        }
        if (isControlWidgetAvailable(Advanced)) {
            refreshAdvancedPage(enhanced);
            refreshOverlaysPage();
        }
    }
    connectSignals();
    // Another camera may lack the page on screen: show one it has.
    const unsigned shown = currentControlWidget();
    // Example: a non-4K camera on the Sync page is replaced by a 4K one. Sync has no button now,
    // so General is shown and checked.
    if (shown != NoControlWidget && !buttons->button(static_cast<int>(shown))) {
        onButtonClicked_Buttons(General);
        checkButtonById(buttons.get(), General);
    }
    emit sigSetUpdatedEnabled(true);
    // True when the camera's settings were read successfully.
    return settings.connected;
}
