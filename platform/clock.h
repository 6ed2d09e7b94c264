#pragma once
// System time, time-zone bias and the two elapsed-time clocks the foundation
// library measures with. Everything above this layer asks here, never the OS.

#include <cstdint>

namespace Platform {

// Current UTC time as 100-ns units since 1601-01-01 00:00:00 (the file-time scale).
uint64_t systemTime();

// Minutes to add to local time to get UTC (negative east of Greenwich), as in
// force at the current system time, daylight saving included.
int timeZoneBiasMinutes();

// Monotonic counter and its ticks per second.
int64_t performanceCounter();
int64_t performanceFrequency();

// CPU time (kernel and user) the calling thread has used, in 100-ns units.
int64_t threadCpuTime();

// Replaces the system time by a function of the caller's (tests that must run
// at a fixed date); nullptr puts the real clock back. The bias follows it.
using SystemTimeSource = uint64_t (*)();
void setSystemTimeSource(SystemTimeSource source);

} // namespace Platform
