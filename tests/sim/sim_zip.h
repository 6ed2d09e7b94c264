#pragma once

// ZIP archives made in memory with minizip's writer, for the simulated
// camera's zipped description and for test fixtures (which may then patch
// the bytes to make sizes lie or a CRC go bad).

#include <string>
#include <vector>

namespace CamSim {

struct ZipEntry
{
    std::string name;
    std::string data;
    bool deflate = true; // false: stored
};

// The bytes of an archive holding `entries` in order. Throws
// std::runtime_error when minizip fails.
std::string makeZip(const std::vector<ZipEntry>& entries);

} // namespace CamSim
