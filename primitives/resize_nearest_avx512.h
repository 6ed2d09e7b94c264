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

// A destination block of whole pixels of 3 or 6 bytes (21 or 10 of them: 63
// or 60 bytes) whose sources all lie in one window of 64 or 128 bytes of
// the source row: for each byte of the block, its place in the window. The
// bytes after the block's own are never kept.
struct alignas(64) NearestBytePicks
{
    uint8_t from[64];
};

// For processors with the byte permutes as well (see Cpuid::hasAvx512Vbmi):
// `count` (at least 1) blocks of `blockBytes` (at most 64) destination
// bytes, block b from the `windowBytes` (64 or 128) bytes at row +
// starts[b]: one load a 64 bytes and one permute. Every block but the last
// stores 64 bytes, the ones past its own being the next block's, which
// overwrites them; the last stores only its own.
void byteWindowBlocks(const uint8_t* row, uint8_t* dst, const int64_t* starts, const NearestBytePicks* picks,
                      int count, int blockBytes, int windowBytes);

} // namespace Avx512
} // namespace Primitives
