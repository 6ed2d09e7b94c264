#pragma once
// The messages between a node map and its GenICam engine process. The engine
// evaluates a camera's description apart from the program, so that whatever
// the description makes the engine do (recurse without end, allocate what no
// machine has, compute for hours) ends that process, never the program. The
// program asks (load a description, tell a node's kind, read a string,
// execute a command); while answering, the engine asks the program to read
// or write the camera's registers. Every message is a type and a payload of
// bounded length; both sides check every length they read.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace GenApiWire {

enum class Type : uint32_t
{
    // Program to engine.
    Load = 1,  // the description text
    Kind,      // a node name; answered by a Result whose text is one Kind byte
    GetString, // a node name
    Execute,   // a node name
    PortDone,  // the answer to a register access: a Status, then the bytes read
              // Engine to program.
    PortRead,  // address (8 bytes), length (4 bytes)
    PortWrite, // address (8 bytes), then the bytes to write
    Complaint, // a warning the engine logged
    Result,    // a Status, then the value or the failure text
};

enum class Status : uint32_t
{
    Ok = 0,
    Runtime,    // the description cannot be used, or another failure (a RuntimeException)
    Logical,    // the engine's own error about a node (a LogicalErrorException)
    Access,     // a register could not be reached (an AccessException)
    PortFailed, // the program's port threw; the program has kept what it threw
};

enum class Kind : unsigned char
{
    Absent = 0,
    String,
    Command,
    Other,
};

// A description is at most 16 MiB; a register access is at most that too.
constexpr uint32_t kMaxData = 16u << 20;
constexpr uint32_t kMaxPayload = kMaxData + 64;

// Messages and log lines quote what a description names or makes the engine
// say at readable lengths: a name at most kShownName bytes, a whole text
// at most kShownText, each cut where a character starts and marked with
// how long it was ("... (5242880 bytes)"). A description may give a node a
// name of megabytes, and a loop quotes it twice. A text no longer than
// its limit and a mark is kept whole: so a text cut once, by the engine, is
// not cut again, and its mark tells its first length.
constexpr std::size_t kShownName = 80;
constexpr std::size_t kShownText = 500;
constexpr std::size_t kMarkRoom = 24;
std::string shortened(const std::string& text, std::size_t limit);

// The engine's end of the connection, as it finds it when started.
constexpr int kEngineFd = 3;

struct Frame
{
    Type type = Type::Result;
    std::string payload;
};

enum class Received
{
    Ok,
    Closed,    // the peer is gone
    TimedOut,  // nothing whole by the deadline
    Malformed, // a length past the bound, or an unknown type
};

// Sends one frame whole, waiting as long as the peer takes; false when the
// peer is gone.
bool send(int fd, Type type, const std::string& payload);

// The header of a frame of `type` whose payload is `size` bytes.
std::string header(Type type, std::size_t size);

// Sends what the connection takes of `data` now, without waiting: the bytes
// sent (0 when it takes none now), or -1 when the peer is gone.
long sendNow(int fd, const char* data, std::size_t size);

// Waits until the connection is ready for `events` (POLLIN, POLLOUT) or
// `deadline` passes; false when the deadline passed first. A closed peer
// counts as ready (the read or send reports it).
bool waitFor(int fd, short events, const std::optional<std::chrono::steady_clock::time_point>& deadline);

// waitFor input.
bool waitReadable(int fd, const std::optional<std::chrono::steady_clock::time_point>& deadline);

// Reads one frame, waiting until `deadline` at most (no deadline: as long
// as it takes).
Received receive(int fd, Frame& frame,
                 const std::optional<std::chrono::steady_clock::time_point>& deadline = std::nullopt);

// Little-endian numbers in a payload.
void put32(std::string& to, uint32_t value);
void put64(std::string& to, uint64_t value);

// Reads numbers from a payload without ever reading past it.
class Reader
{
public:
    explicit Reader(const std::string& payload) : data(payload) {}
    bool get32(uint32_t& value);
    bool get64(uint64_t& value);
    // What is left after the numbers read so far.
    std::string rest() const { return data.substr(at); }
    std::size_t left() const { return data.size() - at; }

private:
    const std::string& data;
    std::size_t at = 0;
};

} // namespace GenApiWire
