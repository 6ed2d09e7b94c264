#pragma once
// 32-byte aligned memory and the fill, zero and byte-swap kernels the byte
// buffer runs on. The plain functions answer status results: 0 success,
// -8 null pointer (tested first), -6 length or count 0 or negative; they
// never throw. Fills larger than the processor's largest cache use
// non-temporal stores so that they do not evict everything else.

#include <cstddef>
#include <cstdint>

namespace Common {

constexpr int kStatusOk = 0;
constexpr int kStatusNullPointer = -8;
constexpr int kStatusBadLength = -6;

// A block of `length` bytes starting at a multiple of 32; null for a length
// of 0 or less or when the heap has none. Release with alignedFree.
void* alignedAlloc(int length);
void alignedFree(void* block);

// Replaces the heap the aligned blocks are taken from (tests: a heap that has
// run out); blocks go back through free. nullptr restores malloc.
using AllocateHook = void* (*)(std::size_t bytes);
void setAllocateHook(AllocateHook hook);

int zeroBytes(void* memory, int length);
int setBytes(uint8_t value, uint8_t* memory, int length);
// Sets `count` 32-bit words; the pointer need not be word aligned.
int set32(uint32_t value, uint32_t* memory, int count);
// Reverses the byte order of `count` 32-bit words in place.
int swapBytes32(uint32_t* memory, int count);

// Kernels without the status checks and with lengths past 2^31, for callers
// that have checked already (the byte buffer).
namespace AlignedMemory {
void fillBytes(uint8_t* memory, std::size_t length, uint8_t value);
void fillWords(uint8_t* memory, std::size_t count, uint32_t value);
void swapWords(uint8_t* memory, std::size_t count);
} // namespace AlignedMemory

// Size in bytes of the processor's largest cache, 0 when unknown (then fills
// never use non-temporal stores). Asked anew on every large fill.
std::size_t largestCacheSize();

// The answer from a CPUID leaf-2 descriptor set (EAX, EBX, ECX, EDX), 0 when
// none of the known descriptors is present.
std::size_t cacheSizeFromDescriptors(uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx);

// Replaces the cache-size question (tests); nullptr asks the processor again.
using CacheSizeQuery = std::size_t (*)();
void setCacheSizeQuery(CacheSizeQuery query);

// Lets the kernels use 32-byte (AVX2) stores where the processor has them
// (the default); off, they use 16-byte stores everywhere (tests of that path).
void setWideStoresAllowed(bool allowed);

// How many fills used non-temporal stores since the program started.
uint64_t nonTemporalFillCount();

} // namespace Common
