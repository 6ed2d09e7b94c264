#include "platform/regular_file.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

FileRead readRegularFile(const std::string& path, std::uint64_t maxSize, std::string& contents,
                         std::uint64_t& size)
{
    contents.clear();
    size = 0;
    // Not blocking: a FIFO opens at once and is then refused as no file.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat status = {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return FileRead::NotFound;
    size = static_cast<std::uint64_t>(status.st_size);
    if (size > maxSize)
        return FileRead::TooBig;
    contents.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < contents.size()) {
        const ssize_t n = ::read(file.fd, &contents[got], contents.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return FileRead::ReadFailed;
        got += static_cast<std::size_t>(n);
    }
    return FileRead::Read;
}

bool replaceRegularFile(const std::string& path, const void* data, std::size_t size)
{
    struct stat status = {};
    if (::lstat(path.c_str(), &status) == 0 ? !S_ISREG(status.st_mode) : errno != ENOENT)
        return false;

    // A name of this writer's own beside the file; created anew, so never
    // through a link, and with the permissions a new file gets.
    static std::atomic<unsigned> serial{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool written = writeAll(fd, static_cast<const char*>(data), size) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    // The rename replaces a name, never what a link there points to.
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace Platform
