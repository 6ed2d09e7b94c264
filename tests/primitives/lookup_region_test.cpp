/*
 * Tests the region lookup members by filling random tables, working out the expected image sample
 * by sample from them, and comparing each member's output on guarded buffers across many widths,
 * heights, offsets, row gaps and both step signs. The same runs are repeated with one image as
 * both source and destination, and that result must match the in-place twin where there is one. A
 * separate test checks over every value that signed samples index their table shifted by half its
 * size. A last test checks replication of 8-bit single samples into three equal samples on every
 * vector path.
 */
#include "primitives/lookup_region.h"

#include "guarded_buffer.h"
#include "narrow_vectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <type_traits>

using namespace Primitives;
using PrimitivesTest::GuardedBuffer;

namespace {

// Arguments are source, source step in bytes, destination, destination step in bytes, width and
// height in pixels, then all tables laid end to end.
template <typename T>
using OutOfPlace = void (*)(const T*, int32_t, T*, int32_t, uint32_t, uint32_t, const T*);
template <typename T>
using InPlace = void (*)(T*, int32_t, uint32_t, uint32_t, const T*);

template <typename T>
struct LookupMember
{
    const char* name;
    int channels;    // samples a pixel
    int tables;      // tables used: the fourth sample of AC4 keeps its value
    OutOfPlace<T> run;
    InPlace<T> inPlace; // the in-place twin, when there is one
};

template <typename T>
uint32_t tableEntry(T v)
{
    // Signed 16-bit samples index at value plus 32768, so -32768 reads entry 0 and -1 reads entry
    // 32767; unsigned samples index by their own value.
    return std::is_same<T, int16_t>::value ? uint32_t(int32_t(v) + 32768) : uint32_t(std::make_unsigned_t<T>(v));
}

template <typename T>
void checkLookup(const LookupMember<T>& m)
{
    // One entry per possible sample value, and m.tables such tables back to back, as the members
    // read them.
    const size_t tableSize = sizeof(T) == 1 ? 256 : 65536;
    std::vector<T> tables(tableSize * size_t(m.tables));
    // A fixed seed makes every failing case repeat exactly.
    std::mt19937 rng(9);
    for (T& e : tables)
        e = T(rng());
    const uint32_t widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33};
    for (uint32_t width : widths)
        for (uint32_t height : {1u, 3u})
            for (size_t offset = 0; offset < 16; ++offset) {
                // Every third offset puts 10 unused bytes between rows, so the step is larger than
                // a row and those bytes must come out unchanged.
                const size_t gap = offset % 3 == 0 ? 10 : 0;
                // Offsets 1, 5, 9 and 13 walk the rows upward with a negative step.
                const bool upwards = offset % 4 == 1;
                const size_t rowBytes = width * size_t(m.channels) * sizeof(T);
                const size_t step = rowBytes + gap;
                // The last row has no gap after it, so the image ends on its last sample; for
                // example width 3, three channels, 8 bits, gap 10, height 3 gives rowBytes 9, step
                // 19 and total 47.
                const size_t total = step * (height - 1) + rowBytes;
                GuardedBuffer src(total, (offset * 3 + 2) % 16), dst(total, offset);
                src.fillRandom(uint32_t(width * 7 + offset));
                dst.fillRandom(uint32_t(width + offset));
                // Starting from the destination's old bytes means gap bytes and the fourth sample
                // of AC4 must stay as they were.
                auto expected = dst.bytes();
                for (uint32_t y = 0; y < height; ++y)
                    for (uint32_t x = 0; x < width; ++x)
                        for (int c = 0; c < m.tables; ++c) {
                            const size_t at = y * step + (x * size_t(m.channels) + size_t(c)) * sizeof(T);
                            T v;
                            std::memcpy(&v, src.data() + at, sizeof v);
                            const T out = tables[size_t(c) * tableSize + tableEntry(v)];
                            std::memcpy(expected.data() + at, &out, sizeof out);
                        }
                // Upward runs start at the last row in memory and step back to the first; the
                // expected bytes are the same because each sample is mapped in place at its own
                // address.
                const size_t first = upwards ? step * (height - 1) : 0;
                const int32_t signedStep = upwards ? -int32_t(step) : int32_t(step);
                const std::string where = std::string(m.name) + " width " + std::to_string(width) + " height " +
                                          std::to_string(height) + " +" + std::to_string(offset);

                m.run(reinterpret_cast<const T*>(src.data() + first), signedStep,
                      reinterpret_cast<T*>(dst.data() + first), signedStep, width, height, tables.data());
                ASSERT_EQ(dst.bytes(), expected) << where;
                ASSERT_TRUE(dst.guardsIntact()) << where;

                // One image as source and destination, and the in-place twin.
                std::memcpy(dst.data(), src.data(), total);
                m.run(reinterpret_cast<const T*>(dst.data() + first), signedStep,
                      reinterpret_cast<T*>(dst.data() + first), signedStep, width, height, tables.data());
                // The out-of-place member's result on the aliased image is the reference for the
                // in-place twin.
                const auto sameImage = dst.bytes();
                if (m.inPlace) {
                    std::memcpy(dst.data(), src.data(), total);
                    m.inPlace(reinterpret_cast<T*>(dst.data() + first), signedStep, width, height, tables.data());
                    ASSERT_EQ(dst.bytes(), sameImage) << where << " in place";
                    ASSERT_TRUE(dst.guardsIntact()) << where << " in place";
                }
            }
}

} // namespace

TEST(LookupRegion, EightBitMembersMapEveryChannelThroughItsTable)
{
    checkLookup<uint8_t>({"8uC1", 1, 1, lookupRegion8uC1, nullptr});
    checkLookup<uint8_t>({"8uC3", 3, 3, lookupRegion8uC3, nullptr});
    checkLookup<uint8_t>({"8uC4", 4, 4, lookupRegion8uC4, nullptr});
    checkLookup<uint8_t>({"8uAC4", 4, 3, lookupRegion8uAC4, nullptr});
}

TEST(LookupRegion, SixteenBitMembersMapEveryChannelThroughItsTable)
{
    checkLookup<int16_t>({"16sC1", 1, 1, lookupRegion16sC1, lookupRegion16sC1InPlace});
    checkLookup<int16_t>({"16sC3", 3, 3, lookupRegion16sC3, lookupRegion16sC3InPlace});
    checkLookup<int16_t>({"16sC4", 4, 4, lookupRegion16sC4, lookupRegion16sC4InPlace});
    checkLookup<int16_t>({"16sAC4", 4, 3, lookupRegion16sAC4, nullptr});
    checkLookup<uint16_t>({"16uC1", 1, 1, lookupRegion16uC1, lookupRegion16uC1InPlace});
    checkLookup<uint16_t>({"16uC3", 3, 3, lookupRegion16uC3, lookupRegion16uC3InPlace});
    checkLookup<uint16_t>({"16uC4", 4, 4, lookupRegion16uC4, lookupRegion16uC4InPlace});
    checkLookup<uint16_t>({"16uAC4", 4, 3, lookupRegion16uAC4, nullptr});
}

// The identity table holds i - 32768 at entry i, so output equals input only if each sample reads
// entry value plus 32768; the 256 by 256 image holds each of the 65536 values once.
TEST(LookupRegion, SignedSamplesReadTheirEntryShiftedByHalfTheTable)
{
    std::vector<int16_t> identity(65536);
    for (int i = 0; i < 65536; ++i)
        identity[size_t(i)] = int16_t(i - 32768);
    std::vector<int16_t> image(65536);
    for (int i = 0; i < 65536; ++i)
        image[size_t(i)] = int16_t(i - 32768);
    std::vector<int16_t> out(65536);
    // Steps are in bytes: 256 samples of 2 bytes per row.
    lookupRegion16sC1(image.data(), 2 * 256, out.data(), 2 * 256, 256, 256, identity.data());
    EXPECT_EQ(out, image);
}

TEST(ReplicateRegion, EveryDestinationAlignmentGetsThreeEqualSamples)
{
    PrimitivesTest::onEveryVectorWidth([](const char* paths) {
        // Blocks of 32 and 16 pixels, then single pixels.
        for (int32_t width = 1; width <= 70; ++width)
            for (size_t offset = 0; offset < 8; ++offset) {
                const int32_t height = 2;
                // Five extra bytes per destination row shift the second row's alignment relative
                // to the first.
                const size_t dstStep = size_t(width) * 3 + 5;
                // The source has two packed rows of width bytes; the destination holds one full
                // step plus a final row of three bytes a pixel.
                GuardedBuffer src(size_t(width) * 2, 1), dst(dstStep + size_t(width) * 3, offset);
                src.fillRandom(uint32_t(width));
                dst.fillRandom(uint32_t(offset));
                auto expected = dst.bytes();
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x)
                        for (int c = 0; c < 3; ++c)
                            expected[size_t(y) * dstStep + size_t(x) * 3 + size_t(c)] =
                                src.data()[y * width + x];
                replicateRegion8uC1ToC3(src.data(), width, dst.data(), int32_t(dstStep), width, height);
                ASSERT_EQ(dst.bytes(), expected) << width << " +" << offset << " " << paths;
                ASSERT_TRUE(dst.guardsIntact());
            }
    });
}
