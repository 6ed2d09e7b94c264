/*
 * Checks the bit-shift primitives, for flat arrays and for strided multi-channel regions, against
 * a scalar reference shift. Array members run both copying and in place over many counts, lengths
 * and buffer offsets. The whole output is compared, and so are the guard bytes around it. For
 * regions, checkRegion builds the expected image byte by byte from referenceShift, leaving row
 * gaps and skipped fourth samples as they were. It then calls the member walking rows down or up
 * and compares every byte. Fixed cases pin exact values, such as sign fill for large right-shift
 * counts.
 */
#include "primitives/shift_bits.h"
#include "primitives/shift_region.h"

#include "guarded_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <type_traits>

using namespace Primitives;
using PrimitivesTest::GuardedBuffer;

namespace {

// Plain reference of one sample: `left` or a right shift (arithmetic for
// signed T), for any 32-bit count.
template <typename T>
T referenceShift(T x, uint32_t count, bool left)
{
    using U = std::make_unsigned_t<T>;
    // Bit width of T, e.g. 16 for int16_t; counts at or above it get defined results below instead
    // of the built-in shift's undefined behaviour.
    constexpr uint32_t w = sizeof(T) * 8;
    // Left shifts go through the unsigned type so no signed overflow occurs; counts of w or more
    // give 0.
    if (left)
        return count >= w ? T(0) : T(U(U(x) << count));
    // Signed right shifts clamp the count to w - 1, so every bit becomes the sign: int16_t -5 with
    // count 40 gives -1, and 5 gives 0.
    if (std::is_signed<T>::value)
        return T(x >> (count >= w ? w - 1 : count));
    // Unsigned right shifts are logical and give 0 for counts of w or more.
    return count >= w ? T(0) : T(U(x) >> count);
}

// Counts around the bit width, plus ones of 32 and above up to 0xFFFFFFFF, so a member that masks
// or wraps the count fails; for uint32_t, w + 1 and 33 coincide.
template <typename T>
std::vector<uint32_t> countsFor()
{
    const uint32_t w = sizeof(T) * 8;
    return {0, 1, 3, w - 1, w, w + 1, 33, 40, 64, 0x8000'0000u, 0xFFFF'FFFFu};
}

template <typename T>
void checkArrayShift(const char* name, bool left, void (*inPlace)(uint32_t, T*, uint32_t),
                     void (*copying)(const T*, uint32_t, T*, uint32_t))
{
    // Length 0 comes first, so every member must accept an empty array; the rest come from
    // sizesAround 64 / sizeof(T), e.g. 64 for bytes and 16 for 32-bit samples.
    std::vector<size_t> lengths = {0};
    for (size_t n : PrimitivesTest::sizesAround(64 / sizeof(T)))
        lengths.push_back(n);
    for (uint32_t count : countsFor<T>())
        for (size_t length : lengths)
            for (size_t offset = 0; offset < 16; ++offset) {
                const size_t bytes = length * sizeof(T);
                // The source uses (offset * 5 + 3) % 16 so it never shares the destination's
                // offset: offset 1 gives 8 for the source and 1 for both destinations.
                GuardedBuffer src(bytes, (offset * 5 + 3) % 16), dst(bytes, offset), inplace(bytes, offset);
                // The seed mixes length, offset and count so each case sees different data.
                src.fillRandom(uint32_t(length * 7 + offset + count));
                std::copy_n(src.data(), bytes, inplace.data());
                std::vector<T> expected(length);
                // Expected samples are copied as bytes because src.data() at an odd offset need
                // not be aligned for T.
                std::copy_n(src.data(), bytes, reinterpret_cast<uint8_t*>(expected.data()));
                for (T& x : expected)
                    x = referenceShift(x, count, left);

                // The copying form takes (source, count, destination, length); the in-place form
                // puts the count first.
                copying(src.as<T>(), count, dst.as<T>(), uint32_t(length));
                inPlace(count, inplace.as<T>(), uint32_t(length));
                ASSERT_TRUE(PrimitivesTest::sameBytes(dst.data(), expected.data(), bytes))
                    << name << " count " << count << " length " << length << " +" << offset;
                ASSERT_TRUE(PrimitivesTest::sameBytes(inplace.data(), expected.data(), bytes))
                    << name << " in place, count " << count << " length " << length << " +" << offset;
                // The guards catch writes outside the length, including for length 0.
                ASSERT_TRUE(dst.guardsIntact() && inplace.guardsIntact()) << name << " " << length;
            }
}

} // namespace

// Unsigned right shifts must fill with zeros and signed ones with the sign; referenceShift chooses
// by T.
TEST(ShiftBits, EveryMemberMatchesThePlainShiftForEveryCountLengthAndAlignment)
{
    checkArrayShift<uint8_t>("Left8u", true, shiftBitsLeft8uInPlace, shiftBitsLeft8u);
    checkArrayShift<uint16_t>("Left16", true, shiftBitsLeft16InPlace, shiftBitsLeft16);
    checkArrayShift<uint32_t>("Left32", true, shiftBitsLeft32InPlace, shiftBitsLeft32);
    checkArrayShift<uint8_t>("Right8u", false, shiftBitsRight8uInPlace, shiftBitsRight8u);
    checkArrayShift<uint16_t>("Right16u", false, shiftBitsRight16uInPlace, shiftBitsRight16u);
    checkArrayShift<int16_t>("Right16s", false, shiftBitsRight16sInPlace, shiftBitsRight16s);
    checkArrayShift<int32_t>("Right32s", false, shiftBitsRight32sInPlace, shiftBitsRight32s);
}

TEST(ShiftBits, NoBitsLeakBetweenNeighbouringBytes)
{
    // All-ones bytes: each output byte must be 0xFF << 3 truncated to 0xF8, or 0xFF >> 3 = 0x1F,
    // with no bits carried in from a neighbour.
    uint8_t bytes[40];
    std::memset(bytes, 0xFF, sizeof bytes);
    uint8_t out[40];
    shiftBitsLeft8u(bytes, 3, out, 40);
    for (uint8_t b : out)
        EXPECT_EQ(b, 0xF8);
    shiftBitsRight8u(bytes, 3, out, 40);
    for (uint8_t b : out)
        EXPECT_EQ(b, 0x1F);
    // -3 >> 1 is -2 because an arithmetic shift rounds towards minus infinity, unlike -3 / 2,
    // which gives -1.
    int16_t s[20];
    for (auto& v : s)
        v = -3;
    shiftBitsRight16sInPlace(1, s, 20);
    for (int16_t v : s)
        EXPECT_EQ(v, -2);
}

namespace {

// Both AC4 layouts leave the fourth sample alone; AC4Uniform shifts the other three by counts[0],
// AC4 by counts[0..2].
enum class RegionLayout { C1, AC4Uniform, C3, C4, AC4 };

int channelsOf(RegionLayout l)
{
    return l == RegionLayout::C1 ? 1 : (l == RegionLayout::C3 ? 3 : 4);
}

// Region members take source, source row step in bytes (negative walks upwards), destination,
// destination step, width, height and one count; the second form takes a pointer to counts
// instead.
template <typename T>
using RegionOne = void (*)(const T*, int32_t, T*, int32_t, uint32_t, uint32_t, uint32_t);
template <typename T>
using RegionMany = void (*)(const T*, int32_t, T*, int32_t, uint32_t, uint32_t, const uint32_t*);

// One operation at one sample type: the C1 member, the four multi-channel layouts, and the
// direction for referenceShift.
template <typename T>
struct RegionFamily
{
    const char* name;
    bool left;
    RegionOne<T> c1;
    RegionMany<T> ac4Uniform, c3, c4, ac4;
};

// Runs one member on a region inside a guarded buffer: rows `gap` bytes
// apart beyond their width, walked downwards or upwards, in place or not,
// and compares every byte (gaps and fourth samples included) with the
// plain reference.
template <typename T>
void checkRegion(const RegionFamily<T>& f, RegionLayout layout, uint32_t width, uint32_t height, size_t offset,
                 size_t gap, bool upwards, bool inPlace, const uint32_t counts[4])
{
    const int ch = channelsOf(layout);
    const size_t rowBytes = width * ch * sizeof(T);
    const size_t step = rowBytes + gap;
    // No gap after the last row, so it ends where the buffer does: width 5, C3, uint16_t and gap
    // 13 give 30-byte rows, a 43-byte step and 116 bytes for three rows.
    const size_t total = step * (height - 1) + rowBytes;
    GuardedBuffer src(total, (offset + 7) % 16), dst(total, offset);
    src.fillRandom(width * 31 + height + uint32_t(offset));
    // dst gets its own random contents, which gaps and untouched fourth samples must keep.
    dst.fillRandom(width * 17 + uint32_t(offset));
    if (inPlace)
        std::memcpy(dst.data(), src.data(), total);
    // Expected starts as the current destination; only shifted samples are overwritten below.
    auto expected = dst.bytes();
    const auto input = src.bytes();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < ch; ++c) {
                const bool alpha = c == 3 && (layout == RegionLayout::AC4 || layout == RegionLayout::AC4Uniform);
                if (alpha)
                    continue;
                // C1 and AC4Uniform apply counts[0] to every sample; C3, C4 and AC4 use one count
                // per channel.
                const uint32_t count =
                    layout == RegionLayout::C1 || layout == RegionLayout::AC4Uniform ? counts[0] : counts[c];
                // memcpy reads and writes each sample because the buffer offset can leave it
                // misaligned for T.
                const size_t at = y * step + (x * ch + c) * sizeof(T);
                T v;
                std::memcpy(&v, input.data() + at, sizeof v);
                v = referenceShift(v, count, f.left);
                std::memcpy(expected.data() + at, &v, sizeof v);
            }
    // Source and destination share one byte step, so in place they walk exactly the same rows.
    const int32_t signedStep = upwards ? -int32_t(step) : int32_t(step);
    const size_t first = upwards ? step * (height - 1) : 0;
    // Walking upwards from the last row visits the same rows in reverse.
    const T* s = reinterpret_cast<const T*>((inPlace ? dst.data() : src.data()) + first);
    T* d = reinterpret_cast<T*>(dst.data() + first);
    switch (layout) {
    case RegionLayout::C1:
        f.c1(s, signedStep, d, signedStep, width, height, counts[0]);
        break;
    case RegionLayout::AC4Uniform:
        f.ac4Uniform(s, signedStep, d, signedStep, width, height, counts);
        break;
    case RegionLayout::C3:
        f.c3(s, signedStep, d, signedStep, width, height, counts);
        break;
    case RegionLayout::C4:
        f.c4(s, signedStep, d, signedStep, width, height, counts);
        break;
    case RegionLayout::AC4:
        f.ac4(s, signedStep, d, signedStep, width, height, counts);
        break;
    }
    // The whole destination is compared, so stray writes into gaps or fourth samples fail too.
    ASSERT_EQ(dst.bytes(), expected) << f.name << " layout " << int(layout) << " width " << width << " +"
                                     << offset << " gap " << gap << (upwards ? " upwards" : "")
                                     << (inPlace ? " in place" : "") << " counts " << counts[0] << ","
                                     << counts[1] << "," << counts[2] << "," << counts[3];
    ASSERT_TRUE(dst.guardsIntact()) << f.name << " layout " << int(layout) << " width " << width;
}

template <typename T>
void checkRegionFamily(const RegionFamily<T>& f)
{
    const uint32_t w = sizeof(T) * 8;
    // Count sets mix zero, distinct per-channel values, counts around the width and 0xFFFFFFFF, so
    // reading the wrong slot or masking a count shows.
    const uint32_t countSets[][4] = {
        {0, 0, 0, 0}, {1, 2, 3, 4}, {w - 1, w, w + 1, 0xFFFF'FFFFu}, {0xFFFF'FFFFu, 0, w - 1, 1}, {3, 3, 3, 3},
    };
    const uint32_t widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 69};
    const RegionLayout layouts[] = {RegionLayout::C1, RegionLayout::AC4Uniform, RegionLayout::C3,
                                    RegionLayout::C4, RegionLayout::AC4};
    for (RegionLayout layout : layouts)
        for (const auto& counts : countSets)
            for (uint32_t width : widths)
                for (size_t offset = 0; offset < 16; ++offset) {
                    // About one case in three uses a 13-byte gap and runs in place; e.g. width 5
                    // at offset 1 does both, and since offset % 4 == 1 it also walks upwards.
                    const bool variant = (offset + width) % 3 == 0;
                    checkRegion(f, layout, width, 3, offset, variant ? 13 : 0, offset % 4 == 1, variant, counts);
                }
}

} // namespace

TEST(ShiftRegion, Left8u)
{
    checkRegionFamily<uint8_t>({"Left8u", true, shiftRegionLeft8uC1, shiftRegionLeft8uAC4Uniform,
                                shiftRegionLeft8uC3, shiftRegionLeft8uC4, shiftRegionLeft8uAC4});
}

TEST(ShiftRegion, Right8u)
{
    checkRegionFamily<uint8_t>({"Right8u", false, shiftRegionRight8uC1, shiftRegionRight8uAC4Uniform,
                                shiftRegionRight8uC3, shiftRegionRight8uC4, shiftRegionRight8uAC4});
}

TEST(ShiftRegion, Right8sClampsLargeCountsToTheSignFill)
{
    checkRegionFamily<int8_t>({"Right8s", false, shiftRegionRight8sC1, shiftRegionRight8sAC4Uniform,
                               shiftRegionRight8sC3, shiftRegionRight8sC4, shiftRegionRight8sAC4});
    // Samples past the fourth are zero; count 7 already gives -1, 0, -1, and 8 or larger counts
    // must clamp to 7 and give the same.
    int8_t samples[20] = {-128, 127, -1, 5};
    int8_t out[20];
    for (uint32_t count : {7u, 8u, 0xFFFF'FFF8u, 0xFFFF'FFFFu}) {
        // One row of 20 bytes, with both steps 20 and height 1.
        shiftRegionRight8sC1(samples, 20, out, 20, 20, 1, count);
        EXPECT_EQ(out[0], -1) << count;
        EXPECT_EQ(out[1], 0) << count;
        EXPECT_EQ(out[2], -1) << count;
    }
}

TEST(ShiftRegion, Left16u)
{
    checkRegionFamily<uint16_t>({"Left16u", true, shiftRegionLeft16uC1, shiftRegionLeft16uAC4Uniform,
                                 shiftRegionLeft16uC3, shiftRegionLeft16uC4, shiftRegionLeft16uAC4});
}

TEST(ShiftRegion, Right16u)
{
    checkRegionFamily<uint16_t>({"Right16u", false, shiftRegionRight16uC1, shiftRegionRight16uAC4Uniform,
                                 shiftRegionRight16uC3, shiftRegionRight16uC4, shiftRegionRight16uAC4});
}

TEST(ShiftRegion, Right16s)
{
    checkRegionFamily<int16_t>({"Right16s", false, shiftRegionRight16sC1, shiftRegionRight16sAC4Uniform,
                                shiftRegionRight16sC3, shiftRegionRight16sC4, shiftRegionRight16sAC4});
    const int16_t pixel[4] = {-32768, -32768, -32768, -32768};
    int16_t out[4];
    // On -32768: count 0 leaves it, 1 halves it, 15 leaves only sign bits, and 16 clamps to 15 for
    // -1 again.
    const uint32_t counts[4] = {0, 1, 15, 16};
    // Steps of 8 bytes hold exactly one C4 pixel of int16_t.
    shiftRegionRight16sC4(pixel, 8, out, 8, 1, 1, counts);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], -16384);
    EXPECT_EQ(out[2], -1);
    EXPECT_EQ(out[3], -1);
}

TEST(ShiftRegion, Left32s)
{
    checkRegionFamily<int32_t>({"Left32s", true, shiftRegionLeft32sC1, shiftRegionLeft32sAC4Uniform,
                                shiftRegionLeft32sC3, shiftRegionLeft32sC4, shiftRegionLeft32sAC4});
}

TEST(ShiftRegion, Right32s)
{
    checkRegionFamily<int32_t>({"Right32s", false, shiftRegionRight32sC1, shiftRegionRight32sAC4Uniform,
                                shiftRegionRight32sC3, shiftRegionRight32sC4, shiftRegionRight32sAC4});
}
