#pragma once

// The camera port of an SDI camera on an RS-232 port. SDI discovery makes one
// per serial port it tries; the constructor opens the port, wakes the
// camera's command interpreter and identifies the camera, or throws and
// leaves nothing open. The command exchange is the base's; this class gives
// it the byte operations over a Platform::SerialPort.

#include "quarn_common/camera_port.h"

#include <cstddef>
#include <memory>
#include <string>

namespace Platform {
class SerialPort;
}

namespace QuarnCommon {

class CameraPortSDI : public CameraPort
{
public:
    explicit CameraPortSDI(const QString& portName);
    ~CameraPortSDI() override;

    OutputFormatList getOutputFormats() override;
    std::shared_ptr<Common::Buffer> read(unsigned length, unsigned timeoutMs, unsigned address) override;
    void write(const char* data, unsigned length, unsigned address) override;
    void writeString(const QString& text) override;
    InterfaceType getInterfaceType() override;
    void setBaudRate(int baudRate) override;
    void flush() override;
    void discardReceived() override;

protected:
    std::size_t readAnswer(char* data, std::size_t capacity, unsigned timeoutMs) override;

private:
    void identifyCamera();
    // Fails as a read that got too few bytes: the line's failure, or the
    // time-out.
    [[noreturn]] void failRead(const std::string& error, unsigned timeoutMs);

    std::shared_ptr<Platform::SerialPort> serialPort;
};

} // namespace QuarnCommon
