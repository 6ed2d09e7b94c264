#include "platform/genapi.h"

#include <arv.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

// A device for the engine whose register reads and writes go to our port.
// Exceptions never cross the engine's C frames: a port failure is kept here
// and thrown again once the engine has returned.
struct QuarnPortDevice
{
    ArvDevice parent;
    GenApi::CNodeMapRef::Impl* owner;
};

struct QuarnPortDeviceClass
{
    ArvDeviceClass parent_class;
};

G_DEFINE_TYPE(QuarnPortDevice, quarn_port_device, ARV_TYPE_DEVICE)

namespace {

// The engine's description parser is not safe on several threads at once
// (parallel builds corrupt its documents), so node maps are built and torn
// down one at a time; reading features of different node maps runs in
// parallel.
std::mutex& buildLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

struct GenApi::CNodeMapRef::Impl
{
    gcstring deviceName;
    QuarnPortDevice* device = nullptr;
    ArvGc* gc = nullptr;
    IPort* port = nullptr;
    std::exception_ptr portFailure;
    std::map<std::string, std::unique_ptr<INode>> nodes;

    void release()
    {
        std::lock_guard<std::mutex> lock(buildLock());
        nodes.clear();
        if (gc)
            g_object_unref(gc);
        if (device)
            g_object_unref(device);
        gc = nullptr;
        device = nullptr;
        port = nullptr;
    }

    // Throws what the port threw during the engine's last call, else the
    // engine's own error as a GenICam exception.
    void raise(GError* error)
    {
        if (portFailure) {
            std::exception_ptr failure = portFailure;
            portFailure = nullptr;
            if (error)
                g_error_free(error);
            std::rethrow_exception(failure);
        }
        if (!error)
            return;
        const std::string text = error->message ? error->message : "GenICam error";
        const GQuark domain = error->domain;
        g_error_free(error);
        if (domain == ARV_GC_ERROR)
            throw GenICam::LogicalErrorException(text);
        if (domain == ARV_DEVICE_ERROR)
            throw GenICam::AccessException(text);
        throw GenICam::RuntimeException(text);
    }
};

namespace {

GenApi::CNodeMapRef::Impl* ownerOf(ArvDevice* device)
{
    return reinterpret_cast<QuarnPortDevice*>(device)->owner;
}

gboolean portAccess(ArvDevice* device, guint64 address, guint32 size, void* buffer, bool write,
                    GError** error)
{
    GenApi::CNodeMapRef::Impl* owner = ownerOf(device);
    if (!owner || !owner->port) {
        g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_NOT_CONNECTED,
                    "Node map is not connected to a port");
        return FALSE;
    }
    try {
        if (write)
            owner->port->Write(buffer, static_cast<int64_t>(address), size);
        else
            owner->port->Read(buffer, static_cast<int64_t>(address), size);
        return TRUE;
    } catch (...) {
        owner->portFailure = std::current_exception();
        g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_TRANSFER_ERROR, "Port access failed");
        return FALSE;
    }
}

gboolean readMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error)
{
    return portAccess(device, address, size, buffer, false, error);
}

gboolean writeMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error)
{
    return portAccess(device, address, size, buffer, true, error);
}

gboolean readRegister(ArvDevice* device, guint64 address, guint32* value, GError** error)
{
    return portAccess(device, address, 4, value, false, error);
}

gboolean writeRegister(ArvDevice* device, guint64 address, guint32 value, GError** error)
{
    return portAccess(device, address, 4, &value, true, error);
}

ArvGc* genicamOf(ArvDevice* device)
{
    GenApi::CNodeMapRef::Impl* owner = ownerOf(device);
    return owner ? owner->gc : nullptr;
}

const bool g_parserReady = (GenApi::initialise(), true);

// What the engine would do with a description before it reads a feature:
// it follows a node's value references (its value, address, length, index,
// variables, port) recursively, so references that loop, or a chain of them
// tens of thousands of nodes long, make it recurse until the stack
// overflows; and it allocates a register's length before it reads, so a
// length of 0 or less, or one past the 32-bit register space our port
// reaches, aborts inside GLib. Both are refused here, from the text alone.
// Links the engine does not follow to read a value (pSelected, pInvalidator,
// pFeature, pMin, pMax, pInc, pIsAvailable, ...) are left out: real
// descriptions loop through them (a selector and the feature it selects, a
// width whose maximum depends on an offset whose maximum depends on the
// width).
class DescriptionCheck
{
public:
    explicit DescriptionCheck(const xmlNode* root) { addNodesIn(root); }

    // Throws GenICam::RuntimeException for the first fault found.
    void run()
    {
        if (!lengthFault.empty())
            throw GenICam::RuntimeException(lengthFault);
        findLoop();
    }

private:
    static constexpr long long kRegisterSpace = 1LL << 32;
    // Far more than real descriptions chain (a feature, a converter, its
    // register, the SwissKnife of its address, a base: a handful), far
    // fewer than fill a thread's stack in the engine.
    static constexpr std::size_t kMaxChain = 256;

    struct Vertex
    {
        std::string name;
        std::vector<std::string> references;
    };

    static bool named(const xmlNode* node, const char* name)
    {
        return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
    }

    static std::string trimmedText(const xmlNode* node)
    {
        xmlChar* content = xmlNodeGetContent(node);
        std::string text = content ? reinterpret_cast<const char*>(content) : "";
        xmlFree(content);
        const auto begin = text.find_first_not_of(" \t\r\n");
        if (begin == std::string::npos)
            return {};
        return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
    }

    static std::string attribute(const xmlNode* node, const char* name)
    {
        xmlChar* value = xmlGetProp(node, BAD_CAST name);
        std::string text = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return text;
    }

    // The references the engine follows to read a node's value.
    static bool isValueReference(const xmlNode* node)
    {
        static const char* const kinds[] = {"pValue",        "pAddress",      "pLength",
                                            "pIndex",        "pVariable",     "pPort",
                                            "pValueIndexed", "pValueDefault", "pCommandValue"};
        return std::any_of(std::begin(kinds), std::end(kinds),
                           [&](const char* kind) { return named(node, kind); });
    }

    // The nodes of a description or of one of its groups.
    void addNodesIn(const xmlNode* parent)
    {
        for (const xmlNode* node = parent->children; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            if (named(node, "Group")) {
                addNodesIn(node);
                continue;
            }
            const std::string name = attribute(node, "Name");
            if (name.empty())
                continue;
            std::vector<std::string> own;
            for (const xmlNode* child = node->children; child; child = child->next) {
                if (isValueReference(child)) {
                    own.push_back(trimmedText(child));
                    // An index may also take its offset from a node.
                    if (named(child, "pIndex") && xmlHasProp(child, BAD_CAST "pOffset"))
                        own.push_back(attribute(child, "pOffset"));
                } else if (named(child, "Length")) {
                    checkLength(name, trimmedText(child), constantAddress(node));
                }
            }
            append(add(name).references, own);
            // The entries of a register structure are features of their own
            // that read through the structure's address and length.
            for (const xmlNode* child = node->children; child; child = child->next) {
                const std::string entry =
                    named(child, "StructEntry") ? attribute(child, "Name") : std::string();
                if (entry.empty())
                    continue;
                std::vector<std::string>& references = add(entry).references;
                append(references, own);
                for (const xmlNode* link = child->children; link; link = link->next)
                    if (isValueReference(link))
                        references.push_back(trimmedText(link));
            }
        }
    }

    // The vertex of a name; a name given twice keeps the references of both.
    Vertex& add(const std::string& name)
    {
        const auto found = index.find(name);
        if (found != index.end())
            return vertices[found->second];
        index.emplace(name, vertices.size());
        vertices.push_back(Vertex{name, {}});
        return vertices.back();
    }

    static void append(std::vector<std::string>& to, const std::vector<std::string>& more)
    {
        to.insert(to.end(), more.begin(), more.end());
    }

    // Numbers as the engine reads them: decimal, or hexadecimal after "0x".
    static bool parse(const std::string& text, long long& value)
    {
        if (text.empty())
            return false;
        errno = 0;
        char* end = nullptr;
        value = std::strtoll(text.c_str(), &end, 0);
        return errno == 0 && end && *end == '\0';
    }

    // The sum of a register's constant addresses, or 0 when a node adds to it.
    static long long constantAddress(const xmlNode* node)
    {
        long long sum = 0;
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (named(child, "pAddress") || named(child, "pIndex"))
                return 0;
            long long address = 0;
            if (named(child, "Address") && parse(trimmedText(child), address) && address > 0)
                sum = std::min(sum + std::min(address, kRegisterSpace), kRegisterSpace);
        }
        return sum;
    }

    void checkLength(const std::string& name, const std::string& text, long long address)
    {
        if (!lengthFault.empty())
            return;
        long long length = 0;
        if (parse(text, length) && length > 0 && length <= kRegisterSpace - address)
            return;
        lengthFault = "The device description gives the register \"" + name + "\" the length " + text +
                      ", outside the register space";
    }

    // Depth-first over the value references, without recursion of our own: a
    // node met again while it is still being followed closes a loop. A node
    // done knows the longest chain of references that starts at it.
    void findLoop()
    {
        enum State : unsigned char
        {
            New,
            Open,
            Done
        };
        std::vector<State> state(vertices.size(), New);
        std::vector<std::size_t> chain(vertices.size(), 0);
        std::vector<std::pair<std::size_t, std::size_t>> path; // vertex, next reference
        for (std::size_t start = 0; start < vertices.size(); ++start) {
            if (state[start] != New)
                continue;
            path.push_back({start, 0});
            state[start] = Open;
            while (!path.empty()) {
                auto& [vertex, next] = path.back();
                const std::vector<std::string>& references = vertices[vertex].references;
                if (next == references.size()) {
                    for (const std::string& reference : references) {
                        const auto target = index.find(reference);
                        if (target != index.end())
                            chain[vertex] = std::max(chain[vertex], chain[target->second]);
                    }
                    if (++chain[vertex] > kMaxChain) {
                        throw GenICam::RuntimeException("The device description's references from " +
                                                        vertices[vertex].name + " chain more than " +
                                                        std::to_string(kMaxChain) + " nodes");
                    }
                    state[vertex] = Done;
                    path.pop_back();
                    continue;
                }
                const auto target = index.find(references[next++]);
                if (target == index.end() || state[target->second] == Done)
                    continue;
                if (state[target->second] == Open)
                    throw GenICam::RuntimeException(loopText(path, target->second));
                state[target->second] = Open;
                path.push_back({target->second, 0});
            }
        }
    }

    std::string loopText(const std::vector<std::pair<std::size_t, std::size_t>>& path,
                         std::size_t again) const
    {
        std::string text = "The device description's references loop: ";
        bool inLoop = false;
        for (const auto& step : path) {
            inLoop = inLoop || step.first == again;
            if (inLoop)
                text += vertices[step.first].name + " -> ";
        }
        return text + vertices[again].name;
    }

    std::vector<Vertex> vertices;
    std::unordered_map<std::string, std::size_t> index;
    std::string lengthFault;
};

} // namespace

static void quarn_port_device_init(QuarnPortDevice* device)
{
    device->owner = nullptr;
}

static void quarn_port_device_class_init(QuarnPortDeviceClass* klass)
{
    ArvDeviceClass* device = ARV_DEVICE_CLASS(klass);
    device->read_memory = readMemory;
    device->write_memory = writeMemory;
    device->read_register = readRegister;
    device->write_register = writeRegister;
    device->get_genicam = genicamOf;
}

namespace GenApi {

void initialise()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

bool INode::IsString() const
{
    return ARV_IS_GC_STRING(node);
}

bool INode::IsCommand() const
{
    return ARV_IS_GC_COMMAND(node);
}

gcstring INode::GetValue() const
{
    if (!IsString())
        throw GenICam::LogicalErrorException("Node " + name + " is not a string feature");
    GError* error = nullptr;
    // The engine allocates a register's length before it reads it. A length
    // the text gives was checked when the description loaded; one that a
    // node computes, or that the camera itself supplies, is known only now.
    if (ARV_IS_GC_REGISTER(node)) {
        constexpr guint64 kMaxRead = 16u << 20;
        const guint64 length = arv_gc_register_get_length(ARV_GC_REGISTER(node), &error);
        map.d->raise(error);
        if (length == 0 || length > kMaxRead)
            throw GenICam::RuntimeException("The length of the register \"" + name + "\" is " +
                                            std::to_string(static_cast<gint64>(length)) + ", outside 1 to " +
                                            std::to_string(kMaxRead) + " bytes");
    }
    const char* value = arv_gc_string_get_value(ARV_GC_STRING(node), &error);
    map.d->raise(error);
    return gcstring(value ? value : "");
}

void INode::Execute(bool /*verify*/)
{
    if (!IsCommand())
        throw GenICam::LogicalErrorException("Node " + name + " is not a command");
    GError* error = nullptr;
    arv_gc_command_execute(ARV_GC_COMMAND(node), &error);
    map.d->raise(error);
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
    initialise();
    d->deviceName = deviceName;
}

CNodeMapRef::~CNodeMapRef()
{
    d->release();
}

const gcstring& CNodeMapRef::GetDeviceName() const
{
    return d->deviceName;
}

void CNodeMapRef::_LoadXMLFromString(const gcstring& xml)
{
    d->release();
    // The engine builds what it can from a broken text; a description must
    // be well-formed XML as a whole.
    const int size = static_cast<int>(std::min<std::size_t>(xml.size(), INT32_MAX));
    const std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> checked(
        xmlReadMemory(xml.data(), size, "description.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!checked)
        throw GenICam::RuntimeException("The device description is not well-formed XML");
    const xmlNode* top = xmlDocGetRootElement(checked.get());
    const bool described = top && xmlStrcmp(top->name, BAD_CAST "RegisterDescription") == 0;
    if (!described)
        throw GenICam::RuntimeException("The device description holds no GenICam node map");
    DescriptionCheck(top).run();

    std::lock_guard<std::mutex> lock(buildLock());
    auto* device = static_cast<QuarnPortDevice*>(g_object_new(quarn_port_device_get_type(), nullptr));
    device->owner = d.get();
    ArvGc* gc = arv_gc_new(ARV_DEVICE(device), xml.data(), xml.size());
    ArvDomElement* root = gc ? arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(gc)) : nullptr;
    if (!root || !ARV_IS_GC_REGISTER_DESCRIPTION_NODE(root) ||
        !arv_dom_node_has_child_nodes(ARV_DOM_NODE(root))) {
        if (gc)
            g_object_unref(gc);
        g_object_unref(device);
        throw GenICam::RuntimeException("The device description holds no GenICam node map");
    }
    // Every read reaches the device.
    arv_gc_set_register_cache_policy(gc, ARV_REGISTER_CACHE_POLICY_DISABLE);
    d->device = device;
    d->gc = gc;
}

bool CNodeMapRef::_Connect(IPort* port, const gcstring& portName)
{
    if (!d->gc || portName != "Device")
        return false;
    d->port = port;
    return true;
}

INode* CNodeMapRef::_GetNode(const gcstring& name)
{
    if (!d->gc)
        return nullptr;
    auto found = d->nodes.find(name);
    if (found != d->nodes.end())
        return found->second.get();
    ArvGcNode* node = arv_gc_get_node(d->gc, name.c_str());
    if (!node)
        return nullptr;
    auto made = std::unique_ptr<INode>(new INode(*this, node, name));
    INode* result = made.get();
    d->nodes.emplace(name, std::move(made));
    return result;
}

} // namespace GenApi
