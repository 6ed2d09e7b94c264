#include "primitives/set_masked.h"

#include "guarded_buffer.h"
#include "narrow_vectors.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

using namespace Primitives;
using PrimitivesTest::GuardedBuffer;

namespace {

using Kernel = void (*)(const void*, void*, uint32_t, const uint8_t*);

struct Member
{
    const char* name;
    Kernel kernel;
    bool copies; // false: sets from a value pattern
    size_t size;
    size_t block;
    size_t patternCopies;
};

const Member kMembers[] = {
    {"setMasked32C1", setMasked32C1, false, 4, 16, 1},
    {"setMasked32C3", setMasked32C3, false, 12, 4, 2},
    {"setMasked16C1", setMasked16C1, false, 2, 16, 4},
    {"setMasked16C3", setMasked16C3, false, 6, 8, 8},
    {"setMasked8uC1", setMasked8uC1, false, 1, 16, 16},
    {"setMasked8uC3", setMasked8uC3, false, 3, 16, 16},
    {"setMaskedCopy8uC1", setMaskedCopy8uC1, true, 1, 16, 0},
    {"setMaskedCopy8uC3", setMaskedCopy8uC3, true, 3, 16, 0},
    {"setMaskedCopy16C1", setMaskedCopy16C1, true, 2, 16, 0},
    {"setMaskedCopy16C3", setMaskedCopy16C3, true, 6, 8, 0},
    {"setMaskedCopy32C1", setMaskedCopy32C1, true, 4, 16, 0},
    {"setMaskedCopy32C3", setMaskedCopy32C3, true, 12, 4, 0},
};

enum class MaskKind { None, All, Random, Runs };

std::vector<uint8_t> makeMask(MaskKind kind, size_t n, uint32_t seed)
{
    auto r = PrimitivesTest::randomBytes(n, seed);
    std::vector<uint8_t> m(n);
    for (size_t i = 0; i < n; ++i) {
        switch (kind) {
        case MaskKind::None:
            m[i] = 0;
            break;
        case MaskKind::All:
            m[i] = r[i] == 0 ? 0x80 : r[i]; // any non-zero value selects
            break;
        case MaskKind::Random:
            m[i] = (r[i] & 1) ? r[i] : 0;
            break;
        case MaskKind::Runs:
            m[i] = ((i / 21) % 3 == 1) ? 0xFF : 0;
            break;
        }
    }
    return m;
}

class SetMasked : public ::testing::TestWithParam<Member>
{
};

// Test names and failure messages show the member by name, not as raw bytes.
void PrintTo(const Member& member, std::ostream* out)
{
    *out << member.name;
}

} // namespace

TEST_P(SetMasked, MatchesThePlainReferenceAtEveryAlignmentAndLength)
{
    const Member& m = GetParam();
    auto counts = PrimitivesTest::sizesAround(m.block);
    // Several steps of the widest loops (64 one-byte elements a step), each
    // with a remainder of another length.
    for (size_t count : {127, 128, 129, 200, 269})
        counts.push_back(count);
    const MaskKind kinds[] = {MaskKind::None, MaskKind::All, MaskKind::Random, MaskKind::Runs};
    const auto value = PrimitivesTest::randomBytes(m.size, 77);
    PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
    for (size_t count : counts) {
        for (size_t offset = 0; offset < 16; ++offset) {
            for (MaskKind kind : kinds) {
                const size_t bytes = count * m.size;
                GuardedBuffer dst(bytes, offset), src(bytes, (offset * 7) % 16), mask(count, (offset * 3) % 16);
                GuardedBuffer pattern(m.copies ? 1 : m.size * m.patternCopies, (offset * 5) % 16);
                dst.fillRandom(uint32_t(count * 131 + offset));
                src.fillRandom(uint32_t(count * 17 + offset));
                for (size_t i = 0; i < m.patternCopies; ++i)
                    std::memcpy(pattern.data() + i * m.size, value.data(), m.size);
                const auto maskBytes = makeMask(kind, count, uint32_t(count + offset));
                std::memcpy(mask.data(), maskBytes.data(), count);

                auto expected = dst.bytes();
                for (size_t i = 0; i < count; ++i)
                    if (maskBytes[i])
                        std::memcpy(expected.data() + i * m.size,
                                    m.copies ? src.data() + i * m.size : value.data(), m.size);

                m.kernel(m.copies ? static_cast<const void*>(src.data()) : pattern.data(), dst.data(),
                         uint32_t(count), mask.data());
                ASSERT_EQ(dst.bytes(), expected)
                    << m.name << " count " << count << " offset " << offset << " mask " << int(kind) << " " << paths;
                ASSERT_TRUE(dst.guardsIntact()) << m.name << " count " << count << " offset " << offset;
            }
        }
    }
    });
}

INSTANTIATE_TEST_SUITE_P(Members, SetMasked, ::testing::ValuesIn(kMembers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SetMaskedPattern, TwelveByteSetWritesTheValueFourTimesPerBlock)
{
    alignas(16) uint8_t dst[48 + 16] = {};
    uint8_t pattern[24];
    for (int i = 0; i < 24; ++i)
        pattern[i] = uint8_t(i % 12 + 1);
    const uint8_t mask[4] = {1, 2, 0x80, 0xFF};
    setMasked32C3(pattern, dst, 4, mask);
    for (int e = 0; e < 4; ++e)
        for (int b = 0; b < 12; ++b)
            EXPECT_EQ(dst[e * 12 + b], b + 1);
    EXPECT_EQ(dst[48], 0);
}

namespace {

// Anonymous memory reserved without backing: only the pages a test touches
// take memory, so a destination past 4 GiB costs a few pages.
class SparseMapping
{
public:
    explicit SparseMapping(size_t bytes) : m_bytes(bytes)
    {
        void* p =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        m_data = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    ~SparseMapping()
    {
        if (m_data)
            munmap(m_data, m_bytes);
    }
    SparseMapping(const SparseMapping&) = delete;
    SparseMapping& operator=(const SparseMapping&) = delete;

    uint8_t* data() const { return m_data; }
    size_t size() const { return m_bytes; }
    void protect(size_t from, size_t bytes, int protection)
    {
        ASSERT_EQ(mprotect(m_data + from, bytes, protection), 0);
    }

private:
    size_t m_bytes;
    uint8_t* m_data;
};

// A mask of gigabytes that is zero but for its last chunk. Every chunk but
// the last maps the same small zero file, so a kernel walking the mask reads
// the same few physical pages and faults them in many at a time, where
// reading untouched anonymous memory would fault once per page.
class LongZeroMask
{
public:
    static constexpr size_t kChunk = size_t(2) << 20;

    explicit LongZeroMask(size_t bytes) : m_reserve(bytes + kChunk)
    {
        const int fd = memfd_create("zero-mask", 0);
        if (!m_reserve.data() || fd < 0 || ftruncate(fd, kChunk) != 0)
            return;
        m_last = (bytes - 1) / kChunk * kChunk;
        for (size_t at = 0; at < m_last && m_ok; at += kChunk)
            m_ok =
                mmap(m_reserve.data() + at, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED;
        close(fd);
    }

    bool ok() const { return m_ok && m_reserve.data(); }
    const uint8_t* data() const { return m_reserve.data(); }
    // Writable from the start of the last chunk on.
    uint8_t* writableFrom(size_t at) const { return at >= m_last ? m_reserve.data() + at : nullptr; }

private:
    SparseMapping m_reserve;
    size_t m_last = 0;
    bool m_ok = true;
};

} // namespace

// Counts are legal 32-bit values, so a destination of 2- to 12-byte elements
// may reach past 4 GiB; offsets formed as 32-bit products wrapped there and
// wrote the last elements near the start of the destination.
TEST(SetMaskedLargeCounts, ElementsPastFourGiBLandAtTheirOwnOffsets)
{
#if defined(__SANITIZE_ADDRESS__)
    // Walking gigabytes of mask through unoptimised, instrumented code takes
    // over a minute; the optimised build runs this in seconds.
    GTEST_SKIP() << "runs in the optimised build";
#endif
    struct Case
    {
        Member member;
        size_t count;
        size_t destinationOffset; // 2: not on a 4-byte boundary, so elements go one by one
    };
    const uint64_t fourGiB = uint64_t(1) << 32;
    const Case cases[] = {
        {kMembers[2], size_t(1) << 31 | 48, 0},       // setMasked16C1: vector blocks
        {kMembers[8], size_t(1) << 31 | 48, 0},       // setMaskedCopy16C1
        {kMembers[1], size_t(fourGiB / 12 + 32), 2},  // setMasked32C3: element walk
        {kMembers[11], size_t(fourGiB / 12 + 32), 2}, // setMaskedCopy32C3
    };
    constexpr size_t kSelected = 24; // the last elements, all past 4 GiB
    for (const Case& c : cases) {
        const Member& m = c.member;
        const size_t bytes = c.count * m.size + c.destinationOffset;
        SparseMapping dst(bytes), src(bytes);
        LongZeroMask mask(c.count);
        if (!dst.data() || !src.data() || !mask.ok())
            GTEST_SKIP() << "no room for a sparse mapping past 4 GiB";
        uint8_t* d = dst.data() + c.destinationOffset;
        const uint8_t* s = src.data() + c.destinationOffset;
        const size_t first = c.count - kSelected;
        ASSERT_GT(first * m.size, fourGiB);
        std::memset(mask.writableFrom(first), 1, kSelected);
        uint8_t value[24];
        for (size_t i = 0; i < sizeof value; ++i)
            value[i] = uint8_t(0x40 + i % m.size);
        for (size_t i = first; i < c.count; ++i)
            std::memcpy(src.data() + c.destinationOffset + i * m.size, value, m.size);

        // One walk each, on the widest paths: a walk of gigabytes of mask
        // takes about a second, and the narrower loops advance pointers.
        m.kernel(m.copies ? static_cast<const void*>(s) : value, d, uint32_t(c.count), mask.data());
        for (size_t i = first; i < c.count; ++i)
            ASSERT_EQ(std::memcmp(d + i * m.size, value, m.size), 0) << m.name << " element " << i;
        // Where a wrapped offset would have put them.
        const size_t wrapped = (first * m.size) % fourGiB;
        for (size_t i = 0; i < wrapped + kSelected * m.size + 64; ++i)
            ASSERT_EQ(d[i], 0) << m.name << " wrote byte " << i;
    }
}

// An AVX2 block of 32 mask bytes covers two 16-byte destination blocks; the
// half whose mask selects nothing must be neither read nor written, so here
// it lies on an inaccessible page.
TEST(SetMaskedOneByte, UnselectedHalfOfAWideBlockIsNotTouched)
{
    const size_t page = PrimitivesTest::GuardedBuffer::pageSize();
    const Member members[] = {kMembers[4], kMembers[6]}; // setMasked8uC1, setMaskedCopy8uC1
    uint8_t pattern[16], source[96];
    std::memset(pattern, 0xC3, sizeof pattern);
    for (size_t i = 0; i < sizeof source; ++i)
        source[i] = uint8_t(0x10 + i);
    for (const Member& m : members) {
        for (bool selectAll : {false, true}) {
            // Accessible page, inaccessible page, accessible page.
            SparseMapping pages(3 * page);
            ASSERT_NE(pages.data(), nullptr);
            pages.protect(page, page, PROT_NONE);
            struct Layout
            {
                uint8_t* destination;
                size_t selectedFrom, selectedTo; // the elements on accessible memory
                size_t count;
            };
            const Layout layouts[] = {
                {pages.data() + page - 16, 0, 16, 96},      // selected half, then the inaccessible page
                {pages.data() + 2 * page - 16, 16, 48, 48}, // inaccessible half, then the selected bytes
            };
            PrimitivesTest::onEveryVectorWidth([&](const char* paths) {
                for (const Layout& l : layouts) {
                    uint8_t mask[96] = {};
                    for (size_t i = l.selectedFrom; i < l.selectedTo; ++i)
                        mask[i] = selectAll || i % 3 != 0 ? 1 : 0;
                    std::memset(l.destination + l.selectedFrom, 0x55, l.selectedTo - l.selectedFrom);
                    m.kernel(m.copies ? static_cast<const void*>(source) : pattern, l.destination,
                             uint32_t(l.count), mask);
                    for (size_t i = l.selectedFrom; i < l.selectedTo; ++i) {
                        const uint8_t expected = mask[i] ? (m.copies ? source[i] : pattern[0]) : 0x55;
                        ASSERT_EQ(l.destination[i], expected) << m.name << " byte " << i << " " << paths;
                    }
                }
            });
        }
    }
}
