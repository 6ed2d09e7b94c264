#pragma once

// The command port to one camera: the command channel together with the
// camera's identity (port name, model, serial number, firmware version, error
// status word). Transports derive from it (SDI over RS-232, Camera Link,
// CoaXPress); their constructors open the link and identify the camera.
// Ports are made by discovery and then shared by Handle between the GUI
// thread and update threads.
//
// Threads: the identity is written only while the port is constructed. Every
// exchange on the line of the serial transports (a command, a wake-up, a
// flash page) runs as an Exchange of its CameraLine, which holds the line's
// lock for its whole length, so exchanges of two threads never interleave;
// what the line owes is guarded by that lock too. The raw byte operations
// take no lock. `errorStatus` is atomic.

#include "quarn_common/camera_line.h"
#include "quarn_common/quarn_camera_access.h"
#include "quarn_common/quarn_models.h"

#include <QMetaType>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Common {
class GeneralException;
}

namespace QuarnCommon {

// Kind of link of a port; the numbers equal those of the first three classes.
enum class InterfaceType : int
{
    CameraLink = 0,
    Com = 1,
    CoaXPress = 2,
};

// Display text of an interface type; empty for a value outside the enum.
QString interfaceTypeName(InterfaceType type);

// One entry of a bad-pixel map, both coordinates counted from 1.
struct PixelCoordinate
{
    std::uint32_t row = 0;
    std::uint32_t column = 0;

    PixelCoordinate() = default;
    PixelCoordinate(std::uint32_t row, std::uint32_t column) : row(row), column(column) {}
    bool operator==(const PixelCoordinate& other) const { return row == other.row && column == other.column; }
    bool operator!=(const PixelCoordinate& other) const { return !(*this == other); }
};

// One video output format of a camera, in the Camera Link form (bit depth,
// taps) or the CoaXPress form (bit depth, link count and speed).
struct OutputFormat
{
    enum Kind : int
    {
        CameraLinkForm = 0,
        CoaXPressForm = 1,
    };
    struct Pair
    {
        std::int32_t first = 0;
        std::int32_t second = 0;
    };
    struct CameraLinkTaps : Pair
    {
        CameraLinkTaps(std::int32_t taps, std::int32_t second) : Pair{taps, second} {}
    };
    struct CxpLinks : Pair
    {
        CxpLinks(std::int32_t count, std::int32_t speed) : Pair{count, speed} {}
    };

    std::int32_t kind = CameraLinkForm;
    std::int32_t bitDepth = 0;
    Pair cxpLinks;
    Pair clTaps;

    OutputFormat(std::int32_t bitDepth, CameraLinkTaps taps)
        : kind(CameraLinkForm), bitDepth(bitDepth), clTaps(taps)
    {
    }
    OutputFormat(std::int32_t bitDepth, CxpLinks links)
        : kind(CoaXPressForm), bitDepth(bitDepth), cxpLinks(links)
    {
    }
};

class CameraPort : public QuarnCameraAccess, public std::enable_shared_from_this<CameraPort>
{
public:
    using Handle = std::shared_ptr<CameraPort>;

    // One exchange on the line (see CameraLine).
    using Exchange = CameraLine::Exchange;

    // Protocol bytes: CR ends every command line, ACK or NAK every answer.
    static constexpr char kCR = 0x0D;
    static constexpr char kACK = 0x06;
    static constexpr char kNAK = 0x15;
    // The error status word before "err" has been read.
    static constexpr std::uint32_t kErrorStatusUnread = 0x10;
    // Longest answer taken without ACK or NAK: a line that keeps sending
    // would otherwise grow the reply without end.
    static constexpr unsigned kMaxAnswerBytes = 64 * 1024;
    // Wait for every answer byte after the first.
    static constexpr unsigned kNextByteTimeoutMs = 500;
    // First-byte time-out of a wake-up's answer.
    static constexpr unsigned kSyncTimeoutMs = 500;

    CameraPort(const CameraPort&) = delete;
    CameraPort& operator=(const CameraPort&) = delete;
    ~CameraPort() override;

    bool reservedQuery() override;
    bool synchronize() override;
    bool sendCommand(const QString& command, QString* reply = nullptr, bool dropCR = false) override;
    // Sends `command` to a camera that may have handed its line to another
    // device and answers nothing until this command takes it back (direct
    // lens control, ended by "lcb 0" at the lens's rate). Nothing the camera
    // owes is asked for first, since no question would reach it; once it
    // answers, it owes nothing from before. Otherwise as sendCommand.
    bool takeLineBack(const QString& command);
    void reservedAction() override;
    void readBadPixelMap(std::vector<PixelCoordinate>& map) override;
    void writeBadPixelMap(const std::vector<PixelCoordinate>& map) override;
    QString getDescription() override;
    virtual void setBaudRate(int baudRate);
    virtual void setAcquisitionEnabled(bool enable);
    virtual void flush() = 0;
    virtual void readErrorStatus();

    // Drops received bytes still waiting: called before an exchange when
    // nothing is owed, and once the line is back in step after a
    // resynchronisation (CameraLine), never while answers are owed, since
    // they must be counted as they come. Never between the attempts of one
    // exchange, whose later attempts read the rest of an earlier attempt's
    // answer. Transports
    // without a receive queue of their own keep the default, which does
    // nothing.
    virtual void discardReceived();

    // Whether the camera answers as itself with the port at `baudRate`,
    // waiting up to `waitMs` for a camera still working on what it owes (see
    // CameraLine::answersAsItselfAt). Leaves the port at that rate; never
    // fails. For finding the camera after a change of its rate went
    // unanswered.
    bool answersAsItselfAt(int baudRate, unsigned waitMs = kSyncTimeoutMs);
    // Sends a bare CR and `command` without first settling what the camera
    // owes, and lets its answers come for up to `waitMs`, whatever they are:
    // for a camera that may be listening at a rate where nothing it owes
    // can be read (telling a lost camera to go back to its standard rate).
    // Never fails.
    void sendUnsettled(const QString& command, unsigned waitMs);
    // The line of this port's exchanges.
    CameraLine& commandLine() { return line; }

    QString getPortName() const { return portName; }
    QString getModelName() const { return modelName; }
    QString getSerialNumber() const { return serialNumber; }
    unsigned getFirmwareVersion() const { return firmwareVersion; }
    int getErrorStatus() const { return static_cast<int>(errorStatus.load()); }
    CameraClass getCameraClass() const;
    int getModelId() const;

    // Time-out in milliseconds for the first reply byte of `command`.
    static unsigned commandTimeout(const QString& command);
    // Whether `failure` is a command the camera answered with its reject
    // byte, as opposed to one that went unanswered or a failed port.
    static bool isRejection(const Common::GeneralException& failure);
    // Logs the set bits of the error status word at level 7.
    void logErrorStatus() const;

protected:
    CameraPort();

    // The next bytes of an answer: waits for the first as read(1, timeoutMs,
    // 0) does and fails as it does; takes at most `capacity` bytes (at least
    // one), and none after an ACK or NAK, which end the answer: what follows
    // stays for the next reader. The default reads one byte; a transport
    // with a receive queue of its own gives what has arrived in one call.
    virtual std::size_t readAnswer(char* data, std::size_t capacity, unsigned timeoutMs);

    // Reads one answer to its end and returns that end, ACK or NAK: the
    // first byte other than NUL within `timeoutMs`, each later one within
    // 500 ms. `reply`, when not null, takes the other bytes (Latin-1; CR
    // left out when `dropCR`). Fails as the transport's read does when a
    // byte does not come in time, and when kMaxAnswerBytes come without an
    // end (`command` names the answer then).
    char readAnswerToEnd(QString* reply, bool dropCR, unsigned timeoutMs, const QString& command);
    // The same within `budget` bytes, which it counts down: 0 when they ran
    // out without an end. `textCame` tells whether a byte other than NUL
    // came, also when it fails.
    char readAnswerWithin(QString* reply, bool dropCR, unsigned timeoutMs, std::size_t& budget,
                          bool& textCame);

    // Sends a bare CR up to ten times until the camera answers ACK or NAK,
    // reading one byte per attempt; false when ten bytes came and none was
    // either. A silent line ends it with the read's own time-out.
    bool wakeCommandInterpreter();

    // Throws a port failure: not logged, code 1, this source file.
    [[noreturn]] static void fail(const QString& text);
    // The failure of a command the camera rejected; `shown` as the port names it.
    [[noreturn]] void failRejected(const QString& shown) const;

    // Logs a record of the port under this source file, the file every
    // transport's records name.
    static void logRecord(int level, const QString& text);

    // The steps of identifying a camera that follow its model name on the
    // serial transports: serial number (kept in upper case), firmware
    // version (0 when the reply is not hexadecimal), then the error status
    // word, read and logged.
    void readSerialNumberVersionAndStatus();

    QString portName;
    QString modelName;
    QString serialNumber;
    unsigned firmwareVersion = 0;
    std::atomic<std::uint32_t> errorStatus{kErrorStatusUnread};

    // The line's state: its lock and what it owes.
    CameraLine line;

private:
    friend class CameraLine;

    // sendCommand, after settling what is owed only with `settleFirst`.
    bool exchangeCommand(const QString& command, QString* reply, bool dropCR, bool settleFirst);
};

} // namespace QuarnCommon

Q_DECLARE_METATYPE(QuarnCommon::CameraPort::Handle)
