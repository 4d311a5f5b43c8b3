#pragma once
// The arithmetic of the 24-hour time line as pure functions: the visible
// area, the heights of the rows, the strip (the whole day at the current
// zoom, wider than the area when zoomed), times and x positions, the zoom
// ladder with re-centring, scrolls and the ruler's steps. Horizontal edges
// are 64-bit: at zoom 40 a second times the strip width passes 2^31.
// Rectangles follow the left/top inclusive, right/bottom exclusive rule.
#include <QRect>
#include <cstdint>

constexpr int64_t kDaySeconds = 86400;
constexpr int kZoomMax = 40;
// The ruler's band above the current row and the two heights the rows
// start with.
constexpr int kRulerHeight = 16;
constexpr int kRowHeightMax = 26;

// Horizontal extent [left, right) of the strip or the area.
struct TimeSpan64 {
    int64_t left = 0;
    int64_t right = 0;
    int64_t Width() const { return right - left; }
    bool operator==(const TimeSpan64&) const = default;
};

// The client rectangle shrunk by one pixel on each side, its width then cut
// to a multiple of 48 (one step per half hour), the cut split over both
// sides.
QRect TimeLineArea(const QRect& client);

// Heights of the thin rows and of the current row's bar for n rows in an
// area of height h; thin 0: only the current row is drawn.
struct TimeLineRowHeights {
    int nThin = 0;
    int nBar = 0;
    bool operator==(const TimeLineRowHeights&) const = default;
};
TimeLineRowHeights RowHeights(int nRows, int nHeight);
// The padding above (and below) the rows that centres them vertically.
int RowsPad(int nRows, int nHeight, const TimeLineRowHeights& rows);

// x of a second of the day on the strip (truncated toward zero) and the
// second at an x (0 for a strip without width).
int64_t TimeToX(const TimeSpan64& strip, int64_t second);
int64_t TimeAtX(const TimeSpan64& strip, int64_t x);

// The strip keeps its width and covers the area: its right edge moved up to
// the area's, then its left edge down to the area's.
TimeSpan64 ClampStrip(TimeSpan64 strip, const TimeSpan64& area);
// The strip resized to the zoom's width round its centre, then clamped;
// zoom 1 gives the area.
TimeSpan64 StripAtZoom(const TimeSpan64& strip, const TimeSpan64& area, int nZoom);
// A second outside the area's inner part brought to 10 px right of its left
// edge, then clamped.
TimeSpan64 EnsureVisible(const TimeSpan64& strip, const TimeSpan64& area, int64_t second);
// The zoom ladder: 1, 2, 3, 4, 5, 7, 9, 11, 14, 17, 21, 26, 32, 39, 40 up;
// 40, 31, 24, 19, 15, 11, 8, 6, 4, 3, 2, 1 down; the same zoom at the ends.
int ZoomInStep(int nZoom);
int ZoomOutStep(int nZoom);
// The strip at a new zoom with second t at x (x -1: the area's centre),
// clamped; zoom 1 gives the area.
TimeSpan64 RecentredStrip(const TimeSpan64& area, int nZoom, int64_t t, int64_t x);
// The strip moved by dx pixels (positive: earlier times come into view),
// clamped.
TimeSpan64 MovedStrip(const TimeSpan64& strip, const TimeSpan64& area, int64_t dx);
TimeSpan64 StripAtStart(const TimeSpan64& strip, const TimeSpan64& area);
TimeSpan64 StripAtEnd(const TimeSpan64& strip, const TimeSpan64& area);

// The ruler for g pixels per half hour: hour labels every nHourStep hours,
// ticks and labels of 5 minutes and half hours above 50 px, minute ticks and
// 5-minute labels above 250 px.
struct RulerPlan {
    int nHourStep = 1;
    bool bFiveMinuteTicks = false;
    bool bHalfHourLabels = false;
    bool bMinuteTicks = false;
    bool bFiveMinuteLabels = false;
};
RulerPlan PlanRuler(int64_t nHalfHour);
// Whether the hour label at half-hour index i (even, 0..48) is drawn.
bool HourLabelShown(int i, const RulerPlan& plan);
