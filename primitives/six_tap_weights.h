#pragma once

// Six-tap weight records: for each destination position with fractional
// source offset x, six weights for the source samples at i - 2 .. i + 3 (the
// position maps to i + x), read by linear interpolation from a table of the
// kernel sampled every 1/100 pixel and normalised to add up to one.

#include <cstdint>

namespace Primitives {

// T[n] = sinc(n / 100) * sinc(n / 300) for n = 0 .. 299 (the Lanczos window
// of order 3), T[300] .. T[303] = 0; single-precision roundings of the formula.
extern const float sixTapWeightTable[304];

// offsets: count fractional offsets; weights: count records of six floats
// back to back; table: at least 302 values (T[n] at distance n / 100). A
// count of 0 writes nothing. Distances are clamped to 3 (NaN counts as 3).
void sixTapWeights(const float* offsets, uint32_t count, float* weights, const float* table);

} // namespace Primitives
