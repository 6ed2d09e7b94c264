/*
 * Checks the columnSums kernels, which add each element position of a band of rows, one step
 * apart, into one sum per element, against a plain row-by-row loop. checkSums runs each member
 * over many widths, row counts and source offsets in guarded buffers, so wrong sums and writes
 * past the sums both show. The other tests pin down integer wrap-around, the +0 start of float
 * sums and the row order of float sums across column tiles and negative steps.
 */
#include "primitives/column_sums.h"

#include "guarded_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <type_traits>
#include <vector>

using namespace Primitives;
using PrimitivesTest::GuardedBuffer;

namespace {

// Float samples sum into float; every integer sample type sums into int32_t.
template <typename T>
using SumOf = std::conditional_t<std::is_same<T, float>::value, float, int32_t>;

// layoutChannels: 1 (C1), 3 (C3), 4 (AC4 through a pixel step of 4), 5 (C4).
template <typename T>
struct SumsMember
{
    const char* name;
    // Layouts 4 and 5 both have four elements per pixel, but in layout 4 the fourth sum of each
    // pixel must keep its old value.
    int layout;
    // Arguments are source, row step in bytes, width in pixels, row count and sums.
    std::function<void(const T*, int32_t, uint32_t, uint64_t, SumOf<T>*)> run;
};

int elementsPerPixel(int layout)
{
    // Example: layout 4 gives 4, like 5, while 3 gives 3.
    return layout == 1 ? 1 : (layout == 3 ? 3 : 4);
}

template <typename T>
void checkSums(const SumsMember<T>& m)
{
    const int per = elementsPerPixel(m.layout);
    // Width 0 means no sums at all, so run must write nothing, which the guard check catches.
    const uint32_t widths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 300};
    for (uint32_t width : widths)
        for (uint64_t rows : {1ull, 2ull, 5ull, 270ull})
            for (size_t offset : {0u, 3u, 8u, 13u}) {
                const size_t rowBytes = width * size_t(per) * sizeof(T);
                // Each row is followed by six unused elements, so a kernel that ignores the step
                // adds the wrong values.
                const size_t step = rowBytes + 6 * sizeof(T);
                GuardedBuffer src(step * size_t(rows), offset);
                // Seeding from the case makes each case repeatable.
                std::mt19937 rng(uint32_t(width + rows + offset));
                for (size_t i = 0; i < src.size() / sizeof(T); ++i) {
                    // Floats of widely spread magnitudes, so that a sum
                    // taken in any other row order rounds differently.
                    T v = std::is_same<T, float>::value
                              ? T(std::ldexp(float(int(rng() % 2000) - 1000), int(rng() % 24) - 12))
                              : T(rng());
                    std::memcpy(src.data() + i * sizeof(T), &v, sizeof v);
                }
                const size_t sums = width * size_t(per);
                // C1/C3/C4 sums start on a 16-byte boundary; AC4 sums anywhere.
                GuardedBuffer dst(sums * sizeof(SumOf<T>), m.layout == 4 ? offset : 0);
                // Because expected is copied from these random bytes, any AC4 fourth sum that the
                // kernel overwrites shows as a mismatch.
                dst.fillRandom(width);
                std::vector<SumOf<T>> expected(sums);
                std::copy_n(dst.data(), dst.size(), reinterpret_cast<uint8_t*>(expected.data()));
                for (size_t e = 0; e < sums; ++e) {
                    if (m.layout == 4 && e % 4 == 3)
                        continue;
                    // Integer sums run in uint32_t so overflow wraps with defined results;
                    // int32_t(v) sign-extends int16_t and leaves uint8_t and uint16_t unchanged.
                    std::conditional_t<std::is_same<T, float>::value, float, uint32_t> acc = 0;
                    for (uint64_t r = 0; r < rows; ++r) {
                        T v;
                        std::memcpy(&v, src.data() + r * step + e * sizeof(T), sizeof v);
                        if constexpr (std::is_same<T, float>::value)
                            acc += v;
                        else
                            acc += uint32_t(int32_t(v));
                    }
                    expected[e] = SumOf<T>(acc);
                }
                m.run(src.as<T>(), int32_t(step), width, rows, dst.as<SumOf<T>>());
                // Comparing bytes makes a float sum match only if every bit matches.
                ASSERT_TRUE(std::equal(dst.data(), dst.data() + dst.size(),
                                       reinterpret_cast<const uint8_t*>(expected.data())))
                    << m.name << " width " << width << " rows " << rows << " +" << offset;
                ASSERT_TRUE(dst.guardsIntact()) << m.name;
            }
}

} // namespace

TEST(ColumnSums, EveryMemberMatchesThePlainSum)
{
    checkSums<uint8_t>({"8uC1", 1, columnSums8uC1});
    checkSums<uint16_t>({"16uC1", 1, columnSums16uC1});
    checkSums<int16_t>({"16sC1", 1, columnSums16sC1});
    checkSums<float>({"32fC1", 1, columnSums32fC1});
    // A pixel step of 4 is checked as the AC4 layout, while 0 is checked against the same sums as
    // 3, so it must act as packed three-element pixels.
    for (int pixelStep : {3, 4, 0}) {
        const int layout = pixelStep == 4 ? 4 : 3;
        using namespace std::placeholders;
        checkSums<uint8_t>({"8uC3", layout, std::bind(columnSums8uC3, _1, _2, _3, _4, _5, pixelStep)});
        checkSums<uint16_t>({"16uC3", layout, std::bind(columnSums16uC3, _1, _2, _3, _4, _5, pixelStep)});
        checkSums<int16_t>({"16sC3", layout, std::bind(columnSums16sC3, _1, _2, _3, _4, _5, pixelStep)});
        checkSums<float>({"32fC3", layout, std::bind(columnSums32fC3, _1, _2, _3, _4, _5, pixelStep)});
    }
    checkSums<uint8_t>({"8uC4", 5, columnSums8uC4});
    checkSums<uint16_t>({"16uC4", 5, columnSums16uC4});
    checkSums<int16_t>({"16sC4", 5, columnSums16sC4});
    checkSums<float>({"32fC4", 5, columnSums32fC4});
}

TEST(ColumnSums, IntegerSumsWrapModulo2To32)
{
    // A step of 0 adds the same row again and again.
    std::vector<uint16_t> row(20, 65535);
    alignas(16) int32_t sums[20];
    // 65535 times 65537 is 2^32 - 1, read back as -1; one more row gives 2^32 + 65534, which wraps
    // to 65534.
    columnSums16uC1(row.data(), 0, 20, 65537, sums);
    for (int32_t s : sums)
        EXPECT_EQ(s, -1);
    columnSums16uC1(row.data(), 0, 20, 65538, sums);
    for (int32_t s : sums)
        EXPECT_EQ(s, 65534);

    std::vector<uint8_t> bytes(20, 255);
    const uint64_t manyRows = 16843010; // 255 * that passes 2^32 once
    // 255 times 16843010 is 2^32 + 254; the sum must keep only the low 32 bits.
    columnSums8uC1(bytes.data(), 0, 20, manyRows, sums);
    for (int32_t s : sums)
        EXPECT_EQ(uint32_t(s), uint32_t(255ull * manyRows));

    std::vector<int16_t> low(8, -32768);
    // Samples are sign-extended, so two rows of -32768 give -65536.
    columnSums16sC1(low.data(), 0, 8, 2, sums);
    EXPECT_EQ(sums[0], -65536);
    // A width of 3 leaves only a tail after any vector block; sums[2] must be 3 times 255.
    columnSums8uC1(bytes.data(), 0, 3, 3, sums);
    EXPECT_EQ(sums[2], 765);
}

TEST(ColumnSums, FloatSumsStartFromZero)
{
    // 0 + (-0) is +0: the sum starts at 0 rather than at the first row.
    const float negativeZero[4] = {-0.0f, -0.0f, -0.0f, -0.0f};
    alignas(16) float sums[4];
    columnSums32fC1(negativeZero, 16, 4, 1, sums);
    for (float s : sums)
        EXPECT_FALSE(std::signbit(s));
}

TEST(ColumnSums, FloatSumsKeepBandOrderAcrossColumnTilesAndUpwardSteps)
{
    // Rows are added several at a time and columns a tile of 4096 elements at
    // a time; each sum must still be that of one row after another, row 0
    // first, also when the step is negative and row 0 is the lowest in memory.
    struct Case
    {
        const char* name;
        uint32_t width;
        int perPixel;
        void (*run)(const float*, int32_t, uint32_t, uint64_t, float*);
    };
    // 4101 C1 elements and 1030 C4 pixels (4120 elements) both just pass one 4096-element tile, so
    // the last tile is partial.
    const Case cases[] = {{"32fC1", 4101, 1, columnSums32fC1}, {"32fC4", 1030, 4, columnSums32fC4}};
    for (const Case& c : cases)
        for (uint64_t rows : {3ull, 4ull, 9ull})
            for (bool upward : {false, true}) {
                const size_t elements = size_t(c.width) * c.perPixel;
                // Three spare floats sit after each row.
                const size_t stride = elements + 3;
                std::vector<float> band(stride * rows);
                std::mt19937 rng{uint32_t(rows)};
                for (float& v : band)
                    v = std::ldexp(float(int(rng() % 2000) - 1000), int(rng() % 24) - 12);
                // For upward bands the first row is the highest one in the buffer, and each later
                // row lies one stride lower.
                const float* first = upward ? band.data() + stride * (rows - 1) : band.data();
                const int32_t step = int32_t(stride * sizeof(float)) * (upward ? -1 : 1);
                GuardedBuffer dst(elements * sizeof(float), 0);
                c.run(first, step, c.width, rows, dst.as<float>());
                for (size_t e = 0; e < elements; ++e) {
                    float expected = 0;
                    for (uint64_t r = 0; r < rows; ++r)
                        expected += *reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(first) +
                                                                    ptrdiff_t(r) * step + e * sizeof(float));
                    float got;
                    std::memcpy(&got, dst.data() + e * sizeof(float), sizeof got);
                    // memcmp requires bit-identical sums, so a different addition order fails even
                    // when the values are close.
                    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                        << c.name << " rows " << rows << (upward ? " upward" : "") << " element " << e << ": "
                        << got << " vs " << expected;
                }
                ASSERT_TRUE(dst.guardsIntact()) << c.name;
            }
}
