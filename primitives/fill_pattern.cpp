/*
 * Writes a repeating element pattern or copies a block with 128-bit stores, and copies AC4 pixels
 * or one channel of C4 pixels. Fill and block copy follow one order: an unaligned head store that
 * later stores partly overwrite, then 16-byte-aligned bulk handed to AVX2 when present (AVX-512
 * first for streamed 48-byte periods), then an SSE loop for the rest, then an exact tail. A fence
 * follows every streamed run. The AC4 copies merge three samples per pixel under a mask, so the
 * destination's fourth sample keeps its value.
 */
#include "primitives/fill_pattern.h"

#include "primitives/cpu_feature.h"
#include "primitives/memory_avx2.h"
#include "primitives/simd.h"

namespace Primitives {
namespace {

using namespace Simd;

// Fill with an element of S bytes and a pattern period of P (16 or 48) bytes.
template <int S, int P>
void fill(const uint8_t* pattern, uint8_t* d, uint32_t n, uint32_t streaming)
{
    // kRegs registers hold one period. kBlock is what one SSE loop step writes: four stores of the
    // single register of a 16-byte period, or one pass over the three registers of a 48-byte
    // period.
    constexpr int kRegs = P / 16;
    constexpr uint32_t kBlock = P == 16 ? 64 : 48;
    const uint8_t* const element = pattern;
    uint8_t* const end = d + n;
    __m128i regs[kRegs];
    auto load = [&regs](const uint8_t* p) {
        for (int j = 0; j < kRegs; ++j)
            regs[j] = loadAny(p + 16 * j);
    };
    load(pattern);
    if (n >= kBlock) {
        if (!aligned16(d)) {
            storeAny(d, regs[0]);
            // The 16 bytes just stored cover the k skipped bytes, so the stores that follow start
            // at the aligned d with no gap and rewrite the overlap with the same values.
            const uint32_t k = toBoundary16(d);
            d += k;
            n -= k;
            // k is at most 15, so the reload reads up to pattern[15 + P - 1]; this is why patterns
            // need 31 or 63 bytes. A 1-byte element is the same at every offset, so it skips the
            // reload.
            if (S != 1)
                load(pattern + k); // keep the pattern in phase with the destination
        }
        if (n >= (P == 16 ? kBlock : 2 * kBlock) && Cpuid::hasAvx2()) {
            // The pattern registers are in phase with the destination here.
            alignas(16) uint8_t phase[P];
            for (int j = 0; j < kRegs; ++j)
                storeAligned(phase + 16 * j, regs[j]);
            uint32_t done = 0;
            // 192 bytes is four 48-byte periods, so `phase` still matches the destination at d +
            // done when the AVX2 call finishes the run.
            if (P == 48 && streaming && Cpuid::hasAvx512())
                done = Avx512::fillBlocks192Streamed(phase, d, n);
            done += P == 16 ? Avx2::fillBlocks64(phase, d + done, n - done, streaming != 0)
                            : Avx2::fillBlocks96(phase, d + done, n - done, streaming != 0);
            d += done;
            n -= done;
            // The fence orders the non-temporal stores before the ordinary stores of the SSE loop
            // and the tail.
            if (streaming)
                _mm_sfence();
            streaming = 0; // less than one block is left
        }
        if (n >= kBlock) {
            // Step j stores regs[j % kRegs]: j runs 0 to 3 over the one register of a 16-byte
            // period, or 0 to 2 over the three registers of a 48-byte period, so every store stays
            // aligned and in phase.
            if (streaming) {
                for (; n >= kBlock; n -= kBlock, d += kBlock)
                    for (int j = 0; j < int(kBlock / 16); ++j)
                        storeStream(d + 16 * j, regs[j % kRegs]);
                _mm_sfence();
            } else {
                for (; n >= kBlock; n -= kBlock, d += kBlock)
                    for (int j = 0; j < int(kBlock / 16); ++j)
                        storeAligned(d + 16 * j, regs[j % kRegs]);
            }
        }
    }
    // For a 16-byte period fewer than 64 bytes remain. The first store, plus up to two more made
    // only while over 16 bytes are left, leave at most 16 for the tail; e.g. 48 → 32 → 16.
    if (P == 16) {
        if (n >= 16) {
            storeAny(d, regs[0]);
            d += 16;
            n -= 16;
            for (int chunk = 0; chunk < 2 && n > 16; ++chunk, d += 16, n -= 16)
                storeAny(d, regs[0]);
        }
    } else {
        // For a 48-byte period fewer than 48 bytes remain, so at most two in-phase stores leave
        // fewer than 16.
        for (int chunk = 0; chunk < 2 && n >= 16; ++chunk, d += 16, n -= 16)
            storeAny(d, regs[chunk]);
    }
    if (n == 0)
        return; // nothing left: no element may be placed before the range
    // Tail copies are placed by whole elements counted back from `end`. Because the range is a
    // whole number of elements, any bytes they write before d receive the values already there.
    if (S == 1) {
        for (; n != 0; --n)
            *d++ = element[0];
    } else if (S == 8) {
        std::memcpy(end - 8, element, 8);
        if (n > 8)
            std::memcpy(end - 16, element, 8);
    } else if (S == 12) {
        std::memcpy(end - 12, element, 12);
        if (n > 12)
            std::memcpy(end - 16, element + 8, 4);
    } else if (S == 16) {
        std::memcpy(end - 16, element, 16);
    } else {
        // Placed backwards from the end; n is a whole number of elements from
        // the start, so every element lands in phase.
        for (uint8_t* e = end; n != 0; n = n > uint32_t(S) ? n - S : 0) {
            e -= S;
            std::memcpy(e, element, S);
        }
    }
}

template <int S, int P>
void fillEntry(const void* pattern, void* destination, uint32_t bytes, uint32_t streaming)
{
    fill<S, P>(static_cast<const uint8_t*>(pattern), static_cast<uint8_t*>(destination), bytes, streaming);
}

// Copies 64-byte blocks to a 16-byte-aligned d. It reads s aligned, as two 8-byte halves when s is
// only 8-aligned, or unaligned otherwise. It advances the caller's s, d and n, leaving n below 64.
template <bool SourceAligned, bool SourceAligned8>
void copyBlockCached(const uint8_t*& s, uint8_t*& d, uint32_t& n)
{
    auto load = [](const uint8_t* p) {
        if (SourceAligned)
            return loadAligned(p);
        if (SourceAligned8)
            return _mm_unpacklo_epi64(load8(p), load8(p + 8));
        return loadAny(p);
    };
    for (; n >= 64; n -= 64, s += 64, d += 64) {
        const __m128i a = load(s), b = load(s + 16), c = load(s + 32), e = load(s + 48);
        storeAligned(d, a);
        storeAligned(d + 16, b);
        storeAligned(d + 32, c);
        storeAligned(d + 48, e);
    }
}

// Only the first three samples are copied; the fourth sample of the destination pixel is never
// touched.
void copyPixel8uAC4(const uint8_t* s, uint8_t* d)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

void copyPixel16AC4(const uint16_t* s, uint16_t* d)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

// (source AND colour) OR (destination AND alpha) over 32 aligned destination bytes.
template <bool SourceAligned>
void mergeColour(const uint8_t* s, uint8_t* d, __m128i colour)
{
    // Both halves need d 16-byte aligned. With the 8u mask 0x00FFFFFF per 32-bit lane, the high
    // byte of each little-endian pixel, its fourth sample, comes from the old destination.
    for (int j = 0; j < 32; j += 16) {
        const __m128i v = SourceAligned ? loadAligned(s + j) : loadAny(s + j);
        const __m128i old = loadAligned(d + j);
        storeAligned(d + j, _mm_or_si128(_mm_and_si128(v, colour), _mm_andnot_si128(colour, old)));
    }
}

} // namespace

void fillPattern8uC1(const void* p, void* d, uint32_t n, uint32_t f) { fillEntry<1, 16>(p, d, n, f); }
void fillPattern8uC3(const void* p, void* d, uint32_t n, uint32_t f) { fillEntry<3, 48>(p, d, n, f); }
void fillPattern32C1(const void* p, void* d, uint32_t n, uint32_t f) { fillEntry<4, 16>(p, d, n, f); }
void fillPattern16C1(const void* p, void* d, uint32_t n, uint32_t f) { fillEntry<2, 16>(p, d, n, f); }
void fillPattern16C3(const void* p, void* d, uint32_t n, uint32_t f) { fillEntry<6, 48>(p, d, n, f); }
void fillPattern16C4(const void* p, void* d, uint32_t n, uint32_t f) { fillEntry<8, 16>(p, d, n, f); }
void fillPattern32C3(const void* p, void* d, uint32_t n, uint32_t f) { fillEntry<12, 48>(p, d, n, f); }
void fillPattern32C4(const void* p, void* d, uint32_t n, uint32_t f) { fillEntry<16, 16>(p, d, n, f); }

void copyBlock(const void* source, void* destination, uint32_t n, uint32_t streaming)
{
    const uint8_t* s = static_cast<const uint8_t*>(source);
    uint8_t* d = static_cast<uint8_t*>(destination);
    // The head copies 16 bytes, but d moves only to the next 16-byte boundary, so the stores that
    // follow rewrite the overlap from the same source bytes.
    if (n >= 64 && !aligned16(d)) {
        storeAny(d, loadAny(s));
        const uint32_t k = toBoundary16(d);
        s += k;
        d += k;
        n -= k;
    }
    if (n >= 64 && Cpuid::hasAvx2()) {
        const uint32_t done = Avx2::copyBlocks64(s, d, n, streaming != 0);
        s += done;
        d += done;
        n -= done;
        if (streaming)
            _mm_sfence();
    }
    if (n >= 64) {
        // The non-temporal stores rely on the aligned d that the head set up.
        if (streaming) {
            for (; n >= 64; n -= 64, s += 64, d += 64)
                for (int j = 0; j < 64; j += 16)
                    storeStream(d + j, loadAny(s + j));
            _mm_sfence();
        } else if (aligned16(s)) {
            copyBlockCached<true, false>(s, d, n);
        } else if ((address(s) & 7u) == 0) {
            copyBlockCached<false, true>(s, d, n);
        } else {
            copyBlockCached<false, false>(s, d, n);
        }
    }
    // Fewer than 64 bytes remain: 8-byte moves first, then the 4, 2 and 1 bits of the rest; e.g.
    // 13 bytes gives one 8-byte move, then 4, then 1.
    for (; n >= 8; n -= 8, s += 8, d += 8)
        move8(s, d);
    if (n & 4) {
        storeScalar(d, loadScalar<uint32_t>(s));
        s += 4;
        d += 4;
    }
    if (n & 2) {
        storeScalar(d, loadScalar<uint16_t>(s));
        s += 2;
        d += 2;
    }
    if (n & 1)
        *d = *s;
}

void copy8uAC4(const uint8_t* s, uint8_t* d, uint32_t n)
{
    // A destination off a 4-byte boundary takes the pixel-by-pixel path only.
    if ((address(d) & 3u) != 0) {
        for (; n >= 4; n -= 4, s += 4, d += 4)
            copyPixel8uAC4(s, d);
        return;
    }
    // From a 4-byte boundary, at most three pixels reach a 16-byte boundary. n can run out first,
    // hence the check inside the loop.
    for (; !aligned16(d); n -= 4, s += 4, d += 4) {
        if (n == 0)
            return;
        copyPixel8uAC4(s, d);
    }
    // Each merge covers 32 samples, which is eight pixels.
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    if (aligned16(s)) {
        for (; n >= 32; n -= 32, s += 32, d += 32)
            mergeColour<true>(s, d, colour);
    } else {
        for (; n >= 32; n -= 32, s += 32, d += 32)
            mergeColour<false>(s, d, colour);
    }
    for (; n >= 4; n -= 4, s += 4, d += 4)
        copyPixel8uAC4(s, d);
}

void copy16AC4(const uint16_t* s, uint16_t* d, uint32_t n)
{
    // Pixels are 8 bytes, so an 8-byte-aligned d is at most one pixel from a 16-byte boundary. The
    // merge runs only if s is 16-byte aligned after that step; every other case goes pixel by
    // pixel.
    if ((address(d) & 7u) == 0) {
        if (!aligned16(d)) {
            copyPixel16AC4(s, d);
            s += 4;
            d += 4;
            n -= 4;
        }
        if (aligned16(s)) {
            // Per 8-byte pixel the mask takes the first six bytes (three samples) from the source
            // and keeps the last two. Each merge moves 16 samples, which is four pixels.
            const __m128i colour = _mm_set_epi32(0x0000FFFF, -1, 0x0000FFFF, -1);
            for (; n >= 16; n -= 16, s += 16, d += 16)
                mergeColour<true>(reinterpret_cast<const uint8_t*>(s), reinterpret_cast<uint8_t*>(d), colour);
        }
    }
    for (; n >= 4; n -= 4, s += 4, d += 4)
        copyPixel16AC4(s, d);
}

void copyChannelC4Insert8u(const uint8_t* plane, uint8_t* channel, int32_t pixels)
{
    // The head stops with the count: a short plane may never reach 4 bytes.
    for (; pixels > 0 && (address(plane) & 3u) != 0; --pixels, channel += 4)
        *channel = *plane++;
    // The head leaves plane on a 4-byte boundary for these reads. The shift by 8 * j picks plane
    // byte j, the value for pixel j.
    for (; pixels >= 8; pixels -= 8, plane += 8, channel += 32) {
        // One 8-byte read, then eight byte stores from its bytes.
        const uint64_t v = loadScalar<uint64_t>(plane);
        for (int j = 0; j < 8; ++j)
            channel[4 * j] = uint8_t(v >> (8 * j));
    }
    for (; pixels > 0; --pixels, channel += 4)
        *channel = *plane++;
}

void copyChannelC4Extract8u(const uint8_t* channel, uint8_t* plane, int32_t pixels)
{
    // The head puts plane on a 4-byte boundary before the 8-byte stores. Successive pixels' bytes
    // lie 4 bytes apart in channel.
    for (; pixels > 0 && (address(plane) & 3u) != 0; --pixels, channel += 4)
        *plane++ = *channel;
    for (; pixels >= 8; pixels -= 8, plane += 8, channel += 32) {
        // Eight independent byte loads, then one 8-byte store.
        uint8_t bytes[8];
        for (int j = 0; j < 8; ++j)
            bytes[j] = channel[4 * j];
        std::memcpy(plane, bytes, 8);
    }
    for (; pixels > 0; --pixels, channel += 4)
        *plane++ = *channel;
}

} // namespace Primitives
