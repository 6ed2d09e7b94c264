#pragma once
// Whole-file reads and replacements that touch regular files only: never
// through a symbolic link (a link with a file's name could lead a write out
// of its folder), never with an open that waits (a FIFO with a file's name
// would block its reader or writer for ever). Anything else with the name is
// left alone. Used by the GenICam description cache. Any thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

// Temporaries of a replacement are named by this prefix and 16 lower-case
// hexadecimal digits; one not modified for this many seconds is left over
// from a writer that stopped, and the next replacement in its folder
// removes it.
inline constexpr char kReplacementPrefix[] = ".quarn-replace-";
inline constexpr int kStaleReplacementSeconds = 15 * 60;

enum class FileRead
{
    Read,       // `contents` holds the whole file
    NotFound,   // nothing readable with that name: missing, a link, a FIFO, a folder, no access
    TooBig,     // a regular file larger than allowed; `size` tells how large
    ReadFailed, // fewer bytes came than the file holds
};

// Reads the regular file at `path` whole when it holds at most `maxSize`
// bytes; `size` is the file's size whenever it was opened.
FileRead readRegularFile(const std::string& path, std::uint64_t maxSize, std::string& contents,
                         std::uint64_t& size);

// Replaces the file at `path` with `size` bytes at `data`: written beside it
// under a temporary name and renamed over it, so that readers see the old
// file or the whole new one. The new file keeps the old one's mode (and
// owner, where this process may give it); a file that was not there gets
// what any new file gets. Stale temporaries in the folder are removed
// first. False, with the old file unchanged, when something other than a
// regular file has that name or any step fails.
bool replaceRegularFile(const std::string& path, const void* data, std::size_t size);

} // namespace Platform
