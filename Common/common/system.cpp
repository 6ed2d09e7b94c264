/*
 * Implements the helpers declared alongside: a table-driven CRC over whole 32-bit words, a number
 * scaled to a unit prefix chosen from its magnitude, the documents folder from the platform layer,
 * and English texts for Qt's file error codes. Only crc32Words keeps state, a lookup table built
 * on its first call.
 */
#include "Common/common/system.h"

#include "Common/common/general_exception.h"
#include "platform/folders.h"

#include <cmath>
#include <sstream>

namespace Common {

namespace {

// Entry i is the register after byte i, placed in the top eight bits, has gone through eight
// single-bit steps, so one lookup replaces eight shifts.
struct CrcTable
{
    uint32_t entries[256];

    CrcTable()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = i << 24;
            // Shift left; when the bit leaving the top was set, XOR in the polynomial.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            entries[i] = crc;
        }
    }
};

} // namespace

uint32_t crc32Words(const uint32_t* words, std::size_t count, bool swapBytes, uint32_t crc)
{
    // A function-local static, so the table is built once, on the first call, and its construction
    // is thread-safe.
    static const CrcTable table;
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t word = words[i];
        if (swapBytes)
            word = __builtin_bswap32(word);
        crc ^= word;
        // Four table steps of eight bits are the same as 32 single-bit shifts.
        for (int step = 0; step < 4; ++step)
            crc = (crc << 8) ^ table.entries[crc >> 24];
    }
    return crc;
}

TesselApi::String formatWithUnit(double value, const TesselApi::String& unit, bool binary)
{
    static const char* const kLarge[] = {"", "k", "M", "G", "T", "P", "E", "Z", "Y"};
    static const char* const kSmall[] = {"", "m", "u", "n", "p", "f", "a", "z", "y"};
    const double base = binary ? 1024.0 : 1000.0;
    int power = 0;
    if (value != 0.0) {
        // The power of the base at or below |value|: 1536 with binary gives log(1536)/log(1024) ≈
        // 1.06, power 1, scaled 1.5, text "1.5K". Zero skips this block, since its logarithm has
        // no finite value, and prints "0" with no prefix.
        power = static_cast<int>(std::floor(std::log(std::fabs(value)) / std::log(base)));
        // The quotient of two logarithms can land a hair below a whole power
        // (10^6 would read "1000kB"); settle it on the scaled value.
        double scaled = value / std::pow(base, power);
        if (std::fabs(scaled) >= base) {
            ++power;
            scaled /= base;
        } else if (std::fabs(scaled) < 1.0) {
            --power;
            scaled *= base;
        }
        value = scaled;
    }
    std::ostringstream text;
    text << value;
    // Beyond the ninth power either way there is no prefix letter, so a "?" marks the scale.
    if (power > 8 || power < -8)
        text << "?";
    else if (power == 1 && binary)
        text << "K";
    else
        text << (power >= 0 ? kLarge[power] : kSmall[-power]);
    text << unit.c_str();
    return TesselApi::String(text.str().c_str());
}

TesselApi::String userFolder()
{
    const std::string folder = Platform::documentsFolder();
    if (folder.empty())
        COMMON_THROW(QStringLiteral("Could not get the user folder RESULT IS E_FAIL"));
    return TesselApi::String(folder.c_str());
}

QString fileErrorText(QFileDevice::FileError error)
{
    static const char* const kTexts[] = {
        "No error occurred.",
        "An error occurred when reading from the file.",
        "An error occurred when writing to the file.",
        "A fatal error occurred.",
        "A system resource error occurred.",
        "The file could not be opened.",
        "The operation was aborted.",
        "A timeout occurred.",
        "An unspecified error occurred.",
        "The file could not be removed.",
        "The file could not be renamed.",
        "The position in the file could not be changed.",
        "The file could not be resized.",
        "The file could not be accessed.",
        "The file could not be copied.",
    };
    // The table is indexed by the enum's numeric value, so its order must follow the enum's; codes
    // outside it get the generic text.
    const int index = static_cast<int>(error);
    if (index < 0 || index >= static_cast<int>(sizeof kTexts / sizeof kTexts[0]))
        return QStringLiteral("An unclassified file system error has occurred");
    return QString::fromLatin1(kTexts[index]);
}

} // namespace Common
