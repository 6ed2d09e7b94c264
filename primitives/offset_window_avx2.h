#pragma once

// Shared by the AVX2 files of the resize kernels, and included only by them
// after their target pragma, so this code is never taken for a processor
// without AVX2: the test whether eight column offsets lie close enough
// together to be served by one 16-byte load and a byte shuffle, and the
// split of float pixel pairs into left and right samples.

#include <cstdint>
#include <immintrin.h>

namespace Primitives {
namespace Avx2 {
namespace {

inline __m256i loadu(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

inline void storeu(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

inline __m256i loadOffsets(const int32_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The eight distances of `offsets` from `first` as bytes 0 to 7, or false
// when one of them lies outside 0 to `largest`.
inline bool distanceBytes(__m256i offsets, int32_t first, uint32_t largest, __m128i& bytes)
{
    const __m256i d = _mm256_sub_epi32(offsets, _mm256_set1_epi32(first));
    const __m256i top = _mm256_set1_epi32(int32_t(largest));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(d, top), d)) != -1)
        return false;
    const __m256i words = _mm256_packus_epi32(d, d);          // d0..3 d0..3 | d4..7 d4..7
    const __m256i packed = _mm256_packus_epi16(words, words); // the same as bytes
    bytes = _mm_unpacklo_epi32(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1));
    return true;
}

// The left and right samples of the eight pixel pairs in the 16 floats
// from `p`, in pixel order (the shuffles move bits, never values).
inline void splitPairs(const float* p, __m256& left, __m256& right)
{
    const __m256 x = _mm256_loadu_ps(p), y = _mm256_loadu_ps(p + 8);
    left = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(x, y, 0x88)), 0xD8));
    right = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(x, y, 0xDD)), 0xD8));
}

} // namespace
} // namespace Avx2
} // namespace Primitives
