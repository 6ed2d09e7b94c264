#pragma once

// AVX2 loops of the memory kernels, for processors that have it (see
// Cpuid::hasAvx2). They write exactly the bytes their 128-bit twins write,
// with the same values; each returns how much of the range it did.

#include <cstdint>

namespace Primitives {
namespace Avx2 {

// Masked writes of 1- or 2-byte elements in blocks of 32 elements, the
// destination on a 16-byte boundary. Set members take the first 16 bytes of
// the value pattern, copy members the source. Returns the elements done.
uint32_t masked8(const uint8_t* from, bool copy, uint8_t* d, uint32_t count, const uint8_t* mask);
uint32_t masked16(const uint8_t* from, bool copy, bool stream, uint8_t* d, uint32_t count, const uint8_t* mask);

// Copies 64-byte blocks to a 16-byte-aligned destination (large unstreamed
// copies with the string move where it is fast); returns bytes done.
uint32_t copyBlocks64(const uint8_t* s, uint8_t* d, uint32_t n, bool stream);

// Fills 64-byte blocks of a 16-byte-aligned destination with a 16-byte
// pattern register's bytes; returns bytes done.
uint32_t fillBlocks64(const uint8_t* pattern16, uint8_t* d, uint32_t n, bool stream);

// Fills 96-byte blocks (two periods) of a 16-byte-aligned destination with a
// 48-byte pattern's bytes; returns bytes done.
uint32_t fillBlocks96(const uint8_t* pattern48, uint8_t* d, uint32_t n, bool stream);

} // namespace Avx2

// AVX-512 loops, for processors that have it (see Cpuid::hasAvx512).
namespace Avx512 {

// The streamed fill of fillBlocks96 in whole 64-byte lines: up to three
// periods in 16-byte halves bring the destination to a 64-byte boundary, then
// blocks of four periods go out as three 64-byte non-temporal stores (on Zen 5
// about a fifth faster than 16-byte ones at 256 MB, where the write-combining
// buffers are the limit). Returns bytes done (a multiple of 48).
uint32_t fillBlocks192Streamed(const uint8_t* pattern48, uint8_t* d, uint32_t n);

// Avx2::masked8 in blocks of 64 elements, each 16-byte block that selects
// nothing left untouched as there; a copy writes the selected bytes only.
// Call only where Cpuid::hasAvx512Bw() is true.
uint32_t masked8(const uint8_t* from, bool copy, uint8_t* d, uint32_t count, const uint8_t* mask);

} // namespace Avx512
} // namespace Primitives
