#include "primitives/resize_nearest_avx512.h"

// GCC 12's own AVX-512 intrinsics leave a register undefined on purpose and
// then warn about it at every expansion; the warning says nothing about us.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <immintrin.h>

// Only the functions below are compiled for AVX-512 (see convert_depth_avx2.cpp).
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")

namespace Primitives {
namespace Avx512 {
namespace {

// The low `n` (0 to 64) bits set.
__mmask64 lowBits(int n)
{
    return n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
}

// The even bytes of a and b, in order: a's then b's.
__m512i evenBytes(__m512i a, __m512i b)
{
    const __m512i low = _mm512_set1_epi16(0x00FF);
    // packus works within 128-bit lanes; the quadword permute puts a's
    // halves before b's.
    const __m512i packed = _mm512_packus_epi16(_mm512_and_si512(a, low), _mm512_and_si512(b, low));
    return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), packed);
}

} // namespace

void halveRun8u(const uint8_t* src, uint8_t* dst, int count)
{
    int j = 0;
    // A whole block reads 128 bytes, the last of them 2 j + 127; the run's
    // last byte is 2 count - 2, so more than 64 pixels must be left.
    for (; count - j > 64; j += 64) {
        const __m512i a = _mm512_loadu_si512(src + 2 * j);
        const __m512i b = _mm512_loadu_si512(src + 2 * j + 64);
        _mm512_storeu_si512(dst + j, evenBytes(a, b));
    }
    const int left = count - j, bytes = 2 * left - 1;
    const __m512i a = _mm512_maskz_loadu_epi8(lowBits(bytes), src + 2 * j);
    const __m512i b = _mm512_maskz_loadu_epi8(lowBits(bytes > 64 ? bytes - 64 : 0), src + 2 * j + 64);
    _mm512_mask_storeu_epi8(dst + j, lowBits(left), evenBytes(a, b));
}

void doubleRun32(const uint8_t* src, uint8_t* dst, int count)
{
    const __m512i twice = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    int j = 0;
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

} // namespace Avx512
} // namespace Primitives

#pragma GCC pop_options
