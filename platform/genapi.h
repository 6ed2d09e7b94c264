#pragma once
// A small GenApi-shaped layer: the parts of GenICam GenApi the system uses
// (a port implementation base, the node map named "Device" loaded from a
// description text and connected to a port, string features and commands,
// gcstring and the GenICam exceptions), built on Aravis's GenICam engine.
// Aravis brings the whole description schema (IntReg, StringReg, pValue
// chains, SwissKnife, Converter, ...), so real camera descriptions load.
//
// A description comes from the camera, a web host or a cache file, and what
// it makes the engine do is not ours to trust: each node map's engine runs
// in a process of its own ("quarn_genapi_engine", beside the program or
// where the build put it), which reaches the camera only through the port
// the node map is connected to. The description is checked there before the
// engine evaluates anything; an engine that crashes, or takes longer than its
// time limit, fails that node map's call with a GenICam RuntimeException and
// leaves the program as it was.
//
// Every feature read goes to the port: the engine's register cache is off
// (within one read a register the engine evaluates twice is read once).
// Any thread may build and use node maps, and node maps run in parallel.
// One node map is not guarded for use by several threads.

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>

namespace GenICam {

class gcstring : public std::string
{
public:
    gcstring() = default;
    gcstring(const char* text) : std::string(text ? text : "") {} // NOLINT: converts like a literal
    gcstring(std::string text) : std::string(std::move(text)) {}  // NOLINT
    const char* c_str() const { return std::string::c_str(); }
    operator const char*() const { return c_str(); } // NOLINT
};

// Base of every GenICam failure; what() and GetDescription() give its text.
class GenericException : public std::exception
{
public:
    explicit GenericException(std::string description) : text(std::move(description)) {}
    const char* what() const noexcept override { return text.c_str(); }
    const char* GetDescription() const noexcept { return text.c_str(); }

private:
    std::string text;
};

#define GENICAM_EXCEPTION_CLASS(name)                                                                        \
    class name : public GenericException                                                                     \
    {                                                                                                        \
    public:                                                                                                  \
        using GenericException::GenericException;                                                            \
    };
GENICAM_EXCEPTION_CLASS(BadAllocException)
GENICAM_EXCEPTION_CLASS(InvalidArgumentException)
GENICAM_EXCEPTION_CLASS(OutOfRangeException)
GENICAM_EXCEPTION_CLASS(PropertyException)
GENICAM_EXCEPTION_CLASS(RuntimeException)
GENICAM_EXCEPTION_CLASS(LogicalErrorException)
GENICAM_EXCEPTION_CLASS(AccessException)
GENICAM_EXCEPTION_CLASS(TimeoutException)
#undef GENICAM_EXCEPTION_CLASS

} // namespace GenICam

namespace GenApi {

using GenICam::gcstring;

enum EAccessMode
{
    NI,
    NA,
    WO,
    RO,
    RW,
    _UndefinedAccesMode,
};

enum EYesNo
{
    No = 0,
    Yes = 1,
    _UndefinedYesNo = 2,
};

class IBase
{
public:
    virtual ~IBase() = default;
    virtual EAccessMode GetAccessMode() const = 0;
};

// A register space: the node map reads and writes a device through it.
class IPort : virtual public IBase
{
public:
    virtual void Read(void* buffer, int64_t address, int64_t length) = 0;
    virtual void Write(const void* buffer, int64_t address, int64_t length) = 0;
};

class IPortConstruct : virtual public IPort
{
public:
    // Yes when the port itself reverses the bytes of each 32-bit word.
    virtual EYesNo GetSwapEndianess() = 0;
};

class IPortReplay : virtual public IPort
{
public:
    // Writes a recorded sequence again; our ports have none to replay.
    virtual void Replay(void* /*recorder*/, bool /*invalidate*/ = true) {}
};

// The base of a port a node map is connected to. Read and Write are the
// implementer's; the port does its own byte swapping when it reports Yes.
class CPortImpl : public IPortConstruct, public IPortReplay
{
public:
    EAccessMode GetAccessMode() const override { return RW; }
    EYesNo GetSwapEndianess() override { return No; }
};

class CNodeMapRef;

// One node of a node map. A feature of the wrong kind answers false to
// IsString / IsCommand.
class INode
{
public:
    const gcstring& GetName() const { return name; }
    bool IsString() const { return kind == Kind::String; }
    bool IsCommand() const { return kind == Kind::Command; }

    // String features. Throws a GenICam exception (or what the port threw).
    gcstring GetValue() const;
    // Commands: writes the command value; with `verify` reads it back.
    void Execute(bool verify = true);
    bool IsDone(bool verify = false) const;

private:
    friend class CNodeMapRef;
    enum class Kind
    {
        String,
        Command,
        Other,
    };
    INode(CNodeMapRef& map, Kind kind, gcstring name) : map(map), kind(kind), name(std::move(name)) {}
    CNodeMapRef& map;
    Kind kind;
    gcstring name;
};

// Typed views of a node: null (`!IsValid()`) when the node is absent or of
// another kind.
class CStringPtr
{
public:
    CStringPtr(INode* node = nullptr) : node(node && node->IsString() ? node : nullptr) {} // NOLINT
    bool IsValid() const { return node != nullptr; }
    explicit operator bool() const { return IsValid(); }
    INode* operator->() const;
    gcstring GetValue() const { return operator->()->GetValue(); }

private:
    INode* node;
};

class CCommandPtr
{
public:
    CCommandPtr(INode* node = nullptr) : node(node && node->IsCommand() ? node : nullptr) {} // NOLINT
    bool IsValid() const { return node != nullptr; }
    explicit operator bool() const { return IsValid(); }
    INode* operator->() const;

private:
    INode* node;
};

// The node map of one device, made from its description text.
class CNodeMapRef
{
public:
    explicit CNodeMapRef(const gcstring& deviceName = "Device");
    virtual ~CNodeMapRef();
    CNodeMapRef(const CNodeMapRef&) = delete;
    CNodeMapRef& operator=(const CNodeMapRef&) = delete;

    const gcstring& GetDeviceName() const;

    // Builds the nodes from a description text. A text that is not a GenICam
    // description, that holds no feature, or that the engine cannot evaluate
    // safely (references that loop, chain too deep or take too much work,
    // impossible lengths) throws RuntimeException; a node map is never left
    // half built.
    void _LoadXMLFromString(const gcstring& xml);
    // Connects the node map's "Device" port to `port`; false for another
    // port name or before a description was loaded.
    bool _Connect(IPort* port, const gcstring& portName = "Device");
    // The node of that name, or null.
    INode* _GetNode(const gcstring& name);

    struct Impl;

private:
    friend class INode;
    std::unique_ptr<Impl> d;
};

// How node maps start their engines: the program (empty: the one found
// beside the running program, else the one the build made) and the limits
// on the engine's own processor time for loading a description and for one
// call after that. Whatever takes its time (the engine working or waiting,
// the port, the connection), a call ends at four times its limit, or when
// a port access under way then returns (the port's own time-out bounds
// it); and a call moves at most 1 MiB through the port. A call reads or executes one
// feature: the identity's reads take milliseconds and a hundred bytes.
struct EngineSettings
{
    std::string program;
    int loadMs = 30000;
    int callMs = 5000;
};
// Settings for the engines started from now on (tests).
void setEngineSettings(const EngineSettings& settings);
EngineSettings engineSettings();

} // namespace GenApi
