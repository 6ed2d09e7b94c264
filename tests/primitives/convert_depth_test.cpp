/*
 * Checks the convertDepth kernels and the channel kernels against plain per-sample references.
 * members() gives each conversion its sample sizes, AC4 flag, rounding dependence, call adapter
 * and reference. convertsLikeTheReference runs one member on guarded buffers prefilled with random
 * bytes and compares every byte and the guards. The parameterized suite repeats this over counts,
 * offsets, the streaming flag, rounding modes and vector widths, saving and restoring the SSE
 * control word. Further tests pin known values, half-step boundaries and the channel reorder and
 * merge kernels.
 */
#include "primitives/convert_depth.h"
#include "primitives/cpu_feature.h"

#include "guarded_buffer.h"
#include "narrow_vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

using namespace Primitives;
using PrimitivesTest::GuardedBuffer;

namespace {

// Rounding-dependent members run under each of these four modes.
const uint32_t kModes[] = {SseRoundNearest, SseRoundDown, SseRoundUp, SseRoundTowardZero};

// v rounded to an integer the way the given MXCSR mode rounds.
double roundInMode(double v, uint32_t mode)
{
    // The default branch rounds halves to even: 2.5 gives floor 2, diff 0.5, 2 is even so 2; 3.5
    // gives 3, odd, so 4.
    switch (mode) {
    case SseRoundDown:
        return std::floor(v);
    case SseRoundUp:
        return std::ceil(v);
    case SseRoundTowardZero:
        return std::trunc(v);
    default: {
        const double f = std::floor(v), diff = v - f;
        if (diff != 0.5)
            return diff < 0.5 ? f : f + 1;
        return std::fmod(f, 2.0) == 0 ? f : f + 1;
    }
    }
}

uint8_t saturate8(double v)
{
    // Clamps to 0..255; the value is already whole, so the cast does not round.
    return uint8_t(v <= 0 ? 0 : (v >= 255 ? 255 : v));
}

// memcpy reinterprets the bits without breaking aliasing rules.
float bitsToFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double bitsToDouble(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Plain references, one sample at a time, for the current rounding mode.
uint8_t integer32s(int32_t s)
{
    // Example: s = -1, and -1 >> 8 is -1, so (-1 + 1) >> 24 is 0, plus 128 gives 128.
    return uint8_t(((int64_t(s) - (int64_t(s) >> 8)) >> 24) + 128);
}
uint8_t integer16s(int16_t s)
{
    // Example: -257 >> 8 is -2, (-257 + 2) >> 8 is -1, plus 128 gives 127.
    return uint8_t(((int(s) - (int(s) >> 8)) >> 8) + 128);
}
uint8_t integer16u(uint16_t x)
{
    // Example: 127 gives 255 >> 8 = 0, 128 gives 256 >> 8 = 1, and 65535 gives 65408 >> 8 = 255.
    return uint8_t((x - (x >> 8) + 128) >> 8);
}
uint8_t rounded16u(uint16_t x, uint32_t mode)
{
    // volatile forces the product to be stored as a float, so it is rounded to single precision
    // before roundInMode.
    volatile float p = float(x) * bitsToFloat(0x3B7F00FFu);
    return saturate8(roundInMode(p, mode));
}
uint8_t rounded16s(int16_t s, uint32_t mode)
{
    // Adding 32768 maps -32768..32767 onto 0..65535, so the signed form reuses the unsigned
    // reference.
    return rounded16u(uint16_t(int(s) + 32768), mode);
}
uint8_t rounded32s(int32_t s, uint32_t mode)
{
    // Product and sum are each stored as doubles, giving two roundings in that order.
    volatile double p = double(s) * bitsToDouble(0x3E6FE000001FE000ull);
    volatile double v = p + bitsToDouble(0x405FE000001FE000ull);
    return saturate8(roundInMode(v, mode));
}
uint8_t scaled32f(float x, const ClampScale32f& p, uint32_t mode)
{
    // The vector unit's min and max: a NaN operand gives the second one.
    float v = (x < p.upperBound) ? x : p.upperBound;
    v = (v > p.lowerBound) ? v : p.lowerBound;
    volatile float product = v * p.scale;
    volatile float sum = product + p.offset;
    // A NaN sum becomes 0.
    if (std::isnan(sum))
        return 0;
    return saturate8(roundInMode(sum, mode));
}

// A member under test: its sample sizes and how to run it; `reference`
// writes the expected destination sample for a source sample.
struct Member
{
    const char* name;
    size_t sourceSize;
    size_t resultSize;
    bool ac4;
    bool roundingDependent;
    // Arguments are source, destination, sample count and streaming flag; adapters for kernels
    // without a flag ignore it.
    std::function<void(const void*, void*, uint32_t, int)> run;
    // Takes one source sample's bytes, the destination bytes and the rounding mode.
    std::function<void(const uint8_t*, uint8_t*, uint32_t)> reference;
};

// Wraps a typed reference so it reads and writes samples through memcpy at any byte position.
template <typename S, typename R, typename F>
std::function<void(const uint8_t*, uint8_t*, uint32_t)> ref(F f)
{
    return [f](const uint8_t* s, uint8_t* d, uint32_t mode) {
        S x;
        std::memcpy(&x, s, sizeof x);
        const R r = f(x, mode);
        std::memcpy(d, &r, sizeof r);
    };
}

// Shared by both Scaled32f members and their references.
const ClampScale32f kClamp = {-20.0f, 250.0f, 3.25f, 1.0f / 3.0f};
// The known-values test expects this one to pass samples through unchanged apart from clamping and
// rounding.
const ClampScale32f kPlainClamp = {0.0f, 255.0f, 0.0f, 1.0f};
const float kScaleOffset[8] = {-1.5f, -1.5f, -1.5f, -1.5f, 0.37f, 0.37f, 0.37f, 0.37f};

std::vector<Member> members()
{
    using std::function;
    std::vector<Member> m;
    auto add = [&m](Member x) { m.push_back(std::move(x)); };
    add({"convertDepth32sTo8u", 4, 1, false, false,
         [](const void* s, void* d, uint32_t n, int) { convertDepth32sTo8u((const int32_t*)s, (uint8_t*)d, n); },
         ref<int32_t, uint8_t>([](int32_t x, uint32_t) { return integer32s(x); })});
    add({"convertDepth16sTo8u", 2, 1, false, false,
         [](const void* s, void* d, uint32_t n, int f) { convertDepth16sTo8u((const int16_t*)s, (uint8_t*)d, n, f); },
         ref<int16_t, uint8_t>([](int16_t x, uint32_t) { return integer16s(x); })});
    add({"convertDepth16uTo8u", 2, 1, false, false,
         [](const void* s, void* d, uint32_t n, int f) { convertDepth16uTo8u((const uint16_t*)s, (uint8_t*)d, n, f); },
         ref<uint16_t, uint8_t>([](uint16_t x, uint32_t) { return integer16u(x); })});
    add({"convertDepth32sTo8uAC4", 4, 1, true, false,
         [](const void* s, void* d, uint32_t n, int) { convertDepth32sTo8uAC4((const int32_t*)s, (uint8_t*)d, n); },
         ref<int32_t, uint8_t>([](int32_t x, uint32_t) { return integer32s(x); })});
    add({"convertDepth16sTo8uAC4", 2, 1, true, false,
         [](const void* s, void* d, uint32_t n, int) { convertDepth16sTo8uAC4((const int16_t*)s, (uint8_t*)d, n); },
         ref<int16_t, uint8_t>([](int16_t x, uint32_t) { return integer16s(x); })});
    add({"convertDepth16uTo8uAC4", 2, 1, true, false,
         [](const void* s, void* d, uint32_t n, int) { convertDepth16uTo8uAC4((const uint16_t*)s, (uint8_t*)d, n); },
         ref<uint16_t, uint8_t>([](uint16_t x, uint32_t) { return integer16u(x); })});
    add({"convertDepthRounded16uTo8uAC4", 2, 1, true, true,
         [](const void* s, void* d, uint32_t n, int) { convertDepthRounded16uTo8uAC4((const uint16_t*)s, (uint8_t*)d, n); },
         ref<uint16_t, uint8_t>(rounded16u)});
    add({"convertDepthRounded16sTo8uAC4", 2, 1, true, true,
         [](const void* s, void* d, uint32_t n, int) { convertDepthRounded16sTo8uAC4((const int16_t*)s, (uint8_t*)d, n); },
         ref<int16_t, uint8_t>(rounded16s)});
    add({"convertDepthRounded32sTo8uAC4", 4, 1, true, true,
         [](const void* s, void* d, uint32_t n, int) { convertDepthRounded32sTo8uAC4((const int32_t*)s, (uint8_t*)d, n); },
         ref<int32_t, uint8_t>(rounded32s)});
    add({"convertDepthScaled32fTo8uAC4", 4, 1, true, true,
         [](const void* s, void* d, uint32_t n, int) {
             convertDepthScaled32fTo8uAC4((const float*)s, (uint8_t*)d, n, &kClamp);
         },
         ref<float, uint8_t>([](float x, uint32_t mode) { return scaled32f(x, kClamp, mode); })});
    add({"convertDepthRounded16uTo8u", 2, 1, false, true,
         [](const void* s, void* d, uint32_t n, int) { convertDepthRounded16uTo8u((const uint16_t*)s, (uint8_t*)d, n); },
         ref<uint16_t, uint8_t>(rounded16u)});
    add({"convertDepthRounded16sTo8u", 2, 1, false, true,
         [](const void* s, void* d, uint32_t n, int) { convertDepthRounded16sTo8u((const int16_t*)s, (uint8_t*)d, n); },
         ref<int16_t, uint8_t>(rounded16s)});
    add({"convertDepthRounded32sTo8u", 4, 1, false, true,
         [](const void* s, void* d, uint32_t n, int) { convertDepthRounded32sTo8u((const int32_t*)s, (uint8_t*)d, n); },
         ref<int32_t, uint8_t>(rounded32s)});
    add({"convertDepthScaled32fTo8u", 4, 1, false, true,
         [](const void* s, void* d, uint32_t n, int) { convertDepthScaled32fTo8u((const float*)s, (uint8_t*)d, n, &kClamp); },
         ref<float, uint8_t>([](float x, uint32_t mode) { return scaled32f(x, kClamp, mode); })});
    add({"convertDepthScaled8uTo32f", 1, 4, false, false,
         [](const void* s, void* d, uint32_t n, int f) {
             convertDepthScaled8uTo32f((const uint8_t*)s, (float*)d, n, kScaleOffset, f);
         },
         ref<uint8_t, float>([](uint8_t x, uint32_t) {
             // Reference: the byte times element 4 of kScaleOffset, plus element 0, with the
             // product stored as a float first.
             volatile float product = float(x) * kScaleOffset[4];
             return product + kScaleOffset[0];
         })});
    add({"convertDepth8uTo32s", 1, 4, false, false,
         [](const void* s, void* d, uint32_t n, int f) { convertDepth8uTo32s((const uint8_t*)s, (int32_t*)d, n, f); },
         ref<uint8_t, int32_t>([](uint8_t x, uint32_t) { return int32_t(int64_t(x) * 16843009 - 2147483648LL); })});
    add({"convertDepth8uTo16s", 1, 2, false, false,
         [](const void* s, void* d, uint32_t n, int f) { convertDepth8uTo16s((const uint8_t*)s, (int16_t*)d, n, f); },
         ref<uint8_t, int16_t>([](uint8_t x, uint32_t) { return int16_t(x * 257 - 32768); })});
    add({"convertDepth8uTo16u", 1, 2, false, false,
         [](const void* s, void* d, uint32_t n, int f) { convertDepth8uTo16u((const uint8_t*)s, (uint16_t*)d, n, f); },
         ref<uint8_t, uint16_t>([](uint8_t x, uint32_t) { return uint16_t(x * 257); })});
    return m;
}

// Source samples: every 16-bit value for 16-bit sources, every byte for 8u,
// edges and a sweep for 32s, and values in, around and far out of range
// (NaN and infinities too) for 32f.
std::vector<uint8_t> sourceSamples(const Member& m, size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count * m.sourceSize);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = bytes.data() + i * m.sourceSize;
        if (m.sourceSize == 1) {
            // Seven is odd, so any 256 consecutive i give every byte once.
            p[0] = uint8_t(i * 7 + seed);
        } else if (m.sourceSize == 2) {
            // 40503 is odd and so invertible modulo 65536, so any 65536 consecutive i give each
            // 16-bit value once.
            const uint16_t v = uint16_t(i * 40503u + seed);
            std::memcpy(p, &v, 2);
        } else if (std::string(m.name).find("32f") != std::string::npos) {
            const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      3.0e9f, -3.0e9f, 2.5f, 3.5f, -0.5f, 250.0f, 1e-40f};
            // About one sample in four comes from the special values.
            const float v = (rng() % 4 == 0) ? specials[rng() % 10]
                                             : float(int(rng() % 40000) - 5000) / 97.0f;
            std::memcpy(p, &v, 4);
        } else {
            const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX, INT32_MAX - 1, 16843009 / 2};
            const int32_t v = (rng() % 4 == 0) ? edges[rng() % 8] : int32_t(rng());
            std::memcpy(p, &v, 4);
        }
    }
    return bytes;
}

::testing::AssertionResult convertsLikeTheReference(const Member& m, const std::vector<uint8_t>& input,
                                                    size_t count, size_t srcOffset, size_t dstOffset,
                                                    int streaming, uint32_t mode)
{
    GuardedBuffer src(count * m.sourceSize, srcOffset), dst(count * m.resultSize, dstOffset);
    std::memcpy(src.data(), input.data(), input.size());
    // expected starts as a copy of these random bytes, so the AC4 fourth samples the reference
    // skips must keep them.
    dst.fillRandom(uint32_t(count + dstOffset));
    auto expected = dst.bytes();
    for (size_t i = 0; i < count; ++i) {
        if (m.ac4 && i % 4 == 3)
            continue; // the fourth sample keeps its value
        m.reference(input.data() + i * m.sourceSize, expected.data() + i * m.resultSize, mode);
    }
    m.run(src.data(), dst.data(), uint32_t(count), streaming);
    const auto got = dst.bytes();
    // The failure names the sample index (byte index divided by resultSize), the offsets, the
    // streaming flag and the mode.
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i])
            return ::testing::AssertionFailure()
                   << m.name << " sample " << i / m.resultSize << " of " << count << ": got " << int(got[i])
                   << " expected " << int(expected[i]) << " (src+" << srcOffset << " dst+" << dstOffset
                   << " streaming " << streaming << " mode " << std::hex << mode << ")";
    // Guards are checked after the contents, so a wrong value is reported before a stray write.
    if (!dst.guardsIntact())
        return ::testing::AssertionFailure() << m.name << " wrote outside " << count << " samples";
    return ::testing::AssertionSuccess();
}

class ConvertDepth : public ::testing::TestWithParam<Member>
{
protected:
    // Tests change the rounding mode; saving the whole control word here and restoring it in
    // TearDown keeps that from leaking into later tests.
    void SetUp() override { saved = cpuFeatureGetSseControl(); }
    void TearDown() override { cpuFeatureSetSseControl(saved); }
    std::vector<uint32_t> modes() const
    {
        // Members whose result does not depend on rounding run only in round-to-nearest.
        return GetParam().roundingDependent ? std::vector<uint32_t>(std::begin(kModes), std::end(kModes))
                                            : std::vector<uint32_t>{SseRoundNearest};
    }
    void checkEveryAlignment(const char* paths);
    uint32_t saved = 0;
};

// Test names and failure messages show the member by name, not as raw bytes.
void PrintTo(const Member& member, std::ostream* out)
{
    *out << member.name;
}

} // namespace

TEST_P(ConvertDepth, SameResultsAtEveryAlignmentCountAndStreamingFlag)
{
    // checkEveryAlignment runs once per vector width, and the text given to it describes the paths
    // for failure messages.
    PrimitivesTest::onEveryVectorWidth([this](const char* paths) { checkEveryAlignment(paths); });
}

void ConvertDepth::checkEveryAlignment(const char* paths)
{
    const Member& m = GetParam();
    std::vector<size_t> counts;
    // Around the 32-sample AVX2 blocks and the 64-sample AVX-512 ones.
    std::vector<size_t> sizes = PrimitivesTest::sizesAround(32);
    sizes.insert(sizes.end(), {127, 128, 129, 191, 192, 193});
    // AC4 members take only counts that are multiples of 4, whole pixels of four samples, plus the
    // small counts added below.
    for (size_t c : sizes)
        if (!m.ac4 || c % 4 == 0)
            counts.push_back(c);
    if (m.ac4)
        counts.insert(counts.end(), {4, 8, 12, 20, 36, 60, 68, 100});
    for (uint32_t mode : modes()) {
        cpuFeatureSetSseRounding(mode);
        for (size_t count : counts)
            for (size_t offset = 0; offset < 16; ++offset)
                for (int streaming : {0, 1}) {
                    const auto input = sourceSamples(m, count, uint32_t(count * 3 + offset));
                    // The source offset (offset * 5 + 1) % 16 differs from the destination offset:
                    // offset 0 gives source 1 and destination 0, offset 3 gives 0 and 3.
                    ASSERT_TRUE(convertsLikeTheReference(m, input, count, (offset * 5 + 1) % 16, offset,
                                                         streaming, mode))
                        << paths;
                }
    }
}

TEST_P(ConvertDepth, WholeRangeSweepInEveryRoundingMode)
{
    const Member& m = GetParam();
    // Every 16-bit value (every byte, or 65536 spread 32-bit values) in one run.
    const size_t count = 65536;
    const auto input = sourceSamples(m, count, 0);
    for (uint32_t mode : modes()) {
        cpuFeatureSetSseRounding(mode);
        // Two fixed offset and streaming combinations run on the default paths before the sweep
        // repeats on each vector width.
        ASSERT_TRUE(convertsLikeTheReference(m, input, count, 3, 0, 0, mode));
        ASSERT_TRUE(convertsLikeTheReference(m, input, count, 0, 5, 1, mode));
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            ASSERT_TRUE(convertsLikeTheReference(m, input, count, 3, 0, 0, mode)) << paths;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Members, ConvertDepth, ::testing::ValuesIn(members()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertDepthValues, Rounded32sAroundEveryStepInEveryRoundingMode)
{
    // Around every whole and every half multiple of 16843009 above -2^31,
    // where the rounding modes part, and around the sums' clamping points.
    std::vector<int32_t> values;
    // Bases are whole steps j * 16843009 and their midpoints, plus 8421504, in the unsigned
    // domain. Values within 2 of each base are kept if they lie in 0..2^32 - 1 and are then
    // shifted to signed by subtracting 2^31. For j = 255 only deltas -2..0 fit.
    for (int64_t j = 0; j <= 255; ++j)
        for (int64_t base : {j * 16843009, j * 16843009 + 8421504})
            for (int64_t delta = -2; delta <= 2; ++delta)
                if (base + delta >= 0 && base + delta <= int64_t(UINT32_MAX))
                    values.push_back(int32_t(base + delta - 2147483648LL));
    for (int32_t s : {0x7F7F7F7E, 0x7F7F7F7F, 0x7F7F7F80, 0x7EFEFEFE, 0x7EFEFEFF, 0x7EFEFF00, INT32_MAX - 1, INT32_MAX})
        values.push_back(s);
    // Zero padding makes the count a multiple of 4 for the AC4 member.
    while (values.size() % 4 != 0)
        values.push_back(0);
    std::vector<uint8_t> input(values.size() * 4);
    std::memcpy(input.data(), values.data(), input.size());
    // This plain TEST saves and restores the control word itself. It uses EXPECT, not ASSERT, so
    // the restore below is always reached.
    const uint32_t saved = cpuFeatureGetSseControl();
    for (const Member& m : members()) {
        // Only the plain and the AC4 Rounded32s members pass this filter.
        if (std::string(m.name).find("Rounded32s") == std::string::npos)
            continue;
        for (uint32_t mode : kModes) {
            cpuFeatureSetSseRounding(mode);
            PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                EXPECT_TRUE(convertsLikeTheReference(m, input, values.size(), 0, 0, 0, mode)) << paths;
                EXPECT_TRUE(convertsLikeTheReference(m, input, values.size(), 4, 7, 0, mode)) << paths;
            });
        }
    }
    cpuFeatureSetSseControl(saved);
}

TEST(ConvertDepthValues, KnownValuesOfEachForm)
{
    struct Case16u
    {
        uint16_t x;
        uint8_t integer, rounded;
    };
    // 128 gives integer 1 but rounded 0, because 128 / 257 is below one half; 385 gives integer 2
    // but rounded 1.
    for (const Case16u& c : {Case16u{127, 0, 0}, {128, 1, 0}, {129, 1, 1}, {385, 2, 1}, {65535, 255, 255}}) {
        uint8_t a, b;
        convertDepth16uTo8u(&c.x, &a, 1, 0);
        convertDepthRounded16uTo8u(&c.x, &b, 1);
        EXPECT_EQ(a, c.integer) << c.x;
        EXPECT_EQ(b, c.rounded) << c.x;
    }
    struct Case16s
    {
        int16_t s;
        uint8_t d;
    };
    // The integer form maps 256 to 128 and only 257 to 129.
    for (const Case16s& c : {Case16s{-32768, 0}, {-257, 127}, {-1, 128}, {0, 128}, {256, 128}, {257, 129}, {32767, 255}}) {
        uint8_t d;
        convertDepth16sTo8u(&c.s, &d, 1, 0);
        EXPECT_EQ(d, c.d) << c.s;
    }
    struct Case32s
    {
        int32_t s;
        uint8_t integer, rounded;
    };
    // -1 gives integer 128 but rounded 127, because -1 + 2^31 lies just below the 128th step.
    for (const Case32s& c : {Case32s{INT32_MIN, 0, 0}, {-1, 128, 127}, {0, 128, 128}, {INT32_MAX, 255, 255}}) {
        uint8_t a, b;
        convertDepth32sTo8u(&c.s, &a, 1);
        convertDepthRounded32sTo8u(&c.s, &b, 1);
        EXPECT_EQ(a, c.integer) << c.s;
        EXPECT_EQ(b, c.rounded) << c.s;
    }
    const float floats[] = {2.5f, 3.5f, -7.0f, 300.0f, std::numeric_limits<float>::quiet_NaN(), 3.0e9f, -3.0e9f};
    // 2.5 gives 2 and 3.5 gives 4, halves to even, NaN goes to the upper bound 255, and ±3.0e9
    // clamp to 255 and 0.
    const uint8_t expected[] = {2, 4, 0, 255, 255, 255, 0};
    for (size_t i = 0; i < 7; ++i) {
        uint8_t d;
        convertDepthScaled32fTo8u(&floats[i], &d, 1, &kPlainClamp);
        EXPECT_EQ(d, expected[i]) << floats[i];
    }
    const uint8_t bytes[] = {0, 128, 255};
    int16_t s16[3];
    int32_t s32[3];
    convertDepth8uTo16s(bytes, s16, 3, 0);
    convertDepth8uTo32s(bytes, s32, 3, 0);
    // The widening forms map 0 and 255 to the two ends of the signed range.
    EXPECT_EQ(s16[0], -32768);
    EXPECT_EQ(s16[2], 32767);
    EXPECT_EQ(s32[1], 8421504);
    EXPECT_EQ(s32[0], INT32_MIN);
    EXPECT_EQ(s32[2], INT32_MAX);
}

TEST(ConvertDepthValues, RoundedFormsRoundToNearestInTheDefaultMode)
{
    for (uint32_t x = 0; x < 65536; ++x) {
        const uint16_t v = uint16_t(x);
        uint8_t d;
        convertDepthRounded16uTo8u(&v, &d, 1);
        // (2x + 257) / 514 is x / 257 rounded half up: 128 gives 513 / 514 = 0 and 129 gives 515 /
        // 514 = 1.
        ASSERT_EQ(d, (2 * x + 257) / 514) << x;
    }
    std::mt19937 rng(5);
    for (int i = 0; i < 100000; ++i) {
        const int32_t s = int32_t(rng());
        uint8_t d;
        convertDepthRounded32sTo8u(&s, &d, 1);
        // The sample is shifted to unsigned, then divided by 16843009 and rounded half up in the
        // same way.
        const uint64_t shifted = uint64_t(int64_t(s) + 2147483648LL);
        ASSERT_EQ(d, (2 * shifted + 16843009) / (2 * 16843009)) << s;
    }
}

namespace {

// Channel kernels against per-pixel references, every length and alignment.
void checkChannels(const char* name, size_t pixelBytes, int sources,
                   const std::function<void(const uint8_t* const*, uint8_t*, uint32_t)>& run,
                   const std::function<void(const uint8_t* const*, size_t, uint8_t*)>& pixel)
{
    // Every pixel count from 1 to 45 at each of 16 destination offsets.
    for (size_t pixels = 1; pixels <= 45; ++pixels)
        for (size_t offset = 0; offset < 16; ++offset) {
            const size_t bytes = pixels * pixelBytes;
            std::vector<GuardedBuffer> srcs;
            for (int k = 0; k < sources; ++k) {
                // Each source sits at its own misalignment, separate from the destination's.
                srcs.emplace_back(bytes, (offset + 5 * size_t(k) + 3) % 16);
                srcs.back().fillRandom(uint32_t(pixels * 11 + offset + size_t(k)));
            }
            GuardedBuffer dst(bytes, offset);
            dst.fillRandom(uint32_t(pixels + offset));
            // Each source is pointed at a different channel, as a caller would.
            const uint8_t* p[3] = {};
            for (int k = 0; k < sources; ++k)
                p[k] = srcs[size_t(k)].data() + (sources > 1 ? size_t(k) : 0);
            // expected starts from the random destination, so a byte the reference does not write,
            // such as the AC4 fourth, must stay as it was.
            auto expected = dst.bytes();
            for (size_t i = 0; i < pixels; ++i)
                pixel(p, i, expected.data() + i * pixelBytes);
            // The kernel gets the length in bytes, not in pixels.
            run(p, dst.data(), uint32_t(bytes));
            ASSERT_EQ(dst.bytes(), expected) << name << " " << pixels << " +" << offset;
            ASSERT_TRUE(dst.guardsIntact()) << name;
        }
}

} // namespace

TEST(ChannelKernels, ReverseAndMergeMatchThePerPixelResult)
{
    checkChannels(
        "reverseChannels8uAC4", 4, 1,
        [](const uint8_t* const* s, uint8_t* d, uint32_t n) { reverseChannels8uAC4(s[0], d, n); },
        [](const uint8_t* const* s, size_t i, uint8_t* d) {
            // Channels 0 and 2 swap, channel 1 stays, and the fourth byte keeps its old value.
            d[0] = s[0][4 * i + 2];
            d[1] = s[0][4 * i + 1];
            d[2] = s[0][4 * i];
        });
    checkChannels(
        "mergeChannels8uAC4", 4, 3,
        [](const uint8_t* const* s, uint8_t* d, uint32_t n) { mergeChannels8uAC4(s[0], s[1], s[2], d, n); },
        [](const uint8_t* const* s, size_t i, uint8_t* d) {
            // Destination channel k comes from channel k of source k.
            for (int k = 0; k < 3; ++k)
                d[k] = s[k][4 * i];
        });
    checkChannels(
        "mergeChannels8uC3", 3, 3,
        [](const uint8_t* const* s, uint8_t* d, uint32_t n) { mergeChannels8uC3(s[0], s[1], s[2], d, n); },
        [](const uint8_t* const* s, size_t i, uint8_t* d) {
            for (int k = 0; k < 3; ++k)
                d[k] = s[k][3 * i];
        });
}

TEST(ChannelKernels, ReversingThreeChannelsInPlaceTwiceRestoresTheImage)
{
    PrimitivesTest::onEveryVectorWidth([](const char*) {
        for (size_t pixels = 1; pixels <= 40; ++pixels)
            for (size_t offset = 0; offset < 16; ++offset) {
                GuardedBuffer image(pixels * 3, offset);
                image.fillRandom(uint32_t(pixels + offset));
                const auto original = image.bytes();
                // The length is in bytes; one reversal swaps the first and third byte of each
                // pixel, and the second swaps them back.
                reverseChannels8uC3InPlace(image.data(), uint32_t(pixels * 3));
                for (size_t i = 0; i < pixels; ++i) {
                    ASSERT_EQ(image.data()[3 * i], original[3 * i + 2]);
                    ASSERT_EQ(image.data()[3 * i + 1], original[3 * i + 1]);
                    ASSERT_EQ(image.data()[3 * i + 2], original[3 * i]);
                }
                reverseChannels8uC3InPlace(image.data(), uint32_t(pixels * 3));
                ASSERT_EQ(image.bytes(), original);
                ASSERT_TRUE(image.guardsIntact());
            }
    });
}
