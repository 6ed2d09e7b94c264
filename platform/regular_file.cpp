#include "platform/regular_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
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

constexpr std::size_t kRandomDigits = 16;

// 64 bits for a temporary's name from the kernel's generator; should that
// fail, a mix of the clock, the process and a counter (the exclusive create
// keeps even a repeated name harmless).
std::uint64_t randomBits()
{
    std::uint64_t bits = 0;
    ssize_t got = 0;
    do {
        got = ::getrandom(&bits, sizeof bits, GRND_NONBLOCK);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof bits))
        return bits;
    static std::atomic<std::uint64_t> counter{0};
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    bits = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
    bits ^= static_cast<std::uint64_t>(::getpid()) << 40;
    return bits ^ (counter++ * 0x9E3779B97F4A7C15u);
}

// A temporary's name: short whatever the target's name, so that it fits
// wherever the target does.
std::string temporaryName()
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name = kReplacementPrefix;
    const std::uint64_t bits = randomBits();
    for (std::size_t digit = 0; digit < kRandomDigits; ++digit)
        name += kDigits[(bits >> (4 * digit)) & 0xF];
    return name;
}

bool isTemporaryName(const char* name)
{
    const std::size_t prefix = sizeof kReplacementPrefix - 1;
    if (std::strncmp(name, kReplacementPrefix, prefix) != 0)
        return false;
    std::size_t digits = 0;
    for (const char* c = name + prefix; *c != '\0'; ++c, ++digits) {
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f')))
            return false;
    }
    return digits == kRandomDigits;
}

// Removes the temporaries that writers which stopped half-way (a crash, a
// kill) left in `folder`. Only regular files with exactly our names count,
// and only when untouched for longer than any live writer takes between
// its last write and its rename; a younger one may be another thread's or
// program's work in progress. Should a writer ever be slower than that, its
// rename fails and it reports the failure: the old file stays whole.
void clearStaleTemporaries(int folder)
{
    // A descriptor of its own: a listing moves the descriptor's position.
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* entry = ::readdir(listing)) {
        struct stat status = {};
        if (isTemporaryName(entry->d_name) &&
            ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            now.tv_sec - status.st_mtim.tv_sec > kStaleReplacementSeconds)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(listing);
}

// Gives a replacement the owner (where this process may) and the mode of the
// file it replaces. The owner first: a change of owner clears the set-id bits.
bool takeOwnerAndMode(int fd, const struct stat& old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    return ::fchmod(fd, old.st_mode & 07777) == 0;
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
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folderName = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
    if (name.empty())
        return false;
    // Every step names the file relative to its folder, so that all of them
    // happen in the one folder whatever becomes of the path meanwhile.
    const Descriptor folder{::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0)
        return false;
    struct stat old = {};
    const bool replacing = ::fstatat(folder.fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing ? !S_ISREG(old.st_mode) : errno != ENOENT)
        return false;

    // First, so that room taken by crashed writers is free for this one.
    clearStaleTemporaries(folder.fd);

    // Created anew, so never through a link and never over another writer's
    // temporary. A new file gets the permissions any new file gets; in place
    // of an old one it starts private and takes the old file's mode before
    // it holds anything.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporaryName();
        fd = ::openat(folder.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      replacing ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool written = (!replacing || takeOwnerAndMode(fd, old)) &&
                   writeAll(fd, static_cast<const char*>(data), size) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    // The rename replaces a name, never what a link there points to.
    if (!written || ::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0) {
        ::unlinkat(folder.fd, temporary.c_str(), 0);
        return false;
    }
    return true;
}

} // namespace Platform
