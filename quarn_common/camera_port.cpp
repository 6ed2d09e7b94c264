/*
 * Runs the camera's command line for one port: each command, wake-up or flash exchange goes
 * through a CameraLine::Exchange, which holds the line's lock, settles answers still owed, sends,
 * and is told when its own answer has ended. Answers are read byte by byte until ACK or NAK within
 * a byte budget, with a long wait for the first byte that depends on the command and a short wait
 * for each later one. NAK becomes a thrown failure whose text isRejection() recognises later.
 * Identification reads the serial number, firmware version and error status in that order and logs
 * each error bit that is set.
 */
#include "quarn_common/camera_port.h"

#include "Common/common/buffer.h"
#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "quarn_common/eeprom_access.h"

#include <algorithm>
#include <array>
#include <utility>

namespace QuarnCommon {

namespace {

struct TimeoutRule
{
    const char* mnemonic;
    unsigned timeoutMs;
};

// Commands the camera needs long for before its first reply byte.
constexpr std::array<TimeoutRule, 15> kSlowCommands{{
    {"clf", 20000},
    {"cxf", 20000},
    {"fac", 20000},
    {"lod", 20000},
    {"swd", 20000},
    {"syn", 20000},
    {"sys", 20000},
    {"fpc", 50000},
    {"rst", 50000},
    {"vid", 50000},
    {"iso", 50000},
    {"fps", 5000},
    {"sfp", 5000},
    {"syd", 250},
    {"ser", 250},
}};
constexpr unsigned kDefaultTimeoutMs = 2000;

constexpr unsigned kSyncAttempts = 10;
// Answer bytes taken from the transport at a time: a settings query is
// answered with a few hundred.
constexpr std::size_t kAnswerChunk = 256;

// What the port names a command the camera answered with NAK by.
const char* const kRejectedCommand = " : Camera rejected command \"";

struct ErrorBit
{
    std::uint32_t bit;
    const char* text;
};

// Bit 0x10 has no entry, so a status with only that bit set logs nothing.
constexpr std::array<ErrorBit, 7> kErrorBits{{
    {0x01, "Timeout waiting for lock from SI chip. Please report this error to Norvale."},
    {0x02, "Error reading back from sensor SPI bus. Please report this error to Norvale."},
    {0x04, "Error or timeout calibrating the sensor interface. Please report this error to Norvale."},
    {0x08, "Error reading or writing EEPROM. Please report this error to Norvale."},
    {0x20, "Calibration data match failure. Please report this error to Norvale."},
    {0x40, "Calibration bitslip failure. Please report this error to Norvale."},
    {0x80, "Calibration clock recovery failure. Please report this error to Norvale."},
}};

} // namespace

QString interfaceTypeName(InterfaceType type)
{
    switch (type) {
    case InterfaceType::CameraLink:
        return QStringLiteral("Camera Link");
    case InterfaceType::Com:
        return QStringLiteral("COM");
    case InterfaceType::CoaXPress:
        return QStringLiteral("CoaXPress");
    }
    return QString();
}

CameraPort::CameraPort() : line(*this) {}

CameraPort::~CameraPort() = default;

void CameraPort::fail(const QString& text)
{
    // Throws and does not return, so a caller's code after fail() runs only when nothing failed.
    COMMON_THROW_UNLOGGED(text);
}

void CameraPort::failRejected(const QString& shown) const
{
    fail(portName + QLatin1String(kRejectedCommand) + shown + QLatin1Char('"'));
}

bool CameraPort::isRejection(const Common::GeneralException& failure)
{
    // True only for a failure with code 1 whose message contains the same marker that
    // failRejected() writes.
    return failure.code() == 1 &&
           QString::fromUtf8(failure.message()).contains(QLatin1String(kRejectedCommand));
}

bool CameraPort::reservedQuery()
{
    return false;
}

void CameraPort::reservedAction() {}

void CameraPort::discardReceived() {}

bool CameraPort::wakeCommandInterpreter()
{
    // Only what arrived before the exchange is stale. A camera may answer a
    // bare CR with several bytes (an echoed CR LF, then ACK); the following
    // attempts read the rest of that answer one byte at a time.
    Exchange exchange(line, kSyncTimeoutMs, QString());
    for (unsigned attempt = 1; attempt <= kSyncAttempts; ++attempt) {
        flush();
        exchange.send(QStringLiteral("\r"));
        // Waits for one byte per attempt; any byte other than ACK or NAK, such as an echoed CR or
        // LF, only leads to the next attempt.
        const char byte = static_cast<char>(*read(1, kSyncTimeoutMs, 0)->data());
        if (byte == kACK || byte == kNAK) {
            // Each attempt after the first sent one more CR, whose answer
            // may still be on its way.
            exchange.answered(attempt - 1);
            return true;
        }
    }
    exchange.answered();
    return false;
}

bool CameraPort::synchronize()
{
    // Returns true or throws; callers never see false.
    if (!wakeCommandInterpreter())
        fail(portName + QStringLiteral(" : No camera found"));
    return true;
}

bool CameraPort::answersAsItselfAt(int baudRate, unsigned waitMs)
{
    return line.answersAsItselfAt(baudRate, waitMs);
}

void CameraPort::sendUnsettled(const QString& command, unsigned waitMs)
{
    line.sendUnsettled(command, waitMs);
}

bool CameraPort::sendCommand(const QString& command, QString* reply, bool dropCR)
{
    return exchangeCommand(command, reply, dropCR, true);
}

bool CameraPort::takeLineBack(const QString& command)
{
    return exchangeCommand(command, nullptr, true, false);
}

bool CameraPort::exchangeCommand(const QString& command, QString* reply, bool dropCR, bool settleFirst)
{
    if (reply)
        reply->clear();
    const unsigned timeoutMs = commandTimeout(command);
    // Building the Exchange settles the line before the flush and the send, so answers owed
    // earlier are read off rather than flushed away unseen.
    Exchange exchange(line, timeoutMs, command, QString(), settleFirst);
    flush();
    exchange.send(command + QLatin1Char(kCR));
    const char end = readAnswerToEnd(reply, dropCR, timeoutMs, command);
    // Marked as answered before the NAK check, so a rejected command is not owed; if
    // readAnswerToEnd throws, answered() is never called and the command stays owed.
    exchange.answered();
    if (end == kNAK)
        failRejected(command);
    return true;
}

char CameraPort::readAnswerToEnd(QString* reply, bool dropCR, unsigned timeoutMs, const QString& command)
{
    std::size_t budget = kMaxAnswerBytes;
    bool textCame = false;
    const char end = readAnswerWithin(reply, dropCR, timeoutMs, budget, textCame);
    // A zero end means the budget ran out before any ACK or NAK; a time-out is not reported here,
    // since reading a byte that never comes throws inside read().
    if (end == 0) {
        fail(QStringLiteral("%1 : Answer to command \"%2\" exceeds %3 bytes without acknowledgement")
                 .arg(portName, command)
                 .arg(kMaxAnswerBytes));
    }
    return end;
}

char CameraPort::readAnswerWithin(QString* reply, bool dropCR, unsigned timeoutMs, std::size_t& budget,
                                  bool& textCame)
{
    textCame = false;
    char bytes[kAnswerChunk];
    while (budget > 0) {
        // Never past the bound: bytes beyond it stay unread, as the end of an
        // answer and what follows it do.
        const std::size_t count = readAnswer(bytes, std::min(sizeof bytes, budget), timeoutMs);
        for (std::size_t i = 0; i < count; ++i) {
            --budget;
            const char byte = bytes[i];
            if (byte == kNAK || byte == kACK)
                return byte;
            // Zero bytes use up the budget but are neither text nor part of the reply, and they
            // keep the long first-byte wait in force.
            if (byte == 0)
                continue;
            textCame = true;
            // After the first text byte, every later byte gets only the short time-out.
            timeoutMs = kNextByteTimeoutMs;
            // With dropCR, a reply "12\r" followed by ACK comes back as "12".
            if (reply && !(dropCR && byte == kCR))
                reply->append(QChar::fromLatin1(byte));
        }
    }
    return 0;
}

std::size_t CameraPort::readAnswer(char* data, std::size_t /*capacity*/, unsigned timeoutMs)
{
    *data = static_cast<char>(*read(1, timeoutMs, 0)->data());
    return 1;
}

unsigned CameraPort::commandTimeout(const QString& command)
{
    // For example, "fpc 3" gives "fpc" and waits 50000 ms; "abc" is not listed and gets the
    // default of 2000 ms.
    const QString first = command.section(QLatin1Char(' '), 0, 0);
    for (const TimeoutRule& rule : kSlowCommands) {
        if (first == QLatin1String(rule.mnemonic))
            return rule.timeoutMs;
    }
    return kDefaultTimeoutMs;
}

void CameraPort::logRecord(int level, const QString& text)
{
    COMMON_LOG(level, text);
}

void CameraPort::readSerialNumberVersionAndStatus()
{
    QString reply;
    sendCommand(QStringLiteral("ser"), &reply, true);
    // Kept in upper case, the form a "ser" question is matched against.
    serialNumber = reply.toUpper();
    sendCommand(QStringLiteral("ver"), &reply, true);
    bool ok = false;
    // The version is read as hexadecimal: "1A" gives 26, and a reply that cannot be parsed gives
    // 0.
    const unsigned version = reply.toUInt(&ok, 16);
    firmwareVersion = ok ? version : 0;
    readErrorStatus();
    logErrorStatus();
}

void CameraPort::readErrorStatus()
{
    QString reply;
    try {
        sendCommand(QStringLiteral("err"), &reply, true);
    } catch (const Common::GeneralException&) {
        // A camera that cannot tell its status keeps the last word read; the
        // caller goes on with identification either way.
        return;
    }
    bool ok = false;
    const unsigned value = reply.toUInt(&ok, 16);
    // A reply that cannot be parsed as hexadecimal stores 0, which logErrorStatus() then treats as
    // no bits set.
    errorStatus = ok ? value : 0;
}

void CameraPort::logErrorStatus() const
{
    const std::uint32_t status = errorStatus;
    // A status never read logs nothing, whatever bits the marker value holds.
    if (status == kErrorStatusUnread)
        return;
    for (const ErrorBit& error : kErrorBits) {
        if (status & error.bit) {
            COMMON_LOG(7,
                       QStringLiteral("%1 %2: %3").arg(modelName, serialNumber, QLatin1String(error.text)));
        }
    }
}

QString CameraPort::getDescription()
{
    return modelName + QLatin1Char(' ') + serialNumber;
}

void CameraPort::setBaudRate(int /*baudRate*/) {}

void CameraPort::setAcquisitionEnabled(bool /*enable*/) {}

CameraClass CameraPort::getCameraClass() const
{
    return QuarnCommon::getCameraClass(modelName);
}

int CameraPort::getModelId() const
{
    return QuarnCommon::getModelId(modelName, serialNumber, firmwareVersion);
}

void CameraPort::readBadPixelMap(std::vector<PixelCoordinate>& map)
{
    // Needs a shared owner of this port, since shared_from_this() requires one; the EEPROM access
    // is made new for each call.
    const Handle self = shared_from_this();
    EEPROMAccess::create(self, getCameraClass(), nullptr)->readBadPixelMap(map);
}

void CameraPort::writeBadPixelMap(const std::vector<PixelCoordinate>& map)
{
    const Handle self = shared_from_this();
    EEPROMAccess::create(self, getCameraClass(), nullptr)->writeBadPixelMap(map, nullptr, nullptr);
}

} // namespace QuarnCommon
