/*
 * Simulates the camera-control settings of SDI cameras, each with a live value, a minimum and
 * maximum, and a factory value. On the first handler call for a camera, controlsOf builds that
 * camera's SdiControls from the static definition table. It keeps only the entries that fit the
 * model family (HD or 4K), the firmware version and the "enhanced" test, then lays the camera's
 * settings-store overrides on top. The registered handlers answer single settings, the "gcp"
 * report of them all, profiles, slot names, sync status, factory matrices and white balance.
 * Cameras whose model lacks the SDI marker fall back to the plain settings store instead. Handlers
 * use the camera's *Locked accessors and take no lock, while the exported functions at the end
 * wrap their work in camera.withLock.
 */
#include "tests/sim/sim_sdi_controls.h"

#include "quarn_common/quarn_constants.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace CamSim {

namespace {

namespace K = QuarnCommon::Constants;

// How a setting is checked on write and shown in "gcp"; a single query answers Range and Element
// controls alike with the "(v,min,max)" triple.
enum class Kind
{
    Range,   // reported "key (v,min,max)"
    Number,  // reported "key v"; written within min..max
    // Nothing special-cases a Flag: a write passes only because the table gives it the bounds
    // 0..1.
    Flag,    // 0 or 1
    Element, // a colour-matrix or offset element, reported "key v"
};

// controlsOf skips Hd entries on 4K cameras and K4 entries on HD cameras; Both passes on either.
enum class Family
{
    Hd,
    K4,
    Both,
};

// One setting of the camera-control protocol and where it is offered: on HD
// models from firmware `hdFirmware` (or on enhanced models whatever the
// firmware when `enhancedToo`), never on enhanced models when `notEnhanced`.
struct Definition
{
    const char* key;
    Kind kind;
    // Raw protocol units: value is the factory value, and min and max bound the writes that
    // settingAnswer accepts.
    long long value, min, max;
    Family family = Family::Both;
    // The firmware gates are tested only on HD cameras, so a Both entry such as "aan" with
    // kLensFirmware is offered on every 4K camera.
    unsigned hdFirmware = 0;
    bool enhancedToo = false;
    bool notEnhanced = false;
    unsigned hdFirmwareBelow = ~0u; // HD models: offered only below this firmware version
};

// These thresholds are compared with the version text parsed as hexadecimal, so kLensFirmware 13
// is met by version "d" or "0d", and version "15" counts as 21.
constexpr unsigned kLensFirmware = 13;
constexpr unsigned kOverlayFirmware = 5;
constexpr unsigned kWindowFirmware = 7;
constexpr unsigned kLateFirmware = 15;
constexpr unsigned kSyncShiftFirmware = 6;
constexpr unsigned kSharpnessFirmware = 14;

// Values a freshly reset camera holds; "adc 00", "rmp 00" and "bbl 00" go back to them.
const std::vector<Definition>& definitions()
{
    // Order matters: when several entries share a key, the last one that passes the filters sets
    // the control, while the key keeps the "gcp" position of its first passing entry. For example,
    // on HD firmware 14 only the first "shp" passes; from 15 on, hdFirmwareBelow drops it and the
    // second applies. An hdFirmware of 0xffff with enhancedToo, as for "abl" and HD "itu", offers
    // a setting only on enhanced HD models.
    static const std::vector<Definition> table = {
        {"vid", Kind::Number, 14, 0, 38, Family::Hd},
        {"vid", Kind::Number, 9, 0, 17, Family::K4},
        {"raw", Kind::Flag, 0, 0, 1},
        {"pin", Kind::Flag, 0, 0, 1, Family::K4},
        // The unit matrix: 10-bit coefficients (raw / 128 - 4) on HD models,
        // 14-bit ones (raw / 1024 - 8) on 4K models.
        {"crr", Kind::Element, 640, 0, 1023, Family::Hd},
        {"crr", Kind::Element, 9216, 0, 16383, Family::K4},
        {"crg", Kind::Element, 512, 0, 1023, Family::Hd},
        {"crg", Kind::Element, 8192, 0, 16383, Family::K4},
        {"crb", Kind::Element, 512, 0, 1023, Family::Hd},
        {"crb", Kind::Element, 8192, 0, 16383, Family::K4},
        {"cgr", Kind::Element, 512, 0, 1023, Family::Hd},
        {"cgr", Kind::Element, 8192, 0, 16383, Family::K4},
        {"cgg", Kind::Element, 640, 0, 1023, Family::Hd},
        {"cgg", Kind::Element, 9216, 0, 16383, Family::K4},
        {"cgb", Kind::Element, 512, 0, 1023, Family::Hd},
        {"cgb", Kind::Element, 8192, 0, 16383, Family::K4},
        {"cbr", Kind::Element, 512, 0, 1023, Family::Hd},
        {"cbr", Kind::Element, 8192, 0, 16383, Family::K4},
        {"cbg", Kind::Element, 512, 0, 1023, Family::Hd},
        {"cbg", Kind::Element, 8192, 0, 16383, Family::K4},
        {"cbb", Kind::Element, 640, 0, 1023, Family::Hd},
        {"cbb", Kind::Element, 9216, 0, 16383, Family::K4},
        {"sat", Kind::Range, 0x80, 0, 0xff},
        // Offsets: raw 512 is no offset.
        {"rof", Kind::Element, 512, 0, 1023, Family::Hd},
        {"gof", Kind::Element, 512, 0, 1023, Family::Hd},
        {"bof", Kind::Element, 512, 0, 1023, Family::Hd},
        {"ofr", Kind::Element, 512, 0, 1023, Family::K4},
        {"ofg", Kind::Element, 512, 0, 1023, Family::K4},
        {"ofb", Kind::Element, 512, 0, 1023, Family::K4},
        {"agn", Kind::Range, 0, 0, 7, Family::Hd},
        {"iso", Kind::Range, 2, 0, 7, Family::K4},
        {"dgn", Kind::Range, 0, 0, 0x3f},
        {"adc", Kind::Range, 0x20, 0, 0x3f, Family::Hd},
        {"rmp", Kind::Range, 0x40, 0, 0xff, Family::Hd},
        {"aex", Kind::Number, 0, 0, 5},
        {"exp", Kind::Range, 0x200, 1, 0xfff, Family::Hd},
        {"ex1", Kind::Range, 0x1000, 1, 0x8000, Family::K4},
        {"aep", Kind::Number, 0, 0, 3},
        {"aet", Kind::Range, 0x80, 0, 0xff},
        {"amn", Kind::Range, 1, 1, 0xfff},
        {"amx", Kind::Range, 0xfff, 1, 0xfff},
        {"adn", Kind::Range, 0, 0, 0x3f},
        {"adx", Kind::Range, 0x3f, 0, 0x3f},
        {"aan", Kind::Range, 0, 0, 0x50, Family::Both, kLensFirmware},
        {"aax", Kind::Range, 0x50, 0, 0x50, Family::Both, kLensFirmware},
        {"aea", Kind::Range, 0, 0, 1},
        {"aes", Kind::Range, 4, 0, 7},
        {"zpx", Kind::Range, 0x78, 0, 0xf0, Family::Both, kOverlayFirmware},
        {"zpy", Kind::Range, 0x87, 0, 0x10e, Family::Both, kOverlayFirmware},
        {"aza", Kind::Range, 0, 0, 1, Family::Both, kOverlayFirmware},
        {"fgm", Kind::Range, 1, 0, 4},
        {"fgl", Kind::Range, 0, 0, 2, Family::Hd},
        {"bgm", Kind::Range, 0, 0, 4, Family::Hd},
        {"bgl", Kind::Range, 0, 0, 2, Family::Hd},
        {"lut", Kind::Range, 0, 0, 4},
        {"rgl", Kind::Range, 0, 0, 6, Family::K4},
        {"ovr", Kind::Range, 0, 0, 2, Family::Hd},
        {"ndr", Kind::Range, 0, 0, 1, Family::Hd},
        // White and knee level are counted down from the top of the video level.
        {"wht", Kind::Range, 0, 0, 0x80, Family::Hd},
        {"blk", Kind::Range, 0x40, 0, 0xff, Family::Hd},
        {"knl", Kind::Range, 0x40, 0, 0x1ff, Family::Hd},
        {"kns", Kind::Range, 0, 0, 0xf, Family::Hd},
        {"hlc", Kind::Flag, 0, 0, 1, Family::Hd},
        // Signed: written as one digit whose high bit is the sign (-1 is "9").
        {"hrg", Kind::Range, 0, -7, 7, Family::Hd},
        {"bpx", Kind::Flag, 1, 0, 1, Family::Hd},
        {"bsc", Kind::Flag, 1, 0, 1, Family::Hd},
        {"fpn", Kind::Flag, 1, 0, 1, Family::Hd},
        {"rfn", Kind::Flag, 0, 0, 1, Family::Hd},
        {"pup", Kind::Number, 9, 0, 9, Family::Hd},
        {"pup", Kind::Number, 0, 0, 8, Family::K4},
        {"twb", Kind::Flag, 0, 0, 1},
        {"tws", Kind::Range, 5, 0, 10},
        {"syn", Kind::Range, 0, 0, 2, Family::Hd},
        {"abl", Kind::Flag, 1, 0, 1, Family::Hd, 0xffff, true}, // enhanced models only
        {"bbl", Kind::Range, 0x40, 0, 0xff, Family::Hd},
        {"hdr", Kind::Number, 0, 0, 3, Family::Hd, kLensFirmware, true},
        {"ex2", Kind::Range, 0x40, 1, 0xfff, Family::Hd, kLensFirmware, true},
        {"pv2", Kind::Range, 0x300, 0x200, 0x3ff, Family::Hd, kLensFirmware, true},
        {"hst", Kind::Range, 0, 0, 6, Family::Hd, kOverlayFirmware},
        {"ovl", Kind::Range, 0, 0, 1, Family::Hd, kOverlayFirmware},
        // The sync shift's raw value is the shift + 4096 (SDI and "CC" models keep the 13-bit form).
        {"sys", Kind::Range, 0x1000, 1, 0x1fff, Family::Hd, kSyncShiftFirmware},
        {"spx", Kind::Range, 0, 0, 0x40, Family::Hd, kWindowFirmware, false, true},
        {"spy", Kind::Range, 0, 0, 0x20, Family::Hd, kWindowFirmware, false, true},
        {"ape", Kind::Range, 0x10, 0, 0x50, Family::Both, kLensFirmware},
        {"fst", Kind::Range, 1, 1, 0x10, Family::Both, kLensFirmware},
        {"exd", Kind::Number, 1, 0, 2, Family::Both, kLensFirmware, true},
        {"exf", Kind::Range, 8, 0, 0x19, Family::Both, kLensFirmware, true},
        {"ef2", Kind::Range, 8, 0, 0x19, Family::Hd, kLensFirmware, true},
        {"fpk", Kind::Range, 0, 0, 1, Family::Both, kLensFirmware},
        // Sharpness: "Off" 0 and eight steps at firmware 14; from 15 also "Soften" 0, "Off" 1.
        {"shp", Kind::Range, 0, 0, 8, Family::Hd, kSharpnessFirmware, false, false, kLateFirmware},
        {"shp", Kind::Range, 1, 0, 9, Family::Hd, kLateFirmware},
        {"shp", Kind::Range, 1, 0, 3, Family::K4},
        {"feo", Kind::Range, 0, 0, 3, Family::Hd, kLateFirmware, true},
        {"itu", Kind::Number, 0, 0, 1, Family::K4},
        {"itu", Kind::Number, 0, 0, 1, Family::Hd, 0xffff, true},
    };
    return table;
}

// One live setting of a camera; factory is the value that "fac", a reset "00" and an unsaved
// profile restore.
struct Control
{
    Kind kind = Kind::Range;
    // factory starts as the definition's value, or as the settings-store override when one exists.
    long long value = 0, min = 0, max = 0, factory = 0;
};

struct SdiControls
{
    // Set before the table is built, so the build runs at most once per camera state.
    bool ready = false;
    bool is4K = false;
    // Each offered key appears once, at the place it first passes the filters in the definition
    // table; "gcp" reports in this order.
    std::vector<std::string> order; // "gcp" order
    std::map<std::string, Control> controls;
    // Slot number to name: slots 1 to 12 on HD models and 1 to 18 on 4K models.
    std::map<int, std::string> names;
    int openSlot = 0; // 0: no slot open
    // The name being spelled by "wnm", one character per command, at most 31 characters.
    std::string draft;
    // When set, "gcp" answers this text verbatim in place of the generated report; setGcpReply
    // sets or clears it.
    std::optional<std::string> gcpReply;
    // The value "syd" reports and sets; it can start from a decimal "syd" entry of the settings
    // store.
    int syncStatus = 0;
    std::optional<std::string> syncReply; // "syd" answers this text in place of the status
    std::map<int, std::map<std::string, long long>> profiles; // "sav n": the values, by profile
    int trackingStep = 0; // how far tracking white balance has drifted
};

// The power-up choice is the camera's own, not part of a profile.
bool inProfiles(const std::string& key)
{
    // "pup" is the only key left out, so "sav" never stores it and "fac", "lod" and "rst" never
    // change it.
    return key != "pup";
}

std::string upper(std::string text)
{
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool isSdi(const Camera& camera)
{
    // Searches the uppercased model name for the SDI marker; the result decides whether a handler
    // works on SdiControls or on the plain store.
    return upper(const_cast<Camera&>(camera).identityLocked().model).find(K::kMarkerSdi) != std::string::npos;
}

bool contains(const std::string& text, const char* marker)
{
    return text.find(marker) != std::string::npos;
}

// Accepts 1 to 8 digits with no sign, spaces or prefix; letters count only in base 16, in either
// case. For example, "1F" in base 16 gives 31, "1F" in base 10 gives nullopt, and "" gives
// nullopt. Eight hex digits top out at 0xffffffff, so n cannot overflow a long long.
std::optional<long long> parseNumber(const std::string& text, int base)
{
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    long long n = 0;
    for (char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
                              ? std::tolower(c) - 'a' + 10
                              : -1;
        if (digit < 0)
            return std::nullopt;
        n = n * base + digit;
    }
    return n;
}

// Lowercase hexadecimal without prefix, masked to 32 bits, so a negative value prints in two's
// complement: -7 becomes "fffffff9".
std::string hex(long long n)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(n) & 0xffffffffull);
    return text;
}

// Settings store entries of the camera file: "v" or "v,min,max" in hexadecimal.
void applyOverride(Control& control, const std::string& text)
{
    std::vector<long long> numbers;
    std::size_t at = 0;
    // Using <= lets the text after the last comma, even when empty, be read as a piece.
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        std::string piece = text.substr(at, comma - at);
        piece.erase(std::remove(piece.begin(), piece.end(), ' '), piece.end());
        if (auto n = parseNumber(piece, 16))
            numbers.push_back(*n);
        at = comma + 1;
    }
    if (numbers.size() >= 1)
        control.value = numbers[0];
    if (numbers.size() >= 3) {
        control.min = numbers[1];
        control.max = numbers[2];
    }
}

// Builds the camera's controls once, then returns the same state each time after.
SdiControls& controlsOf(Camera& camera)
{
    SdiControls& state = camera.state<SdiControls>();
    if (state.ready)
        return state;
    state.ready = true;
    const Identity& id = camera.identityLocked();
    state.is4K = contains(id.model, K::kMarker4KSdi) || contains(id.model, K::kMarker4KSdiVariant2) ||
                 contains(id.model, K::kMarker4KSdiVariant3);
    // The version is read as hexadecimal; text that does not parse counts as 0, which on HD drops
    // every entry with a firmware gate above 0.
    const unsigned firmware = static_cast<unsigned>(parseNumber(id.version, 16).value_or(0));
    const std::string serial = upper(id.serial);
    // Only HD cameras can be enhanced: by the new-model marker, by a serial beginning "29", "2A"
    // or "2B", or by firmware of 64 or more (version text "40").
    const bool enhanced =
        !state.is4K && (contains(upper(id.model), K::kMarkerNewSdi) || serial.rfind("29", 0) == 0 ||
                        serial.rfind("2A", 0) == 0 || serial.rfind("2B", 0) == 0 || firmware >= 64);
    for (const Definition& d : definitions()) {
        if (d.family == (state.is4K ? Family::Hd : Family::K4))
            continue;
        if (!state.is4K) {
            if (d.notEnhanced && enhanced)
                continue;
            // enhancedToo lets an enhanced HD camera bypass the firmware minimum, but not the
            // hdFirmwareBelow limit tested next.
            if (firmware < d.hdFirmware && !(d.enhancedToo && enhanced))
                continue;
            if (firmware >= d.hdFirmwareBelow)
                continue;
        }
        if (!state.controls.count(d.key))
            state.order.push_back(d.key);
        // Overwriting here is what lets a later table entry for the same key win.
        state.controls[d.key] = Control{d.kind, d.value, d.min, d.max, d.value};
    }
    // Store entries that name an offered control replace its value, and maybe its bounds, and
    // become its factory value. A "syd" entry is read as decimal; any other entry is ignored here.
    for (const auto& [key, text] : camera.settingsLocked()) {
        auto control = state.controls.find(key);
        if (control != state.controls.end()) {
            applyOverride(control->second, text);
            control->second.factory = control->second.value;
        } else if (key == "syd")
            state.syncStatus = static_cast<int>(parseNumber(text, 10).value_or(0));
    }
    const int slots = state.is4K ? 18 : 12;
    for (int slot = 1; slot <= slots; ++slot)
        state.names[slot] = slot <= 8 ? "Profile " + std::to_string(slot) : "User " + std::to_string(slot);
    return state;
}

// Cameras that are not SDI cameras keep the plain settings store.
Answer storeAnswer(Camera& camera, const Command& command)
{
    const auto& store = camera.settingsLocked();
    if (!store.count(command.mnemonic))
        return Answer::nak();
    std::string& value = camera.settingLocked(command.mnemonic);
    if (command.hasArgument) {
        value = command.argument;
        return Answer::ack();
    }
    return Answer::ack(value);
}

// Feeds "gcp": only Range controls get the triple here, while Number, Flag and Element controls
// give "key v".
std::string report(const std::string& key, const Control& control)
{
    if (control.kind == Kind::Range)
        return key + " (" + hex(control.value) + "," + hex(control.min) + "," + hex(control.max) + ")";
    return key + " " + hex(control.value);
}

// ---------------------------------------------------------------------------
// Color: the factory matrices ("fcm 0" indoor, "fcm 1" outdoor), the one-shot
// white balance ("awb") and tracking white balance ("twb 1"), which moves the
// matrix by itself between one read of it and the next.

const char* const kMatrixKeys[] = {"crr", "crg", "crb", "cgr", "cgg", "cgb", "cbr", "cbg", "cbb"};

struct FactoryColor
{
    double matrix[9];
    long long saturation;
    long long offsets[3]; // raw
};

// Indexed by whether the argument is "1": entry 0 for "fcm 0", entry 1 for "fcm 1".
const FactoryColor kFactoryColors[] = {
    {{1.25, -0.125, -0.125, -0.0625, 1.125, -0.0625, 0.0, -0.25, 1.25}, 0x90, {500, 512, 530}},
    {{1.5, -0.25, -0.25, -0.125, 1.25, -0.125, -0.0625, -0.1875, 1.375}, 0xa0, {520, 505, 512}},
};

// What the one-shot white balance finds in the simulated scene.
const double kBalancedMatrix[9] = {1.125, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.375};

constexpr int kTrackingSteps = 8;

// The raw value counts from zero at 512 (HD) or 8192 (4K), in steps of 1/128 or 1/1024. On HD,
// 1.25 gives 512 + 160 = 672 and -0.125 gives 512 - 16 = 496; on 4K, 1.25 gives 8192 + 1280 =
// 9472. The cast truncates toward zero.
long long matrixRaw(const SdiControls& state, double coefficient)
{
    const double unit = state.is4K ? 1024.0 : 128.0;
    const long long zero = state.is4K ? 8192 : 512;
    return zero + static_cast<long long>(coefficient * unit);
}

void setMatrix(SdiControls& state, const double (&matrix)[9])
{
    // The nine matrix keys are in the table for both families with no firmware gate, so every SDI
    // camera already has them.
    for (int i = 0; i < 9; ++i)
        state.controls[kMatrixKeys[i]].value = matrixRaw(state, matrix[i]);
}

Answer factoryMatrixAnswer(Camera& camera, const Command& command)
{
    if (!isSdi(camera))
        return storeAnswer(camera, command);
    SdiControls& state = controlsOf(camera);
    if (command.argument != "0" && command.argument != "1")
        return Answer::nak();
    // Loads the preset's matrix, saturation and raw offsets, writing the offsets to "rof/gof/bof"
    // on HD or "ofr/ofg/ofb" on 4K. It does not touch the factory values, so "fac" undoes it.
    const FactoryColor& preset = kFactoryColors[command.argument == "1"];
    setMatrix(state, preset.matrix);
    state.controls["sat"].value = preset.saturation;
    const char* const hdOffsets[] = {"rof", "gof", "bof"};
    const char* const uhdOffsets[] = {"ofr", "ofg", "ofb"};
    for (int i = 0; i < 3; ++i)
        state.controls[state.is4K ? uhdOffsets[i] : hdOffsets[i]].value = preset.offsets[i];
    return Answer::ack();
}

Answer whiteBalanceAnswer(Camera& camera, const Command& command)
{
    if (!isSdi(camera))
        return storeAnswer(camera, command);
    // "awb" takes no argument. On HD it sets crr to 512 + 144 = 656, cbb to 688, the other
    // diagonal element to 640 and the off-diagonals to 512.
    if (command.hasArgument)
        return Answer::nak();
    setMatrix(controlsOf(camera), kBalancedMatrix);
    return Answer::ack();
}

// Tracking nudges red up and blue down a little more at each read of the
// matrix (which begins with "crr"), and starts over after a few steps.
void trackWhiteBalance(SdiControls& state, const std::string& mnemonic, bool query)
{
    const auto twb = state.controls.find("twb");
    // Acts only on a query of "crr" while "twb" is offered and set to 1; writes and other reads
    // leave the matrix alone.
    if (!query || mnemonic != "crr" || twb == state.controls.end() || twb->second.value != 1)
        return;
    // The step runs 1 to 7 and then 0. On HD, step 1 gives crr 512 + 130 = 642 and cbb 638, and
    // step 0 brings both back to 640.
    state.trackingStep = (state.trackingStep + 1) % kTrackingSteps;
    const double drift = state.trackingStep / 64.0;
    state.controls["crr"].value = matrixRaw(state, 1.0 + drift);
    state.controls["cbb"].value = matrixRaw(state, 1.0 - drift);
}

// ---------------------------------------------------------------------------

// Exp/Gain: a limit of automatic exposure bounds its partner, so a lower
// limit raises the upper one's minimum and an upper limit lowers the lower
// one's maximum.
void narrowPartnerLimit(SdiControls& state, const std::string& key, long long value)
{
    static const std::map<std::string, std::pair<std::string, bool>> partners = {
        {"amn", {"amx", true}},  {"amx", {"amn", false}}, {"adn", {"adx", true}},
        {"adx", {"adn", false}}, {"aan", {"aax", true}},  {"aax", {"aan", false}},
    };
    const auto partner = partners.find(key);
    if (partner == partners.end() || !state.controls.count(partner->second.first))
        return;
    Control& other = state.controls[partner->second.first];
    (partner->second.second ? other.min : other.max) = value;
}

// In the automatic modes with digital gain (2 and 4) the camera sets the gain
// itself: every query finds it one step further, wrapping at the top.
void driftDigitalGain(SdiControls& state, Control& gain)
{
    // count comes first so that a camera without "aex" gets no control inserted by operator[].
    const long long mode = state.controls.count("aex") ? state.controls["aex"].value : 0;
    if (mode == 2 || mode == 4)
        gain.value = gain.value >= gain.max ? gain.min : gain.value + 1;
}

// "zpc" puts the metering zone, "spc" the sensor window in the middle of their ranges.
Answer centerAnswer(Camera& camera, const Command& command)
{
    if (!isSdi(camera))
        return storeAnswer(camera, command);
    SdiControls& state = controlsOf(camera);
    // The defaults sit at the middle already: zpx (0 + 0xf0) / 2 = 0x78 and zpy (0 + 0x10e) / 2 =
    // 0x87.
    const bool zone = command.mnemonic == "zpc";
    const char* const keys[] = {zone ? "zpx" : "spx", zone ? "zpy" : "spy"};
    // Refused when an argument is given or either key is not offered, as happens for "spc" on 4K
    // or enhanced models.
    if (command.hasArgument || !state.controls.count(keys[0]) || !state.controls.count(keys[1]))
        return Answer::nak();
    for (const char* key : keys) {
        Control& zone = state.controls[key];
        zone.value = (zone.min + zone.max) / 2;
    }
    return Answer::ack();
}

long long signed32(long long n)
{
    // Reads the low 32 bits as signed: 0xfffffff9 gives -7 and 5 stays 5.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
}

// "hrg d": one digit, its high bit the sign (9 is -1, f is -7); a file saved
// from the camera's report gives a negative value as 32-bit hexadecimal.
Answer horizontalLineAnswer(Control& control, const std::string& argument)
{
    const auto digits = parseNumber(argument, 16);
    if (!digits || (argument.size() != 1 && argument.size() != 8))
        return Answer::nak();
    // A single digit d stays as it is below 8 and otherwise becomes 8 - d, so "9" gives -1, "f"
    // gives -7 and "8" gives 0. Eight digits are read as a signed 32-bit number; any other length
    // was refused above.
    const long long value = argument.size() == 8 ? signed32(*digits) : *digits < 8 ? *digits : 8 - *digits;
    // The bounds go through signed32 because a store override can only hold a negative bound as
    // 32-bit hex.
    if (value < signed32(control.min) || value > signed32(control.max))
        return Answer::nak();
    control.value = value;
    return Answer::ack();
}

Answer settingAnswer(Camera& camera, const Command& command)
{
    if (!isSdi(camera))
        return storeAnswer(camera, command);
    SdiControls& state = controlsOf(camera);
    // Runs before the lookup, so a "crr" query reports the matrix after this step's drift.
    trackWhiteBalance(state, command.mnemonic, !command.hasArgument);
    auto found = state.controls.find(command.mnemonic);
    if (found == state.controls.end())
        return Answer::nak();
    Control& control = found->second;
    if (!command.hasArgument) {
        if (command.mnemonic == "dgn")
            driftDigitalGain(state, control);
        if (control.kind == Kind::Range || control.kind == Kind::Element)
            return Answer::ack(command.mnemonic + " (" + hex(control.value) + "," + hex(control.min) + "," +
                               hex(control.max) + ")");
        return Answer::ack(command.mnemonic + " " + hex(control.value));
    }
    if (command.mnemonic == "hrg")
        return horizontalLineAnswer(control, command.argument);
    if (command.mnemonic == "pup") {
        // 1 to 8 choose a stored profile, f the factory default.
        const auto profile = parseNumber(command.argument, 16);
        // Only 1 to 8 and f are taken; 0 and 9 to e are refused.
        if (!profile || *profile == 0 || (*profile > 8 && *profile != 0xf))
            return Answer::nak();
        // f stores the table's factory choice, 9 on HD and 0 on 4K, which "rst" treats as "load
        // factory values".
        control.value = *profile == 0xf ? (state.is4K ? 0 : 9) : *profile;
        return Answer::ack();
    }
    // The speed of the tracking white balance is the one setting written in decimal.
    const auto value = parseNumber(command.argument, command.mnemonic == "tws" ? 10 : 16);
    if (!value)
        return Answer::nak();
    // Only the two-character "00" resets: "adc 0" writes 0, while "adc 00" restores the factory
    // 0x20 or its store override.
    const bool reset =
        (command.mnemonic == "adc" || command.mnemonic == "rmp" || command.mnemonic == "bbl") &&
        command.argument == "00";
    if (reset) {
        control.value = control.factory;
        return Answer::ack();
    }
    // A write equal to min or max is accepted; one outside the range leaves the value unchanged.
    if (*value < control.min || *value > control.max)
        return Answer::nak();
    control.value = *value;
    narrowPartnerLimit(state, command.mnemonic, *value);
    return Answer::ack();
}

void loadFactoryValues(SdiControls& state)
{
    for (auto& [key, control] : state.controls)
        if (inProfiles(key))
            control.value = control.factory;
}

// Saved profiles hold only keys that were controls when saved, so operator[] finds existing
// entries.
void loadProfile(SdiControls& state, int profile)
{
    auto stored = state.profiles.find(profile);
    if (stored == state.profiles.end()) {
        loadFactoryValues(state); // a profile never saved holds the factory values
        return;
    }
    for (const auto& [key, value] : stored->second)
        state.controls[key].value = value;
}

// "sav n", "lod n", "fac" and "rst" (which loads the power-up profile).
Answer profileAnswer(Camera& camera, const Command& command)
{
    if (!isSdi(camera))
        return storeAnswer(camera, command);
    SdiControls& state = controlsOf(camera);
    const std::string& m = command.mnemonic;
    // "fac" and "rst" ignore any argument.
    if (m == "fac") {
        loadFactoryValues(state);
        return Answer::ack();
    }
    if (m == "rst") {
        // A pup of 9 (HD) or 0 (4K), the factory choice, falls outside 1..8 and loads factory
        // values.
        const long long pup = state.controls.count("pup") ? state.controls["pup"].value : 0;
        if (pup >= 1 && pup <= 8)
            loadProfile(state, static_cast<int>(pup));
        else
            loadFactoryValues(state);
        return Answer::ack();
    }
    // "sav" and "lod" need a hexadecimal profile 1 to 8, so "9" and "0" are refused.
    const auto profile = parseNumber(command.argument, 16);
    if (!profile || *profile < 1 || *profile > 8)
        return Answer::nak();
    if (m == "lod") {
        loadProfile(state, static_cast<int>(*profile));
        return Answer::ack();
    }
    // "sav n" copies every control but "pup", replacing earlier stored values key by key.
    auto& stored = state.profiles[static_cast<int>(*profile)];
    for (const auto& [key, control] : state.controls)
        if (inProfiles(key))
            stored[key] = control.value;
    return Answer::ack();
}

Answer gcpAnswer(Camera& camera, const Command& command)
{
    if (!isSdi(camera))
        return storeAnswer(camera, command);
    SdiControls& state = controlsOf(camera);
    if (state.gcpReply)
        return Answer::ack(*state.gcpReply);
    std::string text;
    // Lines are joined by kCR with none after the last; HD's default "vid" reports as "vid e".
    for (const std::string& key : state.order) {
        if (!text.empty())
            text += kCR;
        text += report(key, state.controls[key]);
    }
    return Answer::ack(text);
}

std::optional<int> slotArgument(SdiControls& state, const Command& command)
{
    // Parsed as hexadecimal, so "10" (slot 16) is accepted on 4K models and refused on HD ones,
    // which have slots 1 to 12.
    const auto slot = parseNumber(command.argument, 16);
    if (!slot || !state.names.count(static_cast<int>(*slot)))
        return std::nullopt;
    return static_cast<int>(*slot);
}

Answer nameAnswer(Camera& camera, const Command& command)
{
    if (!isSdi(camera))
        return storeAnswer(camera, command);
    SdiControls& state = controlsOf(camera);
    const std::string& m = command.mnemonic;
    // The naming order is "onm n", then one "wnm c" per character, then "snm". Reading with "rnm"
    // does not close an open slot.
    if (m == "rnm" || m == "onm") {
        const auto slot = slotArgument(state, command);
        if (!slot)
            return Answer::nak();
        if (m == "rnm")
            return Answer::ack(state.names[*slot]);
        state.openSlot = *slot;
        state.draft.clear();
        return Answer::ack();
    }
    if (m == "wnm") {
        // Refused with no open slot, with an argument that is not exactly one character, or when
        // 31 characters are already spelled.
        if (state.openSlot == 0 || command.argument.size() != 1 || state.draft.size() >= 31)
            return Answer::nak();
        state.draft += command.argument;
        return Answer::ack();
    }
    // "snm"
    if (state.openSlot == 0)
        return Answer::nak();
    // Stores the draft, which may be empty, and closes the slot, so a further "snm" is refused
    // until the next "onm".
    state.names[state.openSlot] = state.draft;
    state.openSlot = 0;
    return Answer::ack();
}

Answer statusAnswer(Camera& camera, const Command& command)
{
    if (!isSdi(camera))
        return storeAnswer(camera, command);
    SdiControls& state = controlsOf(camera);
    // A query answers the syncReply override when set, or the status in decimal.
    if (!command.hasArgument && state.syncReply)
        return Answer::ack(*state.syncReply);
    if (!command.hasArgument)
        return Answer::ack(std::to_string(state.syncStatus));
    const auto value = parseNumber(command.argument, 10);
    // A write accepts decimal 0, 1, 2 or 4.
    if (!value || (*value > 2 && *value != 4))
        return Answer::nak();
    state.syncStatus = static_cast<int>(*value);
    return Answer::ack();
}

// Runs at static initialisation. Every distinct key in the table gets settingAnswer, even keys a
// given camera does not offer, which then answer NAK.
const bool registered = [] {
    std::vector<std::string> keys;
    for (const Definition& d : definitions())
        keys.push_back(d.key);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const std::string& key : keys)
        registerCommand(key, settingAnswer);
    registerCommand("gcp", gcpAnswer);
    registerCommand("zpc", centerAnswer);
    registerCommand("spc", centerAnswer);
    for (const char* m : {"sav", "lod", "fac", "rst"})
        registerCommand(m, profileAnswer);
    for (const char* m : {"rnm", "onm", "wnm", "snm"})
        registerCommand(m, nameAnswer);
    registerCommand("syd", statusAnswer);
    registerCommand("fcm", factoryMatrixAnswer);
    registerCommand("awb", whiteBalanceAnswer);
    return true;
}();

} // namespace

void setGcpReply(Camera& camera, std::optional<std::string> reply)
{
    // Passing nullopt brings back the generated "gcp" report.
    camera.withLock([&](Camera& c) { controlsOf(c).gcpReply = std::move(reply); });
}

// nullopt when the key is neither an offered control nor "syd"; this builds the camera's controls
// if needed.
std::optional<long long> controlValue(Camera& camera, const std::string& key)
{
    std::optional<long long> value;
    camera.withLock([&](Camera& c) {
        SdiControls& state = controlsOf(c);
        auto found = state.controls.find(key);
        if (found != state.controls.end())
            value = found->second.value;
        else if (key == "syd")
            value = state.syncStatus;
    });
    return value;
}

// nullopt when the profile was never saved or the key was not in it, as for "pup".
std::optional<long long> profileValue(Camera& camera, int profile, const std::string& key)
{
    std::optional<long long> value;
    camera.withLock([&](Camera& c) {
        const SdiControls& state = controlsOf(c);
        auto stored = state.profiles.find(profile);
        if (stored == state.profiles.end())
            return;
        auto found = stored->second.find(key);
        if (found != stored->second.end())
            value = found->second;
    });
    return value;
}

// An unknown key gets a new Range control through operator[]; it is not added to order, so "gcp"
// does not list it.
void setControlValue(Camera& camera, const std::string& key, long long value)
{
    camera.withLock([&](Camera& c) {
        SdiControls& state = controlsOf(c);
        if (key == "syd")
            state.syncStatus = static_cast<int>(value);
        else
            state.controls[key].value = value;
    });
}

void setSyncReply(Camera& camera, std::optional<std::string> reply)
{
    camera.withLock([&](Camera& c) { controlsOf(c).syncReply = std::move(reply); });
}

// Takes no lock itself, unlike the functions around it.
bool isSdiCameraLocked(Camera& camera)
{
    return isSdi(camera);
}

Answer plainStoreAnswer(Camera& camera, const Command& command)
{
    return storeAnswer(camera, command);
}

// operator[] inserts an empty name for a slot that does not exist and returns "".
std::string slotName(Camera& camera, int slot)
{
    std::string name;
    camera.withLock([&](Camera& c) { name = controlsOf(c).names[slot]; });
    return name;
}

void setSlotName(Camera& camera, int slot, const std::string& name)
{
    // Any slot number is accepted here, even one beyond the model's range, which slotArgument
    // would then accept.
    camera.withLock([&](Camera& c) { controlsOf(c).names[slot] = name; });
}

} // namespace CamSim
