#include "quarn_common/camera_port_cl.h"

#include "Common/common/buffer.h"
#include "Common/common/general_exception.h"
#include "Common/common/timestamp.h"
#include "platform/cl_serial.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>

namespace QuarnCommon {

namespace {

// The rates the cameras know, ascending.
constexpr std::array<BaudRateEntry, 3> kCameraBaudRates{{
    {9600, static_cast<std::int32_t>(Platform::kClBaudRate9600), 0},
    {115200, static_cast<std::int32_t>(Platform::kClBaudRate115200), 1},
    {460800, static_cast<std::int32_t>(Platform::kClBaudRate460800), 2},
}};

constexpr std::uint32_t kReadTimeoutMs = 100;
constexpr std::uint32_t kWriteTimeoutMs = 5000;

// Pauses between two polls of a port that has too few bytes: short at first,
// so an answer on its way is taken at once, then growing, so that many ports
// waiting together leave the processor to others.
constexpr std::chrono::microseconds kFirstPollPause{20};
constexpr std::chrono::microseconds kLongestPollPause{1000};

// Start, 8 data bits and stop bit: the line time of a byte.
constexpr std::int64_t kBitsPerByte = 10;

std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

} // namespace

CameraPortCL::CameraPortCL(unsigned portIndex, unsigned maxBaudRate) : portIndex(portIndex)
{
    open(maxBaudRate);
}

CameraPortCL::~CameraPortCL()
{
    close();
}

QString CameraPortCL::portName(unsigned portIndex)
{
    char manufacturer[kTextSize] = {};
    char portId[kTextSize] = {};
    std::uint32_t nameBytes = kTextSize;
    std::uint32_t idBytes = kTextSize;
    std::uint32_t version = 0;
    if (Platform::clGetPortInfo(portIndex, manufacturer, &nameBytes, portId, &idBytes, &version) !=
        Platform::kClErrNoErr) {
        return QStringLiteral("Camera Link Port %1").arg(portIndex);
    }
    return latin1(Platform::terminatedText(manufacturer, kTextSize)) + QLatin1Char(' ') +
           latin1(Platform::terminatedText(portId, kTextSize));
}

void CameraPortCL::open(unsigned maxBaudRate)
{
    std::uint32_t nameBytes = kTextSize;
    std::uint32_t idBytes = kTextSize;
    std::uint32_t version = 0;
    lastError = Platform::clGetPortInfo(portIndex, manufacturer, &nameBytes, portId, &idBytes, &version);
    // Both names are read, and the manufacturer passed back to the interface,
    // only as far as our own zero byte at their ends.
    Platform::terminatedText(manufacturer, kTextSize);
    Platform::terminatedText(portId, kTextSize);
    if (lastError != Platform::kClErrNoErr)
        fail(QStringLiteral("Port%1 Failed to get information for port. ").arg(portIndex + 1) + errorText());
    CameraPort::portName = latin1(manufacturer) + QLatin1Char(' ') + latin1(portId);

    if (version < Platform::kClVersion1_1) {
        fail(CameraPort::portName +
             QStringLiteral(" : Obsolete Camera Link version. This utility requires version 1.1 or later"));
    }

    Platform::ClSerialRef reference = nullptr;
    lastError = Platform::clSerialInit(portIndex, &reference);
    // A reference given together with a failure is not ours to close.
    if (lastError != Platform::kClErrNoErr || !reference)
        failWithErrorText(QStringLiteral(" : Failed to open port. "));
    serialRef = reference;

    try {
        std::uint32_t rates = 0;
        lastError = Platform::clGetSupportedBaudRates(serialRef, &rates);
        if (lastError != Platform::kClErrNoErr)
            failWithErrorText(QStringLiteral(" : Failed to get supported baud rates for port. "));
        for (const BaudRateEntry& entry : kCameraBaudRates) {
            if (maxBaudRate >= static_cast<unsigned>(entry.baudRate) &&
                (rates & static_cast<std::uint32_t>(entry.clBaudRateFlag)))
                baudRates.push_back(entry);
        }
        if (baudRates.empty()) {
            fail(CameraPort::portName +
                 QStringLiteral(
                     " : Port does not support any of the camera baud rates (9600, 115200, 460800)"));
        }
        findCamera();
        setHighestBaudRate();
    } catch (...) {
        close();
        throw;
    }
}

void CameraPortCL::findCamera()
{
    for (const BaudRateEntry& entry : baudRates) {
        try {
            lastError = Platform::clSetBaudRate(serialRef, static_cast<std::uint32_t>(entry.clBaudRateFlag));
            if (lastError != Platform::kClErrNoErr)
                failWithErrorText(QStringLiteral(" : Couldn't set baud rate to %1. ").arg(entry.baudRate));
            lineBaudRate = entry.baudRate;
            // Nothing is known of a camera until it answers at this rate, and
            // what a wake-up at another rate left owed can never be read here.
            modelName.clear();
            serialNumber.clear();
            line.rateChanged();
            synchronize();
            identifyCamera();
        } catch (const Common::GeneralException&) {
            // No camera at this rate (or it did not answer as one): the next
            // rate may be the camera's.
            continue;
        }
        currentBaudRate = entry;
        logRecord(5, QStringLiteral("Found camera \"%1\" on Camera Link port \"%2\" at %3 baud.")
                         .arg(getDescription(), CameraPort::portName)
                         .arg(entry.baudRate));
        return;
    }
    fail(CameraPort::portName + QStringLiteral(" : No camera detected"));
}

void CameraPortCL::identifyCamera()
{
    QString reply;
    sendCommand(QStringLiteral("cam"), &reply, true);
    modelName = reply;
    // Any model: the port leaves the choice of cameras to its users.
    readSerialNumberVersionAndStatus();
}

void CameraPortCL::setHighestBaudRate()
{
    const BaudRateEntry highest = baudRates.back();
    if (highest.baudRate == currentBaudRate.baudRate)
        return;
    // The camera acknowledges at the old rate and then listens at the new one.
    sendCommand(QStringLiteral("sbd %1").arg(highest.cameraBaudIndex), nullptr, true);
    lastError = Platform::clSetBaudRate(serialRef, static_cast<std::uint32_t>(highest.clBaudRateFlag));
    if (lastError != Platform::kClErrNoErr)
        failWithErrorText(QStringLiteral(" : Can't set port baud rate to%1. ").arg(highest.baudRate));
    lineBaudRate = highest.baudRate;
    line.rateChanged();
    currentBaudRate = highest;
    logRecord(5, QStringLiteral("Setting baud rate on Camera Link port \"%1\" to %2 baud.")
                     .arg(CameraPort::portName)
                     .arg(highest.baudRate));
}

void CameraPortCL::close()
{
    if (serialRef)
        Platform::clSerialClose(serialRef);
    serialRef = nullptr;
}

QString CameraPortCL::errorText()
{
    std::uint32_t size = kTextSize;
    Platform::clGetErrorText(manufacturer, lastError, lastErrorText, &size);
    return latin1(Platform::terminatedText(lastErrorText, kTextSize));
}

void CameraPortCL::failWithErrorText(const QString& text)
{
    fail(CameraPort::portName + text + errorText());
}

OutputFormatList CameraPortCL::getOutputFormats()
{
    auto formats = std::make_shared<std::list<std::shared_ptr<OutputFormat>>>();
    const auto add = [&](int bitDepth, int taps, int second) {
        formats->push_back(
            std::make_shared<OutputFormat>(bitDepth, OutputFormat::CameraLinkTaps(taps, second)));
    };
    for (const int taps : {2, 3, 4, 8, 10})
        add(8, taps, 1);
    for (const int taps : {2, 4, 8})
        add(10, taps, 1);
    if (is12MFamilyModel(modelName)) {
        add(8, 8, 2);
        add(8, 10, 2);
        add(10, 8, 2);
    }
    return formats;
}

std::shared_ptr<Common::Buffer> CameraPortCL::read(unsigned length, unsigned timeoutMs, unsigned /*address*/)
{
    Common::Stopwatch stopwatch;
    std::chrono::microseconds pause = kFirstPollPause;
    for (;;) {
        std::uint32_t available = 0;
        std::int32_t status = Platform::clGetNumBytesAvail(serialRef, &available);
        if (status != Platform::kClErrNoErr)
            fail(CameraPort::portName + QStringLiteral(" : Read failed. Error code:%1").arg(status));
        if (available >= length) {
            std::shared_ptr<Common::Buffer> buffer = Common::Buffer::create(length);
            std::uint32_t count = length;
            status = Platform::clSerialRead(serialRef, reinterpret_cast<char*>(buffer->data()), &count,
                                            kReadTimeoutMs);
            if (status != Platform::kClErrNoErr)
                fail(CameraPort::portName + QStringLiteral(" : Read failed. Error code:%1").arg(status));
            if (count != length)
                fail(CameraPort::portName + QStringLiteral(" : Read failed. Incorrect number of bytes read"));
            return buffer;
        }
        const double elapsedMs = stopwatch.elapsedMilliseconds();
        if (elapsedMs > timeoutMs)
            fail(CameraPort::portName + QStringLiteral(" : Read failed. Insufficient data."));
        // Never sleep past the time-out by more than a poll's pause.
        const auto left =
            std::chrono::microseconds(static_cast<long long>((timeoutMs - elapsedMs) * 1000.0) + 1);
        // While what was last written is still going out, no answer to it can
        // come: one sleep until the line is free (polling through a page's
        // line time woke the thread a dozen times for nothing). The pauses
        // then go on as if they had doubled through that sleep: an answer not
        // there when the line is free is one the camera is working on.
        const auto sending = std::chrono::microseconds((lineFreeAt.load() - steadyNanoseconds()) / 1000);
        if (sending > pause) {
            pause = std::min(sending, kLongestPollPause);
            std::this_thread::sleep_for(std::min(sending, left));
            continue;
        }
        std::this_thread::sleep_for(std::min(pause, left));
        pause = std::min(pause * 2, kLongestPollPause);
    }
}

void CameraPortCL::write(const char* data, unsigned length, unsigned /*address*/)
{
    if (length == 0)
        length = static_cast<unsigned>(std::strlen(data));
    const char* next = data;
    unsigned left = length;
    while (left > 0) {
        std::uint32_t count = left;
        const std::int32_t status =
            Platform::clSerialWrite(serialRef, const_cast<char*>(next), &count, kWriteTimeoutMs);
        if (status != Platform::kClErrNoErr)
            fail(CameraPort::portName + QStringLiteral(" : Write failed (%1)").arg(status));
        // A write that takes nothing would be repeated for ever, and a count
        // beyond what was given would run past the caller's data.
        if (count == 0)
            fail(CameraPort::portName + QStringLiteral(" : Write failed (no byte of %1 written)").arg(left));
        if (count > left) {
            fail(CameraPort::portName +
                 QStringLiteral(" : Write failed (%1 bytes reported written of %2)").arg(count).arg(left));
        }
        next += count;
        left -= count;
    }
    noteSent(length);
}

void CameraPortCL::noteSent(unsigned count)
{
    if (lineBaudRate <= 0)
        return;
    const std::int64_t now = steadyNanoseconds();
    const std::int64_t lineTime = std::int64_t(count) * kBitsPerByte * 1000000000 / lineBaudRate;
    // Bytes handed over while earlier ones are still going out wait for them.
    lineFreeAt.store(std::max(lineFreeAt.load(), now) + lineTime);
}

void CameraPortCL::writeString(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    write(bytes.constData(), static_cast<unsigned>(bytes.size()), 0);
}

InterfaceType CameraPortCL::getInterfaceType()
{
    return InterfaceType::CameraLink;
}

void CameraPortCL::flush()
{
    lastError = Platform::clFlushPort(serialRef);
    if (lastError != Platform::kClErrNoErr)
        failWithErrorText(QStringLiteral(" : Failed to flush port. "));
}

void CameraPortCL::discardReceived()
{
    flush();
}

} // namespace QuarnCommon
