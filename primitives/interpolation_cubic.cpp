/*
 * Computes cubic interpolation in two passes. For each output j, a row pass weights the source
 * samples from one pixel step before colOffsets[j] to two steps after by colWeights[4j..4j+3],
 * writing one float per channel to a buffer. A column pass combines four such buffers with four
 * weights and converts the sums to samples. The vector group hands long runs to AVX2 kernels,
 * which return how many outputs they finished, and completes the rest with SSE; the plain group
 * computes each value alone in scalar code. AC4 columns read three floats a pixel and never write
 * the fourth sample.
 */
#include "primitives/interpolation_cubic.h"

#include "primitives/cpu_feature.h"
#include "primitives/float_samples.h"
#include "primitives/interpolation_cubic_avx2.h"
#include "primitives/simd.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace Primitives {
namespace {

using namespace Simd;
using namespace FloatSamples;

// Broadcasts lane K of v to all four lanes, so one tap weight multiplies every channel of a pixel.
template <int K> __m128 lane(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(K, K, K, K));
}

template <typename T>
void vectorRowC1(const T* s, int count, const int32_t* colOffsets, const float* colWeights, float* buffer)
{
    // Only 8u rows of at least 8 outputs go to AVX2. j is how many outputs it finished, and the
    // SSE and scalar loops resume from there.
    int j = 0;
    if constexpr (std::is_same<T, uint8_t>::value)
        if (count >= 8 && Cpuid::hasAvx2())
            j = Avx2::cubicRow8uC1(s, count, colOffsets, colWeights, buffer);
    // Each step makes four outputs. Each colOffsets[j] must leave one sample before it and two
    // after it readable.
    for (; count - j >= 4; j += 4) {
        const T* a[4] = {s + colOffsets[j], s + colOffsets[j + 1], s + colOffsets[j + 2],
                         s + colOffsets[j + 3]};
        __m128 tap[4];
        // tap[k] holds the sample at offset k - 1 for each of the four outputs, one output per
        // lane.
        for (int k = 0; k < 4; ++k)
            tap[k] =
                _mm_setr_ps(float(a[0][k - 1]), float(a[1][k - 1]), float(a[2][k - 1]), float(a[3][k - 1]));
        __m128 w0 = _mm_loadu_ps(colWeights + 4 * j), w1 = _mm_loadu_ps(colWeights + 4 * j + 4);
        __m128 w2 = _mm_loadu_ps(colWeights + 4 * j + 8), w3 = _mm_loadu_ps(colWeights + 4 * j + 12);
        // Before the transpose, w0 holds output j's four weights. After it, w0 holds weight 0 of
        // outputs j to j + 3, matching the lanes of tap[0].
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
    // AVX2 handles 8u C3 and C4 rows of two outputs or more; all other rows start at j = 0.
    int j = 0;
    if constexpr (std::is_same<T, uint8_t>::value && Channels == 3)
        if (count >= 2 && Cpuid::hasAvx2())
            j = Avx2::cubicRow8uC3(s, count, int(pixelStep), colOffsets, colWeights, buffer);
    if constexpr (std::is_same<T, uint8_t>::value && Channels == 4)
        if (count >= 2 && Cpuid::hasAvx2())
            j = Avx2::cubicRow8uC4(s, count, colOffsets, colWeights, buffer);
    for (; j < count; ++j) {
        const T* a = s + colOffsets[j];
        const __m128 w = _mm_loadu_ps(colWeights + 4 * j);
        // Each lane holds one channel. For C3, the fourth lane of the first three loads is a
        // sample beyond the pixel's three channels and is never stored. loadThree keeps the last
        // tap from reading past its three samples.
        const __m128 s0 = loadFour(a - pixelStep), s1 = loadFour(a), s2 = loadFour(a + pixelStep);
        const __m128 s3 = Channels == 4 ? loadFour(a + 2 * pixelStep) : loadThree(a + 2 * pixelStep);
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s0, lane<0>(w)), _mm_mul_ps(s3, lane<3>(w))),
                                      _mm_add_ps(_mm_mul_ps(s1, lane<1>(w)), _mm_mul_ps(s2, lane<2>(w))));
        float* out = buffer + ptrdiff_t(j) * Channels;
        if (Channels == 4) {
            _mm_storeu_ps(out, sum);
        } else {
            // A pair is stored, then lane 2, so nothing is written past the three values of the
            // last output.
            _mm_storel_pi(reinterpret_cast<__m64*>(out), sum);
            _mm_store_ss(out + 2, _mm_movehl_ps(sum, sum));
        }
    }
}

template <typename T>
void vectorRowC3(const T* s, int count, int pixelStep, const int32_t* colOffsets, const float* colWeights,
                 float* buffer)
{
    // A pixel step of 3 stays 3, and any other value is used as 4, so C3 pixels are read either
    // packed or spaced four samples apart.
    vectorRowCn<T, 3>(s, count, pixelStep == 3 ? 3 : 4, colOffsets, colWeights, buffer);
}

// Column sums of four values from index i of each buffer; `pad` copies the
// last values of a run into a block of four so they take the same path.
struct ColumnTaps
{
    // Each weight is broadcast to all lanes, so one multiply weights four values from one buffer.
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
        // Copying into zeroed arrays keeps reads within the n values, so no buffer is read past
        // its end. Lanes n to 3 sum to 0 and are dropped.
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
    // AVX2 takes column runs of 8 or more for every sample type; i is where the SSE loop resumes.
    if (count >= 8 && Cpuid::hasAvx2())
        i = Avx2::cubicColumn(d, count, weights, r0, r1, r2, r3);
    // storeFour writes exactly four samples at d + i.
    for (; count - i >= 4; i += 4)
        storeFour(d + i, taps.four(i));
    // resultsOf truncates the same way as storeFour. For sums already held within ±65536, its
    // saturateTo clamp gives the same value as the packing saturation, so a tail value gets the
    // integer a block of four would give it.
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
    // The buffers hold three floats per pixel, so the run is count * 3 values, taken four at a
    // time without regard to pixel bounds.
    const ptrdiff_t values = ptrdiff_t(count) * 3;
    // Value i belongs to pixel i / 3, channel i % 3; e.g. i = 5 is written to d[6].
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

float plainSum(float t0, float t1, float t2, float t3)
{
    // Sums left to right, unlike the vector group's paired sums, so the two groups can differ in
    // the last bits of a sum.
    return ((t0 + t1) + t2) + t3;
}

template <typename T, int Channels>
void plainRow(const T* s, int count, ptrdiff_t pixelStep, const int32_t* colOffsets, const float* colWeights,
              float* buffer)
{
    // Taps are read from a[c - pixelStep] to a[c + 2 * pixelStep]. The C3 entry passes its pixel
    // step unchanged, unlike the vector C3 row.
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
    // Each value is computed alone, so plain results never depend on where a run splits into
    // blocks.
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
    // Buffer value p * 3 + c goes to sample p * 4 + c; e.g. pixel 2, channel 1 reads index 7 and
    // writes d[9].
    for (int p = 0; p < count; ++p)
        for (int c = 0; c < 3; ++c)
            d[ptrdiff_t(p) * 4 + c] = plainColumnValue<T>(ptrdiff_t(p) * 3 + c, w, r0, r1, r2, r3);
}

} // namespace

// For sample type T and suffix Name, the macro emits ten functions: vector rows for C1, C3 and C4,
// vector columns for single samples and for AC4, and the same five again as Plain. C4 rows fix the
// pixel step at 4, and the plain C1 row fixes it at 1.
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

// Instantiated for 8u, 16u, 32f and 16s; only the 8u rows reach AVX2 row kernels.
QUARN_CUBIC_MEMBERS(uint8_t, 8u)
QUARN_CUBIC_MEMBERS(uint16_t, 16u)
QUARN_CUBIC_MEMBERS(float, 32f)
QUARN_CUBIC_MEMBERS(int16_t, 16s)

#undef QUARN_CUBIC_MEMBERS

} // namespace Primitives
