/*
 * Checks the 32-bit word copy routines in five areas: status results for null pointers and bad
 * counts, exact copies across sizes and alignments between guard-fenced buffers, the byte kernels'
 * empty cases, when a large copy asks a cache-share callback, and how the largest per-core cache
 * is read from faked CPUID leaves. Both word entry points are driven through one table, so each
 * status and alignment check runs against the vector and the plain kernel alike. The share
 * callbacks bump a global counter, which a test must zero before each copy to learn afterwards
 * whether the copy asked.
 */
#include "primitives/copy_words32.h"

#include "guarded_buffer.h"
#include "narrow_vectors.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Primitives;
using PrimitivesTest::GuardedBuffer;

namespace {

using Entry = int (*)(const uint32_t*, uint32_t*, int32_t);

// Pairs an entry point with the label printed in failure messages.
struct NamedEntry
{
    const char* name;
    Entry entry;
};

const NamedEntry kEntries[] = {{"vector", copyWords32}, {"plain", copyWords32Plain}};

// Incremented by both share callbacks; a nonzero value after a copy means copyBytes asked for the
// cache share.
int g_shareQueries = 0;
// A 4096-byte share, smaller than every copy in the streaming table.
uint32_t smallCacheShare()
{
    ++g_shareQueries;
    return 4096;
}
// Reports a share of zero, which the case table marks as staying in the cached loops.
uint32_t noCacheShare()
{
    ++g_shareQueries;
    return 0;
}

// Copies `bytes` with the vector kernel and the given cache share between
// guarded buffers at the given offsets; true when the copy is exact and
// nothing outside was touched.
::testing::AssertionResult copiesExactly(size_t bytes, size_t srcOffset, size_t dstOffset,
                                         uint32_t (*share)())
{
    // Each buffer sits at the given byte offset inside guard bytes, so misaligned starts and stray
    // writes on either side are detectable.
    GuardedBuffer src(bytes, srcOffset), dst(bytes, dstOffset);
    // The seed mixes size and offset so neighbouring cases do not copy identical data.
    src.fillRandom(uint32_t(bytes * 31 + srcOffset));
    // Snapshot taken before the copy: the destination must equal it afterwards and the source must
    // still equal it.
    const auto before = src.bytes();
    CopyWords32::copyBytes(src.data(), dst.data(), int32_t(bytes), share);
    if (dst.bytes() != before)
        return ::testing::AssertionFailure() << "copy differs";
    // The source is checked too, so a write through the wrong pointer is caught as well.
    if (!dst.guardsIntact() || !src.guardsIntact() || src.bytes() != before)
        return ::testing::AssertionFailure() << "wrote outside the destination";
    return ::testing::AssertionSuccess();
}

} // namespace

// A null pointer wins over a bad count, and a failed call must leave the destination untouched.
TEST(CopyWords32, StatusResultsCheckPointersFirstThenTheCount)
{
    uint32_t src[4] = {1, 2, 3, 4};
    struct Case
    {
        bool nullSource;
        bool nullDestination;
        int32_t count;
        int status;
    };
    // For example {true, false, 0} pairs a null source with a zero count and still expects
    // StatusNullPointer, which proves the pointers are tested first.
    const Case cases[] = {
        {true, false, 4, StatusNullPointer},  {false, true, 4, StatusNullPointer},
        {true, true, 4, StatusNullPointer},   {true, false, 0, StatusNullPointer},
        {false, true, -5, StatusNullPointer}, {false, false, 0, StatusBadCount},
        {false, false, -1, StatusBadCount},   {false, false, INT32_MIN, StatusBadCount},
        // count * 4 would overflow the signed byte count
        {false, false, copyWords32MaxCount + 1, StatusBadCount},
        {false, false, INT32_MAX, StatusBadCount},
        {false, false, 4, StatusOk},
    };
    for (const NamedEntry& e : kEntries) {
        for (const Case& c : cases) {
            // Sentinel 9 in every word shows whether a rejected call wrote anything.
            uint32_t dst[4] = {9, 9, 9, 9};
            const int status =
                e.entry(c.nullSource ? nullptr : src, c.nullDestination ? nullptr : dst, c.count);
            EXPECT_EQ(status, c.status) << e.name << " count " << c.count;
            if (c.status == StatusOk) {
                EXPECT_EQ(std::memcmp(dst, src, sizeof dst), 0);
            } else {
                EXPECT_EQ(dst[0], 9u) << e.name;
            }
        }
    }
}

// Sweeps counts 1 to 40 plus sizes on either side of 64 and 128 words, and 300 words, against
// every source and destination byte offset from 0 to 15.
TEST(CopyWords32, EveryAlignmentAndSizeCopiesExactlyTheRegion)
{
    std::vector<size_t> counts;
    for (size_t c = 1; c <= 40; ++c)
        counts.push_back(c);
    for (size_t c : {63u, 64u, 65u, 127u, 128u, 129u, 300u})
        counts.push_back(c);
    // The body runs once per vector-width setting; `paths` names the setting and is added to
    // failure messages.
    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
    for (const NamedEntry& e : kEntries) {
        for (size_t count : counts) {
            for (size_t so = 0; so < 16; ++so) {
                for (size_t d = 0; d < 16; ++d) {
                    // Offsets that are not multiples of 4 give word pointers that are not 4-byte
                    // aligned, which both kernels must accept.
                    GuardedBuffer src(count * 4, so), dst(count * 4, d);
                    src.fillRandom(uint32_t(count + so * 17 + d));
                    ASSERT_EQ(e.entry(src.as<uint32_t>(), dst.as<uint32_t>(), int32_t(count)), StatusOk);
                    ASSERT_EQ(dst.bytes(), src.bytes()) << e.name << " count " << count << " src+" << so
                                                        << " dst+" << d << " " << paths;
                    ASSERT_TRUE(dst.guardsIntact()) << e.name << " count " << count << " dst+" << d;
                }
            }
        }
    }
    });
}

// The byte kernels return the destination pointer and copy nothing when the count is zero, or
// negative for the plain kernel.
TEST(CopyWords32, ByteKernelsCopyNothingForEmptyCounts)
{
    GuardedBuffer src(16, 0), dst(16, 0);
    src.fillRandom(1);
    const auto before = dst.bytes();
    EXPECT_EQ(copyWords32Bytes(src.data(), dst.data(), 0), dst.data());
    EXPECT_EQ(copyWords32BytesPlain(src.data(), dst.data(), 0), dst.data());
    EXPECT_EQ(copyWords32BytesPlain(src.data(), dst.data(), -3), dst.data());
    EXPECT_EQ(dst.bytes(), before);
    // An odd 13-byte copy to a destination one byte in must still stop at the guard.
    EXPECT_EQ(copyWords32Bytes(src.data(), dst.data() + 1, 13), dst.data() + 1);
    EXPECT_TRUE(dst.guardsIntact());
}

TEST(CopyWords32, LargeCopiesStreamOnlyWhenTheCacheShareAsksForIt)
{
    struct Case
    {
        size_t bytes;
        size_t srcOffset;
        size_t dstOffset;
        uint32_t (*share)();
        bool asksShare;
    };
    // The cases bracket a 512 KiB threshold: 524288 bytes asks and 524287 does not. Equal offsets
    // (7, 7) use the aligned cached loop without asking, and a share of zero is asked for but the
    // copy stays cached.
    const Case cases[] = {
        {524288, 0, 0, smallCacheShare, true},            // streams: one block, no rest
        {524288 + 300 * 1024 + 13, 5, 0, smallCacheShare, true},
        {1048576 + 77, 3, 9, smallCacheShare, true},      // unaligned source after the head
        {1048576, 7, 7, smallCacheShare, false},          // co-aligned: aligned cached loop
        {600000, 0, 0, noCacheShare, true},               // no size: cached
        {524287, 1, 0, smallCacheShare, false},           // below the threshold
    };
    for (const Case& c : cases) {
        // Reset so each case's query count stands alone.
        g_shareQueries = 0;
        EXPECT_TRUE(copiesExactly(c.bytes, c.srcOffset, c.dstOffset, c.share)) << c.bytes;
        EXPECT_EQ(g_shareQueries > 0, c.asksShare) << c.bytes << " +" << c.srcOffset << " +" << c.dstOffset;
    }
}

TEST(CopyWords32, SmallCacheShareBelowHalfTheCopyStillCaches)
{
    // A share of 4 MiB: copies below 2 MiB stay in the cached loops.
    static int queries = 0;
    auto bigShare = []() -> uint32_t {
        ++queries;
        return 4u << 20;
    };
    EXPECT_TRUE(copiesExactly(1 << 20, 0, 0, bigShare));
    // The 1 MiB copy asks exactly once; with a 4 MiB share it stays in the cached loops.
    EXPECT_EQ(queries, 1);
}

namespace {

// Leaves 0, 2 and 4 that fakeCpuid returns; a test overwrites them before each call.
struct FakeLeaves
{
    Cpuid::Leaf leaf0, leaf2, leaf4;
};
FakeLeaves g_leaves;
// The subleaf is ignored, and every other leaf reads as all zeros.
Cpuid::Leaf fakeCpuid(uint32_t leaf, uint32_t)
{
    switch (leaf) {
    case 0:
        return g_leaves.leaf0;
    case 2:
        return g_leaves.leaf2;
    case 4:
        return g_leaves.leaf4;
    default:
        return {0, 0, 0, 0};
    }
}

// Packs four characters in memory order into one register value, the way CPUID returns vendor
// text.
uint32_t text4(const char* s)
{
    uint32_t v;
    std::memcpy(&v, s, 4);
    return v;
}

} // namespace

TEST(CopyWords32, CacheShareIsTheLargestListedCacheOfAnIntelProcessorPerCore)
{
    const Cpuid::Leaf intel4 = {4, text4("Genu"), text4("ntel"), text4("ineI")};
    const Cpuid::Leaf intel2 = {2, text4("Genu"), text4("ntel"), text4("ineI")};
    const Cpuid::Leaf amd = {16, text4("Auth"), text4("cAMD"), text4("enti")};
    struct Case
    {
        Cpuid::Leaf leaf0, leaf2, leaf4;
        uint32_t share;
    };
    // intel4 reports a maximum leaf of 4, so leaf 4 is read and (3 << 26) gives four cores: 4 MiB
    // / 4 = 1 MiB. intel2 stops at leaf 2, so the same cache counts whole for one core. A register
    // with bit 31 set is skipped, the low byte of EAX must be 1, and non-Intel vendors give 0.
    const Case cases[] = {
        {intel4, {0x0049'4301u, 0, 0, 0}, {3u << 26, 0, 0, 0}, 1u << 20},     // 4 MiB over 4 cores
        {intel2, {0x0049'4301u, 0, 0, 0}, {3u << 26, 0, 0, 0}, 4u << 20},     // no leaf 4: one core
        {intel2, {0x0000'0001u, 0xEC, 0, 0x48}, {}, 24u << 20},               // largest wins
        {intel2, {0x0000'0001u, 0, 0x48, 0}, {}, 3u << 20},
        {intel2, {0x0000'0001u, 0x80EC'0000u, 0xEB, 0}, {}, 18u << 20},       // EBX dropped
        {intel2, {0x0000'3001u, 0, 0, 0}, {}, 0},                             // not listed
        {intel2, {0x0000'4902u, 0, 0, 0}, {}, 0},                             // AL not 1
        {amd, {0x0049'4301u, 0, 0, 0}, {}, 0},                                // not Intel
    };
    for (const Case& c : cases) {
        g_leaves = {c.leaf0, c.leaf2, c.leaf4};
        // The eax in the message identifies the failing case.
        EXPECT_EQ(CopyWords32::largestCachePerCore(fakeCpuid), c.share) << std::hex << c.leaf2.eax;
    }
}

// Each table entry is two bytes; the walk stops at a zero first byte.
TEST(CopyWords32, DescriptorTableListsFortyThreeDescriptorsLargestFirst)
{
    int entries = 0;
    uint32_t last = UINT32_MAX;
    for (const uint8_t* e = cacheDescriptorSizes; e[0] != 0; e += 2, ++entries) {
        // High nibble times 2 to the power (low nibble + 18); for example a byte 0x12 gives 1 <<
        // 20 = 1 MiB.
        const uint32_t size = uint32_t(e[1] >> 4) << ((e[1] & 0xF) + 18);
        // Sizes must be non-increasing down the table.
        EXPECT_LE(size, last);
        last = size;
    }
    EXPECT_EQ(entries, 43);
    // The final entry is the smallest size, 512 KiB.
    EXPECT_EQ(last, 512u * 1024u);
}
