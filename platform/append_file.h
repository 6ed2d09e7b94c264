#pragma once
// A file opened for appending and written with plain system calls: nothing is
// buffered beyond a call, so what a failed write did not put into the file is
// never written later, and the caller can cut a partial write back off.
// Used by the log file. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace Platform {

class AppendFile
{
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens (creating it when missing) for appending; closes what was open.
    bool open(const std::string& path, std::error_code& error);
    void close();
    bool isOpen() const { return fd >= 0; }

    // Writes every byte at the end of the file, going on after short writes;
    // false when the system takes no more (a full disk), with what was
    // written so far left in the file.
    bool append(const char* data, std::size_t size, std::error_code& error);

    // The open file's size, and cutting it back to `size` bytes.
    bool size(std::uint64_t& size, std::error_code& error) const;
    bool truncate(std::uint64_t size, std::error_code& error);

private:
    int fd = -1;
};

} // namespace Platform
