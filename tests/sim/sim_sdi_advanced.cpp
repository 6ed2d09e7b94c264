// The SDI cameras' sensor calibrations: "fpc" works out the fixed pattern
// noise factors and "bbc" the sensor black level, each taking its time
// before it answers (settings store entries "fpc_ms" and "bbc_ms", in
// decimal milliseconds); "fps 0" clears and "fps 1" saves the FPN factors.

#include "tests/sim/sim_camera.h"

#include <charconv>
#include <string>

namespace CamSim {

namespace {

constexpr long kFpnCalculationMs = 3000;
constexpr long kBlackLevelCalculationMs = 500;

std::chrono::milliseconds takes(Camera& camera, const std::string& key, long fallback)
{
    const auto& store = camera.settingsLocked();
    const auto found = store.find(key);
    long ms = fallback;
    if (found != store.end()) {
        const std::string& text = found->second;
        long parsed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        if (error == std::errc() && end == text.data() + text.size() && parsed >= 0)
            ms = parsed;
    }
    return std::chrono::milliseconds(ms);
}

Answer calculationAnswer(Camera& camera, const Command& command)
{
    if (command.hasArgument)
        return Answer::nak();
    Answer answer = Answer::ack();
    answer.delay = command.mnemonic == "fpc" ? takes(camera, "fpc_ms", kFpnCalculationMs)
                                             : takes(camera, "bbc_ms", kBlackLevelCalculationMs);
    return answer;
}

Answer fpnStoreAnswer(Camera&, const Command& command)
{
    return command.argument == "0" || command.argument == "1" ? Answer::ack() : Answer::nak();
}

const bool registered = [] {
    registerCommand("fpc", calculationAnswer);
    registerCommand("bbc", calculationAnswer);
    registerCommand("fps", fpnStoreAnswer);
    return true;
}();

} // namespace

} // namespace CamSim
