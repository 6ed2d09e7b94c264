/*
 * Declares the forty region shift entry points, one for each pairing of sample type, direction and
 * layout listed below. Each builds its shifters from the counts once, before the first row, then
 * walks the rows by the two steps. C1 members take their count by value; the others read it
 * through a pointer that must hold as many counts as the layout reads.
 */
#pragma once

// Shifts every sample of an image region by a number of bits, one count per
// channel: left shifts of 8u, 16u and 32s samples (the same bits serve signed
// samples), logical right shifts of 8u and 16u, arithmetic right shifts of
// 8s, 16s and 32s. C1 members take one count; the AC4Uniform members apply
// counts[0] to channels 0 to 2; C3 and AC4 members read counts[0..2], C4
// members counts[0..3]. AC4 members leave the fourth destination sample as it
// was. Every 32-bit count is valid (the width or more clears the sample or
// leaves its sign fill). Steps are signed byte distances between rows; source
// and destination may be the same region. Kernels: nothing is checked;
// width and height are at least 1.

#include <cstdint>

namespace Primitives {

// Rows go through the same run kernel as plain arrays, so width is a count of samples per row.
void shiftRegionLeft8uC1(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStep,
                         uint32_t width, uint32_t height, uint32_t count);
// Reads only counts[0]. The whole register is shifted, then each fourth sample is restored from
// the destination.
void shiftRegionLeft8uAC4Uniform(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStep,
                                 uint32_t width, uint32_t height, const uint32_t* counts);
// Groups of 48 bytes (16 pixels) go through three registers; the pixels left over are shifted one
// sample at a time.
void shiftRegionLeft8uC3(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStep,
                         uint32_t width, uint32_t height, const uint32_t* counts);
// The only layout that reads counts[3].
void shiftRegionLeft8uC4(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStep,
                         uint32_t width, uint32_t height, const uint32_t* counts);
// Reads counts[0..2]. The fourth sample of each pixel is read from the destination before every
// vector store and written back unchanged.
void shiftRegionLeft8uAC4(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStep,
                          uint32_t width, uint32_t height, const uint32_t* counts);
// Example: 0xB4 shifted by 2 gives 0x2D. The two top bits are cleared by a byte mask, not filled
// from the next byte.
void shiftRegionRight8uC1(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStep,
                          uint32_t width, uint32_t height, uint32_t count);
void shiftRegionRight8uAC4Uniform(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStep,
                                  uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionRight8uC3(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStep,
                          uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionRight8uC4(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStep,
                          uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionRight8uAC4(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStep,
                           uint32_t width, uint32_t height, const uint32_t* counts);
// Example: -100 shifted by 3 gives -13, rounding toward minus infinity. A count of 8 or more gives
// 0 or -1 by sign.
void shiftRegionRight8sC1(const int8_t* source, int32_t sourceStep, int8_t* destination, int32_t destinationStep,
                          uint32_t width, uint32_t height, uint32_t count);
void shiftRegionRight8sAC4Uniform(const int8_t* source, int32_t sourceStep, int8_t* destination, int32_t destinationStep,
                                  uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionRight8sC3(const int8_t* source, int32_t sourceStep, int8_t* destination, int32_t destinationStep,
                          uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionRight8sC4(const int8_t* source, int32_t sourceStep, int8_t* destination, int32_t destinationStep,
                          uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionRight8sAC4(const int8_t* source, int32_t sourceStep, int8_t* destination, int32_t destinationStep,
                           uint32_t width, uint32_t height, const uint32_t* counts);
// Example: 0x1234 shifted by 4 gives 0x2340, with the top four bits dropped.
void shiftRegionLeft16uC1(const uint16_t* source, int32_t sourceStep, uint16_t* destination, int32_t destinationStep,
                          uint32_t width, uint32_t height, uint32_t count);
void shiftRegionLeft16uAC4Uniform(const uint16_t* source, int32_t sourceStep, uint16_t* destination, int32_t destinationStep,
                                  uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionLeft16uC3(const uint16_t* source, int32_t sourceStep, uint16_t* destination, int32_t destinationStep,
                          uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionLeft16uC4(const uint16_t* source, int32_t sourceStep, uint16_t* destination, int32_t destinationStep,
                          uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionLeft16uAC4(const uint16_t* source, int32_t sourceStep, uint16_t* destination, int32_t destinationStep,
                           uint32_t width, uint32_t height, const uint32_t* counts);
// Example: 0x8001 shifted by 15 gives 1.
void shiftRegionRight16uC1(const uint16_t* source, int32_t sourceStep, uint16_t* destination, int32_t destinationStep,
                           uint32_t width, uint32_t height, uint32_t count);
void shiftRegionRight16uAC4Uniform(const uint16_t* source, int32_t sourceStep, uint16_t* destination, int32_t destinationStep,
                                   uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionRight16uC3(const uint16_t* source, int32_t sourceStep, uint16_t* destination, int32_t destinationStep,
                           uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionRight16uC4(const uint16_t* source, int32_t sourceStep, uint16_t* destination, int32_t destinationStep,
                           uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionRight16uAC4(const uint16_t* source, int32_t sourceStep, uint16_t* destination, int32_t destinationStep,
                            uint32_t width, uint32_t height, const uint32_t* counts);
// Example: -1 stays -1 for every count, and -32768 shifted by 15 or more gives -1.
void shiftRegionRight16sC1(const int16_t* source, int32_t sourceStep, int16_t* destination, int32_t destinationStep,
                           uint32_t width, uint32_t height, uint32_t count);
// Two pixels fit in each register, so an odd width leaves one pixel for the scalar path.
void shiftRegionRight16sAC4Uniform(const int16_t* source, int32_t sourceStep, int16_t* destination, int32_t destinationStep,
                                   uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionRight16sC3(const int16_t* source, int32_t sourceStep, int16_t* destination, int32_t destinationStep,
                           uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionRight16sC4(const int16_t* source, int32_t sourceStep, int16_t* destination, int32_t destinationStep,
                           uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionRight16sAC4(const int16_t* source, int32_t sourceStep, int16_t* destination, int32_t destinationStep,
                            uint32_t width, uint32_t height, const uint32_t* counts);
// Gives the same bits as a 32-bit unsigned shift: 1 shifted by 31 gives the bit pattern
// 0x80000000.
void shiftRegionLeft32sC1(const int32_t* source, int32_t sourceStep, int32_t* destination, int32_t destinationStep,
                          uint32_t width, uint32_t height, uint32_t count);
void shiftRegionLeft32sAC4Uniform(const int32_t* source, int32_t sourceStep, int32_t* destination, int32_t destinationStep,
                                  uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionLeft32sC3(const int32_t* source, int32_t sourceStep, int32_t* destination, int32_t destinationStep,
                          uint32_t width, uint32_t height, const uint32_t* counts);
// One pixel fills each register, so every lane takes its own channel's shift.
void shiftRegionLeft32sC4(const int32_t* source, int32_t sourceStep, int32_t* destination, int32_t destinationStep,
                          uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionLeft32sAC4(const int32_t* source, int32_t sourceStep, int32_t* destination, int32_t destinationStep,
                           uint32_t width, uint32_t height, const uint32_t* counts);
// A count of 32 or more gives 0 or -1, the same as a count of 31.
void shiftRegionRight32sC1(const int32_t* source, int32_t sourceStep, int32_t* destination, int32_t destinationStep,
                           uint32_t width, uint32_t height, uint32_t count);
void shiftRegionRight32sAC4Uniform(const int32_t* source, int32_t sourceStep, int32_t* destination, int32_t destinationStep,
                                   uint32_t width, uint32_t height, const uint32_t* counts);
// Four pixels make one 48-byte group, so a row of width 5 leaves its last pixel to the scalar
// path.
void shiftRegionRight32sC3(const int32_t* source, int32_t sourceStep, int32_t* destination, int32_t destinationStep,
                           uint32_t width, uint32_t height, const uint32_t* counts);
void shiftRegionRight32sC4(const int32_t* source, int32_t sourceStep, int32_t* destination, int32_t destinationStep,
                           uint32_t width, uint32_t height, const uint32_t* counts);
// Reads counts[0..2]. With 32-bit samples each register holds exactly one pixel, so every pixel
// takes the vector path and its fourth sample is reloaded from the destination once.
void shiftRegionRight32sAC4(const int32_t* source, int32_t sourceStep, int32_t* destination, int32_t destinationStep,
                            uint32_t width, uint32_t height, const uint32_t* counts);

} // namespace Primitives
