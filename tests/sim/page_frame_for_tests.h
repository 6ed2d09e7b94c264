#pragma once

// A flash page frame as the tools send it (lead-in ",,, ", page number, data,
// CRC-32, CR), built with the simulator's own CRC, for the simulator's tests.

#include "quarn_common/quarn_constants.h"
#include "tests/sim/sim_flash.h"

#include <cstdint>
#include <string>

namespace CamSim {

inline std::string pageFrameForTests(std::uint32_t number, std::size_t pageSize, char fill = '\x5A')
{
    const auto appendBigEndian = [](std::string& bytes, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>(value >> shift);
    };
    std::string body;
    appendBigEndian(body, number);
    body.append(pageSize, fill);
    const std::uint32_t crc = SimFlash::crc(reinterpret_cast<const std::uint8_t*>(body.data()), body.size(),
                                            QuarnCommon::Constants::kFlashPageCrcSeed);
    std::string frame = ",,, " + body;
    appendBigEndian(frame, crc);
    return frame + "\r";
}

} // namespace CamSim
