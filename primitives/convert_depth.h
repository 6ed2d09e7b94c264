#pragma once

// Sample-depth conversions over one-dimensional runs, and channel reversal
// and merging of 8u pixels. Full-range narrowing (the integer form by shifts,
// the rounded form by a scaled conversion in the current rounding mode),
// clamped and scaled narrowing of 32f, widening of 8u. AC4 members ignore the
// fourth source sample and leave the fourth destination sample as it was.
// `count` counts samples (four a pixel for AC4), or bytes for the channel
// kernels, and is at least 1. Non-zero `streaming` writes the blocks of a run
// with non-temporal stores, followed by one store fence. Kernels: nothing is
// checked; source and destination do not overlap.

#include <cstdint>

namespace Primitives {

// Clamp-and-scale record of the 32f to 8u members.
struct ClampScale32f
{
    float lowerBound;
    float upperBound;
    float offset;
    float scale;
};

void convertDepth32sTo8u(const int32_t* source, uint8_t* destination, uint32_t count);
void convertDepth16sTo8u(const int16_t* source, uint8_t* destination, uint32_t count, int streaming);
void convertDepth16uTo8u(const uint16_t* source, uint8_t* destination, uint32_t count, int streaming);
void convertDepth32sTo8uAC4(const int32_t* source, uint8_t* destination, uint32_t count);
void convertDepth16sTo8uAC4(const int16_t* source, uint8_t* destination, uint32_t count);
void convertDepth16uTo8uAC4(const uint16_t* source, uint8_t* destination, uint32_t count);
void convertDepthRounded16uTo8uAC4(const uint16_t* source, uint8_t* destination, uint32_t count);
void convertDepthRounded16sTo8uAC4(const int16_t* source, uint8_t* destination, uint32_t count);
void convertDepthRounded32sTo8uAC4(const int32_t* source, uint8_t* destination, uint32_t count);
void convertDepthScaled32fTo8uAC4(const float* source, uint8_t* destination, uint32_t count,
                                  const ClampScale32f* parameters);
void convertDepthRounded16uTo8u(const uint16_t* source, uint8_t* destination, uint32_t count);
void convertDepthRounded16sTo8u(const int16_t* source, uint8_t* destination, uint32_t count);
void convertDepthRounded32sTo8u(const int32_t* source, uint8_t* destination, uint32_t count);
void convertDepthScaled32fTo8u(const float* source, uint8_t* destination, uint32_t count,
                               const ClampScale32f* parameters);
// scaleOffset: the offset four times, then the scale four times.
void convertDepthScaled8uTo32f(const uint8_t* source, float* destination, uint32_t count, const float* scaleOffset,
                               int streaming);
void convertDepth8uTo32s(const uint8_t* source, int32_t* destination, uint32_t count, int streaming);
void convertDepth8uTo16s(const uint8_t* source, int16_t* destination, uint32_t count, int streaming);
void convertDepth8uTo16u(const uint8_t* source, uint16_t* destination, uint32_t count, int streaming);

// Destination bytes 0, 1, 2 of every pixel take source bytes 2, 1, 0.
void reverseChannels8uAC4(const uint8_t* source, uint8_t* destination, uint32_t count);
// Pixel i takes first[4i], second[4i], third[4i] (each source an AC4 image
// pointed at the channel wanted).
void mergeChannels8uAC4(const uint8_t* first, const uint8_t* second, const uint8_t* third, uint8_t* destination,
                        uint32_t count);
void reverseChannels8uC3InPlace(uint8_t* image, uint32_t count);
void mergeChannels8uC3(const uint8_t* first, const uint8_t* second, const uint8_t* third, uint8_t* destination,
                       uint32_t count);

} // namespace Primitives
