/*
 * Reads processor identity and features through CPUID, XGETBV and FXSAVE, and reads and writes the
 * x87 control and status words and MXCSR. The decoding helpers take a Source callable, plus an
 * XcrSource for XCR0, so the same bit tests run on the hardware instructions (hardware,
 * hardwareXcr0) or on any supplied leaf values. Feature tests of the hardware cache their answer
 * in function-local statics on first use. hasAvx2, hasAvx512 and the tests built on them are
 * further gated per thread by limits that a NarrowVectorsScope sets and restores. The x87 control
 * word converts to and from an abstract bit layout through one shared table.
 */
#include "primitives/cpu_feature.h"

#include <cpuid.h>
#include <cstring>
#include <x86intrin.h>

namespace Primitives {
namespace Cpuid {

namespace {

uint32_t bit(uint32_t value, int n)
{
    return (value >> n) & 1u;
}

// Leaf 0x80000000 reports the highest extended leaf in EAX; longMode reads it before asking for
// leaf 0x80000001.
uint32_t maxExtendedLeaf(Source cpuid)
{
    return cpuid(0x80000000u, 0).eax;
}

// The MXCSR bits this processor accepts, from the FXSAVE image; a zero
// field there means the processor's default mask, which lacks bit 6.
struct alignas(16) FxsaveArea
{
    uint8_t bytes[512];
};

uint32_t mxcsrMaskField()
{
    FxsaveArea area;
    // FXSAVE needs a 16-byte-aligned 512-byte area, which FxsaveArea provides; the MXCSR_MASK
    // field sits at byte offset 28 of the image.
    std::memset(area.bytes, 0, sizeof area.bytes);
    asm volatile("fxsave %0" : "=m"(area));
    uint32_t field;
    std::memcpy(&field, area.bytes + 28, sizeof field);
    return field;
}

} // namespace

uint32_t mxcsrMask()
{
    // Computed once per process; a zero field is replaced by 0xFFBF, the default mask.
    static const uint32_t mask = [] {
        const uint32_t field = mxcsrMaskField();
        return field != 0 ? field : 0xFFBFu;
    }();
    return mask;
}

Leaf hardware(uint32_t leaf, uint32_t subleaf)
{
    Leaf r;
    // The subleaf goes in ECX, which leaves such as 4 and 7 read.
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

uint64_t hardwareXcr0()
{
    uint32_t lo, hi;
    // XGETBV with ECX = 0 reads XCR0; callers must have checked OSXSAVE first, as avx does.
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (uint64_t(hi) << 32) | lo;
}

int hyperThreading(Source cpuid)
{
    const Leaf l = cpuid(1, 0);
    // Reports 1 when the HTT flag (EDX bit 28) is set and EBX bits 16-23, the logical processor
    // count, exceed 1.
    return bit(l.edx, 28) && ((l.ebx >> 16) & 0xFFu) > 1 ? 1 : 0;
}

int longMode(Source cpuid)
{
    // Asking past the highest extended leaf would return unrelated data, so the range is checked
    // before EDX bit 29 is read.
    if (maxExtendedLeaf(cpuid) < 0x80000001u)
        return 0;
    return int(bit(cpuid(0x80000001u, 0).edx, 29));
}

int avx(Source cpuid, XcrSource xcr0)
{
    const Leaf l = cpuid(1, 0);
    // XGETBV faults unless the OS has set OSXSAVE, so test that first.
    if (!bit(l.ecx, 27) || !bit(l.ecx, 28))
        return 0;
    // Bits 1 and 2 of XCR0, the SSE and AVX state, must both be enabled.
    return (xcr0() & 6u) == 6u ? 1 : 0;
}

int coresPerPackage(Source cpuid)
{
    // Leaf 4 exists only when the highest standard leaf is at least 4; otherwise one core is
    // assumed. EAX bits 26-31 of subleaf 0 hold the count less one, so the result is 1 to 64.
    if (cpuid(0, 0).eax < 4)
        return 1;
    return int(cpuid(4, 0).eax >> 26) + 1;
}

int isIntel(Source cpuid)
{
    const Leaf l = cpuid(0, 0);
    // The vendor string is laid out across EBX, EDX and ECX in that order.
    return std::memcmp(&l.ebx, "Genu", 4) == 0 && std::memcmp(&l.edx, "ineI", 4) == 0 &&
                   std::memcmp(&l.ecx, "ntel", 4) == 0
               ? 1
               : 0;
}

void query(CpuFeatureRecord* r, Source cpuid)
{
    // Fills the record straight from leaf 1 fields and from leaf 2 EAX and EDX. hasAvx here is
    // only the CPUID bit, without the OS check avx performs. Family and model are the base fields,
    // with their extended parts kept separately rather than combined.
    const Leaf l1 = cpuid(1, 0);
    r->family = int32_t((l1.eax >> 8) & 0xF);
    r->stepping = int32_t(l1.eax & 0xF);
    r->model = int32_t((l1.eax >> 4) & 0xF);
    r->processorType = int32_t((l1.eax >> 12) & 0x3);
    r->featureFlags = l1.edx;
    r->hasMmx = int32_t(bit(l1.edx, 23));
    r->hasSse = int32_t(bit(l1.edx, 25));
    r->hasSse2 = int32_t(bit(l1.edx, 26));
    r->hasHyperThreading = hyperThreading(cpuid);
    r->hasSse3 = int32_t(bit(l1.ecx, 0));
    r->hasSsse3 = int32_t(bit(l1.ecx, 9));
    r->hasSse41 = int32_t(bit(l1.ecx, 19));
    r->hasSse42 = int32_t(bit(l1.ecx, 20));
    r->extendedFamily = int32_t((l1.eax >> 20) & 0xFF);
    r->extendedModel = int32_t((l1.eax >> 16) & 0xF);
    r->hasMovbe = int32_t(bit(l1.ecx, 22));
    r->hasAvx = int32_t(bit(l1.ecx, 28));
    r->hasOsxsave = int32_t(bit(l1.ecx, 27));
    r->hasLongMode = longMode(cpuid);
    r->coresPerPackage = coresPerPackage(cpuid);
    const Leaf l2 = cpuid(2, 0);
    r->cacheDescriptorsEax = l2.eax;
    r->cacheDescriptorsEdx = l2.edx;
}

int cacheDescriptors(Source cpuid, uint8_t bytes[15])
{
    const Leaf l = cpuid(2, 0);
    // The low byte of leaf 2 EAX tells how many times the leaf must be run; only a count of 1 is
    // handled, and any other yields no descriptors.
    if ((l.eax & 0xFF) != 1)
        return 0;
    int n = 0;
    const uint32_t regs[4] = {l.eax, l.ebx, l.ecx, l.edx};
    for (int r = 0; r < 4; ++r) {
        // A register with bit 31 set holds no valid descriptors, and zero bytes are empty slots.
        // Byte 0 of EAX is the count and is skipped, so at most 15 bytes are written.
        if (bit(regs[r], 31) || regs[r] == 0)
            continue;
        for (int b = r == 0 ? 1 : 0; b < 4; ++b) {
            const uint8_t d = uint8_t(regs[r] >> (8 * b));
            if (d != 0)
                bytes[n++] = d;
        }
    }
    return n;
}

// The table holds pairs of 32-bit words: the descriptor in the low byte of the first and the
// result in the second, ended by a zero first word. The first pair in table order whose descriptor
// is present wins, and -1 means no descriptors or no match.
int32_t cacheLookup(const uint32_t* table, Source cpuid)
{
    uint8_t found[15];
    const int n = cacheDescriptors(cpuid, found);
    if (n == 0)
        return -1;
    for (const uint32_t* pair = table; pair[0] != 0; pair += 2) {
        const uint8_t want = uint8_t(pair[0]);
        for (int i = 0; i < n; ++i)
            if (found[i] == want)
                return int32_t(pair[1]);
    }
    return -1;
}

namespace {
// Per-thread limits set by NarrowVectorsScope; the default of 512 lets every width through.
thread_local unsigned t_widestVectorBits = 512;
thread_local bool t_widestEvenWhereSlower = false;
} // namespace

bool hasAvx2()
{
    // The hardware answer (OS AVX support, leaf 7 present, EBX bit 5) is computed once per
    // process, while the width test is redone on every call because it is per thread.
    static const bool has = [] {
        if (!avx(hardware, hardwareXcr0) || hardware(0, 0).eax < 7)
            return false;
        return bit(hardware(7, 0).ebx, 5) != 0;
    }();
    return has && t_widestVectorBits >= 256;
}

bool hasAvx512()
{
    // Needs leaf 7 EBX bit 16 and XCR0 0xE6, which is the SSE and AVX bits plus the three named
    // below.
    static const bool has = [] {
        if (!avx(hardware, hardwareXcr0) || hardware(0, 0).eax < 7)
            return false;
        // XCR0 bits 5 to 7: opmask registers and the upper 512-bit state.
        return bit(hardware(7, 0).ebx, 16) != 0 && (hardwareXcr0() & 0xE6u) == 0xE6u;
    }();
    return has && t_widestVectorBits >= 512;
}

bool hasAvx512Bw()
{
    // Tested before the static, so a thread limited below 512 bits gets false; the static holds
    // leaf 7 EBX bit 30 once any call gets past this test.
    if (!hasAvx512())
        return false;
    static const bool bw = bit(hardware(7, 0).ebx, 30) != 0;
    return bw;
}

bool hasAvx512Vbmi()
{
    if (!hasAvx512Bw())
        return false;
    // Leaf 7 ECX bit 1, read once after hasAvx512Bw passes.
    static const bool vbmi = bit(hardware(7, 0).ecx, 1) != 0;
    return vbmi;
}

bool hasFastAvx512Narrowing()
{
    // On Intel the AVX-512 test alone decides; elsewhere the calling thread must also have asked
    // for the widest vectors even where slower.
    static const bool intel = isIntel(hardware) != 0;
    return hasAvx512() && (intel || t_widestEvenWhereSlower);
}

bool hasFastStringMove()
{
    // Leaf 7 EBX bit 9, read once when leaf 7 exists; this test is not gated by the thread limits.
    static const bool has = hardware(0, 0).eax >= 7 && bit(hardware(7, 0).ebx, 9) != 0;
    return has;
}

// Saves the thread's two limits and installs new ones; the destructor restores the saved pair, so
// nested scopes must end in reverse order, as block scope ensures.
NarrowVectorsScope::NarrowVectorsScope(unsigned widestBits, bool widestEvenWhereSlower)
    : m_previous(t_widestVectorBits), m_previousEvenWhereSlower(t_widestEvenWhereSlower)
{
    t_widestVectorBits = widestBits;
    t_widestEvenWhereSlower = widestEvenWhereSlower;
}

NarrowVectorsScope::~NarrowVectorsScope()
{
    t_widestVectorBits = m_previous;
    t_widestEvenWhereSlower = m_previousEvenWhereSlower;
}

namespace {

// x87 exception bit n (control mask or status flag) and its abstract bit.
constexpr uint32_t kExceptionBits[6][2] = {
    {1u << 0, 0x10u}, {1u << 1, 0x80000u}, {1u << 2, 0x08u},
    {1u << 3, 0x04u}, {1u << 4, 0x02u},    {1u << 5, 0x01u},
};

} // namespace

// Each of the six low exception bits maps to its abstract bit; all other status bits are dropped.
uint32_t x87StatusToAbstract(uint32_t status)
{
    uint32_t a = 0;
    for (const auto& e : kExceptionBits)
        if (status & e[0])
            a |= e[1];
    return a;
}

uint32_t x87ControlToAbstract(uint32_t control)
{
    // Rounding control (bits 10-11) moves to abstract bits 8-9, precision 00 and 10 become 0x20000
    // and 0x10000, and bit 12 becomes 0x40000. For 0x037F the six masks give 0x8001F, precision 11
    // adds nothing and rounding is 0, so the result is 0x8001F.
    uint32_t a = x87StatusToAbstract(control);
    a |= ((control >> 10) & 3u) << 8;
    switch ((control >> 8) & 3u) {
    case 0:
        a |= 0x20000u;
        break;
    case 2:
        a |= 0x10000u;
        break;
    default: // 11 is 64-bit; the reserved 01 reads as 64-bit too
        break;
    }
    if (control & (1u << 12))
        a |= 0x40000u;
    return a;
}

uint32_t abstractToX87Control(uint32_t a)
{
    // Reverses x87ControlToAbstract for the bits it maps: no precision bit gives precision 11, and
    // 0x20000 or both precision bits give 00. Bits outside the mapping, such as bit 6, are not
    // rebuilt, so 0x037F comes back as 0x033F.
    uint32_t c = 0;
    for (const auto& e : kExceptionBits)
        if (a & e[1])
            c |= e[0];
    c |= ((a >> 8) & 3u) << 10;
    switch (a & 0x30000u) {
    case 0:
        c |= 3u << 8;
        break;
    case 0x10000u:
        c |= 2u << 8;
        break;
    default:
        break;
    }
    if (a & 0x40000u)
        c |= 1u << 12;
    return c;
}

} // namespace Cpuid

namespace {

uint16_t storeControlNoWait()
{
    // FNSTCW stores without first handling pending unmasked x87 exceptions; the Wait forms below
    // (FSTCW, FSTSW) handle them first.
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

uint16_t storeControlWait()
{
    uint16_t cw;
    asm volatile("fstcw %0" : "=m"(cw));
    return cw;
}

uint16_t storeStatusNoWait()
{
    uint16_t sw;
    asm volatile("fnstsw %0" : "=m"(sw));
    return sw;
}

uint16_t storeStatusWait()
{
    uint16_t sw;
    asm volatile("fstsw %0" : "=m"(sw));
    return sw;
}

void loadControl(uint32_t value)
{
    // Only the low 16 bits reach FLDCW.
    const uint16_t cw = uint16_t(value);
    asm volatile("fldcw %0" : : "m"(cw));
}

void clearExceptions()
{
    asm volatile("fnclex");
}

void loadMxcsr(uint32_t value)
{
    // Masking with the accepted bits keeps LDMXCSR from faulting on bits the processor does not
    // support.
    _mm_setcsr(value & Cpuid::mxcsrMask());
}

uint64_t doubleBits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

} // namespace

int cpuFeatureHasCpuid()
{
    // Always reports CPUID as present; every other query here runs it unconditionally.
    return 1;
}

uint32_t cpuFeatureMaxStandardLeaf()
{
    return Cpuid::hardware(0, 0).eax;
}

int cpuFeatureTsc()
{
    return int(Cpuid::bit(Cpuid::hardware(1, 0).edx, 4));
}

int cpuFeatureMmx()
{
    return int(Cpuid::bit(Cpuid::hardware(1, 0).edx, 23));
}

int cpuFeatureSse()
{
    return int(Cpuid::bit(Cpuid::hardware(1, 0).edx, 25));
}

int cpuFeatureSse2()
{
    return int(Cpuid::bit(Cpuid::hardware(1, 0).edx, 26));
}

int cpuFeatureHyperThreading()
{
    return Cpuid::hyperThreading(Cpuid::hardware);
}

int cpuFeatureSse3()
{
    return int(Cpuid::bit(Cpuid::hardware(1, 0).ecx, 0));
}

int cpuFeatureLongMode()
{
    return Cpuid::longMode(Cpuid::hardware);
}

int cpuFeatureSsse3()
{
    return int(Cpuid::bit(Cpuid::hardware(1, 0).ecx, 9));
}

int cpuFeatureSse41()
{
    return int(Cpuid::bit(Cpuid::hardware(1, 0).ecx, 19));
}

int cpuFeatureSse42()
{
    return int(Cpuid::bit(Cpuid::hardware(1, 0).ecx, 20));
}

int cpuFeatureMovbe()
{
    return int(Cpuid::bit(Cpuid::hardware(1, 0).ecx, 22));
}

int cpuFeatureAvx()
{
    return Cpuid::avx(Cpuid::hardware, Cpuid::hardwareXcr0);
}

int cpuFeatureCoresPerPackage()
{
    return Cpuid::coresPerPackage(Cpuid::hardware);
}

void cpuFeatureQuery(CpuFeatureRecord* record)
{
    Cpuid::query(record, Cpuid::hardware);
}

uint64_t cpuFeatureTimeStamp()
{
    return __rdtsc();
}

int cpuFeatureIsIntel()
{
    return Cpuid::isIntel(Cpuid::hardware);
}

uint32_t cpuFeatureResetSseControl()
{
    // 0x1F80 masks all six SSE exceptions, clears their flags and selects round to nearest, with
    // flush-to-zero and denormals-are-zero off; the previous MXCSR is returned.
    const uint32_t old = _mm_getcsr();
    _mm_setcsr(0x1F80u);
    return old;
}

uint32_t cpuFeatureSetX87ControlBits(uint32_t value, uint32_t mask)
{
    // Only the bits in mask are taken from value; the raw previous word is returned.
    const uint32_t old = storeControlNoWait();
    loadControl((old & ~mask) | (value & mask));
    return old;
}

uint32_t cpuFeatureGetX87Control()
{
    return storeControlNoWait();
}

uint32_t cpuFeatureGetX87Status()
{
    return storeStatusNoWait();
}

uint32_t cpuFeatureTakeX87Status()
{
    // The status is read before FNCLEX clears the exception flags, so the returned word still
    // holds them.
    const uint32_t status = storeStatusNoWait();
    clearExceptions();
    return status;
}

uint32_t cpuFeatureSetSseControlBits(uint32_t value, uint32_t mask)
{
    const uint32_t old = _mm_getcsr();
    loadMxcsr((old & ~mask) | (value & mask));
    return old;
}

uint32_t cpuFeatureGetSseControl()
{
    return _mm_getcsr();
}

int cpuFeatureIsNan(double x)
{
    // A NaN has all exponent bits set and a nonzero fraction; an all-ones exponent with a zero
    // fraction is infinity, which IsFinite also rejects.
    const uint64_t b = doubleBits(x);
    return (b & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (b & 0x000FFFFFFFFFFFFFull) != 0;
}

int cpuFeatureIsFinite(double x)
{
    return (doubleBits(x) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}

uint32_t cpuFeatureSetSseRounding(uint32_t rounding)
{
    const uint32_t old = _mm_getcsr();
    // rounding must already sit in bits 13-14, for example 0x2000 for round down; when it matches
    // the current mode, MXCSR is not written.
    if ((old & 0x6000u) == rounding)
        return old;
    loadMxcsr((old & ~0x6000u) | rounding);
    return old;
}

void cpuFeatureSetSseControl(uint32_t value)
{
    loadMxcsr(value);
}

int cpuFeatureHasDenormalsAreZero()
{
    // Runs FXSAVE afresh rather than using the cached mask; a zero field means the default mask,
    // which lacks the DAZ bit 6.
    const uint32_t field = Cpuid::mxcsrMaskField();
    return field != 0 && (field & 0x40u) ? 1 : 0;
}

uint32_t cpuFeatureControlX87(uint32_t value, uint32_t mask)
{
    // Unlike the other setters, this returns the new abstract word, not the old one; value counts
    // only under mask.
    const uint32_t old = Cpuid::x87ControlToAbstract(storeControlWait());
    const uint32_t next = (value & mask) | (old & ~mask);
    loadControl(Cpuid::abstractToX87Control(next));
    return next;
}

uint32_t cpuFeatureStatusX87()
{
    return Cpuid::x87StatusToAbstract(storeStatusWait());
}

uint32_t cpuFeatureClearX87()
{
    const uint32_t status = Cpuid::x87StatusToAbstract(storeStatusNoWait());
    clearExceptions();
    return status;
}

uint32_t cpuFeatureUpdateX87Control(uint32_t value, uint32_t mask)
{
    const uint32_t old = storeControlWait();
    // value is compared and merged without masking, so it must have no bits outside mask; the old
    // raw word is returned whether or not anything was loaded.
    if ((old & mask) == value)
        return old;
    loadControl((old & ~mask) | value);
    return old;
}

void cpuFeatureSetX87Control(uint32_t value)
{
    loadControl(value);
}

int32_t cpuFeatureCacheLookup(const uint32_t* table)
{
    return Cpuid::cacheLookup(table, Cpuid::hardware);
}

} // namespace Primitives
