#pragma once

// Shared by the cubic and cubic Lagrange pass tests: random samples, a run of
// a column pass over random row buffers checked sample by sample against the
// test's own reference, and row passes run against inaccessible pages.

#include "guarded_buffer.h"
#include "page_guarded_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace PrimitivesTest {
namespace FourTap {

template <typename T> T randomSample(std::mt19937& rng)
{
    if constexpr (std::is_floating_point<T>::value)
        return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng);
    else
        return T(rng());
}

using RowBuffers = std::vector<std::vector<float>>;

// Runs `run(dst, rows)` over `count` samples (contiguous) or pixels (AC4) of
// a destination `shift` elements past a 64-byte boundary, with four random
// row buffers reaching a little beyond the type's range; every sample must
// equal want(i, rows) for value i, every fourth AC4 sample stay as it was,
// and nothing outside the destination change.
template <typename T, typename Run, typename Want>
::testing::AssertionResult columnMatches(bool ac4, int count, size_t shift, std::mt19937& rng, Run run,
                                         Want want)
{
    const float scale = std::is_floating_point<T>::value ? 1000.0f : float(std::numeric_limits<T>::max());
    const size_t values = size_t(count) * (ac4 ? 3 : 1);
    RowBuffers rows(4);
    for (auto& r : rows)
        for (size_t i = 0; i < values; ++i)
            r.push_back(std::uniform_real_distribution<float>(-0.1f * scale, 1.1f * scale)(rng));
    const size_t samples = size_t(count) * (ac4 ? 4 : 1);
    GuardedBuffer d(samples * sizeof(T), shift * sizeof(T));
    d.fillRandom(uint32_t(count));
    const std::vector<uint8_t> before = d.bytes();
    run(d.as<T>(), rows);
    if (!d.guardsIntact())
        return ::testing::AssertionFailure() << "wrote outside its destination at count " << count;
    for (size_t k = 0; k < samples; ++k) {
        T expected;
        if (ac4 && k % 4 == 3)
            std::memcpy(&expected, before.data() + k * sizeof(T), sizeof(T));
        else
            expected = want(ac4 ? k / 4 * 3 + k % 4 : k, rows);
        const T got = d.as<T>()[k];
        if (std::memcmp(&expected, &got, sizeof(T)) != 0)
            return ::testing::AssertionFailure()
                   << "count " << count << " sample " << k << ": " << +got << " != " << +expected;
    }
    return ::testing::AssertionSuccess();
}

// Runs a row pass of `channels` values a pixel, pixels `step` samples apart,
// for counts 1 to 9 on a source that ends at an inaccessible page right
// after the last pixel's last tap (the last destination pixel takes it), with
// its per-pixel table (push(table, j) appends pixel j's entries) ending at
// one, and a buffer of exactly the values written ending at one.
template <typename T, typename Run, typename Push>
void runRowAgainstPages(int channels, int step, std::mt19937& rng, Run run, Push push)
{
    for (int count = 1; count <= 9; ++count) {
        const int pixels = 6;
        const int samples = (pixels - 1) * step + channels;
        PageGuardedBuffer source(size_t(samples) * sizeof(T));
        for (int k = 0; k < samples; ++k)
            source.as<T>()[k] = randomSample<T>(rng);
        std::vector<int32_t> offsets;
        std::vector<float> table;
        for (int j = 0; j < count; ++j) {
            offsets.push_back((j == count - 1 ? pixels - 3 : 1 + int(rng() % (pixels - 3))) * step);
            push(table, j);
        }
        PageGuardedBuffer tablePage(table.size() * 4);
        std::memcpy(tablePage.data(), table.data(), tablePage.size());
        PageGuardedBuffer buffer(size_t(count) * channels * 4);
        run(source.as<T>(), count, offsets.data(), tablePage.as<float>(), buffer.as<float>());
    }
}

} // namespace FourTap
} // namespace PrimitivesTest
