/*
 * Builds the fixtures for the EEPROM tests. RegisterPort passes port reads and writes straight to
 * the SimEeprom register window and can fail one access to a chosen address. SerialRig starts a
 * simulated camera behind a pseudo-terminal and opens the real SDI port on it. FamilyRig builds
 * one path or the other for a camera class, then the EEPROMAccess object, and clears traces last
 * so tests see only their own traffic. LogCapture replaces the process log with one that records
 * every message and puts the previous log back when destroyed; the remaining helpers build and
 * unpack page bytes, least significant byte first.
 */
#include "tests/quarn_common/test_eeprom_support.h"

#include "Common/common/general_exception.h"
#include "quarn_common/camera_port_sdi.h"
#include "quarn_common/quarn_constants.h"

#include <cstring>

namespace EepromTest {

RegisterPort::RegisterPort(CamSim::SimEeprom& eeprom, QuarnCommon::InterfaceType type)
    : eeprom(eeprom), type(type)
{
    portName = QStringLiteral("SimRegisters");
    modelName = QStringLiteral("Register model");
    serialNumber = QStringLiteral("00000001");
}

QuarnCommon::OutputFormatList RegisterPort::getOutputFormats()
{
    return std::make_shared<std::list<std::shared_ptr<QuarnCommon::OutputFormat>>>();
}

// The timeout is ignored. An armed failure is checked first, so a failing access never reaches the
// model. The message gives the address in uppercase hex, as in "0x80000008".
std::shared_ptr<Common::Buffer> RegisterPort::read(unsigned length, unsigned, unsigned address)
{
    auto buffer = std::make_shared<Common::Buffer>(length);
    if (failing(address) || !eeprom.readRegister(address, reinterpret_cast<uint8_t*>(buffer->data()), length))
        COMMON_THROW_UNLOGGED(QStringLiteral("GenTL: Failed to read %1 byte(s) at address 0x%2.")
                                  .arg(length)
                                  .arg(QString::number(address, 16).toUpper()));
    return buffer;
}

void RegisterPort::write(const char* data, unsigned length, unsigned address)
{
    if (failing(address) || !eeprom.writeRegister(address, reinterpret_cast<const uint8_t*>(data), length))
        COMMON_THROW_UNLOGGED(QStringLiteral("GenTL: Failed to write %1 byte(s) at address 0x%2.")
                                  .arg(length)
                                  .arg(QString::number(address, 16).toUpper()));
}

// The fault fires once: a matching address disarms it, so only the next access to that address
// fails. When nothing is armed, the empty optional equals no address.
bool RegisterPort::failing(unsigned address)
{
    if (failAddress != address)
        return false;
    failAddress.reset();
    return true;
}

// Only register access is modelled, so text commands always throw.
void RegisterPort::writeString(const QString&)
{
    COMMON_THROW_UNLOGGED(QStringLiteral("Function not supported"));
}

QuarnCommon::InterfaceType RegisterPort::getInterfaceType()
{
    return type;
}

void RegisterPort::flush() {}

// camera is declared before eeprom, so the camera exists when eeprom is bound to its EEPROM. The
// geometry is set before the pseudo-terminal starts serving the camera. Traces are cleared after
// the SDI port is opened, so its traffic stays out of the tests' traces.
SerialRig::SerialRig(unsigned pageCount, unsigned dwordsPerPage)
    : camera(std::make_shared<CamSim::Camera>()), eeprom(CamSim::eepromOf(*camera))
{
    eeprom.setGeometry(pageCount, dwordsPerPage);
    pty = std::make_unique<CamSim::PtyFrontEnd>(camera);
    port = std::make_shared<QuarnCommon::CameraPortSDI>(QString::fromStdString(pty->devicePath()));
    eeprom.clearTraces();
}

// This constructor neither sets the geometry nor clears traces; FamilyRig does both after
// construction.
SerialRig::SerialRig(const CamSim::Identity& identity)
    : camera(std::make_shared<CamSim::Camera>(identity)), eeprom(CamSim::eepromOf(*camera))
{
    pty = std::make_unique<CamSim::PtyFrontEnd>(camera);
    port = std::make_shared<QuarnCommon::CameraPortSDI>(QString::fromStdString(pty->devicePath()));
}

std::string modelOf(QuarnCommon::CameraClass cameraClass)
{
    using namespace QuarnCommon::Constants;
    // Each of the six classes returns a model name; any value outside them gets an empty string.
    switch (cameraClass) {
    case QuarnCommon::CameraClass::CameraLink:
        return kModelCameraLink2M;
    case QuarnCommon::CameraClass::Sdi:
        return kModelSdi2K;
    case QuarnCommon::CameraClass::Cxp:
        return kModelCxp2M;
    case QuarnCommon::CameraClass::CameraLink12M:
        return kModelCameraLink12M;
    case QuarnCommon::CameraClass::Cxp12M:
        return kModelCxp12M;
    case QuarnCommon::CameraClass::Sdi12M:
        return kModelSdi4K;
    }
    return {};
}

FamilyRig::FamilyRig(QuarnCommon::CameraClass cameraClass, bool registers, const std::string& hardware)
{
    // The three 12M classes use 1024 pages of 32 words, and the others use 256 pages of 8.
    const bool large = cameraClass == QuarnCommon::CameraClass::CameraLink12M ||
                       cameraClass == QuarnCommon::CameraClass::Cxp12M ||
                       cameraClass == QuarnCommon::CameraClass::Sdi12M;
    if (registers) {
        registerModel = std::make_unique<CamSim::SimEeprom>(large ? 1024 : 256, large ? 32 : 8);
        eeprom = registerModel.get();
        port = std::make_shared<RegisterPort>(*eeprom, QuarnCommon::InterfaceType::CoaXPress);
    } else {
        // The SDI port identifies SDI cameras only: the 2K or 4K model
        // stands in for every family of its geometry.
        CamSim::Identity identity;
        identity.model = modelOf(large ? QuarnCommon::CameraClass::Sdi12M : QuarnCommon::CameraClass::Sdi);
        identity.hardware = hardware;
        serial = std::make_unique<SerialRig>(identity);
        eeprom = &serial->eeprom;
        // The EEPROM takes the geometry of the 2K or 4K model before the access object is made.
        eeprom->setGeometryForModel(identity.model);
        port = serial->port;
    }
    access = QuarnCommon::EEPROMAccess::create(port, cameraClass, nullptr);
    // Drops the traffic from building the rig and the access object.
    eeprom->clearTraces();
}

struct LogCapture::Sink : Common::Log::Output
{
    // The mutex keeps a write from running while records() copies the records. The text and file
    // are copied into owned strings.
    void write(const Common::Log::Message& message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        records.push_back({message.level, message.file.c_str(), message.text.c_str()});
    }

    mutable std::mutex mutex;
    std::vector<Record> records;
};

// The current log is kept in previous before a new log holding only the sink is installed. The
// destructor reinstalls it, so nested captures undo in reverse order.
LogCapture::LogCapture() : sink(std::make_shared<Sink>()), previous(Common::Log::instance())
{
    auto log = std::make_shared<Common::Log>();
    log->addOutput(sink);
    Common::Log::setInstance(log);
}

LogCapture::~LogCapture()
{
    Common::Log::setInstance(previous);
}

// Returns a copy taken under the lock, so callers iterate without holding it.
std::vector<LogCapture::Record> LogCapture::records() const
{
    std::lock_guard<std::mutex> lock(sink->mutex);
    return sink->records;
}

bool LogCapture::anyTextContains(const std::string& part) const
{
    for (const Record& record : records())
        if (record.text.find(part) != std::string::npos)
            return true;
    return false;
}

// Only GeneralException is caught; any other exception passes through to the test.
std::string failureText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Common::GeneralException& e) {
        return e.message();
    }
    return "(no failure)";
}

std::vector<uint8_t> pageZero(size_t pageSize, uint32_t serial, uint8_t versionByte)
{
    auto page = patternBytes(pageSize, 4);
    for (int i = 0; i < 4; ++i)
        page[i] = uint8_t(serial >> (8 * i));
    // With 32-byte pages the version is byte 8; with any other size, such as 128-byte pages, it is
    // byte 4.
    page[pageSize == 32 ? 8 : 4] = versionByte;
    return page;
}

// Expects text no longer than size.
std::vector<uint8_t> textPage(const std::string& text, size_t size)
{
    std::vector<uint8_t> page(size, 0);
    std::copy(text.begin(), text.end(), page.begin());
    return page;
}

std::vector<uint8_t> bytesOf(const Common::Buffer& buffer)
{
    // data() is reached through a const_cast. The bytes are copied out, so the vector does not
    // alias the buffer.
    auto& b = const_cast<Common::Buffer&>(buffer);
    const auto* data = reinterpret_cast<const uint8_t*>(b.data());
    return std::vector<uint8_t>(data, data + b.size());
}

uint32_t wordOf(const std::vector<uint8_t>& bytes, size_t index)
{
    // at() throws std::out_of_range if the word runs past the end.
    return uint32_t(bytes.at(4 * index)) | uint32_t(bytes.at(4 * index + 1)) << 8 |
           uint32_t(bytes.at(4 * index + 2)) << 16 | uint32_t(bytes.at(4 * index + 3)) << 24;
}

std::shared_ptr<Common::Buffer> bufferOf(const std::vector<uint8_t>& bytes)
{
    auto buffer = std::make_shared<Common::Buffer>(bytes.size());
    // An empty vector gives a zero-length buffer and no copy.
    if (!bytes.empty())
        std::memcpy(buffer->data(), bytes.data(), bytes.size());
    return buffer;
}

std::vector<uint8_t> patternBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    // The seed is first multiplied into a starting state, then each byte is the top byte of a
    // linear congruential step. The same seed therefore always gives the same bytes, and each seed
    // starts from its own state.
    uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return bytes;
}

} // namespace EepromTest
