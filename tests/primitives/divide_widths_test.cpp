// The wide division blocks give every element the 128-bit blocks' result:
// each member runs on every vector width over the same operands and must
// write the same bytes and indicator as with 128-bit vectors alone. Operands
// hold sparse zero divisors and, for the floating-point members, operands
// that send a block to its exact path, so wide runs stop, hand blocks back and
// resume; sources end against an inaccessible page, destinations lie at every
// offset from a 16-byte boundary inside guard bytes that must stay untouched.

#include "primitives/cpu_feature.h"
#include "primitives/divide_float.h"
#include "primitives/divide_scaled.h"

#include "narrow_vectors.h"
#include "page_guarded_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Primitives;

namespace {

// The place `offset` bytes past the first `boundary`-byte boundary in
// `storage`: destinations at a chosen distance from a vector or a line.
template <typename T> T* pastBoundary(std::vector<T>& storage, uintptr_t boundary, uintptr_t offset)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(storage.data());
    return reinterpret_cast<T*>(base + (boundary - base % boundary) % boundary + offset);
}

enum class Fill
{
    U8,
    S16,
    U16,
    S32,
    F32,
    F64,
    F64WithNaN // dividends that may be NaN
};

size_t sizeOf(Fill f)
{
    switch (f) {
    case Fill::U8:
        return 1;
    case Fill::S16:
    case Fill::U16:
        return 2;
    case Fill::S32:
    case Fill::F32:
        return 4;
    default:
        return 8;
    }
}

double doubleOf(uint64_t bits)
{
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Random values of the type; divisors get a zero about once in 40 values and
// the floating-point ones also the rare operand the estimates must not take.
void fill(uint8_t* p, size_t values, Fill f, bool divisor, std::mt19937& rng)
{
    std::uniform_int_distribution<int> pick(0, 39);
    std::uniform_int_distribution<int64_t> bits(INT32_MIN, INT32_MAX);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-40, 40), wideExponent(-300, 300);
    const float specials32[] = {0.0f, -0.0f, 1e-40f, 0x1p127f, std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(), 1e-30f, 1e30f,
                                // either side of the bounds of an accurate estimate
                                0x1p126f, 0x1.fffffep125f, 0x1p-126f, 0x1.fffffcp-127f};
    // NaNs whose patterns rounding a quotient's two low bits would change
    // (the last two would become -0 and +0). Only where each operation meets
    // one NaN at most: of two, which one an operation returns depends on the
    // order the compiler gives its operands.
    const double specials64[] = {0.0,
                                 -0.0,
                                 1e-310,
                                 1e-160,
                                 1e160,
                                 std::numeric_limits<double>::infinity(),
                                 doubleOf(0x7FF8000000000003ull),
                                 doubleOf(0x7FFFFFFFFFFFFFFFull),
                                 doubleOf(0xFFFFFFFFFFFFFFFFull)};
    const size_t finiteOrInfinite64 = 6;
    for (size_t i = 0; i < values; ++i) {
        const int p0 = pick(rng);
        const bool zero = divisor && p0 == 0;
        const bool special = p0 == 1;
        switch (f) {
        case Fill::U8: {
            const uint8_t v = zero ? 0 : uint8_t(p0 < 20 ? bits(rng) & 7 : bits(rng));
            std::memcpy(p + i, &v, 1);
            break;
        }
        case Fill::S16:
        case Fill::U16: {
            const int16_t v = zero ? 0 : int16_t(p0 < 10 ? bits(rng) % 9 : bits(rng));
            std::memcpy(p + 2 * i, &v, 2);
            break;
        }
        case Fill::S32: {
            const int32_t v = zero ? 0 : int32_t(p0 < 10 ? bits(rng) % 9 : bits(rng));
            std::memcpy(p + 4 * i, &v, 4);
            break;
        }
        case Fill::F32: {
            float v = float(std::ldexp(mantissa(rng), exponent(rng))) * (p0 % 2 ? -1.0f : 1.0f);
            if (zero || special)
                v = specials32[size_t(bits(rng)) % (sizeof specials32 / sizeof specials32[0])];
            std::memcpy(p + 4 * i, &v, 4);
            break;
        }
        case Fill::F64:
        case Fill::F64WithNaN: {
            double v = std::ldexp(mantissa(rng), wideExponent(rng)) * (p0 % 2 ? -1.0 : 1.0);
            if (zero || special)
                v = specials64[size_t(bits(rng)) %
                               (f == Fill::F64WithNaN ? std::size(specials64) : finiteOrInfinite64)];
            std::memcpy(p + 8 * i, &v, 8);
            break;
        }
        }
    }
}

struct Member
{
    const char* name;
    Fill divisor, dividend, destination;
    int valuesPerElement; // 2 for complex elements
    std::function<int32_t(const void* divisor, const void* dividend, void* dst, int32_t count)> run;
};

template <typename T> const T* in(const void* p)
{
    return static_cast<const T*>(p);
}

template <typename T> T* out(void* p)
{
    return static_cast<T*>(p);
}

const std::vector<Member>& members()
{
    static const std::vector<Member> list = {
        {"divideScaled16s s 0", Fill::S16, Fill::S16, Fill::S16, 1,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideScaled16s(in<int16_t>(b), in<int16_t>(a), out<int16_t>(d), n, 0);
         }},
        {"divideScaled16s s -3", Fill::S16, Fill::S16, Fill::S16, 1,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideScaled16s(in<int16_t>(b), in<int16_t>(a), out<int16_t>(d), n, -3);
         }},
        {"divideScaled16s s 5", Fill::S16, Fill::S16, Fill::S16, 1,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideScaled16s(in<int16_t>(b), in<int16_t>(a), out<int16_t>(d), n, 5);
         }},
        {"divideScaled8u s 0", Fill::U8, Fill::U8, Fill::U8, 1,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideScaled8u(in<uint8_t>(b), in<uint8_t>(a), out<uint8_t>(d), n, 0);
         }},
        {"divideScaled8u s -12", Fill::U8, Fill::U8, Fill::U8, 1,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideScaled8u(in<uint8_t>(b), in<uint8_t>(a), out<uint8_t>(d), n, -12);
         }},
        {"divideScaled8u s 3", Fill::U8, Fill::U8, Fill::U8, 1,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideScaled8u(in<uint8_t>(b), in<uint8_t>(a), out<uint8_t>(d), n, 3);
         }},
        {"divideScaled32s s -2", Fill::S32, Fill::S32, Fill::S32, 1,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideScaled32s(in<int32_t>(b), in<int32_t>(a), out<int32_t>(d), n, -2);
         }},
        {"divideConstBy16u", Fill::U16, Fill::U16, Fill::U16, 1,
         [](const void* b, const void* a, void* d, int32_t n) {
             // The first dividend value stands as the constant.
             uint16_t c;
             std::memcpy(&c, a, 2);
             return divideConstBy16u(in<uint16_t>(b), c, out<uint16_t>(d), n);
         }},
        {"divideScaledComplex16s s -2", Fill::S16, Fill::S16, Fill::S16, 2,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideScaledComplex16s(in<int16_t>(b), in<int16_t>(a), out<int16_t>(d), n, -2);
         }},
        {"divideScaledComplex16s s 20", Fill::S16, Fill::S16, Fill::S16, 2,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideScaledComplex16s(in<int16_t>(b), in<int16_t>(a), out<int16_t>(d), n, 20);
         }},
        {"divideScaledByConstComplex16s", Fill::S16, Fill::S16, Fill::S16, 2,
         [](const void* b, const void* a, void* d, int32_t n) {
             // The first divisor pair stands as the constant (it may be zero).
             uint32_t c = 0x00030002u;
             if (n > 0)
                 std::memcpy(&c, b, 4);
             divideScaledByConstComplex16s(in<int16_t>(a), c, out<int16_t>(d), n, -4);
             return 0;
         }},
        {"divideScaled32sBy16s s 3", Fill::S16, Fill::S32, Fill::S16, 1,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideScaled32sBy16s(in<int16_t>(b), in<int32_t>(a), out<int16_t>(d), n, 3);
         }},
        {"divideScaled32sBy16s s -10", Fill::S16, Fill::S32, Fill::S16, 1,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideScaled32sBy16s(in<int16_t>(b), in<int32_t>(a), out<int16_t>(d), n, -10);
         }},
        {"divideFloat32f", Fill::F32, Fill::F32, Fill::F32, 1,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideFloat32f(in<float>(b), in<float>(a), out<float>(d), n);
         }},
        {"divideFloatConstBy32f", Fill::F32, Fill::F32, Fill::F32, 1,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideFloatConstBy32f(in<float>(b), in<float>(a), out<float>(d), n);
         }},
        {"divideFloatComplex32f", Fill::F32, Fill::F32, Fill::F32, 2,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideFloatComplex32f(in<float>(b), in<float>(a), out<float>(d), n);
         }},
        {"divideFloatComplex64f", Fill::F64, Fill::F64, Fill::F64, 2,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideFloatComplex64f(in<double>(b), in<double>(a), out<double>(d), n);
         }},
        {"divideFloat64f", Fill::F64, Fill::F64WithNaN, Fill::F64, 1,
         [](const void* b, const void* a, void* d, int32_t n) {
             return divideFloat64f(in<double>(b), in<double>(a), out<double>(d), n);
         }},
    };
    return list;
}

} // namespace

TEST(DivideWidths, WideBlocksGiveEveryElementThe128BitResult)
{
    std::mt19937 rng(2929);
    const uint32_t savedControl = cpuFeatureGetSseControl();
    for (const Member& m : members()) {
        // Up to 70 elements and two longer runs, so steps of two 512-bit
        // blocks meet a block that needs its 128-bit path in either half.
        std::vector<int32_t> counts;
        for (int32_t count = 0; count <= 70; ++count)
            counts.push_back(count);
        counts.insert(counts.end(), {101, 134});
        for (int32_t count : counts) {
            SCOPED_TRACE(testing::Message() << m.name << " count " << count);
            const size_t values = size_t(count) * size_t(m.valuesPerElement);
            // Both sources end flush against an inaccessible page (a constant
            // dividend still needs one value).
            PrimitivesTest::PageGuardedBuffer divisor(values * sizeOf(m.divisor));
            PrimitivesTest::PageGuardedBuffer dividend(std::max<size_t>(values, 1) * sizeOf(m.dividend));
            fill(divisor.data(), values, m.divisor, true, rng);
            fill(dividend.data(), std::max<size_t>(values, 1), m.dividend, false, rng);
            const size_t dstBytes = values * sizeOf(m.destination);
            for (size_t offset = 0; offset < 16; ++offset) {
                for (uint32_t mode : {SseRoundNearest, SseRoundDown}) {
                    auto runOn = [&](std::vector<uint8_t>& storage, int32_t& indicator) {
                        storage.assign(dstBytes + 64, 0x5A);
                        uint8_t* dst = pastBoundary(storage, 16, 16 + offset);
                        cpuFeatureSetSseRounding(mode);
                        indicator = m.run(divisor.data(), dividend.data(), dst, count);
                        cpuFeatureSetSseControl(savedControl);
                    };
                    std::vector<uint8_t> expected;
                    int32_t expectedIndicator = 0;
                    {
                        Cpuid::NarrowVectorsScope narrow(128);
                        runOn(expected, expectedIndicator);
                    }
                    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                        std::vector<uint8_t> got;
                        int32_t indicator = 0;
                        runOn(got, indicator);
                        ASSERT_EQ(got, expected) << paths << " offset " << offset << " mode " << mode;
                        ASSERT_EQ(indicator != 0, expectedIndicator != 0) << paths << " offset " << offset;
                    });
                }
            }
        }
    }
}

// divideConstBy16u's widest steps take the exact quotient wherever it
// converts as the estimate does and hand back steps holding a quotient on a
// rounding boundary. Every divisor 0 .. 65535, in order and shuffled, against
// the 128-bit blocks in each rounding mode, for constants with many divisors
// (quotients on boundaries: 45045, 55440, 60000), the smallest and largest,
// and a count that ends inside a step.
TEST(DivideWidths, ConstBy16uEveryDivisorGivesThe128BitResult)
{
    constexpr uint32_t kSseFlags = 0x3F, kSseInvalid = 0x01, kSseZeroDivide = 0x04;
    std::vector<uint16_t> divisors(2 * 65536 + 45);
    for (size_t i = 0; i < divisors.size(); ++i)
        divisors[i] = uint16_t(i);
    std::mt19937 rng(1629);
    std::shuffle(divisors.begin() + 65536, divisors.end(), rng);
    const int32_t count = int32_t(divisors.size());
    const uint32_t savedControl = cpuFeatureGetSseControl();
    for (uint16_t constant : {0, 1, 2, 3, 255, 4096, 45045, 55440, 60000, 65534, 65535}) {
        for (uint32_t mode : {SseRoundNearest, SseRoundDown, SseRoundUp, SseRoundTowardZero}) {
            for (size_t offset : {0, 2, 10}) {
                auto runOn = [&](std::vector<uint8_t>& storage, int32_t& indicator) {
                    storage.assign(divisors.size() * 2 + 64, 0x5A);
                    uint8_t* dst = pastBoundary(storage, 16, 16 + offset);
                    cpuFeatureSetSseRounding(mode);
                    cpuFeatureSetSseControlBits(0, kSseFlags);
                    indicator =
                        divideConstBy16u(divisors.data(), constant, reinterpret_cast<uint16_t*>(dst), count);
                    const uint32_t flags = cpuFeatureGetSseControl() & kSseFlags;
                    cpuFeatureSetSseControl(savedControl);
                    // A zero divisor never reaches a division: no invalid or
                    // zero-divide flag for a caller that unmasks them.
                    EXPECT_EQ(flags & (kSseInvalid | kSseZeroDivide), 0u) << " constant " << constant;
                };
                std::vector<uint8_t> expected;
                int32_t expectedIndicator = 0;
                {
                    Cpuid::NarrowVectorsScope narrow(128);
                    runOn(expected, expectedIndicator);
                }
                PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                    std::vector<uint8_t> got;
                    int32_t indicator = 0;
                    runOn(got, indicator);
                    // The first difference, not 256 kB of bytes.
                    const auto at = std::mismatch(got.begin(), got.end(), expected.begin()).first;
                    ASSERT_TRUE(at == got.end()) << paths << " constant " << constant << " mode " << mode
                                                 << " offset " << offset << " byte " << (at - got.begin());
                    ASSERT_NE(indicator, 0) << paths << " constant " << constant;
                });
                ASSERT_NE(expectedIndicator, 0);
            }
        }
    }
}

// The 512-bit 32f blocks clear most blocks by a test of the operands alone
// (both within 2^-62 .. 2^62, or for a constant dividend a range of divisor
// exponents) before the tests on the quotient. Quotients and operands either
// side of both sets of bounds, one pair placed among ordinary operands, must
// still give the 128-bit blocks' result (the block around them taking the
// exact path or not as there).
TEST(DivideWidths, QuotientsNearTheEstimatesBoundsKeepThe128BitResult)
{
    std::mt19937 rng(29290);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> ordinary(-40, 40), anywhere(-125, 125), pick(0, 1 << 20);
    // Exponents of the quotient about its bounds 2^-125 and 2^127 (and about
    // the sure ranges' 2^-124 .. 2^124), and operand magnitudes about 2^-62
    // and 2^62.
    const int quotientExponents[] = {-127, -126, -125, -124, -123, -122, 122, 123, 124, 125, 126, 127, 128};
    const float edges[] = {0x1p62f,         0x1.000002p62f, 0x1.fffffep61f,  0x1p-62f,  0x1.000002p-62f,
                           0x1.fffffep-63f, 0x1p126f,       0x1.fffffep125f, 0x1p-126f, 0.0f};
    auto signedValue = [&](int exponent) {
        return float(std::ldexp(mantissa(rng), exponent)) * (pick(rng) % 2 ? -1.0f : 1.0f);
    };
    const Member* float32 = nullptr;
    const Member* constBy32 = nullptr;
    for (const Member& m : members()) {
        if (std::string(m.name) == "divideFloat32f")
            float32 = &m;
        if (std::string(m.name) == "divideFloatConstBy32f")
            constBy32 = &m;
    }
    ASSERT_TRUE(float32 && constBy32);
    const int32_t count = 96;
    for (int trial = 0; trial < 400; ++trial) {
        const bool constant = trial % 2 == 1;
        const int kind = trial / 2 % 3;
        std::vector<float> b(count), a(count);
        // The constant (a[0]) anywhere, a zero or subnormal now and then.
        const float constantDividend =
            kind == 2 ? (pick(rng) % 2 ? 0.0f : 1e-40f) : signedValue(anywhere(rng));
        // Ordinary operands whose estimate differs from the IEEE quotient, so
        // that a block taking the other path than in the 128-bit run shows.
        for (int32_t k = 0; k < count; ++k) {
            for (int tries = 0; tries < 1000; ++tries) {
                b[k] = signedValue(ordinary(rng));
                // Positive divisors in every other constant run: the const
                // blocks take four blocks a step only over those.
                if (trial % 4 == 3)
                    b[k] = std::fabs(b[k]);
                a[k] = constant ? constantDividend : signedValue(ordinary(rng));
                int32_t unused = 0;
                const float estimate =
                    _mm_cvtss_f32(divideFloatBlock32f(_mm_set1_ps(b[k]), _mm_set1_ps(a[k]), &unused));
                if (estimate != a[k] / b[k])
                    break;
            }
        }
        const int32_t at = pick(rng) % count;
        if (constant) {
            // Divisors about the bounds of the constant's quotients.
            for (int32_t k = at; k < std::min(count, at + 20); k += 3) {
                const int e = quotientExponents[size_t(pick(rng)) % std::size(quotientExponents)];
                b[k] = kind == 0 ? float(double(a[0]) / std::ldexp(mantissa(rng), e))
                                 : edges[size_t(pick(rng)) % std::size(edges)];
            }
        } else if (kind == 0) {
            const int e = quotientExponents[size_t(pick(rng)) % std::size(quotientExponents)];
            // Half the divisors about 2^-62 or 2^62, so that the dividend lies
            // about the other end of the operands' sure range.
            const int near = (e > 0 ? -62 : 62) + pick(rng) % 7 - 3;
            b[at] = signedValue(pick(rng) % 2
                                    ? near
                                    : std::clamp(anywhere(rng), -125 - std::min(e, 0), 125 - std::max(e, 0)));
            a[at] = float(double(b[at]) * std::ldexp(mantissa(rng), e));
        } else {
            (kind == 1 ? a : b)[at] = edges[size_t(pick(rng)) % std::size(edges)];
            if (pick(rng) % 2)
                (kind == 1 ? b : a)[at] = edges[size_t(pick(rng)) % std::size(edges)];
        }
        SCOPED_TRACE(testing::Message()
                     << (constant ? "const" : "32f") << " trial " << trial << " at " << at);
        const Member& m = constant ? *constBy32 : *float32;
        auto runOn = [&](std::vector<float>& d) {
            // 64-byte aligned or 4 bytes past, as the walk's heads see them.
            std::vector<float> storage(count + 32);
            float* dst = pastBoundary(storage, 64, 0) + trial % 4 / 2;
            const int32_t indicator = m.run(b.data(), a.data(), dst, count);
            d.assign(dst, dst + count);
            return indicator;
        };
        std::vector<float> expected;
        int32_t expectedIndicator;
        {
            Cpuid::NarrowVectorsScope narrow(128);
            expectedIndicator = runOn(expected);
        }
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            std::vector<float> got;
            const int32_t indicator = runOn(got);
            ASSERT_EQ(0, std::memcmp(got.data(), expected.data(), got.size() * sizeof(float))) << paths;
            ASSERT_EQ(indicator != 0, expectedIndicator != 0) << paths;
        });
    }
}

// The 512-bit 64f blocks clear a step whose divisors all lie within
// 2^-240 .. 2^240 before testing its shared values. Runs of divisors about
// that bound and about where products of four leave the normal range
// (2^+-255.5), among ordinary operands, must give the 128-bit blocks' result.
TEST(DivideWidths, SharedReciprocalsNearTheirBoundsKeepThe128BitResult)
{
    std::mt19937 rng(29291);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> ordinary(-40, 40), pick(0, 1 << 20);
    const int edges[] = {238, 239, 240, 241, 250, 254, 255, 256, 257, 300};
    const int32_t count = 80;
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<double> b(count), a(count);
        for (int32_t k = 0; k < count; ++k) {
            b[k] = std::ldexp(mantissa(rng), ordinary(rng)) * (pick(rng) % 2 ? -1.0 : 1.0);
            a[k] = std::ldexp(mantissa(rng), ordinary(rng));
        }
        const int exponent = edges[size_t(pick(rng)) % std::size(edges)] * (trial % 2 ? -1 : 1);
        const int32_t at = pick(rng) % count, length = 1 + pick(rng) % 16;
        for (int32_t k = at; k < std::min(count, at + length); ++k)
            b[k] = std::ldexp(pick(rng) % 4 ? mantissa(rng) : 1.0, exponent);
        SCOPED_TRACE(testing::Message()
                     << "trial " << trial << " 2^" << exponent << " at " << at << " length " << length);
        auto runOn = [&](std::vector<double>& d) {
            // 64-byte aligned or 8 bytes past (the first element then alone).
            std::vector<double> storage(count + 16);
            double* dst = pastBoundary(storage, 64, 0) + trial % 4 / 2;
            const int32_t indicator = divideFloat64f(b.data(), a.data(), dst, count);
            d.assign(dst, dst + count);
            return indicator;
        };
        std::vector<double> expected;
        {
            Cpuid::NarrowVectorsScope narrow(128);
            runOn(expected);
        }
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            std::vector<double> got;
            runOn(got);
            ASSERT_EQ(0, std::memcmp(got.data(), expected.data(), got.size() * sizeof(double))) << paths;
        });
    }
}

// Calls over arrays larger than the caches stream their destination to
// memory in 64-byte aligned stores, one block of eight first where the
// destination starts half way along a line. At every place in a line the
// walk's heads leave the destination, with an element the estimate must not
// take in the first block of eight, in the second or in neither, and others
// scattered up to the end, every element keeps the 128-bit result.
TEST(DivideWidths, FrameSizedCallsKeepThe128BitResult)
{
    std::mt19937 rng(29292);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-40, 40), pick(0, 1 << 20);
    enum Kind
    {
        Float32,
        ConstBy32,
        Float64
    };
    struct Case
    {
        int32_t unfitAt; // -1: none
        size_t offset;   // of the destination from a 64-byte boundary
    };
    // After the walk's heads (up to three elements) element 5 lies in the
    // first block of eight and element 13 in the second. Offsets 16 and 48
    // keep ordinary stores; 24, 28, 32 and for 64f 56 reach a boundary.
    const std::vector<Case> floatCases = {{-1, 0}, {5, 32}, {13, 28}, {-1, 16}};
    const std::vector<Case> constCases = {{-1, 0}, {5, 24}, {13, 32}, {-1, 48}};
    const std::vector<Case> doubleCases = {{-1, 0}, {5, 56}, {-1, 16}};
    for (Kind kind : {Float32, ConstBy32, Float64}) {
        const size_t size = kind == Float64 ? 8 : 4;
        // About 24 MB of operands and destination together.
        const int32_t count = kind == Float32 ? 2000000 : (kind == ConstBy32 ? 3000000 : 1000000);
        std::vector<uint8_t> divisorBytes(size_t(count) * size), dividendBytes(size_t(count) * size);
        auto setValue = [&](std::vector<uint8_t>& v, int32_t k, double x) {
            const float f = float(x);
            std::memcpy(v.data() + size_t(k) * size, kind == Float64 ? static_cast<const void*>(&x) : &f, size);
        };
        auto ordinary = [&](bool positive) {
            return std::ldexp(mantissa(rng), exponent(rng)) * (positive || pick(rng) % 2 ? 1.0 : -1.0);
        };
        for (int32_t k = 0; k < count; ++k) {
            // For the constant dividend positive divisors in the first half
            // (its four-block steps), either sign in the second.
            setValue(divisorBytes, k, ordinary(kind == ConstBy32 && k < count / 2));
            setValue(dividendBytes, k, ordinary(false));
        }
        // Divisors the estimates or shared reciprocals must not take.
        const double unfit[] = {0.0, 1e-40, 1e38, 1e-310, 1e300, std::numeric_limits<double>::infinity()};
        auto makeUnfit = [&](std::vector<uint8_t>& v, int32_t k) {
            setValue(v, k, unfit[size_t(pick(rng)) % std::size(unfit)]);
        };
        for (int32_t k = 1000 + pick(rng) % 1000; k < count; k += 20000 + pick(rng) % 40000)
            makeUnfit(divisorBytes, k);
        makeUnfit(divisorBytes, count - 5);
        std::vector<uint8_t> expected(size_t(count) * size + 256), got(expected.size());
        for (const Case& c : kind == Float32 ? floatCases : (kind == ConstBy32 ? constCases : doubleCases)) {
            std::vector<uint8_t> divisor = divisorBytes;
            if (c.unfitAt >= 0)
                makeUnfit(divisor, c.unfitAt);
            SCOPED_TRACE(testing::Message()
                         << "kind " << kind << " unfit at " << c.unfitAt << " offset " << c.offset);
            // The destination with 64 guard bytes either side, at `offset`
            // from a 64-byte boundary in `storage`.
            auto destination = [&](std::vector<uint8_t>& storage) {
                return pastBoundary(storage, 64, 64 + c.offset);
            };
            auto runOn = [&](std::vector<uint8_t>& storage) {
                std::fill(storage.begin(), storage.end(), uint8_t(0x5A));
                uint8_t* dst = destination(storage);
                switch (kind) {
                case Float32:
                    return divideFloat32f(in<float>(divisor.data()), in<float>(dividendBytes.data()),
                                          out<float>(dst), count);
                case ConstBy32:
                    return divideFloatConstBy32f(in<float>(divisor.data()), in<float>(dividendBytes.data()),
                                                 out<float>(dst), count);
                default:
                    return divideFloat64f(in<double>(divisor.data()), in<double>(dividendBytes.data()),
                                          out<double>(dst), count);
                }
            };
            int32_t expectedIndicator;
            {
                Cpuid::NarrowVectorsScope narrow(128);
                expectedIndicator = runOn(expected);
            }
            PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                const int32_t indicator = runOn(got);
                const size_t bytes = size_t(count) * size + 128;
                const uint8_t* const want = destination(expected) - 64;
                const uint8_t* const have = destination(got) - 64;
                const size_t at = size_t(std::mismatch(have, have + bytes, want).first - have);
                ASSERT_EQ(at, bytes) << paths << " first differing byte (from 64 before the destination)";
                ASSERT_EQ(indicator != 0, expectedIndicator != 0) << paths;
            });
        }
    }
}

// A 32s destination too large to stay in the caches is written past them in
// whole 64-byte lines, the elements before the first line boundary under a
// mask. Zero divisors in the first step, among the lines and near the end stop
// the wide run and let it resume (streaming again while enough remains);
// every element must keep the 128-bit result.
TEST(DivideWidths, Scaled32sLargeDestinationGivesThe128BitResult)
{
    const int32_t count = (int32_t(16) << 20) / 4 + 200000;
    std::mt19937 rng(2930);
    std::uniform_int_distribution<int64_t> bits(INT32_MIN, INT32_MAX);
    const size_t n = size_t(count);
    std::vector<int32_t> a(n), b(n);
    for (size_t k = 0; k < n; ++k) {
        a[k] = int32_t(bits(rng));
        // Small divisors now and then, so quotients saturate both ways.
        const int32_t v = int32_t(k % 7 == 0 ? bits(rng) % 9 : bits(rng));
        b[k] = v != 0 ? v : 1;
    }
    for (int32_t k : {3, 5000, 100003, count / 2 + 13, count - 40, count - 3})
        b[size_t(k)] = 0;
    a[7] = INT32_MIN;
    b[7] = 1;
    const uint32_t savedControl = cpuFeatureGetSseControl();
    for (size_t offset : {0, 4, 60}) {
        for (uint32_t mode : {SseRoundNearest, SseRoundUp}) {
            // The elements and the one after them (which must stay untouched).
            auto runOn = [&](std::vector<int32_t>& result, int32_t& indicator) {
                std::vector<int32_t> storage(n + 48, 0x5A5A5A5A);
                int32_t* dst = pastBoundary(storage, 64, offset);
                cpuFeatureSetSseRounding(mode);
                indicator = divideScaled32s(b.data(), a.data(), dst, count, -2);
                cpuFeatureSetSseControl(savedControl);
                result.assign(dst, dst + n + 1);
            };
            std::vector<int32_t> expected;
            int32_t expectedIndicator = 0;
            {
                Cpuid::NarrowVectorsScope narrow(128);
                runOn(expected, expectedIndicator);
            }
            ASSERT_NE(expectedIndicator, 0);
            ASSERT_EQ(expected[n], 0x5A5A5A5A);
            PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                std::vector<int32_t> got;
                int32_t indicator = 0;
                runOn(got, indicator);
                const auto at = std::mismatch(got.begin(), got.end(), expected.begin()).first;
                ASSERT_TRUE(at == got.end())
                    << paths << " offset " << offset << " mode " << mode << " element " << (at - got.begin());
                ASSERT_NE(indicator, 0) << paths;
            });
        }
    }
}
