/*
 * Applies per-channel lookup tables to image rows, and copies gray bytes into all three samples of
 * each pixel. Each public entry forwards to `region`, which steps through rows by signed byte
 * distances and hands each row to one of three routines: `lookupRow` for whole C1, C3 and C4 rows,
 * `lookupRowAC4` for rows that keep their fourth sample, or the hand-written 8u specializations.
 * `lookupRow` looks samples up one at a time until the destination reaches a 16-byte boundary. It
 * then builds 16-byte blocks, carrying the channel phase from block to block. Streaming variants
 * issue one fence after all rows.
 */
#include "primitives/lookup_region.h"

#include "primitives/convert_depth_avx2.h"
#include "primitives/cpu_feature.h"
#include "primitives/simd.h"

#include <type_traits>

namespace Primitives {
namespace {

using namespace Simd;

// Index of a sample in its channel's table.
template <typename T>
uint32_t entry(T v)
{
    // Resolved at compile time. An int16_t sample is shifted into the range 0..65535: -32768 gives
    // 0, 0 gives 32768 and 32767 gives 65535. Unsigned samples index directly.
    if (std::is_same<T, int16_t>::value)
        return uint32_t(int32_t(v) + 32768);
    return uint32_t(std::make_unsigned_t<T>(v));
}

template <typename T>
constexpr uint32_t tableSize()
{
    // Channel c's table starts at c * tableSize, so with uint16_t the table for channel 2 starts
    // at entry 131072.
    return sizeof(T) == 1 ? 256 : 65536;
}

// One row of C1, C3 or C4 samples. Blocks of 16 bytes are assembled from
// single lookups and written at once; the channel of each sample in a block
// is fixed by where the block starts, so the block's tables are set up once
// per phase.
template <typename T, int Channels, bool Stream>
void lookupRow(const T* s, T* d, uint32_t samples, const T* tables)
{
    constexpr uint32_t kPer16 = 16 / sizeof(T);
    uint32_t i = 0;
    // The lambda advances the shared i, so later steps resume where it stopped. It starts the
    // channel at i % Channels and wraps it: with Channels 3 and i = 4, it begins at c = 1.
    auto singles = [&](uint32_t until) {
        for (uint32_t c = i % Channels; i < until; ++i, c = c + 1 == Channels ? 0 : c + 1)
            storeAt(d, i, loadAt(tables, c * tableSize<T>() + entry(loadAt(s, i))));
    };
    // A destination misaligned for its own type can never reach a 16-byte boundary at a whole
    // sample, for example a uint16_t pointer at an odd address. Such a row goes entirely through
    // the final singles call.
    if ((address(d) & (sizeof(T) - 1)) == 0) {
        const uint32_t head = toBoundary16(d) / uint32_t(sizeof(T));
        // A row shorter than head is left alone here; the final singles call then takes all of it.
        if (samples >= head)
            singles(head);
        // The block path needs d + i on a 16-byte boundary and at least one full block still to
        // do.
        if (aligned16(d + i) && samples - i >= kPer16) {
            // Tables of the lanes of one block, for each phase of the channel order.
            const T* lane[Channels][kPer16];
            // lane[p][j] is the table for lane j of a block that begins at phase p. With Channels
            // 3, p = 1 and j = 2, lane 2 uses the table of channel 0.
            for (int p = 0; p < Channels; ++p)
                for (uint32_t j = 0; j < kPer16; ++j)
                    lane[p][j] = tables + ((uint32_t(p) + j) % Channels) * tableSize<T>();
            uint32_t phase = i % Channels;
            // This is how far the phase moves per block. For uint16_t C3 it is 8 % 3 = 2, so the
            // phases run 0, 2, 1, 0. For uint8_t C3 it is 1. For C1 and C4 it is 0, since the
            // phase never changes.
            constexpr uint32_t kAdvance = kPer16 % Channels;
            for (; i + kPer16 <= samples; i += kPer16) {
                // The 16-byte alignment lets loadAligned read the assembled lookups as one vector.
                alignas(16) T out[kPer16];
                const T* const* t = lane[phase];
                for (uint32_t j = 0; j < kPer16; ++j)
                    out[j] = loadAt(t[j], entry(loadAt(s, i + j)));
                const __m128i v = loadAligned(out);
                if (Stream)
                    storeStream(d + i, v);
                else
                    storeAligned(d + i, v);
                phase += kAdvance;
                if (phase >= Channels)
                    phase -= Channels;
            }
        }
    }
    // Takes the tail after the last full block, or the whole row when the block path was skipped.
    singles(samples);
}

// AC4 rows: three lookups a pixel, the fourth sample not touched.
// Samples and tables may be misaligned for their type (as everywhere here),
// so they are read and written through loadAt and storeAt.
template <typename T>
void lookupRowAC4(const T* s, T* d, uint32_t width, const T* tables)
{
    // Walks width pixels of four samples each. Only channels 0 to 2 are looked up and written, so
    // the destination's fourth sample keeps its value.
    for (uint32_t x = 0; x < width; ++x, s += 4, d += 4)
        for (int c = 0; c < 3; ++c)
            storeAt(d, c, loadAt(tables, uint32_t(c) * tableSize<T>() + entry(loadAt(s, c))));
}

// Rows advance through byte pointers because the steps are byte distances and may be negative.
// Non-AC4 rows pass width * Channels samples to lookupRow.
template <typename T, int Channels, bool KeepFourth, bool Stream>
void region(const T* source, int32_t sourceStep, T* destination, int32_t destinationStep, uint32_t width,
            uint32_t height, const T* tables)
{
    const uint8_t* s = reinterpret_cast<const uint8_t*>(source);
    uint8_t* d = reinterpret_cast<uint8_t*>(destination);
    for (uint32_t y = 0; y < height; ++y, s += sourceStep, d += destinationStep) {
        const T* sr = reinterpret_cast<const T*>(s);
        T* dr = reinterpret_cast<T*>(d);
        if (KeepFourth)
            lookupRowAC4(sr, dr, width, tables);
        else
            lookupRow<T, Channels, Stream>(sr, dr, width * Channels, tables);
    }
    // A single fence after the last row orders every streamed store before any later store.
    if (Stream)
        _mm_sfence();
}

// 8u rows: lookups gathered into a small block and written with one store;
// the loads of neighbouring samples then run independently of each other.
template <>
void region<uint8_t, 1, false, false>(const uint8_t* s, int32_t sourceStep, uint8_t* d, int32_t destinationStep,
                                      uint32_t width, uint32_t height, const uint8_t* table)
{
    for (uint32_t y = 0; y < height; ++y, s += sourceStep, d += destinationStep) {
        uint32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            uint8_t out[8];
            for (int j = 0; j < 8; ++j)
                out[j] = table[s[x + j]];
            // The eight lookups go out with one 8-byte copy, which needs no alignment of d + x.
            std::memcpy(d + x, out, 8);
        }
        for (; x < width; ++x)
            d[x] = table[s[x]];
    }
}

template <>
void region<uint8_t, 3, false, false>(const uint8_t* s, int32_t sourceStep, uint8_t* d, int32_t destinationStep,
                                      uint32_t width, uint32_t height, const uint8_t* t)
{
    for (uint32_t y = 0; y < height; ++y, s += sourceStep, d += destinationStep) {
        uint32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            // Holds eight 3-sample pixels, read through the channel tables at offsets 0, 256 and
            // 512.
            uint8_t out[24];
            for (int j = 0; j < 24; j += 3) {
                out[j] = t[s[3 * x + j]];
                out[j + 1] = t[256 + s[3 * x + j + 1]];
                out[j + 2] = t[512 + s[3 * x + j + 2]];
            }
            std::memcpy(d + 3 * x, out, 24);
        }
        for (; x < width; ++x) {
            d[3 * x] = t[s[3 * x]];
            d[3 * x + 1] = t[256 + s[3 * x + 1]];
            d[3 * x + 2] = t[512 + s[3 * x + 2]];
        }
    }
}

template <>
void region<uint8_t, 4, false, false>(const uint8_t* s, int32_t sourceStep, uint8_t* d, int32_t destinationStep,
                                      uint32_t width, uint32_t height, const uint8_t* t)
{
    for (uint32_t y = 0; y < height; ++y, s += sourceStep, d += destinationStep) {
        const uint8_t* p = s;
        uint8_t* o = d;
        for (uint32_t x = 0; x < width; ++x, p += 4, o += 4) {
            // Packs the four lookups with channel 0 in the low byte. On the little-endian x86
            // target that byte is the first one written.
            const uint32_t v = uint32_t(t[p[0]]) | uint32_t(t[256 + p[1]]) << 8 | uint32_t(t[512 + p[2]]) << 16 |
                               uint32_t(t[768 + p[3]]) << 24;
            storeScalar(o, v);
        }
    }
}

} // namespace

void lookupRegion8uC1(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint8_t* t)
{
    region<uint8_t, 1, false, false>(s, ss, d, ds, w, h, t);
}

void lookupRegion8uC3(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint8_t* t)
{
    region<uint8_t, 3, false, false>(s, ss, d, ds, w, h, t);
}

void lookupRegion8uC4(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint8_t* t)
{
    region<uint8_t, 4, false, false>(s, ss, d, ds, w, h, t);
}

void lookupRegion8uAC4(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint8_t* t)
{
    region<uint8_t, 4, true, false>(s, ss, d, ds, w, h, t);
}

void lookupRegion16sC1(const int16_t* s, int32_t ss, int16_t* d, int32_t ds, uint32_t w, uint32_t h, const int16_t* t)
{
    // Out-of-place 16-bit C1, C3 and C4 rows stream their stores. The AC4 and in-place members
    // below do not.
    region<int16_t, 1, false, true>(s, ss, d, ds, w, h, t);
}

void lookupRegion16sC3(const int16_t* s, int32_t ss, int16_t* d, int32_t ds, uint32_t w, uint32_t h, const int16_t* t)
{
    region<int16_t, 3, false, true>(s, ss, d, ds, w, h, t);
}

void lookupRegion16sC4(const int16_t* s, int32_t ss, int16_t* d, int32_t ds, uint32_t w, uint32_t h, const int16_t* t)
{
    region<int16_t, 4, false, true>(s, ss, d, ds, w, h, t);
}

void lookupRegion16sAC4(const int16_t* s, int32_t ss, int16_t* d, int32_t ds, uint32_t w, uint32_t h, const int16_t* t)
{
    region<int16_t, 4, true, false>(s, ss, d, ds, w, h, t);
}

void lookupRegion16sC1InPlace(int16_t* image, int32_t step, uint32_t w, uint32_t h, const int16_t* t)
{
    // Source and destination are the same rows, so each sample is read before its own slot is
    // overwritten.
    region<int16_t, 1, false, false>(image, step, image, step, w, h, t);
}

void lookupRegion16sC3InPlace(int16_t* image, int32_t step, uint32_t w, uint32_t h, const int16_t* t)
{
    region<int16_t, 3, false, false>(image, step, image, step, w, h, t);
}

void lookupRegion16sC4InPlace(int16_t* image, int32_t step, uint32_t w, uint32_t h, const int16_t* t)
{
    region<int16_t, 4, false, false>(image, step, image, step, w, h, t);
}

void lookupRegion16uC1(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint16_t* t)
{
    region<uint16_t, 1, false, true>(s, ss, d, ds, w, h, t);
}

void lookupRegion16uC3(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint16_t* t)
{
    region<uint16_t, 3, false, true>(s, ss, d, ds, w, h, t);
}

void lookupRegion16uC4(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint16_t* t)
{
    region<uint16_t, 4, false, true>(s, ss, d, ds, w, h, t);
}

void lookupRegion16uAC4(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint16_t* t)
{
    region<uint16_t, 4, true, false>(s, ss, d, ds, w, h, t);
}

void lookupRegion16uC1InPlace(uint16_t* image, int32_t step, uint32_t w, uint32_t h, const uint16_t* t)
{
    region<uint16_t, 1, false, false>(image, step, image, step, w, h, t);
}

void lookupRegion16uC3InPlace(uint16_t* image, int32_t step, uint32_t w, uint32_t h, const uint16_t* t)
{
    region<uint16_t, 3, false, false>(image, step, image, step, w, h, t);
}

void lookupRegion16uC4InPlace(uint16_t* image, int32_t step, uint32_t w, uint32_t h, const uint16_t* t)
{
    region<uint16_t, 4, false, false>(image, step, image, step, w, h, t);
}

void replicateRegion8uC1ToC3(const uint8_t* s, int32_t sourceStep, uint8_t* d, int32_t destinationStep,
                             int32_t width, int32_t height)
{
    // The AVX2 routine runs only for rows of at least 16 pixels. It returns how many pixels it
    // finished, and the scalar code continues from there.
    const bool wide = width >= 16 && Cpuid::hasAvx2();
    for (int32_t y = 0; y < height; ++y, s += sourceStep, d += destinationStep) {
        int32_t x = wide ? Avx2::replicate8uC1ToC3(s, d, width) : 0;
        uint8_t* o = d + 3 * size_t(x);
        // Writes single pixels until o is 4-byte aligned, which takes at most three pixels, so the
        // 32-bit stores below are aligned.
        for (; x < width && (address(o) & 3u) != 0; ++x, o += 3)
            o[0] = o[1] = o[2] = s[x];
        for (; x + 4 <= width; x += 4, o += 12) {
            const uint32_t a = s[x], b = s[x + 1], c = s[x + 2], e = s[x + 3];
            // Four pixels fill three words. For a, b, c, e = 11, 22, 33, 44 (hex), the words are
            // 22111111, 33332222 and 44444433. Stored little-endian, they give the bytes 11 11 11
            // 22 22 22 33 33 33 44 44 44.
            storeScalar(o, a * 0x010101u | b << 24);
            storeScalar(o + 4, b * 0x0101u | c * 0x010000u | c << 24);
            storeScalar(o + 8, c | e * 0x01010100u);
        }
        // Finishes the last one to three pixels, or the whole row when it was too short for the
        // loops above.
        for (; x < width; ++x, o += 3)
            o[0] = o[1] = o[2] = s[x];
    }
}

} // namespace Primitives
