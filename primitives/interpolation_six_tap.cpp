/*
 * Computes six-tap interpolation in two passes. A row pass blends, for each output pixel j, six
 * samples at anchor colOffsets[j] plus -2 to +3 pixel steps, weighted by that pixel's six-float
 * record, and writes floats to a buffer. A column pass then blends six such float rows with one
 * six-weight record and converts the sums to the destination type. The vector group uses SSE, and
 * AVX2 blocks where the processor has them, with a scalar tail. The plain group sums one value at
 * a time in fixed orders that differ from the vector group's. The exported functions only forward
 * to these templates per sample type.
 */
#include "primitives/interpolation_six_tap.h"

#include "primitives/cpu_feature.h"
#include "primitives/float_samples.h"
#include "primitives/interpolation_cubic_avx2.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace Primitives {

namespace {

using namespace FloatSamples;
using std::ptrdiff_t;

// Reads one sample through loadScalar and widens it to float; the index is in samples, not bytes.
template <typename T> inline float sampleAt(const T* src, ptrdiff_t index)
{
    return float(loadScalar<T>(src + index));
}

// Copies a record's six weights into locals with memcpy, so the record needs no alignment; records
// are packed six floats per pixel.
inline void weightsOf(const float* record, float w[6])
{
    std::memcpy(w, record, 6 * sizeof(float));
}

// One-channel row, vector group: the order follows each record's alignment.
// Taps 0 to 3 come as one register of products, taps 4 and 5 as a second;
// the even and odd partial sums then form in lanes 0 and 1.
template <typename T>
void rowC1(const T* src, const int32_t* colOffsets, const float* weights, float* buffer, uint32_t count)
{
    for (uint32_t j = 0; j < count; ++j) {
        const float* record = weights + 6 * size_t(j);
        // The anchor is the third tap, so taps span src + o - 2 to src + o + 3 and the row must
        // hold two samples before and three after it.
        const ptrdiff_t o = loadScalar<int32_t>(colOffsets + j);
        // Lanes hold weights 0 to 3 times the four samples from o - 2, that is taps 0 to 3.
        const __m128 low = _mm_mul_ps(_mm_loadu_ps(record), loadFour(src + o - 2));
        // Weights 4 and 5 sit in the low two lanes; the two upper sample lanes are zero, so lanes
        // 2 and 3 of high add nothing.
        const __m128 high = _mm_mul_ps(
            _mm_castsi128_ps(Simd::load8(record + 4)),
            _mm_setr_ps(float(loadScalar<T>(src + o + 2)), float(loadScalar<T>(src + o + 3)), 0.0f, 0.0f));
        __m128 pairs;
        // A record is 24 bytes, so from a 16-byte-aligned base the records of even pixels are
        // aligned and those of odd pixels are not (j = 0 at +0, j = 1 at +24, j = 2 at +48). The
        // two float addition orders can differ in the last bit, so the record's address, not only
        // its values, picks the result.
        if (Simd::aligned16(record)) {
            // (t0 + t4) + t2 and (t1 + t5) + t3
            pairs = _mm_add_ps(_mm_add_ps(low, high), _mm_movehl_ps(low, low));
        } else {
            // (t0 + t2) + t4 and (t1 + t3) + t5
            pairs = _mm_add_ps(_mm_add_ps(low, _mm_movehl_ps(low, low)), high);
        }
        // Adds the odd partial sum in lane 1 to the even one in lane 0; only lane 0 is kept.
        const __m128 sum = _mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 1, 1, 1)));
        storeScalar(buffer + j, _mm_cvtss_f32(sum));
    }
}

// Four lanes of one pixel: ((t0 + t1) + (t2 + t3)) + (t4 + t5).
template <typename T, typename Load>
inline __m128 pixelSum(const T* src, ptrdiff_t o, ptrdiff_t p, const float* record, Load lastTap)
{
    // Each lane is one channel: tap k reads the pixel at o + (k - 2) * p and multiplies all its
    // lanes by w[k].
    float w[6];
    weightsOf(record, w);
    __m128 t[6];
    for (int k = 0; k < 5; ++k)
        t[k] = _mm_mul_ps(_mm_set1_ps(w[k]), loadFour(src + o + (k - 2) * p));
    // The last tap goes through the caller's loader, so a three-sample pixel can be read without
    // touching the sample after the rightmost pixel.
    t[5] = _mm_mul_ps(_mm_set1_ps(w[5]), lastTap(src + o + 3 * p));
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(t[0], t[1]), _mm_add_ps(t[2], t[3])), _mm_add_ps(t[4], t[5]));
}

template <typename T>
void rowC3(const T* src, uint32_t pixelStep, const int32_t* colOffsets, const float* weights, float* buffer,
           uint32_t count)
{
    // Pixel step 3 means packed pixels; any other value is taken as 4, so a step of 5 would still
    // read as 4.
    const ptrdiff_t p = pixelStep == 3 ? 3 : 4;
    uint32_t j = 0;
    // The AVX2 block runs only for 8u samples and only when count fits an int; it returns how many
    // pixels it did, and the loop below starts there. For other types j stays 0.
    if (std::is_same<T, uint8_t>::value && Cpuid::hasAvx2() && count <= uint32_t(INT32_MAX))
        j = uint32_t(Avx2::sixTapRow8uC3(reinterpret_cast<const uint8_t*>(src), int(count), int(p), colOffsets,
                                          weights, buffer));
    for (; j < count; ++j) {
        const ptrdiff_t o = loadScalar<int32_t>(colOffsets + j);
        // A C3 pixel's last tap reads exactly its three samples.
        const __m128 v =
            p == 3 ? pixelSum(src, o, p, weights + 6 * size_t(j), [](const T* s) { return loadThree(s); })
                   : pixelSum(src, o, p, weights + 6 * size_t(j), [](const T* s) { return loadFour(s); });
        // All four lanes go to a temporary and only three are copied, because the buffer holds
        // three floats per pixel and a four-float store would overwrite the next pixel's first
        // value.
        float out[4];
        _mm_storeu_ps(out, v);
        std::memcpy(buffer + 3 * size_t(j), out, 3 * sizeof(float));
    }
}

template <typename T>
void rowC4(const T* src, const int32_t* colOffsets, const float* weights, float* buffer, uint32_t count)
{
    uint32_t j = 0;
    if (std::is_same<T, uint8_t>::value && Cpuid::hasAvx2() && count <= uint32_t(INT32_MAX))
        j = uint32_t(Avx2::sixTapRow8uC4(reinterpret_cast<const uint8_t*>(src), int(count), colOffsets, weights,
                                          buffer));
    // Buffer pixels are four floats apart here, so each result is stored whole.
    for (; j < count; ++j) {
        const ptrdiff_t o = loadScalar<int32_t>(colOffsets + j);
        _mm_storeu_ps(buffer + 4 * size_t(j),
                      pixelSum(src, o, 4, weights + 6 * size_t(j), [](const T* s) { return loadFour(s); }));
    }
}

// The six float rows a column pass blends; r[k] is multiplied by weight k.
struct Rows
{
    const float* r[6];
};

// Sums four adjacent values of every row strictly from row 0 to row 5: ((r0 w0 + r1 w1) + r2 w2)
// and so on.
inline __m128 columnSum(const Rows& rows, const __m128 w[6], size_t i)
{
    __m128 s = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(rows.r[0] + i), w[0]),
                          _mm_mul_ps(_mm_loadu_ps(rows.r[1] + i), w[1]));
    for (int k = 2; k < 6; ++k)
        s = _mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(rows.r[k] + i), w[k]));
    return s;
}

// Adds in the same row order as columnSum, for tail values the four-lane loop cannot reach.
inline float columnSumOne(const Rows& rows, const float w[6], size_t i)
{
    float s = rows.r[0][i] * w[0] + rows.r[1][i] * w[1];
    for (int k = 2; k < 6; ++k)
        s = s + rows.r[k][i] * w[k];
    return s;
}

// Converts one sum through the same resultsOf routine the four-value path uses and keeps lane 0,
// so tail values go through that same routine.
template <typename T> inline T vectorResult(float s)
{
    T out[4];
    resultsOf<T>(_mm_set1_ps(s), out);
    return out[0];
}

// Three stages share index i: the AVX2 block (when present) returns how many values it did,
// four-value SSE steps continue from there, and single values finish the run.
template <typename T> void column(T* dst, uint32_t count, const float* record, const Rows& rows)
{
    float w[6];
    weightsOf(record, w);
    __m128 vw[6];
    for (int k = 0; k < 6; ++k)
        vw[k] = _mm_set1_ps(w[k]);
    size_t i = 0;
    if (Cpuid::hasAvx2())
        i = size_t(Avx2::sixTapColumn(dst, int(count), w, rows.r));
    for (; i + 4 <= count; i += 4)
        storeFour(dst + i, columnSum(rows, vw, i));
    for (; i < count; ++i)
        storeScalar(dst + i, vectorResult<T>(columnSumOne(rows, w, i)));
}

// Source rows hold three values per pixel with no gap; the destination holds four. Channel 3 of
// each destination pixel is never written.
template <typename T> void columnAC4(T* dst, uint32_t pixels, const float* record, const Rows& rows)
{
    float w[6];
    weightsOf(record, w);
    __m128 vw[6];
    for (int k = 0; k < 6; ++k)
        vw[k] = _mm_set1_ps(w[k]);
    // Runs over the three values of each pixel as one flat sequence, so a four-value step can span
    // pixels.
    const size_t values = 3 * size_t(pixels);
    // Maps flat index m to its destination slot: m = 5 is pixel 1, channel 2, so it lands at dst +
    // 6.
    auto place = [&](size_t m, T v) { storeScalar(dst + 4 * (m / 3) + m % 3, v); };
    size_t m = 0;
    for (; m + 4 <= values; m += 4) {
        T out[4];
        resultsOf<T>(columnSum(rows, vw, m), out);
        for (size_t k = 0; k < 4; ++k)
            place(m + k, out[k]);
    }
    // Finishes the last one to three values when 3 * pixels is not a multiple of 4.
    for (; m < values; ++m)
        place(m, vectorResult<T>(columnSumOne(rows, w, m)));
}

// Plain group.

template <typename T>
void rowC1Plain(const T* src, const int32_t* colOffsets, const float* weights, float* buffer, int32_t count)
{
    // A count of zero or less writes nothing, since j and count are signed.
    for (int32_t j = 0; j < count; ++j) {
        float w[6];
        weightsOf(weights + 6 * size_t(j), w);
        const ptrdiff_t o = loadScalar<int32_t>(colOffsets + j);
        // Summation starts from the rightmost tap and works leftward: ((((t5 + t4) + t3) + t2) +
        // t1) + t0, an order unlike the vector group's.
        float s = w[5] * sampleAt(src, o + 3);
        for (int k = 4; k >= 0; --k)
            s = s + w[k] * sampleAt(src, o + k - 2);
        storeScalar(buffer + j, s);
    }
}

// Each channel c is summed on its own, taps 0 to 5 in order, at o + (k - 2) * p + c; the buffer
// holds `channels` floats per pixel.
template <typename T>
void rowChannelsPlain(const T* src, ptrdiff_t p, int channels, const int32_t* colOffsets,
                      const float* weights, float* buffer, int32_t count)
{
    for (int32_t j = 0; j < count; ++j) {
        float w[6];
        weightsOf(weights + 6 * size_t(j), w);
        const ptrdiff_t o = loadScalar<int32_t>(colOffsets + j);
        for (int c = 0; c < channels; ++c) {
            // Tap 0 lies two pixel steps left of the anchor, so the row needs 2 * p samples before
            // it.
            float s = w[0] * sampleAt(src, o - 2 * p + c);
            for (int k = 1; k < 6; ++k)
                s = s + w[k] * sampleAt(src, o + (k - 2) * p + c);
            storeScalar(buffer + size_t(channels) * size_t(j) + size_t(c), s);
        }
    }
}

// With zeroLast, rows 1 to 5 are summed first and row 0 is added last; otherwise rows go 0 to 5.
// The two orders can round differently.
inline float plainColumnSum(const Rows& rows, const float w[6], size_t i, bool zeroLast)
{
    if (zeroLast) {
        float s = rows.r[1][i] * w[1];
        for (int k = 2; k < 6; ++k)
            s = s + rows.r[k][i] * w[k];
        return s + rows.r[0][i] * w[0];
    }
    float s = rows.r[0][i] * w[0];
    for (int k = 1; k < 6; ++k)
        s = s + rows.r[k][i] * w[k];
    return s;
}

template <typename T> void columnPlain(T* dst, int32_t count, const float* record, const Rows& rows)
{
    float w[6];
    weightsOf(record, w);
    // 16s destinations sum row 0 last; 8u, 16u and 32f sum it first.
    const bool signedOrder = std::is_same<T, int16_t>::value;
    for (int32_t i = 0; i < count; ++i)
        storeScalar(dst + i, plainConvert<T>(plainColumnSum(rows, w, size_t(i), signedOrder)));
}

// Source values are packed three per pixel (m = 3x + c); destination pixels are four apart and
// channel 3 is left as it was.
template <typename T> void columnAC4Plain(T* dst, int32_t pixels, const float* record, const Rows& rows)
{
    float w[6];
    weightsOf(record, w);
    const bool signedOrder = std::is_same<T, int16_t>::value;
    for (int32_t x = 0; x < pixels; ++x)
        for (int c = 0; c < 3; ++c) {
            const size_t m = 3 * size_t(x) + size_t(c);
            storeScalar(dst + 4 * size_t(x) + size_t(c),
                        plainConvert<T>(plainColumnSum(rows, w, m, signedOrder && c != 0)));
        }
}

} // namespace

// The vector passes take count as uint32_t and the plain passes take it as int32_t; each one
// forwards to the template chosen by its sample type.
void interpolationPassSixTapRow8uC1(const uint8_t* src, const int32_t* colOffsets, const float* weights,
                                    float* buffer, uint32_t count)
{
    rowC1(src, colOffsets, weights, buffer, count);
}

// pixelStep reaches rowC3, where only 3 keeps packed pixels and any other value reads four-sample
// pixels.
void interpolationPassSixTapRow8uC3(const uint8_t* src, uint32_t pixelStep, const int32_t* colOffsets,
                                    const float* weights, float* buffer, uint32_t count)
{
    rowC3(src, pixelStep, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapRow8uC4(const uint8_t* src, const int32_t* colOffsets, const float* weights,
                                    float* buffer, uint32_t count)
{
    rowC4(src, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapColumn8u(uint8_t* dst, uint32_t count, const float* weights, const float* row0,
                                     const float* row1, const float* row2, const float* row3,
                                     const float* row4, const float* row5)
{
    column(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

// count is in pixels; the sources hold 3 * count values each.
void interpolationPassSixTapColumn8uAC4(uint8_t* dst, uint32_t count, const float* weights, const float* row0,
                                        const float* row1, const float* row2, const float* row3,
                                        const float* row4, const float* row5)
{
    columnAC4(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

void interpolationPassSixTapRow8uC1Plain(const uint8_t* src, const int32_t* colOffsets, const float* weights,
                                         float* buffer, int32_t count)
{
    rowC1Plain(src, colOffsets, weights, buffer, count);
}

// The plain pass uses pixelStep as given for both tap spacing and channel base, unlike rowC3,
// which turns any step other than 3 into 4.
void interpolationPassSixTapRow8uC3Plain(const uint8_t* src, uint32_t pixelStep, const int32_t* colOffsets,
                                         const float* weights, float* buffer, int32_t count)
{
    rowChannelsPlain(src, ptrdiff_t(pixelStep), 3, colOffsets, weights, buffer, count);
}

// Four-channel pixels step by four samples and all four channels are blended.
void interpolationPassSixTapRow8uC4Plain(const uint8_t* src, const int32_t* colOffsets, const float* weights,
                                         float* buffer, int32_t count)
{
    rowChannelsPlain(src, 4, 4, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapColumn8uPlain(uint8_t* dst, int32_t count, const float* weights,
                                          const float* row0, const float* row1, const float* row2,
                                          const float* row3, const float* row4, const float* row5)
{
    columnPlain(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

void interpolationPassSixTapColumn8uAC4Plain(uint8_t* dst, int32_t count, const float* weights,
                                             const float* row0, const float* row1, const float* row2,
                                             const float* row3, const float* row4, const float* row5)
{
    columnAC4Plain(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

// Same template as the 8u pass, but rowC3 and rowC4 skip the AVX2 block for this type because it
// accepts 8u samples only.
void interpolationPassSixTapRow16uC1(const uint16_t* src, const int32_t* colOffsets, const float* weights,
                                     float* buffer, uint32_t count)
{
    rowC1(src, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapRow16uC3(const uint16_t* src, uint32_t pixelStep, const int32_t* colOffsets,
                                     const float* weights, float* buffer, uint32_t count)
{
    rowC3(src, pixelStep, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapRow16uC4(const uint16_t* src, const int32_t* colOffsets, const float* weights,
                                     float* buffer, uint32_t count)
{
    rowC4(src, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapColumn16u(uint16_t* dst, uint32_t count, const float* weights, const float* row0,
                                      const float* row1, const float* row2, const float* row3,
                                      const float* row4, const float* row5)
{
    column(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

void interpolationPassSixTapColumn16uAC4(uint16_t* dst, uint32_t count, const float* weights,
                                         const float* row0, const float* row1, const float* row2,
                                         const float* row3, const float* row4, const float* row5)
{
    columnAC4(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

void interpolationPassSixTapRow16uC1Plain(const uint16_t* src, const int32_t* colOffsets,
                                          const float* weights, float* buffer, int32_t count)
{
    rowC1Plain(src, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapRow16uC3Plain(const uint16_t* src, uint32_t pixelStep, const int32_t* colOffsets,
                                          const float* weights, float* buffer, int32_t count)
{
    rowChannelsPlain(src, ptrdiff_t(pixelStep), 3, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapRow16uC4Plain(const uint16_t* src, const int32_t* colOffsets,
                                          const float* weights, float* buffer, int32_t count)
{
    rowChannelsPlain(src, 4, 4, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapColumn16uPlain(uint16_t* dst, int32_t count, const float* weights,
                                           const float* row0, const float* row1, const float* row2,
                                           const float* row3, const float* row4, const float* row5)
{
    columnPlain(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

void interpolationPassSixTapColumn16uAC4Plain(uint16_t* dst, int32_t count, const float* weights,
                                              const float* row0, const float* row1, const float* row2,
                                              const float* row3, const float* row4, const float* row5)
{
    columnAC4Plain(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

void interpolationPassSixTapRow16sC1(const int16_t* src, const int32_t* colOffsets, const float* weights,
                                     float* buffer, uint32_t count)
{
    rowC1(src, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapRow16sC3(const int16_t* src, uint32_t pixelStep, const int32_t* colOffsets,
                                     const float* weights, float* buffer, uint32_t count)
{
    rowC3(src, pixelStep, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapRow16sC4(const int16_t* src, const int32_t* colOffsets, const float* weights,
                                     float* buffer, uint32_t count)
{
    rowC4(src, colOffsets, weights, buffer, count);
}

// The vector column for 16s sums rows in order 0 to 5, while columnPlain for 16s adds row 0 last.
void interpolationPassSixTapColumn16s(int16_t* dst, uint32_t count, const float* weights, const float* row0,
                                      const float* row1, const float* row2, const float* row3,
                                      const float* row4, const float* row5)
{
    column(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

void interpolationPassSixTapColumn16sAC4(int16_t* dst, uint32_t count, const float* weights,
                                         const float* row0, const float* row1, const float* row2,
                                         const float* row3, const float* row4, const float* row5)
{
    columnAC4(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

void interpolationPassSixTapRow16sC1Plain(const int16_t* src, const int32_t* colOffsets, const float* weights,
                                          float* buffer, int32_t count)
{
    rowC1Plain(src, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapRow16sC3Plain(const int16_t* src, uint32_t pixelStep, const int32_t* colOffsets,
                                          const float* weights, float* buffer, int32_t count)
{
    rowChannelsPlain(src, ptrdiff_t(pixelStep), 3, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapRow16sC4Plain(const int16_t* src, const int32_t* colOffsets, const float* weights,
                                          float* buffer, int32_t count)
{
    rowChannelsPlain(src, 4, 4, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapColumn16sPlain(int16_t* dst, int32_t count, const float* weights,
                                           const float* row0, const float* row1, const float* row2,
                                           const float* row3, const float* row4, const float* row5)
{
    columnPlain(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

void interpolationPassSixTapColumn16sAC4Plain(int16_t* dst, int32_t count, const float* weights,
                                              const float* row0, const float* row1, const float* row2,
                                              const float* row3, const float* row4, const float* row5)
{
    columnAC4Plain(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

// Float rows never take the AVX2 row blocks; the columns still try Avx2::sixTapColumn whenever the
// processor has AVX2.
void interpolationPassSixTapRow32fC1(const float* src, const int32_t* colOffsets, const float* weights,
                                     float* buffer, uint32_t count)
{
    rowC1(src, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapRow32fC3(const float* src, uint32_t pixelStep, const int32_t* colOffsets,
                                     const float* weights, float* buffer, uint32_t count)
{
    rowC3(src, pixelStep, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapRow32fC4(const float* src, const int32_t* colOffsets, const float* weights,
                                     float* buffer, uint32_t count)
{
    rowC4(src, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapColumn32f(float* dst, uint32_t count, const float* weights, const float* row0,
                                      const float* row1, const float* row2, const float* row3,
                                      const float* row4, const float* row5)
{
    column(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

void interpolationPassSixTapColumn32fAC4(float* dst, uint32_t count, const float* weights, const float* row0,
                                         const float* row1, const float* row2, const float* row3,
                                         const float* row4, const float* row5)
{
    columnAC4(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

void interpolationPassSixTapRow32fC1Plain(const float* src, const int32_t* colOffsets, const float* weights,
                                          float* buffer, int32_t count)
{
    rowC1Plain(src, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapRow32fC3Plain(const float* src, uint32_t pixelStep, const int32_t* colOffsets,
                                          const float* weights, float* buffer, int32_t count)
{
    rowChannelsPlain(src, ptrdiff_t(pixelStep), 3, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapRow32fC4Plain(const float* src, const int32_t* colOffsets, const float* weights,
                                          float* buffer, int32_t count)
{
    rowChannelsPlain(src, 4, 4, colOffsets, weights, buffer, count);
}

void interpolationPassSixTapColumn32fPlain(float* dst, int32_t count, const float* weights, const float* row0,
                                           const float* row1, const float* row2, const float* row3,
                                           const float* row4, const float* row5)
{
    columnPlain(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

// Leaves channel 3 of each destination pixel as it was, as the vector AC4 pass does.
void interpolationPassSixTapColumn32fAC4Plain(float* dst, int32_t count, const float* weights,
                                              const float* row0, const float* row1, const float* row2,
                                              const float* row3, const float* row4, const float* row5)
{
    columnAC4Plain(dst, count, weights, Rows{{row0, row1, row2, row3, row4, row5}});
}

} // namespace Primitives
