// The GenICam engine process of one node map (see wire.h): Aravis's engine
// over a device whose registers are the program's port, reached through the
// connection on descriptor 3. It answers one request at a time and ends when
// the program closes the connection.

#include "platform/genapi_engine/description_check.h"
#include "platform/genapi_engine/description_text.h"
#include "platform/genapi_engine/wire.h"

#include <arv.h>
#include <libxml/parser.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using GenApiWire::Status;
using GenApiWire::Type;

namespace {

// Whatever a description makes the engine do, this process never takes more
// than this much processor time in all (the program stops a request long
// before); it ends even when the program is gone and nobody reads from it.
constexpr rlim_t kCpuSeconds = 120;
#if !defined(__SANITIZE_ADDRESS__)
// Address space: the engine allocates a register's length before it reads;
// an allocation past this fails at once instead of taking the machine's
// memory.
constexpr rlim_t kAddressSpace = rlim_t(4) << 30;
#endif
constexpr int kMaxComplaintsPerRequest = 32;

[[noreturn]] void lostProgram()
{
    // The program is gone or spoke out of turn: nothing to answer to.
    _exit(2);
}

// Register reads of one request, kept until it ends: every value the
// engine evaluates twice for one answer (an address, a length) is the same
// both times, so what was checked is what the engine uses.
class ReadsOfOneRequest
{
public:
    void clear() { reads.clear(); }
    const std::string* find(uint64_t address, uint32_t length) const
    {
        const auto found = reads.find({address, length});
        return found == reads.end() ? nullptr : &found->second;
    }
    void keep(uint64_t address, uint32_t length, std::string bytes)
    {
        reads[{address, length}] = std::move(bytes);
    }
    // A write makes what was read where it lands stale.
    void forget(uint64_t address, uint64_t length)
    {
        for (auto it = reads.begin(); it != reads.end();) {
            const uint64_t start = it->first.first;
            const uint64_t end = start + it->first.second;
            if (start < address + length && address < end)
                it = reads.erase(it);
            else
                ++it;
        }
    }

private:
    std::map<std::pair<uint64_t, uint32_t>, std::string> reads;
};

struct Engine
{
    std::unique_ptr<GenApiEngine::DescriptionCheck> check;
    ArvGc* gc = nullptr;
    ArvDevice* device = nullptr;
    ReadsOfOneRequest reads;
    bool portFailed = false;
    int complaints = 0;
};

Engine engine;

} // namespace

// A device for the engine whose register reads and writes are the program's.
struct QuarnEngineDevice
{
    ArvDevice parent;
};

struct QuarnEngineDeviceClass
{
    ArvDeviceClass parent_class;
};

G_DEFINE_TYPE(QuarnEngineDevice, quarn_engine_device, ARV_TYPE_DEVICE)

namespace {

// Asks the program for a register access and waits for its answer.
gboolean portAccess(guint64 address, guint32 size, void* buffer, bool write, GError** error)
{
    if (size > GenApiWire::kMaxData) {
        g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_INVALID_PARAMETER,
                    "A register access of %u bytes at address 0x%" G_GINT64_MODIFIER "X is past 16 MiB", size,
                    address);
        return FALSE;
    }
    if (!write) {
        if (const std::string* kept = engine.reads.find(address, size)) {
            std::copy(kept->begin(), kept->end(), static_cast<char*>(buffer));
            return TRUE;
        }
    }
    std::string request;
    GenApiWire::put64(request, address);
    if (write) {
        request.append(static_cast<const char*>(buffer), size);
        engine.reads.forget(address, size);
    } else {
        GenApiWire::put32(request, size);
    }
    if (!GenApiWire::send(GenApiWire::kEngineFd, write ? Type::PortWrite : Type::PortRead, request))
        lostProgram();
    GenApiWire::Frame answer;
    if (GenApiWire::receive(GenApiWire::kEngineFd, answer) != GenApiWire::Received::Ok ||
        answer.type != Type::PortDone)
        lostProgram();
    GenApiWire::Reader reader(answer.payload);
    uint32_t status = 0;
    if (!reader.get32(status))
        lostProgram();
    if (status != static_cast<uint32_t>(Status::Ok)) {
        engine.portFailed = true;
        g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_TRANSFER_ERROR, "Port access failed");
        return FALSE;
    }
    if (!write) {
        std::string bytes = reader.rest();
        if (bytes.size() != size)
            lostProgram();
        std::copy(bytes.begin(), bytes.end(), static_cast<char*>(buffer));
        engine.reads.keep(address, size, std::move(bytes));
    }
    return TRUE;
}

gboolean readMemory(ArvDevice*, guint64 address, guint32 size, void* buffer, GError** error)
{
    return portAccess(address, size, buffer, false, error);
}

gboolean writeMemory(ArvDevice*, guint64 address, guint32 size, void* buffer, GError** error)
{
    return portAccess(address, size, buffer, true, error);
}

gboolean readRegister(ArvDevice*, guint64 address, guint32* value, GError** error)
{
    return portAccess(address, 4, value, false, error);
}

gboolean writeRegister(ArvDevice*, guint64 address, guint32 value, GError** error)
{
    return portAccess(address, 4, &value, true, error);
}

ArvGc* genicamOf(ArvDevice*)
{
    return engine.gc;
}

// GLib's and the engine's warnings go to the program, which shows them
// where it shows its own; a fatal one is the last word before the process
// ends.
void forwardComplaint(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    if (!(level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)))
        return;
    if (engine.complaints++ >= kMaxComplaintsPerRequest && !(level & G_LOG_LEVEL_ERROR))
        return;
    const std::string text = std::string(domain ? domain : "GLib") + ": " + (message ? message : "");
    GenApiWire::send(GenApiWire::kEngineFd, Type::Complaint,
                     GenApiWire::shortened(text, GenApiWire::kShownText));
}

void answer(Status status, const std::string& text)
{
    std::string payload;
    GenApiWire::put32(payload, static_cast<uint32_t>(status));
    // A value goes whole; a failure's text quotes the engine, and names.
    payload += status == Status::Ok ? text : GenApiWire::shortened(text, GenApiWire::kShownText);
    if (!GenApiWire::send(GenApiWire::kEngineFd, Type::Result, payload))
        lostProgram();
}

// The engine's error as an answer; a failure of the program's port is the
// program's to tell.
void answerError(GError* error)
{
    Status status = Status::Runtime;
    if (engine.portFailed)
        status = Status::PortFailed;
    else if (error->domain == ARV_GC_ERROR)
        status = Status::Logical;
    else if (error->domain == ARV_DEVICE_ERROR)
        status = Status::Access;
    answer(status, error->message ? error->message : "GenICam error");
    g_error_free(error);
}

void load(const std::string& xml)
{
    if (engine.gc) {
        answer(Status::Runtime, "A description is loaded already");
        return;
    }
    // The engine builds what it can from a broken text; a description must
    // be well-formed XML as a whole, and declare no entities.
    const GenApiEngine::DescriptionText text(xml);
    if (!text.fault().empty()) {
        answer(Status::Runtime, text.fault());
        return;
    }
    engine.device = ARV_DEVICE(g_object_new(quarn_engine_device_get_type(), nullptr));
    ArvGc* gc = arv_gc_new(engine.device, xml.data(), xml.size());
    ArvDomElement* root = gc ? arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(gc)) : nullptr;
    if (!root || !ARV_IS_GC_REGISTER_DESCRIPTION_NODE(root) ||
        !arv_dom_node_has_child_nodes(ARV_DOM_NODE(root))) {
        answer(Status::Runtime, "The device description holds no GenICam node map");
        return;
    }
    // Nothing is evaluated before the whole description has been checked,
    // on the nodes the engine has just built from it.
    engine.check = std::make_unique<GenApiEngine::DescriptionCheck>(gc, text);
    if (!engine.check->fault().empty()) {
        answer(Status::Runtime, engine.check->fault());
        return;
    }
    // Every read reaches the device.
    arv_gc_set_register_cache_policy(gc, ARV_REGISTER_CACHE_POLICY_DISABLE);
    engine.gc = gc;
    answer(Status::Ok, {});
}

ArvGcNode* nodeNamed(const std::string& name)
{
    return engine.gc ? arv_gc_get_node(engine.gc, name.c_str()) : nullptr;
}

void kind(const std::string& name)
{
    ArvGcNode* node = nodeNamed(name);
    GenApiWire::Kind kind = GenApiWire::Kind::Absent;
    if (node)
        kind = ARV_IS_GC_STRING(node)    ? GenApiWire::Kind::String
               : ARV_IS_GC_COMMAND(node) ? GenApiWire::Kind::Command
                                         : GenApiWire::Kind::Other;
    answer(Status::Ok, std::string(1, static_cast<char>(kind)));
}

// The engine allocates a register's length before it reads the register. A
// length the text gives was checked when the description loaded; one that a
// node computes, or that the camera itself supplies, is known only now: every
// register the request reaches is measured first (for a command, those that
// what it writes reads too), each after those its own length and address
// depend on, with the reads the engine will see again.
bool lengthsFit(ArvGcNode* node, bool command)
{
    for (const auto& [reached, shown] : engine.check->registersReachedFrom(node, command)) {
        GError* error = nullptr;
        const gint64 length =
            static_cast<gint64>(arv_gc_register_get_length(ARV_GC_REGISTER(reached), &error));
        if (error) {
            answerError(error);
            return false;
        }
        if (length < 1 || length > static_cast<gint64>(GenApiWire::kMaxData)) {
            answer(Status::Runtime, "The length of the register \"" + shown + "\" is " +
                                        std::to_string(length) + ", outside 1 to " +
                                        std::to_string(GenApiWire::kMaxData) + " bytes");
            return false;
        }
    }
    return true;
}

// Reads a string feature or executes a command.
void evaluate(const std::string& name, bool command)
{
    ArvGcNode* node = nodeNamed(name);
    if (!node || !(command ? ARV_IS_GC_COMMAND(node) : ARV_IS_GC_STRING(node))) {
        answer(Status::Logical, "Node " + GenApiWire::shortened(name, GenApiWire::kShownName) +
                                    (command ? " is not a command" : " is not a string feature"));
        return;
    }
    // What an earlier call wrote may have joined references into a loop.
    if (!engine.check->fault().empty()) {
        answer(Status::Runtime, engine.check->fault());
        return;
    }
    if (!lengthsFit(node, command))
        return;
    GError* error = nullptr;
    const char* value = nullptr;
    if (command)
        arv_gc_command_execute(ARV_GC_COMMAND(node), &error);
    else
        value = arv_gc_string_get_value(ARV_GC_STRING(node), &error);
    engine.check->recheck();
    if (error)
        answerError(error);
    else
        answer(Status::Ok, value ? value : "");
}

void limitResources()
{
    rlimit cpu{kCpuSeconds, kCpuSeconds + 5};
    setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
    rlimit space{kAddressSpace, kAddressSpace};
    setrlimit(RLIMIT_AS, &space);
#endif
}

} // namespace

static void quarn_engine_device_init(QuarnEngineDevice*) {}

static void quarn_engine_device_class_init(QuarnEngineDeviceClass* klass)
{
    ArvDeviceClass* device = ARV_DEVICE_CLASS(klass);
    device->read_memory = readMemory;
    device->write_memory = writeMemory;
    device->read_register = readRegister;
    device->write_register = writeRegister;
    device->get_genicam = genicamOf;
}

int main()
{
    // Only the connection is ours; nothing else the program had open.
    close_range(GenApiWire::kEngineFd + 1, ~0U, 0);
    limitResources();
    xmlInitParser();
    g_log_set_default_handler(forwardComplaint, nullptr);
    for (;;) {
        GenApiWire::Frame request;
        const GenApiWire::Received got = GenApiWire::receive(GenApiWire::kEngineFd, request);
        if (got == GenApiWire::Received::Closed)
            _exit(0);
        if (got != GenApiWire::Received::Ok)
            lostProgram();
        engine.reads.clear();
        engine.portFailed = false;
        engine.complaints = 0;
        switch (request.type) {
        case Type::Load:
            load(request.payload);
            break;
        case Type::Kind:
            kind(request.payload);
            break;
        case Type::GetString:
        case Type::Execute:
            evaluate(request.payload, request.type == Type::Execute);
            break;
        default:
            lostProgram();
        }
    }
}
