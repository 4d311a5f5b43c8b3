// The eight split layouts as a pure function of the grid's size, and the
// rules of the bars (bands, full-screen timing, activity throttle, zoom
// drag) as pure functions over a fake tick.
#include <gtest/gtest.h>

#include "BarRules.h"
#include "SplitLayout.h"

namespace {

QRect Grown(const SplitCell& cell) { return cell.Rect().adjusted(-1, -1, 1, 1); }

TEST(SplitLayoutTest, SixPanesOf800x600) {
    const SplitLayoutTable table = ComputeSplitLayouts(800, 600);
    const SplitLayout& six = table[2];
    const SplitCell expected[] = {{1, 1, 1, 531, 399},     {1, 533, 1, 799, 199},   {1, 533, 201, 799, 399},
                                  {1, 1, 401, 265, 599},   {1, 267, 401, 531, 599}, {1, 533, 401, 799, 599}};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(six[i], expected[i]) << "pane " << i;
    for (int i = 6; i < kGridPaneCount; ++i) EXPECT_EQ(six[i], SplitCell{}) << "pane " << i << " unused";
}

TEST(SplitLayoutTest, SevenPanesStopAtWholeQuarters) {
    const SplitLayoutTable table = ComputeSplitLayouts(803, 600);
    for (int layout = 0; layout < kLayoutCount; ++layout) {
        int right = 0;
        for (const SplitCell& cell : table[layout])
            if (cell.bShown) right = std::max(right, cell.right);
        EXPECT_EQ(right, layout == 4 ? 799 : 802) << "layout " << layout;
    }
    for (int pane : {1, 4, 6}) EXPECT_EQ(table[4][pane].right, 799) << "pane " << pane;
}

// Grown back by the band, the cells of a layout tile the grid (layout 4:
// the grid up to its whole quarters) without overlapping; shrunk, they lie
// inside it.
TEST(SplitLayoutTest, EveryLayoutTilesItsGrid) {
    const QSize sizes[] = {{800, 600}, {803, 607}, {97, 61}};
    for (const QSize& size : sizes) {
        const SplitLayoutTable table = ComputeSplitLayouts(size.width(), size.height());
        for (int layout = 0; layout < kLayoutCount; ++layout) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " layout " << layout);
            const QRect grid = layout == 4 ? QRect(0, 0, size.width() / 4 * 4, size.height() / 4 * 4)
                                           : QRect(QPoint(0, 0), size);
            long area = 0;
            int shown = 0;
            for (int i = 0; i < kGridPaneCount; ++i) {
                const SplitCell& a = table[layout][i];
                if (!a.bShown) continue;
                ++shown;
                EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(a.Rect())) << "pane " << i;
                EXPECT_TRUE(grid.contains(Grown(a))) << "pane " << i;
                area += static_cast<long>(Grown(a).width()) * Grown(a).height();
                for (int j = i + 1; j < kGridPaneCount; ++j) {
                    if (!table[layout][j].bShown) continue;
                    EXPECT_FALSE(Grown(a).intersects(Grown(table[layout][j]))) << "panes " << i << ", " << j;
                }
            }
            EXPECT_EQ(shown, kLayoutPanes[layout]);
            EXPECT_EQ(area, static_cast<long>(grid.width()) * grid.height()) << "covered";
        }
    }
}

TEST(SplitLayoutTest, ThirteenPanesHaveTheCentreBlock) {
    const SplitLayoutTable table = ComputeSplitLayouts(800, 600);
    const SplitLayout& thirteen = table[6];
    EXPECT_EQ(thirteen[6], (SplitCell{1, 201, 151, 599, 449}));
    EXPECT_EQ(MaximisedPaneRect(800, 600), QRect(1, 1, 798, 598));
}

TEST(BarRulesTest, ControlsHideAndReturnOverAFakeTick) {
    const struct {
        uint64_t now, since;
        bool overBands, hide, back;
    } cases[] = {
        {1000, 1000, false, false, false},   // just switched
        {3000, 1000, false, false, true},    // exactly the period: not yet hidden, but back
        {3001, 1000, false, true, true},
        {3001, 1000, true, false, true},     // the pointer rests on the bands
        {500, 1000, false, false, false},    // a tick before the switch
        {1ull << 40, 1000, false, true, true},  // far past 32 bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ControlsHideDue(c.now, c.since, c.overBands, kControlsHideMs), c.hide) << c.now << " " << c.since;
        EXPECT_EQ(ControlsReturnDue(c.now, c.since, kControlsHideMs), c.back) << c.now << " " << c.since;
    }
}

TEST(BarRulesTest, ActivityThrottle) {
    const struct {
        uint64_t now, last;
        QPoint pt, lastPt;
        bool due;
    } cases[] = {
        {1201, 1000, {11, 0}, {0, 0}, true},
        {1200, 1000, {11, 0}, {0, 0}, false},   // 200 ms is not more than 200
        {1201, 1000, {10, 10}, {0, 0}, false},  // 10 px is not more than 10
        {1201, 1000, {0, -11}, {0, 0}, true},
        {800, 1000, {50, 50}, {0, 0}, false},   // the difference either way
        {799, 1000, {50, 50}, {0, 0}, true},
        {201, 0, {11, 11}, {0, 0}, true},       // the first report
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActivityReportDue(c.now, c.last, c.pt, c.lastPt, kActivityReportMs), c.due)
            << c.now << " " << c.last << " (" << c.pt.x() << "," << c.pt.y() << ")";
}

TEST(BarRulesTest, ZoomDragAndClamp) {
    EXPECT_FALSE(ZoomDragDue({100, 100}, {105, 95}));
    EXPECT_TRUE(ZoomDragDue({100, 100}, {106, 100}));
    EXPECT_TRUE(ZoomDragDue({100, 100}, {100, 94}));
    const QRect pane(0, 0, 200, 100);
    EXPECT_EQ(ClampToRect({-5, 50}, pane), QPoint(0, 50));
    EXPECT_EQ(ClampToRect({250, 150}, pane), QPoint(199, 99));
}

TEST(BarRulesTest, BandsAndGrid) {
    const QRect bar(0, 0, 800, 600);
    EXPECT_EQ(BarGridRect(bar), QRect(1, 32, 798, 518));
    EXPECT_TRUE(InCaptionBand(bar, {400, 30}));
    EXPECT_FALSE(InCaptionBand(bar, {400, 31}));
    EXPECT_TRUE(InBarBands(bar, {400, 551}));
    EXPECT_FALSE(InBarBands(bar, {400, 550}));
    EXPECT_FALSE(InBarBands(bar, {400, 300}));
}

}  // namespace
