#pragma once

// AVX2 rows of the linear kernels' halving shortcuts (see resize_linear.cpp),
// for processors that have it (see Cpuid::hasAvx2). Every destination sample
// comes from two neighbouring pixels of two neighbouring source rows. With
// all four weights one half the integer arithmetic reduces exactly to
//   8u   (the four samples' sum + 2) >> 2
//   16u  the rounded-up mean of the two rows' rounded-up pair means.
// Each function does the largest run of its block it can while its loads stay
// within the two pixels of every destination pixel it writes, and returns how
// many destination pixels it did; the caller does the rest. The enlargement
// by two and the planned window rows (with an AVX-512 form) follow below.

#include <cstdint>
#include <vector>

namespace Primitives {

// The 8u three- and four-channel row passes from one load per block of
// buffer samples, planned once per call (the column tables serve every
// row): each block whose taps all lie in one window of the source row gets
// the window's start and the taps' places in the window and the right
// weights, sample by sample. With the weight pairs summing to 16384 the row
// result (wL L + wR R + 128) >> 8 is exactly
//   64 L + ((128 (R - L) wR + 16384) >> 15),
// the rounding high product of 16-bit lanes. Blocks without a window and the
// samples after the last block are left to the caller.
struct WindowRowPlan
{
    int samples = 0; // buffer samples a block
    struct Window
    {
        int32_t start;  // in the source row
        int32_t sample; // the block's first buffer sample
    };
    std::vector<Window> windows;
    std::vector<int32_t> data; // `stride` elements a window
    std::vector<int32_t> gaps; // first samples of the blocks without a window
    int stride = 0;
};

namespace Avx2 {

// `channels` 1, 3 or 4, pixels packed; `count` destination pixels.
int halveBox8u(const uint8_t* top, const uint8_t* bottom, uint8_t* dst, int count, int channels);
int halveMeans16u(const uint16_t* top, const uint16_t* bottom, uint16_t* dst, int count);
// 32f with any weights (one a column, `weight` the lower row's share): the
// row stage L + (R - L) * f on both rows, then the column stage
// T * (1 - weight) + B * weight, in blocks of 8 pixels.
int halveLinear32f(const float* top, const float* bottom, float* dst, int count, const float* colWeights,
                   float weight);

// Enlarging by two: each pixel pair (2m, 2m + 1) of a destination row from
// source pixels m and m + 1 with column weights three quarters / one quarter
// and the reverse, and `lowerQuarters` quarters (0..4) of the lower row. The
// two stages reduce exactly to
//   8u   row 16 (3a + b), column ((4 - q) t' + q u' + 8) >> 4 on t' = 3a + b
//   16u  row (3a + b + 2) >> 2, column ((4 - q) T + q B + 2) >> 2.
// `dst1` (or null) is a second destination row from the same two source
// rows, which shares the row stage. `pairs` pairs; returns how many pairs
// it did, reading only their taps.
int doubleLinear8u(const uint8_t* top, const uint8_t* bottom, uint8_t* dst0, int lowerQuarters0,
                   uint8_t* dst1, int lowerQuarters1, int pairs, int channels);
int doubleLinear16u(const uint16_t* top, const uint16_t* bottom, uint16_t* dst0, int lowerQuarters0,
                    uint16_t* dst1, int lowerQuarters1, int pairs);

// Four channels only: blocks of 8 pixels from 32-byte windows whose taps
// lie whole pixels apart. Per window: the eight left taps' pixels in the
// window, in the order 0 1 4 5 2 3 6 7 (which the 128-bit-lane unpacking
// puts back in order), then 32 right weights.
constexpr int kWindowBytes = 32, kWindowSamples = 32, kWindowStride = 24;
void windowRow8uC4(const uint8_t* s, const WindowRowPlan& plan, int16_t* buffer);

} // namespace Avx2

// The AVX-512 forms (BW, with the byte permutes of VBMI, which the caller
// checks).
namespace Avx512 {

// Halving 8u (see Avx2::halveBox8u), `channels` 1, 3 or 4, pixels packed:
// 64 destination bytes a step (21 pixels of three channels) and a masked
// last step, so it does every pixel, reading only the bytes of its pixel
// pair in each row; other channel counts do nothing (returns 0).
int halveBox8u(const uint8_t* top, const uint8_t* bottom, uint8_t* dst, int count, int channels);

// Window rows, three or four channels: blocks of 64 samples, taps at any
// byte distance in 64-byte windows. Per window: the byte places of the left
// taps of samples 0 to 31 and 32 to 63 (in the even bytes; the odd ones
// zero; each right tap `pixelStep` further on), then 64 right weights.
constexpr int kWindowBytes = 64, kWindowSamples = 64, kWindowStride = 64;
void windowRow8u(const uint8_t* s, const WindowRowPlan& plan, int pixelStep, int16_t* buffer);
// The 8u column pass over the largest multiple of 64 samples; returns how
// many it did.
int linearColumn8u(uint8_t* dst, int count, int weight, const int16_t* top, const int16_t* bottom);

} // namespace Avx512
} // namespace Primitives
