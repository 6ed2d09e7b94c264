#pragma once

// Runs a check once on the widest vector paths and once on the 128-bit ones.

#include "primitives/cpu_feature.h"

#include <memory>

namespace PrimitivesTest {

template <typename F>
void onEveryVectorWidth(F check)
{
    for (bool narrow : {false, true}) {
        std::unique_ptr<Primitives::Cpuid::NarrowVectorsScope> scope(
            narrow ? new Primitives::Cpuid::NarrowVectorsScope : nullptr);
        check(narrow ? "128-bit paths" : "widest paths");
    }
}

} // namespace PrimitivesTest
