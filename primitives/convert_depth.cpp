#include "primitives/convert_depth.h"

#include "primitives/convert_depth_avx2.h"
#include "primitives/cpu_feature.h"
#include "primitives/simd.h"

#include <type_traits>

namespace Primitives {
namespace {

using namespace Simd;

// 1/257, 1/16843009 and 2^31/16843009 as the conversions use them.
const float kInv257 = [] {
    const uint32_t bits = 0x3B7F00FFu;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}();
const double kInv16843009 = [] {
    const uint64_t bits = 0x3E6FE000001FE000ull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}();
const double kHalfRange16843009 = [] {
    const uint64_t bits = 0x405FE000001FE000ull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}();

uint8_t saturate8(int v)
{
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

__m128i packToBytes(__m128i a, __m128i b, __m128i c, __m128i d)
{
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

// Each converter turns kBlock samples into kOut registers of results and a
// single sample into one result; the drivers below walk the runs.

struct Int32To8u
{
    using Source = int32_t;
    using Result = uint8_t;
    static constexpr uint32_t kBlock = 16;
    static constexpr int kOut = 1;
    static __m128i narrow(__m128i v) { return _mm_srai_epi32(_mm_sub_epi32(v, _mm_srai_epi32(v, 8)), 24); }
    void block(const int32_t* s, __m128i* out) const
    {
        const __m128i a = _mm_packs_epi32(narrow(loadAny(s)), narrow(loadAny(s + 4)));
        const __m128i b = _mm_packs_epi32(narrow(loadAny(s + 8)), narrow(loadAny(s + 12)));
        out[0] = _mm_xor_si128(_mm_packs_epi16(a, b), _mm_set1_epi8(char(0x80)));
    }
    uint8_t single(int32_t s) const { return uint8_t(((s - (s >> 8)) >> 24) + 128); }
    uint32_t avx2(const int32_t* s, uint8_t* d, uint32_t n, int, bool keepFourth) const
    {
        uint32_t done = 0;
        if (Cpuid::hasFastAvx512Narrowing())
            done = Avx512::integer32sTo8u(s, d, n, keepFourth);
        return done + Avx2::integer32sTo8u(s + done, d + done, n - done, keepFourth);
    }
};

// 16-bit samples; unsigned ones are moved into the signed range first.
template <typename S>
struct Int16To8u
{
    using Source = S;
    using Result = uint8_t;
    static constexpr uint32_t kBlock = 16;
    static constexpr int kOut = 1;
    static constexpr bool kFlip = std::is_unsigned<S>::value;
    static __m128i narrow(__m128i v)
    {
        if (kFlip)
            v = _mm_xor_si128(v, _mm_set1_epi16(short(0x8000)));
        return _mm_srai_epi16(_mm_sub_epi16(v, _mm_srai_epi16(v, 8)), 8);
    }
    void block(const S* s, __m128i* out) const
    {
        out[0] = _mm_xor_si128(_mm_packs_epi16(narrow(loadAny(s)), narrow(loadAny(s + 8))),
                               _mm_set1_epi8(char(0x80)));
    }
    uint8_t single(S x) const
    {
        const int16_t t = int16_t(kFlip ? uint16_t(x ^ 0x8000u) : uint16_t(x));
        return uint8_t(int16_t(int16_t(t - (t >> 8)) >> 8) + 128);
    }
    uint32_t avx2(const S* s, uint8_t* d, uint32_t n, int streaming, bool keepFourth) const
    {
        return Avx2::integer16To8u(reinterpret_cast<const uint16_t*>(s), d, n, kFlip, keepFourth, streaming != 0);
    }
};

template <typename S>
struct Rounded16To8u
{
    using Source = S;
    using Result = uint8_t;
    static constexpr uint32_t kBlock = 16;
    static constexpr int kOut = 1;
    static constexpr bool kFlip = std::is_signed<S>::value;
    __m128 k = _mm_set1_ps(kInv257);
    __m128i scaled(__m128i v) const
    {
        if (kFlip)
            v = _mm_xor_si128(v, _mm_set1_epi16(short(0x8000)));
        const __m128i zero = _mm_setzero_si128();
        const __m128 lo = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)), k);
        const __m128 hi = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero)), k);
        return _mm_packs_epi32(_mm_cvtps_epi32(lo), _mm_cvtps_epi32(hi));
    }
    void block(const S* s, __m128i* out) const { out[0] = _mm_packus_epi16(scaled(loadAny(s)), scaled(loadAny(s + 8))); }
    uint8_t single(S x) const
    {
        const uint16_t u = kFlip ? uint16_t(uint16_t(x) ^ 0x8000u) : uint16_t(x);
        return saturate8(_mm_cvtss_si32(_mm_mul_ss(_mm_cvtsi32_ss(_mm_setzero_ps(), u), k)));
    }
    uint32_t avx2(const S* s, uint8_t* d, uint32_t n, int, bool keepFourth) const
    {
        return Avx2::rounded16To8u(reinterpret_cast<const uint16_t*>(s), d, n, kFlip, keepFourth);
    }
};

// The integer form of the rounded 32s conversion for the rounding mode in
// `mxcsr`. Let x = (s + 2^31) / 16843009 and q(v) be v / 16843009 rounded
// down. Where x is not whole it lies at least 1/16843009 from every whole
// and every half number (16843009 is odd), far beyond the error of the
// double-precision steps, so the result is x rounded in the mode. At the 256
// whole values x = j the rounded product and sum can fall just below j:
// rounding down then gives j - 1 for every j >= 1, toward zero for every
// s > 0; the other cases give j. So the modes give: to nearest
// q(s + 2^31 + 8421504); up q(s + 2^31 + 16843008); down one less than up,
// never below 0; toward zero q(s + 2^31 - 1) where s > 0, q(s + 2^31)
// elsewhere. The clamps keep the sums in 32 bits where the result is 255
// anyway. Checked against the double-precision steps for all 2^32 samples
// in each mode.
Rounded32sSteps rounded32sSteps(uint32_t mxcsr)
{
    switch (mxcsr & 0x6000u) {
    case 0x2000u: // down
        return {0x7EFEFEFF, 0x81010100u, false, true};
    case 0x4000u: // up
        return {0x7EFEFEFF, 0x81010100u, false, false};
    case 0x6000u: // toward zero
        return {INT32_MAX, 0x80000000u, true, false};
    default: // to nearest
        return {0x7F7F7F7F, 0x80808080u, false, false};
    }
}

struct Rounded32To8u
{
    using Source = int32_t;
    using Result = uint8_t;
    static constexpr uint32_t kBlock = 16;
    static constexpr int kOut = 1;
    __m128d k = _mm_set1_pd(kInv16843009);
    __m128d offset = _mm_set1_pd(kHalfRange16843009);
    __m128i scaled(__m128i v) const
    {
        const __m128d lo = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(v), k), offset);
        const __m128d hi = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(v, v)), k), offset);
        return _mm_unpacklo_epi64(_mm_cvtpd_epi32(lo), _mm_cvtpd_epi32(hi));
    }
    void block(const int32_t* s, __m128i* out) const
    {
        out[0] = packToBytes(scaled(loadAny(s)), scaled(loadAny(s + 4)), scaled(loadAny(s + 8)),
                             scaled(loadAny(s + 12)));
    }
    uint8_t single(int32_t x) const
    {
        const __m128d v = _mm_add_sd(_mm_mul_sd(_mm_cvtsi32_sd(_mm_setzero_pd(), x), k), offset);
        return saturate8(_mm_cvtsd_si32(v));
    }
    uint32_t avx2(const int32_t* s, uint8_t* d, uint32_t n, int, bool keepFourth) const
    {
        const Rounded32sSteps steps = rounded32sSteps(_mm_getcsr());
        uint32_t done = 0;
        if (Cpuid::hasAvx512Bw())
            done = Avx512::rounded32sTo8u(s, d, n, steps, keepFourth);
        return done + Avx2::rounded32sTo8u(s + done, d + done, n - done, steps, keepFourth);
    }
};

struct Scaled32fTo8u
{
    using Source = float;
    using Result = uint8_t;
    static constexpr uint32_t kBlock = 16;
    static constexpr int kOut = 1;
    explicit Scaled32fTo8u(const ClampScale32f& p)
        : params(p), lower(_mm_set1_ps(p.lowerBound)), upper(_mm_set1_ps(p.upperBound)), offset(_mm_set1_ps(p.offset)),
          scale(_mm_set1_ps(p.scale))
    {
    }
    ClampScale32f params;
    __m128 lower, upper, offset, scale;
    __m128 top = _mm_set1_ps(255.0f);
    // min then max with the vector unit's NaN rule (a NaN sample gives the
    // upper bound), then scale. The last minimum, with 255 first, caps large
    // values before converting, which would otherwise give 0x80000000 and
    // saturate to 0; a NaN (from NaN parameters) passes through it and
    // converts to that value, so it saturates to 0, as do large negatives.
    template <typename Min, typename Max, typename Mul, typename Add>
    __m128 map(__m128 x, Min min, Max max, Mul mul, Add add) const
    {
        __m128 v = max(min(x, upper), lower);
        v = add(mul(v, scale), offset);
        return min(top, v);
    }
    __m128i scaled(const float* s) const
    {
        // The intrinsics are always-inline and have no address of their own
        // (an unoptimised build would not link), so they are passed wrapped.
        return _mm_cvtps_epi32(map(
            _mm_loadu_ps(s), [](__m128 a, __m128 b) { return _mm_min_ps(a, b); },
            [](__m128 a, __m128 b) { return _mm_max_ps(a, b); },
            [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); },
            [](__m128 a, __m128 b) { return _mm_add_ps(a, b); }));
    }
    void block(const float* s, __m128i* out) const
    {
        out[0] = packToBytes(scaled(s), scaled(s + 4), scaled(s + 8), scaled(s + 12));
    }
    uint8_t single(float x) const
    {
        return saturate8(_mm_cvtss_si32(map(
            _mm_set_ss(x), [](__m128 a, __m128 b) { return _mm_min_ss(a, b); },
            [](__m128 a, __m128 b) { return _mm_max_ss(a, b); },
            [](__m128 a, __m128 b) { return _mm_mul_ss(a, b); },
            [](__m128 a, __m128 b) { return _mm_add_ss(a, b); })));
    }
    uint32_t avx2(const float* s, uint8_t* d, uint32_t n, int, bool keepFourth) const
    {
        uint32_t done = 0;
        if (Cpuid::hasAvx512Bw())
            done = Avx512::scaled32fTo8u(s, d, n, params, keepFourth);
        return done + Avx2::scaled32fTo8u(s + done, d + done, n - done, params, keepFourth);
    }
};

struct Scaled8uTo32f
{
    using Source = uint8_t;
    using Result = float;
    static constexpr uint32_t kBlock = 16;
    static constexpr int kOut = 4;
    explicit Scaled8uTo32f(const float* so) : scaleOffset(so), offset(_mm_loadu_ps(so)), scale(_mm_loadu_ps(so + 4)) {}
    const float* scaleOffset;
    __m128 offset, scale;
    void block(const uint8_t* s, __m128i* out) const
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i v = loadAny(s);
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        const __m128i words[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                                  _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
        for (int j = 0; j < 4; ++j)
            out[j] = _mm_castps_si128(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(words[j]), scale), offset));
    }
    float single(uint8_t x) const
    {
        return _mm_cvtss_f32(_mm_add_ss(_mm_mul_ss(_mm_cvtsi32_ss(_mm_setzero_ps(), x), scale), offset));
    }
    uint32_t avx2(const uint8_t* s, float* d, uint32_t n, int streaming, bool) const
    {
        return Avx2::scaled8uTo32f(s, d, n, scaleOffset, streaming != 0);
    }
};

// x * 257 (the byte in both bytes), top bit flipped for 16s.
template <typename R>
struct Widen8uTo16
{
    using Source = uint8_t;
    using Result = R;
    static constexpr uint32_t kBlock = 16;
    static constexpr int kOut = 2;
    static constexpr uint16_t kFlip = std::is_signed<R>::value ? 0x8000 : 0;
    void block(const uint8_t* s, __m128i* out) const
    {
        const __m128i v = loadAny(s), flip = _mm_set1_epi16(short(kFlip));
        out[0] = _mm_xor_si128(_mm_unpacklo_epi8(v, v), flip);
        out[1] = _mm_xor_si128(_mm_unpackhi_epi8(v, v), flip);
    }
    R single(uint8_t x) const { return R(uint16_t(x * 257u) ^ kFlip); }
    uint32_t avx2(const uint8_t* s, R* d, uint32_t n, int streaming, bool) const
    {
        return Avx2::widen8uTo16(s, reinterpret_cast<uint16_t*>(d), n, kFlip, streaming != 0);
    }
};

struct Widen8uTo32s
{
    using Source = uint8_t;
    using Result = int32_t;
    static constexpr uint32_t kBlock = 16;
    static constexpr int kOut = 4;
    void block(const uint8_t* s, __m128i* out) const
    {
        const __m128i v = loadAny(s), flip = _mm_set1_epi32(int(0x80000000u));
        const __m128i lo = _mm_unpacklo_epi8(v, v), hi = _mm_unpackhi_epi8(v, v);
        out[0] = _mm_xor_si128(_mm_unpacklo_epi16(lo, lo), flip);
        out[1] = _mm_xor_si128(_mm_unpackhi_epi16(lo, lo), flip);
        out[2] = _mm_xor_si128(_mm_unpacklo_epi16(hi, hi), flip);
        out[3] = _mm_xor_si128(_mm_unpackhi_epi16(hi, hi), flip);
    }
    int32_t single(uint8_t x) const { return int32_t((x * 16843009u) ^ 0x80000000u); }
    uint32_t avx2(const uint8_t* s, int32_t* d, uint32_t n, int streaming, bool) const
    {
        return Avx2::widen8uTo32(s, reinterpret_cast<uint32_t*>(d), n, streaming != 0);
    }
};

// One-channel run: single samples until the destination is 16-byte aligned
// (through the whole run when it never can be), blocks, single samples.
template <typename C>
void runC1(const C& conv, const typename C::Source* s, typename C::Result* d, uint32_t n, int streaming)
{
    using Source = typename C::Source;
    using Result = typename C::Result;
    // Pointers may be misaligned for their element type, so single samples
    // move through memcpy (the same plain moves once compiled).
    auto one = [&] { storeScalar<Result>(d++, conv.single(loadScalar<Source>(s++))); };
    while (n != 0 && !aligned16(d)) {
        one();
        --n;
    }
    if (n >= 32 && Cpuid::hasAvx2()) {
        const uint32_t done = conv.avx2(s, d, n, streaming, false);
        s += done;
        d += done;
        n -= done;
        if (streaming)
            _mm_sfence();
        streaming = 0; // what is left is less than one wide block
    }
    if (n >= C::kBlock) {
        __m128i out[C::kOut];
        if (streaming) {
            for (; n >= C::kBlock; n -= C::kBlock, s += C::kBlock, d += C::kBlock) {
                conv.block(s, out);
                for (int j = 0; j < C::kOut; ++j)
                    storeStream(d + j * 16 / int(sizeof(*d)), out[j]);
            }
            _mm_sfence();
        } else {
            for (; n >= C::kBlock; n -= C::kBlock, s += C::kBlock, d += C::kBlock) {
                conv.block(s, out);
                for (int j = 0; j < C::kOut; ++j)
                    storeAligned(d + j * 16 / int(sizeof(*d)), out[j]);
            }
        }
    }
    for (; n != 0; --n)
        one();
}

// AC4 run to 8u pixels: blocks of four pixels at any alignment, each merged
// with the destination's fourth bytes, then single pixels.
template <typename C>
void runAC4(const C& conv, const typename C::Source* s, uint8_t* d, uint32_t n)
{
    static_assert(C::kBlock == 16 && C::kOut == 1, "four 8u pixels a block");
    if (n >= 32 && Cpuid::hasAvx2()) {
        const uint32_t done = conv.avx2(s, d, n, 0, true);
        s += done;
        d += done;
        n -= done;
    }
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    __m128i out[1];
    for (; n >= 16; n -= 16, s += 16, d += 16) {
        conv.block(s, out);
        storeAny(d, _mm_or_si128(_mm_and_si128(out[0], colour), _mm_andnot_si128(colour, loadAny(d))));
    }
    for (; n >= 4; n -= 4, s += 4, d += 4)
        for (int c = 0; c < 3; ++c)
            d[c] = conv.single(loadScalar<typename C::Source>(s + c));
}

} // namespace

void convertDepth32sTo8u(const int32_t* s, uint8_t* d, uint32_t n) { runC1(Int32To8u(), s, d, n, 0); }
void convertDepth16sTo8u(const int16_t* s, uint8_t* d, uint32_t n, int f) { runC1(Int16To8u<int16_t>(), s, d, n, f); }
void convertDepth16uTo8u(const uint16_t* s, uint8_t* d, uint32_t n, int f) { runC1(Int16To8u<uint16_t>(), s, d, n, f); }
void convertDepth32sTo8uAC4(const int32_t* s, uint8_t* d, uint32_t n) { runAC4(Int32To8u(), s, d, n); }
void convertDepth16sTo8uAC4(const int16_t* s, uint8_t* d, uint32_t n) { runAC4(Int16To8u<int16_t>(), s, d, n); }
void convertDepth16uTo8uAC4(const uint16_t* s, uint8_t* d, uint32_t n) { runAC4(Int16To8u<uint16_t>(), s, d, n); }
void convertDepthRounded16uTo8uAC4(const uint16_t* s, uint8_t* d, uint32_t n) { runAC4(Rounded16To8u<uint16_t>(), s, d, n); }
void convertDepthRounded16sTo8uAC4(const int16_t* s, uint8_t* d, uint32_t n) { runAC4(Rounded16To8u<int16_t>(), s, d, n); }
void convertDepthRounded32sTo8uAC4(const int32_t* s, uint8_t* d, uint32_t n) { runAC4(Rounded32To8u(), s, d, n); }

void convertDepthScaled32fTo8uAC4(const float* s, uint8_t* d, uint32_t n, const ClampScale32f* p)
{
    runAC4(Scaled32fTo8u(*p), s, d, n);
}

void convertDepthRounded16uTo8u(const uint16_t* s, uint8_t* d, uint32_t n) { runC1(Rounded16To8u<uint16_t>(), s, d, n, 0); }
void convertDepthRounded16sTo8u(const int16_t* s, uint8_t* d, uint32_t n) { runC1(Rounded16To8u<int16_t>(), s, d, n, 0); }
void convertDepthRounded32sTo8u(const int32_t* s, uint8_t* d, uint32_t n) { runC1(Rounded32To8u(), s, d, n, 0); }

void convertDepthScaled32fTo8u(const float* s, uint8_t* d, uint32_t n, const ClampScale32f* p)
{
    runC1(Scaled32fTo8u(*p), s, d, n, 0);
}

void convertDepthScaled8uTo32f(const uint8_t* s, float* d, uint32_t n, const float* so, int f)
{
    runC1(Scaled8uTo32f(so), s, d, n, f);
}

void convertDepth8uTo32s(const uint8_t* s, int32_t* d, uint32_t n, int f) { runC1(Widen8uTo32s(), s, d, n, f); }
void convertDepth8uTo16s(const uint8_t* s, int16_t* d, uint32_t n, int f) { runC1(Widen8uTo16<int16_t>(), s, d, n, f); }
void convertDepth8uTo16u(const uint8_t* s, uint16_t* d, uint32_t n, int f) { runC1(Widen8uTo16<uint16_t>(), s, d, n, f); }

void reverseChannels8uAC4(const uint8_t* s, uint8_t* d, uint32_t n)
{
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    for (; n >= 16; n -= 16, s += 16, d += 16) {
        __m128i v = loadAny(s);
        // Reverse the bytes of every pixel, then move them down one byte.
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        v = _mm_srli_epi32(v, 8);
        storeAny(d, _mm_or_si128(v, _mm_and_si128(loadAny(d), alpha)));
    }
    for (; n >= 4; n -= 4, s += 4, d += 4) {
        const uint8_t b0 = s[0], b2 = s[2];
        d[0] = b2;
        d[1] = s[1];
        d[2] = b0;
    }
}

void mergeChannels8uAC4(const uint8_t* first, const uint8_t* second, const uint8_t* third, uint8_t* d, uint32_t n)
{
    const __m128i low = _mm_set1_epi32(0xFF), alpha = _mm_set1_epi32(int(0xFF000000u));
    // A 16-byte load at pixel i reaches three bytes into pixel i + 4, so
    // blocks run only while that pixel exists: no source is read past its end.
    for (; n >= 20; n -= 16, first += 16, second += 16, third += 16, d += 16) {
        const __m128i a = _mm_and_si128(loadAny(first), low);
        const __m128i b = _mm_slli_epi32(_mm_and_si128(loadAny(second), low), 8);
        const __m128i c = _mm_slli_epi32(_mm_and_si128(loadAny(third), low), 16);
        storeAny(d, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, _mm_and_si128(loadAny(d), alpha))));
    }
    for (; n >= 4; n -= 4, first += 4, second += 4, third += 4, d += 4) {
        d[0] = *first;
        d[1] = *second;
        d[2] = *third;
    }
}

void reverseChannels8uC3InPlace(uint8_t* image, uint32_t n)
{
    if (n >= 48 && Cpuid::hasAvx2()) {
        const uint32_t done = Avx2::reverseChannels8uC3InPlace(image, n);
        image += done;
        n -= done;
    }
    for (; n >= 3; n -= 3, image += 3) {
        const uint8_t b0 = image[0];
        image[0] = image[2];
        image[2] = b0;
    }
}

void mergeChannels8uC3(const uint8_t* first, const uint8_t* second, const uint8_t* third, uint8_t* d, uint32_t n)
{
    for (; n >= 3; n -= 3, first += 3, second += 3, third += 3, d += 3) {
        d[0] = *first;
        d[1] = *second;
        d[2] = *third;
    }
}

} // namespace Primitives
