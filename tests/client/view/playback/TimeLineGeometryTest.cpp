// The time line's arithmetic: area, row heights, time and x, the zoom
// ladder with re-centring, the ruler's steps.
#include <gtest/gtest.h>

#include <vector>

#include "playback/TimeLineGeometry.h"

TEST(TimeLineGeometry, AreaIsAWholeNumberOfHalfHoursSplitOverBothSides) {
    // 800 wide: 798 inside, 798 % 48 = 30 split 15 / 15.
    EXPECT_EQ(TimeLineArea(QRect(0, 0, 800, 100)), QRect(16, 1, 768, 98));
    // 722 wide: 720 inside, already whole.
    EXPECT_EQ(TimeLineArea(QRect(0, 0, 722, 100)), QRect(1, 1, 720, 98));
    // An odd remainder gives the extra pixel to the right side.
    EXPECT_EQ(TimeLineArea(QRect(0, 0, 100, 50)), QRect(2, 1, 96, 48));
}

TEST(TimeLineGeometry, RowHeightsForRowsAndHeight) {
    struct Case {
        int n, h;
        TimeLineRowHeights rows;
    };
    const std::vector<Case> cases = {
        {1, 100, {0, 83}},    // one row: only the current one
        {4, 200, {26, 105}},  // room to spare: thin rows of 26, the bar takes the rest
        {4, 100, {19, 26}},   // (100 - 43) / 3
        {16, 110, {4, 26}},   // 67 / 15 = 4: still drawn
        {16, 100, {0, 83}},   // 57 / 15 = 3: too thin, only the current row
    };
    for (const Case& c : cases) EXPECT_EQ(RowHeights(c.n, c.h), c.rows) << c.n << " rows in " << c.h;
    // Centring: what the rows leave is split above and below.
    EXPECT_EQ(RowsPad(4, 200, RowHeights(4, 200)), 0);
    EXPECT_EQ(RowsPad(4, 100, RowHeights(4, 100)), (100 - 3 * 19 - 26 - 17) / 2);
}

TEST(TimeLineGeometry, TimeAndXBothWaysIn64Bits) {
    const TimeSpan64 strip{10, 10 + 720};
    EXPECT_EQ(TimeToX(strip, 0), 10);
    EXPECT_EQ(TimeToX(strip, 43200), 370);
    EXPECT_EQ(TimeToX(strip, 86400), 730);
    EXPECT_EQ(TimeAtX(strip, 370), 43200);
    EXPECT_EQ(TimeAtX(strip, 11), 120);
    EXPECT_EQ(TimeAtX(TimeSpan64{5, 5}, 7), 0);
    // Zoom 40 on a wide area: second x width passes 2^31.
    const TimeSpan64 wide{0, 1920 * 40};
    EXPECT_EQ(TimeToX(wide, 86399), int64_t{86399} * 76800 / 86400);
    EXPECT_EQ(TimeAtX(wide, 76799), int64_t{76799} * 86400 / 76800);
}

TEST(TimeLineGeometry, ZoomLadderBothWays) {
    std::vector<int> up{1};
    while (up.back() != ZoomInStep(up.back())) up.push_back(ZoomInStep(up.back()));
    EXPECT_EQ(up, (std::vector<int>{1, 2, 3, 4, 5, 7, 9, 11, 14, 17, 21, 26, 32, 39, 40}));
    std::vector<int> down{40};
    while (down.back() != ZoomOutStep(down.back())) down.push_back(ZoomOutStep(down.back()));
    EXPECT_EQ(down, (std::vector<int>{40, 31, 24, 19, 15, 11, 8, 6, 4, 3, 2, 1}));
}

TEST(TimeLineGeometry, RecentringKeepsTheTimeUnderXAndNeverLeavesAGap) {
    const TimeSpan64 area{7, 7 + 960};
    TimeSpan64 strip = area;
    int zoom = 1;
    for (int x : {7, 100, 487, 700, 966}) {
        strip = area;
        zoom = 1;
        // In all the way at x, then out all the way.
        for (int step = 0; step < 30; ++step) {
            const int64_t t = TimeAtX(strip, x);
            const int next = step < 15 ? ZoomInStep(zoom) : ZoomOutStep(zoom);
            if (next == zoom) continue;
            zoom = next;
            strip = RecentredStrip(area, zoom, t, x);
            EXPECT_LE(strip.left, area.left) << "gap on the left at zoom " << zoom;
            EXPECT_GE(strip.right, area.right) << "gap on the right at zoom " << zoom;
            EXPECT_EQ(strip.Width(), zoom == 1 ? area.Width() : area.Width() * zoom);
            // Unless the strip met an edge of the area, t stays under x.
            if (strip.left < area.left && strip.right > area.right) {
                EXPECT_LE(std::abs(TimeToX(strip, t) - x), 1) << "zoom " << zoom << " x " << x;
            }
        }
        EXPECT_EQ(zoom, 1);
        EXPECT_EQ(strip, area);
    }
    // x -1 is the centre.
    const TimeSpan64 centred = RecentredStrip(area, 2, 43200, -1);
    EXPECT_EQ(TimeToX(centred, 43200), (area.left + area.right) / 2);
}

TEST(TimeLineGeometry, ClampScrollsAndEnsureVisible) {
    const TimeSpan64 area{0, 480};
    const TimeSpan64 strip{-300, -300 + 960};
    EXPECT_EQ(MovedStrip(strip, area, 1000), (TimeSpan64{0, 960}));
    EXPECT_EQ(MovedStrip(strip, area, -1000), (TimeSpan64{-480, 480}));
    EXPECT_EQ(StripAtStart(strip, area), (TimeSpan64{0, 960}));
    EXPECT_EQ(StripAtEnd(strip, area), (TimeSpan64{-480, 480}));
    // A second outside the area lands 10 px right of its left edge.
    const TimeSpan64 seen = EnsureVisible(strip, area, 80000);
    EXPECT_EQ(TimeToX(seen, 80000) >= area.left && TimeToX(seen, 80000) < area.right, true);
    const TimeSpan64 early = EnsureVisible(TimeSpan64{-480, 480}, area, 3600);
    EXPECT_EQ(TimeToX(early, 3600), 10);
    // Inside: unchanged.
    EXPECT_EQ(EnsureVisible(strip, area, 43200), strip);
}

TEST(TimeLineGeometry, RulerStepsAt722PixelsAndAtZoom) {
    // 722 wide: 720 inside, 15 px per half hour.
    const int64_t g = TimeLineArea(QRect(0, 0, 722, 60)).width() / 48;
    ASSERT_EQ(g, 15);
    const RulerPlan plan = PlanRuler(g);
    EXPECT_EQ(plan.nHourStep, 2);
    EXPECT_FALSE(plan.bFiveMinuteTicks);
    EXPECT_FALSE(plan.bMinuteTicks);
    std::vector<int> hours;
    for (int i = 0; i <= 48; i += 2)
        if (HourLabelShown(i, plan)) hours.push_back(i / 2);
    EXPECT_EQ(hours, (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24}));
    // 5-minute ticks and half-hour labels only above 50 px, minute ticks and
    // 5-minute labels only above 250.
    EXPECT_FALSE(PlanRuler(50).bFiveMinuteTicks);
    EXPECT_TRUE(PlanRuler(51).bFiveMinuteTicks);
    EXPECT_TRUE(PlanRuler(51).bHalfHourLabels);
    EXPECT_FALSE(PlanRuler(250).bMinuteTicks);
    EXPECT_TRUE(PlanRuler(251).bMinuteTicks);
    EXPECT_TRUE(PlanRuler(251).bFiveMinuteLabels);
    EXPECT_EQ(PlanRuler(21).nHourStep, 1);
    EXPECT_EQ(PlanRuler(5).nHourStep, 5);
}
