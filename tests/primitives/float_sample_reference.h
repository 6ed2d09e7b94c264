#pragma once

// Single-precision steps that are never fused or reordered, and the two ways
// the groups turn float sums into samples, written from their definitions:
// the references of the cubic and cubic Lagrange tests.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace PrimitivesTest {
namespace FloatSampleReference {

// One single-precision operation each, never fused or reordered.
inline float mul(float a, float b)
{
    volatile float p = a * b;
    return p;
}
inline float add(float a, float b)
{
    volatile float s = a + b;
    return s;
}

template <typename T> inline T clampToType(double truncated)
{
    const double lo = double(std::numeric_limits<T>::lowest()), hi = double(std::numeric_limits<T>::max());
    return T(truncated < lo ? lo : (truncated > hi ? hi : truncated));
}

inline float bitsToFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Vector group: + (0.5 + 2^-23) in single precision (16s: minus it for a
// negative sum), truncate, saturate; NaN gives 0.
template <typename T> inline T vectorConversion(float v)
{
    if constexpr (std::is_floating_point<T>::value) {
        return v;
    } else {
        const float c = bitsToFloat(0x3F000002u);
        const float x = std::is_signed<T>::value && v < 0 ? add(v, -c) : add(v, c);
        return std::isnan(x) ? T(0) : clampToType<T>(std::trunc(double(x)));
    }
}

// Plain group: widened to double, + 0.5000001 (16s: a sum not above 0 becomes
// (v - 0.0000001) - 0.5), truncate, clamp; NaN gives 0.
template <typename T> inline T plainConversion(float v)
{
    if constexpr (std::is_floating_point<T>::value) {
        return v;
    } else {
        volatile double x = v;
        if (std::is_signed<T>::value && !(v > 0)) {
            x = x - 0.0000001;
            x = x - 0.5;
        } else {
            x = x + 0.5000001;
        }
        return std::isnan(x) ? T(0) : clampToType<T>(std::trunc(double(x)));
    }
}

} // namespace FloatSampleReference
} // namespace PrimitivesTest
