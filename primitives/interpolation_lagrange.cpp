/*
 * Evaluates the four-point Lagrange cubic for the resize row and column passes, in three
 * floating-point orders of operations, so that each exported pass gives exactly the rounding of
 * the shape assigned to it. Row passes gather p0..p3 around each destination pixel's column
 * offset, use that pixel's own fraction and write floats to a row buffer. Column passes combine
 * four float row buffers at a single fraction and convert to the element type. Vector members
 * first offer their run to the AVX2 routines when Cpuid::hasAvx2 reports support, continue from
 * the count those return with 128-bit code, and finish any tail with a scalar shape.
 */
#include "primitives/interpolation_lagrange.h"

#include "primitives/cpu_feature.h"
#include "primitives/float_samples.h"
#include "primitives/interpolation_cubic_avx2.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace Primitives {
namespace {

using namespace FloatSamples;

// ---- the three shapes ----------------------------------------------------------

struct Coefficients
{
    // Multipliers of the first, second and third differences, all derived from one fraction; row
    // passes build them once per pixel, column passes once per call.
    float c1, c2, c3;
};

// Scalar shapes: c3 divides by 3 in single precision.
Coefficients scalarCoefficients(float t)
{
    // Worked example, t = 0.5: c1 = 1.5, c2 = (0.5 * 1.5) * 0.5 = 0.375, c3 = (-0.5 * 0.375) / 3 =
    // -0.0625. At t = 0, c2 and c3 are zero and the evaluators reduce to p0 + (p1 - p0), which is
    // p1 for integer samples.
    const float c1 = 1.0f + t;
    const float c2 = (t * c1) * 0.5f;
    const float c3 = ((t - 1.0f) * c2) / 3.0f;
    return {c1, c2, c3};
}

// Each parenthesized step fixes the rounding, so regrouping any sum changes low bits of the
// result. Example with p = 0, 1, 4, 9 and t = 0.5: d1 = 1, d2 = 2, d3 = 0, and v = 0.375*2 + 1.5*1
// = 2.25, the parabola through the points at position 0.5.
float scalarRow(float p0, float p1, float p2, float p3, const Coefficients& c)
{
    const float d1 = p1 - p0;
    const float d2 = (p2 - p1) - d1;
    const float d3 = (((p1 - p2) - p2) + p3) - d2;
    return ((p0 + c.c3 * d3) + c.c2 * d2) + c.c1 * d1;
}

// Algebraically the same differences as scalarRow but grouped differently, so the two can round
// apart. Used for the tails of the vector columns and for every plain and AC4-only column.
float scalarColumn(float p0, float p1, float p2, float p3, const Coefficients& c)
{
    const float d1 = p1 - p0;
    const float d2 = (p2 - d1) - p1;
    const float d3 = (((p3 - d2) - p2) - p2) + p1;
    return ((c.c3 * d3 + c.c2 * d2) + c.c1 * d1) + p0;
}

struct VectorCoefficients
{
    // Same three multipliers in four lanes. Column passes broadcast one fraction to every lane;
    // rowBlocks loads four different fractions, one per pixel.
    __m128 c1, c2, c3;
};

// Vector shape: c3 multiplies by 0x3EAAAAAA, one unit below the float
// nearest to 1/3, before multiplying by c2.
VectorCoefficients vectorCoefficients(__m128 t)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 third = _mm_castsi128_ps(_mm_set1_epi32(0x3EAAAAAA));
    const __m128 c1 = _mm_add_ps(one, t);
    const __m128 c2 = _mm_mul_ps(_mm_mul_ps(t, c1), _mm_set1_ps(0.5f));
    // (t - 1) is multiplied by the third before c2, whereas the scalar shapes multiply by c2 first
    // and then divide by 3, so c3 can differ in the last bit between shapes.
    const __m128 c3 = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(t, one), third), c2);
    return {c1, c2, c3};
}

__m128 vectorShape(__m128 p0, __m128 p1, __m128 p2, __m128 p3, const VectorCoefficients& c)
{
    // Lanes never mix, so this one routine serves four transposed one-channel pixels, the four
    // channels of one pixel, or four column values alike.
    const __m128 d1 = _mm_sub_ps(p1, p0);
    const __m128 d2 = _mm_sub_ps(_mm_sub_ps(p2, p1), d1);
    const __m128 d3 = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(p3, p2), p2), _mm_sub_ps(p1, d2));
    return _mm_add_ps(_mm_add_ps(p0, _mm_mul_ps(c.c1, d1)),
                      _mm_add_ps(_mm_mul_ps(c.c2, d2), _mm_mul_ps(c.c3, d3)));
}

// ---- row passes ------------------------------------------------------------------

template <typename T>
void rowBlocks(const T* s, int count, const int32_t* colOffsets, const float* fractions, float* buffer)
{
    // j resumes after the pixels the AVX2 routine finished; only the 8u instantiation has one. The
    // 128-bit loop then steps by 4 and writes nothing past the last whole block, so callers pass a
    // multiple of 4 and handle any remainder themselves.
    int j = 0;
    if constexpr (std::is_same<T, uint8_t>::value)
        if (count >= 8 && Cpuid::hasAvx2())
            j = Avx2::lagrangeRow8uC1(s, count, colOffsets, fractions, buffer);
    for (; j + 4 <= count; j += 4) {
        // Each load takes four consecutive samples starting one before the offset, that is, p0..p3
        // of one pixel. The source therefore needs one sample before and two after every offset.
        __m128 p0 = loadFour(s + colOffsets[j] - 1), p1 = loadFour(s + colOffsets[j + 1] - 1);
        __m128 p2 = loadFour(s + colOffsets[j + 2] - 1), p3 = loadFour(s + colOffsets[j + 3] - 1);
        // After the transpose, p0 holds the left neighbours of pixels j..j+3 and p3 their
        // rightmost ones, which matches the lanes of the four fractions loaded next.
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        _mm_storeu_ps(buffer + j,
                      vectorShape(p0, p1, p2, p3, vectorCoefficients(_mm_loadu_ps(fractions + j))));
    }
}

template <typename T, int Channels>
void scalarRows(const T* s, int begin, int count, ptrdiff_t pixelStep, const int32_t* colOffsets,
                const float* fractions, float* buffer)
{
    // p0..p3 of channel ch lie one step before, at, one step after and two steps after the offset.
    // Offsets count elements of T, not pixels. Output is interleaved at Channels floats per pixel.
    for (int j = begin; j < count; ++j) {
        const T* a = s + colOffsets[j];
        const Coefficients c = scalarCoefficients(fractions[j]);
        for (int ch = 0; ch < Channels; ++ch)
            buffer[ptrdiff_t(j) * Channels + ch] =
                scalarRow(float(a[ch - pixelStep]), float(a[ch]), float(a[ch + pixelStep]),
                          float(a[ch + 2 * pixelStep]), c);
    }
}

template <typename T>
void vectorRowC1(const T* s, int count, const int32_t* colOffsets, const float* fractions, float* buffer)
{
    // Example: count = 11 gives blocked = 8, with pixels 8 to 10 taken by scalarRows. A count of 0
    // or below gives 0, so neither step writes anything.
    const int blocked = count > 0 ? count - count % 4 : 0;
    if (blocked >= 4)
        rowBlocks(s, blocked, colOffsets, fractions, buffer);
    scalarRows<T, 1>(s, blocked, count, 1, colOffsets, fractions, buffer);
}

template <typename T, int Channels>
void vectorRowCn(const T* s, int count, ptrdiff_t pixelStep, const int32_t* colOffsets,
                 const float* fractions, float* buffer)
{
    // Every pixel here uses the vector shape, with no scalar tail. The 8u three- and four-channel
    // AVX2 routines take pairs of pixels and return how many they did; the loop below does the
    // rest one pixel at a time.
    int j = 0;
    if constexpr (std::is_same<T, uint8_t>::value && Channels == 3)
        if (count >= 2 && Cpuid::hasAvx2())
            j = Avx2::lagrangeRow8uC3(s, count, int(pixelStep), colOffsets, fractions, buffer);
    if constexpr (std::is_same<T, uint8_t>::value && Channels == 4)
        if (count >= 2 && Cpuid::hasAvx2())
            j = Avx2::lagrangeRow8uC4(s, count, colOffsets, fractions, buffer);
    for (; j < count; ++j) {
        const T* a = s + colOffsets[j];
        const VectorCoefficients c = vectorCoefficients(_mm_set1_ps(fractions[j]));
        // p3 of a three-channel pixel as exactly three samples: nothing past
        // the last channel of the rightmost pixel is read.
        const __m128 p3 = Channels == 4 ? loadFour(a + 2 * pixelStep) : loadThree(a + 2 * pixelStep);
        // The first three loads read four samples even for three-channel pixels. For such pixels
        // lane 3 belongs to the next pixel or to the padding sample, and its result is discarded
        // by the stores below.
        const __m128 v = vectorShape(loadFour(a - pixelStep), loadFour(a), loadFour(a + pixelStep), p3, c);
        float* out = buffer + ptrdiff_t(j) * Channels;
        if (Channels == 4) {
            _mm_storeu_ps(out, v);
        } else {
            // Exactly three floats are stored, so the last pixel writes nothing beyond buffer[3 *
            // count - 1].
            _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
            _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
        }
    }
}

// ---- column passes ---------------------------------------------------------------

struct Rows
{
    // Buffers for p0..p3 in that order, all indexed by the same position i.
    const float* r[4];
    __m128 four(ptrdiff_t i, const VectorCoefficients& c) const
    {
        return vectorShape(_mm_loadu_ps(r[0] + i), _mm_loadu_ps(r[1] + i), _mm_loadu_ps(r[2] + i),
                           _mm_loadu_ps(r[3] + i), c);
    }
    float one(ptrdiff_t i, const Coefficients& c) const
    {
        return scalarColumn(r[0][i], r[1][i], r[2][i], r[3][i], c);
    }
};

template <typename T> void columnBlocks(T* d, int count, float t, const Rows& rows)
{
    // The coefficients are built once for the whole run, since a column pass has a single
    // fraction. Like rowBlocks, this writes only whole blocks of 4 after any AVX2 part.
    const VectorCoefficients c = vectorCoefficients(_mm_set1_ps(t));
    int i = 0;
    if (count >= 8 && Cpuid::hasAvx2())
        i = Avx2::lagrangeColumn(d, count, t, rows.r[0], rows.r[1], rows.r[2], rows.r[3]);
    for (; i + 4 <= count; i += 4)
        storeFour(d + i, rows.four(i, c));
}

template <typename T> void vectorColumn(T* d, int count, float t, const Rows& rows)
{
    // Example: count = 10 gives 8 values in the vector shape with vector conversion, and values 8
    // and 9 from the scalar column shape with plainConvert.
    const int blocked = count > 0 ? count - count % 4 : 0;
    if (blocked >= 4)
        columnBlocks(d, blocked, t, rows);
    const Coefficients c = scalarCoefficients(t);
    for (int i = blocked; i < count; ++i)
        d[i] = plainConvert<T>(rows.one(i, c));
}

// Value i of an AC4 run is channel i % 3 of pixel i / 3.
inline ptrdiff_t ac4Sample(ptrdiff_t i)
{
    // Example: i = 5 gives 1 * 4 + 2 = 6, channel 2 of pixel 1. Samples 3, 7, 11 and so on are
    // never produced.
    return i / 3 * 4 + i % 3;
}

// The row buffers hold three packed values per pixel, read contiguously at i, while the
// destination has four-sample pixels. Each block of 4 is converted the vector way into out and
// then scattered. count is in values, and there is no AVX2 path.
template <typename T> void columnAC4Blocks(T* d, int count, float t, const Rows& rows)
{
    const VectorCoefficients c = vectorCoefficients(_mm_set1_ps(t));
    T out[4];
    for (ptrdiff_t i = 0; i + 4 <= count; i += 4) {
        resultsOf(rows.four(i, c), out);
        for (int k = 0; k < 4; ++k)
            d[ac4Sample(i + k)] = out[k];
    }
}

template <typename T> void scalarColumnAC4(T* d, ptrdiff_t begin, ptrdiff_t values, float t, const Rows& rows)
{
    const Coefficients c = scalarCoefficients(t);
    for (ptrdiff_t i = begin; i < values; ++i)
        d[ac4Sample(i)] = plainConvert<T>(rows.one(i, c));
}

template <typename T> void vectorColumnAC4(T* d, int count, float t, const Rows& rows)
{
    if (count <= 0)
        return;
    // The product is taken in ptrdiff_t, so three times a large int count does not overflow.
    // Example: count = 5 gives 15 values, of which 12 are blocked and the last 3, pixel 4's
    // channels, are scalar.
    const ptrdiff_t values = ptrdiff_t(count) * 3, blocked = values - values % 4;
    if (blocked >= 4)
        columnAC4Blocks(d, int(blocked), t, rows);
    scalarColumnAC4(d, blocked, values, t, rows);
}

template <typename T> void plainColumn(T* d, int count, float t, const Rows& rows)
{
    // Scalar column shape and plain conversion for every value, with no vector part.
    const Coefficients c = scalarCoefficients(t);
    for (int i = 0; i < count; ++i)
        d[i] = plainConvert<T>(rows.one(i, c));
}

} // namespace

// The exported vector members below read a column fraction through its pointer once per call. The
// AC4 ...Blocks members take a count of values, not pixels.
void interpolationPassLagrangeRow8uC1(const uint8_t* s, int n, const int32_t* o, const float* t, float* b)
{
    vectorRowC1(s, n, o, t, b);
}

void interpolationPassLagrangeRow8uC1Blocks(const uint8_t* s, int n, const int32_t* o, const float* t,
                                            float* b)
{
    rowBlocks(s, n, o, t, b);
}

void interpolationPassLagrangeRow8uC3(const uint8_t* s, int n, int ps, const int32_t* o, const float* t,
                                      float* b)
{
    // Any step other than 4 becomes 3, so the AVX2 routine and the offsets used for loads see only
    // those two steps.
    vectorRowCn<uint8_t, 3>(s, n, ps == 4 ? 4 : 3, o, t, b);
}

void interpolationPassLagrangeRow8uC4(const uint8_t* s, int n, const int32_t* o, const float* t, float* b)
{
    vectorRowCn<uint8_t, 4>(s, n, 4, o, t, b);
}

void interpolationPassLagrangeColumn8u(uint8_t* d, int n, const float* t, const float* row0,
                                       const float* row1, const float* row2, const float* row3)
{
    // The fraction is dereferenced once here; every value of the column uses it.
    vectorColumn(d, n, *t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeColumn8uBlocks(uint8_t* d, int n, const float* t, const float* row0,
                                             const float* row1, const float* row2, const float* row3)
{
    columnBlocks(d, n, *t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeColumn8uAC4(uint8_t* d, int n, const float* t, const float* row0,
                                          const float* row1, const float* row2, const float* row3)
{
    vectorColumnAC4(d, n, *t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeColumn8uAC4Blocks(uint8_t* d, int n, const float* t, const float* row0,
                                                const float* row1, const float* row2, const float* row3)
{
    columnAC4Blocks(d, n, *t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeRow16uC1(const uint16_t* s, int n, const int32_t* o, const float* t, float* b)
{
    vectorRowC1(s, n, o, t, b);
}

void interpolationPassLagrangeRow16uC1Blocks(const uint16_t* s, int n, const int32_t* o, const float* t,
                                             float* b)
{
    rowBlocks(s, n, o, t, b);
}

void interpolationPassLagrangeRow16uC3(const uint16_t* s, int n, int ps, const int32_t* o, const float* t,
                                       float* b)
{
    vectorRowCn<uint16_t, 3>(s, n, ps == 4 ? 4 : 3, o, t, b);
}

void interpolationPassLagrangeRow16uC4(const uint16_t* s, int n, const int32_t* o, const float* t, float* b)
{
    vectorRowCn<uint16_t, 4>(s, n, 4, o, t, b);
}

void interpolationPassLagrangeColumn16u(uint16_t* d, int n, const float* t, const float* row0,
                                        const float* row1, const float* row2, const float* row3)
{
    vectorColumn(d, n, *t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeColumn16uBlocks(uint16_t* d, int n, const float* t, const float* row0,
                                              const float* row1, const float* row2, const float* row3)
{
    columnBlocks(d, n, *t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeColumn16uAC4(uint16_t* d, int n, const float* t, const float* row0,
                                           const float* row1, const float* row2, const float* row3)
{
    vectorColumnAC4(d, n, *t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeColumn16uAC4Blocks(uint16_t* d, int n, const float* t, const float* row0,
                                                 const float* row1, const float* row2, const float* row3)
{
    columnAC4Blocks(d, n, *t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeRow32fC1(const float* s, int n, const int32_t* o, const float* t, float* b)
{
    vectorRowC1(s, n, o, t, b);
}

void interpolationPassLagrangeRow32fC1Blocks(const float* s, int n, const int32_t* o, const float* t,
                                             float* b)
{
    rowBlocks(s, n, o, t, b);
}

void interpolationPassLagrangeRow32fC3(const float* s, int n, int ps, const int32_t* o, const float* t,
                                       float* b)
{
    vectorRowCn<float, 3>(s, n, ps == 4 ? 4 : 3, o, t, b);
}

void interpolationPassLagrangeRow32fC4(const float* s, int n, const int32_t* o, const float* t, float* b)
{
    vectorRowCn<float, 4>(s, n, 4, o, t, b);
}

void interpolationPassLagrangeColumn32f(float* d, int n, const float* t, const float* row0, const float* row1,
                                        const float* row2, const float* row3)
{
    vectorColumn(d, n, *t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeColumn32fBlocks(float* d, int n, const float* t, const float* row0,
                                              const float* row1, const float* row2, const float* row3)
{
    columnBlocks(d, n, *t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeColumn32fAC4(float* d, int n, float t, const float* row0, const float* row1,
                                           const float* row2, const float* row3)
{
    // The 32f AC4 column uses the scalar column shape throughout and takes its fraction by value.
    // The count check keeps a negative count from yielding a negative value total.
    if (n > 0)
        scalarColumnAC4(d, 0, ptrdiff_t(n) * 3, t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeRow8uC1Plain(const uint8_t* s, int n, const int32_t* o, const float* t,
                                           float* b)
{
    // Plain rows start at pixel 0 and use only the scalar row shape, so they never consult Cpuid.
    scalarRows<uint8_t, 1>(s, 0, n, 1, o, t, b);
}

void interpolationPassLagrangeRow8uC3Plain(const uint8_t* s, int n, int ps, const int32_t* o, const float* t,
                                           float* b)
{
    // The step is passed through unchanged, unlike in the vector three-channel wrappers, which
    // collapse it to 3 or 4.
    scalarRows<uint8_t, 3>(s, 0, n, ps, o, t, b);
}

void interpolationPassLagrangeRow8uC4Plain(const uint8_t* s, int n, const int32_t* o, const float* t,
                                           float* b)
{
    scalarRows<uint8_t, 4>(s, 0, n, 4, o, t, b);
}

void interpolationPassLagrangeColumn8uPlain(uint8_t* d, int n, float t, const float* row0, const float* row1,
                                            const float* row2, const float* row3)
{
    // Same as the vector column's scalar tail, applied to the whole run.
    plainColumn(d, n, t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeColumn8uAC4Plain(uint8_t* d, int n, float t, const float* row0,
                                               const float* row1, const float* row2, const float* row3)
{
    // AC4 plain columns are identical to the 32f AC4 member apart from the element conversion.
    if (n > 0)
        scalarColumnAC4(d, 0, ptrdiff_t(n) * 3, t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeRow16uC1Plain(const uint16_t* s, int n, const int32_t* o, const float* t,
                                            float* b)
{
    scalarRows<uint16_t, 1>(s, 0, n, 1, o, t, b);
}

void interpolationPassLagrangeRow16uC3Plain(const uint16_t* s, int n, int ps, const int32_t* o,
                                            const float* t, float* b)
{
    scalarRows<uint16_t, 3>(s, 0, n, ps, o, t, b);
}

void interpolationPassLagrangeRow16uC4Plain(const uint16_t* s, int n, const int32_t* o, const float* t,
                                            float* b)
{
    scalarRows<uint16_t, 4>(s, 0, n, 4, o, t, b);
}

void interpolationPassLagrangeColumn16uPlain(uint16_t* d, int n, float t, const float* row0,
                                             const float* row1, const float* row2, const float* row3)
{
    // The 16u plain members mirror the 8u ones; only plainConvert's target type differs.
    plainColumn(d, n, t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeColumn16uAC4Plain(uint16_t* d, int n, float t, const float* row0,
                                                const float* row1, const float* row2, const float* row3)
{
    if (n > 0)
        scalarColumnAC4(d, 0, ptrdiff_t(n) * 3, t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeRow32fC1Plain(const float* s, int n, const int32_t* o, const float* t, float* b)
{
    scalarRows<float, 1>(s, 0, n, 1, o, t, b);
}

void interpolationPassLagrangeRow32fC3Plain(const float* s, int n, int ps, const int32_t* o, const float* t,
                                            float* b)
{
    scalarRows<float, 3>(s, 0, n, ps, o, t, b);
}

void interpolationPassLagrangeRow32fC4Plain(const float* s, int n, const int32_t* o, const float* t, float* b)
{
    scalarRows<float, 4>(s, 0, n, 4, o, t, b);
}

void interpolationPassLagrangeColumn32fPlain(float* d, int n, float t, const float* row0, const float* row1,
                                             const float* row2, const float* row3)
{
    // For float output, plainConvert<float> takes the scalar column value to the float
    // destination.
    plainColumn(d, n, t, Rows{{row0, row1, row2, row3}});
}

void interpolationPassLagrangeColumn32fAC4Plain(float* d, int n, float t, const float* row0,
                                                const float* row1, const float* row2, const float* row3)
{
    // As in the other AC4 members, only channels 0 to 2 of each four-sample destination pixel are
    // written.
    if (n > 0)
        scalarColumnAC4(d, 0, ptrdiff_t(n) * 3, t, Rows{{row0, row1, row2, row3}});
}

} // namespace Primitives
