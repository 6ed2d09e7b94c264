/*
 * Checks the word-wise CRC, the unit-prefix formatter and the Qt file-error texts in Common.
 * crc32Words is compared with fixed results and with a bitwise loop. The loop pins it as
 * most-significant-bit first, optionally byte-swapping each word, starting from the value passed
 * in and with no final inversion, so one call's result can seed the next.
 */
#include "Common/common/general_exception.h"
#include "Common/common/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using Common::crc32Words;

TEST(Crc32Words, KnownVectors)
{
    uint32_t digits[2];
    std::memcpy(digits, "12345678", 8);
    // The words hold the text's bytes in host order, so swapping gives a different result.
    EXPECT_EQ(crc32Words(digits, 2, true, 0xFFFFFFFFu), 0x49E3C2FBu);
    EXPECT_EQ(crc32Words(digits, 2, false, 0xFFFFFFFFu), 0xFEFC54F9u);
    // Zero words leave the starting value unchanged.
    EXPECT_EQ(crc32Words(digits, 0, true, 0x12345678u), 0x12345678u);
    const uint32_t zero = 0;
    // A zero word with a zero start stays zero, which shows there is no final inversion.
    EXPECT_EQ(crc32Words(&zero, 1, false, 0), 0u);
    // The flash writer checksums a frame over several calls; chaining must equal one call.
    uint32_t words[4] = {0x01020304, 0xA5A5A5A5, 0xFFFFFFFF, 0};
    EXPECT_EQ(crc32Words(words + 2, 2, true, crc32Words(words, 2, true, 0xFFFFFFFFu)),
              crc32Words(words, 4, true, 0xFFFFFFFFu));
}

TEST(Crc32Words, MatchesBitwiseDefinition)
{
    uint32_t words[64];
    uint32_t seed = 12345;
    for (auto& w : words)
        w = seed = seed * 1103515245u + 12345u;
    for (bool swap : {false, true}) {
        uint32_t crc = 0xFFFFFFFFu;
        for (uint32_t w : words) {
            // With swap, each word's bytes enter in reverse order.
            crc ^= swap ? __builtin_bswap32(w) : w;
            for (int bit = 0; bit < 32; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
        EXPECT_EQ(crc32Words(words, 64, swap, 0xFFFFFFFFu), crc);
    }
}

TEST(FormatWithUnit, Prefixes)
{
    struct Case
    {
        double value;
        bool binary;
        const char* text;
    };
    // Binary steps by 1024 with an upper-case K, decimal by 1000 with a lower-case k; 1024 decimal
    // shows as 1.024kB and 1536 binary as 1.5KB, so trailing zeros are dropped. One step past Y
    // prints a question mark, so 2e28 is 20 of it; values below 1 use m.
    const Case cases[] = {
        {0, true, "0B"},           {999, false, "999B"},     {1024, true, "1KB"},
        {1024, false, "1.024kB"},  {1536, true, "1.5KB"},    {3221225472.0, true, "3GB"},
        {2500000, false, "2.5MB"}, {1000000, false, "1MB"},  {1e9, false, "1GB"},
        {1048576, true, "1MB"},    {2e28, false, "20?B"},    {1e24, false, "1YB"},
        {0.001, false, "1mB"},     {0.0025, false, "2.5mB"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Common::formatWithUnit(c.value, "B", c.binary).c_str(), c.text) << c.value;
}

TEST(FileErrorText, Table)
{
    EXPECT_EQ(Common::fileErrorText(QFileDevice::NoError), "No error occurred.");
    EXPECT_EQ(Common::fileErrorText(QFileDevice::OpenError), "The file could not be opened.");
    EXPECT_EQ(Common::fileErrorText(QFileDevice::CopyError), "The file could not be copied.");
    // Codes without a text of their own, such as 15 and -1, share the unclassified text.
    EXPECT_EQ(Common::fileErrorText(static_cast<QFileDevice::FileError>(15)),
              "An unclassified file system error has occurred");
    EXPECT_EQ(Common::fileErrorText(static_cast<QFileDevice::FileError>(-1)),
              "An unclassified file system error has occurred");
}
