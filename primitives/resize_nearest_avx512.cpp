#include "primitives/resize_nearest_avx512.h"

// GCC 12's own AVX-512 intrinsics leave a register undefined on purpose and
// then warn about it at every expansion; the warning says nothing about us.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <cstdint>
#include <immintrin.h>

// Only the functions below are compiled for AVX-512 (see convert_depth_avx2.cpp),
// with the prefetch for writing that every processor with AVX-512 has.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,prfchw")

namespace Primitives {
namespace Avx512 {
namespace {

// The low `n` (0 to 64) bits set.
__mmask64 lowBits(int n)
{
    return n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
}

// Byte `Odd` of every byte pair of a and b, in order: a's then b's.
template <bool Odd> __m512i pairBytes(__m512i a, __m512i b)
{
    const __m512i low = _mm512_set1_epi16(0x00FF);
    a = Odd ? _mm512_srli_epi16(a, 8) : _mm512_and_si512(a, low);
    b = Odd ? _mm512_srli_epi16(b, 8) : _mm512_and_si512(b, low);
    // packus works within 128-bit lanes; the quadword permute puts a's
    // halves before b's.
    return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), _mm512_packus_epi16(a, b));
}

// dst[j] = base[2 j + Odd] for j < count, reading base[0] only when Odd is
// false and nothing past base[2 count - 2 + Odd].
template <bool Odd> void halve(const uint8_t* base, uint8_t* dst, int count)
{
    // Bytes from a block's first one to the last that `left` pixels take.
    auto bytes = [](int left) { return 2 * left - 1 + (Odd ? 1 : 0); };
    auto masked = [&](int j, int left, __mmask64 skip) {
        const int n = bytes(left);
        const __m512i a = _mm512_maskz_loadu_epi8(lowBits(n) & ~skip, base + 2 * j);
        const __m512i b = _mm512_maskz_loadu_epi8(lowBits(n > 64 ? n - 64 : 0), base + 2 * j + 64);
        _mm512_mask_storeu_epi8(dst + j, lowBits(left), pairBytes<Odd>(a, b));
    };
    int j = 0;
    // base[0] lies before the run's first pixel and is left out: it is in
    // the same page, but not the caller's to read.
    if (Odd) {
        j = count < 64 ? count : 64;
        masked(0, j, 1);
    }
    for (; bytes(count - j) >= 128; j += 64)
        _mm512_storeu_si512(dst + j,
                            pairBytes<Odd>(_mm512_loadu_si512(base + 2 * j), _mm512_loadu_si512(base + 2 * j + 64)));
    if (j < count)
        masked(j, count - j, 0);
}

// dst pixel j = base pixel 2 j + Odd (4-byte pixels) for j < count, under
// the same rule as halve.
template <bool Odd> void halve32(const uint8_t* base, uint8_t* dst, int count)
{
    auto pixels = [](int left) { return 2 * left - 1 + (Odd ? 1 : 0); };
    auto lanes = [](int n) { return __mmask16(n >= 16 ? 0xFFFF : n <= 0 ? 0 : (1u << n) - 1); };
    const __m512i pick = Odd ? _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31)
                             : _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    auto masked = [&](int j, int left, __mmask16 skip) {
        const int n = pixels(left);
        const __m512i a = _mm512_maskz_loadu_epi32(__mmask16(lanes(n) & ~skip), base + 8 * j);
        const __m512i b = _mm512_maskz_loadu_epi32(lanes(n - 16), base + 8 * j + 64);
        _mm512_mask_storeu_epi32(dst + 4 * j, lanes(left), _mm512_permutex2var_epi32(a, pick, b));
    };
    int j = 0;
    if (Odd) {
        j = count < 16 ? count : 16;
        masked(0, j, 1);
    }
    for (; pixels(count - j) >= 32; j += 16)
        _mm512_storeu_si512(dst + 4 * j, _mm512_permutex2var_epi32(_mm512_loadu_si512(base + 8 * j), pick,
                                                                   _mm512_loadu_si512(base + 8 * j + 64)));
    if (j < count)
        masked(j, count - j, 0);
}

} // namespace

void halveRun8u(const uint8_t* src, uint8_t* dst, int count)
{
    // Rows usually start on a cache line, and halving often takes the odd
    // pixels: loading from the byte before keeps the loads on whole lines
    // (measured on an AMD EPYC with AVX-512, 4K to 1080p: about 5% faster).
    if (reinterpret_cast<uintptr_t>(src) & 1)
        halve<true>(src - 1, dst, count);
    else
        halve<false>(src, dst, count);
}

void halveRun32(const uint8_t* src, uint8_t* dst, int count)
{
    // As in halveRun8u, with pixel pairs on 8-byte boundaries.
    if ((reinterpret_cast<uintptr_t>(src) & 7) == 4)
        halve32<true>(src - 4, dst, count);
    else
        halve32<false>(src, dst, count);
}

void doubleRun32(const uint8_t* src, uint8_t* dst, int count)
{
    const __m512i twice = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const __m512i twiceHigh = _mm512_add_epi32(twice, _mm512_set1_epi32(8));
    int j = 0;
    for (; count - j >= 32; j += 32) {
        uint8_t* out = dst + 4 * j;
        // The processor fetches ahead only within a page. Once a page (the
        // step whose stores start in its first 128 bytes), the first line
        // two pages on is fetched for writing, so that page's translation
        // and lines are under way when the stores get there. Measured on an
        // AMD EPYC (Zen 5), 1080p to 4K 8u C4, alternating runs: 1.06-1.30x
        // libyuv's time in the same run against 0.97-1.05x without (one
        // line one page on, two lines, or four pages on: the same within
        // noise; every line 512 or 1024 bytes on: slower).
        if ((reinterpret_cast<uintptr_t>(out) & 4095) < 128)
            _m_prefetchw(reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(out) | 4095) + 1 + 4096));
        const __m512i v = _mm512_loadu_si512(src + 2 * j);
        _mm512_storeu_si512(out, _mm512_permutexvar_epi32(twice, v));
        _mm512_storeu_si512(out + 64, _mm512_permutexvar_epi32(twiceHigh, v));
    }
    for (; count - j >= 16; j += 16)
        _mm512_storeu_si512(dst + 4 * j, _mm512_permutexvar_epi32(
                                             twice, _mm512_castsi256_si512(_mm256_loadu_si256(
                                                        reinterpret_cast<const __m256i*>(src + 2 * j)))));
    if (j == count)
        return;
    const int left = count - j;
    const __mmask16 store = __mmask16((1u << left) - 1), load = __mmask16((1u << ((left + 1) / 2)) - 1);
    _mm512_mask_storeu_epi32(dst + 4 * j, store,
                             _mm512_permutexvar_epi32(twice, _mm512_maskz_loadu_epi32(load, src + 2 * j)));
}

void windowBlocks32(const uint8_t* row, uint8_t* dst, const NearestWindow* windows, int count)
{
    for (int b = 0; b < count; ++b, dst += 64) {
        const NearestWindow& w = windows[b];
        const __m512i pick =
            _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w.pixels)));
        _mm512_storeu_si512(dst, _mm512_permutexvar_epi32(pick, _mm512_loadu_si512(row + w.start)));
    }
}

// The byte permutes come with VBMI, which not every processor with the
// byte and word instructions has: only this function may use them.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi,prfchw")

void byteWindowBlocks(const uint8_t* row, uint8_t* dst, const int64_t* starts, const NearestBytePicks* picks,
                      int count, int blockBytes, int windowBytes)
{
    auto wide = [&](int b) {
        const uint8_t* w = row + starts[b];
        return _mm512_permutex2var_epi8(_mm512_loadu_si512(w), _mm512_load_si512(picks[b].from),
                                        _mm512_loadu_si512(w + 64));
    };
    auto narrow = [&](int b) {
        return _mm512_permutexvar_epi8(_mm512_load_si512(picks[b].from), _mm512_loadu_si512(row + starts[b]));
    };
    int b = 0;
    if (windowBytes == 64) {
        for (; b + 1 < count; ++b, dst += blockBytes)
            _mm512_storeu_si512(dst, narrow(b));
        _mm512_mask_storeu_epi8(dst, lowBits(blockBytes), narrow(b));
        return;
    }
    for (; b + 1 < count; ++b, dst += blockBytes)
        _mm512_storeu_si512(dst, wide(b));
    _mm512_mask_storeu_epi8(dst, lowBits(blockBytes), wide(b));
}

#pragma GCC pop_options

} // namespace Avx512
} // namespace Primitives

#pragma GCC pop_options
