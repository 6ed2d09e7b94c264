#include "primitives/resize_nearest.h"

#include "primitives/cpu_feature.h"
#include "primitives/resize_nearest_avx2.h"
#include "primitives/resize_nearest_avx512.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace Primitives {
namespace {

// Rows copied by the AVX2 blocks, where there are any for the layout.
template <typename T, int Samples> struct WideRow
{
    static constexpr bool kHas = false;
    static int copy(const T*, T*, int, const int32_t*, int32_t, const uint8_t*) { return 0; }
};

template <> struct WideRow<uint8_t, 1>
{
    static constexpr bool kHas = true;
    static int copy(const uint8_t* row, uint8_t* d, int n, const int32_t* co, int32_t last,
                    const uint8_t* two)
    {
        return Avx2::nearestRow8uC1(row, d, n, co, last, two);
    }
};

template <> struct WideRow<uint16_t, 1>
{
    static constexpr bool kHas = true;
    static int copy(const uint16_t* row, uint16_t* d, int n, const int32_t* co, int32_t last,
                    const uint8_t* two)
    {
        return Avx2::nearestRow16C1(row, d, n, co, last, two);
    }
};

template <> struct WideRow<uint8_t, 3>
{
    static constexpr bool kHas = true;
    static int copy(const uint8_t* row, uint8_t* d, int n, const int32_t* co, int32_t last, const uint8_t*)
    {
        return Avx2::nearestRow8uC3(row, d, n, co, last);
    }
};

template <> struct WideRow<uint8_t, 4>
{
    static constexpr bool kHas = true;
    static int copy(const uint8_t* row, uint8_t* d, int n, const int32_t* co, int32_t last,
                    const uint8_t* two)
    {
        return Avx2::nearestRow32(row, d, n, co, 1, last, two);
    }
};

template <> struct WideRow<uint32_t, 1>
{
    static constexpr bool kHas = true;
    static int copy(const uint32_t* row, uint32_t* d, int n, const int32_t* co, int32_t last,
                    const uint8_t* two)
    {
        return Avx2::nearestRow32(row, d, n, co, 4, last, two);
    }
};

// One flag byte per block of eight destination pixels (and four zero bytes
// after them, so flags can be read four at a time): bit 0 when the block's
// sources step by exactly `pixel` * 2 elements, bit 1 when the next block
// carries that step on, bit 2 when the block takes four neighbouring source
// pixels twice each (enlarging by two). Worked out once a call, for every row.
std::vector<uint8_t> stepsOfTwo(const int32_t* colOffsets, int count, int pixel)
{
    std::vector<uint8_t> flags(size_t(count / 8) + 4, 0);
    for (int j = 0; count - j >= 8; j += 8) {
        const int64_t first = colOffsets[j];
        bool even = true, doubled = true;
        for (int k = 1; k < 8; ++k) {
            even = even && colOffsets[j + k] == first + int64_t(2) * k * pixel;
            doubled = doubled && colOffsets[j + k] == first + int64_t(k / 2) * pixel;
        }
        const bool onwards = even && count - j > 8 && colOffsets[j + 8] == first + int64_t(16) * pixel;
        flags[size_t(j / 8)] = uint8_t((even ? 1 : 0) | (onwards ? 2 : 0) | (doubled ? 4 : 0));
    }
    return flags;
}

// How many pixels from the row's first one take source pixel
// colOffsets[0] + `pixel` * (j * num / den), j counting from 0.
int patternRun(const int32_t* colOffsets, int count, int pixel, int num, int den)
{
    const int64_t first = colOffsets[0];
    int j = 0;
    while (j < count && colOffsets[j] == first + int64_t(j) * num / den * pixel)
        ++j;
    return j;
}

// Shorter runs are left to the blocks.
constexpr int kShortestRun = 32;

// The pixels of a run copied by the run copies; the rest of the row follows
// through the blocks, which start at a multiple of eight.
int runCount(int run, int count)
{
    return run < kShortestRun ? 0 : (run == count ? run : run & ~7);
}

// The windows of a call, one for every block of destination pixels from the
// row's first one whose sources lie in one window, and the blocks without
// one (in order). 4-byte pixels take 64-byte windows of 16 pixels (see
// Avx512::windowBlocks32); 3- and 6-byte pixels 64- or 128-byte windows of
// 21 or 10 (see Avx512::byteWindowBlocks). A window starts at its block's first
// source, or earlier where that keeps it from ending past the call's last
// source, and never before the call's first source: every byte it reads is
// one the table says the row is read at.
struct WindowPlan
{
    std::vector<Avx512::NearestWindow> windows;  // 4-byte pixels
    std::vector<int64_t> starts;                 // 3- and 6-byte pixels
    std::vector<Avx512::NearestBytePicks> picks; // 3- and 6-byte pixels
    std::vector<int> gaps;
    int blocks = 0;
    int pixels = 0; // destination pixels a block
    int span = 0;   // bytes in a window
};

// `pixel` elements (of `element` bytes) a pixel, `span` bytes a window (64,
// or 128 for 3- and 6-byte pixels). Empty when fewer than half
// the blocks get a window (strong reductions), where the blocks of eight do
// as well.
WindowPlan planWindows(const int32_t* colOffsets, int count, int pixel, int element, int64_t span = 64)
{
    const int pixelBytes = pixel * element;
    const bool bytePicks = pixelBytes != 4;
    WindowPlan plan;
    plan.span = int(span);
    plan.pixels = 64 / pixelBytes;
    plan.blocks = count / plan.pixels;
    if (plan.blocks == 0)
        return plan;
    const int64_t lowest = int64_t(*std::min_element(colOffsets, colOffsets + count)) * element;
    const int64_t end = (int64_t(*std::max_element(colOffsets, colOffsets + count)) + pixel) * element;
    int windows = 0;
    for (int b = 0; b < plan.blocks; ++b) {
        const int32_t* o = colOffsets + b * plan.pixels;
        const int64_t right = (int64_t(*std::max_element(o, o + plan.pixels)) + pixel) * element;
        const int64_t start =
            std::min<int64_t>(int64_t(*std::min_element(o, o + plan.pixels)) * element, end - span);
        bool fits = start >= lowest && right - start <= span;
        // Whole 4-byte pixels are moved, so their places count pixels.
        for (int k = 0; k < plan.pixels && fits && !bytePicks; ++k)
            fits = (int64_t(o[k]) * element - start) % pixelBytes == 0;
        if (!fits) {
            plan.gaps.push_back(b);
            continue;
        }
        ++windows;
        if (bytePicks) {
            Avx512::NearestBytePicks p = {};
            for (int k = 0; k < plan.pixels; ++k)
                for (int c = 0; c < pixelBytes; ++c)
                    p.from[k * pixelBytes + c] = uint8_t(int64_t(o[k]) * element - start + c);
            plan.starts.push_back(start);
            plan.picks.push_back(p);
            continue;
        }
        Avx512::NearestWindow w;
        w.start = int32_t(start);
        for (int k = 0; k < plan.pixels; ++k)
            w.pixels[k] = uint8_t((int64_t(o[k]) * element - start) / pixelBytes);
        plan.windows.push_back(w);
    }
    if (windows * 2 < plan.blocks)
        plan = WindowPlan();
    return plan;
}

// Samples move as raw bytes (memcpy of the pixel's width, or the same bytes
// by the wide blocks), never through a floating-point register, so every bit
// pattern arrives unchanged. A row whose source row is the one before's is a
// copy of the destination row before, when every sample of a row is written
// and the rows do not overlap (source and destination never do). Whole rows
// of 4-byte pixels enlarged by two are copied from the source row again: from
// the first-level cache, that is faster than reading the row before back
// (measured on an AMD EPYC with AVX-512: 0.88 ms against 0.96 ms for 1080p to 4K, 8u C4; writing
// both rows in one pass was slower still, 1.08 ms).
template <typename T, int Samples, int PixelStep>
void nearestRows(const T* src, T* dst, int dstStep, int dstWidth, int dstHeight, const int32_t* rowOffsets,
                 const int32_t* colOffsets, int pixelStep = PixelStep)
{
    // Nothing is written, so neither table is looked at: a caller may pass
    // none for an empty width or height.
    if (dstWidth <= 0 || dstHeight <= 0)
        return;
    using Wide = WideRow<T, Samples>;
    const bool wide = Wide::kHas && PixelStep == Samples && dstWidth >= 8 && Cpuid::hasAvx2();
    const int32_t last = wide ? Avx2::largestOffset(colOffsets, dstWidth) : 0;
    const std::vector<uint8_t> stepTwo =
        wide && Samples != 3 ? stepsOfTwo(colOffsets, dstWidth, Samples) : std::vector<uint8_t>();
    const uint8_t* two = stepTwo.empty() ? nullptr : stepTwo.data();
    // Whole runs of halving (8u C1 and 4-byte pixels) or of enlarging 4-byte
    // pixels by two, from the row's first pixel, are copied by tight loops
    // (halving 4-byte pixels only with AVX-512; without it the blocks do).
    constexpr bool kBytes = std::is_same<T, uint8_t>::value && Samples == 1 && PixelStep == 1;
    constexpr bool kFourBytes = sizeof(T) * Samples == 4 && PixelStep == Samples;
    const int halving =
        (kBytes || kFourBytes) && wide ? runCount(patternRun(colOffsets, dstWidth, Samples, 2, 1), dstWidth) : 0;
    const int doubling =
        kFourBytes && wide ? runCount(patternRun(colOffsets, dstWidth, Samples, 1, 2), dstWidth) : 0;
    // Measured on an AMD EPYC with AVX-512, the 512-bit runs beat the
    // 256-bit ones: 0.085 ms against 0.10 ms halving 4K to 1080p, 0.91 ms
    // against 1.03 ms enlarging 8u C4 1080p to 4K.
    const bool avx512 = (halving > 0 || doubling > 0) && Cpuid::hasAvx512Bw();
    // Tables with no run (non-integer ratios) take the 64-byte windows;
    // 8u and 16u C3 pixels take windows at every ratio: 64 bytes where every
    // block fits in them (enlarging), one load a block, else 128 bytes, two.
    // Measured on an AMD EPYC with AVX-512 VBMI, 8u C3 1080p to 1440p: 0.42
    // ms against 0.46 ms with 128-byte windows throughout; 4K to 1080p 0.56
    // ms against 2.1 ms by the blocks of eight. 32f C3, five pixels a
    // block, measured no faster than the pixel loop and is left to it.
    constexpr bool kByteWindows = Samples == 3 && PixelStep == 3 && sizeof(T) <= 2;
    const bool windows = (kFourBytes && wide && halving == 0 && doubling == 0 && Cpuid::hasAvx512Bw()) ||
                         (kByteWindows && Cpuid::hasAvx512Vbmi());
    WindowPlan plan = windows ? planWindows(colOffsets, dstWidth, Samples, int(sizeof(T))) : WindowPlan();
    if (kByteWindows && windows && (plan.picks.empty() || !plan.gaps.empty()))
        plan = planWindows(colOffsets, dstWidth, Samples, int(sizeof(T)), 128);
    const int windowed = plan.blocks * plan.pixels;
    const ptrdiff_t step = PixelStep != 0 ? PixelStep : pixelStep;
    const size_t rowElements = size_t(dstWidth) * Samples;
    const bool repeat =
        PixelStep == Samples && size_t(std::abs(ptrdiff_t(dstStep))) >= rowElements && doubling < dstWidth;
    for (int i = 0; i < dstHeight; ++i) {
        const T* row = src + ptrdiff_t(rowOffsets[i]);
        T* d = dst + ptrdiff_t(i) * dstStep;
        if (repeat && i > 0 && rowOffsets[i] == rowOffsets[i - 1]) {
            std::memcpy(d, d - dstStep, rowElements * sizeof(T));
            continue;
        }
        // The wide blocks fetch ahead within a row; the start of the next
        // source row is fetched here, so its first loads need not wait.
        if (two && i + 1 < dstHeight)
            for (int k = 0; k < 1024; k += 64)
                __builtin_prefetch(
                    reinterpret_cast<const char*>(src + ptrdiff_t(rowOffsets[i + 1]) + colOffsets[0]) + k);
        const uint8_t* runSource = reinterpret_cast<const uint8_t*>(row + ptrdiff_t(colOffsets[0]));
        uint8_t* runOut = reinterpret_cast<uint8_t*>(d);
        int j = 0;
        if (windowed > 0) {
            // Runs of windows, each block without one by the blocks of
            // eight (and the pixel loop for what they leave).
            const int pixels = plan.pixels;
            size_t w = 0;
            for (size_t g = 0; g <= plan.gaps.size(); ++g) {
                const int next = g < plan.gaps.size() ? plan.gaps[g] : plan.blocks;
                const int n = next - j / pixels;
                const uint8_t* rowBytes = reinterpret_cast<const uint8_t*>(row);
                uint8_t* out = reinterpret_cast<uint8_t*>(d + ptrdiff_t(j) * step);
                if (n > 0 && !plan.picks.empty())
                    Avx512::byteWindowBlocks(rowBytes, out, &plan.starts[w], &plan.picks[w], n,
                                             pixels * int(sizeof(T)) * Samples, plan.span);
                else if (n > 0)
                    Avx512::windowBlocks32(rowBytes, out, &plan.windows[w], n);
                w += size_t(n);
                j = next * pixels;
                if (next == plan.blocks)
                    break;
                const int done = wide ? Wide::copy(row, d + j * step, pixels, colOffsets + j, last,
                                                   two ? two + j / 8 : nullptr)
                                      : 0;
                for (int k = j + done; k < j + pixels; ++k)
                    std::memcpy(d + k * step, row + ptrdiff_t(colOffsets[k]), Samples * sizeof(T));
                j += pixels;
            }
        } else if (halving > 0 && avx512) {
            (kFourBytes ? Avx512::halveRun32 : Avx512::halveRun8u)(runSource, runOut, halving);
            j = halving;
        } else if (halving > 0 && kBytes) {
            j = Avx2::halveRun8u(runSource, runOut, halving);
        } else if (doubling > 0 && avx512) {
            Avx512::doubleRun32(runSource, runOut, doubling);
            j = doubling;
        } else if (doubling > 0) {
            j = Avx2::doubleRun32(runSource, runOut, doubling);
        }
        // The flags, where there are any, are a block of eight's.
        if (wide && j < dstWidth && (j % 8 == 0 || !two))
            j += Wide::copy(row, d + j * step, dstWidth - j, colOffsets + j, last,
                            two ? two + j / 8 : nullptr);
        for (T* o = d + j * step; j < dstWidth; ++j, o += step)
            std::memcpy(o, row + ptrdiff_t(colOffsets[j]), Samples * sizeof(T));
    }
}

template <typename T>
void nearestC3(const T* src, T* dst, int dstStep, int dstWidth, int dstHeight, const int32_t* rowOffsets,
               const int32_t* colOffsets, int dstPixelStep)
{
    if (dstPixelStep == 3)
        nearestRows<T, 3, 3>(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets);
    else if (dstPixelStep == 4)
        nearestRows<T, 3, 4>(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets);
    else
        nearestRows<T, 3, 0>(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, dstPixelStep);
}

const uint16_t* asUnsigned(const int16_t* p)
{
    return reinterpret_cast<const uint16_t*>(p);
}

uint16_t* asUnsigned(int16_t* p)
{
    return reinterpret_cast<uint16_t*>(p);
}

} // namespace

void resizeNearest8uC3(const uint8_t* src, uint8_t* dst, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets, int dstPixelStep)
{
    nearestC3(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, dstPixelStep);
}

void resizeNearest16uC3(const uint16_t* src, uint16_t* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets, int dstPixelStep)
{
    nearestC3(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, dstPixelStep);
}

void resizeNearest32fC3(const float* src, float* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets, int dstPixelStep)
{
    nearestC3(reinterpret_cast<const uint32_t*>(src), reinterpret_cast<uint32_t*>(dst), dstStep, dstWidth,
              dstHeight, rowOffsets, colOffsets, dstPixelStep);
}

void resizeNearest16sC3(const int16_t* src, int16_t* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets, int dstPixelStep)
{
    nearestC3(asUnsigned(src), asUnsigned(dst), dstStep, dstWidth, dstHeight, rowOffsets, colOffsets,
              dstPixelStep);
}

void resizeNearest8uC1(const uint8_t* src, uint8_t* dst, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets)
{
    nearestRows<uint8_t, 1, 1>(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets);
}

void resizeNearest16uC1(const uint16_t* src, uint16_t* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets)
{
    nearestRows<uint16_t, 1, 1>(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets);
}

void resizeNearest32fC1(const float* src, float* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets)
{
    nearestRows<uint32_t, 1, 1>(reinterpret_cast<const uint32_t*>(src), reinterpret_cast<uint32_t*>(dst),
                                dstStep, dstWidth, dstHeight, rowOffsets, colOffsets);
}

void resizeNearest16sC1(const int16_t* src, int16_t* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets)
{
    nearestRows<uint16_t, 1, 1>(asUnsigned(src), asUnsigned(dst), dstStep, dstWidth, dstHeight, rowOffsets,
                                colOffsets);
}

void resizeNearest8uC4(const uint8_t* src, uint8_t* dst, int dstStep, int dstWidth, int dstHeight,
                       const int32_t* rowOffsets, const int32_t* colOffsets)
{
    nearestRows<uint8_t, 4, 4>(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets);
}

void resizeNearest16uC4(const uint16_t* src, uint16_t* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets)
{
    nearestRows<uint16_t, 4, 4>(src, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets);
}

void resizeNearest32fC4(const float* src, float* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets)
{
    nearestRows<uint32_t, 4, 4>(reinterpret_cast<const uint32_t*>(src), reinterpret_cast<uint32_t*>(dst),
                                dstStep, dstWidth, dstHeight, rowOffsets, colOffsets);
}

void resizeNearest16sC4(const int16_t* src, int16_t* dst, int dstStep, int dstWidth, int dstHeight,
                        const int32_t* rowOffsets, const int32_t* colOffsets)
{
    nearestRows<uint16_t, 4, 4>(asUnsigned(src), asUnsigned(dst), dstStep, dstWidth, dstHeight, rowOffsets,
                                colOffsets);
}

} // namespace Primitives
