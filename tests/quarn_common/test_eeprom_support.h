#pragma once

#include "Common/common/buffer.h"
#include "Common/common/log.h"
#include "quarn_common/camera_port.h"
#include "quarn_common/eeprom_access.h"
#include "tests/sim/sim_camera.h"
#include "tests/sim/sim_eeprom.h"
#include "tests/sim/sim_pty.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace EepromTest {

// A camera port whose registers are the simulated camera's EEPROM register
// window, in process: the CoaXPress EEPROM path's own port calls (`read`,
// `write`, `getInterfaceType`) with nothing between them and the model.
class RegisterPort : public QuarnCommon::CameraPort
{
public:
    RegisterPort(CamSim::SimEeprom& eeprom, QuarnCommon::InterfaceType type);

    QuarnCommon::OutputFormatList getOutputFormats() override;
    std::shared_ptr<Common::Buffer> read(unsigned length, unsigned timeoutMs, unsigned address) override;
    void write(const char* data, unsigned length, unsigned address) override;
    void writeString(const QString& text) override;
    QuarnCommon::InterfaceType getInterfaceType() override;
    void flush() override;

    // The next access to this register fails as a refused GenTL transfer does.
    void failNextAccessTo(uint32_t address) { failAddress = address; }

private:
    bool failing(unsigned address);
    std::optional<uint32_t> failAddress;
    CamSim::SimEeprom& eeprom;
    QuarnCommon::InterfaceType type;
};

// A simulated camera with an EEPROM of the given geometry on a
// pseudo-terminal, opened and identified by the real SDI port.
struct SerialRig
{
    SerialRig(unsigned pageCount, unsigned dwordsPerPage);
    // A camera of this identity whose EEPROM takes its model's geometry.
    explicit SerialRig(const CamSim::Identity& identity);

    std::shared_ptr<CamSim::Camera> camera;
    CamSim::SimEeprom& eeprom;
    std::unique_ptr<CamSim::PtyFrontEnd> pty;
    QuarnCommon::CameraPort::Handle port;
};

// A model name of each camera class, for cameras made with their identity.
std::string modelOf(QuarnCommon::CameraClass cameraClass);

// One family's access object over the real SDI port on a pseudo-terminal (an
// SDI camera of the family's geometry and the given hardware version), or over the
// CoaXPress register path. The EEPROM has the family's geometry from the start.
struct FamilyRig
{
    FamilyRig(QuarnCommon::CameraClass cameraClass, bool registers, const std::string& hardware = "1");

    std::unique_ptr<SerialRig> serial;
    std::unique_ptr<CamSim::SimEeprom> registerModel;
    CamSim::SimEeprom* eeprom = nullptr;
    QuarnCommon::CameraPort::Handle port;
    std::shared_ptr<QuarnCommon::EEPROMAccess> access;
};

// Collects every log record while it is installed as the process log.
class LogCapture
{
public:
    struct Record
    {
        int level;
        std::string file;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    std::vector<Record> records() const;
    bool anyTextContains(const std::string& part) const;

private:
    struct Sink;
    std::shared_ptr<Sink> sink;
    std::shared_ptr<Common::Log> previous;
};

// The text of the GeneralException that `action` throws, or "(no failure)".
std::string failureText(const std::function<void()>& action);

// Page 0 with the serial number in word 0 and the layout version byte (byte 8
// of an 8-word page, byte 4 of a 32-word page) set; the rest a pattern.
std::vector<uint8_t> pageZero(size_t pageSize, uint32_t serial, uint8_t versionByte);
// The text from byte 0, zero bytes after it.
std::vector<uint8_t> textPage(const std::string& text, size_t size);

std::vector<uint8_t> bytesOf(const Common::Buffer& buffer);
// Word `index` of page bytes: least significant byte first.
uint32_t wordOf(const std::vector<uint8_t>& bytes, size_t index);
std::shared_ptr<Common::Buffer> bufferOf(const std::vector<uint8_t>& bytes);
// Bytes that differ from page to page and word to word, so a misplaced word shows.
std::vector<uint8_t> patternBytes(size_t size, uint32_t seed);

} // namespace EepromTest
