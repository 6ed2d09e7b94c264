/*
 * Implements the linear resize's row and column passes for 8u, 16u, 16s and 32f samples, in a
 * vector group and a plain group. The scalar helpers define one sample of each stage. The Linear
 * traits bind those helpers to sample, weight and buffer element types, and the RowVector policies
 * add the SSE pair loads and rounding that the shared row templates need. Each vector pass hands
 * the bulk of a long enough run to an AVX2 routine when the CPU has it, goes on from the index
 * that routine returns with SSE blocks, and ends with the plain loops, which start at the index
 * left. Row passes fill buffers, and column passes blend two of them.
 */
#include "primitives/interpolation_linear.h"

#include "primitives/cpu_feature.h"
#include "primitives/interpolation_linear_avx2.h"
#include "primitives/simd.h"

#include <cstddef>
#include <type_traits>

namespace Primitives {
namespace {

using namespace Simd;

// One sample of each stage, as the plain members compute it and as the
// vector members finish their runs. Sums wrap in 32 bits, as the vector
// units' do, so weights outside the contract never make undefined behaviour.

int16_t row8u(uint8_t l, uint8_t r, uint16_t wl, uint16_t wr)
{
    // With weights summing to 16384 and samples up to 255 the sum stays below 2^22, and the shift
    // by 8 leaves six fraction bits. Example: l=100, r=200, wl=wr=8192 gives (819200 + 1638400 +
    // 128) >> 8 = 9600, which is 150 * 64.
    return int16_t((uint32_t(wl) * l + uint32_t(wr) * r + 128u) >> 8);
}

uint16_t row16u(uint16_t l, uint16_t r, uint16_t wl, uint16_t wr)
{
    // The largest sum is 65535 * 16384 + 8192, which fits in 32 bits. Example: l=1000, r=3000,
    // wl=12288, wr=4096 gives (24576000 + 8192) >> 14 = 1500.
    return uint16_t((uint32_t(wl) * l + uint32_t(wr) * r + 8192u) >> 14);
}

int16_t row16s(int16_t l, int16_t r, int16_t wl, int16_t wr)
{
    // Each product is formed in 32-bit signed arithmetic and added as unsigned, so the sum wraps.
    // The signed reinterpretation then lets the shift round negative results toward minus
    // infinity, as the vector arithmetic shift does.
    const uint32_t sum = uint32_t(int32_t(wl) * l) + uint32_t(int32_t(wr) * r) + 8192u;
    return int16_t(int32_t(sum) >> 14);
}

float row32f(float l, float r, float f)
{
    const float difference = r - l;
    const float product = difference * f;
    return l + product;
}

uint8_t column8u(int16_t t, int16_t b, int weight)
{
    // The row stage leaves six fraction bits and the weight has 14, so the shift is 20 and 524288
    // (2^19) rounds half up. Example: t=6400, b=12800 (100 and 200 with six fraction bits), w=4096
    // gives (78643200 + 52428800 + 524288) >> 20 = 125.
    const uint32_t sum = uint32_t(int32_t(t)) * (16384u - uint32_t(weight)) +
                         uint32_t(int32_t(b)) * uint32_t(weight) + 524288u;
    return uint8_t(int32_t(sum) >> 20);
}

uint16_t column16u(uint16_t t, uint16_t b, int weight)
{
    // The top share is 16384 - weight and the bottom share is weight. At weight 0 the result is t,
    // and at 16384 it is b.
    return uint16_t((uint32_t(t) * (16384u - uint32_t(weight)) + uint32_t(b) * uint32_t(weight) + 8192u) >>
                    14);
}

int16_t column16s(int16_t t, int16_t b, int weight)
{
    // This is the same wrap-then-arithmetic-shift pattern as row16s, with signed elements widened
    // before the multiply.
    const uint32_t sum =
        uint32_t(int32_t(t)) * (16384u - uint32_t(weight)) + uint32_t(int32_t(b)) * uint32_t(weight) + 8192u;
    return int16_t(int32_t(sum) >> 14);
}

float column32f(float t, float b, float weight, float rest)
{
    // The caller passes rest as 1 - weight, so a whole run forms it once and the vector and plain
    // paths multiply by the same value.
    const float upper = t * rest;
    const float lower = b * weight;
    return upper + lower;
}

// Element types with their weight, buffer and sample stages.
struct Linear8u
{
    using Sample = uint8_t;
    using Weight = uint16_t;
    using Element = int16_t;
    // The row stage turns samples into buffer elements and the column stage turns two buffer
    // elements back into a sample.
    static Element row(Sample l, Sample r, Weight wl, Weight wr) { return row8u(l, r, wl, wr); }
    static Sample column(Element t, Element b, int w) { return column8u(t, b, w); }
};

// For 16u the buffer keeps plain 16-bit values with no extra fraction bits, so the column stage
// works in the sample type.
struct Linear16u
{
    using Sample = uint16_t;
    using Weight = uint16_t;
    using Element = uint16_t;
    static Element row(Sample l, Sample r, Weight wl, Weight wr) { return row16u(l, r, wl, wr); }
    static Sample column(Element t, Element b, int w) { return column16u(t, b, w); }
};

struct Linear16s
{
    using Sample = int16_t;
    using Weight = int16_t;
    using Element = int16_t;
    static Element row(Sample l, Sample r, Weight wl, Weight wr) { return row16s(l, r, wl, wr); }
    static Sample column(Element t, Element b, int w) { return column16s(t, b, w); }
};

// Plain row pass: `Channels` samples a pixel, neighbour `pixelStep` on.
template <typename K, int Channels>
void plainRow(const typename K::Sample* s, int begin, int count, ptrdiff_t pixelStep,
              const int32_t* colOffsets, const typename K::Weight* colWeights, typename K::Element* buffer)
{
    // The range starts at begin so that vector passes can finish their tails here. Weights are
    // interleaved as (left, right) pairs, two entries per destination pixel.
    for (int j = begin; j < count; ++j) {
        // Offsets count samples, not pixels, so they already include the channel stride.
        const typename K::Sample* l = s + ptrdiff_t(colOffsets[j]);
        const typename K::Sample* r = l + pixelStep;
        const typename K::Weight wl = colWeights[2 * j], wr = colWeights[2 * j + 1];
        for (int c = 0; c < Channels; ++c)
            buffer[ptrdiff_t(j) * Channels + c] = K::row(l[c], r[c], wl, wr);
    }
}

template <int Channels>
void plainRow32f(const float* s, int begin, int count, ptrdiff_t pixelStep, const int32_t* colOffsets,
                 const float* colWeights, float* buffer)
{
    // A 32f entry is a single weight per destination pixel, the right pixel's share, so it is
    // indexed by j rather than 2j.
    for (int j = begin; j < count; ++j) {
        const float* l = s + ptrdiff_t(colOffsets[j]);
        const float* r = l + pixelStep;
        for (int c = 0; c < Channels; ++c)
            buffer[ptrdiff_t(j) * Channels + c] = row32f(l[c], r[c], colWeights[j]);
    }
}

template <typename K>
void plainColumn(typename K::Sample* d, int begin, int count, int weight, const typename K::Element* top,
                 const typename K::Element* bottom)
{
    for (int k = begin; k < count; ++k)
        d[k] = K::column(top[k], bottom[k], weight);
}

template <typename K>
void plainColumnAC4(typename K::Sample* d, int begin, int count, int weight, const typename K::Element* top,
                    const typename K::Element* bottom)
{
    // The buffer holds three packed elements per pixel, while the destination has four samples per
    // pixel, so the fourth is never written. Example: p=2 reads elements 6 to 8 and writes d[8] to
    // d[10], leaving d[11] as it was.
    for (int p = begin; p < count; ++p)
        for (int c = 0; c < 3; ++c)
            d[ptrdiff_t(p) * 4 + c] =
                K::column(top[ptrdiff_t(p) * 3 + c], bottom[ptrdiff_t(p) * 3 + c], weight);
}

// ---- vector blocks -------------------------------------------------------

// madd results of (left, right) or (top, bottom) pairs, rounded and shifted
// as the element type's stage asks. Unsigned 16-bit samples are moved into
// the signed range first: with weights summing to 16384 the sum drops by
// 2^29, which the shift by 14 turns into exactly 2^15, taken back after the
// pack. The vector multiplies treat weights as signed 16-bit values, which
// the contract's 0 to 16384 are.
template <int Round, int Shift> __m128i finish(__m128i sums)
{
    // Round is added before the arithmetic shift so that each 32-bit lane matches the scalar
    // stage's rounding, including for negative 16s sums.
    return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(Round)), Shift);
}

struct RowVector8u : Linear8u
{
    // These constants match row8u. No flip is needed because 8u samples widened to 16-bit lanes
    // are already non-negative.
    static constexpr int kRound = 128, kShift = 8;
    static __m128i flipBits() { return _mm_setzero_si128(); }
    // (L, R) as 16-bit lanes in one 32-bit value.
    static uint32_t pairC1(const uint8_t* p)
    {
        // The two adjacent bytes hold the left sample and the right neighbour (step 1). The left
        // byte stays in the low 16-bit lane and the right moves to the high lane. Example: bytes
        // 100, 200 become lanes 100 and 200, which madd pairs with (wl, wr).
        const uint32_t v = loadScalar<uint16_t>(p);
        return (v & 0xFFu) | ((v & 0xFF00u) << 8);
    }
    static __m128i pairsC4(const uint8_t* p)
    {
        // Shifting by four bytes lines the right pixel up with the left one. The first unpack
        // interleaves L0 R0 L1 R1 and so on, and the second widens them to four 16-bit (L, R)
        // pairs in the 32-bit lanes.
        const __m128i v = load8(p);
        return _mm_unpacklo_epi8(_mm_unpacklo_epi8(v, _mm_srli_si128(v, 4)), _mm_setzero_si128());
    }
    // Three (L, R) pairs of a pixel and a fourth that is never stored. The
    // loads end at the last sample of the right pixel.
    static __m128i pairsC3(const uint8_t* p, ptrdiff_t pixelStep)
    {
        // This reads the left pixel's three samples plus one more byte, which lands in the unused
        // fourth pair.
        const __m128i l = _mm_cvtsi32_si128(int(loadScalar<uint32_t>(p)));
        // Starting one byte before the right pixel and shifting that byte out keeps R0 to R2 in
        // the low three bytes without reading past R2.
        const __m128i r = _mm_cvtsi32_si128(int(loadScalar<uint32_t>(p + pixelStep - 1) >> 8));
        return _mm_unpacklo_epi8(_mm_unpacklo_epi8(l, r), _mm_setzero_si128());
    }
};

template <typename K, bool Flip> struct RowVector16 : K
{
    static constexpr int kRound = 8192, kShift = 14;
    // For 16u each sample has 0x8000 flipped, which is the same as subtracting 32768 in 16-bit
    // arithmetic, so the signed madd can take it. For 16s nothing changes.
    static __m128i flipBits() { return _mm_set1_epi16(Flip ? short(0x8000) : 0); }
    static uint32_t pairC1(const typename K::Sample* p)
    {
        // Example (16u): L=R=40000 flip to 7232. With wl=wr=8192 the sum is 7232 * 16384, which
        // rounds and shifts back to 7232, and the flip after the pack restores 40000.
        return loadScalar<uint32_t>(p) ^ (Flip ? 0x80008000u : 0u);
    }
    static __m128i pairsC4(const typename K::Sample* p)
    {
        // Interleaving the left pixel's four samples with the right pixel's four gives the pairs
        // (L0,R0) to (L3,R3).
        return _mm_xor_si128(_mm_unpacklo_epi16(load8(p), load8(p + 4)), flipBits());
    }
    static __m128i pairsC3(const typename K::Sample* p, ptrdiff_t pixelStep)
    {
        // The 64-bit shift drops the sample before the right pixel, leaving R0 to R2. Only the low
        // half of the result feeds the unpack.
        const __m128i r = _mm_srli_epi64(load8(p + pixelStep - 1), 16);
        return _mm_xor_si128(_mm_unpacklo_epi16(load8(p), r), flipBits());
    }
};

using RowVector16u = RowVector16<Linear16u, true>;
using RowVector16s = RowVector16<Linear16s, false>;

template <typename V> __m128i rowResults(__m128i pairs, __m128i weights)
{
    return finish<V::kRound, V::kShift>(_mm_madd_epi16(pairs, weights));
}

// Two vectors of four 32-bit results to eight buffer elements.
template <typename V> __m128i packElements(__m128i a, __m128i b)
{
    // The signed pack saturates to 16 bits, and the flip then undoes the 16u shift into the signed
    // range.
    return _mm_xor_si128(_mm_packs_epi32(a, b), V::flipBits());
}

template <typename V>
void vectorRowC1(const typename V::Sample* s, int count, const int32_t* colOffsets,
                 const typename V::Weight* colWeights, typename V::Element* buffer)
{
    // The lambda gathers four destination pixels, each from its own offset. The eight weights
    // loaded hold the four (left, right) pairs in lane order.
    auto four = [&](int j) {
        const int32_t* o = colOffsets + j;
        const __m128i pairs =
            _mm_setr_epi32(int(V::pairC1(s + ptrdiff_t(o[0]))), int(V::pairC1(s + ptrdiff_t(o[1]))),
                           int(V::pairC1(s + ptrdiff_t(o[2]))), int(V::pairC1(s + ptrdiff_t(o[3]))));
        return rowResults<V>(pairs, loadAny(colWeights + 2 * j));
    };
    int j = 0;
    // The AVX2 routines take runs of at least eight pixels. Their result is used as the first
    // pixel still to do, so the SSE blocks and plain tail carry on from there.
    if (std::is_same<V, RowVector8u>::value && count >= 8 && Cpuid::hasAvx2())
        j = Avx2::linearRow8uC1(reinterpret_cast<const uint8_t*>(s), count, colOffsets,
                                reinterpret_cast<const uint16_t*>(colWeights),
                                reinterpret_cast<int16_t*>(buffer));
    else if (!std::is_same<V, RowVector8u>::value && count >= 8 && Cpuid::hasAvx2())
        j = Avx2::linearRow16C1(reinterpret_cast<const uint16_t*>(s), count, colOffsets,
                                reinterpret_cast<const uint16_t*>(colWeights),
                                reinterpret_cast<uint16_t*>(buffer), std::is_same<V, RowVector16u>::value);
    for (; count - j >= 8; j += 8)
        storeAny(buffer + j, packElements<V>(four(j), four(j + 4)));
    // Packing one group twice and storing only four elements keeps writes within count.
    if (count - j >= 4) {
        const __m128i a = four(j);
        store8(buffer + j, packElements<V>(a, a));
        j += 4;
    }
    // The last pixels read only their own weight pairs.
    plainRow<V, 1>(s, j, count, 1, colOffsets, colWeights, buffer);
}

template <typename V>
void vectorRowC4(const typename V::Sample* s, int count, const int32_t* colOffsets,
                 const typename V::Weight* colWeights, typename V::Element* buffer)
{
    // A pixel's four channels share one weight pair, so the 32-bit pair is broadcast to all four
    // lanes.
    auto one = [&](int j) {
        const __m128i w = _mm_set1_epi32(int(loadScalar<uint32_t>(colWeights + 2 * j)));
        return rowResults<V>(V::pairsC4(s + ptrdiff_t(colOffsets[j])), w);
    };
    int j = 0;
    if (std::is_same<V, RowVector8u>::value && count >= 4 && Cpuid::hasAvx2())
        j = Avx2::linearRow8uC4(reinterpret_cast<const uint8_t*>(s), count, colOffsets,
                                reinterpret_cast<const uint16_t*>(colWeights),
                                reinterpret_cast<int16_t*>(buffer));
    // Two pixels fill the eight elements of a single store.
    for (; count - j >= 2; j += 2)
        storeAny(buffer + ptrdiff_t(j) * 4, packElements<V>(one(j), one(j + 1)));
    // An odd last pixel is stored as four elements only. Each block reads just its own pixel's
    // samples and weights, so no plain tail is needed.
    if (j < count) {
        const __m128i a = one(j);
        store8(buffer + ptrdiff_t(j) * 4, packElements<V>(a, a));
    }
}

template <typename V>
void vectorRowC3(const typename V::Sample* s, int count, ptrdiff_t pixelStep, const int32_t* colOffsets,
                 const typename V::Weight* colWeights, typename V::Element* buffer)
{
    auto one = [&](int j) {
        const __m128i w = _mm_set1_epi32(int(loadScalar<uint32_t>(colWeights + 2 * j)));
        return rowResults<V>(V::pairsC3(s + ptrdiff_t(colOffsets[j]), pixelStep), w);
    };
    // This mask keeps a pixel's three results and drops its unused fourth lane.
    const __m128i firstThree = _mm_setr_epi32(-1, -1, -1, 0);
    int j = 0;
    if (std::is_same<V, RowVector8u>::value && count >= 4 && Cpuid::hasAvx2())
        j = Avx2::linearRow8uC3(reinterpret_cast<const uint8_t*>(s), count, int(pixelStep), colOffsets,
                                reinterpret_cast<const uint16_t*>(colWeights),
                                reinterpret_cast<int16_t*>(buffer));
    for (; count - j >= 4; j += 4) {
        // Four pixels of three results each, packed into twelve elements.
        const __m128i a = one(j), b = one(j + 1), c = one(j + 2), d = one(j + 3);
        // g0 = a0 a1 a2 b0: b's first result moves up into lane 3.
        const __m128i g0 = _mm_or_si128(_mm_and_si128(a, firstThree), _mm_slli_si128(b, 12));
        // g1 = b1 b2 c0 c1.
        const __m128i g1 = _mm_unpacklo_epi64(_mm_srli_si128(b, 4), c);
        // Shifting c up one lane and down three isolates c2 in lane 0, so g2 = c2 d0 d1 d2, and
        // d's unused lane falls off.
        const __m128i g2 = _mm_or_si128(_mm_srli_si128(_mm_slli_si128(c, 4), 12), _mm_slli_si128(d, 4));
        typename V::Element* out = buffer + ptrdiff_t(j) * 3;
        storeAny(out, packElements<V>(g0, g1));
        // The last four of the twelve elements go out as a half store, so nothing past pixel j+3
        // is written.
        store8(out + 8, packElements<V>(g2, g2));
    }
    // Up to three remaining pixels use the plain loop. The vector loads are not limited by count,
    // so they stop here.
    plainRow<V, 3>(s, j, count, pixelStep, colOffsets, colWeights, buffer);
}

void vectorRow32fC1(const float* s, int count, const int32_t* colOffsets, const float* colWeights,
                    float* buffer)
{
    auto four = [&](int j) {
        const int32_t* o = colOffsets + j;
        const __m128 l = _mm_setr_ps(s[o[0]], s[o[1]], s[o[2]], s[o[3]]);
        const __m128 r = _mm_setr_ps(s[ptrdiff_t(o[0]) + 1], s[ptrdiff_t(o[1]) + 1], s[ptrdiff_t(o[2]) + 1],
                                     s[ptrdiff_t(o[3]) + 1]);
        // The order l + (r - l) * f is the same as row32f's, so the plain tail and the vector
        // lanes compute alike.
        return _mm_add_ps(l, _mm_mul_ps(_mm_sub_ps(r, l), _mm_loadu_ps(colWeights + j)));
    };
    int j = 0;
    if (count >= 8 && Cpuid::hasAvx2())
        j = Avx2::linearRow32fC1(s, count, colOffsets, colWeights, buffer);
    for (; count - j >= 8; j += 8) {
        _mm_storeu_ps(buffer + j, four(j));
        _mm_storeu_ps(buffer + j + 4, four(j + 4));
    }
    if (count - j >= 4) {
        _mm_storeu_ps(buffer + j, four(j));
        j += 4;
    }
    plainRow32f<1>(s, j, count, 1, colOffsets, colWeights, buffer);
}

// Column blends of eight (top, bottom) 16-bit element pairs.
template <int Round, int Shift> __m128i blend8(__m128i t, __m128i b, __m128i w)
{
    // Interleaving top and bottom forms (t, b) pairs, which madd weighs with (16384 - w, w). The
    // signed pack saturates the 32-bit results.
    const __m128i lo = finish<Round, Shift>(_mm_madd_epi16(_mm_unpacklo_epi16(t, b), w));
    const __m128i hi = finish<Round, Shift>(_mm_madd_epi16(_mm_unpackhi_epi16(t, b), w));
    return _mm_packs_epi32(lo, hi);
}

__m128i columnWeights(int weight)
{
    // The top share sits in the low half and the bottom share in the high half, in the order
    // blend8 interleaves. Example: weight 4096 gives 12288 in the low half and 4096 in the high
    // half.
    return _mm_set1_epi32(int32_t((uint32_t(weight) << 16) | (uint32_t(16384 - weight) & 0xFFFFu)));
}

void vectorColumn8u(uint8_t* d, int count, int weight, const int16_t* top, const int16_t* bottom)
{
    int k = 0;
    if (count >= 32 && Cpuid::hasAvx2())
        k = Avx2::linearColumn8u(d, count, weight, top, bottom);
    const __m128i w = columnWeights(weight);
    for (; count - k >= 16; k += 16) {
        // Round and Shift here repeat column8u's 524288 and 20.
        const __m128i a = blend8<524288, 20>(loadAny(top + k), loadAny(bottom + k), w);
        const __m128i b = blend8<524288, 20>(loadAny(top + k + 8), loadAny(bottom + k + 8), w);
        // The unsigned pack narrows sixteen 16-bit results to bytes with saturation to 0 to 255.
        storeAny(d + k, _mm_packus_epi16(a, b));
    }
    // Eight samples use a half store, and anything below eight goes to the plain loop.
    if (count - k >= 8) {
        const __m128i a = blend8<524288, 20>(loadAny(top + k), loadAny(bottom + k), w);
        store8(d + k, _mm_packus_epi16(a, a));
        k += 8;
    }
    plainColumn<Linear8u>(d, k, count, weight, top, bottom);
}

template <typename K, bool Flip>
void vectorColumn16(typename K::Sample* d, int count, int weight, const typename K::Element* top,
                    const typename K::Element* bottom)
{
    int k = 0;
    if (count >= 16 && Cpuid::hasAvx2())
        k = Avx2::linearColumn16(reinterpret_cast<uint16_t*>(d), count, weight,
                                 reinterpret_cast<const uint16_t*>(top),
                                 reinterpret_cast<const uint16_t*>(bottom), Flip);
    // The same 0x8000 flip as the 16u row pass applies here: elements are flipped before the blend
    // and flipped back after it.
    const __m128i w = columnWeights(weight), flip = _mm_set1_epi16(Flip ? short(0x8000) : 0);
    for (; count - k >= 8; k += 8) {
        const __m128i t = _mm_xor_si128(loadAny(top + k), flip), b = _mm_xor_si128(loadAny(bottom + k), flip);
        storeAny(d + k, _mm_xor_si128(blend8<8192, 14>(t, b, w), flip));
    }
    plainColumn<K>(d, k, count, weight, top, bottom);
}

void vectorColumn32f(float* d, int count, float weight, const float* top, const float* bottom)
{
    // rest is formed once and shared by the SSE blocks and the scalar tail. The AVX2 routine gets
    // only the weight.
    const float rest = 1.0f - weight;
    int k = 0;
    if (count >= 8 && Cpuid::hasAvx2())
        k = Avx2::linearColumn32f(d, count, weight, top, bottom);
    const __m128 w = _mm_set1_ps(weight), r = _mm_set1_ps(rest);
    for (; count - k >= 4; k += 4)
        _mm_storeu_ps(
            d + k, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(top + k), r), _mm_mul_ps(_mm_loadu_ps(bottom + k), w)));
    for (; k < count; ++k)
        d[k] = column32f(top[k], bottom[k], weight, rest);
}

// Two AC4 pixels a block: the three elements of each pixel and the first of
// the next, so a block runs only while a third pixel follows and no buffer
// is read past its last pixel. The destination's fourth samples are put back.
void vectorColumn8uAC4(uint8_t* d, int count, int weight, const int16_t* top, const int16_t* bottom)
{
    const __m128i w = columnWeights(weight);
    // This mask keeps bytes 0 to 2 and 4 to 6, which are the colour samples of two destination
    // pixels.
    const uint64_t colour = 0x00FFFFFF00FFFFFFull;
    int p = 0;
    for (; count - p >= 3; p += 2) {
        const ptrdiff_t e = ptrdiff_t(p) * 3;
        // Lanes 0 to 3 hold pixel p's three elements and p+1's first, and lanes 4 to 7 hold p+1's
        // three and p+2's first. Lanes 3 and 7 are discarded, so the layout matches two
        // four-sample destination pixels.
        const __m128i t = _mm_unpacklo_epi64(load8(top + e), load8(top + e + 3));
        const __m128i b = _mm_unpacklo_epi64(load8(bottom + e), load8(bottom + e + 3));
        const __m128i v = blend8<524288, 20>(t, b, w);
        // The low eight bytes hold the results for both pixels.
        const uint64_t bytes = uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(v, v)));
        uint8_t* out = d + ptrdiff_t(p) * 4;
        // The destination's eight bytes are read and merged, so each pixel's fourth sample is
        // written back unchanged.
        storeScalar(out, (bytes & colour) | (loadScalar<uint64_t>(out) & ~colour));
    }
    plainColumnAC4<Linear8u>(d, p, count, weight, top, bottom);
}

template <typename K, bool Flip>
void vectorColumn16AC4(typename K::Sample* d, int count, int weight, const typename K::Element* top,
                       const typename K::Element* bottom)
{
    const __m128i w = columnWeights(weight), flip = _mm_set1_epi16(Flip ? short(0x8000) : 0);
    // This is the 16-bit form of the AC4 mask: lanes 0 to 2 and 4 to 6 are colour, and lanes 3 and
    // 7 keep the destination's values.
    const __m128i colour = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
    int p = 0;
    for (; count - p >= 3; p += 2) {
        const ptrdiff_t e = ptrdiff_t(p) * 3;
        const __m128i t = _mm_xor_si128(_mm_unpacklo_epi64(load8(top + e), load8(top + e + 3)), flip);
        const __m128i b = _mm_xor_si128(_mm_unpacklo_epi64(load8(bottom + e), load8(bottom + e + 3)), flip);
        const __m128i v = _mm_xor_si128(blend8<8192, 14>(t, b, w), flip);
        typename K::Sample* out = d + ptrdiff_t(p) * 4;
        // The store covers both whole pixels, so the destination is read first and only the colour
        // lanes take new values.
        storeAny(out, _mm_or_si128(_mm_and_si128(v, colour), _mm_andnot_si128(colour, loadAny(out))));
    }
    plainColumnAC4<K>(d, p, count, weight, top, bottom);
}

} // namespace

// ---- vector group ----------------------------------------------------------

void interpolationPassLinearRow8uC1(const uint8_t* s, int n, const int32_t* o, const uint16_t* w, int16_t* b)
{
    vectorRowC1<RowVector8u>(s, n, o, w, b);
}

void interpolationPassLinearRow8uC3(const uint8_t* s, int n, int ps, const int32_t* o, const uint16_t* w,
                                    int16_t* b)
{
    vectorRowC3<RowVector8u>(s, n, ps, o, w, b);
}

void interpolationPassLinearRow8uC4(const uint8_t* s, int n, const int32_t* o, const uint16_t* w, int16_t* b)
{
    vectorRowC4<RowVector8u>(s, n, o, w, b);
}

void interpolationPassLinearColumn8u(uint8_t* d, int n, int w, const int16_t* t, const int16_t* b)
{
    vectorColumn8u(d, n, w, t, b);
}

void interpolationPassLinearColumn8uAC4(uint8_t* d, int n, int w, const int16_t* t, const int16_t* b)
{
    vectorColumn8uAC4(d, n, w, t, b);
}

void interpolationPassLinearRow16uC1(const uint16_t* s, int n, const int32_t* o, const uint16_t* w,
                                     uint16_t* b)
{
    vectorRowC1<RowVector16u>(s, n, o, w, b);
}

void interpolationPassLinearRow16uC3(const uint16_t* s, int n, int ps, const int32_t* o, const uint16_t* w,
                                     uint16_t* b)
{
    // This pass stays plain in the vector group.
    plainRow<Linear16u, 3>(s, 0, n, ps, o, w, b);
}

void interpolationPassLinearRow16uC4(const uint16_t* s, int n, const int32_t* o, const uint16_t* w,
                                     uint16_t* b)
{
    vectorRowC4<RowVector16u>(s, n, o, w, b);
}

void interpolationPassLinearColumn16u(uint16_t* d, int n, int w, const uint16_t* t, const uint16_t* b)
{
    vectorColumn16<Linear16u, true>(d, n, w, t, b);
}

void interpolationPassLinearColumn16uAC4(uint16_t* d, int n, int w, const uint16_t* t, const uint16_t* b)
{
    vectorColumn16AC4<Linear16u, true>(d, n, w, t, b);
}

void interpolationPassLinearRow16sC1(const int16_t* s, int n, const int32_t* o, const int16_t* w, int16_t* b)
{
    vectorRowC1<RowVector16s>(s, n, o, w, b);
}

void interpolationPassLinearRow16sC3(const int16_t* s, int n, int ps, const int32_t* o, const int16_t* w,
                                     int16_t* b)
{
    vectorRowC3<RowVector16s>(s, n, ps, o, w, b);
}

void interpolationPassLinearRow16sC4(const int16_t* s, int n, const int32_t* o, const int16_t* w, int16_t* b)
{
    vectorRowC4<RowVector16s>(s, n, o, w, b);
}

void interpolationPassLinearColumn16s(int16_t* d, int n, int w, const int16_t* t, const int16_t* b)
{
    vectorColumn16<Linear16s, false>(d, n, w, t, b);
}

void interpolationPassLinearColumn16sAC4(int16_t* d, int n, int w, const int16_t* t, const int16_t* b)
{
    vectorColumn16AC4<Linear16s, false>(d, n, w, t, b);
}

void interpolationPassLinearRow32fC1(const float* s, int n, const int32_t* o, const float* w, float* b)
{
    vectorRow32fC1(s, n, o, w, b);
}

void interpolationPassLinearRow32fC3(const float* s, int n, int ps, const int32_t* o, const float* w,
                                     float* b)
{
    // The three-channel float pass passes the caller's pixel step through to the plain loop.
    plainRow32f<3>(s, 0, n, ps, o, w, b);
}

void interpolationPassLinearRow32fC4(const float* s, int n, const int32_t* o, const float* w, float* b)
{
    // The right neighbour is fixed four samples on.
    plainRow32f<4>(s, 0, n, 4, o, w, b);
}

void interpolationPassLinearColumn32f(float* d, int n, const float* w, const float* t, const float* b)
{
    // The weight is read once through the pointer and then passed on by value.
    vectorColumn32f(d, n, *w, t, b);
}

void interpolationPassLinearColumn32fAC4(float* d, int n, float w, const float* t, const float* b)
{
    // As in the other column passes, 1 - w is formed once for the whole run.
    const float rest = 1.0f - w;
    for (int p = 0; p < n; ++p)
        for (int c = 0; c < 3; ++c)
            d[ptrdiff_t(p) * 4 + c] = column32f(t[ptrdiff_t(p) * 3 + c], b[ptrdiff_t(p) * 3 + c], w, rest);
}

// ---- plain group -----------------------------------------------------------

void interpolationPassLinearRow8uC1Plain(const uint8_t* s, int n, const int32_t* o, const uint16_t* w,
                                         int16_t* b)
{
    // Plain members start at pixel 0 and take the fixed neighbour step their channel layout
    // implies.
    plainRow<Linear8u, 1>(s, 0, n, 1, o, w, b);
}

void interpolationPassLinearRow8uC3Plain(const uint8_t* s, int n, int ps, const int32_t* o, const uint16_t* w,
                                         int16_t* b)
{
    plainRow<Linear8u, 3>(s, 0, n, ps, o, w, b);
}

void interpolationPassLinearRow8uC4Plain(const uint8_t* s, int n, const int32_t* o, const uint16_t* w,
                                         int16_t* b)
{
    plainRow<Linear8u, 4>(s, 0, n, 4, o, w, b);
}

void interpolationPassLinearColumn8uPlain(uint8_t* d, int n, int w, const int16_t* t, const int16_t* b)
{
    plainColumn<Linear8u>(d, 0, n, w, t, b);
}

void interpolationPassLinearColumn8uAC4Plain(uint8_t* d, int n, int w, const int16_t* t, const int16_t* b)
{
    plainColumnAC4<Linear8u>(d, 0, n, w, t, b);
}

void interpolationPassLinearRow16uC1Plain(const uint16_t* s, int n, const int32_t* o, const uint16_t* w,
                                          uint16_t* b)
{
    plainRow<Linear16u, 1>(s, 0, n, 1, o, w, b);
}

void interpolationPassLinearRow16uC4Plain(const uint16_t* s, int n, const int32_t* o, const uint16_t* w,
                                          uint16_t* b)
{
    plainRow<Linear16u, 4>(s, 0, n, 4, o, w, b);
}

void interpolationPassLinearColumn16uPlain(uint16_t* d, int n, int w, const uint16_t* t, const uint16_t* b)
{
    plainColumn<Linear16u>(d, 0, n, w, t, b);
}

void interpolationPassLinearColumn16uAC4Plain(uint16_t* d, int n, int w, const uint16_t* t, const uint16_t* b)
{
    plainColumnAC4<Linear16u>(d, 0, n, w, t, b);
}

void interpolationPassLinearRow16sC1Plain(const int16_t* s, int n, const int32_t* o, const int16_t* w,
                                          int16_t* b)
{
    plainRow<Linear16s, 1>(s, 0, n, 1, o, w, b);
}

void interpolationPassLinearRow16sC3Plain(const int16_t* s, int n, int ps, const int32_t* o, const int16_t* w,
                                          int16_t* b)
{
    plainRow<Linear16s, 3>(s, 0, n, ps, o, w, b);
}

void interpolationPassLinearRow16sC4Plain(const int16_t* s, int n, const int32_t* o, const int16_t* w,
                                          int16_t* b)
{
    plainRow<Linear16s, 4>(s, 0, n, 4, o, w, b);
}

void interpolationPassLinearColumn16sPlain(int16_t* d, int n, int w, const int16_t* t, const int16_t* b)
{
    plainColumn<Linear16s>(d, 0, n, w, t, b);
}

void interpolationPassLinearColumn16sAC4Plain(int16_t* d, int n, int w, const int16_t* t, const int16_t* b)
{
    plainColumnAC4<Linear16s>(d, 0, n, w, t, b);
}

void interpolationPassLinearRow32fC1Plain(const float* s, int n, const int32_t* o, const float* w, float* b)
{
    plainRow32f<1>(s, 0, n, 1, o, w, b);
}

void interpolationPassLinearColumn32fPlain(float* d, int n, float w, const float* t, const float* b)
{
    // Like the vector column pass, this forms rest once and uses the same column32f expression.
    const float rest = 1.0f - w;
    for (int k = 0; k < n; ++k)
        d[k] = column32f(t[k], b[k], w, rest);
}

} // namespace Primitives
