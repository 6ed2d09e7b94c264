#pragma once

// The linear method's arithmetic written out from its formulas, one sample at
// a time in 64-bit integers or step by step in single precision, as the
// reference the passes and kernels are compared with.

#include <cstdint>
#include <type_traits>

namespace PrimitivesTest {
namespace LinearReference {

inline int16_t refRow(uint8_t l, uint8_t r, uint16_t wl, uint16_t wr)
{
    return int16_t((int64_t(wl) * l + int64_t(wr) * r + 128) >> 8);
}
inline uint16_t refRow(uint16_t l, uint16_t r, uint16_t wl, uint16_t wr)
{
    return uint16_t(((int64_t(wl) * l + int64_t(wr) * r + 8192) >> 14) & 0xFFFF);
}
inline int16_t refRow(int16_t l, int16_t r, int16_t wl, int16_t wr)
{
    // >> of a negative int64 rounds toward minus infinity, as an arithmetic shift does.
    return int16_t((int64_t(wl) * l + int64_t(wr) * r + 8192) >> 14);
}
inline float refRow32f(float l, float r, float f)
{
    volatile float difference = r - l;
    volatile float product = difference * f;
    return l + product;
}

inline uint8_t refColumn(int16_t t, int16_t b, int w)
{
    return uint8_t((int64_t(t) * (16384 - w) + int64_t(b) * w + 524288) >> 20);
}
inline uint16_t refColumn(uint16_t t, uint16_t b, int w)
{
    return uint16_t(((int64_t(t) * (16384 - w) + int64_t(b) * w + 8192) >> 14) & 0xFFFF);
}
inline int16_t refColumn16s(int16_t t, int16_t b, int w)
{
    return int16_t((int64_t(t) * (16384 - w) + int64_t(b) * w + 8192) >> 14);
}
inline float refColumn32f(float t, float b, float w)
{
    volatile float rest = 1.0f - w;
    volatile float upper = t * rest;
    volatile float lower = b * w;
    return upper + lower;
}

template <typename T, typename W, typename B>
B refPixel(const T* l, const T* r, int c, const W* colWeights, int j)
{
    if constexpr (std::is_floating_point<T>::value)
        return refRow32f(l[c], r[c], colWeights[j]);
    else
        return refRow(l[c], r[c], colWeights[2 * j], colWeights[2 * j + 1]);
}

template <typename T, typename B> T refSample(B t, B b, double w)
{
    if constexpr (std::is_floating_point<T>::value)
        return refColumn32f(t, b, float(w));
    else if constexpr (std::is_same<T, int16_t>::value)
        return refColumn16s(t, b, int(w));
    else
        return refColumn(t, b, int(w));
}

} // namespace LinearReference
} // namespace PrimitivesTest
