#pragma once

// An RS-232 port on termios and poll(). Unlike QSerialPort it belongs to no
// thread: a camera port is made on a discovery thread and then used from the
// GUI and update threads. Line settings are 115200 baud, 8 data bits, no
// parity, 1 stop bit, no flow control, raw bytes. Waits block in poll() for
// exactly the time asked, never spin.
//
// Threads: the descriptor is fixed between open() and close(); reads are
// serialised by `readMutex` (it guards the read-ahead queue), writes by
// `writeMutex`. open(), close() and setBaudRate() are not meant to race with
// reads and writes of another thread.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class SerialPort
{
public:
    static constexpr int kDefaultBaudRate = 115200;

    explicit SerialPort(std::string path);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device for reading and writing with the line settings above,
    // for this object alone: while it is open, other opens of the device fail.
    // On failure returns false and `error` says why.
    bool open(std::string* error = nullptr);
    void close();
    bool isOpen() const { return fd >= 0; }
    const std::string& path() const { return devicePath; }

    // Changes the line's rate at once. False for a rate termios does not know.
    bool setBaudRate(int baudRate, std::string* error = nullptr);
    int baudRate() const { return currentBaudRate; }

    // Waits up to `timeoutMs` until `length` bytes have arrived and copies
    // them to `data`. Returns the count copied: `length`, or fewer when the
    // time ran out (`error` left empty) or the line failed (`error` set, e.g.
    // the device vanished). Bytes of an incomplete read stay queued.
    std::size_t read(void* data, std::size_t length, unsigned timeoutMs, std::string* error = nullptr);

    // Waits up to `timeoutMs` for one byte, as read() of one byte does, then
    // copies what has arrived to `data` without waiting further: at most
    // `maxLength` bytes, and none after the first that is one of `endBytes`
    // (what follows it stays queued for the next read). Returns the count
    // copied; 0 when the time ran out or the line failed, as read() does.
    std::size_t readUpTo(void* data, std::size_t maxLength, std::string_view endBytes, unsigned timeoutMs,
                         std::string* error = nullptr);

    // Writes all bytes. False when the line fails or takes no byte for
    // `kWriteStallMs`.
    bool write(const void* data, std::size_t length, std::string* error = nullptr);

    // Waits until the pending output has been sent. Received bytes stay.
    bool flush(std::string* error = nullptr);

    // Drops every received byte not yet read.
    void discardInput();

    // Bytes received and not yet read, without waiting.
    std::size_t bytesAvailable();

    static constexpr unsigned kWriteStallMs = 5000;

private:
    // Moves what the driver holds into `rxQueue`; false on a line failure.
    bool fillQueue(std::string* error);
    // Waits until `rxQueue` holds `length` bytes; false when the time ran out
    // or the line failed (`error` set). Called with `readMutex` held.
    bool waitForQueued(std::size_t length, unsigned timeoutMs, std::string* error);
    // Moves the first `length` queued bytes to `data`.
    void takeQueued(void* data, std::size_t length);

    std::string devicePath;
    int fd = -1;
    int currentBaudRate = kDefaultBaudRate;
    std::mutex readMutex;
    std::mutex writeMutex;
    std::vector<std::uint8_t> rxQueue;
    std::size_t rxHead = 0;
};

} // namespace Platform
