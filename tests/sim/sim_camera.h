#pragma once

// The simulated Quarn camera: one model of a camera (identity, settings,
// command handlers, fault switches) that knows nothing of its transport.
// Front ends (the pseudo-terminal one here, in-process stand-ins for the
// Camera Link serial library and a GenTL producer) feed it the host's bytes
// and send back the Output it returns, honouring each Output's delay.
//
// Growing it: other protocols register their command handlers by mnemonic
// or mnemonic prefix, and raw binary frames (which may hold CR, ACK or NAK)
// through a frame hook that sees the input before it is cut into lines. Do
// that from your own source file with a static registrar:
//
//     static const bool registered = CamSim::registerCommand("xyz", handler);
//
// camsim_lib links whole, so such registrars are never dropped. Per-protocol
// state lives on the camera: camera.state<MyState>().
//
// Threads: every member is guarded by the camera's one mutex; handlers and
// hooks run with it held and must not call back into the locked API
// (`faults()`, `identity()`, ...); they get the camera and use its
// unlocked accessors (`settingLocked`, `state`, ...).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace CamSim {

constexpr char kCR = 0x0D;
constexpr char kACK = 0x06;
constexpr char kNAK = 0x15;
constexpr int kDefaultBaudRate = 115200;

struct Identity
{
    std::string model = "Quarn SDI-2K";
    std::string serial = "22A00001";
    std::string version = "40"; // as the camera sends it: hexadecimal text
    std::string error = "0";    // error status word, hexadecimal text
    std::string hardware = "1"; // hardware version, hexadecimal text
};

// One command line as the camera received it, without its CR.
struct Command
{
    std::string line;
    std::string mnemonic; // up to the first blank
    std::string argument; // after the first blank; empty when there is none
    bool hasArgument = false;
};

// What a handler answers: reply text (the camera adds a CR after non-empty
// text) and the final byte.
struct Answer
{
    enum class End
    {
        Ack,
        Nak,
        Silent, // nothing at all is sent
    };
    std::string text;
    End end = End::Ack;
    std::chrono::milliseconds delay{0}; // the command's own time before it answers

    static Answer ack(std::string text = {}) { return Answer{std::move(text), End::Ack}; }
    static Answer nak() { return Answer{{}, End::Nak}; }
    static Answer silent() { return Answer{{}, End::Silent}; }
};

// Bytes the camera sends for one input, after `delay`. An endless output
// keeps sending filler after its bytes until the host sends again or the
// endless fault is switched off.
struct Output
{
    std::string bytes;
    std::chrono::microseconds delay{0};
    bool endless = false;
    std::chrono::microseconds byteGap{0}; // between one byte and the next
    // A command that acts only once its answer is due (the actOnAnswer
    // fault): the front end's Link has the camera carry it out then
    // (`Camera::actDeferred`) and sends what it answers in place of `bytes`.
    std::optional<Command> deferred = std::nullopt;
    // The rate the bytes go out at: that of a command that changes the
    // camera's rate is the old one ("sbd", "lcb"); 0 for every other answer,
    // which goes out at whatever rate the camera has when it is sent.
    int baudRate = 0;
};

// What bytes sent at one rate become for a receiver set to another: line
// noise, one byte for each with its high bit set, so never a protocol byte
// (CR, ACK, NAK, '+', '-', NUL) nor a letter or digit.
std::string garbled(std::string_view bytes);
// What a receiver at another rate can also make of them: bytes that look
// like an answer's (ACK, NAK, CR, letters and digits), as a real line at the
// wrong rate may deliver. The same byte sent at the same place of a stream
// always becomes the same one, so runs repeat.
std::string garbledLikeAnswers(std::string_view bytes, std::size_t position);
// Whether a line of the command log holds such noise: the camera rejected it.
bool heldNoise(std::string_view line);

// Fault switches; all off by default.
struct Faults
{
    std::set<std::string> reject; // mnemonics answered NAK
    int rejectNth = 0;            // NAK for the n-th command line from now (1: the next)
    bool silent = false;          // no answer to anything
    std::chrono::milliseconds delay{0};
    std::string delayOnly;       // when set, only this mnemonic is delayed (acting at once)
    int nulBytes = 0;            // NUL bytes before the answer and after each of its bytes
    bool garbage = false;        // answers are bytes other than ACK/NAK, without end byte
    bool endless = false;        // answer text that never ends
    int wakeNoise = 0;           // the next n empty lines are answered with a noise byte
    char emptyLineAnswer = kACK; // answer to an empty line
    bool echoEmptyLine = false;  // an empty line is answered CR LF, then its answer byte
    std::string afterEnd;        // sent right after the end byte of every command's answer
    // Every answer (to a command, a bare CR, a page) comes a byte at a time,
    // this far apart, and this far after the answer before it: a slow line.
    std::chrono::microseconds byteGap{0};
    // A delayed command acts as its late answer goes out, not on receipt: a
    // camera that works on the command first and switches its line with the
    // answer ("lcb 1" to 19200 baud). Input that comes meanwhile is heard at
    // the rate the line has until then, and the commands in it act after it,
    // in order.
    bool actOnAnswer = false;
    // What the host reads of the camera's bytes at another rate looks like
    // answers (garbledLikeAnswers) rather than high-bit noise.
    bool garbleLikeAnswers = false;
    // The next line the camera hears, a command or a bare CR, is answered
    // this late, and the ones after it in turn: a camera busy for a while.
    std::chrono::milliseconds holdNext{0};
};

// Line-rate mode, for benchmarks: the camera takes a flash page only after
// the page's bytes could have crossed its line (10 bits a byte, start and
// stop bit included, at the camera's current rate) and its flash has written
// the page. Without it the simulator takes pages as fast as the host sends
// them, which hides the line that limits a real update.
struct LineRate
{
    bool on = false;
    std::chrono::microseconds flashWrite{2000}; // the flash's own time per page
};

class Camera;
using CommandHandler = std::function<Answer(Camera& camera, const Command& command)>;

enum class FrameStatus
{
    NotMine,  // not a frame of this hook: go on with line parsing
    NeedMore, // the start of a frame: wait for more bytes
    Consumed, // `consumed` bytes taken, `reply` is the answer
};
// Looks at the unparsed input. On Consumed sets `consumed` and `reply`.
using FrameHook = std::function<FrameStatus(Camera& camera, std::string_view pending, std::size_t& consumed,
                                            std::string& reply)>;

// Handlers for every camera made after static initialisation.
bool registerCommand(const std::string& mnemonic, CommandHandler handler);
bool registerPrefix(const std::string& prefix, CommandHandler handler);
bool registerFrameHook(FrameHook hook);

class Camera
{
public:
    explicit Camera(Identity identity = Identity());

    // Feeds bytes from the host, sent at `hostBaudRate`; returns what the
    // camera answers. Input at another rate than the camera's reaches it
    // garbled: noise in its line, which the next CR at its own rate ends as
    // a line it rejects. `behindPutOff`: a command put off until its answer
    // is due (Output::deferred) has not acted yet, and every command heard
    // now waits its turn behind it.
    std::vector<Output> receive(std::string_view bytes, int hostBaudRate = kDefaultBaudRate,
                                bool behindPutOff = false);

    // Locked accessors for tests and front ends.
    Identity identity() const;
    void swapCamera(const Identity& identity); // another camera on the same line
    Faults faults() const;
    void updateFaults(const std::function<void(Faults&)>& change);
    std::vector<std::string> commandLog() const; // every command line received, in order
    // Waits until the log holds `count` lines; false after `timeout`.
    bool waitForCommands(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
    void clearCommandLog();
    std::string setting(const std::string& key) const;
    void setSetting(const std::string& key, const std::string& value);
    int baudRate() const;
    void setBaudRate(int baudRate);
    LineRate lineRate() const;
    void setLineRate(const LineRate& lineRate);
    // How long the camera takes a page that came as `wireBytes` bytes: zero
    // unless line-rate mode is on. Front ends without a frame answer (the
    // CoaXPress page-number write) hold the host this long.
    std::chrono::microseconds pageTime(std::size_t wireBytes) const;
    void addCommand(const std::string& mnemonic, CommandHandler handler); // this camera only
    // Carries out a command whose acting was put off until its answer is due
    // (Output::deferred) and returns that answer, due now or after the
    // command's own time.
    Output actDeferred(const Command& command);
    // Runs `action` with the camera's lock held, as handlers run: tests use it
    // to read or change per-protocol state while a front end serves the camera.
    void withLock(const std::function<void(Camera&)>& action);

    // For handlers and hooks, which run with the lock held.
    Identity& identityLocked() { return ident; }
    std::string& settingLocked(const std::string& key) { return settings[key]; }
    const std::map<std::string, std::string>& settingsLocked() const { return settings; }
    void setBaudRateLocked(int baudRate) { lineBaudRate = baudRate; }
    int baudRateLocked() const { return lineBaudRate; }
    std::chrono::microseconds pageTimeLocked(std::size_t wireBytes) const;
    // For frame hooks: the answer to the frame being consumed comes this much
    // later than the delay fault alone would make it.
    void holdFrameAnswerLocked(std::chrono::microseconds extra) { frameHold += extra; }
    template <class State> State& state()
    {
        auto& slot = states[std::type_index(typeid(State))];
        if (!slot)
            slot = std::make_shared<State>();
        return *std::static_pointer_cast<State>(slot);
    }

    static constexpr std::size_t kMaxPendingInput = 1 << 20;

private:
    // `putOff` tells whether a command heard before is still put off, and
    // becomes true when this one is.
    void handleLine(const std::string& line, std::vector<Output>& out, bool& putOff);
    Answer dispatch(const Command& command);
    Output shape(const Command& command, const Answer& answer);
    // Sends `output` at `rateBefore` when the command it answers changed the
    // camera's rate from it.
    void sendAtRateBefore(Output& output, int rateBefore) const;
    // The delay fault's time for an answer to `mnemonic`: frames and empty
    // lines (no mnemonic) are delayed only when the fault names no command.
    std::chrono::milliseconds delayOf(const std::string& mnemonic) const;

    mutable std::mutex mutex;
    mutable std::condition_variable logGrew;
    Identity ident;
    Faults faultSwitches;
    std::map<std::string, std::string> settings;
    std::map<std::string, CommandHandler> ownCommands;
    std::map<std::type_index, std::shared_ptr<void>> states;
    std::vector<std::string> log;
    std::string pending;
    int lineBaudRate = kDefaultBaudRate;
    int commandsSinceRejectArmed = 0;
    LineRate pace;
    std::chrono::microseconds frameHold{0};
};

} // namespace CamSim
