#pragma once

// Series x[k] = c * x[k - L] - x[k - 2L] with a lag L of 32 bytes, so one
// pair of vector registers carries L interleaved recurrences (sine and cosine
// generators, for instance). Each value is the product rounded, minus the
// older value, rounded again; no fused multiply-add. Kernels: nothing is
// checked; a count of 0 writes nothing.

#include <cstdint>

namespace Primitives {

// Extends `array` in place: the 16 start values lie just before array[0].
void recurrenceSeries32f(float* array, int64_t count, const float* coefficient);
// Extends `array` in place: the 8 start values lie just before array[0].
void recurrenceSeries64f(double* array, int64_t count, const double* coefficient);
// Runs the recurrence in single precision from 16 separate start values and
// stores each value rounded in the current rounding mode and saturated to
// -32768..32767 (NaN gives -32768).
void recurrenceSeries16s(const float* start, int16_t* destination, uint32_t count, const float* coefficient);

} // namespace Primitives
