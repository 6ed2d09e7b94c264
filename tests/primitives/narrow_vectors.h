#pragma once

// Runs a check on the widest vector paths the processor has (also those
// chosen against where slower), on the paths chosen for it, then with vectors
// of at most 256 and at most 128 bits.

#include "primitives/cpu_feature.h"


namespace PrimitivesTest {

template <typename F>
void onEveryVectorWidth(F check)
{
    using Primitives::Cpuid::NarrowVectorsScope;
    auto fastNarrowing = [](bool evenWhereSlower) {
        NarrowVectorsScope scope(512, evenWhereSlower);
        return Primitives::Cpuid::hasFastAvx512Narrowing();
    };
    if (fastNarrowing(true) != fastNarrowing(false)) {
        NarrowVectorsScope scope(512, true);
        check("widest paths");
    }
    for (unsigned bits : {512u, 256u, 128u}) {
        NarrowVectorsScope scope(bits);
        check(bits == 512 ? "chosen paths" : (bits == 256 ? "256-bit paths" : "128-bit paths"));
    }
}

} // namespace PrimitivesTest
