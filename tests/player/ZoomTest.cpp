/*
 * Tests CVideoDisplay's static zoom helpers on their own. ZoomStep turns a window width and a
 * fractional step into a pixel step. ApplyZoom edits four margins for zoom in, out, move and
 * reset, and reports whether it accepted the command. The move cases also check that a move never
 * changes the left+right or top+bottom sums.
 */
#include <gtest/gtest.h>

#include "CVideoDisplay.h"

namespace {

using Margins = CVideoDisplay::ZoomMargins;

TEST(Zoom, StepIsAFractionOfHalfTheWindowWidth) {
    // The step is half the width times the fraction, truncated: 800 and 801 both give 40. A zero
    // width, a negative fraction or NaN gives 0.
    EXPECT_EQ(CVideoDisplay::ZoomStep(800, 0.1f), 40);
    EXPECT_EQ(CVideoDisplay::ZoomStep(801, 0.1f), 40);
    EXPECT_EQ(CVideoDisplay::ZoomStep(0, 0.1f), 0);
    EXPECT_EQ(CVideoDisplay::ZoomStep(800, -1.0f), 0);
    EXPECT_EQ(CVideoDisplay::ZoomStep(800, std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(Zoom, InThenOutReturnsToNothing) {
    Margins m;
    // ZOOM_IN adds the step to each of the four margins, which are ordered left, top, right,
    // bottom.
    ASSERT_TRUE(CVideoDisplay::ApplyZoom(m, ORV_PLAYER_ZOOM_IN, 40, nullptr, nullptr));
    EXPECT_EQ(m, (Margins{40, 40, 40, 40}));
    ASSERT_TRUE(CVideoDisplay::ApplyZoom(m, ORV_PLAYER_ZOOM_OUT, 40, nullptr, nullptr));
    EXPECT_EQ(m, Margins{});
    // Zooming out past nothing stays at nothing.
    ASSERT_TRUE(CVideoDisplay::ApplyZoom(m, ORV_PLAYER_ZOOM_OUT, 40, nullptr, nullptr));
    EXPECT_EQ(m, Margins{});
}

TEST(Zoom, OutMovesTheNegativePartToTheOtherSide) {
    Margins m{10, 50, 90, 20};
    ASSERT_TRUE(CVideoDisplay::ApplyZoom(m, ORV_PLAYER_ZOOM_OUT, 30, nullptr, nullptr));
    // Horizontal: L = -20 -> 0 and R = 60 - 20 = 40. Vertical: B = -10 -> 0 and T = 20 - 10 = 10.
    EXPECT_EQ(m, (Margins{0, 10, 40, 0}));
}

TEST(Zoom, MoveShiftsWithinTheMargins) {
    // A move shifts margin from one side to the opposite side by the pointer's travel, capped by
    // the margin it takes from. 10 px right with a left margin of 40 gives 30 and 50. 50 px right
    // with no left margin changes nothing yet still succeeds. Only no zoom or no movement is
    // refused.
    struct Case {
        const char* name;
        Margins start;
        POINT from, to;
        bool ok;
        Margins end;
    } cases[] = {
        {"right_with_left_margin", {40, 40, 40, 40}, {100, 100}, {110, 100}, true, {30, 40, 50, 40}},
        {"right_without_left_margin", {0, 40, 80, 40}, {100, 100}, {150, 100}, true, {0, 40, 80, 40}},
        {"left_past_the_right_margin", {40, 40, 40, 40}, {100, 100}, {50, 100}, true, {80, 40, 0, 40}},
        {"down_past_the_top_margin", {40, 40, 40, 40}, {0, 0}, {0, 100}, true, {40, 0, 40, 80}},
        {"no_zoom", {0, 0, 0, 0}, {0, 0}, {10, 10}, false, {0, 0, 0, 0}},
        {"no_movement", {40, 40, 40, 40}, {5, 5}, {5, 5}, false, {40, 40, 40, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Margins m = c.start;
        EXPECT_EQ(CVideoDisplay::ApplyZoom(m, ORV_PLAYER_ZOOM_MOVE, 40, &c.from, &c.to), c.ok);
        EXPECT_EQ(m, c.end);
        // A move only trades margin between opposite sides, so each axis keeps its sum.
        EXPECT_EQ(m.left + m.right, c.start.left + c.start.right);
        EXPECT_EQ(m.top + m.bottom, c.start.top + c.start.bottom);
    }
}

TEST(Zoom, ResetAndUnknownCommands) {
    Margins m{1, 2, 3, 4};
    POINT p{0, 0};
    // Command number 4 is refused, as is ZOOM_MOVE without its from point, and neither touches the
    // margins.
    EXPECT_FALSE(CVideoDisplay::ApplyZoom(m, 4, 40, &p, &p));
    EXPECT_FALSE(CVideoDisplay::ApplyZoom(m, ORV_PLAYER_ZOOM_MOVE, 40, nullptr, &p));
    EXPECT_EQ(m, (Margins{1, 2, 3, 4}));
    // RESET clears all four margins with null points.
    EXPECT_TRUE(CVideoDisplay::ApplyZoom(m, ORV_PLAYER_ZOOM_RESET, 40, nullptr, nullptr));
    EXPECT_EQ(m, Margins{});
}

}  // namespace
