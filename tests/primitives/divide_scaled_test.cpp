/*
 * Checks the scaled integer division members against a reference that rounds a * 2^-s / b exactly
 * in 128-bit integers, under each of the four SSE rounding modes that RoundingScope selects. Block
 * lanes are checked instead against a replay of the single-precision estimate on the processor's
 * own rcpss, and blockElements predicts from the destination address alone which elements a member
 * computes in blocks. OffsetDestination places each output at a chosen byte offset between fill
 * bytes that are checked after every call, and overCountsAndAlignments drives counts, offsets and
 * vector widths for most tests.
 */
#include "primitives/divide_scaled.h"

#include "primitives/cpu_feature.h"

#include "narrow_vectors.h"
#include "page_guarded_buffer.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace Primitives;

namespace {

using Int128 = __int128;

// The four modes every mode-dependent test runs under; modeName labels them in traces, and any
// value other than the first three prints as toward zero.
const uint32_t kModes[] = {SseRoundNearest, SseRoundDown, SseRoundUp, SseRoundTowardZero};

const char* modeName(uint32_t mode)
{
    switch (mode) {
    case SseRoundNearest:
        return "nearest";
    case SseRoundDown:
        return "down";
    case SseRoundUp:
        return "up";
    default:
        return "toward zero";
    }
}

// Sets the SSE rounding mode for its lifetime. The constructor reads the whole control word before
// changing the mode, and the destructor writes that word back, so a failed ASSERT that leaves the
// scope early still restores the caller's mode.
class RoundingScope
{
public:
    explicit RoundingScope(uint32_t mode) : m_saved(cpuFeatureGetSseControl())
    {
        cpuFeatureSetSseRounding(mode);
    }
    ~RoundingScope() { cpuFeatureSetSseControl(m_saved); }

private:
    uint32_t m_saved;
};

// n / d rounded to an integer in the given mode, exactly.
Int128 roundRational(Int128 n, Int128 d, uint32_t mode)
{
    // A positive divisor keeps the floor correction below and the toward-zero sign test valid; for
    // example, 7 / -2 becomes -7 / 2.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    // Integer division truncates toward zero, so a negative inexact quotient sits one above its
    // floor. For -7 / 2 this gives -3, corrected to -4, and rem = -7 - (-4 * 2) = 1.
    Int128 floor = n / d;
    if (n % d != 0 && n < 0)
        floor -= 1;
    const Int128 rem = n - floor * d; // 0 .. d-1
    if (rem == 0)
        return floor;
    // Each mode picks floor or floor + 1 from a non-zero remainder. Toward zero takes floor + 1
    // only for negative n, where floor lies further from zero.
    switch (mode) {
    case SseRoundDown:
        return floor;
    case SseRoundUp:
        return floor + 1;
    case SseRoundTowardZero:
        return n < 0 ? floor + 1 : floor;
    default:
        // Nearest compares twice the remainder with d, so no fraction is formed. On a tie the even
        // neighbour wins: for -7 / 2, 2 * 1 == 2 and floor -4 is even, giving -4, while 5 / 2
        // gives 2.
        if (2 * rem > d)
            return floor + 1;
        if (2 * rem < d)
            return floor;
        return (floor % 2 == 0) ? floor : floor + 1;
    }
}

// The exact result of a * 2^-s / b (b != 0) rounded and saturated to lo..hi.
// Beyond |s| = 90 every quotient of 32-bit operands saturates or lies strictly
// between 0 and +-2^-29, so those scales reduce to that.
int64_t exactScaled(Int128 a, Int128 b, int64_t s, int64_t lo, int64_t hi, uint32_t mode)
{
    // Any quotient at such scales is stood in for by +-2^-40, so only its sign matters. Up gives 1
    // for a positive one, down gives -1 for a negative one, and nearest or toward zero give 0,
    // each then clamped to lo..hi.
    if (s > 90) {
        if (a == 0)
            return 0;
        const bool negative = (a < 0) != (b < 0);
        const Int128 tinyNumerator = negative ? -1 : 1;
        return std::min<int64_t>(
            hi, std::max<int64_t>(lo, int64_t(roundRational(tinyNumerator, Int128(1) << 40, mode))));
    }
    // With |a| at least 1 and |b| at most 2^31, a * 2^90 / b is at least 2^59 in magnitude and
    // already saturated, so larger negative scales change nothing.
    if (s < -90)
        s = -90;
    // The power of two goes onto the numerator or onto the divisor so that both stay integers. At
    // |s| = 90 with 32-bit operands both stay below 2^122, as does 2 * rem in roundRational.
    const Int128 n = s < 0 ? a * (Int128(1) << -s) : a;
    const Int128 d = s > 0 ? b * (Int128(1) << s) : b;
    const Int128 r = roundRational(n, d, mode);
    return r < lo ? lo : (r > hi ? hi : int64_t(r));
}

// Whether a * 2^-s / b lies within `relative` of a rounding boundary of the mode
// (half-integers to nearest, integers otherwise).
bool nearBoundary(Int128 a, Int128 b, int64_t s, uint32_t mode, long double relative)
{
    // The quotient is formed in long double and scaled by 2^-s, with the exponent clamped to +-200
    // so ldexp stays in range. It serves only to judge nearness, never as a result.
    const long double q =
        std::ldexp((long double)a / (long double)b, int(std::max<int64_t>(-200, std::min<int64_t>(200, -s))));
    // To nearest, the boundaries are half-integers, so q = 3.49 is checked against 3.5. For the
    // other modes the boundaries are integers, found with nearbyint.
    const long double boundary = mode == SseRoundNearest ? std::floor(q) + 0.5L : std::nearbyint(q);
    // The small absolute term lets quotients so tiny that their relative tolerance vanishes still
    // count as near the integer 0.
    return std::fabs(q - boundary) <= std::fabs(q) * relative + 1e-30L;
}

// Runs the processor's approximate reciprocal on one lane, so the references below match whatever
// this processor returns.
float rcpss(float x)
{
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
}

// The refined estimate of the block methods, on the processor's rcpss.
float estimate(float a, float b)
{
    // With e = 1 - b * r, the exact quotient is q0 / (1 - e). The result q0 (1 + e)(1 + e^2) keeps
    // the series terms through e^3. The tests compute it inside the same RoundingScope as the
    // member, so its float steps round alike.
    const float r = rcpss(b);
    const float e = 1.0f - b * r;
    const float q0 = a * r;
    const float q1 = q0 + e * q0;
    return q1 + (e * e) * q1;
}

// Moves the bit pattern onto a multiple of four by adding one and clearing the two low bits.
// Patterns ending 00, 01 and 10 drop to the lower multiple, and only those ending 11 carry to the
// next, e.g. ...0111 becomes ...1000. Only the 16s block reference uses it.
float ontoGridOfFour(float q)
{
    uint32_t bits;
    std::memcpy(&bits, &q, 4);
    bits = (bits + 1) & ~3u;
    std::memcpy(&q, &bits, 4);
    return q;
}

// Clamps in float before converting, because cvtss2si returns INT32_MIN on overflow rather than
// saturating. The conversion rounds in the current SSE mode, and bounds such as -32768, 255 and
// 65535 are exact in float.
int64_t convertSaturated(float q, int64_t lo, int64_t hi)
{
    q = std::min(std::max(q, float(lo)), float(hi));
    return _mm_cvtss_si32(_mm_set_ss(q));
}

// Which destination elements a walk computes in blocks: singles until the
// destination reaches `boundary`, then blocks of `block`, then singles.
std::vector<bool> blockElements(const void* dst, size_t elementSize, int32_t count, unsigned boundary,
                                int32_t block)
{
    // Each element is judged by its address at(i). With a destination 2 bytes past a 16-byte
    // boundary and 2-byte elements, i stops at 7 and blocks start there. An address that never
    // meets the boundary, such as an odd one for 2-byte elements, runs i up to count and leaves
    // every element single.
    std::vector<bool> inBlock(size_t(std::max(count, 0)), false);
    int32_t i = 0;
    auto at = [&](int32_t k) { return reinterpret_cast<uintptr_t>(dst) + size_t(k) * elementSize; };
    while (i < count && at(i) % boundary != 0)
        ++i;
    // Only whole blocks are marked, and the remainder stays single. For example, count 20 from i =
    // 7 marks 7..14 and leaves 15..19.
    for (; i + block <= count; i += block)
        for (int32_t k = 0; k < block; ++k)
            inBlock[size_t(i + k)] = true;
    return inBlock;
}

// The scales cluster around the limits the tests below switch on (-5, 16 and 17) and include both
// int32 extremes.
const int32_t kScales[] = {INT32_MIN, -200, -81, -40, -17, -16, -9, -6, -5, -3,  -1,
                           0,         1,    3,   9,   15,  16,  17, 40, 81, 200, INT32_MAX};

template <typename T>
std::vector<T> randomValues(std::mt19937& rng, size_t n, int64_t lo, int64_t hi, bool withZeros)
{
    // A draw of p == 1 takes value % 8 clamped to lo..hi, giving small magnitudes that may
    // themselves be zero. So dividends can be zero even when withZeros is false, while withZeros
    // adds a zero for one draw in eight.
    std::uniform_int_distribution<int64_t> value(lo, hi);
    std::uniform_int_distribution<int> pick(0, 7);
    std::vector<T> v(n);
    for (auto& x : v) {
        const int p = pick(rng);
        x = T(withZeros && p == 0
                  ? 0
                  : (p == 1 ? std::min<int64_t>(hi, std::max<int64_t>(lo, value(rng) % 8)) : value(rng)));
    }
    return v;
}

// Runs `check(count, dstOffsetBytes)` over counts 0..20 plus a few longer
// runs, every destination alignment 0..15, on every vector width.
template <typename F> void overCountsAndAlignments(F check)
{
    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
        SCOPED_TRACE(paths);
        // Counts above 16 give runs with a head, whole blocks and a tail, and 33 and 67 span
        // several blocks.
        for (int32_t count : {0, 1, 2, 3, 5, 7, 8, 9, 12, 15, 16, 17, 20, 33, 67})
            for (size_t offset = 0; offset < 16; ++offset)
                check(count, offset);
    });
}

// A destination at a chosen byte offset from a 16-byte boundary, with guard
// bytes around it.
template <typename T> struct OffsetDestination
{
    // The 64 spare bytes cover up to 15 bytes of alignment padding, the 16 leading guard bytes and
    // an offset of up to 15, leaving at least 18 fill bytes after the last element.
    OffsetDestination(int32_t count, size_t offset)
        : storage(size_t(count) * sizeof(T) + 64, 0xA5), offset(offset)
    {
        const uintptr_t base = reinterpret_cast<uintptr_t>(storage.data());
        // start lies exactly offset bytes past a 16-byte boundary, so blockElements sees the
        // alignment the test chose.
        start = storage.data() + ((16 - base % 16) % 16) + 16 + offset;
    }
    T get(int32_t i) const
    {
        T v;
        std::memcpy(&v, start + size_t(i) * sizeof(T), sizeof v);
        return v;
    }
    T* ptr() { return reinterpret_cast<T*>(start); }
    // Every byte outside the count elements must still hold the fill value, so a store before the
    // first element or after the last one shows here.
    bool guardsIntact(int32_t count) const
    {
        for (const uint8_t* p = storage.data(); p < start; ++p)
            if (*p != 0xA5)
                return false;
        for (const uint8_t* p = start + size_t(count) * sizeof(T); p < storage.data() + storage.size(); ++p)
            if (*p != 0xA5)
                return false;
        return true;
    }
    std::vector<uint8_t> storage;
    size_t offset;
    uint8_t* start;
};

} // namespace

// 16s and 8u by arrays: singles equal the exact quotient in every rounding
// mode at every scale up to 16 and are 0 beyond; block lanes equal the
// estimate on the processor's own rcpss bit for bit and stay within one unit
// of the exact result (only next to a rounding boundary); zero divisors give
// their bounds and set the indicator.
TEST(DivideScaled, ShortDivisionsAgainstExactAndEstimateReferences)
{
    std::mt19937 rng(29);
    overCountsAndAlignments([&](int32_t count, size_t offset) {
        if (offset % 2 == 1 && offset != 1 && offset != 9)
            return; // odd offsets: a few suffice for the misaligned 16s path
        const auto a16 = randomValues<int16_t>(rng, size_t(count), -32768, 32767, false);
        const auto b16 = randomValues<int16_t>(rng, size_t(count), -32768, 32767, true);
        const auto a8 = randomValues<uint8_t>(rng, size_t(count), 0, 255, false);
        const auto b8 = randomValues<uint8_t>(rng, size_t(count), 0, 255, true);
        for (uint32_t mode : kModes) {
            // Within this scope, the member and the estimate replay round in the same mode, while
            // the exact reference receives the mode explicitly.
            RoundingScope rounding(mode);
            for (int32_t s : kScales) {
                SCOPED_TRACE(testing::Message() << "count " << count << " offset " << offset << " mode "
                                                << modeName(mode) << " scale " << s);
                OffsetDestination<int16_t> d16(count, offset);
                const int32_t ind16 = divideScaled16s(b16.data(), a16.data(), d16.ptr(), count, s);
                // Only scales -5..16 put 16s block lanes on the estimate. Everywhere else, every
                // element must equal the exact result.
                const bool estimated16 = s >= -5 && s <= 16;
                const auto blocks16 = blockElements(d16.ptr(), 2, count, 16, 8);
                bool anyZero = false;
                for (int32_t i = 0; i < count; ++i) {
                    const int64_t got = d16.get(i), a = a16[size_t(i)], b = b16[size_t(i)];
                    if (b == 0) {
                        anyZero = true;
                        // A zero divisor gives the bound of the dividend's sign, and 0 / 0 gives
                        // 0, in every mode and at every scale.
                        ASSERT_EQ(got, a > 0 ? 32767 : (a < 0 ? -32768 : 0)) << i;
                        continue;
                    }
                    // From scale 17 the member writes 0 in every mode, whereas exactScaled would
                    // round a tiny non-zero quotient up to 1 or down to -1. The expected value is
                    // therefore set to 0 there.
                    const int64_t exact = s >= 17 ? 0 : exactScaled(a, b, s, -32768, 32767, mode);
                    if (estimated16 && blocks16[size_t(i)]) {
                        // The replay scales in integers first. a * 2^5 stays within 2^20 and b *
                        // 2^16 within 2^31, each with at most 16 significant bits, so both floats
                        // are exact and any difference comes from the estimate alone.
                        const float A = float(a * (s < 0 ? (1 << -s) : 1));
                        const float B = float(b * (int64_t(1) << std::max(s, 0)));
                        ASSERT_EQ(got, convertSaturated(ontoGridOfFour(estimate(A, B)), -32768, 32767)) << i;
                        // A block lane may miss the exact result by one only where the quotient
                        // lies within 2^-20 of a rounding boundary of the mode.
                        if (got != exact) {
                            ASSERT_TRUE(std::llabs(got - exact) == 1 && nearBoundary(a, b, s, mode, 0x1p-20L))
                                << i;
                        }
                    } else {
                        ASSERT_EQ(got, exact) << i;
                    }
                }
                ASSERT_EQ(ind16 != 0, anyZero);
                ASSERT_TRUE(d16.guardsIntact(count));

                OffsetDestination<uint8_t> d8(count, offset);
                const int32_t ind8 = divideScaled8u(b8.data(), a8.data(), d8.ptr(), count, s);
                const bool estimated8 = s <= 16;
                // 8u blocks start at an 8-byte boundary, unlike the 16-byte boundary used for 16s.
                const auto blocks8 = blockElements(d8.ptr(), 1, count, 8, 8);
                anyZero = false;
                for (int32_t i = 0; i < count; ++i) {
                    const int64_t got = d8.get(i), a = a8[size_t(i)], b = b8[size_t(i)];
                    if (b == 0) {
                        anyZero = true;
                        // Unsigned: any non-zero dividend over zero gives 255, and 0 / 0 gives 0.
                        ASSERT_EQ(got, a != 0 ? 255 : 0) << i;
                        continue;
                    }
                    const int64_t exact = s >= 17 ? 0 : exactScaled(a, b, s, 0, 255, mode);
                    if (estimated8 && blocks8[size_t(i)]) {
                        // 8u blocks have no lower scale limit, so the dividend shift is capped at
                        // 16. There, any non-zero dividend over a divisor of at most 255 is
                        // already at least 65536 / 255, about 257, and saturates to 255 just as
                        // the uncapped value would.
                        const int shiftA = s < 0 ? std::min(-int64_t(s), int64_t(16)) : 0;
                        const float A = float(a << shiftA);
                        const float B = float(b << std::max(s, 0));
                        // Unlike 16s, 8u block lanes convert the estimate without moving it onto
                        // the grid of four.
                        ASSERT_EQ(got, convertSaturated(estimate(A, B), 0, 255)) << i;
                        if (got != exact) {
                            ASSERT_TRUE(std::llabs(got - exact) == 1 && nearBoundary(a, b, s, mode, 0x1p-20L))
                                << i;
                        }
                    } else {
                        ASSERT_EQ(got, exact) << i;
                    }
                }
                ASSERT_EQ(ind8 != 0, anyZero);
                ASSERT_TRUE(d8.guardsIntact(count));
            }
        }
    });
}

// The double-precision members and the by-constant members against the exact
// quotient: equal except, by one unit, for quotients within double (or, for
// the single-precision constant factor, single) rounding of a boundary.
TEST(DivideScaled, WideAndConstantDivisionsAgainstExactReferences)
{
    std::mt19937 rng(2929);
    overCountsAndAlignments([&](int32_t count, size_t offset) {
        // The offsets kept are the multiples of four plus 2 and 5, mixing 4-byte-aligned and
        // misaligned destinations for the 32-bit outputs.
        if (offset % 4 != 0 && offset != 2 && offset != 5)
            return;
        const auto a32 = randomValues<int32_t>(rng, size_t(count), INT32_MIN, INT32_MAX, false);
        const auto b32 = randomValues<int32_t>(rng, size_t(count), INT32_MIN, INT32_MAX, true);
        const auto b16 = randomValues<int16_t>(rng, size_t(count), -32768, 32767, true);
        const auto c16 = randomValues<int16_t>(rng, size_t(2 * count), -32768, 32767, true);
        const auto a16 = randomValues<int16_t>(rng, size_t(2 * count), -32768, 32767, false);
        const auto a8 = randomValues<uint8_t>(rng, size_t(count), 0, 255, false);
        for (uint32_t mode : kModes) {
            RoundingScope rounding(mode);
            for (int32_t s : kScales) {
                SCOPED_TRACE(testing::Message() << "count " << count << " offset " << offset << " mode "
                                                << modeName(mode) << " scale " << s);
                // Accepts the exact value, or one unit off where nearBoundary places the quotient
                // within tol of a boundary. The exact reference uses the same scale s and mode as
                // the call.
                auto expectNear = [&](int64_t got, Int128 a, Int128 b, int64_t lo, int64_t hi,
                                      long double tol, int32_t i) {
                    const int64_t exact = exactScaled(a, b, s, lo, hi, mode);
                    if (got != exact) {
                        ASSERT_TRUE(std::llabs(got - exact) == 1 && nearBoundary(a, b, s, mode, tol))
                            << "element " << i << " got " << got << " exact " << exact;
                    }
                };

                OffsetDestination<int32_t> d32(count, offset);
                bool anyZero = false;
                const int32_t ind32 = divideScaled32s(b32.data(), a32.data(), d32.ptr(), count, s);
                for (int32_t i = 0; i < count; ++i) {
                    const int64_t a = a32[size_t(i)], b = b32[size_t(i)];
                    if (b == 0) {
                        anyZero = true;
                        ASSERT_EQ(d32.get(i), a > 0 ? INT32_MAX : (a < 0 ? INT32_MIN : 0));
                    } else {
                        // 32s gets the tightest tolerance, 2^-50.
                        expectNear(d32.get(i), a, b, INT32_MIN, INT32_MAX, 0x1p-50L, i);
                    }
                }
                ASSERT_EQ(ind32 != 0, anyZero);
                ASSERT_TRUE(d32.guardsIntact(count));

                OffsetDestination<int16_t> dBy(count, offset);
                anyZero = false;
                const int32_t indBy = divideScaled32sBy16s(b16.data(), a32.data(), dBy.ptr(), count, s);
                for (int32_t i = 0; i < count; ++i) {
                    const int64_t a = a32[size_t(i)], b = b16[size_t(i)];
                    if (b == 0) {
                        anyZero = true;
                        ASSERT_EQ(dBy.get(i), a > 0 ? 32767 : (a < 0 ? -32768 : 0));
                    } else {
                        expectNear(dBy.get(i), a, b, -32768, 32767, 0x1p-48L, i);
                    }
                }
                ASSERT_EQ(indBy != 0, anyZero);
                ASSERT_TRUE(dBy.guardsIntact(count));

                OffsetDestination<int16_t> dc(2 * count, offset);
                anyZero = false;
                const int32_t indC = divideScaledComplex16s(c16.data(), a16.data(), dc.ptr(), count, s);
                for (int32_t i = 0; i < count; ++i) {
                    const int64_t c = c16[size_t(2 * i)], d = c16[size_t(2 * i + 1)];
                    const int64_t a = a16[size_t(2 * i)], b = a16[size_t(2 * i + 1)];
                    // n reaches at most 2 * 2^30 = 2^31 and fits int64 with the numerators. It is
                    // zero only when c and d are both 0, and then both parts are 0 rather than
                    // bounds.
                    const int64_t n = c * c + d * d;
                    if (n == 0) {
                        anyZero = true;
                        ASSERT_EQ(dc.get(2 * i), 0);
                        ASSERT_EQ(dc.get(2 * i + 1), 0);
                    } else {
                        expectNear(dc.get(2 * i), a * c + b * d, n, -32768, 32767, 0x1p-48L, i);
                        expectNear(dc.get(2 * i + 1), b * c - a * d, n, -32768, 32767, 0x1p-48L, i);
                    }
                }
                ASSERT_EQ(indC != 0, anyZero);
                ASSERT_TRUE(dc.guardsIntact(2 * count));

                for (int16_t constant : {int16_t(0), int16_t(1), int16_t(-3), int16_t(7), int16_t(-32768)}) {
                    OffsetDestination<int16_t> dk(count, offset);
                    divideScaledByConst16s(a16.data(), constant, dk.ptr(), count, s);
                    OffsetDestination<int16_t> dkc(2 * count, offset);
                    // imaginary is 1, 1, 0, 4 and -16383 for the five constants. The denominator
                    // c^2 + d^2 is therefore 1, 2, 9, 65 or above 2^30, never zero, so the complex
                    // check has no zero branch.
                    const int16_t imaginary = int16_t(constant / 2 + 1);
                    // The packed constant holds the real part in the low 16 bits and the imaginary
                    // part in the high 16, each as its 16-bit two's complement pattern.
                    divideScaledByConstComplex16s(
                        a16.data(), uint32_t(uint16_t(constant)) | (uint32_t(uint16_t(imaginary)) << 16),
                        dkc.ptr(), count, s);
                    // |constant| & 0xFF maps both 0 and -32768 to 0, so the 8u constant member
                    // sees a zero divisor twice, while 3 and 7 stay as they are.
                    const uint8_t constant8 = uint8_t(std::abs(int(constant)) & 0xFF);
                    OffsetDestination<uint8_t> dk8(count, offset);
                    divideScaledByConst8u(a8.data(), constant8, dk8.ptr(), count, s);
                    for (int32_t i = 0; i < count; ++i) {
                        const int64_t a = a16[size_t(i)];
                        // A zero constant gives the sign bounds, as a zero divisor does in the
                        // array members.
                        if (constant == 0)
                            ASSERT_EQ(dk.get(i), a > 0 ? 32767 : (a < 0 ? -32768 : 0));
                        else
                            expectNear(dk.get(i), a, constant, -32768, 32767, 0x1p-21L, i);
                        const int64_t a8v = a8[size_t(i)];
                        if (constant8 == 0)
                            ASSERT_EQ(dk8.get(i), a8v != 0 ? 255 : 0);
                        else
                            expectNear(dk8.get(i), a8v, constant8, 0, 255, 0x1p-21L, i);
                        const int64_t re = a16[size_t(2 * i)], im = a16[size_t(2 * i + 1)];
                        const int64_t c = constant, d = imaginary, n = c * c + d * d;
                        expectNear(dkc.get(2 * i), re * c + im * d, n, -32768, 32767, 0x1p-48L, i);
                        expectNear(dkc.get(2 * i + 1), im * c - re * d, n, -32768, 32767, 0x1p-48L, i);
                    }
                    ASSERT_TRUE(dk.guardsIntact(count) && dk8.guardsIntact(count) &&
                                dkc.guardsIntact(2 * count));
                }
            }
        }
    });
}

// divideConstBy16u: blocks on the estimate bit for bit, singles exact, a
// divisor of 1 the constant itself and 0 always 65535 with the indicator.
TEST(DivideScaled, ConstantByArray16u)
{
    std::mt19937 rng(16);
    overCountsAndAlignments([&](int32_t count, size_t offset) {
        // Zero divisors come from withZeros, and small draws add divisors of 0 and 1.
        const auto b = randomValues<uint16_t>(rng, size_t(count), 0, 65535, true);
        for (uint32_t mode : kModes) {
            RoundingScope rounding(mode);
            for (uint16_t constant : {uint16_t(0), uint16_t(1), uint16_t(1000), uint16_t(65535)}) {
                SCOPED_TRACE(testing::Message() << "count " << count << " offset " << offset << " mode "
                                                << modeName(mode) << " constant " << constant);
                OffsetDestination<uint16_t> d(count, offset);
                const int32_t ind = divideConstBy16u(b.data(), constant, d.ptr(), count);
                const auto blocks = blockElements(d.ptr(), 2, count, 16, 8);
                bool anyZero = false;
                for (int32_t i = 0; i < count; ++i) {
                    const int64_t bi = b[size_t(i)], got = d.get(i);
                    // Zero is tested before the block case, so a zero divisor gives 65535 in
                    // blocks too, even for a constant of 0.
                    if (bi == 0) {
                        anyZero = true;
                        ASSERT_EQ(got, 65535);
                    } else if (bi == 1) {
                        ASSERT_EQ(got, constant);
                    } else if (blocks[size_t(i)]) {
                        // The constant members run at scale 0, and their block lanes convert the
                        // estimate with no grid-of-four step.
                        ASSERT_EQ(got, convertSaturated(estimate(float(constant), float(bi)), 0, 65535)) << i;
                    } else {
                        ASSERT_EQ(got, exactScaled(constant, bi, 0, 0, 65535, mode)) << i;
                    }
                }
                ASSERT_EQ(ind != 0, anyZero);
                ASSERT_TRUE(d.guardsIntact(count));
            }
        }
    });
}

// A zero divisor in each lane of a block gives its own result and leaves the
// other lanes (including the paired lane of divideScaled32sBy16s) exact.
TEST(DivideScaled, ZeroDivisorInEachLaneOfABlock)
{
    // Every array is 16-byte aligned with count 8, so each destination forms one whole block from
    // its first element.
    alignas(16) int16_t b16[8], a16[8], d16[8];
    alignas(16) int32_t a32[8];
    alignas(16) uint8_t b8[8], a8[8], d8[8];
    for (int zeroLane = 0; zeroLane < 8; ++zeroLane) {
        SCOPED_TRACE(zeroLane);
        for (int k = 0; k < 8; ++k) {
            b16[k] = int16_t(k == zeroLane ? 0 : 3 + k);
            // The dividends are non-zero and alternate in sign, so the zero lane's 16s bound is
            // 32767 or -32768, never 0. The 8u dividends are 100..149, giving 255.
            a16[k] = int16_t((k % 2 ? -1 : 1) * (100 + 7 * k));
            a32[k] = (k % 2 ? -1 : 1) * (1000 + 13 * k);
            b8[k] = uint8_t(k == zeroLane ? 0 : 3 + k);
            a8[k] = uint8_t(100 + 7 * k);
        }
        EXPECT_NE(divideScaled16s(b16, a16, d16, 8, 0), 0);
        EXPECT_NE(divideScaled8u(b8, a8, d8, 8, 0), 0);
        for (int k = 0; k < 8; ++k) {
            if (k == zeroLane) {
                EXPECT_EQ(d16[k], a16[k] > 0 ? 32767 : -32768);
                EXPECT_EQ(d8[k], 255);
            } else {
                // lrint follows the current rounding mode, the same mode the member uses, since no
                // RoundingScope is active here.
                EXPECT_EQ(d16[k], std::lrint(double(a16[k]) / b16[k])) << k;
                EXPECT_EQ(d8[k], std::lrint(double(a8[k]) / b8[k])) << k;
            }
        }
        for (int32_t s : {0, -3, 2}) {
            // Each scale overwrites d16 in full before its check, with 32-bit dividends over the
            // same 16-bit divisors.
            EXPECT_NE(divideScaled32sBy16s(b16, a32, d16, 8, s), 0);
            for (int k = 0; k < 8; ++k) {
                if (k == zeroLane)
                    EXPECT_EQ(d16[k], a32[k] > 0 ? 32767 : -32768);
                else
                    EXPECT_EQ(d16[k], exactScaled(a32[k], b16[k], s, -32768, 32767, SseRoundNearest))
                        << k << " s " << s;
            }
        }
    }
}

TEST(DivideScaled, EdgeValues)
{
    struct Case16
    {
        int16_t a, b;
        int32_t s;
        int16_t expected;
    };
    // In order: 3.5 ties to 4 and 2.5 ties to 2, while 3 * 2^14 = 49152 saturates to 32767. Scales
    // 20 and 40 give 0, a zero divisor keeps its bound at scale 17, and -32768 / -1 = 32768
    // saturates.
    const Case16 cases[] = {
        {7, 2, 0, 4},  {5, 2, 0, 2},       {-7, 2, 0, -4}, {3, 1, -14, 32767}, {3, 1, 20, 0},
        {3, 1, 40, 0}, {-3, 0, 5, -32768}, {0, 0, -9, 0},  {1, 0, 17, 32767},  {-32768, -1, 0, 32767},
    };
    for (const auto& c : cases) {
        int16_t out = 0;
        divideScaled16s(&c.b, &c.a, &out, 1, c.s);
        EXPECT_EQ(out, c.expected) << c.a << "/" << c.b << " s " << c.s;
    }
    // INT32_MIN / -1 would be 2^31, one past INT32_MAX, so the result must saturate.
    int32_t a32 = INT32_MIN, b32 = -1, d32 = 0;
    divideScaled32s(&b32, &a32, &d32, 1, 0);
    EXPECT_EQ(d32, INT32_MAX);

    // The real numerator ac + bd and the denominator c^2 + d^2 are both 2 * 2^30 = 2^31, one past
    // INT32_MAX, yet the quotient is exactly 1 + 0i.
    const int16_t minComplex[2] = {-32768, -32768};
    int16_t out[2];
    divideScaledComplex16s(minComplex, minComplex, out, 1, 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0);
    // The divisor is -1 and the dividend -32768, so the quotient 32768 saturates at scale 0.
    // Negative scales only enlarge it, down to INT32_MIN, whose negation does not fit int32.
    const int16_t realMin[2] = {-32768, 0}, minusOne[2] = {-1, 0};
    for (int32_t s : {0, -1, -7, -100, INT32_MIN}) {
        divideScaledComplex16s(minusOne, realMin, out, 1, s);
        EXPECT_EQ(out[0], 32767) << s;
        EXPECT_EQ(out[1], 0) << s;
    }

    const uint16_t two = 2, one = 1, zero = 0;
    uint16_t q;
    // 65535 / 2 = 32767.5 is a tie rounded to even, giving 32768. 65535 / 1 takes the
    // divisor-of-one rule, and 0 / 0 still gives 65535 with the indicator.
    divideConstBy16u(&two, 65535, &q, 1);
    EXPECT_EQ(q, 32768);
    divideConstBy16u(&one, 65535, &q, 1);
    EXPECT_EQ(q, 65535);
    EXPECT_NE(divideConstBy16u(&zero, 0, &q, 1), 0);
    EXPECT_EQ(q, 65535);
}

// From scale 17 on, no quotient of 16s or 8u operands exceeds 1/4 in
// magnitude, and every element with a non-zero divisor is 0 in every rounding
// mode, however long the run; zero divisors keep their bounds.
TEST(DivideScaled, ShortDivisionsAtLargeScalesGiveZeroInEveryRoundingMode)
{
    struct Case
    {
        int16_t a, b;
        int16_t expected;
    };
    const Case cases16[] = {{-32768, 1, 0}, {32767, 1, 0},   {1, -32768, 0},  {-1, 3, 0},
                            {5, -7, 0},     {0, -9, 0},      {-32768, -1, 0}, {1, 1, 0},
                            {7, 0, 32767},  {-7, 0, -32768}, {0, 0, 0}};
    struct Case8
    {
        uint8_t a, b, expected;
    };
    const Case8 cases8[] = {{255, 1, 0}, {1, 255, 0}, {0, 3, 0}, {9, 0, 255}, {0, 0, 0}};
    // Long enough for a head, blocks and a tail at any alignment.
    const int32_t count = 67;
    for (uint32_t mode : kModes) {
        RoundingScope rounding(mode);
        for (int32_t s : {17, 18, 20, 40, 81, INT32_MAX}) {
            SCOPED_TRACE(testing::Message() << "mode " << modeName(mode) << " scale " << s);
            for (const auto& c : cases16) {
                // Every element repeats one case, so whichever path it takes (head, block or
                // tail), all 67 must give the expected value.
                const std::vector<int16_t> a(size_t(count), c.a), b(size_t(count), c.b);
                // The destination starts one element into d, and the untouched leading sentinel
                // shows that nothing is written before it.
                std::vector<int16_t> d(size_t(count) + 1, 0x5A5A);
                const int32_t indicator = divideScaled16s(b.data(), a.data(), d.data() + 1, count, s);
                EXPECT_EQ(std::count(d.begin() + 1, d.end(), c.expected), count) << c.a << "/" << c.b;
                EXPECT_EQ(d[0], 0x5A5A);
                EXPECT_EQ(indicator != 0, c.b == 0) << c.a << "/" << c.b;
            }
            for (const auto& c : cases8) {
                const std::vector<uint8_t> a(size_t(count), c.a), b(size_t(count), c.b);
                std::vector<uint8_t> d(size_t(count) + 1, 0x5A);
                const int32_t indicator = divideScaled8u(b.data(), a.data(), d.data() + 1, count, s);
                EXPECT_EQ(std::count(d.begin() + 1, d.end(), c.expected), count)
                    << int(c.a) << "/" << int(c.b);
                EXPECT_EQ(d[0], 0x5A);
                EXPECT_EQ(indicator != 0, c.b == 0) << int(c.a) << "/" << int(c.b);
            }
        }
    }
}

// Destinations that can never reach the block boundary (odd addresses) stop
// their heads at the count: nothing past the last element is touched.
TEST(DivideScaled, HeadsStopAtTheCountAgainstAGuardPage)
{
    for (int32_t count : {1, 2, 3, 7, 9}) {
        std::vector<int16_t> a(size_t(count), 9), b(size_t(count), 2);
        std::vector<uint16_t> bu(size_t(count), 2);
        PrimitivesTest::PageGuardedBuffer guard(size_t(count) * 2 + 1);
        // The buffer ends on the page boundary with an odd length, so its start
        // is odd: never 2-, 8- or 16-byte aligned.
        uint8_t* dst = guard.data();
        // Each call writes at most count 2-byte elements, ending one byte short of the buffer's
        // end, so a store of one more element would cross that end.
        divideScaled16s(b.data(), a.data(), reinterpret_cast<int16_t*>(dst), count, 0);
        divideScaledByConst16s(a.data(), 2, reinterpret_cast<int16_t*>(dst), count, 0);
        divideConstBy16u(bu.data(), 9, reinterpret_cast<uint16_t*>(dst), count);
        divideScaledComplex16s(b.data(), a.data(), reinterpret_cast<int16_t*>(dst), count / 2, 0);
        divideScaled32sBy16s(b.data(), std::vector<int32_t>(size_t(count), 9).data(),
                             reinterpret_cast<int16_t*>(dst), count, 0);
        // The last element comes from the final call, divideScaled32sBy16s, and is read with
        // memcpy because dst is odd.
        int16_t last;
        std::memcpy(&last, dst + 2 * (count - 1), 2);
        EXPECT_EQ(last, 4) << count; // 9 / 2 = 4.5, ties to even
    }
}
