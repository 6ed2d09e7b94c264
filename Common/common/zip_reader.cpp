/*
 * Lets minizip read a ZIP archive straight from a memory block. openArchive hands minizip a table
 * of callbacks whose stream keeps a position over the caller's bytes, reads and seeks only within
 * them and refuses writes. Each public method opens the archive afresh, walks the central
 * directory from its first entry and matches entries by their name cut after the last backslash.
 * listEntries collects names and declared sizes; extract inflates the first matching entry chunk
 * by chunk into the caller's sink. Nothing is kept between calls, and the archive is closed when
 * its Archive handle leaves scope.
 */
#include "Common/common/zip_reader.h"

#include <unzip.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Size of the buffer that receives a stored name; currentEntry forces its last byte to a
// terminator.
constexpr int kNameBufferSize = 260;
// Bytes asked of unzReadCurrentFile per read in extractCurrent.
constexpr std::size_t kChunkSize = 8192;
constexpr int kInternalError = -104; // minizip's UNZ_INTERNALERROR

// One open stream over the archive bytes; minizip only reads and seeks.
struct MemoryStream
{
    const unsigned char* data;
    ZPOS64_T size;
    ZPOS64_T position = 0;
};

// What openArchive passes to minizip in place of a file name; openMemory copies its pointer and
// size into the new stream.
struct MemoryArchive
{
    const void* data;
    std::size_t size;
};

voidpf ZCALLBACK openMemory(voidpf, const void* archive, int mode)
{
    // Any mode other than plain reading gets no stream, so minizip's open fails.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    const auto* source = static_cast<const MemoryArchive*>(archive);
    // With nothrow, a failed allocation returns null and the open fails instead of throwing
    // through minizip's C code.
    return new (std::nothrow)
        MemoryStream{static_cast<const unsigned char*>(source->data), static_cast<ZPOS64_T>(source->size)};
}

uLong ZCALLBACK readMemory(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* memory = static_cast<MemoryStream*>(stream);
    // A position at or past the end leaves 0 bytes, so the read returns 0 rather than copying out
    // of range.
    const ZPOS64_T left = memory->position < memory->size ? memory->size - memory->position : 0;
    const uLong count = static_cast<uLong>(std::min<ZPOS64_T>(left, size));
    if (count)
        std::memcpy(buffer, memory->data + memory->position, count);
    memory->position += count;
    return count;
}

uLong ZCALLBACK writeMemory(voidpf, voidpf, const void*, uLong)
{
    return 0; // the archive is read only
}

ZPOS64_T ZCALLBACK tellMemory(voidpf, voidpf stream)
{
    return static_cast<MemoryStream*>(stream)->position;
}

long ZCALLBACK seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* memory = static_cast<MemoryStream*>(stream);
    ZPOS64_T base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = memory->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = memory->size;
        break;
    default:
        return -1;
    }
    // Rejects a target past the end; the test is written as base > size - offset so that base +
    // offset cannot wrap. Example: size 100, position 90, SEEK_CUR by 20 gives 90 > 80, so -1 and
    // the position stays 90.
    if (offset > memory->size || base > memory->size - offset)
        return -1;
    memory->position = base + offset;
    return 0;
}

// Frees the stream that openMemory allocated.
int ZCALLBACK closeMemory(voidpf, voidpf stream)
{
    delete static_cast<MemoryStream*>(stream);
    return 0;
}

// No stream error is ever reported.
int ZCALLBACK errorMemory(voidpf, voidpf)
{
    return 0;
}

struct ArchiveCloser
{
    void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

Archive openArchive(const void* data, std::size_t size, ZPOS64_T& entryCount)
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openMemory;
    functions.zread_file = readMemory;
    functions.zwrite_file = writeMemory;
    functions.ztell64_file = tellMemory;
    functions.zseek64_file = seekMemory;
    functions.zclose_file = closeMemory;
    functions.zerror_file = errorMemory;
    functions.opaque = nullptr;
    MemoryArchive archive{data, size};
    // The local MemoryArchive is read only inside this open.
    Archive opened(unzOpen2_64(&archive, &functions));
    unz_global_info64 info;
    // Without the global info the entry count is unknown, so the archive is closed and treated as
    // not opened.
    if (opened && unzGetGlobalInfo64(opened.get(), &info) != UNZ_OK)
        opened.reset();
    // A failed open reports 0 entries.
    entryCount = opened ? info.number_entry : 0;
    return opened;
}

// An archive of nothing but its end record (no entries) sits at offset 0,
// where minizip's search for that record does not look.
bool isEmptyArchive(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!bytes || size < 22 || std::memcmp(bytes, "PK\x05\x06", 4) != 0)
        return false;
    // Reads a little-endian 16-bit field of the end record.
    const auto word = [&](std::size_t at) { return static_cast<unsigned>(bytes[at] | (bytes[at + 1] << 8)); };
    // Fields 8 and 10 are the entry counts and field 20 is the comment length, which must account
    // for every byte after the 22-byte record. Example: a bare 22-byte record with a zero comment
    // length passes, since 0 == 22 - 22.
    return word(8) == 0 && word(10) == 0 && word(20) == size - 22;
}

// Example: "docs\\camera.xml" gives "camera.xml", "docs/camera.xml" stays whole, and "docs\\"
// gives an empty name, which both callers skip.
std::string cutName(const char* stored)
{
    std::string name(stored);
    const auto backslash = name.rfind('\\');
    return backslash == std::string::npos ? name : name.substr(backslash + 1);
}

bool currentEntry(void* archive, std::string& name, unz_file_info64& info)
{
    char buffer[kNameBufferSize];
    // Extra field and comment are not asked for.
    if (unzGetCurrentFileInfo64(archive, &info, buffer, sizeof buffer, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // A name that filled the buffer may arrive without a terminator; it keeps its first 259
    // characters.
    buffer[kNameBufferSize - 1] = '\0';
    name = cutName(buffer);
    return true;
}

// Inflates the current entry into the sink: UNZ_OK when it gave exactly its
// declared size and its CRC-32 matched, else an error.
int extractCurrent(void* archive, const unz_file_info64& info, ZipReader::MemorySink& sink,
                   const std::string& password)
{
    std::vector<char> chunk;
    try {
        // Allocation failure becomes minizip's internal error code instead of an exception.
        chunk.resize(kChunkSize);
    } catch (const std::bad_alloc&) {
        return kInternalError;
    }
    const int opened = password.empty() ? unzOpenCurrentFile(archive)
                                        : unzOpenCurrentFilePassword(archive, password.c_str());
    if (opened != UNZ_OK)
        return opened;
    // A null sink with a nonzero capacity is refused; a null sink of capacity 0 can only take an
    // empty entry.
    if (!sink.memory && sink.capacity)
        return kInternalError;

    std::size_t written = 0;
    int result = 0;
    for (;;) {
        result = unzReadCurrentFile(archive, chunk.data(), static_cast<unsigned>(chunk.size()));
        // 0 means the entry is fully read, a negative value is minizip's error.
        if (result <= 0)
            break;
        const std::size_t room = sink.capacity - written;
        const std::size_t take = std::min<std::size_t>(room, static_cast<std::size_t>(result));
        if (take)
            std::memcpy(static_cast<char*>(sink.memory) + written, chunk.data(), take);
        written += take;
        // The sink is full: what fits is kept and the read stops with -1. Example: capacity 10000
        // takes 8192 bytes, then 1808 of the next 8192, and fails with 10000 bytes written.
        if (take < static_cast<std::size_t>(result)) {
            result = -1;
            break;
        }
    }
    // Closing the entry compares its CRC-32 once the whole entry was read.
    const int closed = unzCloseCurrentFile(archive);
    // A read error or overflow takes precedence over the close result, but the entry is closed
    // first in every case.
    if (result != 0)
        return result;
    if (closed != UNZ_OK)
        return closed;
    // Catches an entry that yields a different size from the one its header declares.
    if (written != info.uncompressed_size)
        return UNZ_BADZIPFILE;
    return UNZ_OK;
}

} // namespace

bool ZipReader::listEntries(std::list<Entry>& entries) const
{
    ZPOS64_T count = 0;
    Archive archive = openArchive(data, size, count);
    // An archive minizip cannot open still counts as listed when it is nothing but an empty end
    // record.
    if (!archive)
        return isEmptyArchive(data, size);
    if (count == 0)
        return true;
    int step = unzGoToFirstFile(archive.get());
    while (step == UNZ_OK) {
        std::string name;
        unz_file_info64 info;
        if (!currentEntry(archive.get(), name, info))
            return false;
        // Entries whose cut name is empty are skipped but do not stop the walk.
        if (!name.empty())
            entries.push_back({name, info.uncompressed_size});
        step = unzGoToNextFile(archive.get());
    }
    // Any other stop than the end of the list is a failure; entries appended so far stay in the
    // list.
    return step == UNZ_END_OF_LIST_OF_FILE;
}

bool ZipReader::extract(const std::string& name, MemorySink& sink, const std::string& password) const
{
    ZPOS64_T count = 0;
    Archive archive = openArchive(data, size, count);
    // An archive with no entries has nothing to extract.
    if (!archive || count == 0)
        return false;
    int step = unzGoToFirstFile(archive.get());
    while (step == UNZ_OK) {
        std::string entryName;
        unz_file_info64 info;
        if (!currentEntry(archive.get(), entryName, info))
            return false;
        if (!entryName.empty() && (name.empty() || name == entryName))
            return extractCurrent(archive.get(), info, sink, password) == UNZ_OK;
        step = unzGoToNextFile(archive.get());
    }
    return false;
}
