/*
 * Serves a simulated camera on a pseudo-terminal: the constructor opens the pair, sets a raw line
 * at 115200 baud, makes an eventfd for waking and starts a thread in serve(). Each serve round
 * polls the terminal and the eventfd, passes host bytes to a Link with the host's current line
 * rate, moves due answer bytes into a buffer of at most 4096 bytes and writes them, or writes
 * filler while an endless answer streams. Rounds are counted under stateMutex so waitIdle can wait
 * for a settled line; stop and vanish end the thread through stopping and a wake.
 */
#include "tests/sim/sim_pty.h"

#include "tests/sim/sim_link.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace CamSim {

namespace {

// Speeds not listed give 0, which Link::takeDue treats as no serial line, so answers reach such a
// host ungarbled.
int baudOf(speed_t speed)
{
    switch (speed) {
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    case B460800:
        return 460800;
    case B500000:
        return 500000;
    case B576000:
        return 576000;
    case B921600:
        return 921600;
    case B1000000:
        return 1000000;
    default:
        return 0;
    }
}

[[noreturn]] void systemFailure(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

PtyFrontEnd::PtyFrontEnd(std::shared_ptr<Camera> camera) : cam(std::move(camera))
{
    masterFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (masterFd < 0)
        systemFailure("posix_openpt");
    char name[PATH_MAX];
    if (::grantpt(masterFd) != 0 || ::unlockpt(masterFd) != 0 ||
        ::ptsname_r(masterFd, name, sizeof name) != 0) {
        ::close(masterFd);
        systemFailure("pseudo-terminal setup");
    }
    slavePath = name;
    slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd < 0) {
        ::close(masterFd);
        systemFailure("open pseudo-terminal");
    }
    // Raw line at the camera's standard rate, so nothing is echoed or
    // translated before the host sets the line up itself.
    termios tio{};
    ::tcgetattr(slaveFd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    ::tcsetattr(slaveFd, TCSANOW, &tio);
    // Nonblocking, so serve's read of it never blocks; one read drains the counter.
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        ::close(slaveFd);
        ::close(masterFd);
        systemFailure("eventfd");
    }
    thread = std::thread([this] { serve(); });
}

PtyFrontEnd::~PtyFrontEnd()
{
    // The thread is stopped before the descriptors it polls are closed.
    stop();
    if (masterFd >= 0)
        ::close(masterFd);
    if (slaveFd >= 0)
        ::close(slaveFd);
    if (wakeFd >= 0)
        ::close(wakeFd);
}

void PtyFrontEnd::stop()
{
    // A second call, such as the destructor's after vanish, returns at once.
    if (!thread.joinable())
        return;
    stopping = true;
    wake();
    thread.join();
}

void PtyFrontEnd::wake()
{
    const std::uint64_t one = 1;
    // Raising the eventfd counter makes serve's poll return at once.
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
}

void PtyFrontEnd::vanish()
{
    stop();
    ::close(masterFd);
    ::close(slaveFd);
    // Marking both closed keeps the destructor from closing them again.
    masterFd = -1;
    slaveFd = -1;
}

bool PtyFrontEnd::waitIdle(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(stateMutex);
    const unsigned long long start = rounds;
    // Two rounds after the call: the second began after it and has seen the
    // camera's current faults. Each wake asks for one more round.
    while (std::chrono::steady_clock::now() < deadline) {
        // The lock is released around wake so the serving thread can take it to end its round;
        // each wait lasts at most 10 ms. With start 7 the call needs round 9 done with nothing
        // queued or buffered.
        lock.unlock();
        wake();
        lock.lock();
        if (stateChanged.wait_for(lock, std::chrono::milliseconds(10),
                                  [&] { return rounds >= start + 2 && idle; }))
            return true;
    }
    return false;
}

int PtyFrontEnd::hostLineRate() const
{
    termios tio{};
    // If the terminal's settings cannot be read, the standard rate is assumed.
    if (::tcgetattr(masterFd, &tio) != 0)
        return kDefaultBaudRate;
    return baudOf(::cfgetospeed(&tio));
}

void PtyFrontEnd::serve()
{
    Link link(cam);
    std::string out;
    const std::string filler(4096, Link::kFiller);
    char chunk[4096];
    while (!stopping) {
        const auto now = Link::Clock::now();
        int timeoutMs = -1;
        if (!out.empty() || link.streaming(now)) {
            // Pending output or filler is driven by POLLOUT, not a timeout.
            timeoutMs = -1; // wait for room to write
        } else if (auto due = link.nextDue()) {
            // Rounding up keeps poll from waking early: 2.3 ms left waits 3 ms, an overdue item
            // waits 0, and an empty queue keeps -1, waiting for input or a wake.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
            timeoutMs = left > 0 ? static_cast<int>(left) : 0;
        }
        const bool wantWrite = !out.empty() || link.streaming(now);
        pollfd fds[2] = {{masterFd, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
                         {wakeFd, POLLIN, 0}};
        // Any poll failure other than an interrupted call ends the thread.
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(masterFd, chunk, sizeof chunk);
            if (n > 0) {
                // The rate is read for every chunk, so a host that changes its line speed between
                // writes is heard at the new rate.
                const int baud = hostLineRate();
                lastHostBaud = baud;
                link.hostWrite(std::string_view(chunk, static_cast<std::size_t>(n)), baud);
            }
        }
        // The time is taken again after reading so bytes that fell due meanwhile go out this
        // round; only the room left below 4096 bytes is taken from the link.
        const auto later = Link::Clock::now();
        // The host's side receives at the rate it has when the bytes come.
        if (out.size() < sizeof chunk && link.nextDue() && *link.nextDue() <= later)
            link.takeDue(out, sizeof chunk - out.size(), later, hostLineRate());
        if (!out.empty()) {
            // A partial write keeps the rest in out for the next round.
            const ssize_t n = ::write(masterFd, out.data(), out.size());
            if (n > 0)
                out.erase(0, static_cast<std::size_t>(n));
        } else if (link.streaming(later)) {
            // Filler goes out only when no answer bytes wait; a partial filler write is not kept.
            [[maybe_unused]] const ssize_t n = ::write(masterFd, filler.data(), filler.size());
        }
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            ++rounds;
            // Idle means nothing buffered here and nothing queued in the link.
            idle = out.empty() && link.idle();
        }
        // Notifying after the lock is released wakes waitIdle to recheck.
        stateChanged.notify_all();
    }
}

} // namespace CamSim
