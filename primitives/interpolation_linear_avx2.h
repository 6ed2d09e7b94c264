#pragma once

// AVX2 blocks of the linear passes, for processors that have it (see
// Cpuid::hasAvx2). Each function blends the largest multiple of its block
// (32 samples for 8u, 16 for 16u and 16s, 8 for 32f) of a run and returns how
// many samples it did; the caller runs the rest. Results are bit for bit
// those of the 128-bit blocks and of the plain passes.

#include <cstdint>

namespace Primitives {
namespace Avx2 {

// Each row pass below also finds runs of anchors two pixels apart
// (halving) from its first pixel on: their taps are every sample of one
// contiguous stretch, read with whole loads of just those samples. The test
// stops at the first block that does not halve (tables halve from the start
// or not at all in practice); later blocks take the general paths.
//
// The 8u one-channel row pass over the largest multiple of 8 pixels. Blocks
// whose anchors lie within 14 samples of the block's first one read their
// taps with one 16-byte load and a byte shuffle, as long as that load ends at
// or before the right tap of the first or the last anchor of the call,
// whichever lies further right (a sample the pass reads anyway); other
// blocks gather their taps one pixel at a time.
int linearRow8uC1(const uint8_t* s, int count, const int32_t* colOffsets, const uint16_t* colWeights,
                  int16_t* buffer);
// The 16-bit one-channel row passes over the largest multiple of 8 pixels,
// by the same window rule (anchors within 6 samples of the block's first);
// `flip` moves unsigned samples into the signed range and back.
int linearRow16C1(const uint16_t* s, int count, const int32_t* colOffsets, const uint16_t* colWeights,
                  uint16_t* buffer, bool flip);
// The 32f one-channel row pass over the largest multiple of 8 pixels: a
// block whose anchors lie within 6 samples of its first reads its taps from
// the 8 samples from that anchor, under the 8u pass's window rule; one
// whose anchors step by two samples from two 8-sample loads; others gather.
int linearRow32fC1(const float* s, int count, const int32_t* colOffsets, const float* colWeights,
                   float* buffer);
// The 8u three-channel row pass (pixel step 3 or 4) over the largest
// multiple of 4 pixels, reading only the samples of each pixel's two taps.
int linearRow8uC3(const uint8_t* s, int count, int pixelStep, const int32_t* colOffsets,
                  const uint16_t* colWeights, int16_t* buffer);
// The 8u four-channel row pass over the largest multiple of 4 pixels.
int linearRow8uC4(const uint8_t* s, int count, const int32_t* colOffsets, const uint16_t* colWeights,
                  int16_t* buffer);
int linearColumn8u(uint8_t* dst, int count, int weight, const int16_t* top, const int16_t* bottom);
// `flip` moves unsigned samples into the signed range and back.
int linearColumn16(uint16_t* dst, int count, int weight, const uint16_t* top, const uint16_t* bottom,
                   bool flip);
int linearColumn32f(float* dst, int count, float weight, const float* top, const float* bottom);

} // namespace Avx2
} // namespace Primitives
