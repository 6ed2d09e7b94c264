#include "primitives/interpolation_cubic.h"

#include "primitives/simd.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace Primitives {
namespace {

using namespace Simd;

// Sums beyond the integer types' ranges are brought to +-65536 before
// truncating, where they saturate like any other out-of-range value; NaN
// becomes 0 first. Values inside the ranges never change.
constexpr float kFar = 65536.0f;

template <typename T> T saturateTo(int32_t v)
{
    const int32_t lo = int32_t(std::numeric_limits<T>::min()), hi = int32_t(std::numeric_limits<T>::max());
    return T(v < lo ? lo : (v > hi ? hi : v));
}

// ---- vector group -----------------------------------------------------------

// 0.5 + 2^-23, the single-precision number nearest to 0.5000001.
const __m128 kHalfUp = _mm_castsi128_ps(_mm_set1_epi32(0x3F000002));

// Four sums to integers the vector way: + c (16s: - c for a negative sum),
// then truncation.
template <typename T> __m128i vectorTruncate(__m128 v)
{
    __m128 c = kHalfUp;
    if (std::is_signed<T>::value)
        c = _mm_or_ps(c, _mm_and_ps(_mm_cmplt_ps(v, _mm_setzero_ps()), _mm_set1_ps(-0.0f)));
    __m128 x = _mm_add_ps(v, c);
    x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-kFar)), _mm_set1_ps(kFar));
    return _mm_cvttps_epi32(x);
}

// Four converted samples stored at d[0..3].
void storeFour(uint8_t* d, __m128 v)
{
    const __m128i w = _mm_packs_epi32(vectorTruncate<uint8_t>(v), _mm_setzero_si128());
    storeScalar(d, uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w, w))));
}

void storeFour(uint16_t* d, __m128 v)
{
    const __m128i biased = _mm_sub_epi32(vectorTruncate<uint16_t>(v), _mm_set1_epi32(32768));
    store8(d, _mm_xor_si128(_mm_packs_epi32(biased, biased), _mm_set1_epi16(short(0x8000))));
}

void storeFour(int16_t* d, __m128 v)
{
    const __m128i w = vectorTruncate<int16_t>(v);
    store8(d, _mm_packs_epi32(w, w));
}

void storeFour(float* d, __m128 v)
{
    _mm_storeu_ps(d, v);
}

// The same four results as values, for stores that scatter them.
template <typename T> void resultsOf(__m128 v, T out[4])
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

__m128 toFloats(__m128i v32)
{
    return _mm_cvtepi32_ps(v32);
}

// Four consecutive samples as floats.
__m128 loadFour(const uint8_t* p)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_cvtsi32_si128(int(loadScalar<uint32_t>(p)));
    return toFloats(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero));
}

__m128 loadFour(const uint16_t* p)
{
    return toFloats(_mm_unpacklo_epi16(load8(p), _mm_setzero_si128()));
}

__m128 loadFour(const int16_t* p)
{
    const __m128i v = load8(p);
    return toFloats(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
}

__m128 loadFour(const float* p)
{
    return _mm_loadu_ps(p);
}

// Exactly three samples as floats (the fourth lane 0).
__m128 loadThree(const uint8_t* p)
{
    const uint32_t v = uint32_t(p[0]) | uint32_t(loadScalar<uint16_t>(p + 1)) << 8;
    return loadFour(reinterpret_cast<const uint8_t*>(&v));
}

__m128 loadThree(const uint16_t* p)
{
    const uint16_t v[4] = {p[0], p[1], p[2], 0};
    return loadFour(v);
}

__m128 loadThree(const int16_t* p)
{
    const int16_t v[4] = {p[0], p[1], p[2], 0};
    return loadFour(v);
}

__m128 loadThree(const float* p)
{
    return _mm_setr_ps(p[0], p[1], p[2], 0.0f);
}

template <int K> __m128 lane(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(K, K, K, K));
}

template <typename T>
void vectorRowC1(const T* s, int count, const int32_t* colOffsets, const float* colWeights, float* buffer)
{
    int j = 0;
    for (; count - j >= 4; j += 4) {
        const T* a[4] = {s + colOffsets[j], s + colOffsets[j + 1], s + colOffsets[j + 2],
                         s + colOffsets[j + 3]};
        __m128 tap[4];
        for (int k = 0; k < 4; ++k)
            tap[k] =
                _mm_setr_ps(float(a[0][k - 1]), float(a[1][k - 1]), float(a[2][k - 1]), float(a[3][k - 1]));
        __m128 w0 = _mm_loadu_ps(colWeights + 4 * j), w1 = _mm_loadu_ps(colWeights + 4 * j + 4);
        __m128 w2 = _mm_loadu_ps(colWeights + 4 * j + 8), w3 = _mm_loadu_ps(colWeights + 4 * j + 12);
        _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(tap[0], w0), _mm_mul_ps(tap[1], w1)),
                                      _mm_add_ps(_mm_mul_ps(tap[2], w2), _mm_mul_ps(tap[3], w3)));
        _mm_storeu_ps(buffer + j, sum);
    }
    for (; j < count; ++j) {
        const T* a = s + colOffsets[j];
        const float* w = colWeights + 4 * j;
        const float t0 = float(a[-1]) * w[0], t1 = float(a[0]) * w[1];
        const float t2 = float(a[1]) * w[2], t3 = float(a[2]) * w[3];
        buffer[j] = (t0 + t2) + (t1 + t3);
    }
}

template <typename T, int Channels>
void vectorRowCn(const T* s, int count, ptrdiff_t pixelStep, const int32_t* colOffsets,
                 const float* colWeights, float* buffer)
{
    for (int j = 0; j < count; ++j) {
        const T* a = s + colOffsets[j];
        const __m128 w = _mm_loadu_ps(colWeights + 4 * j);
        const __m128 s0 = loadFour(a - pixelStep), s1 = loadFour(a), s2 = loadFour(a + pixelStep);
        const __m128 s3 = Channels == 4 ? loadFour(a + 2 * pixelStep) : loadThree(a + 2 * pixelStep);
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s0, lane<0>(w)), _mm_mul_ps(s3, lane<3>(w))),
                                      _mm_add_ps(_mm_mul_ps(s1, lane<1>(w)), _mm_mul_ps(s2, lane<2>(w))));
        float* out = buffer + ptrdiff_t(j) * Channels;
        if (Channels == 4) {
            _mm_storeu_ps(out, sum);
        } else {
            _mm_storel_pi(reinterpret_cast<__m64*>(out), sum);
            _mm_store_ss(out + 2, _mm_movehl_ps(sum, sum));
        }
    }
}

template <typename T>
void vectorRowC3(const T* s, int count, int pixelStep, const int32_t* colOffsets, const float* colWeights,
                 float* buffer)
{
    vectorRowCn<T, 3>(s, count, pixelStep == 3 ? 3 : 4, colOffsets, colWeights, buffer);
}

// Column sums of four values from index i of each buffer; `pad` copies the
// last values of a run into a block of four so they take the same path.
struct ColumnTaps
{
    __m128 w[4];
    const float* rows[4];
    ColumnTaps(const float* weights, const float* r0, const float* r1, const float* r2, const float* r3)
        : w{_mm_set1_ps(weights[0]), _mm_set1_ps(weights[1]), _mm_set1_ps(weights[2]),
            _mm_set1_ps(weights[3])},
          rows{r0, r1, r2, r3}
    {
    }
    static __m128 sum(const __m128 t[4], const __m128 w[4])
    {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(t[0], w[0]), _mm_mul_ps(t[1], w[1])),
                          _mm_add_ps(_mm_mul_ps(t[2], w[2]), _mm_mul_ps(t[3], w[3])));
    }
    __m128 four(ptrdiff_t i) const
    {
        const __m128 t[4] = {_mm_loadu_ps(rows[0] + i), _mm_loadu_ps(rows[1] + i), _mm_loadu_ps(rows[2] + i),
                             _mm_loadu_ps(rows[3] + i)};
        return sum(t, w);
    }
    // The `n` (1 to 3) values from index i, in lanes 0 to n - 1.
    __m128 fewer(ptrdiff_t i, int n) const
    {
        float v[4][4] = {};
        for (int k = 0; k < 4; ++k)
            for (int m = 0; m < n; ++m)
                v[k][m] = rows[k][i + m];
        const __m128 t[4] = {_mm_loadu_ps(v[0]), _mm_loadu_ps(v[1]), _mm_loadu_ps(v[2]), _mm_loadu_ps(v[3])};
        return sum(t, w);
    }
};

template <typename T>
void vectorColumn(T* d, int count, const float* weights, const float* r0, const float* r1, const float* r2,
                  const float* r3)
{
    const ColumnTaps taps(weights, r0, r1, r2, r3);
    int i = 0;
    for (; count - i >= 4; i += 4)
        storeFour(d + i, taps.four(i));
    if (i < count) {
        T out[4];
        resultsOf(taps.fewer(i, count - i), out);
        for (int m = 0; i < count; ++i, ++m)
            d[i] = out[m];
    }
}

template <typename T>
void vectorColumnAC4(T* d, int count, const float* weights, const float* r0, const float* r1, const float* r2,
                     const float* r3)
{
    if (count <= 0)
        return;
    const ColumnTaps taps(weights, r0, r1, r2, r3);
    const ptrdiff_t values = ptrdiff_t(count) * 3;
    auto scatter = [d](ptrdiff_t i, const T* out, int n) {
        for (int m = 0; m < n; ++m, ++i)
            d[i / 3 * 4 + i % 3] = out[m];
    };
    ptrdiff_t i = 0;
    T out[4];
    for (; values - i >= 4; i += 4) {
        resultsOf(taps.four(i), out);
        scatter(i, out, 4);
    }
    if (i < values) {
        resultsOf(taps.fewer(i, int(values - i)), out);
        scatter(i, out, int(values - i));
    }
}

// ---- plain group --------------------------------------------------------------

template <typename T> T plainConvert(float v)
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

float plainSum(float t0, float t1, float t2, float t3)
{
    return ((t0 + t1) + t2) + t3;
}

template <typename T, int Channels>
void plainRow(const T* s, int count, ptrdiff_t pixelStep, const int32_t* colOffsets, const float* colWeights,
              float* buffer)
{
    for (int j = 0; j < count; ++j) {
        const T* a = s + colOffsets[j];
        const float* w = colWeights + 4 * j;
        for (int c = 0; c < Channels; ++c)
            buffer[ptrdiff_t(j) * Channels + c] =
                plainSum(float(a[c - pixelStep]) * w[0], float(a[c]) * w[1], float(a[c + pixelStep]) * w[2],
                         float(a[c + 2 * pixelStep]) * w[3]);
    }
}

template <typename T>
T plainColumnValue(ptrdiff_t i, const float* w, const float* r0, const float* r1, const float* r2,
                   const float* r3)
{
    return plainConvert<T>(plainSum(r0[i] * w[0], r1[i] * w[1], r2[i] * w[2], r3[i] * w[3]));
}

template <typename T>
void plainColumn(T* d, int count, const float* w, const float* r0, const float* r1, const float* r2,
                 const float* r3)
{
    for (int i = 0; i < count; ++i)
        d[i] = plainColumnValue<T>(i, w, r0, r1, r2, r3);
}

template <typename T>
void plainColumnAC4(T* d, int count, const float* w, const float* r0, const float* r1, const float* r2,
                    const float* r3)
{
    for (int p = 0; p < count; ++p)
        for (int c = 0; c < 3; ++c)
            d[ptrdiff_t(p) * 4 + c] = plainColumnValue<T>(ptrdiff_t(p) * 3 + c, w, r0, r1, r2, r3);
}

} // namespace

#define QUARN_CUBIC_MEMBERS(T, Name)                                                                         \
    void interpolationPassCubicRow##Name##C1(const T* s, int n, const int32_t* o, const float* w, float* b)  \
    {                                                                                                        \
        vectorRowC1(s, n, o, w, b);                                                                          \
    }                                                                                                        \
    void interpolationPassCubicRow##Name##C3(const T* s, int n, int ps, const int32_t* o, const float* w,    \
                                             float* b)                                                       \
    {                                                                                                        \
        vectorRowC3(s, n, ps, o, w, b);                                                                      \
    }                                                                                                        \
    void interpolationPassCubicRow##Name##C4(const T* s, int n, const int32_t* o, const float* w, float* b)  \
    {                                                                                                        \
        vectorRowCn<T, 4>(s, n, 4, o, w, b);                                                                 \
    }                                                                                                        \
    void interpolationPassCubicColumn##Name(T* d, int n, const float* w, const float* r0, const float* r1,   \
                                            const float* r2, const float* r3)                                \
    {                                                                                                        \
        vectorColumn(d, n, w, r0, r1, r2, r3);                                                               \
    }                                                                                                        \
    void interpolationPassCubicColumn##Name##AC4(T* d, int n, const float* w, const float* r0,               \
                                                 const float* r1, const float* r2, const float* r3)          \
    {                                                                                                        \
        vectorColumnAC4(d, n, w, r0, r1, r2, r3);                                                            \
    }                                                                                                        \
    void interpolationPassCubicRow##Name##C1Plain(const T* s, int n, const int32_t* o, const float* w,       \
                                                  float* b)                                                  \
    {                                                                                                        \
        plainRow<T, 1>(s, n, 1, o, w, b);                                                                    \
    }                                                                                                        \
    void interpolationPassCubicRow##Name##C3Plain(const T* s, int n, int ps, const int32_t* o,               \
                                                  const float* w, float* b)                                  \
    {                                                                                                        \
        plainRow<T, 3>(s, n, ps, o, w, b);                                                                   \
    }                                                                                                        \
    void interpolationPassCubicRow##Name##C4Plain(const T* s, int n, const int32_t* o, const float* w,       \
                                                  float* b)                                                  \
    {                                                                                                        \
        plainRow<T, 4>(s, n, 4, o, w, b);                                                                    \
    }                                                                                                        \
    void interpolationPassCubicColumn##Name##Plain(T* d, int n, const float* w, const float* r0,             \
                                                   const float* r1, const float* r2, const float* r3)        \
    {                                                                                                        \
        plainColumn(d, n, w, r0, r1, r2, r3);                                                                \
    }                                                                                                        \
    void interpolationPassCubicColumn##Name##AC4Plain(T* d, int n, const float* w, const float* r0,          \
                                                      const float* r1, const float* r2, const float* r3)     \
    {                                                                                                        \
        plainColumnAC4(d, n, w, r0, r1, r2, r3);                                                             \
    }

QUARN_CUBIC_MEMBERS(uint8_t, 8u)
QUARN_CUBIC_MEMBERS(uint16_t, 16u)
QUARN_CUBIC_MEMBERS(float, 32f)
QUARN_CUBIC_MEMBERS(int16_t, 16s)

#undef QUARN_CUBIC_MEMBERS

} // namespace Primitives
