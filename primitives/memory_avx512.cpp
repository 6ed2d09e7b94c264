#include "primitives/memory_avx2.h"

#include "primitives/simd.h"

// GCC 12's own AVX-512 intrinsics leave a register undefined on purpose and
// then warn about it at every expansion; the warning says nothing about us.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

// Only the functions below are compiled for AVX-512 (see convert_depth_avx2.cpp).
#pragma GCC push_options
#pragma GCC target("avx512f")

namespace Primitives {
namespace Avx512 {

uint32_t fillBlocks192Streamed(const uint8_t* pattern48, uint8_t* d, uint32_t n)
{
    uint8_t periods[192];
    for (int j = 0; j < 192; j += 48)
        std::memcpy(periods + j, pattern48, 48);
    // A period is 16 bytes short of a multiple of 64, so a destination k * 16
    // bytes past a 64-byte boundary is on one after k periods.
    const uint32_t heads = uint32_t(reinterpret_cast<uintptr_t>(d) >> 4) & 3u;
    if (n < 48 * heads + 192)
        return 0;
    uint32_t done = 0;
    for (uint32_t k = 0; k < heads; ++k, done += 48)
        for (int j = 0; j < 48; j += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + done + j),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(periods + j)));
    const __m512i a = _mm512_loadu_si512(periods), b = _mm512_loadu_si512(periods + 64);
    const __m512i c = _mm512_loadu_si512(periods + 128);
    for (; n - done >= 192; done += 192) {
        _mm512_stream_si512(reinterpret_cast<__m512i*>(d + done), a);
        _mm512_stream_si512(reinterpret_cast<__m512i*>(d + done + 64), b);
        _mm512_stream_si512(reinterpret_cast<__m512i*>(d + done + 128), c);
    }
    return done;
}

} // namespace Avx512
} // namespace Primitives

#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,prfchw")

namespace Primitives {
namespace Avx512 {
namespace {

constexpr uintptr_t kAhead = 4096;

// The bytes of every 16-byte block in which `selected` has a bit.
__mmask64 blocksOf(__mmask64 selected)
{
    const uint64_t low15 = 0x7FFF7FFF7FFF7FFFull;
    // The top bit of each 16-bit group: set where the group is not zero
    // (the sum carries into it from the low 15 bits, never past it).
    const uint64_t any = (((selected & low15) + low15) | selected) & ~low15;
    return (any >> 15) * 0xFFFFu;
}

} // namespace

uint32_t masked8(const uint8_t* from, bool copy, uint8_t* d, uint32_t count, const uint8_t* mask)
{
    const __m512i pattern =
        copy ? _mm512_setzero_si512()
             : _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    uint32_t done = 0;
    for (; count - done >= 64; done += 64) {
        const __m512i m = _mm512_loadu_si512(mask + done);
        const __mmask64 selected = _mm512_test_epi8_mask(m, m);
        if (selected == 0)
            continue;
        // Where this block selects, the mask, source and destination are
        // asked for a page ahead (the destination for writing): a 4K frame
        // with a scattered mask went faster by about a sixth. Where nothing
        // is selected nothing is fetched, so the destination outside a
        // mask's shape is not brought in (fetching it slowed disc masks).
        Simd::prefetchAhead(mask + done, kAhead);
        __builtin_prefetch(d + done + kAhead, 1);
        if (copy)
            Simd::prefetchAhead(from + done, kAhead);
        const __m512i value = copy ? _mm512_loadu_si512(from + done) : pattern;
        uint8_t* out = d + done;
        if (selected == ~__mmask64(0)) {
            _mm512_storeu_si512(out, value);
        } else if (copy) {
            // The selected bytes alone, by a masked store: the destination
            // is not read, and a 16-byte block that selects nothing is
            // neither read nor written (it may be read-only, or another
            // thread's). Faster than the blend here, slower for sets.
            _mm512_mask_storeu_epi8(out, selected, value);
        } else {
            // As in the 128-bit loop, each 16-byte block is a block of its
            // own: one that selects nothing is not touched, a partly selected
            // one is rewritten whole, its unselected bytes with the values
            // just read.
            const __mmask64 touched = blocksOf(selected);
            if (touched == ~__mmask64(0)) {
                _mm512_storeu_si512(out, _mm512_mask_mov_epi8(_mm512_loadu_si512(out), selected, value));
            } else {
                const __m512i old = _mm512_maskz_loadu_epi8(touched, out);
                _mm512_mask_storeu_epi8(out, touched, _mm512_mask_mov_epi8(old, selected, value));
            }
        }
    }
    return done;
}

} // namespace Avx512
} // namespace Primitives

#pragma GCC pop_options
