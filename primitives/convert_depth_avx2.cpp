/*
 * AVX2 bodies of the depth conversions and channel kernels: each takes a run, handles only whole
 * blocks (32 samples, 48 bytes, or 32 then 16 pixels), and returns how many it did so the caller
 * finishes the rest with 128-bit or scalar code. The 8u results all pass through packInOrder,
 * which undoes the lane-wise order of the AVX2 packs, and store8u, which either writes them
 * plainly or merges them into AC4 pixels. The store helper optionally streams. No state is shared
 * between calls; every constant is built inside the call that uses it.
 */
#include "primitives/convert_depth_avx2.h"

#include <cstring>
#include <immintrin.h>
#include <type_traits>

// Only the functions below are compiled for AVX2; the headers above are not,
// so no shared inline code can be taken for a processor without it.
#pragma GCC push_options
#pragma GCC target("avx2")

namespace Primitives {
namespace Avx2 {
namespace {

// Reinterprets the 32 bits as a float through memcpy; rounded16To8u builds its multiplier from the
// same bits that convert_depth.cpp gives kInv257.
float bitsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

__m256i loadu(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// Streaming writes the two 16-byte halves with non-temporal stores, which need d on a 16-byte
// boundary; runC1 aligns the destination before calling in and fences afterwards. Otherwise one
// unaligned 32-byte store.
void store(void* d, __m256i v, bool stream)
{
    if (stream) {
        _mm_stream_si128(static_cast<__m128i*>(d), _mm256_castsi256_si128(v));
        _mm_stream_si128(static_cast<__m128i*>(d) + 1, _mm256_extracti128_si256(v, 1));
    } else {
        _mm256_storeu_si256(static_cast<__m256i*>(d), v);
    }
}

// 32 bytes of results to 8u: plain, or merged into AC4 pixels.
void store8u(uint8_t* d, __m256i v, bool keepFourth)
{
    // Read-modify-write: in each 32-bit pixel, bytes 0 to 2 come from v and byte 3 keeps what d
    // held. This path never streams, as the old bytes must be read.
    if (keepFourth) {
        const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
        v = _mm256_or_si256(_mm256_and_si256(v, colour), _mm256_andnot_si256(colour, loadu(d)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v);
}

// Four registers of eight 32-bit values, in order, to 32 saturated bytes.
__m256i packInOrder(__m256i a, __m256i b, __m256i c, __m256i d)
{
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
    // The packs work inside each 128-bit lane, leaving dwords a0-3, b0-3, c0-3, d0-3 in the low
    // lane and a4-7, b4-7, c4-7, d4-7 in the high lane; picking 0, 4, 1, 5, 2, 6, 3, 7 restores
    // source order.
    return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Runs of 32 samples to 8u, each converted eight at a time to 32-bit values.
template <typename T, typename Convert8>
uint32_t bytesFrom32(const T* s, uint8_t* d, uint32_t n, bool keepFourth, Convert8 convert)
{
    uint32_t done = 0;
    // done never exceeds n, so the unsigned n - done cannot wrap; the result is a multiple of 32.
    for (; n - done >= 32; done += 32)
        store8u(d + done,
                packInOrder(convert(s + done), convert(s + done + 8), convert(s + done + 16),
                            convert(s + done + 24)),
                keepFourth);
    return done;
}

} // namespace

uint32_t scaled32fTo8u(const float* s, uint8_t* d, uint32_t n, const ClampScale32f& p, bool keepFourth)
{
    const __m256 lower = _mm256_set1_ps(p.lowerBound), upper = _mm256_set1_ps(p.upperBound);
    const __m256 offset = _mm256_set1_ps(p.offset), scale = _mm256_set1_ps(p.scale);
    const __m256 top = _mm256_set1_ps(255.0f);
    auto convert = [&](const float* q) {
        // Same order as Scaled32fTo8u::map (min, max, scale, then cap with 255 first), so NaN and
        // large samples follow the rule described there; the conversion rounds in the current
        // mode.
        __m256 v = _mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(q), upper), lower);
        v = _mm256_add_ps(_mm256_mul_ps(v, scale), offset);
        return _mm256_cvtps_epi32(_mm256_min_ps(top, v));
    };
    return bytesFrom32(s, d, n, keepFourth, convert);
}

uint32_t rounded32sTo8u(const int32_t* s, uint8_t* d, uint32_t n, const Rounded32sSteps& steps, bool keepFourth)
{
    const __m256i upper = _mm256_set1_epi32(steps.upper), offset = _mm256_set1_epi32(int32_t(steps.offset));
    const __m256i zero = _mm256_setzero_si256(), after = _mm256_set1_epi8(steps.lessOneAfter ? 1 : 0);
    // Bytes 0 to 2 of every lane take the lane's top byte, byte 3 is cleared.
    const __m256i topByte = _mm256_setr_epi8(3, 3, 3, -1, 7, 7, 7, -1, 11, 11, 11, -1, 15, 15, 15, -1, 3, 3, 3, -1, 7,
                                             7, 7, -1, 11, 11, 11, -1, 15, 15, 15, -1);
    auto quotients = [&](const int32_t* q, auto above0) {
        const __m256i v = loadu(q);
        // Clamping at steps.upper keeps the offset sum within 32 unsigned bits; larger samples
        // give 255 anyway.
        __m256i w = _mm256_add_epi32(_mm256_min_epi32(v, upper), offset);
        // above0 is std::true_type or std::false_type, fixed per instantiation of run; cmpgt gives
        // -1 in lanes where v > 0, taking one from w for the toward-zero case.
        if (above0)
            w = _mm256_add_epi32(w, _mm256_cmpgt_epi32(v, zero));
        // With t the top byte of w, w / 16843009 rounded down is t, less one
        // when the low three bytes are below t * 65793 (t in each of them):
        // the top byte of w - t * 65793.
        return _mm256_srli_epi32(_mm256_sub_epi32(w, _mm256_shuffle_epi8(w, topByte)), 24);
    };
    auto run = [&](auto above0) {
        uint32_t done = 0;
        for (; n - done >= 32; done += 32) {
            const __m256i bytes = packInOrder(quotients(s + done, above0), quotients(s + done + 8, above0),
                                              quotients(s + done + 16, above0), quotients(s + done + 24, above0));
            // steps.lessOneAfter makes after 1, and the unsigned saturating subtract then gives
            // one less than the up result while leaving 0 at 0.
            store8u(d + done, _mm256_subs_epu8(bytes, after), keepFourth);
        }
        return done;
    };
    // Picking the instantiation here keeps the above0 choice out of the loop.
    return steps.lessOneAbove0 ? run(std::true_type()) : run(std::false_type());
}

uint32_t rounded16To8u(const uint16_t* s, uint8_t* d, uint32_t n, bool flip, bool keepFourth)
{
    const __m256 k = _mm256_set1_ps(bitsFloat(0x3B7F00FFu));
    const __m128i flipBits = _mm_set1_epi16(flip ? short(0x8000) : 0);
    auto convert = [&](const uint16_t* q) {
        // flip moves 16s samples into 0..65535; each call zero-extends eight samples, converts
        // them to float, scales them and rounds in the current rounding mode.
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), flipBits);
        return _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(v)), k));
    };
    return bytesFrom32(s, d, n, keepFourth, convert);
}

uint32_t integer32sTo8u(const int32_t* s, uint8_t* d, uint32_t n, bool keepFourth)
{
    auto narrow = [&](const int32_t* q) {
        const __m256i v = loadu(q);
        // Same narrowing as Int32To8u: v = 0x7FFFFFFF gives v >> 8 = 0x7FFFFF, a difference of
        // 0x7F800000, shifted to 127, then 255 after the xor with 0x80 below; v = 0 gives 128.
        return _mm256_srai_epi32(_mm256_sub_epi32(v, _mm256_srai_epi32(v, 8)), 24);
    };
    const __m256i top = _mm256_set1_epi8(char(0x80));
    uint32_t done = 0;
    for (; n - done >= 32; done += 32) {
        // The narrowed values lie in -128..127, so the signed packs lose nothing.
        const __m256i ab = _mm256_packs_epi32(narrow(s + done), narrow(s + done + 8));
        const __m256i cd = _mm256_packs_epi32(narrow(s + done + 16), narrow(s + done + 24));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packs_epi16(ab, cd),
                                                          _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
        store8u(d + done, _mm256_xor_si256(bytes, top), keepFourth);
    }
    return done;
}

uint32_t integer16To8u(const uint16_t* s, uint8_t* d, uint32_t n, bool flip, bool keepFourth, bool stream)
{
    const __m256i flipBits = _mm256_set1_epi16(flip ? short(0x8000) : 0);
    auto narrow = [&](const uint16_t* q) {
        // The caller sets flip for unsigned samples: 0xFFFF becomes 0x7FFF, minus 0x7F is 0x7F80,
        // shifted 127, flipped 255.
        const __m256i v = _mm256_xor_si256(loadu(q), flipBits);
        return _mm256_srai_epi16(_mm256_sub_epi16(v, _mm256_srai_epi16(v, 8)), 8);
    };
    const __m256i top = _mm256_set1_epi8(char(0x80));
    uint32_t done = 0;
    for (; n - done >= 32; done += 32) {
        // packs_epi16 interleaves its two inputs by lane; qword order 0, 2, 1, 3 (0xD8) restores
        // source order.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(narrow(s + done), narrow(s + done + 16)),
                                                       0xD8);
        const __m256i v = _mm256_xor_si256(bytes, top);
        // AC4 stores merge and never stream; plain runs stream when asked.
        if (keepFourth)
            store8u(d + done, v, true);
        else
            store(d + done, v, stream);
    }
    return done;
}

uint32_t scaled8uTo32f(const uint8_t* s, float* d, uint32_t n, const float* so, bool stream)
{
    // Lane by lane, as the 128-bit blocks use the four copies of each value.
    const __m256 offset = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(so));
    const __m256 scale = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(so + 4));
    uint32_t done = 0;
    for (; n - done >= 32; done += 32)
        for (int j = 0; j < 32; j += 8) {
            // Eight bytes at a time, zero-extended to 32 bits, then value times scale plus offset.
            const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + done + j)));
            const __m256 f = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(v), scale), offset);
            store(d + done + j, _mm256_castps_si256(f), stream);
        }
    return done;
}

uint32_t widen8uTo32(const uint8_t* s, uint32_t* d, uint32_t n, bool stream)
{
    const __m256i top = _mm256_set1_epi32(int(0x80000000u));
    uint32_t done = 0;
    for (; n - done >= 32; done += 32)
        for (int j = 0; j < 32; j += 8) {
            __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + done + j)));
            // The two shift-ors put the byte in all four bytes, x * 16843009, and the xor flips
            // the top bit: 0x12 gives 0x92121212, as Widen8uTo32s::single does.
            v = _mm256_or_si256(v, _mm256_slli_epi32(v, 8));
            v = _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
            store(d + done + j, _mm256_xor_si256(v, top), stream);
        }
    return done;
}

uint32_t widen8uTo16(const uint8_t* s, uint16_t* d, uint32_t n, uint16_t flip, bool stream)
{
    const __m256i flipBits = _mm256_set1_epi16(short(flip));
    uint32_t done = 0;
    for (; n - done >= 32; done += 32)
        for (int j = 0; j < 32; j += 16) {
            const __m256i v =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + done + j)));
            // v | v << 8 is x * 257 in each 16-bit element; flip is 0x8000 for 16s results.
            store(d + done + j, _mm256_xor_si256(_mm256_or_si256(v, _mm256_slli_epi16(v, 8)), flipBits), stream);
        }
    return done;
}

uint32_t reverseChannels8uC3InPlace(uint8_t* image, uint32_t n)
{
    // Byte i of a pixel row takes byte i + 2, i or i - 2 (by i mod 3); in 48
    // bytes, three take theirs from the neighbouring register.
    const __m128i z = _mm_set1_epi8(-128); // a lane of zeros
    const __m128i inA = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, -128);
    // An index with its top bit set makes pshufb write 0, so z shuffles to all zeros and each
    // from-mask inserts the one index it moves: here byte 15 of the block, with 15 mod 3 = 0,
    // takes byte 17, which is byte 1 of b.
    const __m128i fromBToA = _mm_insert_epi8(z, 1, 15);
    const __m128i inB = _mm_setr_epi8(0, -128, 4, 3, 2, 7, 6, 5, 10, 9, 8, 13, 12, 11, -128, 15);
    const __m128i fromAToB = _mm_insert_epi8(z, 15, 1);
    const __m128i fromCToB = _mm_insert_epi8(z, 0, 14);
    const __m128i inC = _mm_setr_epi8(-128, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13);
    const __m128i fromBToC = _mm_insert_epi8(z, 14, 0);
    uint32_t done = 0;
    for (; n - done >= 48; done += 48) {
        __m128i* p = reinterpret_cast<__m128i*>(image + done);
        // All three registers are loaded before any store, because the stores overwrite bytes that
        // the neighbouring shuffles read.
        const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1), c = _mm_loadu_si128(p + 2);
        _mm_storeu_si128(p, _mm_or_si128(_mm_shuffle_epi8(a, inA), _mm_shuffle_epi8(b, fromBToA)));
        _mm_storeu_si128(p + 1,
                         _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, inB), _mm_shuffle_epi8(a, fromAToB)),
                                      _mm_shuffle_epi8(c, fromCToB)));
        _mm_storeu_si128(p + 2, _mm_or_si128(_mm_shuffle_epi8(c, inC), _mm_shuffle_epi8(b, fromBToC)));
    }
    // done is a multiple of 48, hence of 3, so the caller's scalar loop starts on a pixel
    // boundary.
    return done;
}

int32_t replicate8uC1ToC3(const uint8_t* s, uint8_t* d, int32_t width)
{
    // Byte b of 32 pixels' 96 output bytes is pixel b / 3; each 32-byte store
    // takes its pixels from one register of 16 (the first and the last
    // stores) or from both lanes of the 32 loaded (the middle one).
    const __m256i toFirst = _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7,
                                             7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m256i toMiddle = _mm256_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15,
                                              0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m256i toLast = _mm256_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11,
                                            12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    int32_t x = 0;
    // A width below 16, including a negative one, skips both blocks and returns 0.
    for (; width - x >= 32; x += 32, d += 96) {
        const __m256i v = loadu(s + x);
        __m256i* out = reinterpret_cast<__m256i*>(d);
        // pshufb indexes within each 128-bit lane, so 0x44 copies pixels 0 to 15 into both lanes
        // for the first 32 bytes and 0xEE copies pixels 16 to 31 for the last; the middle store
        // reads pixels 10 to 15 from the low lane and 16 to 21 from the high lane.
        _mm256_storeu_si256(out, _mm256_shuffle_epi8(_mm256_permute4x64_epi64(v, 0x44), toFirst));
        _mm256_storeu_si256(out + 1, _mm256_shuffle_epi8(v, toMiddle));
        _mm256_storeu_si256(out + 2, _mm256_shuffle_epi8(_mm256_permute4x64_epi64(v, 0xEE), toLast));
    }
    // Then at most one block of 16 pixels.
    const __m128i last = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    if (width - x >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        x += 16;
        // The broadcast gives toFirst the lane layout it expects: 32 bytes covering pixels 0 to
        // 10, then 16 more from pixels 10 to 15, 48 bytes in all.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                            _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(v), toFirst));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_shuffle_epi8(v, last));
    }
    // x counts the pixels done; the caller replicates the rest.
    return x;
}

} // namespace Avx2
} // namespace Primitives

#pragma GCC pop_options
