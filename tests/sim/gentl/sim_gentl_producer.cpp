// The stand-in GenTL producer: a "*.cti" library that serves the coaxpress
// cameras of the camera file named by QUARN_SIM_CONFIG as GenTL devices, on
// one transport layer with one or more interfaces. The camera file is read
// by GCInitLib and dropped by GCCloseLib. Only the 49 entry points and the
// test hooks below are exported.
//
// Variant builds leave out GCGetNumPortURLs (QUARN_SIM_GENTL_NO_PORT_URLS) or
// DSGetBufferInfo (QUARN_SIM_GENTL_NO_BUFFER_INFO), or answer GCInitLib with
// an error while still working (QUARN_SIM_GENTL_INIT_ERROR).
//
// When QUARN_SIM_GENTL_TRACE names a file, GCInitLib, GCCloseLib and the
// unloading of the library each append one line to it.

#include "platform/gentl.h"
#include "tests/sim/sim_config.h"
#include "tests/sim/sim_cxp.h"
#include "tests/sim/sim_eeprom.h"
#include "tests/sim/sim_flash.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace GenTL;

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The transport layer ID that GCGetInfo and TLGetInfo return for TL_INFO_ID.
constexpr const char* kTlId = "QuarnSimTL";

// One interface module. Its handle is the address of its record in State::interfaces. Its device
// list holds IDs, which findDevice turns into Device records. loadCameras and GCCloseLib clear the
// vector together with openInterfaces, so every handle into the old vector stops being accepted at
// the same moment.
struct Interface
{
    std::string id;
    std::vector<std::string> devices; // device IDs, in order
};

// One device per coaxpress section of the camera file. Its handle is the address of this record,
// and deviceOfHandle accepts that handle only while `open` is set.
struct Device
{
    std::string id;
    // Owns the register-level model of the camera; all register, URL and identity answers come
    // from it.
    std::unique_ptr<CamSim::CxpDevice> cxp;
    bool open = false;
    // Set from interfaceOwner when IFOpenDevice runs. TLClose compares it with its own handle to
    // decide which devices it closes.
    void* openedBy = nullptr; // the system module whose interface opened it
    // The port handle of this opening: a device opened anew has a new port,
    // and the handles of its earlier openings are invalid.
    std::unique_ptr<char> port;
};

// Handles are addresses of these records; a handle is valid while listed.
struct State
{
    // Guards every field below. Most entry points hold it for their whole run through LOCKED;
    // portAccess lets it go before touching the camera.
    std::mutex mutex;
    // LOCKED refuses every call while this is false. GCInitLib sets it, and only the GCCloseLib
    // that brings initCount to zero clears it.
    bool initialised = false;
    // Counts the GCInitLib calls not yet matched by a GCCloseLib. For example, two inits followed
    // by one close leave the count at 1 and keep everything served.
    int initCount = 0;
    // loadCameras resets this and the model to these defaults, then lets any camera's producer
    // options override them; the last camera that sets one wins.
    std::string vendor = "Norvale Inc";
    std::string model = "Quarn Sim Producer";
    // Each of these two is the OR over all loaded cameras. The test switch hook can later
    // overwrite failLastError from a single device.
    bool failTlClose = false;
    bool failLastError = false;
    std::vector<Interface> interfaces;
    std::vector<std::unique_ptr<Device>> devices;
    // The handles TLOpen gave out that are not yet closed.
    std::set<void*> openTls;
    // The counter that makes TL handles: the first TLOpen gives 1, the next 2, and so on. The
    // handles are only compared, never dereferenced. GCCloseLib does not reset the counter, so a
    // handle is not given out twice while the library stays loaded.
    uintptr_t lastTl = 0;
    // The addresses of Interface records currently open. interfaceOfHandle checks membership here
    // before it casts a handle.
    std::set<void*> openInterfaces;
    // TLClose erases the entries it owns, and a later TLOpenInterface of the same interface moves
    // ownership to the newer handle.
    std::map<void*, void*> interfaceOwner; // interface handle -> system module that opened it last
};

// Made on first use and freed when the library is unloaded after its last
// GCCloseLib. A host may close the library from its own static destructors at
// exit (a registry of loaded producers), after this library's destructors
// ran: a state still initialised then is kept for that last GCCloseLib.
State* g_state = nullptr;

// Creates the shared state once, thread-safely through call_once. Every entry point and test hook
// reaches the state only through this function.
State& state()
{
    static std::once_flag made;
    std::call_once(made, [] { g_state = new State; });
    return *g_state;
}

// A plain struct with fixed-size text, so the thread-local copy below has no destructor to run and
// its text needs no allocation.
struct LastError
{
    GC_ERROR code;
    char text[256];
};
thread_local LastError t_lastError = {GC_ERR_SUCCESS, "No error"};

// Records the code and text as the calling thread's last error and returns the code, so callers
// can write `return fail(...)`. Texts longer than 255 characters are cut off, and the stored text
// always ends in a NUL.
GC_ERROR fail(GC_ERROR code, const std::string& text)
{
    t_lastError.code = code;
    std::snprintf(t_lastError.text, sizeof t_lastError.text, "%s", text.c_str());
    return code;
}

// Opens, appends and closes the file for each line. Nothing happens when the variable is unset or
// empty, and a file that cannot be opened is skipped without an error.
void trace(const char* line)
{
    const char* path = std::getenv("QUARN_SIM_GENTL_TRACE");
    if (!path || !*path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line);
        std::fclose(file);
    }
}

// Runs when the library is unloaded or when the process exits. It frees the state only once no
// GCInitLib is left unmatched.
__attribute__((destructor)) void unloaded()
{
    trace("unloaded");
    if (g_state && !g_state->initialised) {
        delete g_state;
        g_state = nullptr;
    }
}

// Copies a text with the standard's size protocol: no buffer asks for the
// size (NUL included); a buffer too small fails.
GC_ERROR giveText(const std::string& text, INFO_DATATYPE* type, void* buffer, size_t* size)
{
    // A null size pointer fails and records the reason as the last error.
    if (!size)
        return fail(GC_ERR_INVALID_PARAMETER, "No size given");
    // The type is reported even for a size query, so a caller learns the type and the size in one
    // call.
    if (type)
        *type = INFO_DATATYPE_STRING;
    // Counts the terminating NUL: "CXP" needs 4 bytes.
    const size_t needed = text.size() + 1;
    if (!buffer) {
        *size = needed;
        return GC_ERR_SUCCESS;
    }
    // On this failure *size keeps the caller's value. For example, a 3-byte buffer for "CXP" fails
    // and *size stays 3, so a caller has to query again with a null buffer to learn that 4 bytes
    // are needed.
    if (*size < needed)
        return fail(GC_ERR_BUFFER_TOO_SMALL, "Buffer too small");
    std::memcpy(buffer, text.c_str(), needed);
    *size = needed;
    return GC_ERR_SUCCESS;
}

// Applies the same size protocol to fixed-size values. A larger buffer is accepted and *size is
// set to the exact width: a uint64_t answer sets *size to 8 even when 16 bytes were offered.
template <typename T>
GC_ERROR giveValue(T value, INFO_DATATYPE kind, INFO_DATATYPE* type, void* buffer, size_t* size)
{
    if (!size)
        return fail(GC_ERR_INVALID_PARAMETER, "No size given");
    if (type)
        *type = kind;
    if (!buffer) {
        *size = sizeof(T);
        return GC_ERR_SUCCESS;
    }
    if (*size < sizeof(T))
        return fail(GC_ERR_BUFFER_TOO_SMALL, "Buffer too small");
    std::memcpy(buffer, &value, sizeof(T));
    *size = sizeof(T);
    return GC_ERR_SUCCESS;
}

// Shared by GCGetInfo and TLGetInfo, so the library and every open transport layer answer the same
// way. The caller must hold the state lock, because vendor and model are read from the state.
GC_ERROR libraryInfo(const State& s, TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size)
{
    switch (command) {
    case TL_INFO_ID:
        return giveText(kTlId, type, buffer, size);
    case TL_INFO_VENDOR:
        return giveText(s.vendor, type, buffer, size);
    case TL_INFO_MODEL:
        return giveText(s.model, type, buffer, size);
    case TL_INFO_VERSION:
        return giveText("1.0", type, buffer, size);
    case TL_INFO_TLTYPE:
        return giveText("CXP", type, buffer, size);
    case TL_INFO_NAME:
        return giveText("QuarnSim.cti", type, buffer, size);
    case TL_INFO_PATHNAME:
        return giveText("QuarnSim.cti", type, buffer, size);
    case TL_INFO_DISPLAYNAME:
        // The display name is the vendor and the model joined by one space.
        return giveText(s.vendor + " " + s.model, type, buffer, size);
    case TL_INFO_CHAR_ENCODING:
        return giveValue<int32_t>(0, INFO_DATATYPE_INT32, type, buffer, size);
    case TL_INFO_GENTL_VER_MAJOR:
        return giveValue<uint32_t>(1, INFO_DATATYPE_UINT32, type, buffer, size);
    case TL_INFO_GENTL_VER_MINOR:
        return giveValue<uint32_t>(5, INFO_DATATYPE_UINT32, type, buffer, size);
    default:
        return fail(GC_ERR_NOT_IMPLEMENTED, "Information not available");
    }
}

// A linear search by ID that ignores whether the device is open. It returns null for an ID this
// load does not know.
Device* findDevice(State& s, const std::string& id)
{
    for (auto& device : s.devices)
        if (device->id == id)
            return device.get();
    return nullptr;
}

// Compares the handle with the addresses of listed devices and never dereferences it first. A
// handle of a closed device, or of a device freed by a reload, therefore finds nothing.
Device* deviceOfHandle(State& s, void* handle)
{
    for (auto& device : s.devices)
        if (device.get() == handle && device->open)
            return device.get();
    return nullptr;
}

// Matches the port allocation of an open device. A port handle of a closed device is rejected even
// though its allocation still exists.
Device* deviceOfPort(State& s, void* handle)
{
    for (auto& device : s.devices)
        if (device->open && device->port.get() == handle)
            return device.get();
    return nullptr;
}

// Membership is checked before the cast, so a stale or foreign handle is never dereferenced.
Interface* interfaceOfHandle(State& s, void* handle)
{
    if (!s.openInterfaces.count(handle))
        return nullptr;
    return static_cast<Interface*>(handle);
}

// Fetches the identity once per call from the camera model. The vendor comes from the device
// options, while the model, serial number and version come from the identity. IFGetDeviceInfo and
// DevGetInfo both answer through this function.
GC_ERROR deviceInfo(const Device& device, DEVICE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                    size_t* size)
{
    const CamSim::Identity identity = device.cxp->camera().identity();
    switch (command) {
    case DEVICE_INFO_ID:
        return giveText(device.id, type, buffer, size);
    case DEVICE_INFO_VENDOR:
        return giveText(device.cxp->options().deviceVendor, type, buffer, size);
    case DEVICE_INFO_MODEL:
        return giveText(identity.model, type, buffer, size);
    case DEVICE_INFO_TLTYPE:
        return giveText("CXP", type, buffer, size);
    case DEVICE_INFO_DISPLAYNAME:
        return giveText(identity.model + " (" + identity.serial + ")", type, buffer, size);
    case DEVICE_INFO_ACCESS_STATUS:
        // Answers one value while this producer has the device open and another while it is
        // closed; it takes no account of any other user of the device.
        return giveValue<int32_t>(device.open ? 4 : 1, INFO_DATATYPE_INT32, type, buffer, size);
    case DEVICE_INFO_SERIAL_NUMBER:
        return giveText(identity.serial, type, buffer, size);
    case DEVICE_INFO_VERSION:
        return giveText(identity.version, type, buffer, size);
    default:
        return fail(GC_ERR_NOT_IMPLEMENTED, "Information not available");
    }
}

// The shared answer of the event and data-stream functions this producer does not serve.
GC_ERROR notImplemented()
{
    return fail(GC_ERR_NOT_IMPLEMENTED, "Not implemented by the simulated producer");
}

// Expands to declarations of `s` and a lock_guard in the caller's scope, so the lock is held until
// that scope ends. It has to come first in a function, or in the block that ends the locked part,
// as in portAccess.
#define LOCKED                                                                                               \
    State& s = state();                                                                                      \
    std::lock_guard<std::mutex> lock(s.mutex);                                                               \
    if (!s.initialised)                                                                                      \
        return fail(GC_ERR_NOT_INITIALIZED, "GCInitLib was not called");

} // namespace

// Declared from our own signature types, so a definition that strays from
// the standard's signature does not compile.
#define SIM_DECLARE(name) SIM_EXPORT GenTL::name##_t name;
// The variant macros remove a function from this list and its definition further down together, so
// a variant build neither declares nor exports it.
SIM_DECLARE(GCGetInfo)
SIM_DECLARE(GCGetLastError)
SIM_DECLARE(GCInitLib)
SIM_DECLARE(GCCloseLib)
SIM_DECLARE(GCReadPort)
SIM_DECLARE(GCWritePort)
SIM_DECLARE(GCGetPortURL)
SIM_DECLARE(GCGetPortInfo)
SIM_DECLARE(GCRegisterEvent)
SIM_DECLARE(GCUnregisterEvent)
SIM_DECLARE(EventGetData)
SIM_DECLARE(EventGetDataInfo)
SIM_DECLARE(EventGetInfo)
SIM_DECLARE(EventFlush)
SIM_DECLARE(EventKill)
SIM_DECLARE(TLOpen)
SIM_DECLARE(TLClose)
SIM_DECLARE(TLGetInfo)
SIM_DECLARE(TLGetNumInterfaces)
SIM_DECLARE(TLGetInterfaceID)
SIM_DECLARE(TLGetInterfaceInfo)
SIM_DECLARE(TLOpenInterface)
SIM_DECLARE(TLUpdateInterfaceList)
SIM_DECLARE(IFClose)
SIM_DECLARE(IFGetInfo)
SIM_DECLARE(IFGetNumDevices)
SIM_DECLARE(IFGetDeviceID)
SIM_DECLARE(IFUpdateDeviceList)
SIM_DECLARE(IFGetDeviceInfo)
SIM_DECLARE(IFOpenDevice)
SIM_DECLARE(DevGetPort)
SIM_DECLARE(DevGetNumDataStreams)
SIM_DECLARE(DevGetDataStreamID)
SIM_DECLARE(DevOpenDataStream)
SIM_DECLARE(DevGetInfo)
SIM_DECLARE(DevClose)
SIM_DECLARE(DSAnnounceBuffer)
SIM_DECLARE(DSAllocAndAnnounceBuffer)
SIM_DECLARE(DSFlushQueue)
SIM_DECLARE(DSStartAcquisition)
SIM_DECLARE(DSStopAcquisition)
SIM_DECLARE(DSGetInfo)
SIM_DECLARE(DSGetBufferID)
SIM_DECLARE(DSClose)
SIM_DECLARE(DSRevokeBuffer)
SIM_DECLARE(DSQueueBuffer)
#ifndef QUARN_SIM_GENTL_NO_BUFFER_INFO
SIM_DECLARE(DSGetBufferInfo)
#endif
#ifndef QUARN_SIM_GENTL_NO_PORT_URLS
SIM_DECLARE(GCGetNumPortURLs)
#endif
SIM_DECLARE(GCGetPortURLInfo)
#undef SIM_DECLARE

GC_ERROR GCGetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize)
{
    // Uses no LOCKED, so it also answers before GCInitLib and after GCCloseLib, with the defaults
    // or the vendor and model of the last load.
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return libraryInfo(s, iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize)
{
    // A null code pointer fails without recording anything as the last error.
    if (!piErrorCode)
        return GC_ERR_INVALID_PARAMETER;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The simulated failure is checked under the lock. The block ends before the thread-local
        // record is touched, and that record needs no lock.
        if (s.failLastError)
            return GC_ERR_ERROR;
    }
    *piErrorCode = t_lastError.code;
    // giveText calls fail on a null size or a buffer that is too small, which overwrites
    // t_lastError, so the record is copied first and restored afterwards. For example, a buffer
    // that is too small returns GC_ERR_BUFFER_TOO_SMALL to this call, yet a retry with a larger
    // buffer still reports the original error.
    const LastError kept = t_lastError;
    const GC_ERROR result = giveText(kept.text, nullptr, sErrText, piSize);
    t_lastError = kept; // asking does not replace the error asked about
    return result;
}

namespace {

// (Re)reads the camera file into the device list. An open transport layer
// stays open; interfaces and devices are those of the file now.
GC_ERROR loadCameras(State& s)
{
    // Resets every loaded value before reading, so a reload drops the options of earlier loads.
    // Clearing the devices, openInterfaces and interfaceOwner invalidates every interface, device
    // and port handle given out before. openTls and lastTl are left alone, so open TL handles stay
    // valid.
    s.vendor = "Norvale Inc";
    s.model = "Quarn Sim Producer";
    s.failTlClose = false;
    s.failLastError = false;
    s.interfaces.clear();
    s.devices.clear();
    s.openInterfaces.clear();
    s.interfaceOwner.clear();
    // An unset or empty variable yields no devices and still succeeds.
    const char* path = std::getenv("QUARN_SIM_CONFIG");
    try {
        std::vector<CamSim::CameraConfig> cameras;
        if (path && *path)
            cameras = CamSim::loadConfig(path);
        for (const CamSim::CameraConfig& config : cameras) {
            // Sections for other interfaces are skipped and take no device number.
            if (config.interface != "coaxpress")
                continue;
            const CamSim::CxpOptions options = CamSim::cxpOptions(config);
            auto device = std::make_unique<Device>();
            // The ID ends in the device's index among the coaxpress sections: the third such
            // section gets suffix 2, wherever it sits in the file.
            device->id = "QuarnSimDevice" + std::to_string(s.devices.size());
            device->cxp = std::make_unique<CamSim::CxpDevice>(CamSim::makeCamera(config), options);
            if (!options.producerVendor.empty())
                s.vendor = options.producerVendor;
            if (!options.producerModel.empty())
                s.model = options.producerModel;
            s.failTlClose = s.failTlClose || options.failTlClose;
            s.failLastError = s.failLastError || options.failLastError;
            // Creates every interface up to the requested index, so gaps become empty interfaces.
            // For example, a single camera with index 2 creates interfaces 0, 1 and 2, and only
            // interface 2 lists a device.
            while (static_cast<int>(s.interfaces.size()) <= options.interfaceIndex)
                s.interfaces.push_back({"QuarnSimInterface" + std::to_string(s.interfaces.size()), {}});
            s.interfaces[static_cast<std::size_t>(options.interfaceIndex)].devices.push_back(device->id);
            s.devices.push_back(std::move(device));
        }
    } catch (const std::exception& e) {
        // Devices added before the exception stay listed. The exception text becomes the last
        // error.
        return fail(GC_ERR_ERROR, e.what());
    }
    return GC_ERR_SUCCESS;
}

} // namespace

// Every GCInitLib reads the camera file anew, also when the library is
// already initialised (several producer objects of one process share the
// loaded library); GCCloseLib drops everything when the last one closes.
GC_ERROR GCInitLib()
{
    // Traced before the lock is taken, so every call leaves a line, including one that later
    // fails.
    trace("GCInitLib");
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The count rises and the library counts as initialised even when loading the cameras fails,
    // so each GCInitLib still needs its own GCCloseLib.
    ++s.initCount;
    s.initialised = true;
    // Reloading here drops the interfaces and devices that other users of the loaded library had
    // open.
    GC_ERROR result = loadCameras(s);
#ifdef QUARN_SIM_GENTL_INIT_ERROR
    // Replaces the result only after the cameras are loaded, so the library reports an error yet
    // serves everything.
    result = fail(GC_ERR_ERROR, "Simulated initialisation error");
#endif
    return result;
}

GC_ERROR GCCloseLib()
{
    trace("GCCloseLib");
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A close with no matching init fails and leaves the count unchanged.
    if (!s.initialised)
        return fail(GC_ERR_NOT_INITIALIZED, "GCInitLib was not called");
    if (--s.initCount > 0)
        return GC_ERR_SUCCESS;
    // Only the last close tears everything down. The vendor, the model and lastTl are kept until
    // the next load.
    s.initialised = false;
    s.interfaces.clear();
    s.devices.clear();
    s.openTls.clear();
    s.openInterfaces.clear();
    s.interfaceOwner.clear();
    return GC_ERR_SUCCESS;
}

namespace {

// One register access of GCReadPort or GCWritePort. The access itself runs
// outside the producer's lock: the camera model guards its own state, and
// one slow camera must not hold up the others.
template <typename Access>
GC_ERROR portAccess(PORT_HANDLE hPort, const void* pBuffer, size_t* piSize, Access access)
{
    // The handle and the failRegisters option are checked under the lock, and the buffer check
    // comes after them. So an invalid handle is reported before a missing buffer, and a failing
    // device gives GC_ERR_IO even when no buffer is given.
    CamSim::CxpDevice* cxp = nullptr;
    {
        LOCKED
        Device* device = deviceOfPort(s, hPort);
        if (!device)
            return fail(GC_ERR_INVALID_HANDLE, "Invalid port handle");
        cxp = device->cxp.get();
        if (cxp->options().failRegisters)
            return fail(GC_ERR_IO, "Simulated register access failure");
    }
    if (!pBuffer || !piSize)
        return fail(GC_ERR_INVALID_PARAMETER, "No buffer given");
    // Whatever the camera model rejects is reported as an invalid address, with no other error
    // kind.
    if (!access(*cxp))
        return fail(GC_ERR_INVALID_ADDRESS, "Invalid address");
    return GC_ERR_SUCCESS;
}

} // namespace

GC_ERROR GCReadPort(PORT_HANDLE hPort, uint64_t iAddress, void* pBuffer, size_t* piSize)
{
    // Halving truncates: 8 bytes requested become 4 read, and 3 become 1. The caller sees the
    // reduced count in *piSize.
    return portAccess(hPort, pBuffer, piSize, [&](CamSim::CxpDevice& cxp) {
        // A short read succeeds and says how much it gave.
        if (cxp.options().shortReads)
            *piSize /= 2;
        return cxp.readRegister(iAddress, pBuffer, *piSize);
    });
}

GC_ERROR GCWritePort(PORT_HANDLE hPort, uint64_t iAddress, const void* pBuffer, size_t* piSize)
{
    return portAccess(hPort, pBuffer, piSize, [&](CamSim::CxpDevice& cxp) {
        // A short write succeeds and says how much it took: the first half,
        // in whole 32-bit words, so that a one-word register write is whole.
        if (cxp.options().shortWrites)
            *piSize = std::max<size_t>(*piSize / 2 / 4 * 4, std::min<size_t>(*piSize, 4));
        // Worked cases of the size rule above: 16 becomes max(8, 4) = 8; 6 becomes max(0, 4) = 4;
        // 2 becomes max(0, 2) = 2.
        return cxp.writeRegister(iAddress, pBuffer, *piSize);
    });
}

// Answers with the first URL only. A device with no URL fails with not available. The emptyUrl
// option reports size 0 and succeeds without writing, whatever buffer is given.
GC_ERROR GCGetPortURL(PORT_HANDLE hPort, char* sURL, size_t* piSize)
{
    LOCKED
    Device* device = deviceOfPort(s, hPort);
    if (!device)
        return fail(GC_ERR_INVALID_HANDLE, "Invalid port handle");
    const std::vector<std::string> urls = device->cxp->urls();
    if (urls.empty())
        return fail(GC_ERR_NOT_AVAILABLE, "The device states no description location");
    if (device->cxp->options().emptyUrl) {
        if (piSize)
            *piSize = 0;
        return GC_ERR_SUCCESS;
    }
    return giveText(urls.front(), nullptr, sURL, piSize);
}

// Vendor and model come from the same sources as the device information. The endianness and access
// flags are fixed answers: little-endian, readable and writable.
GC_ERROR GCGetPortInfo(PORT_HANDLE hPort, PORT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                       size_t* piSize)
{
    LOCKED
    Device* device = deviceOfPort(s, hPort);
    if (!device)
        return fail(GC_ERR_INVALID_HANDLE, "Invalid port handle");
    switch (iInfoCmd) {
    case PORT_INFO_ID:
        // The port ID is the device ID with "Port" appended.
        return giveText(device->id + "Port", piType, pBuffer, piSize);
    case PORT_INFO_VENDOR:
        return giveText(device->cxp->options().deviceVendor, piType, pBuffer, piSize);
    case PORT_INFO_MODEL:
        return giveText(device->cxp->camera().identity().model, piType, pBuffer, piSize);
    case PORT_INFO_TLTYPE:
        return giveText("CXP", piType, pBuffer, piSize);
    case PORT_INFO_MODULE:
        return giveText("Device", piType, pBuffer, piSize);
    case PORT_INFO_LITTLE_ENDIAN:
    case PORT_INFO_ACCESS_READ:
    case PORT_INFO_ACCESS_WRITE:
        return giveValue<bool8_t>(1, INFO_DATATYPE_BOOL8, piType, pBuffer, piSize);
    case PORT_INFO_BIG_ENDIAN:
    case PORT_INFO_ACCESS_NA:
    case PORT_INFO_ACCESS_NI:
        return giveValue<bool8_t>(0, INFO_DATATYPE_BOOL8, piType, pBuffer, piSize);
    case PORT_INFO_PORTNAME:
        return giveText("Device", piType, pBuffer, piSize);
    default:
        return fail(GC_ERR_NOT_IMPLEMENTED, "Information not available");
    }
}

GC_ERROR GCRegisterEvent(EVENTSRC_HANDLE, EVENT_TYPE, EVENT_HANDLE*)
{
    return notImplemented();
}
GC_ERROR GCUnregisterEvent(EVENTSRC_HANDLE, EVENT_TYPE)
{
    return notImplemented();
}
GC_ERROR EventGetData(EVENT_HANDLE, void*, size_t*, uint64_t)
{
    return notImplemented();
}
GC_ERROR EventGetDataInfo(EVENT_HANDLE, const void*, size_t, EVENT_DATA_INFO_CMD, INFO_DATATYPE*, void*,
                          size_t*)
{
    return notImplemented();
}
GC_ERROR EventGetInfo(EVENT_HANDLE, EVENT_INFO_CMD, INFO_DATATYPE*, void*, size_t*)
{
    return notImplemented();
}
GC_ERROR EventFlush(EVENT_HANDLE)
{
    return notImplemented();
}
GC_ERROR EventKill(EVENT_HANDLE)
{
    return notImplemented();
}

// Because of LOCKED, no transport layer can be opened before GCInitLib or after the last
// GCCloseLib.
GC_ERROR TLOpen(TL_HANDLE* phTL)
{
    LOCKED
    if (!phTL)
        return fail(GC_ERR_INVALID_PARAMETER, "No handle given");
    // Each open gives a handle of its own (several producer objects of one
    // process may share the loaded library).
    *phTL = reinterpret_cast<TL_HANDLE>(++s.lastTl);
    s.openTls.insert(*phTL);
    return GC_ERR_SUCCESS;
}

// While failTlClose is set, the handle stays open and everything it opened stays open with it.
GC_ERROR TLClose(TL_HANDLE hTL)
{
    LOCKED
    if (!s.openTls.count(hTL))
        return fail(GC_ERR_INVALID_HANDLE, "Invalid transport layer handle");
    if (s.failTlClose)
        return fail(GC_ERR_ERROR, "Simulated TLClose failure");
    s.openTls.erase(hTL);
    // A system module takes the interfaces and devices it opened with it.
    for (auto owner = s.interfaceOwner.begin(); owner != s.interfaceOwner.end();) {
        if (owner->second == hTL) {
            s.openInterfaces.erase(owner->first);
            owner = s.interfaceOwner.erase(owner);
        } else {
            ++owner;
        }
    }
    // Devices opened through this transport layer's interfaces are closed, so their device and
    // port handles stop being accepted.
    for (auto& device : s.devices)
        if (device->openedBy == hTL)
            device->open = false;
    return GC_ERR_SUCCESS;
}

GC_ERROR TLGetInfo(TL_HANDLE hTL, TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize)
{
    LOCKED
    if (!s.openTls.count(hTL))
        return fail(GC_ERR_INVALID_HANDLE, "Invalid transport layer handle");
    return libraryInfo(s, iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR TLGetNumInterfaces(TL_HANDLE hTL, uint32_t* piNumIfaces)
{
    LOCKED
    if (!s.openTls.count(hTL))
        return fail(GC_ERR_INVALID_HANDLE, "Invalid transport layer handle");
    if (!piNumIfaces)
        return fail(GC_ERR_INVALID_PARAMETER, "No count given");
    *piNumIfaces = static_cast<uint32_t>(s.interfaces.size());
    return GC_ERR_SUCCESS;
}

GC_ERROR TLGetInterfaceID(TL_HANDLE hTL, uint32_t iIndex, char* sID, size_t* piSize)
{
    LOCKED
    if (!s.openTls.count(hTL))
        return fail(GC_ERR_INVALID_HANDLE, "Invalid transport layer handle");
    if (iIndex >= s.interfaces.size())
        return fail(GC_ERR_INVALID_INDEX, "Invalid interface index");
    return giveText(s.interfaces[iIndex].id, nullptr, sID, piSize);
}

// Finds the interface by its ID string; a null ID never matches and gives an invalid ID. A known
// interface asked for an unserved command fails with not implemented rather than invalid ID.
GC_ERROR TLGetInterfaceInfo(TL_HANDLE hTL, const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd,
                            INFO_DATATYPE* piType, void* pBuffer, size_t* piSize)
{
    LOCKED
    if (!s.openTls.count(hTL))
        return fail(GC_ERR_INVALID_HANDLE, "Invalid transport layer handle");
    for (const Interface& iface : s.interfaces) {
        if (!sIfaceID || iface.id != sIfaceID)
            continue;
        if (iInfoCmd == INTERFACE_INFO_ID || iInfoCmd == INTERFACE_INFO_DISPLAYNAME)
            return giveText(iface.id, piType, pBuffer, piSize);
        if (iInfoCmd == INTERFACE_INFO_TLTYPE)
            return giveText("CXP", piType, pBuffer, piSize);
        return fail(GC_ERR_NOT_IMPLEMENTED, "Information not available");
    }
    return fail(GC_ERR_INVALID_ID, "Invalid interface ID");
}

// The handle is the record's address, so opening an interface again gives the same handle and
// hands ownership to the latest transport layer. An interface opened through two handles then
// closes only with the later TLClose.
GC_ERROR TLOpenInterface(TL_HANDLE hTL, const char* sIfaceID, IF_HANDLE* phIface)
{
    LOCKED
    if (!s.openTls.count(hTL))
        return fail(GC_ERR_INVALID_HANDLE, "Invalid transport layer handle");
    if (!phIface)
        return fail(GC_ERR_INVALID_PARAMETER, "No handle given");
    for (Interface& iface : s.interfaces) {
        if (sIfaceID && iface.id == sIfaceID) {
            *phIface = &iface;
            s.openInterfaces.insert(&iface);
            s.interfaceOwner[&iface] = hTL;
            return GC_ERR_SUCCESS;
        }
    }
    return fail(GC_ERR_INVALID_ID, "Invalid interface ID");
}

// Never reports a change; the list changes only on GCInitLib or the reload hook.
GC_ERROR TLUpdateInterfaceList(TL_HANDLE hTL, bool8_t* pbChanged, uint64_t)
{
    LOCKED
    if (!s.openTls.count(hTL))
        return fail(GC_ERR_INVALID_HANDLE, "Invalid transport layer handle");
    if (pbChanged)
        *pbChanged = 0;
    return GC_ERR_SUCCESS;
}

// Closing an interface leaves the devices opened through it open. They close with DevClose or with
// the TLClose of their owner.
GC_ERROR IFClose(IF_HANDLE hIface)
{
    LOCKED
    if (!interfaceOfHandle(s, hIface))
        return fail(GC_ERR_INVALID_HANDLE, "Invalid interface handle");
    s.openInterfaces.erase(hIface);
    s.interfaceOwner.erase(hIface);
    return GC_ERR_SUCCESS;
}

GC_ERROR IFGetInfo(IF_HANDLE hIface, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                   size_t* piSize)
{
    LOCKED
    Interface* iface = interfaceOfHandle(s, hIface);
    if (!iface)
        return fail(GC_ERR_INVALID_HANDLE, "Invalid interface handle");
    if (iInfoCmd == INTERFACE_INFO_ID || iInfoCmd == INTERFACE_INFO_DISPLAYNAME)
        return giveText(iface->id, piType, pBuffer, piSize);
    if (iInfoCmd == INTERFACE_INFO_TLTYPE)
        return giveText("CXP", piType, pBuffer, piSize);
    return fail(GC_ERR_NOT_IMPLEMENTED, "Information not available");
}

GC_ERROR IFGetNumDevices(IF_HANDLE hIface, uint32_t* piNumDevices)
{
    LOCKED
    Interface* iface = interfaceOfHandle(s, hIface);
    if (!iface)
        return fail(GC_ERR_INVALID_HANDLE, "Invalid interface handle");
    if (!piNumDevices)
        return fail(GC_ERR_INVALID_PARAMETER, "No count given");
    *piNumDevices = static_cast<uint32_t>(iface->devices.size());
    return GC_ERR_SUCCESS;
}

// The listed ID always finds its device, because interface lists and devices are rebuilt together
// by loadCameras. The failId option makes this query fail for that device's index only.
GC_ERROR IFGetDeviceID(IF_HANDLE hIface, uint32_t iIndex, char* sIDeviceID, size_t* piSize)
{
    LOCKED
    Interface* iface = interfaceOfHandle(s, hIface);
    if (!iface)
        return fail(GC_ERR_INVALID_HANDLE, "Invalid interface handle");
    if (iIndex >= iface->devices.size())
        return fail(GC_ERR_INVALID_INDEX, "Invalid device index");
    Device* device = findDevice(s, iface->devices[iIndex]);
    if (device->cxp->options().failId)
        return fail(GC_ERR_ERROR, "Simulated enumeration failure at index " + std::to_string(iIndex));
    return giveText(device->id, nullptr, sIDeviceID, piSize);
}

GC_ERROR IFUpdateDeviceList(IF_HANDLE hIface, bool8_t* pbChanged, uint64_t)
{
    LOCKED
    if (!interfaceOfHandle(s, hIface))
        return fail(GC_ERR_INVALID_HANDLE, "Invalid interface handle");
    if (pbChanged)
        *pbChanged = 0;
    return GC_ERR_SUCCESS;
}

// The ID is looked up across all devices, not only those listed on this interface.
GC_ERROR IFGetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd,
                         INFO_DATATYPE* piType, void* pBuffer, size_t* piSize)
{
    LOCKED
    if (!interfaceOfHandle(s, hIface))
        return fail(GC_ERR_INVALID_HANDLE, "Invalid interface handle");
    Device* device = sDeviceID ? findDevice(s, sDeviceID) : nullptr;
    if (!device)
        return fail(GC_ERR_INVALID_ID, "Invalid device ID");
    return deviceInfo(*device, iInfoCmd, piType, pBuffer, piSize);
}

// The access flags are ignored. The device must be listed on this interface, and a device already
// open is refused, whoever opened it.
GC_ERROR IFOpenDevice(IF_HANDLE hIface, const char* sDeviceID, DEVICE_ACCESS_FLAGS, DEV_HANDLE* phDevice)
{
    LOCKED
    Interface* iface = interfaceOfHandle(s, hIface);
    if (!iface)
        return fail(GC_ERR_INVALID_HANDLE, "Invalid interface handle");
    if (!phDevice)
        return fail(GC_ERR_INVALID_PARAMETER, "No handle given");
    Device* device = sDeviceID ? findDevice(s, sDeviceID) : nullptr;
    bool onInterface = false;
    for (const std::string& id : iface->devices)
        onInterface = onInterface || (device && id == device->id);
    if (!onInterface)
        return fail(GC_ERR_INVALID_ID, "Invalid device ID");
    if (device->open)
        return fail(GC_ERR_RESOURCE_IN_USE, "The device is already open");
    device->open = true;
    device->openedBy = s.interfaceOwner[hIface];
    // Each opening makes a new port allocation. The old one is freed, so port handles of earlier
    // openings stop matching.
    device->port = std::make_unique<char>();
    *phDevice = device;
    return GC_ERR_SUCCESS;
}

// Within one opening, every call returns the same port handle.
GC_ERROR DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice)
{
    LOCKED
    Device* device = deviceOfHandle(s, hDevice);
    if (!device)
        return fail(GC_ERR_INVALID_HANDLE, "Invalid device handle");
    if (!phRemoteDevice)
        return fail(GC_ERR_INVALID_PARAMETER, "No handle given");
    *phRemoteDevice = device->port.get();
    return GC_ERR_SUCCESS;
}

// Reports no data streams, matching the stream functions below, which always fail.
GC_ERROR DevGetNumDataStreams(DEV_HANDLE hDevice, uint32_t* piNumDataStreams)
{
    LOCKED
    if (!deviceOfHandle(s, hDevice))
        return fail(GC_ERR_INVALID_HANDLE, "Invalid device handle");
    if (!piNumDataStreams)
        return fail(GC_ERR_INVALID_PARAMETER, "No count given");
    *piNumDataStreams = 0;
    return GC_ERR_SUCCESS;
}

GC_ERROR DevGetDataStreamID(DEV_HANDLE, uint32_t, char*, size_t*)
{
    return fail(GC_ERR_INVALID_INDEX, "The simulated device has no data stream");
}
GC_ERROR DevOpenDataStream(DEV_HANDLE, const char*, DS_HANDLE*)
{
    return fail(GC_ERR_INVALID_ID, "The simulated device has no data stream");
}

GC_ERROR DevGetInfo(DEV_HANDLE hDevice, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                    size_t* piSize)
{
    LOCKED
    Device* device = deviceOfHandle(s, hDevice);
    if (!device)
        return fail(GC_ERR_INVALID_HANDLE, "Invalid device handle");
    return deviceInfo(*device, iInfoCmd, piType, pBuffer, piSize);
}

// Only clears the flag. The port allocation stays until the next opening, but deviceOfPort already
// rejects it.
GC_ERROR DevClose(DEV_HANDLE hDevice)
{
    LOCKED
    Device* device = deviceOfHandle(s, hDevice);
    if (!device)
        return fail(GC_ERR_INVALID_HANDLE, "Invalid device handle");
    device->open = false;
    return GC_ERR_SUCCESS;
}

GC_ERROR DSAnnounceBuffer(DS_HANDLE, void*, size_t, void*, BUFFER_HANDLE*)
{
    return notImplemented();
}
GC_ERROR DSAllocAndAnnounceBuffer(DS_HANDLE, size_t, void*, BUFFER_HANDLE*)
{
    return notImplemented();
}
GC_ERROR DSFlushQueue(DS_HANDLE, ACQ_QUEUE_TYPE)
{
    return notImplemented();
}
GC_ERROR DSStartAcquisition(DS_HANDLE, ACQ_START_FLAGS, uint64_t)
{
    return notImplemented();
}
GC_ERROR DSStopAcquisition(DS_HANDLE, ACQ_STOP_FLAGS)
{
    return notImplemented();
}
GC_ERROR DSGetInfo(DS_HANDLE, STREAM_INFO_CMD, INFO_DATATYPE*, void*, size_t*)
{
    return notImplemented();
}
GC_ERROR DSGetBufferID(DS_HANDLE, uint32_t, BUFFER_HANDLE*)
{
    return notImplemented();
}
GC_ERROR DSClose(DS_HANDLE)
{
    return notImplemented();
}
GC_ERROR DSRevokeBuffer(DS_HANDLE, BUFFER_HANDLE, void**, void**)
{
    return notImplemented();
}
GC_ERROR DSQueueBuffer(DS_HANDLE, BUFFER_HANDLE)
{
    return notImplemented();
}
#ifndef QUARN_SIM_GENTL_NO_BUFFER_INFO
GC_ERROR DSGetBufferInfo(DS_HANDLE, BUFFER_HANDLE, BUFFER_INFO_CMD, INFO_DATATYPE*, void*, size_t*)
{
    return notImplemented();
}
#endif

#ifndef QUARN_SIM_GENTL_NO_PORT_URLS
// A nonzero urlCount option overrides the true count. For example, urlCount 3 with one URL gives 3
// here, while GCGetPortURLInfo fails indexes 1 and 2 as invalid.
GC_ERROR GCGetNumPortURLs(PORT_HANDLE hPort, uint32_t* piNumURLs)
{
    LOCKED
    Device* device = deviceOfPort(s, hPort);
    if (!device)
        return fail(GC_ERR_INVALID_HANDLE, "Invalid port handle");
    if (!piNumURLs)
        return fail(GC_ERR_INVALID_PARAMETER, "No count given");
    *piNumURLs = device->cxp->options().urlCount ? device->cxp->options().urlCount
                                                 : static_cast<uint32_t>(device->cxp->urls().size());
    return GC_ERR_SUCCESS;
}
#endif

GC_ERROR GCGetPortURLInfo(PORT_HANDLE hPort, uint32_t iURLIndex, URL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                          void* pBuffer, size_t* piSize)
{
    LOCKED
    Device* device = deviceOfPort(s, hPort);
    if (!device)
        return fail(GC_ERR_INVALID_HANDLE, "Invalid port handle");
    const std::vector<std::string> urls = device->cxp->urls();
    if (iURLIndex >= urls.size())
        return fail(GC_ERR_INVALID_INDEX, "Invalid URL index");
    const std::string& url = urls[iURLIndex];
    // rfind starting at position 0 only tests whether the URL begins with "Local:". Such URLs name
    // the description in device registers; the other answers below give 0 for the address and size
    // of a non-local URL.
    const bool local = url.rfind("Local:", 0) == 0;
    switch (iInfoCmd) {
    case URL_INFO_URL:
        // Reports an empty URL of size 0 and succeeds without writing, whatever the buffer.
        if (device->cxp->options().emptyUrl) {
            if (!piSize)
                return fail(GC_ERR_INVALID_PARAMETER, "No size given");
            if (piType)
                *piType = INFO_DATATYPE_STRING;
            *piSize = 0;
            return GC_ERR_SUCCESS;
        }
        // Only a size query gets the configured size. A call with a buffer goes through giveText
        // with the true length, so a buffer sized from a smaller urlSize fails as too small.
        if (device->cxp->options().urlSize && !pBuffer && piSize) {
            if (piType)
                *piType = INFO_DATATYPE_STRING;
            *piSize = static_cast<size_t>(device->cxp->options().urlSize);
            return GC_ERR_SUCCESS;
        }
        return giveText(url, piType, pBuffer, piSize);
    case URL_INFO_SCHEMA_VER_MAJOR:
    case URL_INFO_SCHEMA_VER_MINOR:
        return giveValue<int32_t>(1, INFO_DATATYPE_INT32, piType, pBuffer, piSize);
    case URL_INFO_FILE_REGISTER_ADDRESS:
        return giveValue<uint64_t>(local ? CamSim::CxpAddress::description : 0, INFO_DATATYPE_UINT64, piType,
                                   pBuffer, piSize);
    case URL_INFO_FILE_SIZE:
        return giveValue<uint64_t>(local ? device->cxp->descriptionBlob().size() : 0, INFO_DATATYPE_UINT64,
                                   piType, pBuffer, piSize);
    case URL_INFO_SCHEME:
        // A local URL answers 0 and any other answers 1.
        return giveValue<int32_t>(local ? 0 : 1, INFO_DATATYPE_INT32, piType, pBuffer, piSize);
    default:
        return fail(GC_ERR_NOT_IMPLEMENTED, "Information not available");
    }
}

// Test hook: reads the camera file anew, as GCInitLib does.
SIM_EXPORT int quarnSimGentlReload()
{
    // Does not check initialised and does not touch initCount. Like GCInitLib, it invalidates open
    // interface, device and port handles.
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return loadCameras(s);
}

// Test hook: changes one `gentl.` option of a device while it is served
// ("fail_registers", "fail_last_error", ...); false for an unknown device or
// option.
SIM_EXPORT bool quarnSimGentlSwitch(const char* deviceId, const char* key, const char* value)
{
    // setOption throws for an unknown option or value, and the hook then returns false.
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Device* device = deviceId ? findDevice(s, deviceId) : nullptr;
    if (!device || !key || !value)
        return false;
    try {
        device->cxp->setOption(key, value);
    } catch (const std::exception&) {
        return false;
    }
    // GCGetLastError reads the state flag, not the device options, so the flag is copied here. The
    // last switched device decides, while a load takes the OR over all cameras.
    if (std::string(key) == "fail_last_error")
        s.failLastError = device->cxp->options().failLastError;
    return true;
}

namespace {

// Copies what `take` gives for the device with that ID into the caller's
// buffer; the number of bytes copied, 0 for an unknown device.
template <typename Take> size_t copyOut(const char* deviceId, char* buffer, size_t size, Take take)
{
    // Takes the bytes under the state lock and cuts them to the buffer size without adding a NUL.
    // For example, a 10-byte page copied into a 4-byte buffer returns 4, and the caller cannot
    // tell that it was cut.
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Device* device = deviceId ? findDevice(s, deviceId) : nullptr;
    if (!device)
        return 0;
    const std::string bytes = take(*device->cxp);
    const size_t n = std::min(size, bytes.size());
    std::memcpy(buffer, bytes.data(), n);
    return n;
}

} // namespace

// Test hook: the three command-line words as the device last took a line.
SIM_EXPORT size_t quarnSimGentlLastLine(const char* deviceId, char* buffer, size_t size)
{
    return copyOut(deviceId, buffer, size, [](CamSim::CxpDevice& cxp) { return cxp.lastLineWords(); });
}

// Test hooks: a stored flash page or EEPROM page of a device (nothing for a
// flash page never written).
SIM_EXPORT size_t quarnSimGentlFlashPage(const char* deviceId, uint32_t page, char* buffer, size_t size)
{
    // A page never written gives an empty string and so returns 0, the same as an unknown device.
    return copyOut(deviceId, buffer, size, [page](CamSim::CxpDevice& cxp) {
        const auto stored = CamSim::flashOf(cxp.camera())->page(page);
        return stored ? std::string(stored->begin(), stored->end()) : std::string();
    });
}

SIM_EXPORT size_t quarnSimGentlEepromPage(const char* deviceId, uint32_t page, char* buffer, size_t size)
{
    return copyOut(deviceId, buffer, size, [page](CamSim::CxpDevice& cxp) {
        const std::vector<uint8_t> stored = CamSim::eepromOf(cxp.camera()).page(page);
        return std::string(stored.begin(), stored.end());
    });
}

// Test hook: how often something happened on the device with that ID
// ("AcquisitionStart", "AcquisitionStop", "DescriptionReads"); -1 for an
// unknown device.
SIM_EXPORT int quarnSimGentlCounter(const char* deviceId, const char* name)
{
    // Returns -1 when the device is unknown or the name is null; otherwise it returns whatever the
    // device model counts under that name.
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Device* device = deviceId ? findDevice(s, deviceId) : nullptr;
    return device && name ? device->cxp->counter(name) : -1;
}
