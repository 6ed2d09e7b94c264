#include "tests/sim/sim_lens.h"

#include "tests/sim/sim_sdi_controls.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace CamSim {

namespace {

constexpr int kLensBaudRate = 19200;
constexpr int kFocusEnd = 100;
constexpr std::string_view kLeaveDirectControl = "lcb 0\r";

struct LensLine
{
    bool direct = false; // "lcb 1": every byte goes to the lens
    std::string received;
};

// A lens value from the settings store, or its default when the store has none.
std::string lensValue(Camera& camera, const std::string& key, const std::string& fallback)
{
    const auto& store = camera.settingsLocked();
    const auto found = store.find(key);
    return found == store.end() ? fallback : found->second;
}

bool mounted(Camera& camera)
{
    return lensValue(camera, "lns", "0") == "1";
}

bool manualFocus(Camera& camera)
{
    return lensValue(camera, "lens.switch", "AF") == "MF";
}

// "lns n": 0 whether a lens is mounted (1 or 0), then focal length, f-number
// in tenths, near and far stop, and the switch (0 AF, 1 MF) of a mounted lens.
Answer statusAnswer(Camera& camera, const Command& command)
{
    if (!isSdiCameraLocked(camera))
        return plainStoreAnswer(camera, command);
    static const std::map<std::string, std::pair<std::string, std::string>> items = {
        {"1", {"lens.focal_length", "50"}},
        {"2", {"lens.f_number", "28"}},
        {"3", {"lens.near_stop", "45"}},
        {"4", {"lens.far_stop", "1000"}},
    };
    if (command.argument == "0")
        return Answer::ack(mounted(camera) ? "1" : "0");
    if (!mounted(camera))
        return Answer::nak();
    if (command.argument == "5")
        return Answer::ack(manualFocus(camera) ? "1" : "0");
    const auto item = items.find(command.argument);
    if (item == items.end())
        return Answer::nak();
    return Answer::ack(lensValue(camera, item->second.first, item->second.second));
}

// "fcz" and "fci" drive the focus to an end, "fsz" and "fsi" one step; only a
// mounted lens whose switch is at AF can be driven.
Answer focusAnswer(Camera& camera, const Command& command)
{
    if (!isSdiCameraLocked(camera))
        return plainStoreAnswer(camera, command);
    if (command.hasArgument || !mounted(camera) || manualFocus(camera))
        return Answer::nak();
    int focus = std::atoi(lensValue(camera, "lens.focus", "0").c_str());
    const std::string& m = command.mnemonic;
    focus = m == "fcz" ? 0 : m == "fci" ? kFocusEnd : m == "fsz" ? focus - 1 : focus + 1;
    camera.settingLocked("lens.focus") = std::to_string(std::clamp(focus, 0, kFocusEnd));
    return Answer::ack();
}

// "lnr" resets the lens (and finds one newly mounted): the focus goes to zero.
Answer resetAnswer(Camera& camera, const Command& command)
{
    if (!isSdiCameraLocked(camera))
        return plainStoreAnswer(camera, command);
    if (command.hasArgument)
        return Answer::nak();
    if (mounted(camera))
        camera.settingLocked("lens.focus") = "0";
    return Answer::ack();
}

// "lcb 1" hands the line to the lens at 19200 baud: every byte goes to the
// lens until "lcb 0" comes at that rate. "lcb 0" outside it is acknowledged.
Answer directControlAnswer(Camera& camera, const Command& command)
{
    if (!isSdiCameraLocked(camera))
        return plainStoreAnswer(camera, command);
    if (command.argument == "1") {
        camera.state<LensLine>().direct = true;
        camera.setBaudRateLocked(kLensBaudRate);
        return Answer::ack();
    }
    return command.argument == "0" ? Answer::ack() : Answer::nak();
}

FrameStatus directControlHook(Camera& camera, std::string_view pending, std::size_t& consumed,
                              std::string& reply)
{
    LensLine& line = camera.state<LensLine>();
    if (!line.direct)
        return FrameStatus::NotMine;
    if (pending.substr(0, kLeaveDirectControl.size()) == kLeaveDirectControl) {
        consumed = kLeaveDirectControl.size();
        line.direct = false;
        camera.setBaudRateLocked(kDefaultBaudRate);
        reply = std::string(1, kACK);
        return FrameStatus::Consumed;
    }
    if (kLeaveDirectControl.substr(0, pending.size()) == pending)
        return FrameStatus::NeedMore;
    consumed = 1;
    line.received += pending[0];
    return FrameStatus::Consumed;
}

const bool registered = [] {
    registerCommand("lns", statusAnswer);
    for (const char* m : {"fcz", "fsz", "fsi", "fci"})
        registerCommand(m, focusAnswer);
    registerCommand("lnr", resetAnswer);
    registerCommand("lcb", directControlAnswer);
    registerFrameHook(directControlHook);
    return true;
}();

} // namespace

std::string lensBytes(Camera& camera)
{
    std::string bytes;
    camera.withLock([&](Camera& c) { bytes = c.state<LensLine>().received; });
    return bytes;
}

} // namespace CamSim
