#pragma once

// Small building blocks shared by the vector kernels of this library.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <pmmintrin.h>

namespace Primitives {
namespace Simd {

inline uintptr_t address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

inline bool aligned16(const void* p)
{
    return (address(p) & 15u) == 0;
}

// Bytes from p up to the next 16-byte boundary (0 when aligned).
inline uint32_t toBoundary16(const void* p)
{
    return uint32_t((16u - (address(p) & 15u)) & 15u);
}

inline __m128i loadAligned(const void* p)
{
    return _mm_load_si128(static_cast<const __m128i*>(p));
}

// The SSE3 load that tolerates any alignment without a line-split penalty.
inline __m128i loadAny(const void* p)
{
    return _mm_lddqu_si128(static_cast<const __m128i*>(p));
}

inline void storeAligned(void* p, __m128i v)
{
    _mm_store_si128(static_cast<__m128i*>(p), v);
}

inline void storeAny(void* p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

inline void storeStream(void* p, __m128i v)
{
    _mm_stream_si128(static_cast<__m128i*>(p), v);
}

inline __m128i load8(const void* p)
{
    return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}

inline void store8(void* p, __m128i v)
{
    _mm_storel_epi64(static_cast<__m128i*>(p), v);
}

template <typename T>
inline T loadScalar(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
inline void storeScalar(void* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Element i of an array that may be misaligned for its type.
template <typename T> inline T loadAt(const T* p, size_t i)
{
    return loadScalar<T>(p + i);
}

template <typename T> inline void storeAt(T* p, size_t i, T v)
{
    storeScalar(p + i, v);
}

inline void move8(const void* s, void* d)
{
    storeScalar(d, loadScalar<uint64_t>(s));
}

// Asks for the cache line `ahead` bytes past p. A prefetch never faults, so
// past the end of an array is harmless; the address is formed as an integer.
inline void prefetchAhead(const void* p, uintptr_t ahead)
{
    _mm_prefetch(reinterpret_cast<const char*>(address(p) + ahead), _MM_HINT_T0);
}

} // namespace Simd
} // namespace Primitives
