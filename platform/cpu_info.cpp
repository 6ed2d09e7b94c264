/*
 * Runs CPUID only for a leaf within its range, basic or extended as the leaf's top bit chooses.
 */
#include "platform/cpu_info.h"

#include <cpuid.h>

namespace Platform {

CpuidRegisters cpuid(uint32_t leaf, uint32_t subleaf)
{
    CpuidRegisters r;
    if (leaf > __get_cpuid_max(leaf & 0x80000000u, nullptr))
        return r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

} // namespace Platform
