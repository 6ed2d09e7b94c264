#pragma once
// Lists and extracts the entries of a ZIP archive held in memory, without
// touching the file system: minizip reads the archive through memory I/O
// callbacks of our own. Used for zipped GenICam device descriptions.

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

class ZipReader
{
public:
    // An entry's name is its stored name cut after the last backslash; a
    // forward slash is not a separator.
    struct Entry
    {
        std::string name;
        uint64_t uncompressedSize = 0; // as the archive declares it
    };

    // Where an extraction writes, from its start; a write never passes
    // `capacity`.
    struct MemorySink
    {
        void* memory = nullptr;
        std::size_t capacity = 0;
    };

    // The archive bytes must stay alive while the reader is used.
    ZipReader(const void* data, std::size_t size) : data(data), size(size) {}

    // Appends every entry whose cut name is not empty, in the archive's
    // order; true when the whole central directory was walked.
    bool listEntries(std::list<Entry>& entries) const;

    // Writes the first entry whose cut name equals `name` (an empty name: the
    // first entry with a non-empty cut name) into `sink`; true only when the
    // entry was inflated completely, gave exactly its declared size and its
    // CRC-32 matched. An empty `password` means none. Whatever was written
    // before a failure stays in the sink.
    bool extract(const std::string& name, MemorySink& sink, const std::string& password) const;

    const void* data;
    std::size_t size;
};
