/*
 * Defines the exported bit-shift kernels of shift_bits.h as thin wrappers. Each builds a
 * Shift::Shifter for its element type and direction from the count, then passes it with source,
 * destination and length to Shift::shiftRun. The in-place forms pass the same array as both source
 * and destination.
 */
#include "primitives/shift_bits.h"

#include "primitives/shift_core.h"

namespace Primitives {
namespace {

using Shift::Op;

// The count reaches shiftRun only through the Shifter. The argument order differs: the source,
// count, destination and length taken here become source, destination, length and shifter.
template <typename T, Op O>
void shiftArray(const T* source, uint32_t count, T* destination, uint32_t length)
{
    Shift::shiftRun(source, destination, length, Shift::Shifter<T, O>(count));
}

} // namespace

// Left shifts use unsigned element types for 16 and 32 bits, since a left shift gives the same
// bits for signed and unsigned elements.
void shiftBitsLeft8uInPlace(uint32_t c, uint8_t* a, uint32_t n) { shiftArray<uint8_t, Op::Left>(a, c, a, n); }
void shiftBitsLeft8u(const uint8_t* s, uint32_t c, uint8_t* d, uint32_t n) { shiftArray<uint8_t, Op::Left>(s, c, d, n); }
void shiftBitsLeft16InPlace(uint32_t c, uint16_t* a, uint32_t n) { shiftArray<uint16_t, Op::Left>(a, c, a, n); }
void shiftBitsLeft16(const uint16_t* s, uint32_t c, uint16_t* d, uint32_t n) { shiftArray<uint16_t, Op::Left>(s, c, d, n); }
void shiftBitsLeft32InPlace(uint32_t c, uint32_t* a, uint32_t n) { shiftArray<uint32_t, Op::Left>(a, c, a, n); }
void shiftBitsLeft32(const uint32_t* s, uint32_t c, uint32_t* d, uint32_t n) { shiftArray<uint32_t, Op::Left>(s, c, d, n); }
void shiftBitsRight8uInPlace(uint32_t c, uint8_t* a, uint32_t n) { shiftArray<uint8_t, Op::Right>(a, c, a, n); }
void shiftBitsRight8u(const uint8_t* s, uint32_t c, uint8_t* d, uint32_t n) { shiftArray<uint8_t, Op::Right>(s, c, d, n); }
void shiftBitsRight16uInPlace(uint32_t c, uint16_t* a, uint32_t n) { shiftArray<uint16_t, Op::Right>(a, c, a, n); }
void shiftBitsRight16u(const uint16_t* s, uint32_t c, uint16_t* d, uint32_t n) { shiftArray<uint16_t, Op::Right>(s, c, d, n); }
// The 16s and 32s forms pass signed element types, whereas the 8u and 16u forms pass unsigned
// ones.
void shiftBitsRight16sInPlace(uint32_t c, int16_t* a, uint32_t n) { shiftArray<int16_t, Op::Right>(a, c, a, n); }
void shiftBitsRight16s(const int16_t* s, uint32_t c, int16_t* d, uint32_t n) { shiftArray<int16_t, Op::Right>(s, c, d, n); }
void shiftBitsRight32sInPlace(uint32_t c, int32_t* a, uint32_t n) { shiftArray<int32_t, Op::Right>(a, c, a, n); }
void shiftBitsRight32s(const int32_t* s, uint32_t c, int32_t* d, uint32_t n) { shiftArray<int32_t, Op::Right>(s, c, d, n); }

} // namespace Primitives
