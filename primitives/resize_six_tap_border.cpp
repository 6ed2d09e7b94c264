/*
 * Resizes with six-tap weights where the window may run past the readable source rows. Rows above
 * the readable area or below the last source row are replaced by the nearest readable row, and the
 * border row passes get pixelsLeft and srcWidth for the columns. walkFolded keeps six float
 * buffers, each tagged with the source row it holds. When the anchor moves forward it refills
 * them, keeping buffers that already hold a wanted row, running the row pass once for each new row
 * and copying repeated rows. foldedChannels and foldedOneChannel plug one type's passes into that
 * walk, and the public entry points choose the vector or Plain passes.
 */
#include "primitives/resize_six_tap_border.h"

#include "primitives/copy_words32.h"
#include "primitives/interpolation_six_tap.h"
#include "primitives/interpolation_six_tap_border.h"

#include "primitives/resize_six_tap_frame.h"

#include <cstddef>

namespace Primitives {

namespace {

// The values walkFolded needs, gathered once from the frame by the folded helpers.
struct BorderFrame
{
    int srcStep, dstStep, dstWidth, dstHeight;
    const int32_t* rowOffsets;
    const float* rowWeights;
    // The six caller-supplied float buffers that walkFolded rotates between window slots; each
    // must hold dstWidth x valuesPerPixel floats.
    float* buffers[6];
    // rowsAbove is the number of readable rows above the first anchor, and only 0, 1 or 2 change
    // the result. srcHeight is the source row count; below 1 the walk does nothing.
    int32_t rowsAbove, srcHeight;
    // Floats per destination pixel in each buffer: 1 for C1, and 3 or 4 for the channel forms.
    int valuesPerPixel;
};

// The window of six buffers, each tagged with the source row offset whose
// row pass output it holds. interpolate(offset, buffer) runs the row pass,
// copy(from, to) duplicates a buffer, column(i, window) writes a row.
template <typename Interpolate, typename Copy, typename Column>
void walkFolded(const BorderFrame& f, Interpolate interpolate, Copy copy, Column column)
{
    // No width or no source rows means no row pass, no copy and no destination write at all.
    if (f.dstWidth <= 0 || f.srcHeight < 1)
        return;
    const int64_t step = f.srcStep;
    const int64_t first = f.rowOffsets[0];
    // The window reaches at most two rows above its anchor, so rowsAbove is folded to 0, 1 or 2.
    const int above = f.rowsAbove <= 0 ? 0 : (f.rowsAbove == 1 ? 1 : 2);
    // Offsets of the top and bottom rows that may be read.
    const int64_t top = first - above * step;
    // bottom is measured from src, not from the first anchor, so it is the last source row; window
    // taps past it read that row again.
    const int64_t bottom = int64_t(f.srcHeight - 1) * step;
    // Clamps in the direction rows advance. With a negative step the offsets fall as rows go down,
    // so both comparisons flip.
    auto clampRow = [&](int64_t offset) {
        if (step > 0)
            return offset < top ? top : (offset > bottom ? bottom : offset);
        if (step < 0)
            return offset > top ? top : (offset < bottom ? bottom : offset);
        return offset; // every row is the origin row
    };

    // ring[t] is the buffer for tap t once a full window is set. tag[t] is the source offset that
    // buffer was filled from.
    float* ring[6];
    int64_t tag[6] = {0, 0, 0, 0, 0, 0};
    // filled is needed because tag 0 is also a real offset. An unused buffer must not match a
    // wanted row at offset 0.
    bool filled[6] = {false, false, false, false, false, false};
    for (int r = 0; r < 6; ++r)
        ring[r] = f.buffers[r];

    // Gives tap t of the new window the row at wanted[t]: buffers that hold it
    // already keep it, new rows are interpolated once, repeats are copies.
    auto refill = [&](const int64_t* wanted, int taps, int firstSlot) {
        // The new ring is built from a snapshot, so matching and reassignment never read a slot
        // that was already overwritten this call.
        float* oldRing[6];
        int64_t oldTag[6];
        bool oldFilled[6], claimed[6] = {false, false, false, false, false, false};
        for (int r = 0; r < 6; ++r) {
            oldRing[r] = ring[r];
            oldTag[r] = tag[r];
            oldFilled[r] = filled[r];
        }
        float* slot[6] = {};
        // First pass: each tap claims one still-unclaimed filled buffer with its row, if there is
        // one. claimed stops one buffer from serving two taps, so two taps wanting the same row
        // need two matching buffers or else one match and a copy.
        for (int t = 0; t < taps; ++t)
            for (int r = 0; r < 6; ++r)
                if (!claimed[r] && oldFilled[r] && oldTag[r] == wanted[t]) {
                    claimed[r] = true;
                    slot[t] = oldRing[r];
                    break;
                }
        // kept marks taps whose buffer already holds the row; these need neither a row pass nor a
        // copy.
        bool kept[6];
        for (int t = 0; t < taps; ++t)
            kept[t] = slot[t] != nullptr;
        // spare only moves forward because claimed only gains entries. Each tap claims one buffer
        // and there are at most six taps, so a free buffer is always found.
        int spare = 0;
        for (int t = 0; t < taps; ++t)
            if (!slot[t]) {
                while (claimed[spare])
                    ++spare;
                claimed[spare] = true;
                slot[t] = oldRing[spare];
            }
        // New rows first, then the copies of rows that appear twice.
        bool ready[6];
        // A tap that is not kept runs the row pass only if no kept tap and no earlier tap wants
        // the same row. So each distinct new row is interpolated exactly once, by its first tap.
        for (int t = 0; t < taps; ++t) {
            ready[t] = kept[t];
            if (kept[t])
                continue;
            bool repeat = false;
            for (int u = 0; u < taps && !repeat; ++u)
                repeat = u != t && wanted[u] == wanted[t] && (kept[u] || u < t);
            if (!repeat) {
                interpolate(wanted[t], slot[t]);
                ready[t] = true;
            }
        }
        // Copies run after all row passes, so every copy source is already filled. A repeated tap
        // always has a same-row tap that is kept or was interpolated above.
        for (int t = 0; t < taps; ++t)
            if (!ready[t])
                for (int u = 0; u < taps; ++u)
                    if (ready[u] && wanted[u] == wanted[t]) {
                        copy(slot[u], slot[t]);
                        ready[t] = true;
                        break;
                    }
        // Unused buffers go to the slots the window does not fill.
        float* newRing[6];
        int64_t newTag[6];
        bool newFilled[6];
        // Tap t lands in slot firstSlot + t. After a six-tap refill ring[t] is tap t, the order
        // the column pass and each six-float rowWeights record use.
        for (int t = 0; t < taps; ++t) {
            newRing[firstSlot + t] = slot[t];
            newTag[firstSlot + t] = wanted[t];
            newFilled[firstSlot + t] = true;
        }
        // Slots outside the window take the unclaimed buffers with their old tags and filled
        // flags, so a later refill can still match the rows they hold.
        int free = 0;
        for (int s = 0; s < 6; ++s) {
            if (s >= firstSlot && s < firstSlot + taps)
                continue;
            while (claimed[free])
                ++free;
            claimed[free] = true;
            newRing[s] = oldRing[free];
            newTag[s] = oldTag[free];
            newFilled[s] = oldFilled[free];
        }
        for (int r = 0; r < 6; ++r) {
            ring[r] = newRing[r];
            tag[r] = newTag[r];
            filled[r] = newFilled[r];
        }
    };

    // Start: taps 0 to 4 of the first window into buffers 1 to 5.
    int64_t start[5];
    // Start: the five rows from first - 2 to first + 2 go into slots 1 to 5, and slot 0 gets a
    // buffer that is not filled. These rows are run even when dstHeight is 0 or below.
    for (int t = 0; t < 5; ++t)
        start[t] = clampRow(first + (t - 2) * step);
    refill(start, 5, 1);

    // last starts one offset behind first in the walking direction, so the first destination row
    // always refills. That refill keeps the five start rows and interpolates only first + 3.
    int64_t last = step > 0 ? first - 1 : first + 1;
    for (int i = 0; i < f.dstHeight; ++i) {
        const int64_t anchor = f.rowOffsets[i];
        // Only an anchor that moves forward refills. An equal anchor reuses the current window;
        // for example, anchors 0, 0, 100 refill at rows 0 and 2, and row 1 reuses row 0's window.
        if (step > 0 ? anchor > last : anchor < last) {
            int64_t wanted[6];
            for (int t = 0; t < 6; ++t)
                wanted[t] = clampRow(anchor + (t - 2) * step);
            // Example: srcHeight 4, step 100, window at 0,0,0,100,200,300. Anchor 100 wants
            // 0,0,100,200,300,300. The first five taps keep buffers, the last reuses the spare
            // buffer tagged 0, and it is filled by copying the 300 buffer with no row pass.
            refill(wanted, 6, 0);
            last = anchor;
        }
        // Called for every destination row, including rows that reused the previous window.
        column(i, static_cast<float* const*>(ring));
    }
}

// The passes of one group and type: border rows, column passes and the copy.
template <typename Count, typename T, typename RowC3, typename RowC4, typename Column, typename ColumnAC4,
          typename Copy>
void foldedChannels(const SixTap::Frame<T>& f, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                    int32_t srcHeight, int pixelStep, int channels, RowC3 rowC3, RowC4 rowC4, Column column,
                    ColumnAC4 columnAC4, Copy copyWords)
{
    // Any channel count other than 3 stores 4 floats per pixel. That n sets both the buffer layout
    // and the copy length.
    const int n = channels == 3 ? 3 : 4;
    const BorderFrame b{f.srcStep,
                        f.dstStep,
                        f.dstWidth,
                        f.dstHeight,
                        f.rowOffsets,
                        f.rowWeights,
                        {f.buffers[0], f.buffers[1], f.buffers[2], f.buffers[3], f.buffers[4], f.buffers[5]},
                        rowsAbove,
                        srcHeight,
                        n};
    walkFolded(
        b,
        [&](int64_t offset, float* buffer) {
            // Only the three-channel row pass takes pixelStep; every other channel count goes to
            // the four-channel pass.
            if (channels == 3)
                rowC3(f.src + offset, pixelStep, f.colOffsets, f.colWeights, buffer, f.dstWidth, pixelsLeft,
                      srcWidth);
            else
                rowC4(f.src + offset, f.colOffsets, f.colWeights, buffer, f.dstWidth, pixelsLeft, srcWidth);
        },
        [&](const float* from, float* to) {
            // The copy moves dstWidth x n 32-bit words, one per float, bit for bit.
            copyWords(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to),
                      f.dstWidth * n);
        },
        [&](int i, float* const* w) {
            T* d = f.dst + std::ptrdiff_t(i) * f.dstStep;
            // Destination row i uses the six row weights starting at 6 x i, in tap order.
            const float* weights = f.rowWeights + 6 * std::ptrdiff_t(i);
            // When pixelStep equals channels the pixels are packed, so the column pass runs over
            // dstWidth x channels values as one run (dstWidth 10, channels 3 gives 30). Otherwise
            // the AC4 column pass takes a pixel count.
            if (pixelStep == channels)
                column(d, Count(f.dstWidth) * Count(channels), weights, w[0], w[1], w[2], w[3], w[4], w[5]);
            else
                columnAC4(d, Count(f.dstWidth), weights, w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

// The one-channel form of foldedChannels: one float per destination pixel, and copies of dstWidth
// words.
template <typename Count, typename T, typename Row, typename Column, typename Copy>
void foldedOneChannel(const SixTap::Frame<T>& f, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                      int32_t srcHeight, Row row, Column column, Copy copyWords)
{
    const BorderFrame b{f.srcStep,
                        f.dstStep,
                        f.dstWidth,
                        f.dstHeight,
                        f.rowOffsets,
                        f.rowWeights,
                        {f.buffers[0], f.buffers[1], f.buffers[2], f.buffers[3], f.buffers[4], f.buffers[5]},
                        rowsAbove,
                        srcHeight,
                        1};
    walkFolded(
        b,
        [&](int64_t offset, float* buffer) {
            // The same border row pass is used for every row the window takes in, clamped or not.
            row(f.src + offset, f.colOffsets, f.colWeights, buffer, f.dstWidth, pixelsLeft, srcWidth);
        },
        [&](const float* from, float* to) {
            copyWords(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to), f.dstWidth);
        },
        [&](int i, float* const* w) {
            column(f.dst + std::ptrdiff_t(i) * f.dstStep, Count(f.dstWidth),
                   f.rowWeights + 6 * std::ptrdiff_t(i), w[0], w[1], w[2], w[3], w[4], w[5]);
        });
}

} // namespace

// Each entry point builds the frame and hands the type's border row, column and copy passes to a
// folded helper. Cn forms use foldedChannels and C1 forms foldedOneChannel. Vector forms count in
// uint32_t and Plain forms in int32_t.
void resizeSixTapBorder8uCn(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                            int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                            int32_t oneRowSteps, int pixelStep, int channels)
{
    (void)oneRowSteps; // every advance gives the full window
    foldedChannels<uint32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelsLeft, rowsAbove, srcWidth, srcHeight, pixelStep, channels, interpolationPassSixTapBorderRow8uC3,
        interpolationPassSixTapBorderRow8uC4, interpolationPassSixTapColumn8u,
        interpolationPassSixTapColumn8uAC4, copyWords32);
}

// Single-channel 8u form; the buffers hold dstWidth floats each.
void resizeSixTapBorder8uC1(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                            int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                            int32_t oneRowSteps)
{
    (void)oneRowSteps;
    foldedOneChannel<uint32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelsLeft, rowsAbove, srcWidth, srcHeight, interpolationPassSixTapBorderRow8uC1,
        interpolationPassSixTapColumn8u, copyWords32);
}

// Same as the 8u Cn form, with the 16u passes.
void resizeSixTapBorder16uCn(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                             int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                             int32_t oneRowSteps, int pixelStep, int channels)
{
    (void)oneRowSteps; // every advance gives the full window
    foldedChannels<uint32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelsLeft, rowsAbove, srcWidth, srcHeight, pixelStep, channels,
        interpolationPassSixTapBorderRow16uC3, interpolationPassSixTapBorderRow16uC4,
        interpolationPassSixTapColumn16u, interpolationPassSixTapColumn16uAC4, copyWords32);
}

void resizeSixTapBorder16uC1(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                             int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                             int32_t oneRowSteps)
{
    (void)oneRowSteps;
    foldedOneChannel<uint32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelsLeft, rowsAbove, srcWidth, srcHeight, interpolationPassSixTapBorderRow16uC1,
        interpolationPassSixTapColumn16u, copyWords32);
}

// Same as the 8u Cn form, with the 32f passes; results are still staged as floats in the six
// buffers.
void resizeSixTapBorder32fCn(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                             int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                             int32_t oneRowSteps, int pixelStep, int channels)
{
    (void)oneRowSteps; // every advance gives the full window
    foldedChannels<uint32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelsLeft, rowsAbove, srcWidth, srcHeight, pixelStep, channels,
        interpolationPassSixTapBorderRow32fC3, interpolationPassSixTapBorderRow32fC4,
        interpolationPassSixTapColumn32f, interpolationPassSixTapColumn32fAC4, copyWords32);
}

void resizeSixTapBorder32fC1(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                             int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                             int32_t oneRowSteps)
{
    (void)oneRowSteps;
    foldedOneChannel<uint32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelsLeft, rowsAbove, srcWidth, srcHeight, interpolationPassSixTapBorderRow32fC1,
        interpolationPassSixTapColumn32f, copyWords32);
}

// Plain twin of resizeSixTapBorder8uCn, with the Plain passes and copy and int32_t counts.
void resizeSixTapBorder8uCnPlain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                                 int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                 const float* rowWeights, const float* colWeights, float* buffer0,
                                 float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                 float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                 int32_t srcHeight, int32_t oneRowSteps, int pixelStep, int channels)
{
    (void)oneRowSteps; // every advance gives the full window
    foldedChannels<int32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelsLeft, rowsAbove, srcWidth, srcHeight, pixelStep, channels,
        interpolationPassSixTapBorderRow8uC3Plain, interpolationPassSixTapBorderRow8uC4Plain,
        interpolationPassSixTapColumn8uPlain, interpolationPassSixTapColumn8uAC4Plain, copyWords32Plain);
}

// Plain twin of resizeSixTapBorder8uC1.
void resizeSixTapBorder8uC1Plain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                                 int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                 const float* rowWeights, const float* colWeights, float* buffer0,
                                 float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                 float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                 int32_t srcHeight, int32_t oneRowSteps)
{
    (void)oneRowSteps;
    foldedOneChannel<int32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelsLeft, rowsAbove, srcWidth, srcHeight, interpolationPassSixTapBorderRow8uC1Plain,
        interpolationPassSixTapColumn8uPlain, copyWords32Plain);
}

void resizeSixTapBorder16uCnPlain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                  float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                  int32_t srcHeight, int32_t oneRowSteps, int pixelStep, int channels)
{
    (void)oneRowSteps; // every advance gives the full window
    foldedChannels<int32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelsLeft, rowsAbove, srcWidth, srcHeight, pixelStep, channels,
        interpolationPassSixTapBorderRow16uC3Plain, interpolationPassSixTapBorderRow16uC4Plain,
        interpolationPassSixTapColumn16uPlain, interpolationPassSixTapColumn16uAC4Plain, copyWords32Plain);
}

void resizeSixTapBorder16uC1Plain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                  float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                  int32_t srcHeight, int32_t oneRowSteps)
{
    (void)oneRowSteps;
    foldedOneChannel<int32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelsLeft, rowsAbove, srcWidth, srcHeight, interpolationPassSixTapBorderRow16uC1Plain,
        interpolationPassSixTapColumn16uPlain, copyWords32Plain);
}

// Plain twin of resizeSixTapBorder32fCn; the window walk is the same for every type.
void resizeSixTapBorder32fCnPlain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                  float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                  int32_t srcHeight, int32_t oneRowSteps, int pixelStep, int channels)
{
    (void)oneRowSteps; // every advance gives the full window
    foldedChannels<int32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelsLeft, rowsAbove, srcWidth, srcHeight, pixelStep, channels,
        interpolationPassSixTapBorderRow32fC3Plain, interpolationPassSixTapBorderRow32fC4Plain,
        interpolationPassSixTapColumn32fPlain, interpolationPassSixTapColumn32fAC4Plain, copyWords32Plain);
}

// Plain twin of resizeSixTapBorder32fC1.
void resizeSixTapBorder32fC1Plain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                  float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                  int32_t srcHeight, int32_t oneRowSteps)
{
    (void)oneRowSteps;
    foldedOneChannel<int32_t>(
        SixTap::frame(src, dst, srcStep, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, rowWeights,
                      colWeights, buffer0, buffer1, buffer2, buffer3, buffer4, buffer5),
        pixelsLeft, rowsAbove, srcWidth, srcHeight, interpolationPassSixTapBorderRow32fC1Plain,
        interpolationPassSixTapColumn32fPlain, copyWords32Plain);
}

} // namespace Primitives
