/*
 * Implements the SDI camera port over a Platform::SerialPort. The constructor opens the line,
 * wakes the command interpreter, asks for the model with "cam" and refuses anything that is no SDI
 * model, then reads serial number, version and status. The base's command exchange uses write and
 * readAnswer: read wants an exact byte count, while readAnswer takes bytes up to an ACK or NAK.
 * While the port is closed, reads end as time-outs and writes do nothing.
 */
#include "quarn_common/camera_port_sdi.h"

#include "Common/common/buffer.h"
#include "platform/serial_port.h"

#include <string>
#include <string_view>

namespace QuarnCommon {

CameraPortSDI::CameraPortSDI(const QString& portName)
    : serialPort(std::make_shared<Platform::SerialPort>(portName.toStdString()))
{
    this->portName = portName;
    // A port that cannot be opened shows up as the first read's time-out,
    // like a port on which no camera answers.
    serialPort->open();
    // Runs after serialPort and portName are set, since identifying the camera sends commands over
    // both.
    identifyCamera();
}

CameraPortSDI::~CameraPortSDI() = default;

void CameraPortSDI::identifyCamera()
{
    if (!wakeCommandInterpreter())
        fail(portName + QStringLiteral(" : Failed to reset port (probably because no camera is present)."));

    QString reply;
    // The whole reply, with its CRs removed, is taken as the model name.
    sendCommand(QStringLiteral("cam"), &reply, true);
    modelName = reply;
    if (!isSdiModel(modelName))
        fail(QStringLiteral("%1 : Ignoring %2 found on COM port.").arg(portName, modelName));

    readSerialNumberVersionAndStatus();
}

OutputFormatList CameraPortSDI::getOutputFormats()
{
    return std::make_shared<std::list<std::shared_ptr<OutputFormat>>>();
}

// Anything short of length fails, including 0 on a closed port. The address is not used on a
// serial line.
std::shared_ptr<Common::Buffer> CameraPortSDI::read(unsigned length, unsigned timeoutMs, unsigned /*address*/)
{
    std::shared_ptr<Common::Buffer> buffer = Common::Buffer::create(length);
    std::string error;
    const std::size_t received =
        serialPort->isOpen() ? serialPort->read(buffer->data(), length, timeoutMs, &error) : 0;
    if (received == length)
        return buffer;
    failRead(error, timeoutMs);
}

std::size_t CameraPortSDI::readAnswer(char* data, std::size_t capacity, unsigned timeoutMs)
{
    // Either byte ends an answer; an empty error after nothing arrived means a time-out.
    static constexpr char kAnswerEnds[] = {kACK, kNAK};
    std::string error;
    const std::size_t received =
        serialPort->isOpen()
            ? serialPort->readUpTo(data, capacity, std::string_view(kAnswerEnds, sizeof kAnswerEnds),
                                   timeoutMs, &error)
            : 0;
    if (received > 0)
        return received;
    failRead(error, timeoutMs);
}

void CameraPortSDI::failRead(const std::string& error, unsigned timeoutMs)
{
    // A line error takes precedence over the time-out text.
    if (!error.empty())
        fail(QStringLiteral("%1 : Serial port failure: %2").arg(portName, QString::fromStdString(error)));
    fail(QStringLiteral("%1 : Timeout waiting for camera to respond (%2ms)").arg(portName).arg(timeoutMs));
}

void CameraPortSDI::write(const char* data, unsigned length, unsigned /*address*/)
{
    std::string error;
    if (!serialPort->isOpen() || length == 0)
        return;
    if (!serialPort->write(data, length, &error))
        fail(QStringLiteral("%1 : Serial port failure: %2").arg(portName, QString::fromStdString(error)));
}

void CameraPortSDI::writeString(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    write(bytes.constData(), static_cast<unsigned>(bytes.size()), 0);
}

InterfaceType CameraPortSDI::getInterfaceType()
{
    return InterfaceType::Com;
}

void CameraPortSDI::setBaudRate(int baudRate)
{
    std::string error;
    if (!serialPort->setBaudRate(baudRate, &error))
        fail(QStringLiteral("%1 : Serial port failure: %2").arg(portName, QString::fromStdString(error)));
    // rateChanged is reached only after the new rate took effect, because a failed set throws
    // first.
    line.rateChanged();
}

void CameraPortSDI::flush()
{
    serialPort->flush();
}

void CameraPortSDI::discardReceived()
{
    serialPort->discardInput();
}

} // namespace QuarnCommon
