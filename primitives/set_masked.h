#pragma once

// Masked writes of opaque elements of 1, 2, 3, 4, 6 or 12 bytes: an element
// whose mask byte is non-zero is set from a value pattern or copied from the
// source element of the same index; every other element keeps its contents.
// Kernels: no argument is checked; the count is at least 1.
//
// The value pattern holds the value repeated: 16 times for 1-byte elements,
// 4 times for 2, 16 times for 3, once for 4, 8 times for 6 and twice for 12
// bytes, so a whole block is written from it without rearranging.
//
// The one-byte members rewrite a partly selected 16-byte block whole (the
// unselected bytes with the values read), except the copy on processors with
// AVX-512, which writes the selected bytes only; all other members write
// selected elements only. Members that stream fully selected blocks past the cache
// end with a store fence.

#include <cstdint>

namespace Primitives {

void setMasked32C1(const void* pattern, void* destination, uint32_t count, const uint8_t* mask);
void setMasked32C3(const void* pattern, void* destination, uint32_t count, const uint8_t* mask);
void setMasked16C1(const void* pattern, void* destination, uint32_t count, const uint8_t* mask);
void setMasked16C3(const void* pattern, void* destination, uint32_t count, const uint8_t* mask);
void setMasked8uC1(const void* pattern, void* destination, uint32_t count, const uint8_t* mask);
void setMasked8uC3(const void* pattern, void* destination, uint32_t count, const uint8_t* mask);

void setMaskedCopy8uC1(const void* source, void* destination, uint32_t count, const uint8_t* mask);
void setMaskedCopy8uC3(const void* source, void* destination, uint32_t count, const uint8_t* mask);
void setMaskedCopy16C1(const void* source, void* destination, uint32_t count, const uint8_t* mask);
void setMaskedCopy16C3(const void* source, void* destination, uint32_t count, const uint8_t* mask);
void setMaskedCopy32C1(const void* source, void* destination, uint32_t count, const uint8_t* mask);
void setMaskedCopy32C3(const void* source, void* destination, uint32_t count, const uint8_t* mask);

} // namespace Primitives
