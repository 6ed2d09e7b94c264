#pragma once
// Archives that lie: minizip's writer makes them honest, these patch the
// first entry's declared size (in its local header and in the central
// directory, which the reader compares) or one byte of its stored data.

#include "tests/sim/sim_zip.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace TestSupport {

inline void putLe32(std::string& bytes, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::size_t centralEntry(const std::string& archive)
{
    return archive.find(std::string("PK\x01\x02", 4));
}

inline std::string withDeclaredSize(std::string archive, uint32_t size)
{
    putLe32(archive, 22, size);                         // local header
    putLe32(archive, centralEntry(archive) + 24, size); // central directory
    return archive;
}

// Flips one byte of the first entry's data (best with a stored entry).
inline std::string withCorruptedData(std::string archive)
{
    const auto nameLength =
        static_cast<unsigned char>(archive[26]) | (static_cast<unsigned char>(archive[27]) << 8);
    const auto extraLength =
        static_cast<unsigned char>(archive[28]) | (static_cast<unsigned char>(archive[29]) << 8);
    archive[30 + nameLength + extraLength] ^= 0x20;
    return archive;
}

} // namespace TestSupport
