#pragma once
// The processor's identification instruction, for the cache-size question of
// the fill kernels.

#include <cstdint>

namespace Platform {

// Registers EAX, EBX, ECX, EDX of CPUID for `leaf` and `subleaf`; zeros for a
// leaf above the processor's highest.
struct CpuidRegisters
{
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};
CpuidRegisters cpuid(uint32_t leaf, uint32_t subleaf = 0);

} // namespace Platform
