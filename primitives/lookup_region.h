#pragma once

// Lookup tables over image regions, one table per channel: 256-byte tables
// for 8u samples, 65536-entry tables for 16-bit samples (a 16s sample s reads
// entry s + 32768; entries are copied bit for bit). The tables of a pixel's
// channels lie back to back in `tables`. AC4 members use three tables and
// leave the fourth destination sample as it was. Steps are signed byte
// distances between rows; an out-of-place member may be given one image as
// source and destination. The out-of-place 16-bit C1, C3 and C4 members
// write with non-temporal stores and end with a store fence. Kernels: nothing
// is checked; width and height are at least 1.

#include <cstdint>

namespace Primitives {

void lookupRegion8uC1(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStep,
                      uint32_t width, uint32_t height, const uint8_t* tables);
void lookupRegion8uC3(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStep,
                      uint32_t width, uint32_t height, const uint8_t* tables);
void lookupRegion8uC4(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStep,
                      uint32_t width, uint32_t height, const uint8_t* tables);
void lookupRegion8uAC4(const uint8_t* source, int32_t sourceStep, uint8_t* destination, int32_t destinationStep,
                      uint32_t width, uint32_t height, const uint8_t* tables);
void lookupRegion16sC1(const int16_t* source, int32_t sourceStep, int16_t* destination, int32_t destinationStep,
                       uint32_t width, uint32_t height, const int16_t* tables);
void lookupRegion16sC3(const int16_t* source, int32_t sourceStep, int16_t* destination, int32_t destinationStep,
                       uint32_t width, uint32_t height, const int16_t* tables);
void lookupRegion16sC4(const int16_t* source, int32_t sourceStep, int16_t* destination, int32_t destinationStep,
                       uint32_t width, uint32_t height, const int16_t* tables);
void lookupRegion16sAC4(const int16_t* source, int32_t sourceStep, int16_t* destination, int32_t destinationStep,
                       uint32_t width, uint32_t height, const int16_t* tables);
void lookupRegion16sC1InPlace(int16_t* image, int32_t step, uint32_t width, uint32_t height, const int16_t* tables);
void lookupRegion16sC3InPlace(int16_t* image, int32_t step, uint32_t width, uint32_t height, const int16_t* tables);
void lookupRegion16sC4InPlace(int16_t* image, int32_t step, uint32_t width, uint32_t height, const int16_t* tables);
void lookupRegion16uC1(const uint16_t* source, int32_t sourceStep, uint16_t* destination, int32_t destinationStep,
                       uint32_t width, uint32_t height, const uint16_t* tables);
void lookupRegion16uC3(const uint16_t* source, int32_t sourceStep, uint16_t* destination, int32_t destinationStep,
                       uint32_t width, uint32_t height, const uint16_t* tables);
void lookupRegion16uC4(const uint16_t* source, int32_t sourceStep, uint16_t* destination, int32_t destinationStep,
                       uint32_t width, uint32_t height, const uint16_t* tables);
void lookupRegion16uAC4(const uint16_t* source, int32_t sourceStep, uint16_t* destination, int32_t destinationStep,
                       uint32_t width, uint32_t height, const uint16_t* tables);
void lookupRegion16uC1InPlace(uint16_t* image, int32_t step, uint32_t width, uint32_t height, const uint16_t* tables);
void lookupRegion16uC3InPlace(uint16_t* image, int32_t step, uint32_t width, uint32_t height, const uint16_t* tables);
void lookupRegion16uC4InPlace(uint16_t* image, int32_t step, uint32_t width, uint32_t height, const uint16_t* tables);

// Every source sample into all three samples of the destination pixel.
void replicateRegion8uC1ToC3(const uint8_t* source, int32_t sourceStep, uint8_t* destination,
                             int32_t destinationStep, int32_t width, int32_t height);

} // namespace Primitives
