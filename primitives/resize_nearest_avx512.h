#pragma once

// AVX-512 runs of the nearest kernels, for processors with the byte and word
// instructions (see Cpuid::hasAvx512Bw). Each copies a whole run of a
// destination row whose pixels follow one simple pattern; the caller has
// checked the pattern in its column table. Masked loads and stores finish
// the run, so nothing past the run's last source pixel is read and nothing
// past its last destination pixel written.

#include <cstdint>

namespace Primitives {
namespace Avx512 {

// Halving 8u C1: dst[j] = src[2 j] for j < count (at least 1).
void halveRun8u(const uint8_t* src, uint8_t* dst, int count);

// Halving 4-byte pixels: destination pixel j is source pixel 2 j, for
// j < count (at least 1).
void halveRun32(const uint8_t* src, uint8_t* dst, int count);

// Enlarging 4-byte pixels by two: destination pixel j is source pixel j / 2,
// for j < count (at least 1).
void doubleRun32(const uint8_t* src, uint8_t* dst, int count);

// Sixteen destination 4-byte pixels whose sources all lie in one 64-byte
// window of the source row: the window's start (bytes from the row's
// start) and each pixel's place in it.
struct NearestWindow
{
    int32_t start;
    uint8_t pixels[16];
};

// `count` blocks of 16 pixels in a row, one window each: dst gets 64 bytes
// a block, each from one load and one permute.
void windowBlocks32(const uint8_t* row, uint8_t* dst, const NearestWindow* windows, int count);

} // namespace Avx512
} // namespace Primitives
