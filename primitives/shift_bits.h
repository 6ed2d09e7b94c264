#pragma once

// Shifts every element of an array by the same number of bits: left shifts
// of 8-, 16- and 32-bit elements (signed and unsigned alike), logical right
// shifts of 8u and 16u, arithmetic right shifts of 16s and 32s. Every 32-bit
// count is valid: counts of the width or more clear the element (left,
// logical right) or leave its sign fill (arithmetic right). Kernels: nothing
// is checked; a length of 0 writes nothing. Copying forms take a source and a
// destination that are the same array or do not overlap.

#include <cstdint>

namespace Primitives {

void shiftBitsLeft8uInPlace(uint32_t count, uint8_t* array, uint32_t length);
void shiftBitsLeft8u(const uint8_t* source, uint32_t count, uint8_t* destination, uint32_t length);
void shiftBitsLeft16InPlace(uint32_t count, uint16_t* array, uint32_t length);
void shiftBitsLeft16(const uint16_t* source, uint32_t count, uint16_t* destination, uint32_t length);
void shiftBitsLeft32InPlace(uint32_t count, uint32_t* array, uint32_t length);
void shiftBitsLeft32(const uint32_t* source, uint32_t count, uint32_t* destination, uint32_t length);
void shiftBitsRight8uInPlace(uint32_t count, uint8_t* array, uint32_t length);
void shiftBitsRight8u(const uint8_t* source, uint32_t count, uint8_t* destination, uint32_t length);
void shiftBitsRight16uInPlace(uint32_t count, uint16_t* array, uint32_t length);
void shiftBitsRight16u(const uint16_t* source, uint32_t count, uint16_t* destination, uint32_t length);
void shiftBitsRight16sInPlace(uint32_t count, int16_t* array, uint32_t length);
void shiftBitsRight16s(const int16_t* source, uint32_t count, int16_t* destination, uint32_t length);
void shiftBitsRight32sInPlace(uint32_t count, int32_t* array, uint32_t length);
void shiftBitsRight32s(const int32_t* source, uint32_t count, int32_t* destination, uint32_t length);

} // namespace Primitives
