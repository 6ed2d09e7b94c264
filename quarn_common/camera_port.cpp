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
constexpr unsigned kSyncTimeoutMs = 500;
// Bound on the bytes read after a wake-up: ten answers to a bare CR are a
// few bytes each.
constexpr unsigned kMaxOwedBytes = 1024;
// Answer bytes taken from the transport at a time: a settings query is
// answered with a few hundred.
constexpr std::size_t kAnswerChunk = 256;
// Answers a resynchronisation reads before the one it asked for: the owed
// one, the bare CR's, and a few more from a camera that answered two late;
// also the most answers counted as owed, so that a camera that answers
// nothing is not waited for ever longer.
constexpr unsigned kMaxResyncAnswers = 8;
// Longest part of an unexpected answer that a failure text shows.
constexpr int kMaxShownAnswer = 32;

// What the port names a command the camera answered with NAK by.
const char* const kRejectedCommand = " : Camera rejected command \"";

struct ErrorBit
{
    std::uint32_t bit;
    const char* text;
};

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

CameraPort::CameraPort() = default;

CameraPort::~CameraPort() = default;

void CameraPort::fail(const QString& text)
{
    COMMON_THROW_UNLOGGED(text);
}

void CameraPort::failRejected(const QString& shown) const
{
    fail(portName + QLatin1String(kRejectedCommand) + shown + QLatin1Char('"'));
}

bool CameraPort::isRejection(const Common::GeneralException& failure)
{
    return failure.code() == 1 &&
           QString::fromUtf8(failure.message()).contains(QLatin1String(kRejectedCommand));
}

bool CameraPort::reservedQuery()
{
    return false;
}

void CameraPort::reservedAction() {}

void CameraPort::discardReceived() {}

CameraPort::Exchange::Exchange(CameraPort& port, unsigned timeoutMs, bool settleFirst)
    : port(port), locker(port.mutex), timeoutMs(timeoutMs)
{
    if (settleFirst)
        port.settleOwedAnswer(timeoutMs);
    else
        port.discardReceived();
}

CameraPort::Exchange::~Exchange()
{
    if (done) {
        port.owed = OwedAnswer();
        port.owed.crAnswers = extraCrAnswers;
    } else {
        // Added to what is still owed from before: an exchange that did not
        // settle first (takeLineBack) leaves it as it was.
        port.owed = OwedAnswer{0, std::min(port.owed.answers + 1, kMaxResyncAnswers), timeoutMs};
    }
}

void CameraPort::Exchange::send(const char* data, unsigned length)
{
    try {
        port.write(data, length, 0);
    } catch (const Common::GeneralException&) {
        done = true;
        throw;
    }
}

void CameraPort::Exchange::send(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    send(bytes.constData(), static_cast<unsigned>(bytes.size()));
}

void CameraPort::Exchange::answered(unsigned extraCrAnswers)
{
    done = true;
    this->extraCrAnswers = extraCrAnswers;
}

void CameraPort::settleOwedAnswer(unsigned timeoutMs)
{
    const OwedAnswer debt = std::exchange(owed, OwedAnswer());
    if (debt.crAnswers > 0) {
        takeOwedAnswers(debt.crAnswers);
    } else if (debt.answers > 0) {
        // The camera answers its commands in turn, so an answer still to
        // come comes before anything asked now. It may come as late again as
        // its command's own first-byte time-out, and then its text: waiting
        // that long for its end, without sending, lets it arrive at the rate
        // it is sent at (the answer to a change of rate is at the old one).
        // Answers owed after it follow it a byte time apart, not at once, so
        // each is read to its end.
        unsigned seen = 0;
        try {
            for (; seen < debt.answers; ++seen)
                readAnswerToEnd(nullptr, true, debt.timeoutMs, QString());
        } catch (const Common::GeneralException&) {
            // Not seen (or only noise): asked below whether it is still to come.
        }
        // Not seen: dropped by the camera, or it is still working on it. A
        // question only the camera can answer tells which: its answer comes
        // after the late one.
        if (seen < debt.answers)
            resynchronise(timeoutMs, debt.answers - seen);
    }
    discardReceived();
}

void CameraPort::resynchronise(unsigned timeoutMs, unsigned stillOwed)
{
    QString query;
    QString expected;
    if (!serialNumber.isEmpty()) {
        query = QStringLiteral("ser");
        expected = serialNumber;
    } else if (!modelName.isEmpty()) {
        query = QStringLiteral("cam");
        expected = modelName;
    } else {
        return;
    }
    discardReceived();
    flush();
    // The bare CR ends whatever the camera's line holds (noise it heard at
    // another rate), and its answer, which carries no text, marks the place
    // of the question's: an answer like it that comes first (a late "ser",
    // when that is what is owed) is the owed one.
    writeString(QLatin1Char(kCR) + query + QLatin1Char(kCR));
    QString last; // the last answer, shown when none is the one asked for
    bool afterBareAnswer = false;
    for (unsigned answers = 0; answers < kMaxResyncAnswers; ++answers) {
        QString text;
        char end;
        try {
            end = readAnswerToEnd(&text, true, timeoutMs, query);
        } catch (const Common::GeneralException&) {
            // A line gone quiet after answers has said what it had to say.
            if (answers > 0)
                break;
            // Nothing at all came: the camera may still be working on what
            // it owes, and then answers the bare CR and the question too.
            owed = OwedAnswer{0, std::min(stillOwed + 2, kMaxResyncAnswers), timeoutMs};
            throw;
        }
        const QString shown = query == QLatin1String("ser") ? text.toUpper() : text;
        if (afterBareAnswer && end == kACK && shown == expected)
            return;
        afterBareAnswer = text.trimmed().isEmpty();
        last = text;
    }
    if (last.size() > kMaxShownAnswer)
        last = last.left(kMaxShownAnswer) + QStringLiteral("...");
    fail(QStringLiteral("%1 : Camera did not answer \"%2\" as itself (\"%3\")").arg(portName, query, last));
}

bool CameraPort::wakeCommandInterpreter()
{
    // Only what arrived before the exchange is stale. A camera may answer a
    // bare CR with several bytes (an echoed CR LF, then ACK); the following
    // attempts read the rest of that answer one byte at a time.
    Exchange exchange(*this, kSyncTimeoutMs);
    for (unsigned attempt = 1; attempt <= kSyncAttempts; ++attempt) {
        flush();
        exchange.send(QStringLiteral("\r"));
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

void CameraPort::takeOwedAnswers(unsigned owed)
{
    // Read the answers to the extra CRs up to their ACK or NAK, so that the
    // next command does not take one of them for its own; a camera that
    // answered every CR with one byte owes nothing and ends this after one
    // quiet wait.
    unsigned taken = 0;
    try {
        while (owed > 0 && taken < kMaxOwedBytes) {
            const char byte = static_cast<char>(*read(1, kNextByteTimeoutMs, 0)->data());
            ++taken;
            if (byte == kACK || byte == kNAK)
                --owed;
        }
    } catch (const Common::GeneralException&) {
        // Quiet line: nothing more is owed. A broken line shows on the next
        // exchange, which reads it with its own time-out.
    }
}

bool CameraPort::synchronize()
{
    if (!wakeCommandInterpreter())
        fail(portName + QStringLiteral(" : No camera found"));
    return true;
}

bool CameraPort::answersAsItselfAt(int baudRate)
{
    try {
        setBaudRate(baudRate);
        synchronize();
        QString reply;
        sendCommand(QStringLiteral("ser"), &reply, true);
        return !serialNumber.isEmpty() && reply.toUpper() == serialNumber;
    } catch (const Common::GeneralException&) {
        return false;
    }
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
    Exchange exchange(*this, timeoutMs, settleFirst);
    flush();
    exchange.send(command + QLatin1Char(kCR));
    const char end = readAnswerToEnd(reply, dropCR, timeoutMs, command);
    exchange.answered();
    if (end == kNAK)
        failRejected(command);
    return true;
}

char CameraPort::readAnswerToEnd(QString* reply, bool dropCR, unsigned timeoutMs, const QString& command)
{
    char bytes[kAnswerChunk];
    for (unsigned received = 0;;) {
        if (received >= kMaxAnswerBytes) {
            fail(QStringLiteral("%1 : Answer to command \"%2\" exceeds %3 bytes without acknowledgement")
                     .arg(portName, command)
                     .arg(kMaxAnswerBytes));
        }
        // Never past the bound: bytes beyond it stay unread, as the end of an
        // answer and what follows it do.
        const std::size_t count =
            readAnswer(bytes, std::min<std::size_t>(sizeof bytes, kMaxAnswerBytes - received), timeoutMs);
        for (std::size_t i = 0; i < count; ++i) {
            ++received;
            const char byte = bytes[i];
            if (byte == kNAK || byte == kACK)
                return byte;
            if (byte == 0)
                continue;
            timeoutMs = kNextByteTimeoutMs;
            if (reply && !(dropCR && byte == kCR))
                reply->append(QChar::fromLatin1(byte));
        }
    }
}

std::size_t CameraPort::readAnswer(char* data, std::size_t /*capacity*/, unsigned timeoutMs)
{
    *data = static_cast<char>(*read(1, timeoutMs, 0)->data());
    return 1;
}

unsigned CameraPort::commandTimeout(const QString& command)
{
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
    serialNumber = reply.toUpper();
    sendCommand(QStringLiteral("ver"), &reply, true);
    bool ok = false;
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
    errorStatus = ok ? value : 0;
}

void CameraPort::logErrorStatus() const
{
    const std::uint32_t status = errorStatus;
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
    const Handle self = shared_from_this();
    EEPROMAccess::create(self, getCameraClass(), nullptr)->readBadPixelMap(map);
}

void CameraPort::writeBadPixelMap(const std::vector<PixelCoordinate>& map)
{
    const Handle self = shared_from_this();
    EEPROMAccess::create(self, getCameraClass(), nullptr)->writeBadPixelMap(map, nullptr, nullptr);
}

} // namespace QuarnCommon
