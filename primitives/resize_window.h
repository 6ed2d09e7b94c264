#pragma once

// The destination-row walk shared by the interpolating resize kernels. A
// kernel keeps a window of N source rows, each interpolated horizontally into
// one of N caller-owned buffers, and writes every destination row from the
// window by a column pass. The window of anchor a is the rows at
// a + (kTopTap + r) * srcStep, r = 0 to N - 1, top first.
//
// Before the first destination row (and before dstHeight is looked at, so
// rowOffsets[0] and the rows of its window must be valid even when no
// destination row is written), rows 0 to N - 2 of the window of rowOffsets[0]
// go into buffers 1 to N - 1; buffer 0 is free. (The kernels do not walk at
// all for a width of 0 or below.) `last` starts one element before
// rowOffsets[0] for a positive srcStep and one after it otherwise, so the
// first destination row moves the window by one row. The window moves when
// the anchor lies beyond `last` in the walking direction (greater for a
// positive step, smaller for a zero or negative one); then the buffers turn
// as a ring, the new bottom row is interpolated into the buffer that held the
// old top row, and one more row upwards for each further row the anchor moved
// (the method's comparison decides how far that is), all N rows when it moved
// N rows or more. Rows that stay in the window keep their buffers: only
// pointers change places. An anchor that moves backwards is not noticed.

#include <cstddef>
#include <cstdint>

namespace Primitives {
namespace ResizeWindow {

// The linear method's comparison: the anchor moved k rows or more when it
// lies strictly beyond last + (k - 1) steps.
struct BeyondPreviousRow
{
    static bool movedBy(ptrdiff_t anchor, ptrdiff_t last, int rows, ptrdiff_t step)
    {
        const ptrdiff_t edge = last + (rows - 1) * step;
        return step > 0 ? anchor > edge : anchor < edge;
    }
};

// The cubic methods' comparison: the anchor moved k rows or more when it
// has reached last + k steps.
struct ReachesRow
{
    static bool movedBy(ptrdiff_t anchor, ptrdiff_t last, int rows, ptrdiff_t step)
    {
        const ptrdiff_t edge = last + rows * step;
        return step > 0 ? anchor >= edge : anchor <= edge;
    }
};

// interpolateRow(offset, buffer) fills `buffer` from the source row at
// `offset` elements from the source; writeRow(i, window) writes destination
// row i from the N buffers of `window`, top first.
template <int N, int TopTap, typename Moved, typename Buffer, typename RowPass, typename ColumnPass>
void walk(int srcStep, int dstHeight, const int32_t* rowOffsets, Buffer* const (&buffers)[N],
          RowPass&& interpolateRow, ColumnPass&& writeRow)
{
    static_assert(N >= 2, "a window of two rows or more");
    const ptrdiff_t step = srcStep;
    Buffer* ring[N];
    for (int r = 0; r < N; ++r)
        ring[r] = buffers[r];
    const ptrdiff_t first = rowOffsets[0];
    for (int r = 1; r < N; ++r)
        interpolateRow(first + (TopTap + r - 1) * step, ring[r]);
    ptrdiff_t last = step > 0 ? first - 1 : first + 1;
    for (int i = 0; i < dstHeight; ++i) {
        const ptrdiff_t anchor = rowOffsets[i];
        if (step > 0 ? anchor > last : anchor < last) {
            int moved = 1;
            while (moved < N && Moved::movedBy(anchor, last, moved + 1, step))
                ++moved;
            // Rows r < N - moved were rows r + moved of the old window; a
            // move of the whole window turns the ring by one like any other.
            const int turn = moved == N ? 1 : moved;
            Buffer* turned[N];
            for (int r = 0; r < N; ++r)
                turned[r] = ring[(r + turn) % N];
            for (int r = 0; r < N; ++r)
                ring[r] = turned[r];
            for (int r = N - 1; r >= N - moved; --r)
                interpolateRow(anchor + (TopTap + r) * step, ring[r]);
            last = anchor;
        }
        writeRow(i, static_cast<Buffer* const*>(ring));
    }
}

} // namespace ResizeWindow
} // namespace Primitives
