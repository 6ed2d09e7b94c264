/*
 * Implements every masked set and copy kernel of set_masked.h with one template, MaskedKernel,
 * instantiated for each element size, block length, kind and store choice. A call first writes
 * single elements until the destination is 16-byte aligned. Long runs of 1- and 2-byte elements
 * may then go to the AVX2 or AVX-512 routines. The rest is taken in blocks of B mask bytes: an
 * unselected block is skipped, a fully selected one gets whole 16-byte stores from the pattern or
 * source, and a mixed one is blended or written element by element. Leftover elements are written
 * singly, and streaming members fence at the end.
 */
#include "primitives/set_masked.h"

#include "primitives/cpu_feature.h"
#include "primitives/memory_avx2.h"
#include "primitives/simd.h"

namespace Primitives {
namespace {

using namespace Simd;

// Set writes the same pattern value to every selected element; Copy takes the source element of
// the same index, so `from` advances in step with d.
enum class Kind { Set, Copy };

// Element size S, block of B elements; full blocks stored non-temporally when
// Stream. For Set, `from` is the value pattern; for Copy, the source.
template <int S, int B, Kind K, bool Stream>
class MaskedKernel
{
public:
    // Non-temporal stores are weakly ordered, so the fence after the whole run orders them before
    // later stores; non-streaming members skip it.
    static void run(const uint8_t* from, uint8_t* d, uint32_t count, const uint8_t* mask)
    {
        runUnfenced(from, d, count, mask);
        if (Stream)
            _mm_sfence();
    }

private:
    // Number of 16-byte stores per block: 12-byte elements in blocks of 4 make 48 bytes, which is
    // three stores.
    static constexpr int kStores = B * S / 16;
    // The address multiple an element walk must start on to reach 16 bytes.
    static constexpr uintptr_t kWalkAlign = S == 1 || S == 3 ? 1 : (S == 2 || S == 6 ? 2 : 4);

    // Offsets are formed in size_t: a legal count of 2- to 12-byte elements
    // reaches past 4 GiB, where a 32-bit product would wrap.
    static void element(const uint8_t* from, uint8_t* d, size_t i)
    {
        // For Set every element takes the first S bytes of the pattern.
        std::memcpy(d + i * S, K == Kind::Set ? from : from + i * S, S);
    }

    static void elements(const uint8_t* from, uint8_t* d, uint32_t count, const uint8_t* mask)
    {
        for (size_t i = 0; i < count; ++i)
            if (mask[i])
                element(from, d, i);
    }

    // Returns bit i set when mask byte i of the block is non-zero. Only 4 or 8 bytes are loaded
    // for the shorter blocks. Example with B 4 and mask bytes 0, 5, 0, 1: the sums are 0x7F, 0x84,
    // 0x7F, 0x80, so the result is 0xA.
    static uint32_t selection(const uint8_t* mask)
    {
        __m128i m;
        if (B == 16)
            m = loadAny(mask);
        else if (B == 8)
            m = load8(mask);
        else
            m = _mm_cvtsi32_si128(loadScalar<int32_t>(mask));
        // Adding 0x7F with saturation lifts exactly the non-zero bytes to 0x80 or more.
        return uint32_t(_mm_movemask_epi8(_mm_adds_epu8(m, _mm_set1_epi8(0x7F)))) & ((1u << B) - 1);
    }

    static void store(uint8_t* d, __m128i v)
    {
        if (Stream)
            storeStream(d, v);
        else
            storeAligned(d, v);
    }

    // 1-, 3- and 6-byte patterns are read as 16 or 48 bytes, the 8 bytes of the 2-byte pattern
    // fill both register halves, and a 4-byte value is broadcast. The 24-byte 12-byte pattern is
    // laid twice into 48 bytes, so three registers cover four elements.
    static void loadPattern(const uint8_t* p, __m128i regs[3])
    {
        if (S == 1 || S == 3 || S == 6) {
            for (int j = 0; j < (S == 1 ? 1 : 3); ++j)
                regs[j] = loadAny(p + 16 * j);
        } else if (S == 2) {
            const __m128i v = load8(p);
            regs[0] = _mm_unpacklo_epi64(v, v);
        } else if (S == 4) {
            regs[0] = _mm_set1_epi32(loadScalar<int32_t>(p));
        } else {
            uint8_t twice[48];
            std::memcpy(twice, p, 24);
            std::memcpy(twice + 24, p, 24);
            for (int j = 0; j < 3; ++j)
                regs[j] = loadAny(twice + 16 * j);
        }
    }

    static void runUnfenced(const uint8_t* from, uint8_t* d, uint32_t count, const uint8_t* mask)
    {
        // If d is not a multiple of kWalkAlign, no element boundary ever falls on 16 bytes, so the
        // whole call goes element by element.
        if ((address(d) & (kWalkAlign - 1)) != 0) {
            elements(from, d, count, mask);
            return;
        }
        // Returns early when the count runs out before d is aligned.
        while (!aligned16(d)) {
            if (*mask)
                element(from, d, 0);
            ++mask;
            d += S;
            if (K == Kind::Copy)
                from += S;
            if (--count == 0)
                return;
        }
        __m128i pattern[3] = {};
        // The pattern is read in full only when at least one whole block remains.
        if (K == Kind::Set && count >= uint32_t(B))
            loadPattern(from, pattern);
        // The wide routines report how many elements they consumed; the pointers and count move
        // past those before the 16-element blocks continue.
        if (B == 16 && (S == 1 || S == 2) && count >= 32 && Cpuid::hasAvx2()) {
            uint32_t done;
            if (S == 1 && Cpuid::hasAvx512Bw())
                done = Avx512::masked8(from, K == Kind::Copy, d, count, mask);
            else if (S == 1)
                done = Avx2::masked8(from, K == Kind::Copy, d, count, mask);
            else
                done = Avx2::masked16(from, K == Kind::Copy, Stream, d, count, mask);
            mask += done;
            d += size_t(done) * S;
            if (K == Kind::Copy)
                from += size_t(done) * S;
            count -= done;
        }
        for (; count >= uint32_t(B); count -= B, mask += B, d += B * S) {
            const uint32_t sel = selection(mask);
            if (sel == 0) {
                // nothing selected: the destination is not touched
            } else if (sel == (1u << B) - 1) {
                for (int j = 0; j < kStores; ++j) {
                    // 2- and 4-byte patterns repeat one register for every store; the other sizes
                    // use the loaded registers in turn.
                    const __m128i v = K == Kind::Set ? pattern[S == 4 || S == 2 ? 0 : j]
                                                     : loadAny(from + 16 * j);
                    store(d + 16 * j, v);
                }
            } else if (S == 1) {
                const __m128i m = loadAny(mask);
                // keep is all ones where the mask byte is zero. The old bytes there are written
                // back and the rest take v, so all 16 bytes are stored.
                const __m128i keep = _mm_cmpeq_epi8(m, _mm_setzero_si128());
                const __m128i v = K == Kind::Set ? pattern[0] : loadAny(from);
                const __m128i old = loadAligned(d);
                storeAligned(d, _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, v)));
            } else {
                // Mixed blocks of wider elements write only the elements whose bit is set in sel.
                for (uint32_t i = 0; i < uint32_t(B); ++i)
                    if (sel & (1u << i))
                        element(from, d, i);
            }
            if (K == Kind::Copy)
                from += B * S;
        }
        // Fewer than B elements remain here.
        elements(from, d, count, mask);
    }
};

template <int S, int B, Kind K, bool Stream>
void masked(const void* from, void* destination, uint32_t count, const uint8_t* mask)
{
    MaskedKernel<S, B, K, Stream>::run(static_cast<const uint8_t*>(from), static_cast<uint8_t*>(destination),
                                       count, mask);
}

} // namespace

// The set members for 2- to 12-byte elements stream full blocks, while 1- and 3-byte ones use
// aligned stores.
void setMasked32C1(const void* p, void* d, uint32_t n, const uint8_t* m) { masked<4, 16, Kind::Set, true>(p, d, n, m); }
void setMasked32C3(const void* p, void* d, uint32_t n, const uint8_t* m) { masked<12, 4, Kind::Set, true>(p, d, n, m); }
void setMasked16C1(const void* p, void* d, uint32_t n, const uint8_t* m) { masked<2, 16, Kind::Set, true>(p, d, n, m); }
void setMasked16C3(const void* p, void* d, uint32_t n, const uint8_t* m) { masked<6, 8, Kind::Set, true>(p, d, n, m); }
void setMasked8uC1(const void* p, void* d, uint32_t n, const uint8_t* m) { masked<1, 16, Kind::Set, false>(p, d, n, m); }
void setMasked8uC3(const void* p, void* d, uint32_t n, const uint8_t* m) { masked<3, 16, Kind::Set, false>(p, d, n, m); }

// Among the copies, only 6-, 4- and 12-byte elements stream.
void setMaskedCopy8uC1(const void* s, void* d, uint32_t n, const uint8_t* m) { masked<1, 16, Kind::Copy, false>(s, d, n, m); }
void setMaskedCopy8uC3(const void* s, void* d, uint32_t n, const uint8_t* m) { masked<3, 16, Kind::Copy, false>(s, d, n, m); }
void setMaskedCopy16C1(const void* s, void* d, uint32_t n, const uint8_t* m) { masked<2, 16, Kind::Copy, false>(s, d, n, m); }
void setMaskedCopy16C3(const void* s, void* d, uint32_t n, const uint8_t* m) { masked<6, 8, Kind::Copy, true>(s, d, n, m); }
void setMaskedCopy32C1(const void* s, void* d, uint32_t n, const uint8_t* m) { masked<4, 16, Kind::Copy, true>(s, d, n, m); }
void setMaskedCopy32C3(const void* s, void* d, uint32_t n, const uint8_t* m) { masked<12, 4, Kind::Copy, true>(s, d, n, m); }

} // namespace Primitives
