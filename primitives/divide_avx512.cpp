#include "primitives/divide_avx2.h"
#include "primitives/simd.h"

// GCC 12's own AVX-512 intrinsics leave a register undefined on purpose and
// then warn about it at every expansion; the warning says nothing about us.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <algorithm>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

// Only the functions below are compiled for AVX-512 (no FMA contraction: the
// library is built with -ffp-contract=off).
#pragma GCC push_options
#pragma GCC target("avx512f")

#include "primitives/divide_estimate_avx512.h"

namespace Primitives {
namespace Avx512 {
namespace {

// Sixteen quotients of 32-bit lanes, zero divisors standing in as zeroDivisor.
__m512 scaledQuotients(__m512i a32, __m512i b32, __m128i shiftA, __m128i shiftB, __m512 zeroDivisor,
                       int32_t* indicator)
{
    a32 = _mm512_sll_epi32(a32, shiftA);
    b32 = _mm512_sll_epi32(b32, shiftB);
    __m512 b = _mm512_cvtepi32_ps(b32);
    const __mmask16 zero = _mm512_cmpeq_epi32_mask(b32, _mm512_setzero_si512());
    if (zero != 0) {
        *indicator = 1;
        b = _mm512_mask_mov_ps(b, zero, zeroDivisor);
    }
    return integerEstimate(_mm512_cvtepi32_ps(a32), b);
}

// The 32f estimate q = q0 + ((e q0 + q0) e) with r = rcp(b), e = 1 - b r, q0 = a r.
// The divisors come from memory, and each 256-bit half goes to `rcpps`
// from there: no instruction is spent taking the high half out of a register.
__m512 floatEstimate(const float* divisor, __m512 a)
{
    const __m512 b = _mm512_loadu_ps(divisor);
    const __m256 low = _mm256_rcp_ps(_mm256_loadu_ps(divisor));
    const __m256 high = _mm256_rcp_ps(_mm256_loadu_ps(divisor + 8));
    const __m512 r = _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(low)), _mm256_castps_pd(high), 1));
    const __m512 e = _mm512_sub_ps(_mm512_set1_ps(1.0f), _mm512_mul_ps(b, r));
    const __m512 q0 = _mm512_mul_ps(a, r);
    return _mm512_add_ps(q0, _mm512_mul_ps(_mm512_add_ps(_mm512_mul_ps(e, q0), q0), e));
}

// The accuracy tests of the 128-bit blocks: divisor normal below 2^126,
// dividend finite, quotient zero (zero dividend) or within 2^-125 .. 2^127.
// Each is one unsigned range test on the bits shifted left by one (the sign
// dropped): x in [lo, hi] when (bits << 1) - 2 lo <= 2 (hi - lo), NaN and
// infinity patterns lying above every finite magnitude.
__m512i doubled(__m512 v)
{
    return _mm512_slli_epi32(_mm512_castps_si512(v), 1);
}

__mmask16 inMagnitudeRange(__m512 v, uint32_t lo, uint32_t hi)
{
    return _mm512_cmple_epu32_mask(_mm512_sub_epi32(doubled(v), _mm512_set1_epi32(int32_t(2 * lo))),
                                   _mm512_set1_epi32(int32_t(2 * (hi - lo))));
}

__mmask16 divisorInRange(__m512 b)
{
    return inMagnitudeRange(b, 0x00800000u, 0x7E7FFFFFu);
}

__mmask16 finite(__m512 a)
{
    return _mm512_cmple_epu32_mask(doubled(a), _mm512_set1_epi32(int32_t(2u * 0x7F7FFFFFu)));
}

__mmask16 quotientInRange(__m512 q, __m512 dividend)
{
    return inMagnitudeRange(q, 0x01000000u, 0x7F000000u) |
           _mm512_cmpeq_epi32_mask(doubled(dividend), _mm512_setzero_si512());
}

// A sufficient form of those tests that does not wait for the quotient:
// divisor within 2^-62 .. 2^62 in magnitude and dividend zero or within the
// same range put the refined estimate (within a few units in the last place
// of a / b) inside 2^-124 .. 2^124, so every test above holds. Blocks it
// does not clear take the tests above; it only decides sooner.
__mmask16 surelyAccurate(__m512 b, __m512 a)
{
    const uint32_t lo = 0x20800000u, hi = 0x5E800000u; // 2^-62, 2^62
    const __mmask16 zeroDividend = _mm512_testn_epi32_mask(doubled(a), doubled(a));
    return inMagnitudeRange(b, lo, hi) & (inMagnitudeRange(a, lo, hi) | zeroDividend);
}

// surelyAccurate over two blocks at once, for operands that are not zero: the
// four offsets into the range share one unsigned maximum and one compare.
// A zero dividend fails it and goes on to the full tests.
bool allSurelyAccurate(__m512 b0, __m512 a0, __m512 b1, __m512 a1)
{
    const uint32_t lo = 0x20800000u, hi = 0x5E800000u; // 2^-62, 2^62
    const __m512i twiceLo = _mm512_set1_epi32(int32_t(2 * lo));
    auto offset = [&](__m512 v) { return _mm512_sub_epi32(doubled(v), twiceLo); };
    const __m512i largest = _mm512_max_epu32(_mm512_max_epu32(offset(b0), offset(a0)),
                                             _mm512_max_epu32(offset(b1), offset(a1)));
    return _mm512_cmple_epu32_mask(largest, _mm512_set1_epi32(int32_t(2 * (hi - lo)))) == 0xFFFF;
}

// Asks for two-operand blocks' operands 2 KB ahead of the loads: their long
// dependency chains leave the processor fewer loads in flight than a plain
// division loop has, and frames beyond the caches then wait on each line.
// (With a constant dividend, one stream, it made no gain; beside streaming
// stores it costs more than it brings.)
constexpr int32_t kPrefetchBytes = 2048;

void prefetchAhead(const void* p)
{
    Simd::prefetchAhead(p, kPrefetchBytes);
}

// When the operands and destination of a call together are this large, the
// destination leaves the caches before anyone reads it, so its lines are
// streamed to memory (`movntps`) instead of first being read in to be
// overwritten: a third less traffic for two operands, half for one. Below
// it the three arrays stay in the last-level cache, where ordinary stores
// are faster. Measured on the Zen 5 machine: 15-25 % from 25 MB (a 1080p
// 32f division), 10 % slower at 17 MB (a 1080p constant dividend).
constexpr int64_t kStreamingBytes = int64_t(20) << 20;

bool worthStreaming(int32_t count, size_t bytesPerElement)
{
    return int64_t(count) * int64_t(bytesPerElement) >= kStreamingBytes;
}

uint32_t offsetInLine(const void* p)
{
    return uint32_t(reinterpret_cast<uintptr_t>(p) & 63u);
}

// Streaming stores need 64-byte boundaries; the others take any address.
template <bool Streaming> void store(float* p, __m512 v)
{
    if (Streaming)
        _mm512_stream_ps(p, v);
    else
        _mm512_storeu_ps(p, v);
}

template <bool Streaming> void store(double* p, __m512d v)
{
    if (Streaming)
        _mm512_stream_pd(p, v);
    else
        _mm512_storeu_pd(p, v);
}

// Runs step(k) over whole steps of Width elements from i, two independent
// steps at a time (see below), and returns the index after the last.
template <int32_t Width, typename Step> int32_t twoStepsAtATime(int32_t i, int32_t count, Step step)
{
    for (; i + 2 * Width <= count; i += 2 * Width) {
        step(i);
        step(i + Width);
    }
    for (; i + Width <= count; i += Width)
        step(i);
    return i;
}

// The lanes the 128-bit blocks would take the estimate for.
__mmask16 accurateLanes(__m512 b, __m512 a, __m512 q)
{
    return divisorInRange(b) & finite(a) & quotientInRange(q, a);
}

// Runs steps(streaming, i) over a 32f call from `first`, streaming frame-sized
// calls whose destination reaches a line boundary. The callers' blocks of
// eight start on 16-byte boundaries; one block half way along a line,
// firstEight(i, q) telling whether its first eight lanes may be stored, brings
// the next onto a boundary.
template <typename FirstEight, typename Steps>
int32_t perhapsStreamed(float* dst, int32_t first, int32_t count, size_t bytesPerElement, FirstEight firstEight,
                        Steps steps)
{
    int32_t i = first;
    if (worthStreaming(count, bytesPerElement)) {
        if (offsetInLine(dst + i) == 32 && i + 16 <= count) {
            __m512 q;
            if (!firstEight(i, q))
                return i;
            _mm256_storeu_ps(dst + i, _mm512_castps512_ps256(q));
            i += 8;
        }
        if (offsetInLine(dst + i) == 0) {
            i = steps(std::true_type{}, i);
            _mm_sfence();
            return i;
        }
    }
    return steps(std::false_type{}, i);
}

// The loops below take two independent blocks a step first: the estimate is
// one long dependent chain, and two chains side by side keep the processor
// busy while each waits. A pair with an inaccurate block falls through to the
// single steps, which write the accurate first block and stop before the
// other, as they would on their own.
template <bool Streaming>
int32_t float32fSteps(const float* divisor, const float* dividend, float* dst, int32_t i, int32_t count)
{
    auto accurate = [](__m512 b, __m512 a, __m512 q) { return accurateLanes(b, a, q) == 0xFFFF; };
    for (; i + 32 <= count; i += 32) {
        if (!Streaming) {
            prefetchAhead(divisor + i);
            prefetchAhead(divisor + i + 16);
            prefetchAhead(dividend + i);
            prefetchAhead(dividend + i + 16);
        }
        const __m512 b0 = _mm512_loadu_ps(divisor + i), b1 = _mm512_loadu_ps(divisor + i + 16);
        const __m512 a0 = _mm512_loadu_ps(dividend + i), a1 = _mm512_loadu_ps(dividend + i + 16);
        const __m512 q0 = floatEstimate(divisor + i, a0), q1 = floatEstimate(divisor + i + 16, a1);
        if (!allSurelyAccurate(b0, a0, b1, a1) && !(accurate(b0, a0, q0) && accurate(b1, a1, q1)))
            break;
        store<Streaming>(dst + i, q0);
        store<Streaming>(dst + i + 16, q1);
    }
    for (; i + 16 <= count; i += 16) {
        const __m512 b = _mm512_loadu_ps(divisor + i);
        const __m512 a = _mm512_loadu_ps(dividend + i);
        const __m512 q = floatEstimate(divisor + i, a);
        if (surelyAccurate(b, a) != 0xFFFF && !accurate(b, a, q))
            break;
        store<Streaming>(dst + i, q);
    }
    return i;
}

} // namespace

int32_t divideFloat32fBlocks(const float* divisor, const float* dividend, float* dst, int32_t first,
                             int32_t count)
{
    auto firstEight = [&](int32_t i, __m512& q) {
        const __m512 b = _mm512_loadu_ps(divisor + i);
        const __m512 a = _mm512_loadu_ps(dividend + i);
        q = floatEstimate(divisor + i, a);
        return (accurateLanes(b, a, q) & 0xFF) == 0xFF;
    };
    auto steps = [&](auto streaming, int32_t i) {
        return float32fSteps<decltype(streaming)::value>(divisor, dividend, dst, i, count);
    };
    return perhapsStreamed(dst, first, count, 3 * sizeof(float), firstEight, steps);
}

namespace {

// A constant dividend's tests, worked out once a call.
struct ConstantDividend
{
    __m512 a;
    bool zero;
    // Divisor magnitudes (bit patterns) whose quotients surely pass.
    bool sure;
    uint32_t sureLo, sureHi;

    __mmask16 surely(__m512 b) const { return sure ? inMagnitudeRange(b, sureLo, sureHi) : __mmask16(0); }
    __mmask16 accurate(__m512 b, __m512 q) const
    {
        return zero ? divisorInRange(b) : divisorInRange(b) & quotientInRange(q, a);
    }
};

template <bool Streaming>
int32_t constBy32fSteps(const float* divisor, const ConstantDividend& c, float* dst, int32_t i, int32_t count)
{
    // Writes the block at `at` where accurate.
    auto block = [&](int32_t at) {
        const __m512 b = _mm512_loadu_ps(divisor + at);
        const __m512 q = floatEstimate(divisor + at, c.a);
        if (c.surely(b) != 0xFFFF && c.accurate(b, q) != 0xFFFF)
            return false;
        store<Streaming>(dst + at, q);
        return true;
    };
    // Four blocks a step while the divisors are positive and in the sure
    // range (one test fewer than with the sign dropped: there is one stream
    // to feed, so the step is short of instructions, not of loads); any other
    // step goes block by block.
    const __m512i positiveLo = _mm512_set1_epi32(int32_t(c.sureLo));
    const __m512i positiveSpan = _mm512_set1_epi32(int32_t(c.sureHi - c.sureLo));
    auto surelyPositive = [&](int32_t at) {
        const __m512i bits = _mm512_loadu_si512(divisor + at);
        return _mm512_cmple_epu32_mask(_mm512_sub_epi32(bits, positiveLo), positiveSpan);
    };
    while (c.sure && i + 64 <= count) {
        const __m512 q0 = floatEstimate(divisor + i, c.a), q1 = floatEstimate(divisor + i + 16, c.a);
        const __m512 q2 = floatEstimate(divisor + i + 32, c.a), q3 = floatEstimate(divisor + i + 48, c.a);
        if ((surelyPositive(i) & surelyPositive(i + 16) & surelyPositive(i + 32) & surelyPositive(i + 48)) ==
            0xFFFF) {
            store<Streaming>(dst + i, q0);
            store<Streaming>(dst + i + 16, q1);
            store<Streaming>(dst + i + 32, q2);
            store<Streaming>(dst + i + 48, q3);
            i += 64;
            continue;
        }
        for (const int32_t end = i + 64; i < end; i += 16)
            if (!block(i))
                return i;
    }
    for (; i + 16 <= count; i += 16)
        if (!block(i))
            break;
    return i;
}

} // namespace

int32_t divideFloatConstBy32fBlocks(const float* divisor, float dividend, float* dst, int32_t first,
                                    int32_t count)
{
    ConstantDividend c{_mm512_set1_ps(dividend), dividend == 0.0f, dividend == 0.0f, 0x00800000u, 0x7E7FFFFFu};
    if (finite(c.a) != 0xFFFF)
        return first;
    // With the dividend's exponent known, the divisor exponents whose
    // quotients surely lie inside 2^-124 .. 2^126 (see surelyAccurate) form
    // one range, tested without waiting for the quotient; for a zero dividend
    // it is the divisor test itself. None for a subnormal dividend.
    uint32_t bits;
    std::memcpy(&bits, &dividend, 4);
    const int32_t exponent = int32_t((bits >> 23) & 0xFFu);
    if (!c.zero && exponent >= 1) {
        // |a / b| lies within 2^(ea - eb - 1) .. 2^(ea - eb + 1) for the
        // exponent fields ea, eb.
        const int32_t lowest = std::max(1, exponent - 125), highest = std::min(252, exponent + 123);
        c.sure = lowest <= highest;
        c.sureLo = uint32_t(lowest) << 23;
        c.sureHi = (uint32_t(highest + 1) << 23) - 1;
    }
    auto firstEight = [&](int32_t i, __m512& q) {
        const __m512 b = _mm512_loadu_ps(divisor + i);
        q = floatEstimate(divisor + i, c.a);
        return (c.accurate(b, q) & 0xFF) == 0xFF;
    };
    auto steps = [&](auto streaming, int32_t i) {
        return constBy32fSteps<decltype(streaming)::value>(divisor, c, dst, i, count);
    };
    return perhapsStreamed(dst, first, count, 2 * sizeof(float), firstEight, steps);
}

int32_t divideScaled16sBlocks(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t first,
                              int32_t count, int32_t shiftA, int32_t shiftB, float zeroDivisor,
                              int32_t* indicator)
{
    const __m128i sa = _mm_cvtsi32_si128(shiftA), sb = _mm_cvtsi32_si128(shiftB);
    const __m512 zd = _mm512_set1_ps(zeroDivisor);
    auto step = [&](int32_t k) {
        const __m512i a =
            _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dividend + k)));
        const __m512i b =
            _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisor + k)));
        __m512 q = scaledQuotients(a, b, sa, sb, zd, indicator);
        // Onto the grid of four units, then the rounding mode's conversion;
        // the saturating narrowing bounds it as the packs do.
        q = _mm512_castsi512_ps(_mm512_and_si512(
            _mm512_add_epi32(_mm512_castps_si512(q), _mm512_set1_epi32(1)), _mm512_set1_epi32(~3)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k),
                            _mm512_cvtsepi32_epi16(_mm512_cvtps_epi32(q)));
    };
    return twoStepsAtATime<16>(first, count, step);
}

int32_t divideScaled8uBlocks(const uint8_t* divisor, const uint8_t* dividend, uint8_t* dst, int32_t first,
                             int32_t count, int32_t shiftA, int32_t shiftB, float zeroDivisor,
                             int32_t* indicator)
{
    const __m128i sa = _mm_cvtsi32_si128(shiftA), sb = _mm_cvtsi32_si128(shiftB);
    const __m512 zd = _mm512_set1_ps(zeroDivisor);
    auto step = [&](int32_t k) {
        const __m512i a =
            _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dividend + k)));
        const __m512i b =
            _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(divisor + k)));
        const __m512i q = _mm512_cvtps_epi32(scaledQuotients(a, b, sa, sb, zd, indicator));
        // Saturated to 0 .. 255 as the two saturating packs do.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k),
                         _mm512_cvtusepi32_epi8(_mm512_max_epi32(q, _mm512_setzero_si512())));
    };
    return twoStepsAtATime<16>(first, count, step);
}

int32_t divideConstBy16uBlocks(const uint16_t* divisor, uint16_t dividend, uint16_t* dst, int32_t first,
                               int32_t count, int32_t* indicator)
{
    const __m512 a = _mm512_set1_ps(float(dividend));
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i constant = _mm256_set1_epi16(int16_t(dividend));
    auto step = [&](int32_t k) {
        const __m256i b16 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisor + k));
        const __m256i isZero = _mm256_cmpeq_epi16(b16, _mm256_setzero_si256());
        const __m256i isOne = _mm256_cmpeq_epi16(b16, one);
        if (!_mm256_testz_si256(isZero, isZero))
            *indicator = 1;
        // As the 256-bit blocks: a zero divisor computes with 1 and is
        // replaced afterwards, as is a divisor of 1; the quotients are not
        // negative, so the unsigned narrowing saturates as clamping would.
        const __m256i safe = _mm256_or_si256(b16, _mm256_and_si256(isZero, one));
        const __m512 q = integerEstimate(a, _mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(safe)));
        __m256i r = _mm512_cvtusepi32_epi16(_mm512_cvtps_epi32(q));
        r = _mm256_blendv_epi8(r, constant, isOne);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), _mm256_or_si256(r, isZero));
    };
    return twoStepsAtATime<16>(first, count, step);
}

// divideScaled32s: sixteen elements a step, (a * factor) / b in double
// precision, stopping before eight elements holding a zero divisor.
int32_t divideScaled32sBlocks(const int32_t* divisor, const int32_t* dividend, int32_t* dst, int32_t first,
                              int32_t count, double factor)
{
    const __m512d f = _mm512_set1_pd(factor);
    // Only the upper clamp: a quotient below -2^31 converts to 0x80000000,
    // the lower bound itself, as it does clamped first.
    const __m512d hi = _mm512_set1_pd(2147483647.0);
    auto quotients = [&](int32_t k) {
        const __m512d q = _mm512_div_pd(
            _mm512_mul_pd(
                _mm512_cvtepi32_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dividend + k))), f),
            _mm512_cvtepi32_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisor + k))));
        return _mm512_cvtpd_epi32(_mm512_min_pd(q, hi));
    };
    auto eights = [&](int32_t i, int32_t end) {
        for (; i + 8 <= end; i += 8) {
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisor + i));
            if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(b, _mm256_setzero_si256()))) != 0)
                break;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), quotients(i));
        }
        return i;
    };
    // The divisions fill the processor's window, so the operands are asked
    // for well ahead of it: 4 kB, one line of each a step.
    constexpr uintptr_t kAhead = 4096;
    // Whether the sixteen divisors from k are all non-zero, asking for the
    // operands ahead on the way.
    auto nonZeroAhead = [&](int32_t k) {
        Simd::prefetchAhead(dividend + k, kAhead);
        Simd::prefetchAhead(divisor + k, kAhead);
        const __m512i b = _mm512_loadu_si512(divisor + k);
        return _mm512_test_epi32_mask(b, b) == 0xFFFF;
    };
    // A destination this large does not stay in the caches anyway: written
    // past them, its lines are not first read in for the stores.
    constexpr int64_t kStreamBytes = int64_t(16) << 20;
    int32_t i = first;
    const uintptr_t d = reinterpret_cast<uintptr_t>(dst);
    if (int64_t(count - first) * 4 >= kStreamBytes && d % 4 == 0) {
        auto sixteen = [&](int32_t k) {
            return _mm512_inserti64x4(_mm512_castsi256_si512(quotients(k)), quotients(k + 8), 1);
        };
        // The elements before a 64-byte boundary from one step stored under
        // a mask (written once each: the destination may be a source).
        const int32_t toLine = int32_t((64 - (d + 4u * uint32_t(i)) % 64) % 64 / 4);
        if (toLine != 0) {
            if (i + 16 > count || !nonZeroAhead(i))
                return eights(i, count);
            _mm512_mask_storeu_epi32(dst + i, __mmask16((1u << toLine) - 1), sixteen(i));
            i += toLine;
        }
        for (; i + 16 <= count && nonZeroAhead(i); i += 16)
            _mm512_stream_si512(reinterpret_cast<__m512i*>(dst + i), sixteen(i));
        // The streamed stores are ordered before any later store (and the
        // caller's release of the results).
        _mm_sfence();
        return eights(i, count);
    }
    for (; i + 16 <= count && nonZeroAhead(i); i += 16) {
        const __m256i low = quotients(i), high = quotients(i + 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), high);
    }
    return eights(i, count);
}

namespace {

// Eight interleaved 16-bit pairs (re, im) split into their 32-bit parts.
void splitPairs(const int16_t* p, __m256i& re, __m256i& im)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    re = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
    im = _mm256_srai_epi32(v, 16);
}

// Clamped to -32768 .. 32767 and converted in the rounding mode, as roundD.
__m256i rounded16s(__m512d x)
{
    return _mm512_cvtpd_epi32(
        _mm512_min_pd(_mm512_max_pd(x, _mm512_set1_pd(-32768.0)), _mm512_set1_pd(32767.0)));
}

// Eight complex quotients ((a c + b d) f, (b c - a d) f) stored as pairs.
// Every product and sum of 16-bit parts is exact in double precision, so
// these are the integer numerators of the one-at-a-time path.
void complexQuotients(const int16_t* dividend, __m512d c, __m512d d, __m512d f, int16_t* out)
{
    __m256i a32, b32;
    splitPairs(dividend, a32, b32);
    const __m512d a = _mm512_cvtepi32_pd(a32), b = _mm512_cvtepi32_pd(b32);
    const __m512d re = _mm512_mul_pd(_mm512_add_pd(_mm512_mul_pd(a, c), _mm512_mul_pd(b, d)), f);
    const __m512d im = _mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(b, c), _mm512_mul_pd(a, d)), f);
    const __m256i pairs = _mm256_or_si256(_mm256_and_si256(rounded16s(re), _mm256_set1_epi32(0xFFFF)),
                                          _mm256_slli_epi32(rounded16s(im), 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pairs);
}

} // namespace

int32_t divideScaledComplex16sBlocks(const int16_t* divisor, const int16_t* dividend, int16_t* dst,
                                     int32_t first, int32_t count, double factor, int32_t* indicator)
{
    const __m512d factors = _mm512_set1_pd(factor);
    auto step = [&](int32_t k) {
        __m256i c32, d32;
        splitPairs(divisor + 2 * k, c32, d32);
        const __m512d c = _mm512_cvtepi32_pd(c32), d = _mm512_cvtepi32_pd(d32);
        const __m512d n = _mm512_add_pd(_mm512_mul_pd(c, c), _mm512_mul_pd(d, d));
        // A zero denominator (c = d = 0) divides by 1: its numerators are 0,
        // so its pair comes out 0 as the zero-divisor result.
        const __mmask8 zero = _mm512_cmp_pd_mask(n, _mm512_setzero_pd(), _CMP_EQ_OQ);
        if (zero != 0)
            *indicator = 1;
        const __m512d f = _mm512_div_pd(factors, _mm512_mask_mov_pd(n, zero, _mm512_set1_pd(1.0)));
        complexQuotients(dividend + 2 * k, c, d, f, dst + 2 * k);
    };
    return twoStepsAtATime<8>(first, count, step);
}

int32_t divideScaledByConstComplex16sBlocks(const int16_t* dividend, int32_t c, int32_t d, double f,
                                            int16_t* dst, int32_t first, int32_t count)
{
    const __m512d vc = _mm512_set1_pd(double(c)), vd = _mm512_set1_pd(double(d)), vf = _mm512_set1_pd(f);
    return twoStepsAtATime<8>(first, count,
                              [&](int32_t k) { complexQuotients(dividend + 2 * k, vc, vd, vf, dst + 2 * k); });
}

// Groups of four with the shared reciprocal of the one-at-a-time path: lanes
// k and k + 2 of a group share t = factor / (b_k b_k+2), q_k = a_k (b_k+2 t).
// Two groups a step; stops before a step holding a zero divisor.
int32_t divideScaled32sBy16sBlocks(const int16_t* divisor, const int32_t* dividend, int16_t* dst,
                                   int32_t first, int32_t count, double factor)
{
    const __m512d factors = _mm512_set1_pd(factor);
    int32_t i = first;
    for (; i + 8 <= count; i += 8) {
        const __m128i b16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(divisor + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(b16, _mm_setzero_si128())) != 0)
            break;
        const __m512d b = _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(b16));
        const __m512d partner = _mm512_permutex_pd(b, 0x4E);
        const __m512d t = _mm512_div_pd(factors, _mm512_mul_pd(b, partner));
        const __m512d a =
            _mm512_cvtepi32_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dividend + i)));
        const __m256i r = rounded16s(_mm512_mul_pd(a, _mm512_mul_pd(partner, t)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_packs_epi32(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1)));
    }
    return i;
}

namespace {

__mmask8 normal(__m512d v)
{
    const __m512d mag = _mm512_castsi512_pd(
        _mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(0x7FFFFFFFFFFFFFFFll)));
    return _mm512_cmp_pd_mask(mag, _mm512_set1_pd(0x1p-1022), _CMP_GE_OQ) &
           _mm512_cmp_pd_mask(mag, _mm512_set1_pd(0x1.fffffffffffffp1023), _CMP_LE_OQ);
}

// Finite lanes' significands rounded to 50 bits; infinities and NaN kept.
// Only NaN needs leaving out: an infinity's significand bits are zero, so
// rounding gives it back unchanged (one compare and a masked "and" in place
// of a magnitude test and a blend).
__m512d roundTo50Bits(__m512d q)
{
    const __m512i bits = _mm512_castpd_si512(q);
    const __mmask8 notNaN = _mm512_cmp_pd_mask(q, q, _CMP_ORD_Q);
    return _mm512_castsi512_pd(
        _mm512_mask_and_epi64(bits, notNaN, _mm512_add_epi64(bits, _mm512_set1_epi64(2)), _mm512_set1_epi64(~3ll)));
}

// Every divisor within 2^-240 .. 2^240 in magnitude: then the products of
// two (2^+-480) and four (2^+-960), the shared reciprocal and what is made
// from it are all normal, so the step passes the normality tests without
// waiting for them; other steps take those tests.
__mmask8 surelyNormal(__m512d b)
{
    const __m512i doubledBits = _mm512_slli_epi64(_mm512_castpd_si512(b), 1);
    const uint64_t lo = 0x30F0000000000000ull, hi = 0x4EF0000000000000ull; // 2^-240, 2^240
    return _mm512_cmple_epu64_mask(_mm512_sub_epi64(doubledBits, _mm512_set1_epi64(int64_t(2 * lo))),
                                   _mm512_set1_epi64(int64_t(2 * (hi - lo))));
}

// divideFloat64f: two blocks of eight a step, each in its own register, with
// the lane arithmetic of the 256-bit blocks (the same products in the same
// operand order); stops before a step with a block whose shared values are
// not all normal. With a block's 256-bit halves swapped (lane k holding
// element k ^ 4), lanes k and k + 4 both hold the product of elements k and
// k + 4; the two blocks' products share one register for the division.
template <bool Streaming>
int32_t float64fSteps(const double* divisor, const double* dividend, double* dst, int32_t i, int32_t count)
{
    for (; i + 16 <= count; i += 16) {
        if (!Streaming) {
            prefetchAhead(divisor + i);
            prefetchAhead(divisor + i + 8);
            prefetchAhead(dividend + i);
            prefetchAhead(dividend + i + 8);
        }
        const __m512d bX = _mm512_loadu_pd(divisor + i), bY = _mm512_loadu_pd(divisor + i + 8);
        const __m512d sX = _mm512_shuffle_f64x2(bX, bX, 0x4E), sY = _mm512_shuffle_f64x2(bY, bY, 0x4E);
        // Lanes 0-3 the first block's mA, mB; lanes 4-7 the second's.
        const __m512d m = _mm512_mask_blend_pd(0xF0, _mm512_mul_pd(bX, sX), _mm512_mul_pd(bY, sY));
        const __m512d swapped = _mm512_permutex_pd(m, 0x4E);
        const __m512d p = _mm512_mul_pd(m, swapped);
        const __m512d r = _mm512_div_pd(_mm512_set1_pd(1.0), p);
        const __m512d w = _mm512_mul_pd(swapped, r);
        const __m512d recipX = _mm512_mul_pd(sX, _mm512_shuffle_f64x2(w, w, 0x44));
        const __m512d recipY = _mm512_mul_pd(sY, _mm512_shuffle_f64x2(w, w, 0xEE));
        if ((surelyNormal(bX) & surelyNormal(bY)) != 0xFF &&
            (normal(m) & normal(p) & normal(r) & normal(w) & normal(recipX) & normal(recipY)) != 0xFF)
            break;
        store<Streaming>(dst + i, roundTo50Bits(_mm512_mul_pd(_mm512_loadu_pd(dividend + i), recipX)));
        store<Streaming>(dst + i + 8, roundTo50Bits(_mm512_mul_pd(_mm512_loadu_pd(dividend + i + 8), recipY)));
    }
    return i;
}

} // namespace

int32_t divideFloat64fBlocks(const double* divisor, const double* dividend, double* dst, int32_t first,
                             int32_t count)
{
    // The callers' blocks of eight keep the destination's place in a line.
    if (worthStreaming(count, 3 * sizeof(double)) && offsetInLine(dst + first) == 0) {
        const int32_t i = float64fSteps<true>(divisor, dividend, dst, first, count);
        _mm_sfence();
        return i;
    }
    return float64fSteps<false>(divisor, dividend, dst, first, count);
}

} // namespace Avx512
} // namespace Primitives

#pragma GCC pop_options
