#pragma once
// Small helpers of the foundation library: the word-wise CRC-32 of the flash
// page frames, quantities with unit prefixes, the user's documents folder and
// the texts of Qt's file errors.

#include "Common/common/tessel_api.h"

#include <QFileDevice>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace Common {

// CRC-32 with polynomial 0x04C11DB7, most significant bit first, one whole
// 32-bit word per step; no reflection and no final XOR, the caller gives the
// initial value. With `swapBytes` each word is byte-reversed first, which on
// this little-endian machine makes it the CRC of the bytes in memory order.
uint32_t crc32Words(const uint32_t* words, std::size_t count, bool swapBytes, uint32_t crc);

// `value` with a decimal (1000) or binary (1024) unit prefix: 1536 bytes with
// `binary` reads "1.5KB". Up to six significant digits.
TesselApi::String formatWithUnit(double value, const TesselApi::String& unit, bool binary);

// The user's documents folder, UTF-8, "/" separators, no trailing separator.
// Logs and throws when the system names none.
TesselApi::String userFolder();

// The English text of a file error as QFile reports it.
QString fileErrorText(QFileDevice::FileError error);

} // namespace Common
