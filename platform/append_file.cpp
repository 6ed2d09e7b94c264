/*
 * Wraps one POSIX file descriptor, with -1 meaning closed, and reports every system-call failure
 * as an errno-based error_code.
 */
#include "platform/append_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

std::error_code lastError()
{
    return std::error_code(errno, std::generic_category());
}

} // namespace

AppendFile::~AppendFile()
{
    close();
}

bool AppendFile::open(const std::string& path, std::error_code& error)
{
    // Closes first, so reopening an object does not leak the earlier descriptor.
    close();
    // The 0666 mode is narrowed by the process umask; O_CLOEXEC keeps the descriptor out of
    // spawned programs.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = lastError();
        return false;
    }
    return true;
}

void AppendFile::close()
{
    if (fd >= 0)
        ::close(fd);
    // Resetting to -1 makes a second close, or the destructor after close, do nothing.
    fd = -1;
}

bool AppendFile::append(const char* data, std::size_t size, std::error_code& error)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        // A write interrupted before moving any byte is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that moves nothing without an errno is reported as a full device, so the
            // loop cannot spin forever.
            error = n < 0 ? lastError() : std::make_error_code(std::errc::no_space_on_device);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool AppendFile::size(std::uint64_t& size, std::error_code& error) const
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        error = lastError();
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool AppendFile::truncate(std::uint64_t size, std::error_code& error)
{
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        error = lastError();
        return false;
    }
    return true;
}

} // namespace Platform
