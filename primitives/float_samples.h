#pragma once

// Shared by the cubic and cubic Lagrange passes: samples to floats four at a
// time, and sums back to samples the two ways the groups round them. The
// vector group adds 0.5 + 2^-23 in single precision (16s: subtracts it from
// a negative sum), truncates and saturates; the plain group widens to double,
// adds 0.5000001 (16s: a sum not above 0 becomes (v - 0.0000001) - 0.5),
// truncates and clamps. Both bring a sum beyond the type's range to the
// bound of its sign and NaN to 0 before truncating.

#include "primitives/simd.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace Primitives {
namespace FloatSamples {

using namespace Simd;

// Sums beyond the integer types' ranges are brought to +-65536 before
// truncating, where they saturate like any other out-of-range value; NaN
// becomes 0 first. Values inside the ranges never change.
constexpr float kFar = 65536.0f;

template <typename T> inline T saturateTo(int32_t v)
{
    const int32_t lo = int32_t(std::numeric_limits<T>::min()), hi = int32_t(std::numeric_limits<T>::max());
    return T(v < lo ? lo : (v > hi ? hi : v));
}

// 0.5 + 2^-23, the single-precision number nearest to 0.5000001.
inline __m128 halfUp()
{
    return _mm_castsi128_ps(_mm_set1_epi32(0x3F000002));
}

// Four sums to integers the vector way: + c (16s: - c for a negative sum),
// then truncation.
template <typename T> inline __m128i vectorTruncate(__m128 v)
{
    __m128 c = halfUp();
    if (std::is_signed<T>::value)
        c = _mm_or_ps(c, _mm_and_ps(_mm_cmplt_ps(v, _mm_setzero_ps()), _mm_set1_ps(-0.0f)));
    __m128 x = _mm_add_ps(v, c);
    x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-kFar)), _mm_set1_ps(kFar));
    return _mm_cvttps_epi32(x);
}

// Four converted samples stored at d[0..3].
inline void storeFour(uint8_t* d, __m128 v)
{
    const __m128i w = _mm_packs_epi32(vectorTruncate<uint8_t>(v), _mm_setzero_si128());
    storeScalar(d, uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w, w))));
}

inline void storeFour(uint16_t* d, __m128 v)
{
    const __m128i biased = _mm_sub_epi32(vectorTruncate<uint16_t>(v), _mm_set1_epi32(32768));
    store8(d, _mm_xor_si128(_mm_packs_epi32(biased, biased), _mm_set1_epi16(short(0x8000))));
}

inline void storeFour(int16_t* d, __m128 v)
{
    const __m128i w = vectorTruncate<int16_t>(v);
    store8(d, _mm_packs_epi32(w, w));
}

inline void storeFour(float* d, __m128 v)
{
    _mm_storeu_ps(d, v);
}

// The same four results as values, for stores that scatter them.
template <typename T> inline void resultsOf(__m128 v, T out[4])
{
    if constexpr (std::is_floating_point<T>::value) {
        _mm_storeu_ps(out, v);
    } else {
        int32_t lanes[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), vectorTruncate<T>(v));
        for (int k = 0; k < 4; ++k)
            out[k] = saturateTo<T>(lanes[k]);
    }
}

inline __m128 toFloats(__m128i v32)
{
    return _mm_cvtepi32_ps(v32);
}

// Four consecutive samples as floats.
inline __m128 loadFour(const uint8_t* p)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_cvtsi32_si128(int(loadScalar<uint32_t>(p)));
    return toFloats(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero));
}

inline __m128 loadFour(const uint16_t* p)
{
    return toFloats(_mm_unpacklo_epi16(load8(p), _mm_setzero_si128()));
}

inline __m128 loadFour(const int16_t* p)
{
    const __m128i v = load8(p);
    return toFloats(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
}

inline __m128 loadFour(const float* p)
{
    return _mm_loadu_ps(p);
}

// Exactly three samples as floats (the fourth lane 0).
inline __m128 loadThree(const uint8_t* p)
{
    const uint32_t v = uint32_t(p[0]) | uint32_t(loadScalar<uint16_t>(p + 1)) << 8;
    return loadFour(reinterpret_cast<const uint8_t*>(&v));
}

inline __m128 loadThree(const uint16_t* p)
{
    const uint16_t v[4] = {p[0], p[1], p[2], 0};
    return loadFour(v);
}

inline __m128 loadThree(const int16_t* p)
{
    const int16_t v[4] = {p[0], p[1], p[2], 0};
    return loadFour(v);
}

inline __m128 loadThree(const float* p)
{
    return _mm_setr_ps(p[0], p[1], p[2], 0.0f);
}

template <typename T> inline T plainConvert(float v)
{
    if constexpr (std::is_floating_point<T>::value) {
        return v;
    } else {
        double x = v;
        if (std::is_signed<T>::value && !(v > 0))
            x = (x - 0.0000001) - 0.5;
        else
            x = x + 0.5000001;
        if (std::isnan(x))
            return T(0);
        x = x < -double(kFar) ? -double(kFar) : (x > double(kFar) ? double(kFar) : x);
        return saturateTo<T>(int32_t(x));
    }
}

} // namespace FloatSamples
} // namespace Primitives
