#include "primitives/resize_six_tap_border.h"

#include "primitives/copy_words32.h"
#include "primitives/interpolation_six_tap.h"
#include "primitives/interpolation_six_tap_border.h"

#include <cstddef>

namespace Primitives {

namespace {

struct BorderFrame
{
    int srcStep, dstStep, dstWidth, dstHeight;
    const int32_t* rowOffsets;
    const float* rowWeights;
    float* buffers[6];
    int32_t rowsAbove, srcHeight;
    int valuesPerPixel;
};

// The window of six buffers, each tagged with the source row offset whose
// row pass output it holds. interpolate(offset, buffer) runs the row pass,
// copy(from, to) duplicates a buffer, column(i, window) writes a row.
template <typename Interpolate, typename Copy, typename Column>
void walkFolded(const BorderFrame& f, Interpolate interpolate, Copy copy, Column column)
{
    if (f.dstWidth <= 0 || f.srcHeight < 1)
        return;
    const int64_t step = f.srcStep;
    const int64_t first = f.rowOffsets[0];
    const int above = f.rowsAbove <= 0 ? 0 : (f.rowsAbove == 1 ? 1 : 2);
    // Offsets of the top and bottom rows that may be read.
    const int64_t top = first - above * step;
    const int64_t bottom = int64_t(f.srcHeight - 1) * step;
    auto clampRow = [&](int64_t offset) {
        if (step > 0)
            return offset < top ? top : (offset > bottom ? bottom : offset);
        if (step < 0)
            return offset > top ? top : (offset < bottom ? bottom : offset);
        return offset; // every row is the origin row
    };

    float* ring[6];
    int64_t tag[6] = {0, 0, 0, 0, 0, 0};
    bool filled[6] = {false, false, false, false, false, false};
    for (int r = 0; r < 6; ++r)
        ring[r] = f.buffers[r];

    // Gives tap t of the new window the row at wanted[t]: buffers that hold it
    // already keep it, new rows are interpolated once, repeats are copies.
    auto refill = [&](const int64_t* wanted, int taps, int firstSlot) {
        float* oldRing[6];
        int64_t oldTag[6];
        bool oldFilled[6], claimed[6] = {false, false, false, false, false, false};
        for (int r = 0; r < 6; ++r) {
            oldRing[r] = ring[r];
            oldTag[r] = tag[r];
            oldFilled[r] = filled[r];
        }
        float* slot[6] = {};
        for (int t = 0; t < taps; ++t)
            for (int r = 0; r < 6; ++r)
                if (!claimed[r] && oldFilled[r] && oldTag[r] == wanted[t]) {
                    claimed[r] = true;
                    slot[t] = oldRing[r];
                    break;
                }
        bool kept[6];
        for (int t = 0; t < taps; ++t)
            kept[t] = slot[t] != nullptr;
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
        for (int t = 0; t < taps; ++t) {
            newRing[firstSlot + t] = slot[t];
            newTag[firstSlot + t] = wanted[t];
            newFilled[firstSlot + t] = true;
        }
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
    for (int t = 0; t < 5; ++t)
        start[t] = clampRow(first + (t - 2) * step);
    refill(start, 5, 1);

    int64_t last = step > 0 ? first - 1 : first + 1;
    for (int i = 0; i < f.dstHeight; ++i) {
        const int64_t anchor = f.rowOffsets[i];
        if (step > 0 ? anchor > last : anchor < last) {
            int64_t wanted[6];
            for (int t = 0; t < 6; ++t)
                wanted[t] = clampRow(anchor + (t - 2) * step);
            refill(wanted, 6, 0);
            last = anchor;
        }
        column(i, static_cast<float* const*>(ring));
    }
}

} // namespace

void resizeSixTapBorder8uCn(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                            int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                            int32_t oneRowSteps, int pixelStep, int channels)
{
    (void)oneRowSteps;
    const int n = channels == 3 ? 3 : 4;
    const BorderFrame f{srcStep,
                        dstStep,
                        dstWidth,
                        dstHeight,
                        rowOffsets,
                        rowWeights,
                        {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5},
                        rowsAbove,
                        srcHeight,
                        n};
    walkFolded(
        f,
        [&](int64_t offset, float* buffer) {
            if (channels == 3)
                interpolationPassSixTapBorderRow8uC3(src + offset, pixelStep, colOffsets, colWeights, buffer,
                                                     dstWidth, pixelsLeft, srcWidth);
            else
                interpolationPassSixTapBorderRow8uC4(src + offset, colOffsets, colWeights, buffer, dstWidth,
                                                     pixelsLeft, srcWidth);
        },
        [&](const float* from, float* to) {
            copyWords32(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to),
                        dstWidth * n);
        },
        [&](int i, float* const* w) {
            uint8_t* d = dst + std::ptrdiff_t(i) * dstStep;
            const float* weights = rowWeights + 6 * std::ptrdiff_t(i);
            if (pixelStep == channels)
                interpolationPassSixTapColumn8u(d, uint32_t(dstWidth) * uint32_t(channels), weights, w[0],
                                                w[1], w[2], w[3], w[4], w[5]);
            else
                interpolationPassSixTapColumn8uAC4(d, uint32_t(dstWidth), weights, w[0], w[1], w[2], w[3],
                                                   w[4], w[5]);
        });
}

void resizeSixTapBorder8uC1(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                            int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                            const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                            float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                            int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                            int32_t oneRowSteps)
{
    (void)oneRowSteps;
    const int n = 1;
    const BorderFrame f{srcStep,
                        dstStep,
                        dstWidth,
                        dstHeight,
                        rowOffsets,
                        rowWeights,
                        {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5},
                        rowsAbove,
                        srcHeight,
                        n};
    walkFolded(
        f,
        [&](int64_t offset, float* buffer) {
            interpolationPassSixTapBorderRow8uC1(src + offset, colOffsets, colWeights, buffer, dstWidth,
                                                 pixelsLeft, srcWidth);
        },
        [&](const float* from, float* to) {
            copyWords32(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to),
                        dstWidth * n);
        },
        [&](int i, float* const* w) {
            uint8_t* d = dst + std::ptrdiff_t(i) * dstStep;
            const float* weights = rowWeights + 6 * std::ptrdiff_t(i);
            interpolationPassSixTapColumn8u(d, uint32_t(dstWidth), weights, w[0], w[1], w[2], w[3], w[4],
                                            w[5]);
        });
}

void resizeSixTapBorder16uCn(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                             int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                             int32_t oneRowSteps, int pixelStep, int channels)
{
    (void)oneRowSteps;
    const int n = channels == 3 ? 3 : 4;
    const BorderFrame f{srcStep,
                        dstStep,
                        dstWidth,
                        dstHeight,
                        rowOffsets,
                        rowWeights,
                        {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5},
                        rowsAbove,
                        srcHeight,
                        n};
    walkFolded(
        f,
        [&](int64_t offset, float* buffer) {
            if (channels == 3)
                interpolationPassSixTapBorderRow16uC3(src + offset, pixelStep, colOffsets, colWeights, buffer,
                                                      dstWidth, pixelsLeft, srcWidth);
            else
                interpolationPassSixTapBorderRow16uC4(src + offset, colOffsets, colWeights, buffer, dstWidth,
                                                      pixelsLeft, srcWidth);
        },
        [&](const float* from, float* to) {
            copyWords32(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to),
                        dstWidth * n);
        },
        [&](int i, float* const* w) {
            uint16_t* d = dst + std::ptrdiff_t(i) * dstStep;
            const float* weights = rowWeights + 6 * std::ptrdiff_t(i);
            if (pixelStep == channels)
                interpolationPassSixTapColumn16u(d, uint32_t(dstWidth) * uint32_t(channels), weights, w[0],
                                                 w[1], w[2], w[3], w[4], w[5]);
            else
                interpolationPassSixTapColumn16uAC4(d, uint32_t(dstWidth), weights, w[0], w[1], w[2], w[3],
                                                    w[4], w[5]);
        });
}

void resizeSixTapBorder16uC1(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                             int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                             int32_t oneRowSteps)
{
    (void)oneRowSteps;
    const int n = 1;
    const BorderFrame f{srcStep,
                        dstStep,
                        dstWidth,
                        dstHeight,
                        rowOffsets,
                        rowWeights,
                        {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5},
                        rowsAbove,
                        srcHeight,
                        n};
    walkFolded(
        f,
        [&](int64_t offset, float* buffer) {
            interpolationPassSixTapBorderRow16uC1(src + offset, colOffsets, colWeights, buffer, dstWidth,
                                                  pixelsLeft, srcWidth);
        },
        [&](const float* from, float* to) {
            copyWords32(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to),
                        dstWidth * n);
        },
        [&](int i, float* const* w) {
            uint16_t* d = dst + std::ptrdiff_t(i) * dstStep;
            const float* weights = rowWeights + 6 * std::ptrdiff_t(i);
            interpolationPassSixTapColumn16u(d, uint32_t(dstWidth), weights, w[0], w[1], w[2], w[3], w[4],
                                             w[5]);
        });
}

void resizeSixTapBorder32fCn(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                             int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                             int32_t oneRowSteps, int pixelStep, int channels)
{
    (void)oneRowSteps;
    const int n = channels == 3 ? 3 : 4;
    const BorderFrame f{srcStep,
                        dstStep,
                        dstWidth,
                        dstHeight,
                        rowOffsets,
                        rowWeights,
                        {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5},
                        rowsAbove,
                        srcHeight,
                        n};
    walkFolded(
        f,
        [&](int64_t offset, float* buffer) {
            if (channels == 3)
                interpolationPassSixTapBorderRow32fC3(src + offset, pixelStep, colOffsets, colWeights, buffer,
                                                      dstWidth, pixelsLeft, srcWidth);
            else
                interpolationPassSixTapBorderRow32fC4(src + offset, colOffsets, colWeights, buffer, dstWidth,
                                                      pixelsLeft, srcWidth);
        },
        [&](const float* from, float* to) {
            copyWords32(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to),
                        dstWidth * n);
        },
        [&](int i, float* const* w) {
            float* d = dst + std::ptrdiff_t(i) * dstStep;
            const float* weights = rowWeights + 6 * std::ptrdiff_t(i);
            if (pixelStep == channels)
                interpolationPassSixTapColumn32f(d, uint32_t(dstWidth) * uint32_t(channels), weights, w[0],
                                                 w[1], w[2], w[3], w[4], w[5]);
            else
                interpolationPassSixTapColumn32fAC4(d, uint32_t(dstWidth), weights, w[0], w[1], w[2], w[3],
                                                    w[4], w[5]);
        });
}

void resizeSixTapBorder32fC1(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                             int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                             const float* rowWeights, const float* colWeights, float* buffer0, float* buffer1,
                             float* buffer2, float* buffer3, float* buffer4, float* buffer5,
                             int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth, int32_t srcHeight,
                             int32_t oneRowSteps)
{
    (void)oneRowSteps;
    const int n = 1;
    const BorderFrame f{srcStep,
                        dstStep,
                        dstWidth,
                        dstHeight,
                        rowOffsets,
                        rowWeights,
                        {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5},
                        rowsAbove,
                        srcHeight,
                        n};
    walkFolded(
        f,
        [&](int64_t offset, float* buffer) {
            interpolationPassSixTapBorderRow32fC1(src + offset, colOffsets, colWeights, buffer, dstWidth,
                                                  pixelsLeft, srcWidth);
        },
        [&](const float* from, float* to) {
            copyWords32(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to),
                        dstWidth * n);
        },
        [&](int i, float* const* w) {
            float* d = dst + std::ptrdiff_t(i) * dstStep;
            const float* weights = rowWeights + 6 * std::ptrdiff_t(i);
            interpolationPassSixTapColumn32f(d, uint32_t(dstWidth), weights, w[0], w[1], w[2], w[3], w[4],
                                             w[5]);
        });
}

void resizeSixTapBorder8uCnPlain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                                 int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                 const float* rowWeights, const float* colWeights, float* buffer0,
                                 float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                 float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                 int32_t srcHeight, int32_t oneRowSteps, int pixelStep, int channels)
{
    (void)oneRowSteps;
    const int n = channels == 3 ? 3 : 4;
    const BorderFrame f{srcStep,
                        dstStep,
                        dstWidth,
                        dstHeight,
                        rowOffsets,
                        rowWeights,
                        {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5},
                        rowsAbove,
                        srcHeight,
                        n};
    walkFolded(
        f,
        [&](int64_t offset, float* buffer) {
            if (channels == 3)
                interpolationPassSixTapBorderRow8uC3Plain(src + offset, pixelStep, colOffsets, colWeights,
                                                          buffer, dstWidth, pixelsLeft, srcWidth);
            else
                interpolationPassSixTapBorderRow8uC4Plain(src + offset, colOffsets, colWeights, buffer,
                                                          dstWidth, pixelsLeft, srcWidth);
        },
        [&](const float* from, float* to) {
            copyWords32Plain(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to),
                             dstWidth * n);
        },
        [&](int i, float* const* w) {
            uint8_t* d = dst + std::ptrdiff_t(i) * dstStep;
            const float* weights = rowWeights + 6 * std::ptrdiff_t(i);
            if (pixelStep == channels)
                interpolationPassSixTapColumn8uPlain(d, int32_t(dstWidth) * int32_t(channels), weights, w[0],
                                                     w[1], w[2], w[3], w[4], w[5]);
            else
                interpolationPassSixTapColumn8uAC4Plain(d, int32_t(dstWidth), weights, w[0], w[1], w[2], w[3],
                                                        w[4], w[5]);
        });
}

void resizeSixTapBorder8uC1Plain(const uint8_t* src, uint8_t* dst, int srcStep, int dstStep, int dstWidth,
                                 int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                 const float* rowWeights, const float* colWeights, float* buffer0,
                                 float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                 float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                 int32_t srcHeight, int32_t oneRowSteps)
{
    (void)oneRowSteps;
    const int n = 1;
    const BorderFrame f{srcStep,
                        dstStep,
                        dstWidth,
                        dstHeight,
                        rowOffsets,
                        rowWeights,
                        {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5},
                        rowsAbove,
                        srcHeight,
                        n};
    walkFolded(
        f,
        [&](int64_t offset, float* buffer) {
            interpolationPassSixTapBorderRow8uC1Plain(src + offset, colOffsets, colWeights, buffer, dstWidth,
                                                      pixelsLeft, srcWidth);
        },
        [&](const float* from, float* to) {
            copyWords32Plain(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to),
                             dstWidth * n);
        },
        [&](int i, float* const* w) {
            uint8_t* d = dst + std::ptrdiff_t(i) * dstStep;
            const float* weights = rowWeights + 6 * std::ptrdiff_t(i);
            interpolationPassSixTapColumn8uPlain(d, int32_t(dstWidth), weights, w[0], w[1], w[2], w[3], w[4],
                                                 w[5]);
        });
}

void resizeSixTapBorder16uCnPlain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                  float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                  int32_t srcHeight, int32_t oneRowSteps, int pixelStep, int channels)
{
    (void)oneRowSteps;
    const int n = channels == 3 ? 3 : 4;
    const BorderFrame f{srcStep,
                        dstStep,
                        dstWidth,
                        dstHeight,
                        rowOffsets,
                        rowWeights,
                        {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5},
                        rowsAbove,
                        srcHeight,
                        n};
    walkFolded(
        f,
        [&](int64_t offset, float* buffer) {
            if (channels == 3)
                interpolationPassSixTapBorderRow16uC3Plain(src + offset, pixelStep, colOffsets, colWeights,
                                                           buffer, dstWidth, pixelsLeft, srcWidth);
            else
                interpolationPassSixTapBorderRow16uC4Plain(src + offset, colOffsets, colWeights, buffer,
                                                           dstWidth, pixelsLeft, srcWidth);
        },
        [&](const float* from, float* to) {
            copyWords32Plain(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to),
                             dstWidth * n);
        },
        [&](int i, float* const* w) {
            uint16_t* d = dst + std::ptrdiff_t(i) * dstStep;
            const float* weights = rowWeights + 6 * std::ptrdiff_t(i);
            if (pixelStep == channels)
                interpolationPassSixTapColumn16uPlain(d, int32_t(dstWidth) * int32_t(channels), weights, w[0],
                                                      w[1], w[2], w[3], w[4], w[5]);
            else
                interpolationPassSixTapColumn16uAC4Plain(d, int32_t(dstWidth), weights, w[0], w[1], w[2],
                                                         w[3], w[4], w[5]);
        });
}

void resizeSixTapBorder16uC1Plain(const uint16_t* src, uint16_t* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                  float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                  int32_t srcHeight, int32_t oneRowSteps)
{
    (void)oneRowSteps;
    const int n = 1;
    const BorderFrame f{srcStep,
                        dstStep,
                        dstWidth,
                        dstHeight,
                        rowOffsets,
                        rowWeights,
                        {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5},
                        rowsAbove,
                        srcHeight,
                        n};
    walkFolded(
        f,
        [&](int64_t offset, float* buffer) {
            interpolationPassSixTapBorderRow16uC1Plain(src + offset, colOffsets, colWeights, buffer, dstWidth,
                                                       pixelsLeft, srcWidth);
        },
        [&](const float* from, float* to) {
            copyWords32Plain(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to),
                             dstWidth * n);
        },
        [&](int i, float* const* w) {
            uint16_t* d = dst + std::ptrdiff_t(i) * dstStep;
            const float* weights = rowWeights + 6 * std::ptrdiff_t(i);
            interpolationPassSixTapColumn16uPlain(d, int32_t(dstWidth), weights, w[0], w[1], w[2], w[3], w[4],
                                                  w[5]);
        });
}

void resizeSixTapBorder32fCnPlain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                  float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                  int32_t srcHeight, int32_t oneRowSteps, int pixelStep, int channels)
{
    (void)oneRowSteps;
    const int n = channels == 3 ? 3 : 4;
    const BorderFrame f{srcStep,
                        dstStep,
                        dstWidth,
                        dstHeight,
                        rowOffsets,
                        rowWeights,
                        {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5},
                        rowsAbove,
                        srcHeight,
                        n};
    walkFolded(
        f,
        [&](int64_t offset, float* buffer) {
            if (channels == 3)
                interpolationPassSixTapBorderRow32fC3Plain(src + offset, pixelStep, colOffsets, colWeights,
                                                           buffer, dstWidth, pixelsLeft, srcWidth);
            else
                interpolationPassSixTapBorderRow32fC4Plain(src + offset, colOffsets, colWeights, buffer,
                                                           dstWidth, pixelsLeft, srcWidth);
        },
        [&](const float* from, float* to) {
            copyWords32Plain(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to),
                             dstWidth * n);
        },
        [&](int i, float* const* w) {
            float* d = dst + std::ptrdiff_t(i) * dstStep;
            const float* weights = rowWeights + 6 * std::ptrdiff_t(i);
            if (pixelStep == channels)
                interpolationPassSixTapColumn32fPlain(d, int32_t(dstWidth) * int32_t(channels), weights, w[0],
                                                      w[1], w[2], w[3], w[4], w[5]);
            else
                interpolationPassSixTapColumn32fAC4Plain(d, int32_t(dstWidth), weights, w[0], w[1], w[2],
                                                         w[3], w[4], w[5]);
        });
}

void resizeSixTapBorder32fC1Plain(const float* src, float* dst, int srcStep, int dstStep, int dstWidth,
                                  int dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                                  const float* rowWeights, const float* colWeights, float* buffer0,
                                  float* buffer1, float* buffer2, float* buffer3, float* buffer4,
                                  float* buffer5, int32_t pixelsLeft, int32_t rowsAbove, int32_t srcWidth,
                                  int32_t srcHeight, int32_t oneRowSteps)
{
    (void)oneRowSteps;
    const int n = 1;
    const BorderFrame f{srcStep,
                        dstStep,
                        dstWidth,
                        dstHeight,
                        rowOffsets,
                        rowWeights,
                        {buffer0, buffer1, buffer2, buffer3, buffer4, buffer5},
                        rowsAbove,
                        srcHeight,
                        n};
    walkFolded(
        f,
        [&](int64_t offset, float* buffer) {
            interpolationPassSixTapBorderRow32fC1Plain(src + offset, colOffsets, colWeights, buffer, dstWidth,
                                                       pixelsLeft, srcWidth);
        },
        [&](const float* from, float* to) {
            copyWords32Plain(reinterpret_cast<const uint32_t*>(from), reinterpret_cast<uint32_t*>(to),
                             dstWidth * n);
        },
        [&](int i, float* const* w) {
            float* d = dst + std::ptrdiff_t(i) * dstStep;
            const float* weights = rowWeights + 6 * std::ptrdiff_t(i);
            interpolationPassSixTapColumn32fPlain(d, int32_t(dstWidth), weights, w[0], w[1], w[2], w[3], w[4],
                                                  w[5]);
        });
}

} // namespace Primitives
