#pragma once

// The camera port of a camera behind a frame grabber's Camera Link serial
// port, reached through the Camera Link serial interface. Camera Link
// discovery makes one per port index it tries: the constructor opens the port,
// finds the rate at which the camera answers by trying the rates both sides
// allow in ascending order, identifies the camera and then moves camera and
// port to the highest of those rates, or throws and leaves the port closed.
// The command exchange is the base's.
//
// Threads: as every camera port; the serial reference and the rate are fixed
// once constructed, `lastError` and its text are written by whichever thread
// last failed a call (they only feed that thread's failure text).

#include "quarn_common/camera_port.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace QuarnCommon {

// One baud rate both port and camera know: the rate, the Camera Link
// interface's flag for it and the camera's "sbd" argument that selects it.
struct BaudRateEntry
{
    std::int32_t baudRate = 0;
    std::int32_t clBaudRateFlag = 0;
    std::int32_t cameraBaudIndex = -1;
};

class CameraPortCL : public CameraPort
{
public:
    static constexpr unsigned kTextSize = 1024;

    // Opens port `portIndex` and finds its camera at a rate up to maxBaudRate.
    CameraPortCL(unsigned portIndex, unsigned maxBaudRate);
    ~CameraPortCL() override;

    // The display name of a port before it is opened: manufacturer and port
    // id, or "Camera Link Port <index>" when the interface cannot tell.
    static QString portName(unsigned portIndex);

    OutputFormatList getOutputFormats() override;
    std::shared_ptr<Common::Buffer> read(unsigned length, unsigned timeoutMs, unsigned address) override;
    void write(const char* data, unsigned length, unsigned address) override;
    void writeString(const QString& text) override;
    InterfaceType getInterfaceType() override;
    // The interface's flush drops the bytes received and not yet read.
    void flush() override;
    void discardReceived() override;

    void close();
    QString errorText();

    BaudRateEntry getCurrentBaudRate() const { return currentBaudRate; }
    const std::vector<BaudRateEntry>& getBaudRates() const { return baudRates; }

private:
    void open(unsigned maxBaudRate);
    void findCamera();
    void identifyCamera();
    void setHighestBaudRate();
    // The failure of a call that set lastError: `text`, then the error text.
    [[noreturn]] void failWithErrorText(const QString& text);
    // Notes `count` bytes handed to the port for sending.
    void noteSent(unsigned count);

    void* serialRef = nullptr;
    unsigned portIndex = 0;
    char manufacturer[kTextSize] = {};
    char portId[kTextSize] = {};
    std::vector<BaudRateEntry> baudRates;
    BaudRateEntry currentBaudRate;
    std::int32_t lastError = 0;
    char lastErrorText[kTextSize] = {};
    // The rate the port sends at (0 before one is set), and when (steady
    // clock, nanoseconds) the bytes handed to it have all gone out: no answer
    // to them can come sooner, so a read need not poll before then.
    int lineBaudRate = 0;
    std::atomic<std::int64_t> lineFreeAt{0};
};

} // namespace QuarnCommon
