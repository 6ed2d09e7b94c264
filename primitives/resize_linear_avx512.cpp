#include "primitives/resize_linear_avx2.h"
#include "primitives/simd.h"

// GCC 12's own AVX-512 intrinsics leave a register undefined on purpose and
// then warn about it at every expansion; the warning says nothing about us.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <cstddef>
#include <immintrin.h>

// Only the functions below are compiled for AVX-512 (see convert_depth_avx2.cpp).
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi")

namespace Primitives {
namespace Avx512 {
namespace {

__m512i load(const void* p)
{
    return _mm512_loadu_si512(p);
}

// 64 L + ((128 (R - L) wR + 16384) >> 15) of 32 16-bit samples.
__m512i windowValues(__m512i left, __m512i right, __m512i rightWeights)
{
    const __m512i difference = _mm512_slli_epi16(_mm512_sub_epi16(right, left), 7);
    return _mm512_add_epi16(_mm512_slli_epi16(left, 6), _mm512_mulhrs_epi16(difference, rightWeights));
}

// 32 16-bit (top, bottom) blends of the 8u column pass, rounded and shifted,
// in sample order (unpack and pack both work within 128-bit lanes).
__m512i blend(__m512i t, __m512i b, __m512i w)
{
    const __m512i round = _mm512_set1_epi32(524288);
    const __m512i lo =
        _mm512_srai_epi32(_mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(t, b), w), round), 20);
    const __m512i hi =
        _mm512_srai_epi32(_mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(t, b), w), round), 20);
    return _mm512_packs_epi32(lo, hi);
}

// Byte places 0, 2, 4, .. 126: the low bytes of 16-bit lanes of two vectors.
struct LowBytes
{
    alignas(64) uint8_t index[64];
    constexpr LowBytes() : index()
    {
        for (int k = 0; k < 64; ++k)
            index[k] = uint8_t(2 * k);
    }
};

// The low `n` (0 to 64) bits set.
__mmask64 lowBits(int n)
{
    return n >= 64 ? ~__mmask64(0) : n <= 0 ? __mmask64(0) : (__mmask64(1) << n) - 1;
}

// Packed pixels of one, three or four channels: destination byte k of a step
// is channel c = k % channels of its pixel, from source bytes 2k - c and
// 2k - c + channels of each row (channel c of the pixel pair). For three and
// four channels the first table puts those two bytes side by side for bytes
// 0 to 31, the second for 32 to 63, both indexing the 128 bytes of two loads;
// one channel finds them side by side in each load already. Three channels
// fill 63 bytes a step (21 pixels from 126 source bytes); byte 63 belongs to
// the next step, and its pair reads nothing it needs.
template <int Channels> struct PackedPairs
{
    alignas(64) uint8_t index[2][64];
    constexpr PackedPairs() : index()
    {
        for (int k = 0; k < 64; ++k) {
            const int left = 2 * k - k % Channels, right = left + Channels;
            index[k / 32][2 * (k % 32)] = uint8_t(right < 128 ? left : 0);
            index[k / 32][2 * (k % 32) + 1] = uint8_t(right < 128 ? right : 0);
        }
    }
};

template <int Channels> int halveBoxPacked(const uint8_t* top, const uint8_t* bottom, uint8_t* dst, int count)
{
    constexpr int kPixels = 64 / Channels;
    const __m512i ones = _mm512_set1_epi8(1), quarter = _mm512_set1_epi16(8192);
    static constexpr LowBytes lowBytes;
    static constexpr PackedPairs<Channels> pairs;
    const __m512i pick = load(lowBytes.index), pairs0 = load(pairs.index[0]), pairs1 = load(pairs.index[1]);
    // The byte pairs' sums of both rows, then (sum + 2) >> 2 as the
    // rounding high product with 8192: ((s >> 1) + 1) >> 1 is the same.
    auto box = [&](__m512i t, __m512i b) {
        return _mm512_mulhrs_epi16(
            _mm512_add_epi16(_mm512_maddubs_epi16(t, ones), _mm512_maddubs_epi16(b, ones)), quarter);
    };
    // 64 destination bytes (63 for three channels) from 128 source bytes of
    // each row, t0 t1 and b0 b1.
    auto step = [&](__m512i t0, __m512i t1, __m512i b0, __m512i b1) {
        __m512i low, high;
        if constexpr (Channels == 1) {
            low = box(t0, b0);
            high = box(t1, b1);
        } else {
            low = box(_mm512_permutex2var_epi8(t0, pairs0, t1), _mm512_permutex2var_epi8(b0, pairs0, b1));
            high = box(_mm512_permutex2var_epi8(t0, pairs1, t1), _mm512_permutex2var_epi8(b0, pairs1, b1));
        }
        return _mm512_permutex2var_epi8(low, pick, high);
    };
    // Three channels: the full loads read two bytes past the step's 126 and
    // the full store writes one past its 63, all inside the next pixel, so a
    // further one must follow.
    constexpr int kFull = kPixels * Channels == 64 ? kPixels : kPixels + 1;
    int j = 0;
    for (; count - j >= kFull; j += kPixels) {
        const size_t at = size_t(j) * 2 * Channels;
        // Fetching ahead as windowRow8u does: each run with three or four
        // channels measured as fast or faster with it, up to a tenth.
        if constexpr (Channels > 1) {
            Simd::prefetchAhead(top + at, 2048);
            Simd::prefetchAhead(bottom + at, 2048);
        }
        const __m512i v =
            step(load(top + at), load(top + at + 64), load(bottom + at), load(bottom + at + 64));
        _mm512_storeu_si512(dst + size_t(j) * Channels, v);
    }
    if (j < count) {
        // Masked loads of the bytes of each pixel pair left, nothing beyond;
        // the masked store writes only the pixels left.
        const int left = count - j, bytes = 2 * Channels * left;
        const size_t at = size_t(j) * 2 * Channels;
        const __mmask64 first = lowBits(bytes), second = lowBits(bytes - 64);
        const __m512i v = step(
            _mm512_maskz_loadu_epi8(first, top + at), _mm512_maskz_loadu_epi8(second, top + at + 64),
            _mm512_maskz_loadu_epi8(first, bottom + at), _mm512_maskz_loadu_epi8(second, bottom + at + 64));
        _mm512_mask_storeu_epi8(dst + size_t(j) * Channels, lowBits(Channels * left), v);
    }
    return count;
}

} // namespace

int halveBox8u(const uint8_t* top, const uint8_t* bottom, uint8_t* dst, int count, int channels)
{
    switch (channels) {
    case 1:
        return halveBoxPacked<1>(top, bottom, dst, count);
    case 3:
        return halveBoxPacked<3>(top, bottom, dst, count);
    case 4:
        return halveBoxPacked<4>(top, bottom, dst, count);
    default:
        return 0;
    }
}

void windowRow8u(const uint8_t* s, const WindowRowPlan& plan, int pixelStep, int16_t* buffer)
{
    // The even bytes: each sample zero-extended to 16 bits by the permute.
    const __mmask64 even = 0x5555555555555555ull;
    const __m512i step = _mm512_set1_epi8(char(pixelStep));
    const int32_t* data = plan.data.data();
    for (const WindowRowPlan::Window& w : plan.windows) {
        // Fetching ahead: the loads wait on memory otherwise (the rows are
        // read once each, between the column passes' writes).
        Simd::prefetchAhead(s + w.start, 2048);
        const __m512i window = load(s + w.start);
        for (int half = 0; half < 2; ++half) {
            const __m512i places = load(data + 16 * half);
            const __m512i left = _mm512_maskz_permutexvar_epi8(even, places, window);
            const __m512i right = _mm512_maskz_permutexvar_epi8(even, _mm512_add_epi8(places, step), window);
            _mm512_storeu_si512(buffer + w.sample + 32 * half,
                                windowValues(left, right, load(data + 32 + 16 * half)));
        }
        data += kWindowStride;
    }
}

int linearColumn8u(uint8_t* dst, int count, int weight, const int16_t* top, const int16_t* bottom)
{
    // (16384 - w, w) multiplying interleaved (top, bottom) samples.
    const __m512i w =
        _mm512_set1_epi32(int32_t((uint32_t(weight) << 16) | (uint32_t(16384 - weight) & 0xFFFFu)));
    // packus leaves each 128-bit lane with 16 bytes of the first half and 16
    // of the second; these put the 8-byte groups back in sample order.
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    auto block = [&](int j) {
        const __m512i a = blend(load(top + j), load(bottom + j), w);
        const __m512i b = blend(load(top + j + 32), load(bottom + j + 32), w);
        return _mm512_permutexvar_epi64(order, _mm512_packus_epi16(a, b));
    };
    if (count < 64)
        return 0;
    // The destination is written past the caches: a frame's rows are far
    // more than they hold, and fetching each line before overwriting it
    // whole would double the traffic. The first block is stored as it lies;
    // from the first 64-byte boundary on, the blocks (overlapping the first
    // with the same bytes) go straight to memory.
    _mm512_storeu_si512(dst, block(0));
    int done = int((64 - reinterpret_cast<uintptr_t>(dst) % 64) % 64);
    for (; count - done >= 64; done += 64)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(dst + done), block(done));
    _mm_sfence();
    return done;
}

} // namespace Avx512
} // namespace Primitives

#pragma GCC pop_options
