/*
 * Implements SerialPort over a non-blocking descriptor. open() sets the line raw and takes an
 * exclusive advisory lock. Reads go through a read-ahead queue (`rxQueue`, with `rxHead` marking
 * the bytes already handed out): fillQueue() tops it up with one non-blocking read,
 * waitForQueued() polls until enough is queued or the deadline passes, and takeQueued() copies
 * bytes out and compacts. Writes loop over partial writes and poll for room when the driver is
 * full. The queue and `rxHead` are touched only with `readMutex` held.
 */
#include "platform/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

namespace Platform {

namespace {

using Clock = std::chrono::steady_clock;

// Sets `error` only when the caller passed one. The code is taken as an argument, so each caller
// reads errno before a later call such as ::close() can change it.
void setError(std::string* error, const std::string& what, int code)
{
    if (error)
        *error = what + " (" + std::strerror(code) + ")";
}

// Maps a numeric rate to its termios constant. Only the listed rates are accepted: 14400, for
// example, gives false and leaves `*speed` untouched.
bool speedOf(int baudRate, speed_t* speed)
{
    switch (baudRate) {
    case 9600:
        *speed = B9600;
        return true;
    case 19200:
        *speed = B19200;
        return true;
    case 38400:
        *speed = B38400;
        return true;
    case 57600:
        *speed = B57600;
        return true;
    case 115200:
        *speed = B115200;
        return true;
    case 230400:
        *speed = B230400;
        return true;
    case 460800:
        *speed = B460800;
        return true;
    case 500000:
        *speed = B500000;
        return true;
    case 576000:
        *speed = B576000;
        return true;
    case 921600:
        *speed = B921600;
        return true;
    case 1000000:
        *speed = B1000000;
        return true;
    case 1152000:
        *speed = B1152000;
        return true;
    case 1500000:
        *speed = B1500000;
        return true;
    case 2000000:
        *speed = B2000000;
        return true;
    case 3000000:
        *speed = B3000000;
        return true;
    case 4000000:
        *speed = B4000000;
        return true;
    default:
        return false;
    }
}

// Milliseconds left until `deadline`, rounded up so poll() never returns early.
int remainingMs(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    // A deadline that has passed gives 0, so poll() returns at once; a negative timeout would make
    // it wait without limit.
    if (left <= Clock::duration::zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

} // namespace

// Only stores the path; nothing is opened until open().
SerialPort::SerialPort(std::string path) : devicePath(std::move(path)) {}

SerialPort::~SerialPort()
{
    // Closing the descriptor also drops the flock() lock taken in open().
    close();
}

bool SerialPort::open(std::string* error)
{
    // The old descriptor goes first, because flock() locks of two descriptors conflict even within
    // one process, so reopening would fail against this object's own lock.
    close();
    // O_NONBLOCK keeps open, read and write from ever waiting, since all waiting is done in
    // poll(); O_NOCTTY keeps the port from becoming the process's controlling terminal.
    const int handle = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        setError(error, "Cannot open " + devicePath, errno);
        return false;
    }
    // One user per port, as serial ports are elsewhere: a second open (a new
    // search while a camera port holds the line) must not steal its bytes.
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        setError(error, devicePath + " is in use", errno);
        ::close(handle);
        return false;
    }
    termios tio{};
    if (::tcgetattr(handle, &tio) != 0) {
        // tcgetattr() fails on anything that is not a terminal, such as a regular file named in
        // QUARN_SERIAL_PORTS.
        setError(error, devicePath + " is not a serial port", errno);
        ::close(handle);
        return false;
    }
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem lines, so a missing carrier neither blocks nor hangs up the line;
    // CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    // CSIZE is a multi-bit field and must be cleared before CS8 is set.
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8;
    // Software flow control off: XON/XOFF bytes arrive as data.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN and VTIME at 0, a read returns at once with whatever the driver holds.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    if (::tcsetattr(handle, TCSANOW, &tio) != 0) {
        setError(error, "Cannot set the line settings of " + devicePath, errno);
        ::close(handle);
        return false;
    }
    fd = handle;
    // Must match the B115200 set above.
    currentBaudRate = kDefaultBaudRate;
    // Bytes left queued by an earlier open are dropped, so they cannot appear as this session's
    // input.
    std::lock_guard<std::mutex> lock(readMutex);
    rxQueue.clear();
    rxHead = 0;
    return true;
}

void SerialPort::close()
{
    // Takes no lock and leaves the queue alone: bytesAvailable() still reports unread bytes until
    // the next open() or discardInput().
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool SerialPort::setBaudRate(int baudRate, std::string* error)
{
    speed_t speed{};
    // The rate is checked before the descriptor, so an unknown rate is reported even on a closed
    // port.
    if (!speedOf(baudRate, &speed)) {
        if (error)
            *error = "Unsupported baud rate " + std::to_string(baudRate);
        return false;
    }
    if (fd < 0) {
        if (error)
            *error = devicePath + " is not open";
        return false;
    }
    termios tio{};
    // The current attributes are read back so that only the speed changes. The calls stop at the
    // first failure, whose errno is then reported.
    if (::tcgetattr(fd, &tio) != 0 || ::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &tio) != 0) {
        setError(error, "Cannot set the baud rate of " + devicePath, errno);
        return false;
    }
    currentBaudRate = baudRate;
    return true;
}

bool SerialPort::fillQueue(std::string* error)
{
    // The queue is reset once it has been read out, so it does not keep growing.
    if (rxHead > 0 && rxHead == rxQueue.size()) {
        rxQueue.clear();
        rxHead = 0;
    }
    // One read per call: a line that never stops sending must not keep us
    // here.
    std::uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            rxQueue.insert(rxQueue.end(), chunk, chunk + n);
            return true;
        }
        // Nothing read counts as success; a hang-up is recognised in waitForQueued() through
        // POLLHUP.
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        setError(error, "Cannot read from " + devicePath, errno);
        return false;
    }
}

bool SerialPort::waitForQueued(std::size_t length, unsigned timeoutMs, std::string* error)
{
    if (fd < 0) {
        if (error)
            *error = devicePath + " is not open";
        return false;
    }
    // The deadline is fixed once, so retries after EINTR do not lengthen the total wait. With
    // `timeoutMs` 0 and nothing pending, poll() returns 0 and the call gives false.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t queued = rxQueue.size() - rxHead;
        if (queued >= length)
            return true;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, remainingMs(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            setError(error, "Cannot wait for " + devicePath, errno);
            return false;
        }
        if (ready == 0) {
            if (Clock::now() >= deadline)
                return false;
            continue;
        }
        // POLLNVAL means the descriptor is no longer open, for example after close() on another
        // thread.
        if (pfd.revents & POLLNVAL) {
            if (error)
                *error = devicePath + " is closed";
            return false;
        }
        const std::size_t before = rxQueue.size();
        if (!fillQueue(error))
            return false;
        if (rxQueue.size() == before && (pfd.revents & (POLLHUP | POLLERR))) {
            // The device hung up and holds nothing more: waiting would only
            // spin on the same hang-up.
            if (error)
                *error = devicePath + " was disconnected";
            return false;
        }
    }
}

void SerialPort::takeQueued(void* data, std::size_t length)
{
    // Precondition: `length` is at most the number of unread bytes, which the callers ensure
    // through waitForQueued() or std::min.
    std::memcpy(data, rxQueue.data() + rxHead, length);
    rxHead += length;
    if (rxHead == rxQueue.size()) {
        rxQueue.clear();
        rxHead = 0;
    } else if (rxHead >= 65536) {
        rxQueue.erase(rxQueue.begin(), rxQueue.begin() + static_cast<std::ptrdiff_t>(rxHead));
        rxHead = 0;
    }
}

std::size_t SerialPort::read(void* data, std::size_t length, unsigned timeoutMs, std::string* error)
{
    // The whole wait holds `readMutex`, so a second reader waits until the first has finished or
    // timed out.
    std::lock_guard<std::mutex> lock(readMutex);
    // On a timeout nothing is copied and 0 is returned; the bytes that did arrive stay queued.
    if (!waitForQueued(length, timeoutMs, error))
        return 0;
    takeQueued(data, length);
    return length;
}

std::size_t SerialPort::readUpTo(void* data, std::size_t maxLength, std::string_view endBytes,
                                 unsigned timeoutMs, std::string* error)
{
    std::lock_guard<std::mutex> lock(readMutex);
    if (maxLength == 0 || !waitForQueued(1, timeoutMs, error))
        return 0;
    const std::uint8_t* queued = rxQueue.data() + rxHead;
    // Example: queued "ab\ncd", `endBytes` "\n", `maxLength` 10: available is 5 and the scan stops
    // at 2, which the increment below makes 3. "ab\n" is copied and "cd" stays queued. With no end
    // byte in range, everything available is taken.
    const std::size_t available = std::min(maxLength, rxQueue.size() - rxHead);
    std::size_t length = 0;
    while (length < available && endBytes.find(static_cast<char>(queued[length])) == std::string_view::npos)
        ++length;
    // The end byte goes with the bytes before it.
    if (length < available)
        ++length;
    takeQueued(data, length);
    return length;
}

bool SerialPort::write(const void* data, std::size_t length, std::string* error)
{
    // Only `writeMutex`: reads can go on while a write waits.
    std::lock_guard<std::mutex> lock(writeMutex);
    if (fd < 0) {
        if (error)
            *error = devicePath + " is not open";
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, bytes + done, length - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes, or EAGAIN, falls through to a wait for room.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            setError(error, "Cannot write to " + devicePath, errno);
            return false;
        }
        pollfd pfd{fd, POLLOUT, 0};
        // The limit covers each stall, not the whole write, so a slow line that keeps taking bytes
        // never times out.
        const int ready = ::poll(&pfd, 1, static_cast<int>(kWriteStallMs));
        if (ready == 0) {
            if (error)
                *error = devicePath + " takes no more output";
            return false;
        }
        // EINTR from poll() only repeats the write.
        if (ready < 0 && errno != EINTR) {
            setError(error, "Cannot wait for " + devicePath, errno);
            return false;
        }
        // An error without POLLOUT means the line can take nothing more. When POLLOUT is also set,
        // the write is repeated and reports its own error.
        if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(pfd.revents & POLLOUT)) {
            if (error)
                *error = devicePath + " was disconnected";
            return false;
        }
    }
    return true;
}

bool SerialPort::flush(std::string* error)
{
    if (fd < 0) {
        if (error)
            *error = devicePath + " is not open";
        return false;
    }
    // tcdrain() blocks with no timeout until the output has been sent.
    if (::tcdrain(fd) != 0) {
        setError(error, "Cannot send the output of " + devicePath, errno);
        return false;
    }
    return true;
}

void SerialPort::discardInput()
{
    std::lock_guard<std::mutex> lock(readMutex);
    rxQueue.clear();
    rxHead = 0;
    // The driver's buffer is flushed as well, so bytes that arrived before this call do not show
    // up later.
    if (fd >= 0)
        ::tcflush(fd, TCIFLUSH);
}

std::size_t SerialPort::bytesAvailable()
{
    std::lock_guard<std::mutex> lock(readMutex);
    // Pulls what the driver holds into the queue first; a read failure is ignored here and only
    // the count is returned.
    if (fd >= 0)
        fillQueue(nullptr);
    return rxQueue.size() - rxHead;
}

} // namespace Platform
