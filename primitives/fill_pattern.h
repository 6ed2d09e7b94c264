#pragma once

// Memory kernels with 128-bit stores: pattern fills, a block copy, copies of
// AC4 pixels that keep the destination's fourth channel, and moves of one
// channel of 8u C4 pixels to or from a packed plane. Kernels: no argument is
// checked; the caller passes valid, non-overlapping ranges.
//
// Fill patterns hold the element repeated from their first byte: at least 31
// bytes for members with a 16-byte period (elements of 1, 2, 4, 8, 16 bytes;
// the 1-byte member reads 16) and 63 for a 48-byte period (3, 6, 12 bytes).
// A non-zero `streaming` flag writes the bulk of a range with non-temporal
// stores, followed by a store fence.

#include <cstdint>

namespace Primitives {

void fillPattern8uC1(const void* pattern, void* destination, uint32_t bytes, uint32_t streaming);
void fillPattern8uC3(const void* pattern, void* destination, uint32_t bytes, uint32_t streaming);
void fillPattern32C1(const void* pattern, void* destination, uint32_t bytes, uint32_t streaming);
void fillPattern16C1(const void* pattern, void* destination, uint32_t bytes, uint32_t streaming);
void fillPattern16C3(const void* pattern, void* destination, uint32_t bytes, uint32_t streaming);
void fillPattern16C4(const void* pattern, void* destination, uint32_t bytes, uint32_t streaming);
void fillPattern32C3(const void* pattern, void* destination, uint32_t bytes, uint32_t streaming);
void fillPattern32C4(const void* pattern, void* destination, uint32_t bytes, uint32_t streaming);

void copyBlock(const void* source, void* destination, uint32_t bytes, uint32_t streaming);

// `samples` counts four samples a pixel and is a positive multiple of 4.
void copy8uAC4(const uint8_t* source, uint8_t* destination, uint32_t samples);
void copy16AC4(const uint16_t* source, uint16_t* destination, uint32_t samples);

// One channel of C4 pixels: `channel` points at the chosen sample of the
// first pixel; the other three samples are neither read nor written.
void copyChannelC4Insert8u(const uint8_t* plane, uint8_t* channel, int32_t pixels);
void copyChannelC4Extract8u(const uint8_t* channel, uint8_t* plane, int32_t pixels);

} // namespace Primitives
