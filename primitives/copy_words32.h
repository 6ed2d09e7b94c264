#pragma once

// Copies of 32-bit values between non-overlapping arrays, bit for bit. The two
// entries check their arguments and return a status; the byte kernels behind
// them check nothing. The vector kernel streams past the caches for copies
// that are large against the processor's largest cache.

#include "primitives/cpu_feature.h"

#include <cstdint>

namespace Primitives {

// Status results of the checking entries.
enum : int {
    StatusOk = 0,
    StatusBadCount = -6,
    StatusNullPointer = -8,
};

// Largest count whose byte size fits the kernels' signed 32-bit byte count.
constexpr int32_t copyWords32MaxCount = 536870911;

int copyWords32(const uint32_t* source, uint32_t* destination, int32_t count);
int copyWords32Plain(const uint32_t* source, uint32_t* destination, int32_t count);

void* copyWords32Bytes(const void* source, void* destination, int32_t byteCount);
void* copyWords32BytesPlain(const void* source, void* destination, int32_t byteCount);

// Processor cache descriptors (CPUID leaf 2) and their sizes, largest first:
// descriptor byte, then a size code m << 4 | e for m * 2^(e + 18) bytes,
// ended by a zero descriptor.
extern const uint8_t cacheDescriptorSizes[88];

namespace CopyWords32 {

// Bytes of the largest listed cache per core of an Intel processor; 0 when
// there is no size (other vendors, no listed descriptor).
uint32_t largestCachePerCore(Cpuid::Source cpuid);

// The vector kernel with the per-core cache share supplied by the caller,
// asked only when a copy is large enough to stream (0 means no size).
void* copyBytes(const void* source, void* destination, int32_t byteCount, uint32_t (*cacheShare)());

} // namespace CopyWords32

} // namespace Primitives
