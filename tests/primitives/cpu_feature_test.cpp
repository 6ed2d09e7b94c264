/*
 * Tests CPU feature detection and floating-point control. The Cpuid-level functions take injected
 * CPUID and XCR0 readers. The FakeCpuid fixture points them at a per-test map of leaves, so one
 * fake processor can stand for any processor, while the cpuFeature* functions run on the real one.
 * The FloatingPointControl fixture saves MXCSR and the x87 control word in SetUp, then restores
 * both and clears pending x87 exceptions in TearDown, so tests may change rounding, precision and
 * masks freely. NaN and finite classification, and the translation between x87 words and an
 * abstract word, are checked directly.
 */
#include "primitives/cpu_feature.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

using namespace Primitives;

namespace {

// A processor described by its CPUID leaves; unknown leaves read as zero.
struct FakeProcessor
{
    // Keyed by (leaf, subleaf).
    std::map<std::pair<uint32_t, uint32_t>, Cpuid::Leaf> leaves;
    // Returned by fakeXcr0 as the operating system's enabled register state.
    uint64_t xcr0 = 0;
};

// Set only while a FakeCpuid test runs; the fake readers dereference it unchecked.
FakeProcessor* g_fake = nullptr;

Cpuid::Leaf fakeCpuid(uint32_t leaf, uint32_t subleaf)
{
    auto it = g_fake->leaves.find({leaf, subleaf});
    return it == g_fake->leaves.end() ? Cpuid::Leaf{0, 0, 0, 0} : it->second;
}

uint64_t fakeXcr0()
{
    return g_fake->xcr0;
}

uint32_t text4(const char* s)
{
    uint32_t v;
    std::memcpy(&v, s, 4);
    return v;
}

class FakeCpuid : public ::testing::Test
{
protected:
    void SetUp() override { g_fake = &cpu; }
    void TearDown() override { g_fake = nullptr; }
    // Leaf 0 carries the highest standard leaf in EAX and the vendor text in the other three
    // registers.
    void setIntel(uint32_t maxLeaf) { cpu.leaves[{0, 0}] = {maxLeaf, text4("Genu"), text4("ntel"), text4("ineI")}; }
    FakeProcessor cpu;
};

// Restores the thread's MXCSR and x87 control word after each test.
class FloatingPointControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedMxcsr = cpuFeatureGetSseControl();
        savedX87 = cpuFeatureGetX87Control();
    }
    void TearDown() override
    {
        cpuFeatureSetSseControl(savedMxcsr);
        cpuFeatureSetX87Control(savedX87);
        // Drops exception flags a test raised, such as divide by zero, so they do not reach later
        // tests.
        cpuFeatureClearX87();
    }
    uint32_t savedMxcsr = 0;
    uint32_t savedX87 = 0;
};

} // namespace

TEST(CpuFeatureValues, NanAndFiniteClassifyEveryKindOfDouble)
{
    struct Case
    {
        double x;
        int nan;
        int finite;
    };
    double signalling;
    // Exponent all ones, quiet bit clear, mantissa nonzero: a signalling NaN, built by bit copy.
    const uint64_t snanBits = 0x7FF0000000000001ull;
    std::memcpy(&signalling, &snanBits, sizeof signalling);
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 1, 0},
        {-std::numeric_limits<double>::quiet_NaN(), 1, 0},
        {signalling, 1, 0},
        {-signalling, 1, 0},
        {inf, 0, 0},
        {-inf, 0, 0},
        {0.0, 0, 1},
        {-0.0, 0, 1},
        {std::numeric_limits<double>::denorm_min(), 0, 1},
        {-std::numeric_limits<double>::denorm_min(), 0, 1},
        {DBL_MAX, 0, 1},
        {-1.5, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cpuFeatureIsNan(c.x), c.nan) << c.x;
        EXPECT_EQ(cpuFeatureIsFinite(c.x), c.finite) << c.x;
    }
}

// Runs on the real processor: the record filled by cpuFeatureQuery must agree with each single
// query.
TEST(CpuFeatureHardware, QueryAgreesWithTheSingleQueriesAndKeepsTheCallerField)
{
    CpuFeatureRecord r;
    // Zeroed first so only callerValue is known beforehand; the query must leave it unchanged.
    std::memset(&r, 0, sizeof r);
    r.callerValue = 0x1234;
    cpuFeatureQuery(&r);
    EXPECT_EQ(r.callerValue, 0x1234);
    EXPECT_EQ(cpuFeatureHasCpuid(), 1);
    EXPECT_EQ(cpuFeatureSse2(), 1); // every x86-64 processor
    EXPECT_EQ(cpuFeatureLongMode(), 1);
    EXPECT_EQ(r.hasMmx, cpuFeatureMmx());
    EXPECT_EQ(r.hasSse, cpuFeatureSse());
    EXPECT_EQ(r.hasSse2, cpuFeatureSse2());
    EXPECT_EQ(r.hasSse3, cpuFeatureSse3());
    EXPECT_EQ(r.hasSsse3, cpuFeatureSsse3());
    EXPECT_EQ(r.hasSse41, cpuFeatureSse41());
    EXPECT_EQ(r.hasSse42, cpuFeatureSse42());
    EXPECT_EQ(r.hasMovbe, cpuFeatureMovbe());
    EXPECT_EQ(r.hasLongMode, cpuFeatureLongMode());
    EXPECT_EQ(r.hasHyperThreading, cpuFeatureHyperThreading());
    EXPECT_EQ(r.coresPerPackage, cpuFeatureCoresPerPackage());
    EXPECT_GE(r.coresPerPackage, 1);
    // featureFlags is the raw EDX of leaf 1, so the TSC flag is its bit 4.
    EXPECT_EQ(r.featureFlags, Cpuid::hardware(1, 0).edx);
    EXPECT_EQ(uint32_t(cpuFeatureTsc()), (r.featureFlags >> 4) & 1u);
    EXPECT_EQ(cpuFeatureMaxStandardLeaf(), Cpuid::hardware(0, 0).eax);
    // Only one direction holds, because the record's AVX field follows the CPUID bit alone while
    // cpuFeatureAvx also needs OS register state.
    if (cpuFeatureAvx()) {
        EXPECT_EQ(r.hasAvx, 1);
    }
    const uint64_t t0 = cpuFeatureTimeStamp();
    EXPECT_GT(cpuFeatureTimeStamp(), t0);
}

// Each record field is traced to the leaf bits it comes from.
TEST_F(FakeCpuid, RecordFieldsComeFromTheirLeaves)
{
    setIntel(4);
    // family 6, model 0xA, stepping 7, type 1, extended model 3, extended family 0x12
    cpu.leaves[{1, 0}] = {0x0123'16A7u, 0x0004'0000u, (1u << 0) | (1u << 9) | (1u << 28),
                          (1u << 23) | (1u << 26) | (1u << 28)};
    cpu.leaves[{2, 0}] = {0x665B'5001u, 0, 0, 0x007A'7000u};
    // Leaf 4 EAX bits 26 and up hold cores minus one: 7 gives 8.
    cpu.leaves[{4, 0}] = {(7u << 26), 0, 0, 0};
    // The extended maximum of 0x80000008 lets 0x80000001 be read, and its EDX bit 29 sets long
    // mode.
    cpu.leaves[{0x80000000u, 0}] = {0x80000008u, 0, 0, 0};
    cpu.leaves[{0x80000001u, 0}] = {0, 0, 0, 1u << 29};
    CpuFeatureRecord r;
    // Filled with 0xEE, which stays in callerValue because the query does not write that field.
    std::memset(&r, 0xEE, sizeof r);
    Cpuid::query(&r, fakeCpuid);
    EXPECT_EQ(r.family, 6);
    EXPECT_EQ(r.model, 0xA);
    EXPECT_EQ(r.stepping, 7);
    EXPECT_EQ(r.processorType, 1);
    EXPECT_EQ(r.extendedModel, 3);
    EXPECT_EQ(r.extendedFamily, 0x12);
    EXPECT_EQ(r.hasMmx, 1);
    EXPECT_EQ(r.hasSse, 0);
    EXPECT_EQ(r.hasSse2, 1);
    EXPECT_EQ(r.hasSse3, 1);
    EXPECT_EQ(r.hasSsse3, 1);
    EXPECT_EQ(r.hasSse41, 0);
    EXPECT_EQ(r.hasAvx, 1);
    EXPECT_EQ(r.hasOsxsave, 0);
    EXPECT_EQ(r.hasHyperThreading, 1);
    EXPECT_EQ(r.hasLongMode, 1);
    EXPECT_EQ(r.coresPerPackage, 8);
    EXPECT_EQ(r.cacheDescriptorsEax, 0x665B'5001u);
    EXPECT_EQ(r.cacheDescriptorsEdx, 0x007A'7000u);
    EXPECT_EQ(r.callerValue, int32_t(0xEEEEEEEE));
    EXPECT_EQ(Cpuid::isIntel(fakeCpuid), 1);
}

// With a maximum leaf of 3, leaf 4 is never read, so one core is reported. An extended maximum of
// 0x80000000 likewise hides 0x80000001, so long mode reads 0.
TEST_F(FakeCpuid, OlderProcessorsReportNoLongModeAndOneCore)
{
    setIntel(3);
    cpu.leaves[{4, 0}] = {(7u << 26), 0, 0, 0};
    cpu.leaves[{0x80000000u, 0}] = {0x80000000u, 0, 0, 0};
    cpu.leaves[{0x80000001u, 0}] = {0, 0, 0, 1u << 29};
    CpuFeatureRecord r{};
    Cpuid::query(&r, fakeCpuid);
    EXPECT_EQ(Cpuid::longMode(fakeCpuid), 0);
    EXPECT_EQ(r.hasLongMode, 0);
    EXPECT_EQ(Cpuid::coresPerPackage(fakeCpuid), 1);
    EXPECT_EQ(r.coresPerPackage, 1);
}

TEST_F(FakeCpuid, AvxNeedsTheOperatingSystemsRegisterState)
{
    struct Case
    {
        uint32_t ecx;
        uint64_t xcr0;
        int avx;
    };
    const uint32_t avxBit = 1u << 28, osxsave = 1u << 27;
    // AVX needs the CPUID bit, OSXSAVE, and XCR0 bits 1 and 2 together: 0x3 lacks bit 2 and 0x5
    // lacks bit 1.
    const Case cases[] = {
        {avxBit | osxsave, 0x7, 1},
        {avxBit | osxsave, 0x3, 0}, // OS saves no upper halves
        {avxBit | osxsave, 0x5, 0},
        {avxBit, 0x7, 0},           // XGETBV must not run without OSXSAVE
        {osxsave, 0x7, 0},
    };
    for (const Case& c : cases) {
        cpu.leaves[{1, 0}] = {0, 0, c.ecx, 0};
        cpu.xcr0 = c.xcr0;
        EXPECT_EQ(Cpuid::avx(fakeCpuid, fakeXcr0), c.avx) << std::hex << c.ecx << " " << c.xcr0;
        CpuFeatureRecord r{};
        Cpuid::query(&r, fakeCpuid);
        // The record's hasAvx ignores OSXSAVE and XCR0.
        EXPECT_EQ(r.hasAvx, (c.ecx & avxBit) ? 1 : 0);
    }
}

TEST_F(FakeCpuid, HyperThreadingNeedsMoreThanOneLogicalProcessor)
{
    // Hyper-threading needs EDX bit 28 and a logical-processor count above 1 in EBX bits 16 to 23.
    cpu.leaves[{1, 0}] = {0, 0x0001'0000u, 0, 1u << 28};
    EXPECT_EQ(Cpuid::hyperThreading(fakeCpuid), 0);
    cpu.leaves[{1, 0}] = {0, 0x00FF'0000u, 0, 1u << 28};
    EXPECT_EQ(Cpuid::hyperThreading(fakeCpuid), 1);
    cpu.leaves[{1, 0}] = {0, 0x00FF'0000u, 0, 0};
    EXPECT_EQ(Cpuid::hyperThreading(fakeCpuid), 0);
}

TEST_F(FakeCpuid, OtherVendorsAreNotIntel)
{
    cpu.leaves[{0, 0}] = {0x10, text4("Auth"), text4("cAMD"), text4("enti")};
    EXPECT_EQ(Cpuid::isIntel(fakeCpuid), 0);
}

// cacheLookup walks (descriptor, value) pairs up to a zero descriptor and returns the value of the
// first pair the processor lists in leaf 2, or -1. emptyTable starts with its terminator, so its
// later pair is never reached.
TEST_F(FakeCpuid, CacheLookupTakesTheFirstTablePairTheProcessorReports)
{
    const uint32_t table[] = {0x49, 40, 0x2C, 10, 0x7D, 20, 0, 0};
    const uint32_t emptyTable[] = {0, 5, 0x2C, 10, 0, 0};
    struct Case
    {
        Cpuid::Leaf leaf2;
        int32_t expected;
    };
    const Case cases[] = {
        {{0x0000'7D01u, 0, 0, 0x0000'002Cu}, 10},        // both listed: table order wins
        {{0x0000'7D01u, 0, 0, 0}, 20},
        {{0x0000'4901u, 0x2C00'0000u, 0, 0}, 40},
        {{0x0000'7D02u, 0, 0, 0x2Cu}, -1},               // AL not 1
        {{0x8000'7D01u, 0, 0, 0}, -1},                   // bit 31: no descriptors
        {{0x0000'0001u, 0x8000'0049u, 0x2Cu, 0}, 10},    // EBX dropped, ECX read
        {{0x0000'0001u, 0, 0, 0}, -1},                   // nothing reported
        {{0x0000'3001u, 0, 0, 0}, -1},                   // nothing listed
    };
    for (const Case& c : cases) {
        cpu.leaves[{2, 0}] = c.leaf2;
        EXPECT_EQ(Cpuid::cacheLookup(table, fakeCpuid), c.expected) << std::hex << c.leaf2.eax;
        EXPECT_EQ(Cpuid::cacheLookup(emptyTable, fakeCpuid), -1);
    }
}

// A table beginning with its terminator returns -1 on real hardware too.
TEST(CpuFeatureHardware, EmptyCacheTableGivesMinusOne)
{
    const uint32_t emptyTable[] = {0, 7};
    EXPECT_EQ(cpuFeatureCacheLookup(emptyTable), -1);
}

TEST(CpuFeatureX87Words, AbstractWordTranslatesEveryField)
{
    struct Case
    {
        uint32_t control;
        uint32_t abstract;
    };
    // A control word with precision bits 0 means 24-bit, so each single-mask case also carries
    // 0x20000.
    const Case cases[] = {
        {0x0001, 0x10 | 0x20000},
        {0x0002, 0x80000 | 0x20000},
        {0x0004, 0x08 | 0x20000},
        {0x0008, 0x04 | 0x20000},
        {0x0010, 0x02 | 0x20000},
        {0x0020, 0x01 | 0x20000},
        {0x0300, 0},               // 64-bit precision
        {0x0200, 0x10000},         // 53-bit
        {0x0000, 0x20000},         // 24-bit
        {0x0100, 0},               // reserved reads as 64-bit
        {0x0700, 0x100},           // round down
        {0x0B00, 0x200},           // round up
        {0x0F00, 0x300},           // toward zero
        {0x1300, 0x40000},         // infinity control
        {0x037F, 0x10 | 0x80000 | 0x08 | 0x04 | 0x02 | 0x01},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cpuid::x87ControlToAbstract(c.control), c.abstract) << std::hex << c.control;
    // Both abstract precision bits set map back to the 24-bit encoding, the same as 0x20000 alone.
    EXPECT_EQ(Cpuid::abstractToX87Control(0x30000), 0x0000u);
    EXPECT_EQ(Cpuid::abstractToX87Control(0x20000), 0x0000u);
    EXPECT_EQ(Cpuid::abstractToX87Control(0x10000), 0x0200u);
    // bit 6 and the other unlisted bits are written as 0
    EXPECT_EQ(Cpuid::abstractToX87Control(Cpuid::x87ControlToAbstract(0x037F)), 0x033Fu);
    // Status bits 6 to 15 have no abstract counterpart.
    EXPECT_EQ(Cpuid::x87StatusToAbstract(0xFFC0), 0u);
}

TEST_F(FloatingPointControl, ResetSseControlReturnsTheStateToRestore)
{
    // The reset value is 0x1F80, and the reset call returns the prior word so the caller can put
    // it back.
    cpuFeatureSetSseControl(0x1F80 | 0x6000 | 0x8040); // toward zero, FTZ, DAZ
    const uint32_t before = cpuFeatureGetSseControl();
    EXPECT_EQ(cpuFeatureResetSseControl(), before);
    EXPECT_EQ(cpuFeatureGetSseControl(), 0x1F80u);
    cpuFeatureSetSseControl(before);
    EXPECT_EQ(cpuFeatureGetSseControl(), before);
}

TEST_F(FloatingPointControl, SseSettersKeepReservedBitsClear)
{
    // Loading any reserved MXCSR bit would fault; the setters must mask them.
    // (Some processors accept bits above 15, such as AMD's misaligned-access mask.)
    const uint32_t accepted = Cpuid::mxcsrMask() & 0xFFFF'0000u;
    // A mask of all ones would leave no reserved bits to check.
    EXPECT_NE(Cpuid::mxcsrMask(), 0xFFFF'FFFFu);
    cpuFeatureResetSseControl();
    // The old word comes back, and only the high bits the processor accepts are stored.
    EXPECT_EQ(cpuFeatureSetSseControlBits(0xFFFF'0000u, 0xFFFF'0000u), 0x1F80u);
    EXPECT_EQ(cpuFeatureGetSseControl(), 0x1F80u | accepted);
    cpuFeatureSetSseControl(0xFFFF'1F80u);
    EXPECT_EQ(cpuFeatureGetSseControl(), 0x1F80u | accepted);
    EXPECT_EQ(cpuFeatureSetSseRounding(0xFFFF'2000u), 0x1F80u | accepted);
    EXPECT_EQ(cpuFeatureGetSseControl(), 0x3F80u | accepted);
    // Without denormals-are-zero support, the setter drops bit 6.
    if (!cpuFeatureHasDenormalsAreZero()) {
        cpuFeatureSetSseControl(0x1FC0u);
        EXPECT_EQ(cpuFeatureGetSseControl() & 0x40u, 0u);
    }
}

TEST_F(FloatingPointControl, SseControlBitsTakeOnlyTheMaskedBits)
{
    cpuFeatureResetSseControl();
    // 0x0080 lies outside the mask and is ignored: 0x1F80 | 0x6000 = 0x7F80.
    EXPECT_EQ(cpuFeatureSetSseControlBits(0x6000 | 0x0080, 0x6000), 0x1F80u);
    EXPECT_EQ(cpuFeatureGetSseControl(), 0x7F80u);
}

TEST_F(FloatingPointControl, SseRoundingSetsTheFieldAndReturnsTheOldWord)
{
    cpuFeatureResetSseControl();
    // The list ends on nearest, which puts the reset state back.
    const uint32_t modes[] = {SseRoundDown, SseRoundUp, SseRoundTowardZero, SseRoundNearest};
    uint32_t previous = 0x1F80;
    for (uint32_t mode : modes) {
        EXPECT_EQ(cpuFeatureSetSseRounding(mode), previous);
        EXPECT_EQ(cpuFeatureGetSseControl(), 0x1F80u | mode);
        // A second call returns the new word, showing the first call took effect.
        EXPECT_EQ(cpuFeatureSetSseRounding(mode), 0x1F80u | mode); // already in place
        previous = 0x1F80u | mode;
    }
}

TEST_F(FloatingPointControl, DenormalsAreZeroMatchesTheMxcsrMask)
{
    const int has = cpuFeatureHasDenormalsAreZero();
    cpuFeatureResetSseControl();
    cpuFeatureSetSseControl(0x1FC0u);
    EXPECT_EQ((cpuFeatureGetSseControl() & 0x40u) != 0, has == 1);
}

TEST_F(FloatingPointControl, AbstractControlWithMaskZeroReportsTheSettings)
{
    cpuFeatureSetX87Control(0x037F);
    // All six masks set at 64-bit precision: 0x10 + 0x08 + 0x04 + 0x02 + 0x01 + 0x80000 = 0x8001F;
    // mask 0 changes nothing.
    EXPECT_EQ(cpuFeatureControlX87(0xFFFFFFFF, 0), 0x8001Fu);
    // bit 6 is written as 0 (the processor may still read it back as 1)
    EXPECT_EQ(cpuFeatureGetX87Control() & ~0x40u, 0x033Fu);
}

TEST_F(FloatingPointControl, AbstractRoundingChangeKeepsPrecisionAndMasks)
{
    cpuFeatureSetX87Control(0x007F); // 24-bit precision, all masked
    // Only the rounding field changes to toward zero. The 24-bit precision shows as 0x20000, and
    // the control word becomes 0x0C00 | 0x3F.
    EXPECT_EQ(cpuFeatureControlX87(0x300, 0x300), 0x8001Fu | 0x20000u | 0x300u);
    EXPECT_EQ(cpuFeatureGetX87Control() & ~0x40u, 0x0C3Fu);
}

TEST_F(FloatingPointControl, X87MaskedSettersDifferInHowMuchOfTheValueTheyTake)
{
    cpuFeatureSetX87Control(0x037F);
    // SetX87ControlBits applies value & mask, so 0x0C01 loads only 0x0C00 and returns the old
    // word.
    EXPECT_EQ(cpuFeatureSetX87ControlBits(0x0C01, 0x0C00), 0x037Fu);
    EXPECT_EQ(cpuFeatureGetX87Control(), 0x0F7Fu);

    cpuFeatureSetX87Control(0x037F);
    // already in place: nothing loaded
    EXPECT_EQ(cpuFeatureUpdateX87Control(0x0300, 0x0300), 0x037Fu);
    EXPECT_EQ(cpuFeatureGetX87Control(), 0x037Fu);
    // value taken whole, bits outside the mask included
    EXPECT_EQ(cpuFeatureUpdateX87Control(0x0C00 | 0x1000, 0x0C00), 0x037Fu);
    EXPECT_EQ(cpuFeatureGetX87Control(), 0x1F7Fu);
}

TEST_F(FloatingPointControl, X87StatusReportsAndClearsExceptionFlags)
{
    cpuFeatureClearX87();
    EXPECT_EQ(cpuFeatureStatusX87(), 0u);
    volatile long double one = 1.0L, zero = 0.0L;
    // Volatile keeps the division at run time, so the x87 unit raises its zero-divide flag.
    volatile long double q = one / zero;
    (void)q;
    // The abstract status reports zero-divide as 0x08, while the raw status word holds it at 0x04.
    EXPECT_EQ(cpuFeatureStatusX87() & 0x08u, 0x08u);
    EXPECT_EQ(cpuFeatureGetX87Status() & 0x04u, 0x04u);
    // ClearX87 returns the abstract flags from before clearing.
    EXPECT_EQ(cpuFeatureClearX87() & 0x08u, 0x08u);
    EXPECT_EQ(cpuFeatureStatusX87(), 0u);
    q = one / zero;
    // TakeX87Status returns the raw word and clears the flags.
    EXPECT_EQ(cpuFeatureTakeX87Status() & 0x04u, 0x04u);
    EXPECT_EQ(cpuFeatureGetX87Status() & 0x3Fu, 0u);
}
