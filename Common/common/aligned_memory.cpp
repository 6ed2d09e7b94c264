/*
 * Gives 32-byte aligned heap blocks and the fill and byte-swap kernels. Each fill goes through
 * fillPattern: an unaligned head is written byte by byte, the aligned bulk with 16- or 32-byte
 * vector stores, and the tail byte by byte. For large bulks, useNonTemporal switches to streaming
 * stores, using the cache size from a replaceable query or from CPUID leaf 2 or 4. Process-wide
 * atomics hold the hooks, the wide-store switch and a count of streaming fills.
 */
#include "Common/common/aligned_memory.h"

#include "platform/cpu_info.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Common {

namespace {

// Acquire loads pair with the release store in setCacheSizeQuery.
std::atomic<CacheSizeQuery> g_cacheSizeQuery{nullptr};
std::atomic<AllocateHook> g_allocateHook{nullptr};
std::atomic<uint64_t> g_nonTemporalFills{0};

// Fills bigger than this many bytes (byte kernel) or words (word kernel) ask
// for the cache size; smaller ones never stream.
constexpr std::size_t kByteAskThreshold = 524288;
constexpr std::size_t kWordAskThreshold = 262145;

// CPUID leaf-2 descriptors of second- and third-level caches of 512 KiB and
// more with their size codes, largest first: (code >> 4) * 2^((code & 15) + 18).
const uint8_t kCacheDescriptorSizes[][2] = {
    {0xEC, 0xC3}, {0xEB, 0x93}, {0x4D, 0x16}, {0xEA, 0x34}, {0x4C, 0x34}, {0xE4, 0x15}, {0xDE, 0x15},
    {0x4B, 0x15}, {0x47, 0x15}, {0x4E, 0x33}, {0x4A, 0x33}, {0xE3, 0x14}, {0xDD, 0x14}, {0xD8, 0x14},
    {0x49, 0x14}, {0x29, 0x14}, {0x46, 0x14}, {0x48, 0x32}, {0xE2, 0x13}, {0xDC, 0x13}, {0xD7, 0x13},
    {0xD2, 0x13}, {0x25, 0x13}, {0x7D, 0x13}, {0x85, 0x13}, {0x45, 0x13}, {0xD6, 0x12}, {0xD1, 0x12},
    {0x23, 0x12}, {0x87, 0x12}, {0x7C, 0x12}, {0x78, 0x12}, {0x84, 0x12}, {0x44, 0x12}, {0xD0, 0x11},
    {0x22, 0x11}, {0x7B, 0x11}, {0x80, 0x11}, {0x86, 0x11}, {0x3E, 0x11}, {0x7F, 0x11}, {0x83, 0x11},
    {0x43, 0x11}, {0x00, 0x00},
};

// Descriptor 0xFF: the processor describes its caches in leaf 4 instead.
constexpr uint8_t kUseLeaf4 = 0xFF;

// Stops at the first subleaf of type 0 and skips instruction caches. Each field is stored one less
// than its value, so 15, 0, 63 and 1023 in ways, partitions, line size and sets give 16 * 1 * 64 *
// 1024 = 1 MiB.
std::size_t cacheSizeFromLeaf4()
{
    std::size_t largest = 0;
    for (uint32_t index = 0; index < 16; ++index) {
        const Platform::CpuidRegisters r = Platform::cpuid(4, index);
        const uint32_t type = r.eax & 31;
        if (type == 0)
            break;
        if (type != 1 && type != 3) // data or unified
            continue;
        const std::size_t ways = ((r.ebx >> 22) & 0x3FF) + 1;
        const std::size_t partitions = ((r.ebx >> 12) & 0x3FF) + 1;
        const std::size_t lineSize = (r.ebx & 0xFFF) + 1;
        const std::size_t sets = std::size_t(r.ecx) + 1;
        const std::size_t size = ways * partitions * lineSize * sets;
        if (size > largest)
            largest = size;
    }
    return largest;
}

// Only processors answering GenuineIntel (vendor text in EBX, EDX, ECX order, ended by the 13th
// zero byte) with a maximum leaf of 2 or more are asked; any other gives 0 and so never streams.
std::size_t processorCacheSize()
{
    const Platform::CpuidRegisters vendor = Platform::cpuid(0);
    char name[13] = {};
    std::memcpy(name, &vendor.ebx, 4);
    std::memcpy(name + 4, &vendor.edx, 4);
    std::memcpy(name + 8, &vendor.ecx, 4);
    if (std::strcmp(name, "GenuineIntel") != 0 || vendor.eax < 2)
        return 0;
    const Platform::CpuidRegisters r = Platform::cpuid(2);
    if (const std::size_t size = cacheSizeFromDescriptors(r.eax, r.ebx, r.ecx, r.edx))
        return size;
    // Current processors give only the "see leaf 4" descriptor; without this
    // they would never stream.
    const uint32_t registers[] = {r.eax & 0xFFFFFF00u, r.ebx, r.ecx, r.edx};
    // The low EAX byte is the round count, not a descriptor, and a register with bit 31 set holds
    // no descriptors.
    for (uint32_t reg : registers) {
        if (reg & 0x80000000u)
            continue;
        for (int byte = 0; byte < 4; ++byte)
            if (((reg >> (8 * byte)) & 0xFF) == kUseLeaf4)
                return cacheSizeFromLeaf4();
    }
    return 0;
}

// The word kernel counts words: it asks at 262145 words or more and streams when they exceed the
// cache's words. The byte kernel asks above 524288 bytes and streams at the cache size or more;
// with a 1 MiB cache a 1 MiB byte fill streams, a 768 KiB one does not.
bool useNonTemporal(std::size_t bulkBytes, bool wordKernel)
{
    std::size_t cache = 0;
    if (wordKernel) {
        if (bulkBytes / 4 < kWordAskThreshold)
            return false;
        cache = largestCacheSize();
        return cache != 0 && bulkBytes / 4 > cache / 4;
    }
    if (bulkBytes <= kByteAskThreshold)
        return false;
    cache = largestCacheSize();
    return cache != 0 && bulkBytes >= cache;
}

inline uint32_t rotateRight(uint32_t value, unsigned bits)
{
    // Zero is handled apart because shifting a 32-bit value by 32 is undefined.
    return bits == 0 ? value : (value >> bits) | (value << (32 - bits));
}

template <bool NonTemporal> inline void store16(uint8_t* p, __m128i vector)
{
    if (NonTemporal)
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), vector);
    else
        _mm_store_si128(reinterpret_cast<__m128i*>(p), vector);
}

// Aligned 16-byte stores from p to end, in runs of 64 bytes.
template <bool NonTemporal> uint8_t* storeBulk(uint8_t* p, uint8_t* end, __m128i vector)
{
    // The second loop finishes in 16-byte steps, so end - p must be a multiple of 16.
    for (; p + 64 <= end; p += 64) {
        store16<NonTemporal>(p, vector);
        store16<NonTemporal>(p + 16, vector);
        store16<NonTemporal>(p + 32, vector);
        store16<NonTemporal>(p + 48, vector);
    }
    for (; p < end; p += 16)
        store16<NonTemporal>(p, vector);
    return p;
}

template <bool NonTemporal> __attribute__((target("avx2"))) inline void store32(uint8_t* p, __m256i vector)
{
    if (NonTemporal)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), vector);
    else
        _mm256_store_si256(reinterpret_cast<__m256i*>(p), vector);
}

// As storeBulk, with 32-byte stores once the pointer is 32-byte aligned. The
// pattern repeats every 4 bytes, so both 16-byte halves carry the same phase.
template <bool NonTemporal>
__attribute__((target("avx2"))) uint8_t* storeBulkAvx2(uint8_t* p, uint8_t* end, __m128i vector)
{
    // p arrives 16-byte aligned, so one 16-byte store reaches a 32-byte boundary; since the bulk
    // is a multiple of 16, p < end leaves room for it.
    if ((reinterpret_cast<uintptr_t>(p) & 31) != 0 && p < end) {
        store16<NonTemporal>(p, vector);
        p += 16;
    }
    const __m256i wide = _mm256_broadcastsi128_si256(vector);
    for (; p + 128 <= end; p += 128) {
        store32<NonTemporal>(p, wide);
        store32<NonTemporal>(p + 32, wide);
        store32<NonTemporal>(p + 64, wide);
        store32<NonTemporal>(p + 96, wide);
    }
    for (; p + 32 <= end; p += 32)
        store32<NonTemporal>(p, wide);
    // At most 16 bytes can remain after the 32-byte stores.
    if (p < end) {
        store16<NonTemporal>(p, vector);
        p += 16;
    }
    return p;
}

std::atomic<bool> g_wideStoresAllowed{true};

bool hasAvx2()
{
    // The processor's answer is kept in a local static; the switch is read on every call, so
    // setWideStoresAllowed takes effect on the next fill.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && g_wideStoresAllowed.load(std::memory_order_relaxed);
}

template <bool NonTemporal> uint8_t* storeBulkBest(uint8_t* p, uint8_t* end, __m128i vector)
{
    return hasAvx2() ? storeBulkAvx2<NonTemporal>(p, end, vector) : storeBulk<NonTemporal>(p, end, vector);
}

// Byte k of the range gets byte (k mod 4) of `pattern` (little-endian).
void fillPattern(uint8_t* p, std::size_t n, uint32_t pattern, bool wordKernel)
{
    const auto patternByte = [](uint32_t value, std::size_t k) { return uint8_t(value >> (8 * (k & 3))); };
    if (n < 16) {
        for (std::size_t k = 0; k < n; ++k)
            p[k] = patternByte(pattern, k);
        return;
    }
    // Bytes up to the next 16-byte boundary, 0 when already aligned; an address ending in 0x3
    // gives 13.
    const std::size_t head = (16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15;
    for (std::size_t k = 0; k < head; ++k)
        p[k] = patternByte(pattern, k);
    p += head;
    n -= head;
    // The pattern as seen from the aligned start.
    pattern = rotateRight(pattern, unsigned(8 * (head & 3)));
    const __m128i vector = _mm_set1_epi32(static_cast<int>(pattern));
    std::size_t bulk = n & ~std::size_t(15);
    uint8_t* const end = p + bulk;
    if (useNonTemporal(bulk, wordKernel)) {
        g_nonTemporalFills.fetch_add(1, std::memory_order_relaxed);
        p = storeBulkBest<true>(p, end, vector);
        // Streaming stores are weakly ordered; the fence orders them before the stores that follow
        // the fill.
        _mm_sfence();
    } else {
        p = storeBulkBest<false>(p, end, vector);
    }
    n -= bulk;
    // The bulk is a multiple of 16, so the tail restarts at phase 0 of the rotated pattern.
    for (std::size_t k = 0; k < n; ++k)
        p[k] = patternByte(pattern, k);
}

inline void swapOne(uint8_t* p)
{
    uint32_t word;
    std::memcpy(&word, p, 4);
    word = __builtin_bswap32(word);
    std::memcpy(p, &word, 4);
}

inline __m128i swapVector(__m128i x)
{
    // 0xB1 swaps the 16-bit halves of each word and the shifts swap the bytes in each half: 00 11
    // 22 33 becomes 22 33 00 11, then 33 22 11 00.
    x = _mm_shufflelo_epi16(x, 0xB1);
    x = _mm_shufflehi_epi16(x, 0xB1);
    return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

__attribute__((target("avx2"))) std::size_t swapBlocksAvx2(uint8_t* p, std::size_t count)
{
    // _mm256_shuffle_epi8 picks bytes only within each 128-bit lane, so the same 16-byte order is
    // given for both lanes.
    const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0,
                                           7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    std::size_t done = 0;
    // Eight words per round; the count done is returned and the caller swaps the rest one at a
    // time.
    for (; done + 8 <= count; done += 8, p += 32) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_shuffle_epi8(x, order));
    }
    return done;
}

std::size_t swapBlocksSse2(uint8_t* p, std::size_t count)
{
    std::size_t done = 0;
    for (; done + 8 <= count; done += 8, p += 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), swapVector(a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), swapVector(b));
    }
    return done;
}

} // namespace

std::size_t cacheSizeFromDescriptors(uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx)
{
    // Only a single leaf-2 round (low EAX byte 1) is read; any other count answers 0.
    if ((eax & 0xFF) != 1)
        return 0;
    // At most 15 descriptors fit: three from EAX without its count byte and four from each other
    // register; zero bytes are skipped.
    uint8_t descriptors[16];
    std::size_t found = 0;
    const uint32_t registers[] = {eax & 0xFFFFFF00u, ebx, ecx, edx};
    for (uint32_t reg : registers) {
        if (reg & 0x80000000u)
            continue;
        for (int byte = 0; byte < 4; ++byte)
            if (const uint8_t d = uint8_t(reg >> (8 * byte)))
                descriptors[found++] = d;
    }
    // The table is ordered largest first, so the first descriptor found gives the largest cache;
    // the all-zero row ends the scan.
    for (const auto& entry : kCacheDescriptorSizes) {
        if (entry[0] == 0)
            break;
        for (std::size_t i = 0; i < found; ++i)
            if (descriptors[i] == entry[0])
                return std::size_t(entry[1] >> 4) << ((entry[1] & 15) + 18);
    }
    return 0;
}

std::size_t largestCacheSize()
{
    if (CacheSizeQuery query = g_cacheSizeQuery.load(std::memory_order_acquire))
        return query();
    return processorCacheSize();
}

void setCacheSizeQuery(CacheSizeQuery query)
{
    g_cacheSizeQuery.store(query, std::memory_order_release);
}

void setAllocateHook(AllocateHook hook)
{
    g_allocateHook.store(hook, std::memory_order_release);
}

void setWideStoresAllowed(bool allowed)
{
    g_wideStoresAllowed.store(allowed, std::memory_order_relaxed);
}

uint64_t nonTemporalFillCount()
{
    return g_nonTemporalFills.load(std::memory_order_relaxed);
}

void* alignedAlloc(int length)
{
    if (length <= 0)
        return nullptr;
    const AllocateHook hook = g_allocateHook.load(std::memory_order_acquire);
    // 40 extra bytes cover up to 31 bytes of rounding plus the 8-byte slot for the raw address.
    const std::size_t bytes = std::size_t(length) + 40;
    auto* raw = static_cast<uint8_t*>(hook ? hook(bytes) : std::malloc(bytes));
    if (!raw)
        return nullptr;
    // At least 8 bytes above the raw block for the address the release needs.
    auto* block = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 39) & ~uintptr_t(31));
    // Raw 0x1000 gives block 0x1020 with the slot at 0x1018; raw 0x1018 also gives 0x1020, with
    // the slot exactly at raw.
    std::memcpy(block - 8, &raw, sizeof raw);
    return block;
}

// Reads the raw address back from 8 bytes below the block, so only pointers from alignedAlloc may
// be passed.
void alignedFree(void* block)
{
    if (!block)
        return;
    void* raw;
    std::memcpy(&raw, static_cast<uint8_t*>(block) - 8, sizeof raw);
    std::free(raw);
}

int zeroBytes(void* memory, int length)
{
    return setBytes(0, static_cast<uint8_t*>(memory), length);
}

int setBytes(uint8_t value, uint8_t* memory, int length)
{
    if (!memory)
        return kStatusNullPointer;
    if (length <= 0)
        return kStatusBadLength;
    AlignedMemory::fillBytes(memory, std::size_t(length), value);
    return kStatusOk;
}

// count is in words; fillWords turns it into count * 4 bytes written low byte first, so no word
// alignment is needed.
int set32(uint32_t value, uint32_t* memory, int count)
{
    if (!memory)
        return kStatusNullPointer;
    if (count <= 0)
        return kStatusBadLength;
    AlignedMemory::fillWords(reinterpret_cast<uint8_t*>(memory), std::size_t(count), value);
    return kStatusOk;
}

int swapBytes32(uint32_t* memory, int count)
{
    if (!memory)
        return kStatusNullPointer;
    if (count <= 0)
        return kStatusBadLength;
    AlignedMemory::swapWords(reinterpret_cast<uint8_t*>(memory), std::size_t(count));
    return kStatusOk;
}

namespace AlignedMemory {

void fillBytes(uint8_t* memory, std::size_t length, uint8_t value)
{
    // Multiplying copies the byte into all four: 0xAB gives 0xABABABAB.
    fillPattern(memory, length, value * 0x01010101u, false);
}

void fillWords(uint8_t* memory, std::size_t count, uint32_t value)
{
    fillPattern(memory, count * 4, value, true);
}

void swapWords(uint8_t* p, std::size_t count)
{
    // Word-aligned memory is brought to a 16-byte boundary first; unaligned
    // memory goes through unaligned vector loads from the start.
    if ((reinterpret_cast<uintptr_t>(p) & 3) == 0) {
        while (count > 0 && (reinterpret_cast<uintptr_t>(p) & 15) != 0) {
            swapOne(p);
            p += 4;
            --count;
        }
    }
    const std::size_t done = hasAvx2() ? swapBlocksAvx2(p, count) : swapBlocksSse2(p, count);
    p += done * 4;
    count -= done;
    for (; count > 0; --count, p += 4)
        swapOne(p);
}

} // namespace AlignedMemory

} // namespace Common
