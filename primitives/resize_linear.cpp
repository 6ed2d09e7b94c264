#include "primitives/resize_linear.h"

#include "primitives/cpu_feature.h"
#include "primitives/interpolation_linear.h"
#include "primitives/resize_linear_avx2.h"
#include "primitives/resize_window.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Primitives {
namespace {

// The row weight as the column pass takes it: by address or by value.
template <typename F> struct ColumnWeight;

template <typename D, typename P, typename B> struct ColumnWeight<void (*)(D*, int, P, const B*, const B*)>
{
    using Type = P;
};

template <auto Column, typename RW> auto columnWeight(const RW* rowWeights, int i)
{
    using P = typename ColumnWeight<decltype(Column)>::Type;
    if constexpr (std::is_pointer<P>::value)
        return rowWeights + i;
    else
        return P(rowWeights[i]);
}

template <typename T, typename RW, typename CW, typename B> struct Frame
{
    const T* src;
    T* dst;
    int srcStep, dstStep, dstWidth, dstHeight;
    const int32_t* rowOffsets;
    const int32_t* colOffsets;
    const RW* rowWeights;
    const CW* colWeights;
    B* buffers[2];
};

// A width of 0 or below writes nothing, not even into the buffers, so no
// table is read then (a caller may pass none).
template <typename T, typename RW, typename CW, typename B, typename Row, typename Column>
void walkTwoRows(const Frame<T, RW, CW, B>& f, Row row, Column column)
{
    if (f.dstWidth <= 0)
        return;
    B* const buffers[2] = {f.buffers[0], f.buffers[1]};
    ResizeWindow::walk<2, 0, ResizeWindow::BeyondPreviousRow>(
        f.srcStep, f.dstHeight, f.rowOffsets, buffers,
        [&](ptrdiff_t offset, B* buffer) { row(f.src + offset, buffer); },
        [&](int i, B* const* window) { column(f.dst + ptrdiff_t(i) * f.dstStep, i, window[0], window[1]); });
}

template <auto RowC1, auto Column, typename T, typename RW, typename CW, typename B>
void linearC1(const Frame<T, RW, CW, B>& f)
{
    walkTwoRows(
        f, [&](const T* srcRow, B* buffer) { RowC1(srcRow, f.dstWidth, f.colOffsets, f.colWeights, buffer); },
        [&](T* d, int i, const B* top, const B* bottom) {
            Column(d, f.dstWidth, columnWeight<Column>(f.rowWeights, i), top, bottom);
        });
}

template <auto RowC3, auto RowC4, auto Column, auto ColumnAC4, typename T, typename RW, typename CW,
          typename B>
void linearCn(const Frame<T, RW, CW, B>& f, int pixelStep, int channels)
{
    walkTwoRows(
        f,
        [&](const T* srcRow, B* buffer) {
            if (channels == 3)
                RowC3(srcRow, f.dstWidth, pixelStep, f.colOffsets, f.colWeights, buffer);
            else
                RowC4(srcRow, f.dstWidth, f.colOffsets, f.colWeights, buffer);
        },
        [&](T* d, int i, const B* top, const B* bottom) {
            if (pixelStep == channels)
                Column(d, f.dstWidth * channels, columnWeight<Column>(f.rowWeights, i), top, bottom);
            else
                ColumnAC4(d, f.dstWidth, columnWeight<ColumnAC4>(f.rowWeights, i), top, bottom);
        });
}

// Exact reductions by two with pixel centres aligned give every weight one
// half, each destination pixel from its own pair of source pixels and rows.
// Then the row and column stages reduce exactly to a rounded mean of four
// samples (8u: 32 (L + R) per row, (sum + 2) >> 2 after the column stage;
// 16u: two rounded-up means of two), which the vector kernels compute
// straight from the source, leaving the buffers alone. They do so only when
// the tables say exactly that: a positive source step; every row weight one
// half; anchor rows that stay or move down by whole rows, so that the walk's
// window is always the anchor row and the one below it; anchor pixels two
// pixels apart from the first on; every column weight pair one half each.
template <typename T> struct Halving
{
    const T* src;
    T* dst;
    int srcStep, dstStep, dstWidth, dstHeight;
    const int32_t* rowOffsets;
    int32_t firstColumn;
};

// The walk's window is the anchor row and the one below it for every
// destination row when the source step is positive and each anchor row stays
// or moves down by whole rows.
bool windowIsAnchorRows(int srcStep, int dstHeight, const int32_t* rowOffsets)
{
    if (srcStep <= 0 || dstHeight <= 0)
        return false;
    // Real tables move by few distinct amounts: each is divided once.
    int64_t whole = 0; // the last move found to be whole rows
    for (int i = 1; i < dstHeight; ++i) {
        const int64_t moved = int64_t(rowOffsets[i]) - rowOffsets[i - 1];
        if (moved != whole && (moved < 0 || moved % srcStep != 0))
            return false;
        whole = moved;
    }
    return true;
}

bool anchorsTwoPixelsApart(const int32_t* colOffsets, int dstWidth, int pixelStep)
{
    if (dstWidth <= 0)
        return false;
    // The last anchor the pattern asks for must fit an offset; then so does
    // every one before it, and comparing wrapping 32-bit sums is exact.
    const int64_t last = int64_t(colOffsets[0]) + int64_t(2) * (dstWidth - 1) * pixelStep;
    if (last < INT32_MIN || last > INT32_MAX)
        return false;
    // The whole table without early exits, which the compiler vectorizes.
    // With halvesEverything's scans below: the checks took 3.5% of a 4K to
    // 1080p 8u halving's profile samples with early exits, 1% without.
    const uint32_t step = uint32_t(2 * pixelStep);
    uint32_t want = uint32_t(colOffsets[0]), other = 0;
    for (int j = 0; j < dstWidth; ++j, want += step)
        other |= uint32_t(colOffsets[j]) ^ want;
    return other == 0;
}

bool halvesEverything(int srcStep, int dstWidth, int dstHeight, const int32_t* rowOffsets,
                      const int32_t* colOffsets, const uint16_t* rowWeights, const uint16_t* colWeights,
                      int pixelStep)
{
    constexpr uint16_t half = 8192;
    if (!Cpuid::hasAvx2() || !anchorsTwoPixelsApart(colOffsets, dstWidth, pixelStep) ||
        !windowIsAnchorRows(srcStep, dstHeight, rowOffsets))
        return false;
    unsigned other = 0;
    for (int i = 0; i < dstHeight; ++i)
        other |= rowWeights[i] ^ half;
    for (int j = 0; j < 2 * dstWidth; ++j)
        other |= colWeights[j] ^ half;
    return other == 0;
}

void halveBox8u(const Halving<uint8_t>& h, int channels)
{
    // Rows in steps of 64 destination bytes (63 for three channels) with
    // AVX-512, VBMI for the byte permutes that pair the samples and put them
    // in order. Measured on an AMD EPYC (Zen 5), 4K to 1080p, alternating
    // runs against the AVX2 steps: one channel 0.115-0.136 ms against
    // 0.125-0.15 ms; three channels 1.0-1.4 ms against 2.0-2.8 ms (AVX2 takes
    // only 4 pixels from two 16-byte loads); four channels 1.0-1.4 ms against
    // 1.2-1.9 ms.
    const bool wide = Cpuid::hasAvx512Vbmi();
    for (int i = 0; i < h.dstHeight; ++i) {
        const uint8_t* t = h.src + ptrdiff_t(h.rowOffsets[i]) + h.firstColumn;
        const uint8_t* b = t + h.srcStep;
        uint8_t* d = h.dst + ptrdiff_t(i) * h.dstStep;
        const int done = wide ? Avx512::halveBox8u(t, b, d, h.dstWidth, channels)
                              : Avx2::halveBox8u(t, b, d, h.dstWidth, channels);
        for (int j = done; j < h.dstWidth; ++j)
            for (int c = 0; c < channels; ++c) {
                const ptrdiff_t l = ptrdiff_t(j) * 2 * channels + c, r = l + channels;
                d[ptrdiff_t(j) * channels + c] = uint8_t((t[l] + t[r] + b[l] + b[r] + 2) >> 2);
            }
    }
}

void halveMeans16u(const Halving<uint16_t>& h)
{
    auto mean = [](unsigned a, unsigned b) { return (a + b + 1) >> 1; };
    for (int i = 0; i < h.dstHeight; ++i) {
        const uint16_t* t = h.src + ptrdiff_t(h.rowOffsets[i]) + h.firstColumn;
        const uint16_t* b = t + h.srcStep;
        uint16_t* d = h.dst + ptrdiff_t(i) * h.dstStep;
        for (int j = Avx2::halveMeans16u(t, b, d, h.dstWidth); j < h.dstWidth; ++j)
            d[j] = uint16_t(mean(mean(t[2 * j], t[2 * j + 1]), mean(b[2 * j], b[2 * j + 1])));
    }
}

// 32f halving with any weights: each destination row straight from its two
// source rows, with the row and column stages' own operations in their own
// order (so the same bits), reading both rows side by side.
void halveLinear32f(const Halving<float>& h, const float* rowWeights, const float* colWeights)
{
    for (int i = 0; i < h.dstHeight; ++i) {
        const float* t = h.src + ptrdiff_t(h.rowOffsets[i]) + h.firstColumn;
        const float* b = t + h.srcStep;
        float* d = h.dst + ptrdiff_t(i) * h.dstStep;
        const float weight = rowWeights[i], rest = 1.0f - weight;
        for (int j = Avx2::halveLinear32f(t, b, d, h.dstWidth, colWeights, weight); j < h.dstWidth; ++j) {
            const float f = colWeights[j];
            const float top = t[2 * j] + (t[2 * j + 1] - t[2 * j]) * f;
            const float bottom = b[2 * j] + (b[2 * j + 1] - b[2 * j]) * f;
            d[j] = top * rest + bottom * weight;
        }
    }
}

// Exact enlargements by two with pixel centres aligned give the inner
// destination pixels column weight pairs of three quarters and one quarter,
// then the reverse, each pair of them from one source pixel and the next, the
// pairs' anchors one pixel apart; the row weights are whole quarters. Then
// the two stages reduce exactly to small-integer sums (resize_linear_avx2.h),
// which the vector kernels compute straight from the source. They do so only
// when the tables say exactly that: the window of the anchor row and the one
// below (as for halving); every row weight 0, 4096, 8192, 12288 or 16384; a
// run of such pairs from pixel 0 or 1 to the last pixel or the one before it.
// The pixels outside the run (the clamped edges) and after the vector blocks
// go through the plain passes.
struct DoublingRun
{
    int first, pairs;
    int32_t anchor;
};

bool findDoublingRun(int srcStep, int dstWidth, int dstHeight, const int32_t* rowOffsets,
                     const int32_t* colOffsets, const uint16_t* rowWeights, const uint16_t* colWeights,
                     int pixelStep, DoublingRun& run)
{
    constexpr uint16_t quarter = 4096;
    if (dstWidth < 2 || !Cpuid::hasAvx2() || !windowIsAnchorRows(srcStep, dstHeight, rowOffsets))
        return false;
    for (int i = 0; i < dstHeight; ++i)
        if (rowWeights[i] % quarter != 0 || rowWeights[i] > 4 * quarter)
            return false;
    auto pairAt = [&](int j, int64_t anchor) {
        const uint16_t* w = colWeights + 2 * ptrdiff_t(j);
        return j + 1 < dstWidth && colOffsets[j] == anchor && colOffsets[j + 1] == anchor &&
               w[0] == 3 * quarter && w[1] == quarter && w[2] == quarter && w[3] == 3 * quarter;
    };
    run.first = colWeights[0] == 3 * quarter && colWeights[1] == quarter ? 0 : 1;
    run.anchor = colOffsets[run.first];
    run.pairs = 0;
    while (pairAt(run.first + 2 * run.pairs, int64_t(run.anchor) + int64_t(run.pairs) * pixelStep))
        ++run.pairs;
    return run.pairs > 0 && run.first + 2 * run.pairs >= dstWidth - 1;
}

template <typename T, typename B, typename Row, typename Column, typename Vector>
void doubleRows(const Frame<T, uint16_t, uint16_t, B>& f, const DoublingRun& run, int channels, Row row,
                Column column, Vector vector)
{
    constexpr int block = 16;
    B top[block * 4], bottom[block * 4];
    for (int i = 0; i < f.dstHeight;) {
        const T* t = f.src + ptrdiff_t(f.rowOffsets[i]);
        const T* b = t + f.srcStep;
        // Two destination rows between the same source rows share the
        // vector kernel's row stage.
        const int rows = i + 1 < f.dstHeight && f.rowOffsets[i + 1] == f.rowOffsets[i] ? 2 : 1;
        T* const d[2] = {f.dst + ptrdiff_t(i) * f.dstStep,
                         rows == 2 ? f.dst + ptrdiff_t(i + 1) * f.dstStep : nullptr};
        const int q[2] = {f.rowWeights[i] / 4096, rows == 2 ? f.rowWeights[i + 1] / 4096 : 0};
        const ptrdiff_t first = ptrdiff_t(run.first) * channels;
        const int done = vector(t + run.anchor, b + run.anchor, d[0] + first, q[0],
                                d[1] ? d[1] + first : nullptr, q[1], run.pairs);
        auto plain = [&](int begin, int end) {
            for (int j = begin; j < end; j += block) {
                const int n = std::min(block, end - j);
                row(t, n, f.colOffsets + j, f.colWeights + 2 * ptrdiff_t(j), top);
                row(b, n, f.colOffsets + j, f.colWeights + 2 * ptrdiff_t(j), bottom);
                for (int k = 0; k < rows; ++k)
                    column(d[k] + ptrdiff_t(j) * channels, n * channels, f.rowWeights[i + k], top, bottom);
            }
        };
        plain(0, run.first);
        plain(run.first + 2 * done, f.dstWidth);
        i += rows;
    }
}

// Plans the windows of the 8u three- and four-channel row passes (see
// WindowRowPlan) for the AVX2 (four channels) or, `wide`, the AVX-512
// blocks. A window starts at the block's first tap, or earlier where that
// keeps it from ending past the call's last tap; it must not start before
// the call's first tap, so every byte it reads lies between two taps the
// pass reads anyway. False when a weight pair does not sum to 16384 or when
// fewer than half the blocks get a window (strong reductions), where the
// per-pixel passes are the better choice.
bool planWindowRow8u(const int32_t* colOffsets, const uint16_t* colWeights, int count, int pixelStep,
                     int channels, bool wide, WindowRowPlan& plan)
{
    const int samples = wide ? Avx512::kWindowSamples : Avx2::kWindowSamples;
    const int64_t bytes = wide ? Avx512::kWindowBytes : Avx2::kWindowBytes;
    // count < 2^31 / 4 for any buffer; a negative width gives a negative count.
    const int blocks = count * channels / samples;
    if (blocks <= 0)
        return false;
    int64_t lowest = colOffsets[0], end = colOffsets[0];
    for (int j = 0; j < count; ++j) {
        if (colWeights[2 * j] + colWeights[2 * j + 1] != 16384)
            return false;
        lowest = std::min<int64_t>(lowest, colOffsets[j]);
        end = std::max<int64_t>(end, colOffsets[j]);
    }
    end += pixelStep + channels; // one past the last tap's right pixel
    plan.samples = samples;
    plan.stride = wide ? Avx512::kWindowStride : Avx2::kWindowStride;
    plan.windows.reserve(size_t(blocks));
    plan.data.reserve(size_t(blocks) * size_t(plan.stride));
    for (int b = 0; b < blocks; ++b) {
        const int first = b * samples, pixel = first / channels;
        const int32_t* o = colOffsets + pixel;
        const int pixels = (first + samples - 1) / channels + 1 - pixel;
        const int64_t left = *std::min_element(o, o + pixels);
        const int64_t right = *std::max_element(o, o + pixels) + pixelStep + channels;
        const int64_t start = std::min(left, end - bytes);
        bool fits = start >= lowest && right - start <= bytes;
        for (int k = 0; k < pixels && fits && !wide; ++k)
            fits = (o[k] - start) % 4 == 0;
        if (!fits) {
            plan.gaps.push_back(first);
            continue;
        }
        plan.windows.push_back({int32_t(start), first});
        const size_t at = plan.data.size();
        plan.data.resize(at + size_t(plan.stride));
        int32_t* d = plan.data.data() + at;
        int16_t weights[64];
        for (int m = 0; m < samples; ++m)
            weights[m] = int16_t(colWeights[2 * ((first + m) / channels) + 1]);
        if (wide) {
            uint8_t places[128] = {};
            for (int m = 0; m < samples; ++m)
                places[2 * m] = uint8_t(colOffsets[(first + m) / channels] - start + (first + m) % channels);
            std::memcpy(d, places, sizeof places);
            std::memcpy(d + 32, weights, sizeof weights);
        } else {
            const int order[8] = {0, 1, 4, 5, 2, 3, 6, 7};
            for (int k = 0; k < 8; ++k)
                d[k] = int32_t((o[order[k]] - start) / 4);
            std::memcpy(d + 8, weights, 32 * sizeof(int16_t));
        }
    }
    return plan.windows.size() * 2 >= size_t(blocks);
}

// 8u three- and four-channel tables that no exact shortcut serves
// (non-integer ratios): the row pass from the planned windows, the column
// pass with AVX-512 where there is the window row's. Three channels only
// with AVX-512 (the AVX2 windows move whole four-byte pixels).
bool windowRows8u(const Frame<uint8_t, uint16_t, uint16_t, int16_t>& f, int pixelStep, int channels)
{
    const bool wide = Cpuid::hasAvx512Vbmi();
    if (!Cpuid::hasAvx2() || pixelStep != channels || (channels == 3 && !wide))
        return false;
    WindowRowPlan plan;
    if (!planWindowRow8u(f.colOffsets, f.colWeights, f.dstWidth, pixelStep, channels, wide, plan))
        return false;
    const int samples = plan.samples;
    // Whole pixels from `begin` to `end` (one past), by the vector passes.
    auto pixels = [&](const uint8_t* s, int begin, int end, int16_t* buffer) {
        const int32_t* o = f.colOffsets + begin;
        const uint16_t* w = f.colWeights + 2 * ptrdiff_t(begin);
        int16_t* b = buffer + ptrdiff_t(begin) * channels;
        if (channels == 3)
            interpolationPassLinearRow8uC3(s, end - begin, pixelStep, o, w, b);
        else
            interpolationPassLinearRow8uC4(s, end - begin, o, w, b);
    };
    const int tail = int(int64_t(f.dstWidth) * channels / samples * samples / channels);
    walkTwoRows(
        f,
        [&](const uint8_t* s, int16_t* buffer) {
            if (wide)
                Avx512::windowRow8u(s, plan, pixelStep, buffer);
            else
                Avx2::windowRow8uC4(s, plan, buffer);
            // Blocks and the tail may end inside a pixel: the pixels they
            // touch are written whole (the same values where they overlap).
            for (int32_t first : plan.gaps)
                pixels(s, first / channels, (first + samples - 1) / channels + 1, buffer);
            pixels(s, tail, f.dstWidth, buffer);
        },
        [&](uint8_t* d, int i, const int16_t* top, const int16_t* bottom) {
            const int count = f.dstWidth * channels, weight = f.rowWeights[i];
            const int done = wide ? Avx512::linearColumn8u(d, count, weight, top, bottom) : 0;
            interpolationPassLinearColumn8u(d + done, count - done, weight, top + done, bottom + done);
        });
    return true;
}

} // namespace

#define QUARN_LINEAR_ARGS(T, RW, CW, B)                                                                      \
    const T *src, T *dst, int srcStep, int dstStep, int dstWidth, int dstHeight, const int32_t *rowOffsets,  \
        const int32_t *colOffsets, const RW *rowWeights, const CW *colWeights, B *buffer0, B *buffer1
#define QUARN_LINEAR_FRAME                                                                                   \
    {                                                                                                        \
        src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights, colWeights,     \
        {                                                                                                    \
            buffer0, buffer1                                                                                 \
        }                                                                                                    \
    }

void resizeLinear8uCn(QUARN_LINEAR_ARGS(uint8_t, uint16_t, uint16_t, int16_t), int pixelStep, int channels)
{
    if (pixelStep == channels && halvesEverything(srcStep, dstWidth, dstHeight, rowOffsets, colOffsets,
                                                  rowWeights, colWeights, pixelStep))
        return halveBox8u({src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets[0]},
                          channels);
    DoublingRun run;
    if (pixelStep == 4 && channels == 4 &&
        findDoublingRun(srcStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights, colWeights, 4, run))
        return doubleRows(Frame<uint8_t, uint16_t, uint16_t, int16_t> QUARN_LINEAR_FRAME, run, 4,
                          interpolationPassLinearRow8uC4Plain, interpolationPassLinearColumn8uPlain,
                          [](const uint8_t* t, const uint8_t* b, uint8_t* d0, int q0, uint8_t* d1, int q1,
                             int pairs) { return Avx2::doubleLinear8u(t, b, d0, q0, d1, q1, pairs, 4); });
    if (windowRows8u(Frame<uint8_t, uint16_t, uint16_t, int16_t> QUARN_LINEAR_FRAME, pixelStep, channels))
        return;
    linearCn<interpolationPassLinearRow8uC3, interpolationPassLinearRow8uC4, interpolationPassLinearColumn8u,
             interpolationPassLinearColumn8uAC4>(
        Frame<uint8_t, uint16_t, uint16_t, int16_t> QUARN_LINEAR_FRAME, pixelStep, channels);
}

void resizeLinear16uCn(QUARN_LINEAR_ARGS(uint16_t, uint16_t, uint16_t, uint16_t), int pixelStep, int channels)
{
    linearCn<interpolationPassLinearRow16uC3, interpolationPassLinearRow16uC4,
             interpolationPassLinearColumn16u, interpolationPassLinearColumn16uAC4>(
        Frame<uint16_t, uint16_t, uint16_t, uint16_t> QUARN_LINEAR_FRAME, pixelStep, channels);
}

void resizeLinear32fCn(QUARN_LINEAR_ARGS(float, float, float, float), int pixelStep, int channels)
{
    linearCn<interpolationPassLinearRow32fC3, interpolationPassLinearRow32fC4,
             interpolationPassLinearColumn32f, interpolationPassLinearColumn32fAC4>(
        Frame<float, float, float, float> QUARN_LINEAR_FRAME, pixelStep, channels);
}

void resizeLinear16sCn(QUARN_LINEAR_ARGS(int16_t, int16_t, int16_t, int16_t), int pixelStep, int channels)
{
    linearCn<interpolationPassLinearRow16sC3, interpolationPassLinearRow16sC4,
             interpolationPassLinearColumn16s, interpolationPassLinearColumn16sAC4>(
        Frame<int16_t, int16_t, int16_t, int16_t> QUARN_LINEAR_FRAME, pixelStep, channels);
}

void resizeLinear8uC1(QUARN_LINEAR_ARGS(uint8_t, uint16_t, uint16_t, int16_t))
{
    if (halvesEverything(srcStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights, colWeights, 1))
        return halveBox8u({src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets[0]}, 1);
    DoublingRun run;
    if (findDoublingRun(srcStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights, colWeights, 1, run))
        return doubleRows(Frame<uint8_t, uint16_t, uint16_t, int16_t> QUARN_LINEAR_FRAME, run, 1,
                          interpolationPassLinearRow8uC1Plain, interpolationPassLinearColumn8uPlain,
                          [](const uint8_t* t, const uint8_t* b, uint8_t* d0, int q0, uint8_t* d1, int q1,
                             int pairs) { return Avx2::doubleLinear8u(t, b, d0, q0, d1, q1, pairs, 1); });
    linearC1<interpolationPassLinearRow8uC1, interpolationPassLinearColumn8u>(
        Frame<uint8_t, uint16_t, uint16_t, int16_t> QUARN_LINEAR_FRAME);
}

void resizeLinear16uC1(QUARN_LINEAR_ARGS(uint16_t, uint16_t, uint16_t, uint16_t))
{
    if (halvesEverything(srcStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights, colWeights, 1))
        return halveMeans16u({src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets[0]});
    DoublingRun run;
    if (findDoublingRun(srcStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights, colWeights, 1, run))
        return doubleRows(Frame<uint16_t, uint16_t, uint16_t, uint16_t> QUARN_LINEAR_FRAME, run, 1,
                          interpolationPassLinearRow16uC1Plain, interpolationPassLinearColumn16uPlain,
                          Avx2::doubleLinear16u);
    linearC1<interpolationPassLinearRow16uC1, interpolationPassLinearColumn16u>(
        Frame<uint16_t, uint16_t, uint16_t, uint16_t> QUARN_LINEAR_FRAME);
}

void resizeLinear32fC1(QUARN_LINEAR_ARGS(float, float, float, float))
{
    if (Cpuid::hasAvx2() && anchorsTwoPixelsApart(colOffsets, dstWidth, 1) &&
        windowIsAnchorRows(srcStep, dstHeight, rowOffsets))
        return halveLinear32f({src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets[0]},
                              rowWeights, colWeights);
    linearC1<interpolationPassLinearRow32fC1, interpolationPassLinearColumn32f>(
        Frame<float, float, float, float> QUARN_LINEAR_FRAME);
}

void resizeLinear16sC1(QUARN_LINEAR_ARGS(int16_t, int16_t, int16_t, int16_t))
{
    linearC1<interpolationPassLinearRow16sC1, interpolationPassLinearColumn16s>(
        Frame<int16_t, int16_t, int16_t, int16_t> QUARN_LINEAR_FRAME);
}

void resizeLinear8uCnPlain(QUARN_LINEAR_ARGS(uint8_t, uint16_t, uint16_t, int16_t), int pixelStep,
                           int channels)
{
    linearCn<interpolationPassLinearRow8uC3Plain, interpolationPassLinearRow8uC4Plain,
             interpolationPassLinearColumn8uPlain, interpolationPassLinearColumn8uAC4Plain>(
        Frame<uint8_t, uint16_t, uint16_t, int16_t> QUARN_LINEAR_FRAME, pixelStep, channels);
}

void resizeLinear16uCnPlain(QUARN_LINEAR_ARGS(uint16_t, uint16_t, uint16_t, uint16_t), int pixelStep,
                            int channels)
{
    linearCn<interpolationPassLinearRow16uC3, interpolationPassLinearRow16uC4Plain,
             interpolationPassLinearColumn16uPlain, interpolationPassLinearColumn16uAC4Plain>(
        Frame<uint16_t, uint16_t, uint16_t, uint16_t> QUARN_LINEAR_FRAME, pixelStep, channels);
}

// The row passes and the AC4 column pass of 32f are plain code serving both
// groups; only the contiguous column pass differs, taking the weight by value.
void resizeLinear32fCnPlain(QUARN_LINEAR_ARGS(float, float, float, float), int pixelStep, int channels)
{
    linearCn<interpolationPassLinearRow32fC3, interpolationPassLinearRow32fC4,
             interpolationPassLinearColumn32fPlain, interpolationPassLinearColumn32fAC4>(
        Frame<float, float, float, float> QUARN_LINEAR_FRAME, pixelStep, channels);
}

void resizeLinear16sCnPlain(QUARN_LINEAR_ARGS(int16_t, int16_t, int16_t, int16_t), int pixelStep,
                            int channels)
{
    linearCn<interpolationPassLinearRow16sC3Plain, interpolationPassLinearRow16sC4Plain,
             interpolationPassLinearColumn16sPlain, interpolationPassLinearColumn16sAC4Plain>(
        Frame<int16_t, int16_t, int16_t, int16_t> QUARN_LINEAR_FRAME, pixelStep, channels);
}

void resizeLinear8uC1Plain(QUARN_LINEAR_ARGS(uint8_t, uint16_t, uint16_t, int16_t))
{
    linearC1<interpolationPassLinearRow8uC1Plain, interpolationPassLinearColumn8uPlain>(
        Frame<uint8_t, uint16_t, uint16_t, int16_t> QUARN_LINEAR_FRAME);
}

void resizeLinear16uC1Plain(QUARN_LINEAR_ARGS(uint16_t, uint16_t, uint16_t, uint16_t))
{
    linearC1<interpolationPassLinearRow16uC1Plain, interpolationPassLinearColumn16uPlain>(
        Frame<uint16_t, uint16_t, uint16_t, uint16_t> QUARN_LINEAR_FRAME);
}

void resizeLinear32fC1Plain(QUARN_LINEAR_ARGS(float, float, float, float))
{
    linearC1<interpolationPassLinearRow32fC1Plain, interpolationPassLinearColumn32fPlain>(
        Frame<float, float, float, float> QUARN_LINEAR_FRAME);
}

void resizeLinear16sC1Plain(QUARN_LINEAR_ARGS(int16_t, int16_t, int16_t, int16_t))
{
    linearC1<interpolationPassLinearRow16sC1Plain, interpolationPassLinearColumn16sPlain>(
        Frame<int16_t, int16_t, int16_t, int16_t> QUARN_LINEAR_FRAME);
}

} // namespace Primitives
