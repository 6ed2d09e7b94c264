#include "primitives/memory_avx2.h"

// GCC 12's own AVX-512 intrinsics leave a register undefined on purpose and
// then warn about it at every expansion; the warning says nothing about us.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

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
