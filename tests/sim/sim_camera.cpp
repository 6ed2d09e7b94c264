/*
 * Simulates a camera on a serial line: receive buffers the host's bytes, lets registered frame
 * hooks claim binary frames, splits the rest into CR-ended lines and answers each through
 * dispatch, which tries the camera's own commands, then globally registered mnemonics, then
 * registered prefixes, then the settings store, else NAK. Fault switches shape what goes back:
 * delays, holds, rejection, garbage, NUL spreading, endless answers and trailing bytes. A line
 * heard while an earlier command is put off comes back as a deferred Output that the caller later
 * runs through actDeferred. receive, actDeferred and the accessors take the camera's mutex;
 * handleLine, dispatch, shape and the command handlers run under it.
 */
#include "tests/sim/sim_camera.h"

#include <algorithm>
#include <utility>

namespace CamSim {

namespace {

// Exact mnemonics, prefixes tried in registration order, and frame hooks tried in order on every
// pass over the pending input.
struct Registry
{
    // Registering a mnemonic again replaces its handler.
    std::map<std::string, CommandHandler> commands;
    // A vector, so the first registered prefix that matches wins; a later duplicate is never
    // reached.
    std::vector<std::pair<std::string, CommandHandler>> prefixes;
    std::vector<FrameHook> frameHooks;
};

// Filled by static registrars before main and read-only afterwards.
Registry& registry()
{
    // A function-local static, so registrars in any translation unit find it built whatever the
    // order of static initialization.
    static Registry instance;
    return instance;
}

// One handler for all five identity mnemonics; anything not named falls through to the hardware
// string, which only "hvr" reaches.
Answer identityAnswer(Camera& camera, const Command& command)
{
    const Identity& id = camera.identityLocked();
    if (command.mnemonic == "cam")
        return Answer::ack(id.model);
    if (command.mnemonic == "ser")
        return Answer::ack(id.serial);
    if (command.mnemonic == "ver")
        return Answer::ack(id.version);
    if (command.mnemonic == "err")
        return Answer::ack(id.error);
    return Answer::ack(id.hardware);
}

// An immediately invoked lambda, so the identity commands are registered during static
// initialization.
const bool identityRegistered = [] {
    for (const char* mnemonic : {"cam", "ser", "ver", "err", "hvr"}) {
        registerCommand(mnemonic, identityAnswer);
    }
    return true;
}();

// index % 90 spans 0..89, giving bytes from '!' (0x21) to 'z' (0x7A).
char noiseByte(std::size_t index)
{
    // Printable, and never ACK, NAK, CR or NUL.
    return static_cast<char>('!' + static_cast<char>(index % 90));
}

} // namespace

// Keeps the length, sets the high bit and XORs the low seven bits with 0x55: 'A' (0x41) becomes
// 0x14 | 0x80 = 0x94. The high bit is what heldNoise looks for.
std::string garbled(std::string_view bytes)
{
    std::string noise(bytes.size(), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        noise[i] = static_cast<char>(0x80 | ((static_cast<unsigned char>(bytes[i]) ^ 0x55) & 0x7F));
    return noise;
}

// Each output byte is picked from the table by byte value and absolute position, so the same input
// at the same position always gives the same noise.
std::string garbledLikeAnswers(std::string_view bytes, std::size_t position)
{
    static constexpr char kLookalikes[] = "\x06\x15\rAZ09af7\x06K3\x15x";
    // Leaves out the string literal's terminating NUL.
    constexpr std::size_t kCount = sizeof kLookalikes - 1;
    std::string noise(bytes.size(), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t mixed = static_cast<unsigned char>(bytes[i]) * 7u + (position + i) * 13u;
        noise[i] = kLookalikes[mixed % kCount];
    }
    return noise;
}

bool heldNoise(std::string_view line)
{
    return std::any_of(line.begin(), line.end(), [](char byte) { return (byte & 0x80) != 0; });
}

// Each registrar returns true so it can initialize a namespace-scope const bool.
bool registerCommand(const std::string& mnemonic, CommandHandler handler)
{
    registry().commands[mnemonic] = std::move(handler);
    return true;
}

bool registerPrefix(const std::string& prefix, CommandHandler handler)
{
    registry().prefixes.emplace_back(prefix, std::move(handler));
    return true;
}

bool registerFrameHook(FrameHook hook)
{
    registry().frameHooks.push_back(std::move(hook));
    return true;
}

Camera::Camera(Identity identity) : ident(std::move(identity))
{
    (void)identityRegistered;
}

// behindPutOff tells that an earlier deferred command is still being worked on, so every line
// handled here is deferred too.
std::vector<Output> Camera::receive(std::string_view bytes, int hostBaudRate, bool behindPutOff)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Output> out;
    // handleLine may set this; once one line is deferred, every later line in this call is
    // deferred behind it.
    bool putOff = behindPutOff;
    // A line set to another rate than the camera's is no silence: what it
    // sends lands in the camera's line as noise.
    if (hostBaudRate != lineBaudRate)
        pending += garbled(bytes);
    else
        pending.append(bytes.data(), bytes.size());
    // Hooks first: NeedMore stops and waits for more bytes, Consumed drops the claimed bytes and
    // sends the reply, any other status passes to the next hook. If no hook claims, one CR-ended
    // line is handled.
    while (!pending.empty()) {
        bool framed = false;
        bool needMore = false;
        for (const FrameHook& hook : registry().frameHooks) {
            std::size_t consumed = 0;
            std::string reply;
            // Reset before each hook so only the hook that answers sets the extra hold on its
            // reply.
            frameHold = std::chrono::microseconds(0);
            const int rateBefore = lineBaudRate;
            const FrameStatus status = hook(*this, pending, consumed, reply);
            if (status == FrameStatus::NeedMore) {
                needMore = true;
                break;
            }
            if (status == FrameStatus::Consumed) {
                pending.erase(0, consumed);
                if (!faultSwitches.silent && !reply.empty()) {
                    // delayOf with an empty mnemonic gives the delay fault only when it is not
                    // targeted at one mnemonic.
                    Output output{reply, delayOf({}) + frameHold, false, faultSwitches.byteGap};
                    sendAtRateBefore(output, rateBefore);
                    out.push_back(std::move(output));
                }
                framed = true;
                break;
            }
        }
        if (needMore)
            break;
        if (framed)
            continue;
        const std::size_t cr = pending.find(kCR);
        // An unfinished line stays in pending for the next call.
        if (cr == std::string::npos)
            break;
        const std::string line = pending.substr(0, cr);
        pending.erase(0, cr + 1);
        handleLine(line, out, putOff);
    }
    // A line that never ends is noise; keep the input bounded.
    if (pending.size() > kMaxPendingInput)
        pending.clear();
    return out;
}

void Camera::handleLine(const std::string& line, std::vector<Output>& out, bool& putOff)
{
    // holdNext is one-shot: exchange reads and zeroes it, so only the next line, empty or not, is
    // held.
    const std::chrono::milliseconds held =
        std::exchange(faultSwitches.holdNext, std::chrono::milliseconds(0));
    // A bare CR is answered with one byte: emptyLineAnswer, or a noise byte under garbage, or '?'
    // while wakeNoise counts down.
    if (line.empty()) {
        if (faultSwitches.silent)
            return;
        std::string byte(1, faultSwitches.emptyLineAnswer);
        if (faultSwitches.garbage) {
            byte.assign(1, noiseByte(0));
        } else if (faultSwitches.wakeNoise > 0) {
            --faultSwitches.wakeNoise;
            byte.assign(1, '?');
        }
        // Command interpreters that echo their input answer a bare CR with
        // several bytes.
        if (faultSwitches.echoEmptyLine)
            byte.insert(0, "\r\n");
        out.push_back(Output{byte, delayOf({}) + held, false, faultSwitches.byteGap});
        return;
    }
    // Logged before the silent check, so a silent camera still records what it heard; the notify
    // wakes waitForCommands.
    log.push_back(line);
    logGrew.notify_all();
    Command command;
    command.line = line;
    // Splits at the first space: "sbd 1" gives mnemonic "sbd" and argument "1"; "sbd " gives an
    // empty argument with hasArgument still true.
    const std::size_t blank = line.find(' ');
    command.mnemonic = line.substr(0, blank);
    if (blank != std::string::npos) {
        command.argument = line.substr(blank + 1);
        command.hasArgument = true;
    }
    if (faultSwitches.silent)
        return;
    Answer answer;
    bool rejectThis = faultSwitches.reject.count(command.mnemonic) > 0;
    // Counts commands since arming; with rejectNth 3 the third line heard is NAKed and the counter
    // disarms.
    if (faultSwitches.rejectNth > 0 && ++commandsSinceRejectArmed == faultSwitches.rejectNth) {
        rejectThis = true;
        faultSwitches.rejectNth = 0;
        commandsSinceRejectArmed = 0;
    }
    const std::chrono::milliseconds late = delayOf(command.mnemonic) + held;
    // The camera works through what it hears in order: a line heard while an
    // earlier command is still being worked on takes effect after it (its
    // rate change, its answer), however soon it could have been answered.
    if (!rejectThis && (putOff || (faultSwitches.actOnAnswer && late.count() > 0))) {
        // Carries no bytes, only the command and its delay, for the caller to hand to actDeferred
        // later.
        Output deferred;
        deferred.delay = late;
        deferred.deferred = command;
        putOff = true;
        out.push_back(std::move(deferred));
        return;
    }
    const int rateBefore = lineBaudRate;
    answer = rejectThis ? Answer::nak() : dispatch(command);
    if (answer.end == Answer::End::Silent)
        return;
    out.push_back(shape(command, answer));
    // shape adds the command's delays but not the one-shot hold.
    out.back().delay += held;
    sendAtRateBefore(out.back(), rateBefore);
}

Output Camera::actDeferred(const Command& command)
{
    std::lock_guard<std::mutex> lock(mutex);
    const int rateBefore = lineBaudRate;
    // Dispatched only now, so its rate change and state change land after the command it was
    // deferred behind.
    const Answer answer = dispatch(command);
    if (answer.end == Answer::End::Silent)
        return Output{};
    Output output = shape(command, answer);
    // The delay fault's time has run already; the command's own time (a
    // calibration's) runs from now, as it does from receipt for a command
    // acted on at once.
    output.delay = answer.delay;
    sendAtRateBefore(output, rateBefore);
    return output;
}

// Only the rate change made by the command just dispatched counts, since rateBefore is read right
// before it.
void Camera::sendAtRateBefore(Output& output, int rateBefore) const
{
    // A command that changes the camera's rate is answered at the old one.
    if (lineBaudRate != rateBefore)
        output.baudRate = rateBefore;
}

Answer Camera::dispatch(const Command& command)
{
    auto own = ownCommands.find(command.mnemonic);
    if (own != ownCommands.end())
        return own->second(*this, command);
    const Registry& reg = registry();
    auto global = reg.commands.find(command.mnemonic);
    if (global != reg.commands.end())
        return global->second(*this, command);
    for (const auto& [prefix, handler] : reg.prefixes) {
        // True when the mnemonic starts with the prefix; an empty prefix matches every mnemonic.
        if (command.mnemonic.compare(0, prefix.size(), prefix) == 0)
            return handler(*this, command);
    }
    // The settings store answers any mnemonic it holds: a query gives the
    // value, an argument sets it.
    auto setting = settings.find(command.mnemonic);
    if (setting != settings.end()) {
        if (command.hasArgument) {
            setting->second = command.argument;
            return Answer::ack();
        }
        return Answer::ack(setting->second);
    }
    return Answer::nak();
}

std::chrono::milliseconds Camera::delayOf(const std::string& mnemonic) const
{
    // An empty delayOnly applies the delay to everything, frames and bare CRs included; otherwise
    // only to the exact mnemonic.
    if (faultSwitches.delayOnly.empty() || faultSwitches.delayOnly == mnemonic)
        return faultSwitches.delay;
    return std::chrono::milliseconds(0);
}

// Text gets a CR only when non-empty, then the terminator: ACK, NAK, garbage, or none for endless.
Output Camera::shape(const Command& command, const Answer& answer)
{
    Output output;
    output.delay = delayOf(command.mnemonic) + answer.delay;
    std::string bytes = answer.text;
    if (!bytes.empty())
        bytes += kCR;
    if (faultSwitches.garbage) {
        for (std::size_t i = 0; i < 16; ++i)
            bytes += noiseByte(i);
    } else if (faultSwitches.endless) {
        output.endless = true;
    } else {
        bytes += answer.end == Answer::End::Nak ? kNAK : kACK;
    }
    // With nulBytes 1, "ab" becomes "\0a\0b\0": NULs go before the first byte and after every
    // byte.
    if (faultSwitches.nulBytes > 0) {
        const std::string nuls(static_cast<std::size_t>(faultSwitches.nulBytes), '\0');
        std::string spread = nuls;
        for (char byte : bytes) {
            spread += byte;
            spread += nuls;
        }
        bytes = std::move(spread);
    }
    // Added after spreading, so afterEnd bytes carry no NULs.
    if (!faultSwitches.garbage && !faultSwitches.endless)
        bytes += faultSwitches.afterEnd;
    output.bytes = std::move(bytes);
    output.byteGap = faultSwitches.byteGap;
    return output;
}

Identity Camera::identity() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return ident;
}

// Clears settings, states and half-received input; the command log, faults, line rate and
// per-camera commands stay.
void Camera::swapCamera(const Identity& identity)
{
    std::lock_guard<std::mutex> lock(mutex);
    ident = identity;
    settings.clear();
    states.clear();
    pending.clear();
}

Faults Camera::faults() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return faultSwitches;
}

void Camera::updateFaults(const std::function<void(Faults&)>& change)
{
    std::lock_guard<std::mutex> lock(mutex);
    const int nthBefore = faultSwitches.rejectNth;
    change(faultSwitches);
    // Changing rejectNth restarts the count from the next command.
    if (faultSwitches.rejectNth != nthBefore)
        commandsSinceRejectArmed = 0;
}

std::vector<std::string> Camera::commandLog() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return log;
}

// Counts every line logged so far, not only those after the call; clear the log first to wait for
// new ones.
bool Camera::waitForCommands(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex);
    return logGrew.wait_for(lock, timeout, [&] { return log.size() >= count; });
}

void Camera::clearCommandLog()
{
    std::lock_guard<std::mutex> lock(mutex);
    log.clear();
}

std::string Camera::setting(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = settings.find(key);
    return found == settings.end() ? std::string() : found->second;
}

void Camera::setSetting(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(mutex);
    settings[key] = value;
}

int Camera::baudRate() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return lineBaudRate;
}

void Camera::setBaudRate(int baudRate)
{
    std::lock_guard<std::mutex> lock(mutex);
    lineBaudRate = baudRate;
}

LineRate Camera::lineRate() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pace;
}

void Camera::setLineRate(const LineRate& lineRate)
{
    std::lock_guard<std::mutex> lock(mutex);
    pace = lineRate;
}

std::chrono::microseconds Camera::pageTime(std::size_t wireBytes) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pageTimeLocked(wireBytes);
}

// Ten bits per wire byte, rounded up: 100 bytes at 115200 is 1000 bits, 1e9 / 115200 = 8680.6, so
// 8681 µs, plus the flash write time.
std::chrono::microseconds Camera::pageTimeLocked(std::size_t wireBytes) const
{
    // Zero when pacing is off or the rate is not positive, which also keeps the division away from
    // zero.
    if (!pace.on || lineBaudRate <= 0)
        return std::chrono::microseconds(0);
    // Rounded up: a benchmark must never see the line faster than it is.
    const auto bits = static_cast<long long>(wireBytes) * 10;
    const long long micros = (bits * 1000000 + lineBaudRate - 1) / lineBaudRate;
    return std::chrono::microseconds(micros) + pace.flashWrite;
}

// Per-camera handlers come before the global registry in dispatch.
void Camera::addCommand(const std::string& mnemonic, CommandHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex);
    ownCommands[mnemonic] = std::move(handler);
}

// Lets a test call the Locked methods under the camera's mutex; the action must not call a method
// that locks again, since std::mutex is not recursive.
void Camera::withLock(const std::function<void(Camera&)>& action)
{
    std::lock_guard<std::mutex> lock(mutex);
    action(*this);
}

} // namespace CamSim
