#include "primitives/divide_float.h"

#include "narrow_vectors.h"
#include "page_guarded_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace Primitives;

namespace {

uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, 4);
    return b;
}

uint64_t bitsOf(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, 8);
    return b;
}

float rcpss(float x)
{
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
}

// The estimate path of divideFloatBlock32f on the processor's own rcpss.
float estimateQuotient(float b, float a)
{
    const float r = rcpss(b);
    const float e = 1.0f - b * r;
    const float q0 = a * r;
    return q0 + ((e * q0 + q0) * e);
}

float quietNan()
{
    const uint32_t bits = 0x7FC00000u;
    float x;
    std::memcpy(&x, &bits, 4);
    return x;
}

// The IEEE quotient with the zero-divisor results of the 32f members.
float exactQuotient(float b, float a)
{
    if (std::isnan(b))
        return quietNan();
    if (b == 0.0f) {
        if (a == 0.0f || std::isnan(a))
            return quietNan();
        return a > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return a / b;
}

// Whether `got` lies within `units` units in the last place of `exact`
// (measured on the bit patterns of same-signed normal numbers).
bool withinUlps(float got, float exact, int64_t units)
{
    return std::llabs(int64_t(bitsOf(got)) - int64_t(bitsOf(exact))) <= units;
}

std::vector<float> randomFloats(std::mt19937& rng, size_t n, bool withZeros)
{
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_int_distribution<int> pick(0, 15);
    std::vector<float> v(n);
    for (auto& x : v) {
        const int p = pick(rng);
        x = (withZeros && p == 0) ? (p % 2 ? -0.0f : 0.0f)
                                  : std::ldexp(mantissa(rng), exponent(rng)) * (p % 3 ? 1.0f : -1.0f);
    }
    return v;
}

// Storage with an arbitrary byte offset from a 16-byte boundary.
template <typename T> struct Placed
{
    Placed(size_t n, size_t offset) : storage(n * sizeof(T) + 48)
    {
        const uintptr_t base = reinterpret_cast<uintptr_t>(storage.data());
        start = storage.data() + ((16 - base % 16) % 16) + offset;
    }
    T* ptr() { return reinterpret_cast<T*>(start); }
    void put(const std::vector<T>& v)
    {
        if (!v.empty()) // an empty vector's data() may be null, which memcpy must not get
            std::memcpy(start, v.data(), v.size() * sizeof(T));
    }
    T get(size_t i) const
    {
        T x;
        std::memcpy(&x, start + i * sizeof(T), sizeof x);
        return x;
    }
    std::vector<uint8_t> storage;
    uint8_t* start;
};

} // namespace

// Every element is either the IEEE quotient or, only where the block was
// accurate there, the estimate path bit for bit within two units (its largest
// difference over every divisor significand, each with eight dividends); zero
// divisors give their results and the indicator, whatever the alignments.
TEST(DivideFloat, SingleAgainstEstimateAndExactReferences)
{
    std::mt19937 rng(108);
    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
        SCOPED_TRACE(paths);
        for (int32_t count = 0; count <= 20; ++count)
            for (size_t offset : {0u, 4u, 8u, 12u, 1u, 6u}) {
                for (bool constant : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << "count " << count << " offset " << offset << " constant " << constant);
                    const auto b = randomFloats(rng, size_t(count), true);
                    const auto a = randomFloats(rng, size_t(std::max(count, 1)), false);
                    Placed<float> pb(size_t(count), offset), pa(size_t(count) + 1, offset % 4 ? 0 : offset),
                        pd(size_t(count), offset);
                    pb.put(b);
                    pa.put(a);
                    const int32_t indicator = constant
                                                  ? divideFloatConstBy32f(pb.ptr(), pa.ptr(), pd.ptr(), count)
                                                  : divideFloat32f(pb.ptr(), pa.ptr(), pd.ptr(), count);
                    bool anyZero = false;
                    for (int32_t i = 0; i < count; ++i) {
                        const float bi = b[size_t(i)], ai = a[constant ? 0 : size_t(i)];
                        const float got = pd.get(size_t(i)), exact = exactQuotient(bi, ai);
                        anyZero = anyZero || bi == 0.0f;
                        if (bitsOf(got) == bitsOf(exact))
                            continue;
                        ASSERT_NE(bi, 0.0f) << i;
                        ASSERT_EQ(bitsOf(got), bitsOf(estimateQuotient(bi, ai))) << i;
                        ASSERT_TRUE(withinUlps(got, exact, 2)) << i;
                    }
                    ASSERT_EQ(indicator != 0, anyZero);
                }
            }
    });
}

// A block of eight with a zero anywhere is divided exactly in all eight
// lanes; the constant-dividend member lets each half of four decide alone.
TEST(DivideFloat, ZeroDivisorSendsItsBlockToTheExactPath)
{
    alignas(16) float b[8], a[8], d[8];
    for (int zeroLane = 0; zeroLane < 8; ++zeroLane) {
        for (int k = 0; k < 8; ++k) {
            b[k] = k == zeroLane ? 0.0f : 3.0f + float(k) * 1.37f;
            a[k] = 1.0f + float(k) * 0.71f;
        }
        EXPECT_NE(divideFloat32f(b, a, d, 8), 0);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(bitsOf(d[k]), bitsOf(exactQuotient(b[k], a[k]))) << zeroLane << " " << k;
        EXPECT_NE(divideFloatConstBy32f(b, a, d, 8), 0);
        for (int k = 0; k < 8; ++k) {
            const bool sameHalf = (k / 4) == (zeroLane / 4);
            const float expected = sameHalf ? exactQuotient(b[k], a[0]) : estimateQuotient(b[k], a[0]);
            EXPECT_EQ(bitsOf(d[k]), bitsOf(expected)) << zeroLane << " " << k;
        }
    }
}

// Operands where the estimate is inaccurate send the block to IEEE division:
// subnormal or huge divisors, infinities, NaN, quotients outside the normal
// range. Each in every lane of a block and as a lone element.
TEST(DivideFloat, InaccurateEstimatesTakeTheExactPath)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Pair
    {
        const char* name;
        float divisor, dividend;
    };
    const Pair pairs[] = {
        {"subnormal divisor", 1e-40f, 1e-10f},
        {"divisor 2^126", 0x1p126f, 0x1p10f},
        {"divisor 2^127", -0x1p127f, 0x1p20f},
        {"infinite divisor", inf, 3.0f},
        {"NaN divisor", nan, 3.0f},
        {"infinite dividend", 3.0f, -inf},
        {"NaN dividend", 3.0f, nan},
        {"quotient overflows", 1e-10f, 1e30f},
        {"quotient underflows", 1e10f, 1e-30f},
        {"quotient near the largest", 0.75f, 3e38f},
        {"quotient near the smallest", 1.9f, 0x1p-125f},
    };
    for (const auto& p : pairs) {
        for (int lane = 0; lane < 4; ++lane) {
            SCOPED_TRACE(testing::Message() << p.name << " lane " << lane);
            alignas(16) float b[4] = {2.0f, 3.0f, 5.0f, 7.0f}, a[4] = {1.0f, 1.0f, 1.0f, 1.0f}, d[4];
            b[lane] = p.divisor;
            a[lane] = p.dividend;
            int32_t indicator = 0;
            _mm_store_ps(d, divideFloatBlock32f(_mm_load_ps(b), _mm_load_ps(a), &indicator));
            EXPECT_EQ(indicator, 0);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(bitsOf(d[k]), bitsOf(exactQuotient(b[k], a[k]))) << k;
        }
        for (int32_t count : {1, 3, 8}) {
            alignas(16) float b[8], a[8], d[8];
            for (int k = 0; k < 8; ++k) {
                b[k] = p.divisor;
                a[k] = p.dividend;
            }
            divideFloat32f(b, a, d, count);
            for (int k = 0; k < count; ++k)
                EXPECT_EQ(bitsOf(d[k]), bitsOf(exactQuotient(p.divisor, p.dividend)))
                    << p.name << " " << count;
        }
        // Alone among accurate lanes, at every place of the widest blocks.
        PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
            for (int lane = 0; lane < 16; ++lane) {
                alignas(64) float b[16], a[16], d[16];
                for (int k = 0; k < 16; ++k) {
                    b[k] = 3.0f + float(k);
                    a[k] = 1.0f;
                }
                b[lane] = p.divisor;
                a[lane] = p.dividend;
                divideFloat32f(b, a, d, 16);
                EXPECT_EQ(bitsOf(d[lane]), bitsOf(exactQuotient(p.divisor, p.dividend)))
                    << p.name << " " << paths << " lane " << lane;
            }
        });
    }
}

TEST(DivideFloat, EdgeValues)
{
    alignas(16) float b[4] = {2, 0, 4, 8}, a[4] = {1, -3, 0, 0}, d[4];
    EXPECT_NE(divideFloat32f(b, a, d, 4), 0);
    EXPECT_EQ(d[0], 0.5f);
    EXPECT_EQ(d[1], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(d[2], 0.0f);
    EXPECT_EQ(d[3], 0.0f);
    a[1] = 0.0f;
    divideFloat32f(b, a, d, 4);
    EXPECT_EQ(bitsOf(d[1]), 0x7FC00000u);
    const float minusZero = -0.0f, one = 1.0f;
    float q;
    EXPECT_NE(divideFloat32f(&minusZero, &one, &q, 1), 0);
    EXPECT_EQ(q, std::numeric_limits<float>::infinity());

    const double zero2[2] = {0, 0}, oneRe[2] = {1, 0}, i[2] = {0, 1};
    double out[2];
    EXPECT_NE(divideFloatComplex64f(zero2, oneRe, out, 1), 0);
    EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1]));
    EXPECT_EQ(divideFloatComplex64f(i, oneRe, out, 1), 0);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], -1.0);
}

// divideFloat64f: the head element and the last one to seven are IEEE
// quotients; block results are rounded to 50 bits (two low bits clear) and
// within 2^-49 of the IEEE quotient; zero divisors give NaN and the indicator.
TEST(DivideFloat, Double)
{
    std::mt19937 rng(64);
    std::uniform_real_distribution<double> value(0.5, 4.0);
    std::uniform_int_distribution<int> exponent(-200, 200), pick(0, 20);
    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
        SCOPED_TRACE(paths);
        for (int32_t count = 0; count <= 20; ++count)
            for (size_t offset : {0u, 8u, 4u}) {
                SCOPED_TRACE(testing::Message() << "count " << count << " offset " << offset);
                std::vector<double> b(static_cast<size_t>(count)), a(static_cast<size_t>(count));
                for (int32_t k = 0; k < count; ++k) {
                    b[size_t(k)] = pick(rng) == 0 ? 0.0 : std::ldexp(value(rng), exponent(rng));
                    a[size_t(k)] = std::ldexp(value(rng), exponent(rng)) * (k % 3 ? 1 : -1);
                }
                Placed<double> pb(size_t(count), offset), pa(size_t(count), offset),
                    pd(size_t(count), offset);
                pb.put(b);
                pa.put(a);
                const int32_t indicator = divideFloat64f(pb.ptr(), pa.ptr(), pd.ptr(), count);
                const int32_t head = (reinterpret_cast<uintptr_t>(pd.ptr()) % 16 == 8 && count > 0) ? 1 : 0;
                const int32_t blockEnd = head + (count - head) / 8 * 8;
                bool anyZero = false;
                for (int32_t k = 0; k < count; ++k) {
                    const double got = pd.get(size_t(k)), exact = a[size_t(k)] / b[size_t(k)];
                    if (b[size_t(k)] == 0.0) {
                        anyZero = true;
                        ASSERT_TRUE(std::isnan(got)) << k;
                    } else if (k < head || k >= blockEnd) {
                        ASSERT_EQ(bitsOf(got), bitsOf(exact)) << k;
                    } else if (bitsOf(got) != bitsOf(exact)) {
                        ASSERT_EQ(bitsOf(got) & 3u, 0u) << k;
                        ASSERT_LE(std::fabs(got - exact), std::fabs(exact) * 0x1p-49) << k;
                    }
                }
                ASSERT_EQ(indicator != 0, anyZero);
            }
    });
}

// Shared reciprocals that pass through a subnormal or infinite value would
// give 0 or infinity for finite quotients: those blocks divide alone.
TEST(DivideFloat, SharedReciprocalsOnlyWhereEverythingIsNormal)
{
    alignas(16) double b[8] = {1e-155, 1, 1e150, 1, 1e-155, 1, 1e150, 1};
    alignas(16) double a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, d[8];
    EXPECT_EQ(divideFloat64f(b, a, d, 8), 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(d[k] / (a[k] / b[k]), 1.0, 1e-14) << k;

    for (double scale : {1e100, 1e-80}) {
        SCOPED_TRACE(scale);
        // Denominators 1e200 (their product overflows) and 1e-160 (underflows).
        const double c[4] = {scale, 0, 0, scale};
        const double n[4] = {scale, scale, 2 * scale, 0};
        double out[4];
        EXPECT_EQ(divideFloatComplex64f(c, n, out, 2), 0);
        EXPECT_DOUBLE_EQ(out[0], 1.0);
        EXPECT_DOUBLE_EQ(out[1], 1.0);
        EXPECT_DOUBLE_EQ(out[2], 0.0);
        EXPECT_DOUBLE_EQ(out[3], -2.0);
    }
}

// Complex 32f: each element takes the estimated or the exact reciprocal of
// its denominator, the estimate only where accurate; zero divisors give NaN
// and the indicator; the filler of a partial block never counts as zero. The
// estimated reciprocal, one refinement of `rcpss`, lies within three units of
// 1 / n: on the Zen 5 machine 154 of the 2^24 significands of 1 .. 4 are three
// units off, one of them the denominator 0x1.008082p+0 ^ 2 placed below.
TEST(DivideFloat, Complex32f)
{
    std::mt19937 rng(32);
    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
        SCOPED_TRACE(paths);
        for (int32_t count = 0; count <= 20; ++count)
            for (size_t offset : {0u, 8u, 4u, 2u}) {
                SCOPED_TRACE(testing::Message() << "count " << count << " offset " << offset);
                auto b = randomFloats(rng, size_t(2 * count), false);
                const auto a = randomFloats(rng, size_t(2 * count), false);
                if (count > 1) {
                    b[2] = 0x1.008082p+0f;
                    b[3] = 0.0f;
                }
                if (count > 3)
                    b[4] = b[5] = 0.0f;
                Placed<float> pb(size_t(2 * count), offset), pa(size_t(2 * count), offset),
                    pd(size_t(2 * count), offset);
                pb.put(b);
                pa.put(a);
                const int32_t indicator = divideFloatComplex32f(pb.ptr(), pa.ptr(), pd.ptr(), count);
                ASSERT_EQ(indicator != 0, count > 3);
                for (int32_t k = 0; k < count; ++k) {
                    const float c = b[size_t(2 * k)], dd = b[size_t(2 * k + 1)];
                    const float x = a[size_t(2 * k)], y = a[size_t(2 * k + 1)];
                    const float re = pd.get(size_t(2 * k)), im = pd.get(size_t(2 * k + 1));
                    const float n = c * c + dd * dd;
                    if (n == 0.0f) {
                        ASSERT_TRUE(std::isnan(re) && std::isnan(im)) << k;
                        continue;
                    }
                    const float r = rcpss(n);
                    const float estimatedInv = (2.0f - n * r) * r, exactInv = 1.0f / n;
                    const float reNum = c * x + y * dd, imNum = c * y - dd * x;
                    const bool estimated = bitsOf(re) == bitsOf(reNum * estimatedInv) &&
                                           bitsOf(im) == bitsOf(imNum * estimatedInv);
                    const bool exact =
                        bitsOf(re) == bitsOf(reNum * exactInv) && bitsOf(im) == bitsOf(imNum * exactInv);
                    ASSERT_TRUE(estimated || exact) << k;
                    ASSERT_TRUE(withinUlps(estimatedInv, exactInv, 3)) << k;
                }
            }
    });
    // A subnormal denominator: the estimate would be infinite.
    const float c[2] = {1e-19f, 0.0f}, n[2] = {1.0f, 0.0f};
    float out[2];
    EXPECT_EQ(divideFloatComplex32f(c, n, out, 1), 0);
    EXPECT_FLOAT_EQ(out[0], 1e19f);
    EXPECT_EQ(out[1], 0.0f);
}
