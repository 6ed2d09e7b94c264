#pragma once

// AVX2 rows of the linear kernels' halving shortcuts (see resize_linear.cpp),
// for processors that have it (see Cpuid::hasAvx2). Every destination sample
// comes from two neighbouring pixels of two neighbouring source rows. With
// all four weights one half the integer arithmetic reduces exactly to
//   8u   (the four samples' sum + 2) >> 2
//   16u  the rounded-up mean of the two rows' rounded-up pair means.
// Each function does the largest run of its block it can while its loads stay
// within the two pixels of every destination pixel it writes, and returns how
// many destination pixels it did; the caller does the rest.

#include <cstdint>

namespace Primitives {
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

} // namespace Avx2
} // namespace Primitives
