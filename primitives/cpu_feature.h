#pragma once

// Processor identification and floating-point control of the calling thread:
// CPUID-based feature queries, the time-stamp counter, and the x87 and SSE
// (MXCSR) control and status words. Each function goes straight to the
// processor and keeps nothing between calls; the setters change the calling
// thread's floating-point behaviour only.

#include <cstdint>

namespace Primitives {

// Filled by cpuFeatureQuery. Family, model and stepping are the raw fields,
// not combined with the extended family and model; flags hold 0 or 1.
struct CpuFeatureRecord
{
    int32_t family;
    int32_t stepping;
    int32_t model;
    int32_t processorType;
    uint32_t featureFlags;
    uint32_t cacheDescriptorsEax;
    uint32_t cacheDescriptorsEdx;
    int32_t hasMmx;
    // Not written by cpuFeatureQuery: a slot the caller may use for its own tag.
    int32_t callerValue;
    int32_t hasSse;
    int32_t hasSse2;
    int32_t hasHyperThreading;
    int32_t hasSse3;
    int32_t hasLongMode;
    int32_t hasSsse3;
    int32_t coresPerPackage;
    int32_t hasSse41;
    int32_t hasSse42;
    int32_t extendedFamily;
    int32_t extendedModel;
    int32_t hasMovbe;
    // Leaf 1 ECX bit 28 alone; cpuFeatureAvx also checks the OS register state.
    int32_t hasAvx;
    int32_t hasOsxsave;
};

int cpuFeatureHasCpuid();
uint32_t cpuFeatureMaxStandardLeaf();
int cpuFeatureTsc();
int cpuFeatureMmx();
int cpuFeatureSse();
int cpuFeatureSse2();
int cpuFeatureHyperThreading();
int cpuFeatureSse3();
int cpuFeatureLongMode();
int cpuFeatureSsse3();
int cpuFeatureSse41();
int cpuFeatureSse42();
int cpuFeatureMovbe();
int cpuFeatureAvx();
int cpuFeatureCoresPerPackage();
void cpuFeatureQuery(CpuFeatureRecord* record);
uint64_t cpuFeatureTimeStamp();
int cpuFeatureIsIntel();

// MXCSR. Every setter keeps the bits the processor reserves (those outside
// its MXCSR mask) clear, so no value a caller passes can fault the load.
uint32_t cpuFeatureResetSseControl();
uint32_t cpuFeatureSetSseControlBits(uint32_t value, uint32_t mask);
uint32_t cpuFeatureGetSseControl();
uint32_t cpuFeatureSetSseRounding(uint32_t rounding);
void cpuFeatureSetSseControl(uint32_t value);
int cpuFeatureHasDenormalsAreZero();

// x87 control and status words (16 bits, returned zero-extended).
uint32_t cpuFeatureSetX87ControlBits(uint32_t value, uint32_t mask);
uint32_t cpuFeatureGetX87Control();
uint32_t cpuFeatureGetX87Status();
uint32_t cpuFeatureTakeX87Status();
uint32_t cpuFeatureUpdateX87Control(uint32_t value, uint32_t mask);
void cpuFeatureSetX87Control(uint32_t value);

// The x87 words through the processor-independent abstract word.
uint32_t cpuFeatureControlX87(uint32_t value, uint32_t mask);
uint32_t cpuFeatureStatusX87();
uint32_t cpuFeatureClearX87();

int cpuFeatureIsNan(double x);
int cpuFeatureIsFinite(double x);

// table: pairs of 32-bit values (descriptor, result), ended by a descriptor of 0.
int32_t cpuFeatureCacheLookup(const uint32_t* table);

// MXCSR rounding fields for cpuFeatureSetSseRounding.
enum : uint32_t {
    SseRoundNearest = 0x0000,
    SseRoundDown = 0x2000,
    SseRoundUp = 0x4000,
    SseRoundTowardZero = 0x6000,
};

// The decoding behind the queries, fed by any CPUID source so that processors
// other than the one running the tests can be described to it.
namespace Cpuid {

struct Leaf
{
    uint32_t eax, ebx, ecx, edx;
};

using Source = Leaf (*)(uint32_t leaf, uint32_t subleaf);
using XcrSource = uint64_t (*)();

Leaf hardware(uint32_t leaf, uint32_t subleaf);
uint64_t hardwareXcr0();

int hyperThreading(Source cpuid);
int longMode(Source cpuid);
int avx(Source cpuid, XcrSource xcr0);
int coresPerPackage(Source cpuid);
int isIntel(Source cpuid);
void query(CpuFeatureRecord* record, Source cpuid);
int32_t cacheLookup(const uint32_t* table, Source cpuid);
// The descriptor bytes of leaf 2 (at most 15); 0 when AL is not 1.
int cacheDescriptors(Source cpuid, uint8_t bytes[15]);

// The MXCSR bits the processor accepts (FXSAVE's MXCSR_MASK, or the default
// mask when the processor reports none).
uint32_t mxcsrMask();

// AVX2 with the OS saving the wide registers; chooses the wider kernel paths.
bool hasAvx2();

// AVX-512 Foundation with the OS saving the mask and 512-bit registers.
bool hasAvx512();

// hasAvx512() and the byte and word instructions (AVX-512BW).
bool hasAvx512Bw();

// hasAvx512Bw() and the byte permutes (AVX-512 VBMI).
bool hasAvx512Vbmi();

// AVX-512 where its blocks that narrow 32-bit lanes to bytes (the down-
// converting moves) are the faster choice: on Intel processors. AMD's split
// 512-bit work in two and run those moves slowly, so there the AVX2 blocks
// win (measured on Zen 4: 0.25 ms against 0.14 ms for a 1080p frame).
bool hasFastAvx512Narrowing();

// Enhanced REP MOVSB (CPUID leaf 7, EBX bit 9): the string move copies large
// blocks at least as fast as vector loops.
bool hasFastStringMove();

// While one lives, the calling thread uses no vectors wider than
// `widestBits` (128 or 256): hasAvx512() and, for 128, hasAvx2() answer
// false, so the narrower paths can be exercised on processors with wider ones.
// With `widestEvenWhereSlower`, the widest paths are taken wherever the
// processor has them, also where another is chosen for speed, so that tests
// run them on every machine that can.
class NarrowVectorsScope
{
public:
    explicit NarrowVectorsScope(unsigned widestBits = 128, bool widestEvenWhereSlower = false);
    ~NarrowVectorsScope();
    NarrowVectorsScope(const NarrowVectorsScope&) = delete;
    NarrowVectorsScope& operator=(const NarrowVectorsScope&) = delete;

private:
    unsigned m_previous;
    bool m_previousEvenWhereSlower;
};

// The x87 control word and its abstract form.
uint32_t x87ControlToAbstract(uint32_t control);
uint32_t abstractToX87Control(uint32_t abstract);
uint32_t x87StatusToAbstract(uint32_t status);

} // namespace Cpuid

} // namespace Primitives
