#pragma once

// Runs a check on the widest vector paths, then with vectors of at most 256
// and at most 128 bits.

#include "primitives/cpu_feature.h"


namespace PrimitivesTest {

template <typename F>
void onEveryVectorWidth(F check)
{
    for (unsigned bits : {512u, 256u, 128u}) {
        Primitives::Cpuid::NarrowVectorsScope scope(bits);
        check(bits == 512 ? "widest paths" : (bits == 256 ? "256-bit paths" : "128-bit paths"));
    }
}

} // namespace PrimitivesTest
