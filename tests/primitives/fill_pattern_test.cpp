/*
 * Checks the pattern fills, copyBlock, the AC4 copies and the C4 channel insert and extract byte
 * for byte, with every destination in a GuardedBuffer so a stray write either faults or spoils a
 * canary. The fill members share one parameterised test built from kFills. The copy and channel
 * tests loop over lengths and over source and destination offsets themselves. Fills and copyBlock
 * run each case inside onEveryVectorWidth, whose paths string goes into failure messages, and with
 * streaming both 0 and 1.
 */
#include "primitives/fill_pattern.h"

#include "guarded_buffer.h"
#include "narrow_vectors.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Primitives;
using PrimitivesTest::GuardedBuffer;

namespace {

using Fill = void (*)(const void*, void*, uint32_t, uint32_t);

// One fill member under test: a printable name, the function, and its element size in bytes, which
// sets both the pattern's period and the step between tested lengths.
struct FillMember
{
    const char* name;
    Fill fill;
    size_t size;
};

// Element sizes run from 1 to 16 bytes, and each divides 48, which the long lengths in the test
// rely on.
const FillMember kFills[] = {
    {"fillPattern8uC1", fillPattern8uC1, 1},   {"fillPattern16C1", fillPattern16C1, 2},
    {"fillPattern8uC3", fillPattern8uC3, 3},   {"fillPattern32C1", fillPattern32C1, 4},
    {"fillPattern16C3", fillPattern16C3, 6},   {"fillPattern16C4", fillPattern16C4, 8},
    {"fillPattern32C3", fillPattern32C3, 12},  {"fillPattern32C4", fillPattern32C4, 16},
};

// A fixture with no state of its own; each kFills entry becomes one instance of the test.
class FillPattern : public ::testing::TestWithParam<FillMember>
{
};

// Test names and failure messages show the member by name, not as raw bytes.
void PrintTo(const FillMember& member, std::ostream* out)
{
    *out << member.name;
}

} // namespace

TEST_P(FillPattern, FillsWholeElementsAtEveryAlignmentAndNothingElse)
{
    const FillMember& m = GetParam();
    // Seeding by the element size gives each member its own fixed element, so a failure repeats
    // from run to run.
    const auto element = PrimitivesTest::randomBytes(m.size, uint32_t(m.size));
    // The pattern: the element repeated from its first byte, as long as any member reads.
    GuardedBuffer pattern(112, 3);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern.data()[i] = element[i % m.size];
    // Zero, then every whole count of elements up to 260 bytes; for a 3-byte element that is 3, 6,
    // and so on up to 258.
    std::vector<size_t> lengths = {0};
    for (size_t bytes = m.size; bytes <= 260; bytes += m.size)
        lengths.push_back(bytes);
    // Long fills whose 16-byte-aligned part starts at each of the four
    // 16-byte steps of a 64-byte line (48 is a whole number of elements).
    for (size_t k = 0; k < 4; ++k)
        lengths.push_back(m.size * 700 + 48 * k);
    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
    for (size_t bytes : lengths) {
        for (size_t offset = 0; offset < 16; ++offset) {
            for (uint32_t streaming : {0u, 1u}) {
                // Every destination start modulo 16 is tried, so head, aligned body and tail meet
                // every split; 32 bytes at +5, for example, cover 11 bytes of one 16-byte block,
                // one whole block and 5 bytes of a third.
                GuardedBuffer dst(bytes, offset);
                // Random contents, seeded apart for each case, make it unlikely that a byte the
                // fill skips already holds the pattern.
                dst.fillRandom(uint32_t(bytes + offset));
                m.fill(pattern.data(), dst.data(), uint32_t(bytes), streaming);
                // The expectation is rebuilt from the element itself, not from the pattern buffer,
                // so a fill that reads the pattern from the wrong place cannot match it by
                // accident.
                std::vector<uint8_t> expected(bytes);
                for (size_t i = 0; i < bytes; ++i)
                    expected[i] = element[i % m.size];
                ASSERT_EQ(dst.bytes(), expected) << m.name << " " << bytes << " bytes at +" << offset << " " << paths;
                ASSERT_TRUE(dst.guardsIntact()) << m.name << " " << bytes << " bytes at +" << offset;
            }
        }
    }
    });
}

// The lambda names each instance after its member, so test names end in the member's name, such as
// fillPattern8uC3.
INSTANTIATE_TEST_SUITE_P(Members, FillPattern, ::testing::ValuesIn(kFills),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CopyBlock, CopiesEveryLengthBetweenAnyAlignments)
{
    // Lengths around 64-byte blocks, then 0 in front and 4103 bytes at the end: a run longer than
    // a page with a 7-byte tail.
    auto lengths = PrimitivesTest::sizesAround(64);
    lengths.insert(lengths.begin(), 0);
    lengths.push_back(4096 + 7);
    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
    for (size_t bytes : lengths)
        for (size_t so = 0; so < 16; ++so)
            for (size_t d = 0; d < 16; ++d)
                for (uint32_t streaming : {0u, 1u}) {
                    // Source and destination offsets vary independently, 16 × 16 pairs for each
                    // length, so the two ends can be misaligned with each other.
                    GuardedBuffer src(bytes, so), dst(bytes, d);
                    src.fillRandom(uint32_t(bytes + so));
                    // The +1000 seed keeps the destination's first bytes apart from the source's,
                    // so a copy that does nothing fails.
                    dst.fillRandom(uint32_t(bytes + d + 1000));
                    copyBlock(src.data(), dst.data(), uint32_t(bytes), streaming);
                    ASSERT_EQ(dst.bytes(), src.bytes()) << bytes << " +" << so << " +" << d << " " << paths;
                    ASSERT_TRUE(dst.guardsIntact()) << bytes << " +" << so << " +" << d;
                }
    });
}

namespace {

// An AC4 copy must take channels 0 to 2 of each pixel from the source and leave channel 3 as the
// destination had it; the offsets step by sizeof(T), so every start stays element-aligned.
template <typename T>
void checkAc4Copy(void (*copy)(const T*, T*, uint32_t))
{
    for (size_t pixels = 1; pixels <= 40; ++pixels)
        for (size_t so = 0; so < 16; so += sizeof(T))
            for (size_t d = 0; d < 16; d += sizeof(T)) {
                // The copy's count is in samples, not pixels: 3 pixels of uint16_t are 12 samples
                // and 24 bytes.
                const size_t bytes = pixels * 4 * sizeof(T);
                GuardedBuffer src(bytes, so), dst(bytes, d);
                src.fillRandom(uint32_t(pixels + so));
                dst.fillRandom(uint32_t(pixels + d + 99));
                std::vector<T> expected(pixels * 4), source(pixels * 4);
                // The expectation starts as the destination's old bytes, so the fourth channel's
                // old values are what it keeps.
                std::memcpy(expected.data(), dst.data(), bytes);
                std::memcpy(source.data(), src.data(), bytes);
                for (size_t p = 0; p < pixels; ++p)
                    for (int c = 0; c < 3; ++c)
                        expected[p * 4 + c] = source[p * 4 + c];
                copy(src.as<T>(), dst.as<T>(), uint32_t(pixels * 4));
                ASSERT_TRUE(PrimitivesTest::sameBytes(dst.data(), expected.data(), bytes))
                    << pixels << " pixels +" << so << " +" << d;
                ASSERT_TRUE(dst.guardsIntact());
            }
}

} // namespace

TEST(CopyAC4, CopiesColourChannelsAndKeepsTheFourth)
{
    checkAc4Copy<uint8_t>(copy8uAC4);
    checkAc4Copy<uint16_t>(copy16AC4);
}

TEST(CopyChannelC4, MovesOneChannelAndTouchesNoOtherByte)
{
    // Short plane runs at every plane alignment: the head must stop with the count.
    for (int pixels = 1; pixels <= 27; ++pixels)
        for (size_t po = 0; po < 16; ++po)
            for (size_t co = 0; co < 4; ++co) {
                // The image window ends at the last pixel's channel-0 byte. For 3 pixels the span
                // is 9, with bytes 0, 4 and 8 in use, so a write to any other channel of the last
                // pixel lands in canaries or on a guard page.
                const size_t span = size_t(pixels - 1) * 4 + 1;
                GuardedBuffer plane(size_t(pixels), po), image(span, co);
                plane.fillRandom(uint32_t(pixels + po));
                image.fillRandom(uint32_t(pixels + co + 50));
                auto expected = image.bytes();
                for (int i = 0; i < pixels; ++i)
                    expected[size_t(i) * 4] = plane.data()[i];
                // Insert must change only every fourth byte of the image, starting at its first
                // byte.
                copyChannelC4Insert8u(plane.data(), image.data(), pixels);
                ASSERT_EQ(image.bytes(), expected) << pixels << " +" << po;
                ASSERT_TRUE(image.guardsIntact()) << "insert " << pixels << " +" << po;

                // Extracting back into a fresh buffer at the plane's offset must give the plane
                // exactly, which also checks extract's own head and tail.
                GuardedBuffer out(size_t(pixels), po);
                copyChannelC4Extract8u(image.data(), out.data(), pixels);
                ASSERT_EQ(out.bytes(), plane.bytes()) << pixels << " +" << po;
                ASSERT_TRUE(out.guardsIntact()) << "extract " << pixels << " +" << po;
            }
}
