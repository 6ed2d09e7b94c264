// A stand-in "libclallserial.so": the Camera Link serial interface of a frame
// grabber whose ports hold simulated cameras. It serves the `cameralink`
// cameras of the camera file that QUARN_SIM_CONFIG names, one port per section
// in file order, read on the first call. Bytes the host writes go to the
// camera in-process; its answers wait in the port until they are due and are
// read from there. Bytes cross between port and camera as sent only while both
// run at the same rate; otherwise they arrive garbled, either way.
//
// Only the cl* calls and the test hook (camsimCl*) are exported; this copy of
// the simulator stays hidden inside the library, so it never mixes with the
// copy a test program links.
//
// Threads: the port table is guarded by `tableMutex` (shared for lookups);
// each port by its own mutex, so ports work in parallel. Ports are never
// destroyed, so a serial reference stays a valid pointer for the life of the
// library.

#include "platform/cl_serial.h"
#include "tests/sim/sim_config.h"
#include "tests/sim/sim_eeprom.h"
#include "tests/sim/sim_flash.h"
#include "tests/sim/sim_link.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#define CAMSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace Platform;

// How each port behaves, from its section of the camera file.
struct PortSettings
{
    std::string manufacturer = "CamSim";
    std::string portId;
    std::uint32_t version = kClVersion1_1;
    std::uint32_t rates = kClBaudRate9600 | kClBaudRate115200 | kClBaudRate460800;
    bool hasCamera = true;
    bool portInfoFails = false;
    bool initFails = false;
    bool bytesAvailFails = false;
    enum class WriteFault
    {
        None,
        TakesNothing, // takes no byte and says so
        Overcounts,   // reports one byte more than it was given
    } writeFault = WriteFault::None;
};

// Switches of the whole library: any section may set them.
struct LibrarySettings
{
    bool numPortsFails = false;
    // Names and error texts fill the caller's whole buffer, without a zero.
    bool unterminatedTexts = false;
};

constexpr std::size_t kReceiveLimit = 64 * 1024;

struct SimPort
{
    std::mutex mutex;
    bool present = true;
    PortSettings settings;
    std::shared_ptr<CamSim::Camera> camera;
    std::unique_ptr<CamSim::Link> link;
    bool open = false;
    int hostBaudRate = 9600;
    std::string received; // bytes due and not yet read

    // Moves the camera's due answer bytes into `received`.
    void pump()
    {
        if (!link)
            return;
        const auto now = CamSim::Link::Clock::now();
        if (received.size() < kReceiveLimit)
            link->takeDue(received, kReceiveLimit - received.size(), now, hostBaudRate);
        if (link->streaming(now) && received.size() < kReceiveLimit)
            received.append(std::min<std::size_t>(4096, kReceiveLimit - received.size()),
                            CamSim::Link::kFiller);
    }
};

std::shared_mutex tableMutex;
bool loaded = false;
std::vector<std::unique_ptr<SimPort>> ports;
LibrarySettings library;
std::string loadError; // why the camera file could not be used

bool flag(const CamSim::CameraConfig& config, const std::string& key, const std::string& value)
{
    if (value == "yes" || value == "1" || value == "true")
        return true;
    if (value == "no" || value == "0" || value == "false")
        return false;
    throw std::runtime_error("camera file line " + std::to_string(config.line) + ": " + key +
                             " is not a yes/no value: " + value);
}

std::uint32_t number(const CamSim::CameraConfig& config, const std::string& key, const std::string& value)
{
    try {
        std::size_t used = 0;
        const unsigned long n = std::stoul(value, &used, 0);
        if (used == value.size() && n <= 0xFFFFFFFFul)
            return static_cast<std::uint32_t>(n);
    } catch (const std::exception&) {
        // reported below
    }
    throw std::runtime_error("camera file line " + std::to_string(config.line) + ": " + key +
                             " is not a number: " + value);
}

PortSettings settingsOf(const CamSim::CameraConfig& config, std::size_t index,
                        LibrarySettings& librarySettings)
{
    PortSettings settings;
    settings.portId = "cl" + std::to_string(index);
    for (const auto& [key, value] : config.cameraLinkKeys) {
        if (key == "cl_manufacturer") {
            settings.manufacturer = value;
        } else if (key == "cl_port_id") {
            settings.portId = value;
        } else if (key == "cl_version") {
            settings.version = number(config, key, value);
        } else if (key == "cl_rates") {
            settings.rates = number(config, key, value);
        } else if (key == "cl_camera") {
            settings.hasCamera = flag(config, key, value);
        } else if (key == "cl_port_info_fails") {
            settings.portInfoFails = flag(config, key, value);
        } else if (key == "cl_init_fails") {
            settings.initFails = flag(config, key, value);
        } else if (key == "cl_bytes_avail_fails") {
            settings.bytesAvailFails = flag(config, key, value);
        } else if (key == "cl_write_fault") {
            if (value == "none")
                settings.writeFault = PortSettings::WriteFault::None;
            else if (value == "takes_nothing")
                settings.writeFault = PortSettings::WriteFault::TakesNothing;
            else if (value == "overcounts")
                settings.writeFault = PortSettings::WriteFault::Overcounts;
            else
                throw std::runtime_error("camera file line " + std::to_string(config.line) +
                                         ": unknown cl_write_fault " + value);
        } else if (key == "cl_num_ports_fails") {
            librarySettings.numPortsFails = librarySettings.numPortsFails || flag(config, key, value);
        } else if (key == "cl_unterminated_texts") {
            librarySettings.unterminatedTexts = librarySettings.unterminatedTexts || flag(config, key, value);
        } else {
            throw std::runtime_error("camera file line " + std::to_string(config.line) + ": unknown key " +
                                     key);
        }
    }
    return settings;
}

// Reads the camera file into the table. Ports keep their objects, so that
// references handed out stay valid: an open port keeps its camera and only
// takes its new settings; a closed one gets a fresh camera. Ports the file no
// longer names are absent until it names them again. Call with the table
// locked exclusively.
void loadLocked()
{
    loaded = true;
    loadError.clear();
    std::vector<CamSim::CameraConfig> configs;
    try {
        if (const char* path = std::getenv("QUARN_SIM_CONFIG"); path && *path) {
            for (CamSim::CameraConfig& config : CamSim::loadConfig(path)) {
                if (config.interface == "cameralink")
                    configs.push_back(std::move(config));
            }
        }
    } catch (const std::exception& error) {
        loadError = error.what();
        configs.clear();
    }

    LibrarySettings newLibrary;
    std::vector<PortSettings> settings;
    try {
        for (std::size_t i = 0; i < configs.size(); ++i)
            settings.push_back(settingsOf(configs[i], i, newLibrary));
    } catch (const std::exception& error) {
        loadError = error.what();
        configs.clear();
        settings.clear();
    }
    library = newLibrary;

    while (ports.size() < configs.size())
        ports.push_back(std::make_unique<SimPort>());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        SimPort& port = *ports[i];
        std::lock_guard<std::mutex> lock(port.mutex);
        port.present = i < configs.size();
        if (!port.present)
            continue;
        port.settings = settings[i];
        if (port.open)
            continue;
        port.camera.reset();
        port.link.reset();
        port.received.clear();
        if (port.settings.hasCamera) {
            CamSim::CameraConfig config = configs[i];
            // Camera Link cameras start at the standard's serial rate.
            if (config.baudRate == 0)
                config.baudRate = 9600;
            port.camera = CamSim::makeCamera(config);
            port.link = std::make_unique<CamSim::Link>(port.camera);
        }
    }
}

void ensureLoaded()
{
    {
        std::shared_lock<std::shared_mutex> lock(tableMutex);
        if (loaded)
            return;
    }
    std::unique_lock<std::shared_mutex> lock(tableMutex);
    if (!loaded)
        loadLocked();
}

// The port at `index`, or null when there is none.
SimPort* portAt(std::uint32_t index)
{
    ensureLoaded();
    std::shared_lock<std::shared_mutex> lock(tableMutex);
    if (index >= ports.size() || !ports[index]->present)
        return nullptr;
    return ports[index].get();
}

// The port a serial reference names, or null when it names none.
SimPort* portOf(ClSerialRef reference)
{
    std::shared_lock<std::shared_mutex> lock(tableMutex);
    for (const auto& port : ports) {
        if (port.get() == reference)
            return port->present ? port.get() : nullptr;
    }
    return nullptr;
}

LibrarySettings librarySettings()
{
    ensureLoaded();
    std::shared_lock<std::shared_mutex> lock(tableMutex);
    return library;
}

int rateOfFlag(std::uint32_t flag)
{
    switch (flag) {
    case kClBaudRate9600:
        return 9600;
    case kClBaudRate19200:
        return 19200;
    case kClBaudRate38400:
        return 38400;
    case kClBaudRate57600:
        return 57600;
    case kClBaudRate115200:
        return 115200;
    case kClBaudRate230400:
        return 230400;
    case kClBaudRate460800:
        return 460800;
    case kClBaudRate921600:
        return 921600;
    default:
        return 0;
    }
}

std::string errorTextOf(std::int32_t code)
{
    switch (code) {
    case kClErrNoErr:
        return "No error";
    case kClErrBufferTooSmall:
        return "Buffer too small";
    case kClErrManuDoesNotExist:
        return "Manufacturer does not exist";
    case kClErrPortInUse:
        return "Port is in use";
    case kClErrTimeout:
        return "Operation timed out";
    case kClErrInvalidIndex:
        return "Invalid port index";
    case kClErrInvalidReference:
        return "Invalid serial reference";
    case kClErrErrorNotFound:
        return "Error code not found";
    case kClErrBaudRateNotSupported:
        return "Baud rate not supported";
    case kClErrOutOfMemory:
        return "Out of memory";
    case kClErrUnableToLoadDll: {
        std::shared_lock<std::shared_mutex> lock(tableMutex);
        return loadError.empty() ? "Unable to load the frame grabber's serial library" : loadError;
    }
    case kClErrFunctionNotFound:
        return "Function not found";
    default:
        return {};
    }
}

// Writes `text` into a caller's buffer of `*size` bytes: zero-terminated, or
// (unterminated texts) repeated to fill the whole buffer without a zero.
std::int32_t giveText(const std::string& text, char* buffer, std::uint32_t* size, bool unterminated)
{
    if (!size || (!buffer && *size != 0))
        return kClErrInvalidReference;
    if (unterminated && !text.empty()) {
        for (std::uint32_t i = 0; i < *size; ++i)
            buffer[i] = text[i % text.size()];
        return kClErrNoErr;
    }
    const std::uint32_t needed = static_cast<std::uint32_t>(text.size() + 1);
    if (*size < needed) {
        *size = needed;
        return kClErrBufferTooSmall;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *size = needed;
    return kClErrNoErr;
}

// Runs `action` on the open port a serial reference names, under the port's
// lock; an unknown reference or a closed port is an invalid reference.
template <typename Action> std::int32_t onOpenPort(ClSerialRef reference, Action action)
{
    SimPort* port = portOf(reference);
    if (!port)
        return kClErrInvalidReference;
    std::lock_guard<std::mutex> lock(port->mutex);
    if (!port->open)
        return kClErrInvalidReference;
    return action(*port);
}

// The entry points must have exactly the signatures the tools call them with.
template <typename Declared, typename Defined> constexpr bool same = std::is_same_v<Declared, Defined>;

} // namespace

CAMSIM_EXPORT std::int32_t clGetNumPorts(std::uint32_t* numPorts)
{
    ensureLoaded();
    if (!numPorts)
        return kClErrInvalidReference;
    std::shared_lock<std::shared_mutex> lock(tableMutex);
    if (library.numPortsFails || !loadError.empty())
        return kClErrUnableToLoadDll;
    *numPorts = static_cast<std::uint32_t>(
        std::count_if(ports.begin(), ports.end(), [](const auto& port) { return port->present; }));
    return kClErrNoErr;
}
static_assert(same<ClSerialEntry::GetNumPorts, decltype(::clGetNumPorts)>);

#ifndef CAMSIM_CL_WITHOUT_PORT_INFO
CAMSIM_EXPORT std::int32_t clGetPortInfo(std::uint32_t serialIndex, char* manufacturerName,
                                         std::uint32_t* nameBytes, char* portId, std::uint32_t* idBytes,
                                         std::uint32_t* version)
{
    SimPort* port = portAt(serialIndex);
    if (!port)
        return kClErrInvalidIndex;
    const bool unterminated = librarySettings().unterminatedTexts;
    std::lock_guard<std::mutex> lock(port->mutex);
    if (port->settings.portInfoFails)
        return kClErrManuDoesNotExist;
    const std::int32_t nameStatus =
        giveText(port->settings.manufacturer, manufacturerName, nameBytes, unterminated);
    const std::int32_t idStatus = giveText(port->settings.portId, portId, idBytes, unterminated);
    if (version)
        *version = port->settings.version;
    return nameStatus != kClErrNoErr ? nameStatus : idStatus;
}
static_assert(same<ClSerialEntry::GetPortInfo, decltype(::clGetPortInfo)>);
#endif

CAMSIM_EXPORT std::int32_t clSerialInit(std::uint32_t serialIndex, ClSerialRef* serialRef)
{
    SimPort* port = portAt(serialIndex);
    if (!serialRef)
        return kClErrInvalidReference;
    *serialRef = nullptr;
    if (!port)
        return kClErrInvalidIndex;
    std::lock_guard<std::mutex> lock(port->mutex);
    if (port->settings.initFails || port->open)
        return kClErrPortInUse;
    port->open = true;
    port->hostBaudRate = 9600;
    port->received.clear();
    *serialRef = port;
    return kClErrNoErr;
}
static_assert(same<ClSerialEntry::SerialInit, decltype(::clSerialInit)>);

CAMSIM_EXPORT void clSerialClose(ClSerialRef serialRef)
{
    if (SimPort* port = portOf(serialRef)) {
        std::lock_guard<std::mutex> lock(port->mutex);
        port->open = false;
        port->received.clear();
    }
}
static_assert(same<ClSerialEntry::SerialClose, decltype(::clSerialClose)>);

CAMSIM_EXPORT std::int32_t clGetSupportedBaudRates(ClSerialRef serialRef, std::uint32_t* baudRates)
{
    if (!baudRates)
        return kClErrInvalidReference;
    return onOpenPort(serialRef, [&](SimPort& port) {
        *baudRates = port.settings.rates;
        return kClErrNoErr;
    });
}
static_assert(same<ClSerialEntry::GetSupportedBaudRates, decltype(::clGetSupportedBaudRates)>);

CAMSIM_EXPORT std::int32_t clSetBaudRate(ClSerialRef serialRef, std::uint32_t baudRate)
{
    return onOpenPort(serialRef, [&](SimPort& port) {
        const int rate = rateOfFlag(baudRate);
        if (rate == 0 || !(port.settings.rates & baudRate))
            return kClErrBaudRateNotSupported;
        port.hostBaudRate = rate;
        return kClErrNoErr;
    });
}
static_assert(same<ClSerialEntry::SetBaudRate, decltype(::clSetBaudRate)>);

CAMSIM_EXPORT std::int32_t clGetNumBytesAvail(ClSerialRef serialRef, std::uint32_t* numBytes)
{
    if (!numBytes)
        return kClErrInvalidReference;
    return onOpenPort(serialRef, [&](SimPort& port) {
        if (port.settings.bytesAvailFails)
            return kClErrTimeout;
        port.pump();
        *numBytes = static_cast<std::uint32_t>(port.received.size());
        return kClErrNoErr;
    });
}
static_assert(same<ClSerialEntry::GetNumBytesAvail, decltype(::clGetNumBytesAvail)>);

CAMSIM_EXPORT std::int32_t clSerialRead(ClSerialRef serialRef, char* buffer, std::uint32_t* bufferSize,
                                        std::uint32_t serialTimeout)
{
    SimPort* port = portOf(serialRef);
    if (!port || !bufferSize || (!buffer && *bufferSize != 0))
        return kClErrInvalidReference;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(serialTimeout);
    std::unique_lock<std::mutex> lock(port->mutex);
    for (;;) {
        if (!port->open)
            return kClErrInvalidReference;
        port->pump();
        if (port->received.size() >= *bufferSize || std::chrono::steady_clock::now() >= deadline)
            break;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
    const std::uint32_t count = std::min<std::uint32_t>(*bufferSize, port->received.size());
    const bool complete = count == *bufferSize;
    std::memcpy(buffer, port->received.data(), count);
    port->received.erase(0, count);
    *bufferSize = count;
    return complete ? kClErrNoErr : kClErrTimeout;
}
static_assert(same<ClSerialEntry::SerialRead, decltype(::clSerialRead)>);

CAMSIM_EXPORT std::int32_t clSerialWrite(ClSerialRef serialRef, char* buffer, std::uint32_t* bufferSize,
                                         std::uint32_t /*serialTimeout*/)
{
    if (!bufferSize || (!buffer && *bufferSize != 0))
        return kClErrInvalidReference;
    return onOpenPort(serialRef, [&](SimPort& port) {
        if (port.settings.writeFault == PortSettings::WriteFault::TakesNothing) {
            *bufferSize = 0;
            return kClErrNoErr;
        }
        if (port.link)
            port.link->hostWrite(std::string_view(buffer, *bufferSize), port.hostBaudRate);
        if (port.settings.writeFault == PortSettings::WriteFault::Overcounts)
            *bufferSize += 1;
        return kClErrNoErr;
    });
}
static_assert(same<ClSerialEntry::SerialWrite, decltype(::clSerialWrite)>);

CAMSIM_EXPORT std::int32_t clFlushPort(ClSerialRef serialRef)
{
    return onOpenPort(serialRef, [](SimPort& port) {
        // The standard's flush discards what has been received.
        port.pump();
        port.received.clear();
        return kClErrNoErr;
    });
}
static_assert(same<ClSerialEntry::FlushPort, decltype(::clFlushPort)>);

CAMSIM_EXPORT std::int32_t clGetErrorText(const char* /*manufacturerName*/, std::int32_t errorCode,
                                          char* errorText, std::uint32_t* errorTextSize)
{
    const bool unterminated = librarySettings().unterminatedTexts;
    const std::string text = errorTextOf(errorCode);
    if (text.empty())
        return kClErrErrorNotFound;
    return giveText(text, errorText, errorTextSize, unterminated);
}
static_assert(same<ClSerialEntry::GetErrorText, decltype(::clGetErrorText)>);

// ---------------------------------------------------------------------------
// Test hook. Pointers point into this library's copy of the simulator: use
// only members that need no registry of their own (the locked accessors of
// the camera, the flash and EEPROM models).

// Reads the camera file again. Null on success, else why it could not be used
// (valid until the next reload).
CAMSIM_EXPORT const char* camsimClReload()
{
    // Not thread_local: a thread-local object with a destructor would keep
    // the library from ever being unloaded.
    static std::string error;
    std::unique_lock<std::shared_mutex> lock(tableMutex);
    loadLocked();
    error = loadError;
    return error.empty() ? nullptr : error.c_str();
}

// The camera behind port `index` (a CamSim::Camera), or null.
CAMSIM_EXPORT void* camsimClCamera(std::uint32_t index)
{
    SimPort* port = portAt(index);
    if (!port)
        return nullptr;
    std::lock_guard<std::mutex> lock(port->mutex);
    return port->camera.get();
}

// The flash (a CamSim::SimFlash) of the camera behind port `index`, or null.
CAMSIM_EXPORT void* camsimClFlash(std::uint32_t index)
{
    auto* camera = static_cast<CamSim::Camera*>(camsimClCamera(index));
    return camera ? CamSim::flashOf(*camera).get() : nullptr;
}

// The EEPROM (a CamSim::SimEeprom) of the camera behind port `index`, or null.
CAMSIM_EXPORT void* camsimClEeprom(std::uint32_t index)
{
    SimPort* port = portAt(index);
    if (!port)
        return nullptr;
    std::lock_guard<std::mutex> lock(port->mutex);
    if (!port->camera)
        return nullptr;
    CamSim::SimEeprom* eeprom = nullptr;
    // The camera's per-protocol state is touched only under its lock.
    port->camera->updateFaults([&](CamSim::Faults&) { eeprom = &CamSim::eepromOf(*port->camera); });
    return eeprom;
}

// The rate the host set on port `index`; 0 while the port is closed.
CAMSIM_EXPORT std::int32_t camsimClHostBaudRate(std::uint32_t index)
{
    SimPort* port = portAt(index);
    if (!port)
        return 0;
    std::lock_guard<std::mutex> lock(port->mutex);
    return port->open ? port->hostBaudRate : 0;
}
