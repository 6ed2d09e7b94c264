/*
 * Turns the text of a camera file into CameraConfig records, and one record into a running Camera.
 * parseConfig walks the text line by line, skipping blank and '#' lines, opening a new record at
 * each "[camera]" line and handing every "key = value" line to apply, which fills the latest
 * record. Anything it cannot place ends in bad, which throws std::runtime_error naming the line;
 * number and flag check values, and gentl.* keys are checked by checkCxpOption before they are
 * stored. makeCamera then copies identity, settings, faults, rate and line-rate mode into a new
 * Camera, with QUARN_SIM_LINE_RATE overriding the file's line_rate.
 */
#include "tests/sim/sim_config.h"

#include "tests/sim/sim_cxp.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace CamSim {

namespace {

// Strips blanks, tabs and CRs from both ends, so a file with CRLF endings parses as one with LF;
// an empty or all-blank text gives an empty string.
std::string trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Marked noreturn so that number and flag may end on this call without a return statement.
[[noreturn]] void bad(int line, const std::string& what)
{
    throw std::runtime_error("camera file line " + std::to_string(line) + ": " + what);
}

// Base 0 lets stoi take decimal, 0x hex and leading-zero octal ("0x10" gives 16, "010" gives 8);
// trailing text ("5ms": used 1 of 3), negative values and anything stoi throws on all end in bad.
int number(int line, const std::string& value)
{
    try {
        std::size_t used = 0;
        const int n = std::stoi(value, &used, 0);
        if (used == value.size() && n >= 0)
            return n;
    } catch (const std::exception&) {
        // reported below
    }
    bad(line, "not a number: " + value);
}

bool flag(int line, const std::string& value)
{
    if (const std::optional<bool> on = yesNo(value))
        return *on;
    bad(line, "not a yes/no value: " + value);
}

// Keys match exactly except the "setting.", "cl_" and "gentl." prefixes; a repeated key overwrites
// the earlier value, except reject, which adds to its set.
void apply(CameraConfig& camera, int line, const std::string& key, const std::string& value)
{
    if (key == "interface") {
        if (value != "rs232" && value != "cameralink" && value != "coaxpress")
            bad(line, "unknown interface " + value);
        camera.interface = value;
    } else if (key == "link") {
        camera.link = value;
    } else if (key == "model") {
        camera.identity.model = value;
    } else if (key == "serial") {
        camera.identity.serial = value;
    } else if (key == "version") {
        camera.identity.version = value;
    } else if (key == "err") {
        camera.identity.error = value;
    } else if (key == "hvr") {
        camera.identity.hardware = value;
    } else if (key.rfind("setting.", 0) == 0 && key.size() > 8) {
        camera.settings[key.substr(8)] = value;
    } else if (key == "reject") {
        // Splits on commas, trims each item and drops empty ones: "sbd, ,lcb" adds sbd and lcb.
        std::istringstream list(value);
        std::string mnemonic;
        while (std::getline(list, mnemonic, ','))
            if (!trim(mnemonic).empty())
                camera.faults.reject.insert(trim(mnemonic));
    } else if (key == "reject_nth") {
        camera.faults.rejectNth = number(line, value);
    } else if (key == "silent") {
        camera.faults.silent = flag(line, value);
    } else if (key == "delay_ms") {
        camera.faults.delay = std::chrono::milliseconds(number(line, value));
    } else if (key == "delay_only") {
        camera.faults.delayOnly = value;
    } else if (key == "act_on_answer") {
        camera.faults.actOnAnswer = flag(line, value);
    } else if (key == "nul_bytes") {
        camera.faults.nulBytes = number(line, value);
    } else if (key == "garbage") {
        camera.faults.garbage = flag(line, value);
    } else if (key == "endless") {
        camera.faults.endless = flag(line, value);
    } else if (key == "wake_noise") {
        camera.faults.wakeNoise = number(line, value);
    } else if (key == "echo_empty_line") {
        camera.faults.echoEmptyLine = flag(line, value);
    } else if (key == "baud") {
        camera.baudRate = number(line, value);
    } else if (key == "line_rate") {
        camera.lineRate.on = flag(line, value);
    } else if (key == "flash_write_us") {
        camera.lineRate.flashWrite = std::chrono::microseconds(number(line, value));
    } else if (key.rfind("cl_", 0) == 0) {
        camera.cameraLinkKeys[key] = value;
    } else if (key.rfind("gentl.", 0) == 0 && key.size() > 6) {
        // checkCxpOption throws without a line number; passing its message through bad adds the
        // line.
        try {
            checkCxpOption(key.substr(6), value);
        } catch (const std::exception& e) {
            bad(line, e.what());
        }
        camera.gentl[key.substr(6)] = value;
    } else {
        bad(line, "unknown key " + key);
    }
}

} // namespace

std::vector<CameraConfig> parseConfig(const std::string& text)
{
    std::vector<CameraConfig> cameras;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        const std::string content = trim(raw);
        // Only a line whose first non-blank character is '#' is skipped; a '#' later in a value
        // stays part of it.
        if (content.empty() || content[0] == '#')
            continue;
        if (content == "[camera]") {
            cameras.emplace_back();
            cameras.back().line = line;
            continue;
        }
        // Splits at the first '=', so a value may itself contain '='.
        const auto equals = content.find('=');
        if (equals == std::string::npos)
            bad(line, "expected key = value");
        if (cameras.empty())
            bad(line, "key outside a [camera] section");
        apply(cameras.back(), line, trim(content.substr(0, equals)), trim(content.substr(equals + 1)));
    }
    return cameras;
}

std::vector<CameraConfig> loadConfig(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read camera file " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return parseConfig(text.str());
}

std::shared_ptr<Camera> makeCamera(const CameraConfig& config)
{
    auto camera = std::make_shared<Camera>(config.identity);
    for (const auto& [key, value] : config.settings)
        camera->setSetting(key, value);
    // The faults are copied out first so the lambda replaces every switch at once with the file's.
    const Faults faults = config.faults;
    camera->updateFaults([&](Faults& f) { f = faults; });
    // A rate of 0 leaves the rate the Camera was built with.
    if (config.baudRate != 0)
        camera->setBaudRate(config.baudRate);
    LineRate lineRate = config.lineRate;
    // One switch for every front end that serves the file (camsim and the
    // stand-in libraries), e.g. to run the demo's updates at full speed.
    if (const char* override = std::getenv("QUARN_SIM_LINE_RATE")) {
        const std::optional<bool> on = yesNo(override);
        if (!on)
            throw std::runtime_error(std::string("QUARN_SIM_LINE_RATE: not a yes/no value: ") + override);
        lineRate.on = *on;
    }
    camera->setLineRate(lineRate);
    return camera;
}

// Matches exactly and case-sensitively: "Yes" or " 1" give none.
std::optional<bool> yesNo(const std::string& value)
{
    if (value == "1" || value == "yes" || value == "true")
        return true;
    if (value == "0" || value == "no" || value == "false")
        return false;
    return std::nullopt;
}

} // namespace CamSim
