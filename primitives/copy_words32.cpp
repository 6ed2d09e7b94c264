/*
 * Copies byte runs for the 32-bit word copies through two kernels that sit behind checking
 * entries. The vector kernel aligns the destination with one unaligned 16-byte store, then copies
 * through cached 64- and 16-byte loops, with an AVX2 prefix where present. For runs of at least
 * 512 KiB that also reach half the per-core cache share, it instead touches the source and writes
 * with non-temporal stores. The plain kernel moves 32-bit words once the destination is 4-byte
 * aligned. Tails under 64 bytes in the vector kernel end in smallCopy, and the per-core share
 * comes from Intel CPUID leaf 2 descriptors matched against the size table.
 */
#include "primitives/copy_words32.h"

#include "primitives/memory_avx2.h"
#include "primitives/simd.h"

namespace Primitives {

const uint8_t cacheDescriptorSizes[88] = {
    0xEC, 0x35,                                                             // 24 MiB
    0xEB, 0x93,                                                             // 18 MiB
    0x4D, 0x16,                                                             // 16 MiB
    0xEA, 0x34, 0x4C, 0x34,                                                 // 12 MiB
    0xE4, 0x15, 0xDE, 0x15, 0x4B, 0x15, 0x47, 0x15,                         // 8 MiB
    0x4E, 0x33, 0x4A, 0x33,                                                 // 6 MiB
    0xE3, 0x14, 0xDD, 0x14, 0xD8, 0x14, 0x49, 0x14, 0x29, 0x14, 0x46, 0x14, // 4 MiB
    0x48, 0x32,                                                             // 3 MiB
    0xE2, 0x13, 0xDC, 0x13, 0xD7, 0x13, 0xD2, 0x13,                         // 2 MiB
    0x25, 0x13, 0x7D, 0x13, 0x85, 0x13, 0x45, 0x13,                         //
    0xD6, 0x12, 0xD1, 0x12, 0x23, 0x12, 0x87, 0x12,                         // 1 MiB
    0x7C, 0x12, 0x78, 0x12, 0x84, 0x12, 0x44, 0x12,                         //
    0xD0, 0x11, 0x22, 0x11, 0x7B, 0x11, 0x80, 0x11, 0x86, 0x11,             // 512 KiB
    0x3E, 0x11, 0x7F, 0x11, 0x83, 0x11, 0x43, 0x11,                         //
    0x00, 0x00,
};

namespace CopyWords32 {

// Walks the size table in its own order and stops at the first entry whose descriptor the
// processor reports, so table order, not descriptor order, picks the cache. The shift turns the
// size code into bytes as the header gives it, and coresPerPackage is at least 1, so the division
// never divides by zero.
uint32_t largestCachePerCore(Cpuid::Source cpuid)
{
    if (!Cpuid::isIntel(cpuid))
        return 0;
    const uint32_t cores = uint32_t(Cpuid::coresPerPackage(cpuid));
    // Leaf 2 yields at most 15 descriptor bytes: four registers less the count byte.
    uint8_t found[15];
    const int n = Cpuid::cacheDescriptors(cpuid, found);
    for (const uint8_t* entry = cacheDescriptorSizes; entry[0] != 0; entry += 2) {
        for (int i = 0; i < n; ++i) {
            if (found[i] == entry[0]) {
                const uint32_t size = uint32_t(entry[1] >> 4) << ((entry[1] & 0xF) + 18);
                return size / cores;
            }
        }
    }
    return 0;
}

namespace {

using namespace Simd;

// Copies below this many bytes never stream; kStreamBlock is the unit of touch-then-stream work.
constexpr uint32_t kStreamThreshold = 524288;
constexpr uint32_t kStreamBlock = 262144;

// Fewer than 64 bytes at any alignment, never touching a byte outside them.
void smallCopy(const uint8_t* s, uint8_t* d, uint32_t r)
{
    if (r < 8) {
        while (r != 0) {
            --r;
            d[r] = s[r];
        }
        return;
    }
    move8(s + r - 8, d + r - 8);
    const uint32_t first = uint32_t((8u - (address(d) & 7u)) & 7u);
    if (first <= r - 8) {
        uint32_t off = first + ((r - 8 - first) / 8) * 8;
        for (;;) {
            move8(s + off, d + off);
            if (off == first)
                break;
            off -= 8;
        }
    }
    if (first != 0)
        move8(s, d);
}

// Destination aligned; source aligned too when sourceAligned.
template <bool sourceAligned>
void cachedLoop(const uint8_t* s, uint8_t* d, uint32_t n)
{
    auto load = [](const uint8_t* p) { return sourceAligned ? loadAligned(p) : loadAny(p); };
    // The 64-byte loop below runs only on what the AVX2 block leaves, whose return value is taken
    // as the bytes it copied; without AVX2 it does the whole run.
    if (n >= 64 && Cpuid::hasAvx2()) {
        const uint32_t done = Avx2::copyBlocks64(s, d, n, false);
        s += done;
        d += done;
        n -= done;
    }
    while (n >= 64) {
        const __m128i a = load(s), b = load(s + 16), c = load(s + 32), e = load(s + 48);
        storeAligned(d, a);
        storeAligned(d + 16, b);
        storeAligned(d + 32, c);
        storeAligned(d + 48, e);
        s += 64;
        d += 64;
        n -= 64;
    }
    // With an unaligned source this 16-byte loop is skipped, so up to 63 bytes reach smallCopy,
    // which accepts anything under 64.
    if (sourceAligned) {
        while (n >= 16) {
            storeAligned(d, loadAligned(s));
            s += 16;
            d += 16;
            n -= 16;
        }
    }
    smallCopy(s, d, n);
}

void cached(const uint8_t* s, uint8_t* d, uint32_t n)
{
    if (aligned16(s))
        cachedLoop<true>(s, d, n);
    else
        cachedLoop<false>(s, d, n);
}

// Reads one byte through a volatile pointer and feeds it to an empty asm, so the load cannot be
// dropped even though its value is unused.
void touch(const uint8_t* p)
{
    const uint8_t v = *static_cast<const volatile uint8_t*>(p);
    asm volatile("" : : "r"(v));
}

// Works in 256 KiB blocks: every 128th byte of a block is touched, then the block is written with
// 16-byte non-temporal stores, which rely on the aligned destination largeCopy requires. The tail
// is touched from its end backwards, not at all below 128 bytes, and streamed 16 bytes at a time.
// The sfence orders the streaming stores before the last bytes under 16 and before the return.
void streamed(const uint8_t* s, uint8_t* d, uint32_t n)
{
    while (n >= kStreamBlock) {
        // Pull the block into the cache first so the loads hit while the
        // stores bypass it.
        for (uint32_t off = 0; off < kStreamBlock; off += 128)
            touch(s + off);
        for (uint32_t i = 0; i < kStreamBlock; i += 16)
            storeStream(d + i, loadAny(s + i));
        s += kStreamBlock;
        d += kStreamBlock;
        n -= kStreamBlock;
    }
    // A length that is an exact multiple of the block still needs the fence before returning.
    if (n == 0) {
        _mm_sfence();
        return;
    }
    for (int64_t off = int64_t(n) - 128; off >= 0; off -= 128)
        touch(s + off);
    while (n >= 16) {
        storeStream(d, loadAny(s));
        s += 16;
        d += 16;
        n -= 16;
    }
    _mm_sfence();
    smallCopy(s, d, n);
}

// Destination aligned, at least 512 KiB left.
void largeCopy(const uint8_t* s, uint8_t* d, uint32_t n, uint32_t (*cacheShare)())
{
    const uint32_t share = cacheShare();
    // Streams only when the run is at least half the share. With a share of 2 MiB per core, a 768
    // KiB copy stays cached and a 1 MiB copy streams; a share of 0 always keeps the copy cached.
    if (share == 0 || n < (share >> 1))
        cached(s, d, n);
    else
        streamed(s, d, n);
}

uint32_t hardwareCacheShare()
{
    return largestCachePerCore(Cpuid::hardware);
}

} // namespace

void* copyBytes(const void* source, void* destination, int32_t byteCount, uint32_t (*cacheShare)())
{
    const uint8_t* s = static_cast<const uint8_t*>(source);
    uint8_t* d = static_cast<uint8_t*>(destination);
    // A zero or negative count copies nothing, and like every other path this returns the
    // destination.
    if (byteCount <= 0)
        return destination;
    uint32_t n = uint32_t(byteCount);
    if (n < 64) {
        smallCopy(s, d, n);
        return destination;
    }
    // The first 16 bytes are stored unaligned, then both pointers skip toBoundary16(d) bytes to
    // the destination's next 16-byte boundary, so the skipped bytes are already written. After
    // this step an aligned source takes the aligned cached loop at any size, and only an unaligned
    // source may stream.
    if (!aligned16(d)) {
        storeAny(d, loadAny(s));
        const uint32_t k = toBoundary16(d);
        s += k;
        d += k;
        n -= k;
        if (n < 64)
            smallCopy(s, d, n);
        else if (aligned16(s))
            cachedLoop<true>(s, d, n);
        else if (n >= kStreamThreshold)
            largeCopy(s, d, n, cacheShare);
        else
            cachedLoop<false>(s, d, n);
        return destination;
    }
    if (n >= kStreamThreshold)
        largeCopy(s, d, n, cacheShare);
    else
        cached(s, d, n);
    return destination;
}

} // namespace CopyWords32

void* copyWords32Bytes(const void* source, void* destination, int32_t byteCount)
{
    return CopyWords32::copyBytes(source, destination, byteCount, CopyWords32::hardwareCacheShare);
}

void* copyWords32BytesPlain(const void* source, void* destination, int32_t byteCount)
{
    const uint8_t* s = static_cast<const uint8_t*>(source);
    uint8_t* d = static_cast<uint8_t*>(destination);
    if (byteCount <= 0)
        return destination;
    uint32_t n = uint32_t(byteCount);
    // Copies single bytes until the destination is 4-byte aligned, returning early if the run ends
    // first. The next loop moves 32 bytes as eight 32-bit loads and stores, and the last 0 to 31
    // bytes go one at a time.
    while ((Simd::address(d) & 3u) != 0) {
        *d++ = *s++;
        if (--n == 0)
            return destination;
    }
    for (; n >= 32; n -= 32, s += 32, d += 32) {
        for (int w = 0; w < 32; w += 4)
            Simd::storeScalar(d + w, Simd::loadScalar<uint32_t>(s + w));
    }
    for (uint32_t i = 0; i < n; ++i)
        d[i] = s[i];
    return destination;
}

namespace {

// Null pointers are tested before the count, so a null pointer with a bad count reports
// StatusNullPointer. The kernel's result is ignored; only these checks decide the status.
int checkedCopy(const uint32_t* source, uint32_t* destination, int32_t count,
                void* (*kernel)(const void*, void*, int32_t))
{
    if (source == nullptr || destination == nullptr)
        return StatusNullPointer;
    // Beyond this count the byte size no longer fits the kernels' signed
    // 32-bit byte count; copying a wrapped size would lose data silently.
    if (count < 1 || count > copyWords32MaxCount)
        return StatusBadCount;
    // At the largest count the size is 536870911 * 4 = 2147483644 bytes, which still fits int32_t;
    // one more would make 2^31.
    kernel(source, destination, count * 4);
    return StatusOk;
}

} // namespace

int copyWords32(const uint32_t* source, uint32_t* destination, int32_t count)
{
    return checkedCopy(source, destination, count, copyWords32Bytes);
}

int copyWords32Plain(const uint32_t* source, uint32_t* destination, int32_t count)
{
    return checkedCopy(source, destination, count, copyWords32BytesPlain);
}

} // namespace Primitives
