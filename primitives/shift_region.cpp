/*
 * Carries out each region shift row by row, by one of two paths. Single-channel regions pass every
 * row to shiftRun with one Shifter built per call, so each row gets the same aligned-body and tail
 * handling as a plain array. Interleaved layouts build one PixelShifter per call. It holds a
 * Shifter per distinct count and byte masks that pick each channel's lanes out of a register. Its
 * row method blends the shifted registers through those masks and finishes leftover pixels one
 * sample at a time.
 */
#include "primitives/shift_region.h"

#include "primitives/shift_core.h"

namespace Primitives {
namespace {

using namespace Simd;
using Shift::Op;
using Shift::Shifter;

// AC4Uniform and AC4 change the same three channels. AC4Uniform takes one count for all three,
// which lets a single shift serve every lane of a register.
enum class Layout { C1, AC4Uniform, C3, C4, AC4 };

template <Layout L>
struct LayoutInfo
{
    // C1 counts as one channel here, but region handles C1 through shiftRun and returns before any
    // PixelShifter is built.
    static constexpr int kChannels = L == Layout::C1 ? 1 : (L == Layout::C3 ? 3 : 4);
    static constexpr bool kKeepFourth = L == Layout::AC4Uniform || L == Layout::AC4;
    static constexpr bool kUniform = L == Layout::AC4Uniform;
    // Bytes after which the channel order repeats in whole registers.
    static constexpr int kPeriod = L == Layout::C3 ? 48 : 16;
};

// Rows of interleaved pixels: each register is shifted once per distinct
// count and the channels' lanes are picked out with constant lane masks.
template <typename T, Op O, Layout L>
class PixelShifter
{
    using Info = LayoutInfo<L>;
    // C3 takes three registers per period. 48 bytes hold 16 pixels of 8 bits, 8 of 16 bits or 4 of
    // 32 bits, so each period starts on channel 0 and the masks built for register r fit every
    // period.
    static constexpr int kRegs = Info::kPeriod / 16;
    // Shifts applied to each register: one when a single count covers the whole register, three
    // for AC4 (its fourth lanes are restored afterwards), otherwise one per channel.
    static constexpr int kShifts = Info::kUniform ? 1 : (Info::kKeepFourth ? 3 : Info::kChannels);

public:
    // counts[3] is read only for C4. Elsewhere the fourth shifter is built from counts[0] and row
    // never uses it, so C3 and AC4 callers supply three counts and AC4Uniform supplies one.
    explicit PixelShifter(const uint32_t* counts)
        : m_shifters{Shifter<T, O>(counts[0]), Shifter<T, O>(counts[Info::kUniform ? 0 : 1]),
                     Shifter<T, O>(counts[Info::kUniform ? 0 : 2]),
                     Shifter<T, O>(counts[Info::kChannels == 4 && !Info::kKeepFourth ? 3 : 0])}
    {
        // Masks depend only on the layout and sample size, so they are built once per call.
        // Example: for 16-bit C3, byte 0 of register 1 is sample (16 + 0) / 2 = 8, and 8 % 3 = 2,
        // so that byte goes into channel 2's mask.
        for (int r = 0; r < kRegs; ++r) {
            for (int c = 0; c < 4; ++c) {
                alignas(16) uint8_t bytes[16];
                for (int b = 0; b < 16; ++b) {
                    const int sample = (r * 16 + b) / int(sizeof(T));
                    // All bytes of one sample land in the same mask, since the sample index is the
                    // byte index divided by the sample size. For C3 the channel 3 mask stays all
                    // zero.
                    bytes[b] = (sample % Info::kChannels) == c ? 0xFF : 0;
                }
                m_lanes[r][c] = loadAligned(bytes);
            }
        }
    }

    void row(const T* s, T* d, uint32_t width) const
    {
        // Each period holds whole pixels, so what the vector loop leaves is a whole number of
        // pixels. The tail loop's != 0 test needs this to end.
        constexpr uint32_t kSamples = Info::kPeriod / sizeof(T);
        // Example: 16-bit C4 with width 7 gives 28 samples and 8 per period. Three periods cover
        // six pixels and the tail loop does the seventh.
        uint32_t samples = width * Info::kChannels;
        for (; samples >= kSamples; samples -= kSamples, s += kSamples, d += kSamples) {
            for (int r = 0; r < kRegs; ++r) {
                const T* sr = s + r * 16 / int(sizeof(T));
                T* dr = d + r * 16 / int(sizeof(T));
                // Loads and stores are unaligned throughout, since the byte steps can leave a row
                // at any address.
                const __m128i v = loadAny(sr);
                __m128i out;
                if (kShifts == 1) {
                    out = m_shifters[0](v);
                } else {
                    // Every shifter shifts the whole register. Each mask keeps only its own
                    // channel's lanes of that result, and the ORs join them. For AC4 the fourth
                    // lanes are zero at this point.
                    out = _mm_and_si128(m_shifters[0](v), m_lanes[r][0]);
                    for (int c = 1; c < kShifts; ++c)
                        out = _mm_or_si128(out, _mm_and_si128(m_shifters[c](v), m_lanes[r][c]));
                }
                // The destination's fourth samples are loaded before the store and put back, so
                // AC4 layouts keep them even when source and destination are the same region. For
                // AC4Uniform this also undoes the shift that the whole-register pass gave them.
                if (Info::kKeepFourth)
                    out = _mm_or_si128(_mm_andnot_si128(m_lanes[r][3], out),
                                       _mm_and_si128(m_lanes[r][3], loadAny(dr)));
                storeAny(dr, out);
            }
        }
        // Leftover pixels go one sample at a time through the scalar shifter. AC4 layouts write
        // three samples per pixel and leave the fourth untouched.
        for (; samples != 0; samples -= Info::kChannels, s += Info::kChannels, d += Info::kChannels)
            for (int c = 0; c < (Info::kKeepFourth ? 3 : Info::kChannels); ++c)
                storeAt(d, c, m_shifters[kShifts == 1 ? 0 : c](loadAt(s, c)));
    }

private:
    Shifter<T, O> m_shifters[4];
    // Lane masks per register of a period and per channel. Entry 3 marks fourth-channel samples,
    // which only the AC4 layouts use.
    __m128i m_lanes[kRegs][4];
};

template <typename T, Op O, Layout L>
void region(const T* source, int32_t sourceStep, T* destination, int32_t destinationStep, uint32_t width,
            uint32_t height, const uint32_t* counts)
{
    // Steps are added to byte pointers, so they may be negative (rows walked upward) and need not
    // be a multiple of the sample size.
    const uint8_t* s = reinterpret_cast<const uint8_t*>(source);
    uint8_t* d = reinterpret_cast<uint8_t*>(destination);
    if (L == Layout::C1) {
        // One Shifter serves all rows, and each row is then a plain run of width samples.
        const Shifter<T, O> shift(counts[0]);
        for (uint32_t y = 0; y < height; ++y, s += sourceStep, d += destinationStep)
            Shift::shiftRun(reinterpret_cast<const T*>(s), reinterpret_cast<T*>(d), width, shift);
        return;
    }
    const PixelShifter<T, O, L> shift(counts);
    for (uint32_t y = 0; y < height; ++y, s += sourceStep, d += destinationStep)
        shift.row(reinterpret_cast<const T*>(s), reinterpret_cast<T*>(d), width);
}

} // namespace

// The single count is passed by address as a one-element counts array; the C1 path reads only
// counts[0].
void shiftRegionLeft8uC1(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint32_t w, uint32_t h, uint32_t count)
{
    region<uint8_t, Op::Left, Layout::C1>(s, ss, d, ds, w, h, &count);
}

void shiftRegionLeft8uAC4Uniform(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint8_t, Op::Left, Layout::AC4Uniform>(s, ss, d, ds, w, h, counts);
}

void shiftRegionLeft8uC3(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint8_t, Op::Left, Layout::C3>(s, ss, d, ds, w, h, counts);
}

void shiftRegionLeft8uC4(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint8_t, Op::Left, Layout::C4>(s, ss, d, ds, w, h, counts);
}

void shiftRegionLeft8uAC4(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint8_t, Op::Left, Layout::AC4>(s, ss, d, ds, w, h, counts);
}

// Shifter shifts 16-bit lanes and then masks each byte. For count 3 the mask is 0xFF >> 3 = 0x1F,
// which clears the bits pushed down from the neighbouring byte.
void shiftRegionRight8uC1(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint32_t w, uint32_t h, uint32_t count)
{
    region<uint8_t, Op::Right, Layout::C1>(s, ss, d, ds, w, h, &count);
}

void shiftRegionRight8uAC4Uniform(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint8_t, Op::Right, Layout::AC4Uniform>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight8uC3(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint8_t, Op::Right, Layout::C3>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight8uC4(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint8_t, Op::Right, Layout::C4>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight8uAC4(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint8_t, Op::Right, Layout::AC4>(s, ss, d, ds, w, h, counts);
}

// Shifter widens each byte into the top half of a 16-bit lane and shifts it arithmetically by the
// count plus 8, clamped to 16. Count 100 therefore shifts by 16 and gives 0 or -1.
void shiftRegionRight8sC1(const int8_t* s, int32_t ss, int8_t* d, int32_t ds, uint32_t w, uint32_t h, uint32_t count)
{
    region<int8_t, Op::Right, Layout::C1>(s, ss, d, ds, w, h, &count);
}

void shiftRegionRight8sAC4Uniform(const int8_t* s, int32_t ss, int8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int8_t, Op::Right, Layout::AC4Uniform>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight8sC3(const int8_t* s, int32_t ss, int8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int8_t, Op::Right, Layout::C3>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight8sC4(const int8_t* s, int32_t ss, int8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int8_t, Op::Right, Layout::C4>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight8sAC4(const int8_t* s, int32_t ss, int8_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int8_t, Op::Right, Layout::AC4>(s, ss, d, ds, w, h, counts);
}

// Counts of 16 or more give 0 on both the vector path (_mm_sll_epi16) and the scalar path.
void shiftRegionLeft16uC1(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, uint32_t w, uint32_t h, uint32_t count)
{
    region<uint16_t, Op::Left, Layout::C1>(s, ss, d, ds, w, h, &count);
}

void shiftRegionLeft16uAC4Uniform(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint16_t, Op::Left, Layout::AC4Uniform>(s, ss, d, ds, w, h, counts);
}

void shiftRegionLeft16uC3(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint16_t, Op::Left, Layout::C3>(s, ss, d, ds, w, h, counts);
}

void shiftRegionLeft16uC4(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint16_t, Op::Left, Layout::C4>(s, ss, d, ds, w, h, counts);
}

void shiftRegionLeft16uAC4(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint16_t, Op::Left, Layout::AC4>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight16uC1(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, uint32_t w, uint32_t h, uint32_t count)
{
    region<uint16_t, Op::Right, Layout::C1>(s, ss, d, ds, w, h, &count);
}

void shiftRegionRight16uAC4Uniform(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint16_t, Op::Right, Layout::AC4Uniform>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight16uC3(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint16_t, Op::Right, Layout::C3>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight16uC4(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint16_t, Op::Right, Layout::C4>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight16uAC4(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<uint16_t, Op::Right, Layout::AC4>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight16sC1(const int16_t* s, int32_t ss, int16_t* d, int32_t ds, uint32_t w, uint32_t h, uint32_t count)
{
    region<int16_t, Op::Right, Layout::C1>(s, ss, d, ds, w, h, &count);
}

void shiftRegionRight16sAC4Uniform(const int16_t* s, int32_t ss, int16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int16_t, Op::Right, Layout::AC4Uniform>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight16sC3(const int16_t* s, int32_t ss, int16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int16_t, Op::Right, Layout::C3>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight16sC4(const int16_t* s, int32_t ss, int16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int16_t, Op::Right, Layout::C4>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight16sAC4(const int16_t* s, int32_t ss, int16_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int16_t, Op::Right, Layout::AC4>(s, ss, d, ds, w, h, counts);
}

// The scalar path shifts the bits as uint32_t, so 1 shifted by 31 gives the bit pattern
// 0x80000000.
void shiftRegionLeft32sC1(const int32_t* s, int32_t ss, int32_t* d, int32_t ds, uint32_t w, uint32_t h, uint32_t count)
{
    region<int32_t, Op::Left, Layout::C1>(s, ss, d, ds, w, h, &count);
}

void shiftRegionLeft32sAC4Uniform(const int32_t* s, int32_t ss, int32_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int32_t, Op::Left, Layout::AC4Uniform>(s, ss, d, ds, w, h, counts);
}

void shiftRegionLeft32sC3(const int32_t* s, int32_t ss, int32_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int32_t, Op::Left, Layout::C3>(s, ss, d, ds, w, h, counts);
}

void shiftRegionLeft32sC4(const int32_t* s, int32_t ss, int32_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int32_t, Op::Left, Layout::C4>(s, ss, d, ds, w, h, counts);
}

void shiftRegionLeft32sAC4(const int32_t* s, int32_t ss, int32_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int32_t, Op::Left, Layout::AC4>(s, ss, d, ds, w, h, counts);
}

// For count 40, _mm_sra_epi32 fills every lane with its sign bit. The scalar path shifts by 31
// instead, giving the same 0 or -1.
void shiftRegionRight32sC1(const int32_t* s, int32_t ss, int32_t* d, int32_t ds, uint32_t w, uint32_t h, uint32_t count)
{
    region<int32_t, Op::Right, Layout::C1>(s, ss, d, ds, w, h, &count);
}

void shiftRegionRight32sAC4Uniform(const int32_t* s, int32_t ss, int32_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int32_t, Op::Right, Layout::AC4Uniform>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight32sC3(const int32_t* s, int32_t ss, int32_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int32_t, Op::Right, Layout::C3>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight32sC4(const int32_t* s, int32_t ss, int32_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int32_t, Op::Right, Layout::C4>(s, ss, d, ds, w, h, counts);
}

void shiftRegionRight32sAC4(const int32_t* s, int32_t ss, int32_t* d, int32_t ds, uint32_t w, uint32_t h, const uint32_t* counts)
{
    region<int32_t, Op::Right, Layout::AC4>(s, ss, d, ds, w, h, counts);
}

} // namespace Primitives
