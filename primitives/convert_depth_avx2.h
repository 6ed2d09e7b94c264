#pragma once

// AVX2 blocks of the depth conversions, for processors that have it (see
// Cpuid::hasAvx2). Each function converts the largest multiple of 32 samples
// of a run and returns how many it did; the caller runs the rest. Results
// are bit for bit those of the 128-bit blocks. With `keepFourth` the blocks
// are AC4 pixels whose fourth destination byte is kept; with `stream` the
// destination is 16-byte aligned and written with non-temporal stores.

#include "primitives/convert_depth.h"

namespace Primitives {

// The rounded 32s to 8u conversion in integers: the sample is clamped to at
// most `upper`, `offset` is added (wrapping to 32 bits), one is taken away
// where `lessOneAbove0` and the sample is above 0, the value is divided by
// 16843009 rounded down, and one is taken from that where `lessOneAfter`
// (0 stays 0). rounded32sSteps gives, for the current rounding mode, the
// record with which every sample converts exactly as in double precision.
struct Rounded32sSteps
{
    int32_t upper;
    uint32_t offset;
    bool lessOneAbove0;
    bool lessOneAfter;
};

namespace Avx2 {

uint32_t scaled32fTo8u(const float* s, uint8_t* d, uint32_t n, const ClampScale32f& p, bool keepFourth);
uint32_t rounded32sTo8u(const int32_t* s, uint8_t* d, uint32_t n, const Rounded32sSteps& steps, bool keepFourth);
// 16-bit samples; `flip` moves signed samples into the unsigned range.
uint32_t rounded16To8u(const uint16_t* s, uint8_t* d, uint32_t n, bool flip, bool keepFourth);
uint32_t integer32sTo8u(const int32_t* s, uint8_t* d, uint32_t n, bool keepFourth);
// 16-bit samples; `flip` moves unsigned samples into the signed range.
uint32_t integer16To8u(const uint16_t* s, uint8_t* d, uint32_t n, bool flip, bool keepFourth, bool stream);
uint32_t scaled8uTo32f(const uint8_t* s, float* d, uint32_t n, const float* scaleOffset, bool stream);
uint32_t widen8uTo32(const uint8_t* s, uint32_t* d, uint32_t n, bool stream);
uint32_t widen8uTo16(const uint8_t* s, uint16_t* d, uint32_t n, uint16_t flip, bool stream);
// Exchanges bytes 0 and 2 of every 3-byte pixel in place, 16 pixels at a
// time; n counts bytes. Returns the bytes done (a multiple of 48).
uint32_t reverseChannels8uC3InPlace(uint8_t* image, uint32_t n);
// One row of 8u samples into C3 pixels of three equal samples, 32 pixels at a
// time and then 16; returns the pixels done.
int32_t replicate8uC1ToC3(const uint8_t* s, uint8_t* d, int32_t width);

} // namespace Avx2

// The same contract with AVX-512 blocks (16 samples, or 64 where said), for
// the 32-bit narrowing conversions, which are bound by arithmetic rather than
// by memory.
namespace Avx512 {

uint32_t integer32sTo8u(const int32_t* s, uint8_t* d, uint32_t n, bool keepFourth);
// Blocks of 64 samples narrowed with the AVX-512BW packs, as the AVX2 blocks
// do: the down-converting moves ran slower on AMD (Zen 5: 189 against 178 us
// a 1080p frame), and the packs take fewer shuffle steps on Intel too.
// Needs hasAvx512Bw().
uint32_t scaled32fTo8u(const float* s, uint8_t* d, uint32_t n, const ClampScale32f& p, bool keepFourth);
// The same for the rounded 32s conversion (Zen 5: 140 against 146 us for the
// AVX2 blocks a 1080p frame, 0.94 against 1.18 ms at 4K).
uint32_t rounded32sTo8u(const int32_t* s, uint8_t* d, uint32_t n, const Rounded32sSteps& steps,
                        bool keepFourth);

} // namespace Avx512
} // namespace Primitives
