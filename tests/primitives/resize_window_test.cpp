/*
 * Drives ResizeWindow::walk with passes that only record, for a two-row window and for a four-row
 * window whose top tap is one row above the anchor. record gives each of the N buffers a distinct
 * address. It logs each row pass as a source offset and buffer number, and at each column pass
 * maps the window's buffers back to the offsets they last received. The tests compare these logs
 * with hand-traced sequences, check that every window holds consecutive rows, and check that a
 * long walk interpolates no row twice.
 */
#include "primitives/resize_window.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Primitives;

namespace {

// What a walk did, seen through passes that only record: each row pass as
// (source offset, buffer number), each column pass as the source offsets the
// window's buffers held, top first.
struct Recording
{
    // Row passes in call order: source offset and the index of the buffer written.
    std::vector<std::pair<long, int>> interpolated;
    // For each destination row, the offset each window slot holds, top first; -999 marks a buffer
    // that was never filled.
    std::vector<std::vector<long>> windows;
};

template <int N, int TopTap, typename Moved>
Recording record(int srcStep, const std::vector<int32_t>& anchors, int dstHeight)
{
    // The ints only give each buffer its own address; no pass writes to them.
    int storage[N] = {};
    int* buffers[N];
    for (int r = 0; r < N; ++r)
        buffers[r] = &storage[r];
    // walk takes the buffers as a reference to an array of N constant pointers.
    int* const(&fixed)[N] = buffers;
    Recording rec;
    // Last offset written to each buffer; a column pass looks up its window here.
    std::map<const int*, long> holds;
    ResizeWindow::walk<N, TopTap, Moved>(
        srcStep, dstHeight, anchors.data(), fixed,
        [&](ptrdiff_t offset, int* buffer) {
            rec.interpolated.push_back({long(offset), int(buffer - storage)});
            holds[buffer] = long(offset);
        },
        [&](int i, int* const* window) {
            // Column passes must come once per destination row, in order from 0.
            EXPECT_EQ(int(rec.windows.size()), i);
            std::vector<long> rows;
            for (int r = 0; r < N; ++r)
                rows.push_back(holds.count(window[r]) ? holds[window[r]] : -999);
            rec.windows.push_back(rows);
        });
    return rec;
}

std::vector<long> offsetsOf(const Recording& rec)
{
    std::vector<long> offsets;
    for (const auto& p : rec.interpolated)
        offsets.push_back(p.first);
    return offsets;
}

std::vector<long> topsOf(const Recording& rec)
{
    std::vector<long> tops;
    for (const auto& w : rec.windows)
        tops.push_back(w.front());
    return tops;
}

struct WalkCase
{
    std::string name;
    int srcStep;
    std::vector<int32_t> anchors;
    int dstHeight;
    std::vector<long> interpolated; // source offsets, in the order interpolated
    std::vector<long> tops;         // the window's top row at each destination row
};

// Every window a column pass sees holds consecutive rows, one step apart, in
// distinct buffers.
template <int N> void expectWholeWindows(const Recording& rec, int srcStep, const std::string& name)
{
    // Example: step -10 with a window of 110, 100, 90, 80 passes, since each offset is the one
    // above it plus the step.
    for (const auto& w : rec.windows)
        for (int r = 1; r < N; ++r)
            EXPECT_EQ(w[size_t(r - 1)] + srcStep, w[size_t(r)]) << name;
}

TEST(ResizeWindow, TwoRowWindowInterpolatesEachRowOnceWhileItStays)
{
    // Traces with the top tap at the anchor: for reducing by 3, offset 0 goes into buffer 1 first
    // and 10 follows for the first row; the jump to anchor 30 then needs both rows, 40 before 30.
    // With step -10, the bottom row is anchor - 10, and the cases show anchors rising against that
    // step leave the window at 50.
    const std::vector<WalkCase> cases = {
        {"enlarging by 2", 10, {0, 0, 10, 10, 20, 20}, 6, {0, 10, 20, 30}, {0, 0, 10, 10, 20, 20}},
        {"reducing by 3: bottom row first, then the top",
         10,
         {0, 30, 60},
         3,
         {0, 10, 40, 30, 70, 60},
         {0, 30, 60}},
        {"repeated anchors and a jump", 10, {0, 0, 0, 10, 50}, 5, {0, 10, 20, 60, 50}, {0, 0, 0, 10, 50}},
        {"negative step", -10, {100, 100, 90, 60}, 4, {100, 90, 80, 50, 60}, {100, 100, 90, 60}},
        {"negative step, increasing anchors never move", -10, {50, 60, 70}, 3, {50, 40}, {50, 50, 50}},
        {"zero step", 0, {7, 7, 7}, 3, {7, 7, 7}, {7, 7, 7}},
        {"height 0 fills the second buffer only", 10, {40}, 0, {40}, {}},
        {"negative height too", 10, {40}, -3, {40}, {}},
    };
    for (const auto& c : cases) {
        const Recording rec =
            record<2, 0, ResizeWindow::BeyondPreviousRow>(c.srcStep, c.anchors, c.dstHeight);
        EXPECT_EQ(c.interpolated, offsetsOf(rec)) << c.name;
        EXPECT_EQ(c.tops, topsOf(rec)) << c.name;
        // Before the first row, only the second buffer is filled.
        ASSERT_FALSE(rec.interpolated.empty());
        EXPECT_EQ(1, rec.interpolated[0].second) << c.name;
        if (c.srcStep != 0)
            expectWholeWindows<2>(rec, c.srcStep, c.name);
    }
}

TEST(ResizeWindow, FourRowWindowKeepsRowsThatStayAndRefreshesOnJumps)
{
    // The window runs from anchor - step to anchor + 2 * step. Before any row, the first three
    // rows go to buffers 1 to 3. A move of two keeps two rows and adds 50, then 40. A jump of four
    // or more keeps nothing, so all four rows are redone, bottom first. Negative-step example:
    // anchor 70 gives a window from 80 down to 50, adding 50, then 60.
    const std::vector<WalkCase> cases = {
        {"enlarging by 2", 10, {10, 10, 20, 20}, 4, {0, 10, 20, 30, 40}, {0, 0, 10, 10}},
        {"move by two", 10, {10, 30}, 2, {0, 10, 20, 30, 50, 40}, {0, 20}},
        {"move by three", 10, {10, 40}, 2, {0, 10, 20, 30, 60, 50, 40}, {0, 30}},
        {"jump of exactly four", 10, {10, 50}, 2, {0, 10, 20, 30, 70, 60, 50, 40}, {0, 40}},
        {"jump of five", 10, {10, 60}, 2, {0, 10, 20, 30, 80, 70, 60, 50}, {0, 50}},
        {"negative step", -10, {100, 90, 70}, 3, {110, 100, 90, 80, 70, 50, 60}, {110, 100, 80}},
        {"zero step", 0, {5, 5}, 2, {5, 5, 5, 5, 5, 5, 5}, {5, 5}},
        {"height 0 fills buffers 1 to 3", 10, {20}, 0, {10, 20, 30}, {}},
    };
    for (const auto& c : cases) {
        const Recording rec = record<4, -1, ResizeWindow::ReachesRow>(c.srcStep, c.anchors, c.dstHeight);
        EXPECT_EQ(c.interpolated, offsetsOf(rec)) << c.name;
        EXPECT_EQ(c.tops, topsOf(rec)) << c.name;
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(r + 1, rec.interpolated[size_t(r)].second) << c.name;
        // The first move puts its bottom row into the free buffer 0.
        if (c.dstHeight > 0) {
            EXPECT_EQ(0, rec.interpolated[3].second) << c.name;
        }
        if (c.srcStep != 0)
            expectWholeWindows<4>(rec, c.srcStep, c.name);
    }
}

// A long walk with moves of every size: a row is interpolated again only
// after it has left the window.
TEST(ResizeWindow, NoRowIsInterpolatedTwiceWhileInTheWindow)
{
    // Moves between anchors are (i * 37 % 11) % 6 rows, 0 to 5, so some moves reuse part of the
    // four-row window and others leave it completely.
    std::vector<int32_t> anchors;
    int y = 1;
    for (int i = 0; i < 200; ++i) {
        anchors.push_back(y * 7);
        y += (i * 37 % 11) % 6;
    }
    // A step of 7 matches the anchor spacing, so each offset is one whole row and a repeated row
    // would show up as a second count.
    const Recording rec = record<4, -1, ResizeWindow::ReachesRow>(7, anchors, int(anchors.size()));
    expectWholeWindows<4>(rec, 7, "long walk");
    // Anchors never decrease, so a row that has left the window is never needed again and every
    // count must be 1.
    std::map<long, int> times;
    for (const auto& p : rec.interpolated)
        ++times[p.first];
    for (const auto& t : times)
        EXPECT_EQ(1, t.second) << "row offset " << t.first;
}

} // namespace
