/*
 * Computes six-tap row passes over a whole destination row, including the positions whose taps run
 * off the edges of the source row. Each entry point walks the destination positions in order and
 * sorts them into phases by their anchor's element offset. Each position gets exactly one phase,
 * tried in a fixed order. The run whose six taps all fall inside the readable span (srcWidth
 * pixels plus up to two margin pixels before pixel 0) goes to a middle handler. The left and right
 * edge positions are computed here by folding the outlying taps onto the edge pixel. Vector entry
 * points give the middle run to the matching row pass from interpolation_six_tap.h, while Plain
 * entry points compute it in scalar code here. Column offsets must never decrease.
 */
#include "primitives/interpolation_six_tap_border.h"

#include "primitives/interpolation_six_tap.h"
#include "primitives/simd.h"

#include <cstddef>
#include <cstring>

namespace Primitives {

namespace {

using Simd::loadScalar;
using Simd::storeScalar;
using std::ptrdiff_t;

// Effective left margin: pixelsLeft of 0 or below reads nothing before pixel 0.
inline int marginOf(int32_t pixelsLeft)
{
    // Anything above two counts as two, because the taps reach at most two pixels before the
    // anchor. For example, pixelsLeft 5 gives 2, so anchors 0 and 1 become middle positions.
    return pixelsLeft <= 0 ? 0 : (pixelsLeft == 1 ? 1 : 2);
}

// The order in which each group takes the taps of a border position.
constexpr int kVectorOrder[6] = {0, 1, 2, 3, 5, 4};
// kVectorOrder swaps taps 4 and 5, so the float additions round differently between the groups. At
// anchor srcWidth - 3 the vector group forms w5 + w4 and the plain group forms w4 + w5.
constexpr int kPlainOrder[6] = {0, 1, 2, 3, 4, 5};

// One channel of a border position with anchor x: taps beyond the readable
// span fold onto its edge pixel.
template <typename T>
float borderValue(const T* src, ptrdiff_t p, int c, ptrdiff_t x, const float w[6], int margin,
                  ptrdiff_t width, const int (&order)[6])
{
    // left is the first readable pixel and right is the last. For example, margin 1 and width 10
    // give -1 and 9.
    const ptrdiff_t left = -margin, right = width - 1;
    bool foldLeft = false;
    // In practice only tap 0 (pixel x - 2) can fall before left. Once it does, the position folds
    // to the left edge, and any taps past the right edge are only clamped by sample.
    for (int k = 0; k < 6; ++k)
        foldLeft = foldLeft || x + k - 2 < left;
    const ptrdiff_t edge = foldLeft ? left : right;
    // A tap at the edge pixel itself also counts as folded. At x = 0 with margin 0, taps 0, 1 and
    // 2 (pixels -2, -1, 0) give foldedWeight w0 + w1 + w2, and the singles are w3*s1, w4*s2 and
    // w5*s3.
    auto folded = [&](ptrdiff_t pixel) { return foldLeft ? pixel <= left : pixel >= right; };
    auto sample = [&](ptrdiff_t pixel) {
        // Inside the readable span whatever the caller passed.
        pixel = pixel < left ? left : (pixel > right ? right : pixel);
        return float(loadScalar<T>(src + pixel * p + c));
    };
    // Both sums start from their first term rather than from 0.0f, so the rounding follows the
    // chosen order exactly. A group with no members stays 0.
    float foldedWeight = 0.0f, singles = 0.0f;
    bool anyFolded = false, anySingle = false;
    // Right-edge example with width 10 and x = 7: taps 4 and 5 (pixels 9 and 10) fold onto pixel
    // 9. The result is (w5 + w4) * s9 in vector order, or (w4 + w5) * s9 in plain order, plus
    // w0*s5 + w1*s6 + w2*s7 + w3*s8.
    for (int n = 0; n < 6; ++n) {
        const int k = order[n];
        const ptrdiff_t pixel = x + k - 2;
        if (folded(pixel)) {
            foldedWeight = anyFolded ? foldedWeight + w[k] : w[k];
            anyFolded = true;
        } else {
            const float t = w[k] * sample(pixel);
            singles = anySingle ? singles + t : t;
            anySingle = true;
        }
    }
    // When no tap folds, foldedWeight is 0 but the edge sample is still read. In both groups the
    // folded product is added to the singles last.
    return foldedWeight * sample(edge) + singles;
}

// Computes the middle positions for the Plain entry points. All six taps are read without clamping
// and summed t0 to t5, whatever the channel count.
template <typename T> float plainMiddleValue(const T* src, ptrdiff_t p, int c, ptrdiff_t x, const float w[6])
{
    float s = w[0] * float(loadScalar<T>(src + (x - 2) * p + c));
    for (int k = 1; k < 6; ++k)
        s = s + w[k] * float(loadScalar<T>(src + (x + k - 2) * p + c));
    return s;
}

// Left0 and Left1 are anchors 0 and 1 with no margin, and LeftMargin is anchor 0 with a one-pixel
// margin. Right3, Right2 and Right1 are anchors srcWidth - 3, - 2 and - 1. Middle is every anchor
// whose taps all fit.
enum class Phase
{
    Left0,
    Left1,
    LeftMargin,
    Middle,
    Right3,
    Right2,
    Right1
};

// Walks the phases; middle(first, run) handles a middle run, every other
// position is computed here.
template <typename T, typename Middle>
void walkPhases(const T* src, ptrdiff_t p, int channels, const int32_t* colOffsets, const float* colWeights,
                float* buffer, int32_t count, int32_t pixelsLeft, int32_t srcWidth, bool vector,
                Middle middle)
{
    // For count 0 or below, nothing is read or written. The vector row passes therefore only ever
    // receive positive counts, through middle.
    if (count <= 0)
        return;
    const int margin = marginOf(pixelsLeft);
    const ptrdiff_t b = srcWidth;
    // Each list gives the phases in the order positions must appear. A margin of one or two keeps
    // anchor 0 (and anchor 1) readable, so those left phases drop out and the anchors fall into
    // Middle.
    static const Phase noMargin[] = {Phase::Left0,  Phase::Left1,  Phase::Middle,
                                     Phase::Right3, Phase::Right2, Phase::Right1};
    static const Phase oneMargin[] = {Phase::LeftMargin, Phase::Middle, Phase::Right3, Phase::Right2,
                                      Phase::Right1};
    static const Phase twoMargin[] = {Phase::Middle, Phase::Right3, Phase::Right2, Phase::Right1};
    const Phase* phases = margin == 0 ? noMargin : (margin == 1 ? oneMargin : twoMargin);
    const int phaseCount = margin == 0 ? 6 : (margin == 1 ? 5 : 4);
    // The border phases match only offsets equal to p times their anchor. Middle takes any offset
    // below (b - 3) * p, which covers anchors up to b - 4, whose last tap x + 3 is at most b - 1.
    auto takes = [&](Phase phase, int64_t entry) {
        switch (phase) {
        case Phase::Left0:
        case Phase::LeftMargin:
            return entry == 0;
        case Phase::Left1:
            return entry == int64_t(p);
        case Phase::Middle:
            return entry < int64_t(b - 3) * p;
        case Phase::Right3:
            return entry == int64_t(b - 3) * p;
        case Phase::Right2:
            return entry == int64_t(b - 2) * p;
        default:
            return entry == int64_t(b - 1) * p;
        }
    };
    int32_t i = 0;
    // Each phase is tried once, in order. An entry that fails the current phase is not consumed
    // and is tried against the next phase. Entries that match none of the remaining phases end the
    // walk, and their buffer slots stay unwritten. For example, with width 10, p 4, margin 0 and
    // offsets 0, 0, 4, 8..24, 28, 32, 36: Left0 takes both 0s, Left1 takes 4, Middle takes 8 to
    // 24, and Right3, Right2 and Right1 take 28, 32 and 36.
    for (int ph = 0; ph < phaseCount && i < count; ++ph) {
        const Phase phase = phases[ph];
        const int32_t first = i;
        if (phase == Phase::Middle) {
            // Entries never decrease: the run ends at the first entry at or
            // past the limit, found by halving.
            int32_t hi = count;
            while (i < hi) {
                const int32_t mid = i + (hi - i) / 2;
                if (takes(phase, loadScalar<int32_t>(colOffsets + mid)))
                    i = mid + 1;
                else
                    hi = mid;
            }
        }
        // After the search this finds nothing more for Middle. For a border phase it takes every
        // consecutive repeat of the same anchor, such as several destination positions sharing
        // anchor 0.
        while (i < count && takes(phase, loadScalar<int32_t>(colOffsets + i)))
            ++i;
        // A middle run is passed as a start index and a length, and an empty run makes no call.
        if (phase == Phase::Middle) {
            if (i > first)
                middle(first, i - first);
            continue;
        }
        for (int32_t j = first; j < i; ++j) {
            float w[6];
            // Copying each six-float record into a local array means the border path puts no
            // alignment demand on the record.
            std::memcpy(w, colWeights + 6 * size_t(j), sizeof w);
            // The anchor pixel index comes from the element offset. For example, offset 28 with p
            // 4 gives x = 7.
            const ptrdiff_t x = loadScalar<int32_t>(colOffsets + j) / p;
            // Values go to buffer[channels * j + c], the same layout the row passes write, so
            // border and middle positions share one buffer.
            for (int c = 0; c < channels; ++c)
                storeScalar(buffer + size_t(channels) * size_t(j) + size_t(c),
                            borderValue(src, p, c, x, w, margin, b, vector ? kVectorOrder : kPlainOrder));
        }
    }
}

template <typename T>
void plainPass(const T* src, ptrdiff_t p, int channels, const int32_t* colOffsets, const float* colWeights,
               float* buffer, int32_t count, int32_t pixelsLeft, int32_t srcWidth)
{
    walkPhases(src, p, channels, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth, false,
               [&](int32_t first, int32_t run) {
                   // Mirrors the border loop, but reads the taps directly, because a middle run
                   // lies wholly inside the readable span.
                   for (int32_t j = first; j < first + run; ++j) {
                       float w[6];
                       std::memcpy(w, colWeights + 6 * size_t(j), sizeof w);
                       const ptrdiff_t x = loadScalar<int32_t>(colOffsets + j) / p;
                       for (int c = 0; c < channels; ++c)
                           storeScalar(buffer + size_t(channels) * size_t(j) + size_t(c),
                                       plainMiddleValue(src, p, c, x, w));
                   }
               });
}

} // namespace

// C4 uses a pixel step of 4 and computes four channels for each border position.
void interpolationPassSixTapBorderRow8uC4(const uint8_t* src, const int32_t* colOffsets,
                                          const float* colWeights, float* buffer, int32_t count,
                                          int32_t pixelsLeft, int32_t srcWidth)
{
    walkPhases(src, 4, 4, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth, true,
               [&](int32_t first, int32_t run) {
                   // The callee receives slices starting at position first: offsets first entries
                   // in, records 6 * first floats in, and buffer 4 * first floats in.
                   interpolationPassSixTapRow8uC4(src, colOffsets + first, colWeights + 6 * size_t(first),
                                                  buffer + 4 * size_t(first), uint32_t(run));
               });
}

// pixelStep is both the element stride between pixels and the divisor that turns an offset into an
// anchor. Three channels are computed whatever the step.
void interpolationPassSixTapBorderRow8uC3(const uint8_t* src, int32_t pixelStep, const int32_t* colOffsets,
                                          const float* colWeights, float* buffer, int32_t count,
                                          int32_t pixelsLeft, int32_t srcWidth)
{
    walkPhases(src, pixelStep, 3, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth, true,
               [&](int32_t first, int32_t run) {
                   interpolationPassSixTapRow8uC3(src, uint32_t(pixelStep), colOffsets + first,
                                                  colWeights + 6 * size_t(first), buffer + 3 * size_t(first),
                                                  uint32_t(run));
               });
}

void interpolationPassSixTapBorderRow8uC1(const uint8_t* src, const int32_t* colOffsets,
                                          const float* colWeights, float* buffer, int32_t count,
                                          int32_t pixelsLeft, int32_t srcWidth)
{
    walkPhases(src, 1, 1, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth, true,
               [&](int32_t first, int32_t run) {
                   // Each record is 24 bytes, a multiple of 8, and the slice keeps every record at
                   // its own address. The 8-byte alignment and the 16-byte placement that select
                   // the one-channel sum order are therefore the same as for the whole array.
                   interpolationPassSixTapRow8uC1(src, colOffsets + first, colWeights + 6 * size_t(first),
                                                  buffer + first, uint32_t(run));
               });
}

// Plain entry points hand the whole row to plainPass, so border and middle positions both use the
// scalar sums defined here.
void interpolationPassSixTapBorderRow8uC4Plain(const uint8_t* src, const int32_t* colOffsets,
                                               const float* colWeights, float* buffer, int32_t count,
                                               int32_t pixelsLeft, int32_t srcWidth)
{
    plainPass(src, 4, 4, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth);
}

void interpolationPassSixTapBorderRow8uC3Plain(const uint8_t* src, int32_t pixelStep,
                                               const int32_t* colOffsets, const float* colWeights,
                                               float* buffer, int32_t count, int32_t pixelsLeft,
                                               int32_t srcWidth)
{
    plainPass(src, pixelStep, 3, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth);
}

void interpolationPassSixTapBorderRow8uC1Plain(const uint8_t* src, const int32_t* colOffsets,
                                               const float* colWeights, float* buffer, int32_t count,
                                               int32_t pixelsLeft, int32_t srcWidth)
{
    plainPass(src, 1, 1, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth);
}

// Same structure as the 8u group, with 16-bit samples widened to float before weighting.
void interpolationPassSixTapBorderRow16uC4(const uint16_t* src, const int32_t* colOffsets,
                                           const float* colWeights, float* buffer, int32_t count,
                                           int32_t pixelsLeft, int32_t srcWidth)
{
    walkPhases(src, 4, 4, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth, true,
               [&](int32_t first, int32_t run) {
                   interpolationPassSixTapRow16uC4(src, colOffsets + first, colWeights + 6 * size_t(first),
                                                   buffer + 4 * size_t(first), uint32_t(run));
               });
}

void interpolationPassSixTapBorderRow16uC3(const uint16_t* src, int32_t pixelStep, const int32_t* colOffsets,
                                           const float* colWeights, float* buffer, int32_t count,
                                           int32_t pixelsLeft, int32_t srcWidth)
{
    walkPhases(src, pixelStep, 3, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth, true,
               [&](int32_t first, int32_t run) {
                   // The step is passed on unchanged as uint32_t, matching the divisor used for
                   // this pass's border positions.
                   interpolationPassSixTapRow16uC3(src, uint32_t(pixelStep), colOffsets + first,
                                                   colWeights + 6 * size_t(first), buffer + 3 * size_t(first),
                                                   uint32_t(run));
               });
}

void interpolationPassSixTapBorderRow16uC1(const uint16_t* src, const int32_t* colOffsets,
                                           const float* colWeights, float* buffer, int32_t count,
                                           int32_t pixelsLeft, int32_t srcWidth)
{
    walkPhases(src, 1, 1, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth, true,
               [&](int32_t first, int32_t run) {
                   interpolationPassSixTapRow16uC1(src, colOffsets + first, colWeights + 6 * size_t(first),
                                                   buffer + first, uint32_t(run));
               });
}

// Uses kPlainOrder at the edges and t0 to t5 in the middle, like the 8u Plain passes.
void interpolationPassSixTapBorderRow16uC4Plain(const uint16_t* src, const int32_t* colOffsets,
                                                const float* colWeights, float* buffer, int32_t count,
                                                int32_t pixelsLeft, int32_t srcWidth)
{
    plainPass(src, 4, 4, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth);
}

void interpolationPassSixTapBorderRow16uC3Plain(const uint16_t* src, int32_t pixelStep,
                                                const int32_t* colOffsets, const float* colWeights,
                                                float* buffer, int32_t count, int32_t pixelsLeft,
                                                int32_t srcWidth)
{
    plainPass(src, pixelStep, 3, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth);
}

void interpolationPassSixTapBorderRow16uC1Plain(const uint16_t* src, const int32_t* colOffsets,
                                                const float* colWeights, float* buffer, int32_t count,
                                                int32_t pixelsLeft, int32_t srcWidth)
{
    plainPass(src, 1, 1, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth);
}

// The 32f group follows the same phase walk. The samples go through float() like the integer
// types.
void interpolationPassSixTapBorderRow32fC4(const float* src, const int32_t* colOffsets,
                                           const float* colWeights, float* buffer, int32_t count,
                                           int32_t pixelsLeft, int32_t srcWidth)
{
    walkPhases(src, 4, 4, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth, true,
               [&](int32_t first, int32_t run) {
                   interpolationPassSixTapRow32fC4(src, colOffsets + first, colWeights + 6 * size_t(first),
                                                   buffer + 4 * size_t(first), uint32_t(run));
               });
}

void interpolationPassSixTapBorderRow32fC3(const float* src, int32_t pixelStep, const int32_t* colOffsets,
                                           const float* colWeights, float* buffer, int32_t count,
                                           int32_t pixelsLeft, int32_t srcWidth)
{
    walkPhases(src, pixelStep, 3, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth, true,
               [&](int32_t first, int32_t run) {
                   interpolationPassSixTapRow32fC3(src, uint32_t(pixelStep), colOffsets + first,
                                                   colWeights + 6 * size_t(first), buffer + 3 * size_t(first),
                                                   uint32_t(run));
               });
}

void interpolationPassSixTapBorderRow32fC1(const float* src, const int32_t* colOffsets,
                                           const float* colWeights, float* buffer, int32_t count,
                                           int32_t pixelsLeft, int32_t srcWidth)
{
    // As in the 8u and 16u one-channel passes, each record in the slice keeps its own address, so
    // the vector pass sees unchanged alignment.
    walkPhases(src, 1, 1, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth, true,
               [&](int32_t first, int32_t run) {
                   interpolationPassSixTapRow32fC1(src, colOffsets + first, colWeights + 6 * size_t(first),
                                                   buffer + first, uint32_t(run));
               });
}

void interpolationPassSixTapBorderRow32fC4Plain(const float* src, const int32_t* colOffsets,
                                                const float* colWeights, float* buffer, int32_t count,
                                                int32_t pixelsLeft, int32_t srcWidth)
{
    plainPass(src, 4, 4, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth);
}

// Three channels at any pixelStep, read with the same stride the offsets are divided by.
void interpolationPassSixTapBorderRow32fC3Plain(const float* src, int32_t pixelStep,
                                                const int32_t* colOffsets, const float* colWeights,
                                                float* buffer, int32_t count, int32_t pixelsLeft,
                                                int32_t srcWidth)
{
    plainPass(src, pixelStep, 3, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth);
}

void interpolationPassSixTapBorderRow32fC1Plain(const float* src, const int32_t* colOffsets,
                                                const float* colWeights, float* buffer, int32_t count,
                                                int32_t pixelsLeft, int32_t srcWidth)
{
    // Pixel step and channel count are both 1, so each column offset is the anchor pixel index
    // itself.
    plainPass(src, 1, 1, colOffsets, colWeights, buffer, count, pixelsLeft, srcWidth);
}

} // namespace Primitives
