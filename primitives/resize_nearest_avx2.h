#pragma once

// AVX2 rows of the nearest kernels, for processors that have it (see
// Cpuid::hasAvx2). Each copies the largest multiple of eight pixels of one
// destination row and returns how many it did; the caller copies the rest.
// They copy exactly the bytes the plain loop copies.

#include <cstdint>

namespace Primitives {
namespace Avx2 {

// One-channel rows of 1- or 2-byte samples. Blocks of eight pixels whose
// sources lie within 16 bytes of the block's first one are read with one
// 16-byte load and a byte shuffle, provided that load ends at or before the
// last sample `lastOffset` (the largest column offset of the call), so it
// stays inside the source row; other blocks are copied pixel by pixel.
//
// `stepTwo` (or null) holds one flag byte per block of eight pixels of the
// call, as stepsOfTwo makes them: runs of blocks whose sources step by
// exactly two pixels (halving) are copied 32 bytes at a time by keeping
// every second pixel of a 64-byte load, where that load ends at or before
// `lastOffset`'s last byte. The same rule holds for nearestRow32, which
// also copies blocks that take four neighbouring pixels twice each
// (enlarging by two) from one 16-byte load of just those pixels.
int nearestRow8uC1(const uint8_t* row, uint8_t* dst, int count, const int32_t* colOffsets, int32_t lastOffset,
                   const uint8_t* stepTwo);
int nearestRow16C1(const uint16_t* row, uint16_t* dst, int count, const int32_t* colOffsets,
                   int32_t lastOffset, const uint8_t* stepTwo);

// 8u C3 rows (destination pixel step 3): each half of a block of eight
// pixels from one 16-byte window, under the same rule with 3-byte pixels.
int nearestRow8uC3(const uint8_t* row, uint8_t* dst, int count, const int32_t* colOffsets,
                   int32_t lastOffset);

// Rows of 4-byte pixels (8u C4, 32f C1): each half of a block of eight is
// read with one 16-byte load and a byte shuffle where its four pixels lie
// within it and the load ends at or before the last byte of the pixel at
// `lastOffset`. `elementBytes` is 1 when the offsets count bytes (8u) and 4
// when they count 4-byte samples (32f).
int nearestRow32(const void* row, void* dst, int count, const int32_t* colOffsets, int elementBytes,
                 int32_t lastOffset, const uint8_t* stepTwo);

// Runs of a destination row whose pixels follow one pattern (see
// Avx512::halveRun8u and doubleRun32): each copies whole blocks of 32 and 8
// pixels, reading nothing past the run's last source pixel, and returns how
// many it did; the caller copies the rest.
int halveRun8u(const uint8_t* src, uint8_t* dst, int count);
int doubleRun32(const uint8_t* src, uint8_t* dst, int count);

// The largest of `count` (at least 1) offsets.
int32_t largestOffset(const int32_t* offsets, int count);

} // namespace Avx2
} // namespace Primitives
