#include "platform/genapi.h"

#include <arv.h>
#include <libxml/parser.h>

#include <mutex>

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
    xmlDocPtr checked = xmlReadMemory(xml.data(), size, "description.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!checked)
        throw GenICam::RuntimeException("The device description is not well-formed XML");
    const xmlNode* top = xmlDocGetRootElement(checked);
    const bool described = top && xmlStrcmp(top->name, BAD_CAST "RegisterDescription") == 0;
    xmlFreeDoc(checked);
    if (!described)
        throw GenICam::RuntimeException("The device description holds no GenICam node map");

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
