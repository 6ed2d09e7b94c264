#include "platform/genapi.h"

#include "platform/debug_output.h"
#include "platform/genapi_engine/wire.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

using GenApiWire::Received;
using GenApiWire::Status;
using GenApiWire::Type;

namespace {

constexpr const char* kEngineName = "quarn_genapi_engine";
// Far more register accesses than any feature of a real description needs
// (a handful); a description that needs more is stopped.
constexpr int kMaxAccessesPerCall = 65536;
// The program's send buffer towards the engine, before the kernel doubles it.
constexpr int kSendBufferBytes = 128 << 10;
// The bytes one call may move through the port, reads and writes together.
// Reading the identity moves about a hundred bytes, executing a command
// four; the longest string features of real descriptions are a few KiB. A
// MiB takes about a second on a fast control channel; what a description
// could ask otherwise (every access up to 16 MiB) would take minutes.
constexpr uint64_t kMaxPortBytesPerCall = uint64_t(1) << 20;
constexpr const char* kMaxPortBytesText = "1 MiB";
// An engine's limits count the processor time it spends, so that a busy
// machine does not cut short a description that is merely large. A call
// ends, whatever takes its time (the engine working or waiting, the port,
// sending to the engine or receiving from it), once this many times its
// limit has passed; a port access runs on the caller's thread and cannot be
// interrupted, so one under way then is bounded only by the transport's
// own time-out, and the call ends when it returns.
constexpr int kWaitFactor = 4;
// How often the engine's processor time is looked at while it sends
// nothing (it is looked at after every frame too).
constexpr std::chrono::milliseconds kCpuCheckPeriod(100);

std::mutex& settingsLock()
{
    static std::mutex lock;
    return lock;
}

GenApi::EngineSettings& currentSettings()
{
    static GenApi::EngineSettings settings;
    return settings;
}

// The engine beside the running program (an installed copy), else the one
// the build made.
std::string defaultProgram()
{
    char self[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", self, sizeof self - 1);
    if (size > 0) {
        std::string path(self, static_cast<std::size_t>(size));
        path = path.substr(0, path.rfind('/') + 1) + kEngineName;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return QUARN_GENAPI_ENGINE_PATH;
}

std::string seconds(int ms)
{
    return std::to_string(ms / 1000) + (ms % 1000 ? "." + std::to_string(ms % 1000 / 100) : "") + " s";
}

} // namespace

// The engine process of one node map and the connection to it.
struct GenApi::CNodeMapRef::Impl
{
    gcstring deviceName;
    EngineSettings settings;
    pid_t pid = -1;
    int fd = -1;
    bool loaded = false;
    // Why the engine is gone, once it is: every later call fails so.
    std::string stopped;
    std::string lastComplaint;
    IPort* port = nullptr;
    // What the port threw during the current call, thrown again once the
    // engine has answered.
    std::exception_ptr portFailure;
    std::map<std::string, std::unique_ptr<INode>> nodes;

    ~Impl() { release(); }

    void release()
    {
        nodes.clear();
        end();
        loaded = false;
        stopped.clear();
        lastComplaint.clear();
        port = nullptr;
        portFailure = nullptr;
    }

    void start()
    {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            throw GenICam::RuntimeException(std::string("The GenICam engine cannot be started: ") +
                                            std::strerror(errno));
        // What the engine's end may hold unread is fixed here rather than
        // left to the machine's default, so that an engine that stops
        // reading is met at the same point everywhere (the kernel doubles
        // it, to 256 KiB).
        const int sendBuffer = kSendBufferBytes;
        setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        // Kept clear of descriptor 3, which the engine's end becomes.
        const int engineEnd = fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
        close(pair[1]);
        const std::string program = settings.program.empty() ? defaultProgram() : settings.program;
        int failure = engineEnd < 0 ? errno : 0;
        if (!failure) {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_adddup2(&actions, engineEnd, GenApiWire::kEngineFd);
            char name[] = "quarn_genapi_engine";
            char* argv[] = {name, nullptr};
            failure = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&actions);
            close(engineEnd);
        }
        if (failure) {
            pid = -1;
            close(pair[0]);
            throw GenICam::RuntimeException("The GenICam engine \"" + program +
                                            "\" cannot be started: " + std::strerror(failure));
        }
        fd = pair[0];
    }

    // Ends the engine, whatever it is doing; its exit status, or -1.
    int end()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
        int status = -1;
        if (pid > 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            pid = -1;
        }
        return status;
    }

    // What one call may still spend, and what it has spent.
    struct Budget
    {
        std::string what; // "reading DeviceID", ...
        int limitMs;
        std::chrono::steady_clock::time_point started;
        std::chrono::steady_clock::time_point deadline; // of everything the call does
        std::optional<std::chrono::nanoseconds> workedBefore;
        int accesses = 0;
        uint64_t bytes = 0;
        bool bytesExceeded = false;
        bool usedPort = false;
    };

    // Why a call ended its engine.
    enum class Loss
    {
        Died,           // the connection closed under us
        OutOfTurn,      // a frame that makes no sense now
        Worked,         // past its own processor time
        TookAll,        // past the call's time in all (an idle engine: past its own time)
        StoppedReading, // past the call's time, waiting to send to it
    };

    [[noreturn]] void lost(Loss why, const Budget& budget)
    {
        // The engine is ended here whatever it was doing; only one that had
        // died already has an exit status of its own to tell.
        const int status = end();
        const std::string& what = budget.what;
        const std::string all = seconds(budget.limitMs * kWaitFactor);
        std::string reason;
        switch (why) {
        case Loss::Worked:
            reason = "took longer than " + seconds(budget.limitMs) + " " + what;
            break;
        case Loss::TookAll:
            // An engine that waited without working took longer than its
            // own limit; one that used the port, longer than the call may.
            reason = budget.usedPort ? "took longer than " + all + " in all " + what
                                     : "took longer than " + seconds(budget.limitMs) + " " + what;
            break;
        case Loss::StoppedReading:
            reason = "stopped taking what was sent to it " + what + " (ended after " + all + " in all)";
            break;
        case Loss::OutOfTurn:
            reason = "answered out of turn " + what;
            break;
        case Loss::Died:
            // A closed connection is an engine that has died: what killed
            // it is known by the time its end of the connection is closed.
            if (status >= 0 && WIFSIGNALED(status))
                reason = "stopped (signal " + std::to_string(WTERMSIG(status)) + ", " +
                         strsignal(WTERMSIG(status)) + ") " + what;
            else if (status >= 0 && WIFEXITED(status))
                reason = "stopped (exit code " + std::to_string(WEXITSTATUS(status)) + ") " + what;
            else
                reason = "stopped " + what;
            if (!lastComplaint.empty())
                reason += ": " + lastComplaint;
            break;
        }
        stopped = "The GenICam engine " + reason;
        throw GenICam::RuntimeException(stopped);
    }

    // Ends the engine once it has worked past its limit: its processor time
    // since the call began, or, where that cannot be read, the time since.
    void checkWork(const Budget& budget)
    {
        const std::optional<std::chrono::nanoseconds> worked = engineCpuTime();
        const std::chrono::nanoseconds work = worked && budget.workedBefore
                                                  ? *worked - *budget.workedBefore
                                                  : std::chrono::steady_clock::now() - budget.started;
        if (work > std::chrono::milliseconds(budget.limitMs))
            lost(Loss::Worked, budget);
    }

    // Waits until the connection is ready for `events`, looking at the
    // engine's work meanwhile; ends the engine at the call's deadline.
    void await(short events, const Budget& budget, Loss atDeadline)
    {
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= budget.deadline)
                lost(atDeadline, budget);
            if (GenApiWire::waitFor(fd, events, std::min(budget.deadline, now + kCpuCheckPeriod)))
                return;
            checkWork(budget);
        }
    }

    // Sends one frame within the call's time: an engine that stops reading
    // is ended at its deadline.
    void sendFrame(Type type, const std::string& payload, const Budget& budget)
    {
        const std::string head = GenApiWire::header(type, payload.size());
        for (const std::string* part : {&head, &payload}) {
            std::size_t at = 0;
            while (at < part->size()) {
                const long sent = GenApiWire::sendNow(fd, part->data() + at, part->size() - at);
                if (sent < 0)
                    lost(Loss::Died, budget);
                at += static_cast<std::size_t>(sent);
                if (at < part->size())
                    await(POLLOUT, budget, Loss::StoppedReading);
            }
        }
    }

    // The engine's next frame within the call's time; its work is looked at
    // after every frame.
    GenApiWire::Frame nextFrame(const Budget& budget)
    {
        await(POLLIN, budget, Loss::TookAll);
        GenApiWire::Frame frame;
        switch (GenApiWire::receive(fd, frame, budget.deadline)) {
        case Received::Ok:
            break;
        case Received::Closed:
            lost(Loss::Died, budget);
        case Received::TimedOut:
            lost(Loss::TookAll, budget);
        case Received::Malformed:
            lost(Loss::OutOfTurn, budget);
        }
        checkWork(budget);
        return frame;
    }

    // A register access the engine asks for, done through the port within
    // the call's bytes and time.
    void serve(const GenApiWire::Frame& request, Budget& budget)
    {
        GenApiWire::Reader reader(request.payload);
        uint64_t address = 0;
        uint32_t length = 0;
        const bool write = request.type == Type::PortWrite;
        if (!reader.get64(address) || (!write && (!reader.get32(length) || reader.left() != 0)) ||
            length > GenApiWire::kMaxData)
            lost(Loss::OutOfTurn, budget);
        std::string bytes = write ? reader.rest() : std::string(length, '\0');
        if (budget.bytesExceeded || bytes.size() > kMaxPortBytesPerCall - budget.bytes) {
            // The call fails; the port is not touched again in it.
            budget.bytesExceeded = true;
            portFailure = std::make_exception_ptr(
                GenICam::RuntimeException(std::string("The device description moves more than ") +
                                          kMaxPortBytesText + " through the port " + budget.what));
            sendFrame(Type::PortDone, statusPayload(Status::PortFailed), budget);
            return;
        }
        budget.bytes += bytes.size();
        budget.usedPort = true;
        if (std::chrono::steady_clock::now() >= budget.deadline)
            lost(Loss::TookAll, budget);
        try {
            if (!port)
                throw GenICam::AccessException("Node map is not connected to a port");
            if (write)
                port->Write(bytes.data(), static_cast<int64_t>(address), static_cast<int64_t>(bytes.size()));
            else
                port->Read(bytes.data(), static_cast<int64_t>(address), length);
        } catch (...) {
            portFailure = std::current_exception();
            sendFrame(Type::PortDone, statusPayload(Status::PortFailed), budget);
            return;
        }
        // The port's time is the call's too.
        if (std::chrono::steady_clock::now() >= budget.deadline)
            lost(Loss::TookAll, budget);
        sendFrame(Type::PortDone, statusPayload(Status::Ok) + (write ? std::string() : bytes), budget);
    }

    static std::string statusPayload(Status value)
    {
        std::string payload;
        GenApiWire::put32(payload, static_cast<uint32_t>(value));
        return payload;
    }

    // Sends one request and serves the engine until it answers. Returns the
    // answer's text; a failure is thrown as the GenICam exception of its
    // kind, or as what the port threw.
    std::string call(Type type, const std::string& payload, int limitMs, const std::string& what)
    {
        if (pid < 0)
            throw GenICam::RuntimeException(stopped.empty() ? "No device description is loaded" : stopped);
        portFailure = nullptr;
        // Only the engine's own work counts against its limit: the processor
        // time it spends. Everything the call does, the engine's waits, the
        // port and the connection included, counts against the deadline.
        Budget budget;
        budget.what = what;
        budget.limitMs = limitMs;
        budget.started = std::chrono::steady_clock::now();
        budget.deadline = budget.started + std::chrono::milliseconds(limitMs) * kWaitFactor;
        budget.workedBefore = engineCpuTime();
        sendFrame(type, payload, budget);
        for (;;) {
            const GenApiWire::Frame frame = nextFrame(budget);
            switch (frame.type) {
            case Type::Complaint:
                lastComplaint = GenApiWire::shortened(frame.payload, GenApiWire::kShownText);
                Platform::debugOutput("GenICam engine: " + lastComplaint + "\n");
                break;
            case Type::PortRead:
            case Type::PortWrite:
                if (++budget.accesses > kMaxAccessesPerCall) {
                    end();
                    stopped = "The GenICam engine made more than " + std::to_string(kMaxAccessesPerCall) +
                              " register accesses " + what;
                    throw GenICam::RuntimeException(stopped);
                }
                serve(frame, budget);
                break;
            case Type::Result:
                return result(frame.payload, budget);
            default:
                lost(Loss::OutOfTurn, budget);
            }
        }
    }

    // The processor time the engine has spent so far, when it can be read.
    std::optional<std::chrono::nanoseconds> engineCpuTime() const
    {
        clockid_t clock;
        timespec spent{};
        if (pid <= 0 || clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &spent) != 0)
            return std::nullopt;
        return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
    }

    std::string result(const std::string& payload, const Budget& budget)
    {
        GenApiWire::Reader reader(payload);
        uint32_t status = 0;
        if (!reader.get32(status))
            lost(Loss::OutOfTurn, budget);
        std::string text = reader.rest();
        if (static_cast<Status>(status) != Status::Ok)
            text = GenApiWire::shortened(text, GenApiWire::kShownText);
        switch (static_cast<Status>(status)) {
        case Status::Ok:
            return text;
        case Status::PortFailed:
            if (portFailure) {
                std::exception_ptr failure = portFailure;
                portFailure = nullptr;
                std::rethrow_exception(failure);
            }
            throw GenICam::AccessException(text);
        case Status::Logical:
            throw GenICam::LogicalErrorException(text);
        case Status::Access:
            throw GenICam::AccessException(text);
        default:
            throw GenICam::RuntimeException(text);
        }
    }
};

namespace GenApi {

void setEngineSettings(const EngineSettings& settings)
{
    std::lock_guard<std::mutex> lock(settingsLock());
    currentSettings() = settings;
}

EngineSettings engineSettings()
{
    std::lock_guard<std::mutex> lock(settingsLock());
    return currentSettings();
}

gcstring INode::GetValue() const
{
    if (!IsString())
        throw GenICam::LogicalErrorException("Node " + name + " is not a string feature");
    return map.d->call(Type::GetString, name, map.d->settings.callMs, "reading " + name);
}

void INode::Execute(bool /*verify*/)
{
    if (!IsCommand())
        throw GenICam::LogicalErrorException("Node " + name + " is not a command");
    map.d->call(Type::Execute, name, map.d->settings.callMs, "executing " + name);
}

bool INode::IsDone(bool /*verify*/) const
{
    return true; // the engine's commands complete when written
}

INode* CStringPtr::operator->() const
{
    if (!node)
        throw GenICam::AccessException("Feature not present (reference not valid)");
    return node;
}

INode* CCommandPtr::operator->() const
{
    if (!node)
        throw GenICam::AccessException("Feature not present (reference not valid)");
    return node;
}

CNodeMapRef::CNodeMapRef(const gcstring& deviceName) : d(std::make_unique<Impl>())
{
    d->deviceName = deviceName;
}

CNodeMapRef::~CNodeMapRef() = default;

const gcstring& CNodeMapRef::GetDeviceName() const
{
    return d->deviceName;
}

void CNodeMapRef::_LoadXMLFromString(const gcstring& xml)
{
    d->release();
    if (xml.size() > GenApiWire::kMaxData)
        throw GenICam::RuntimeException("The device description is larger than 16 MiB");
    d->settings = engineSettings();
    d->start();
    try {
        d->call(Type::Load, xml, d->settings.loadMs, "loading the device description");
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        d->release();
        std::rethrow_exception(failure);
    }
    d->loaded = true;
}

bool CNodeMapRef::_Connect(IPort* port, const gcstring& portName)
{
    if (!d->loaded || portName != "Device")
        return false;
    d->port = port;
    return true;
}

INode* CNodeMapRef::_GetNode(const gcstring& name)
{
    if (!d->loaded)
        return nullptr;
    auto found = d->nodes.find(name);
    if (found != d->nodes.end())
        return found->second.get();
    const std::string kind = d->call(Type::Kind, name, d->settings.callMs, "looking up " + name);
    if (kind.size() != 1)
        throw GenICam::RuntimeException("The GenICam engine answered out of turn looking up " + name);
    INode::Kind seen = INode::Kind::Other;
    switch (static_cast<GenApiWire::Kind>(kind[0])) {
    case GenApiWire::Kind::Absent:
        return nullptr;
    case GenApiWire::Kind::String:
        seen = INode::Kind::String;
        break;
    case GenApiWire::Kind::Command:
        seen = INode::Kind::Command;
        break;
    default:
        break;
    }
    auto made = std::unique_ptr<INode>(new INode(*this, seen, name));
    INode* result = made.get();
    d->nodes.emplace(name, std::move(made));
    return result;
}

} // namespace GenApi
