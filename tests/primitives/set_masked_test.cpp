#include "primitives/set_masked.h"

#include "guarded_buffer.h"
#include "narrow_vectors.h"

#include <gtest/gtest.h>

#include <cstring>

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
    const auto counts = PrimitivesTest::sizesAround(m.block);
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
