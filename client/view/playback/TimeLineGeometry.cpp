/*
 * Pure arithmetic for the day time line. The area is cut from the client rectangle, and the rows
 * are sized and centred inside it. The strip (the whole day at the current zoom) is mapped to and
 * from x positions. Every zoom, recentre, scroll and visibility helper ends in ClampStrip, so
 * callers can pass any offset and still get a strip that covers the area. The ruler plan depends
 * only on the pixels per half hour.
 */
#include "TimeLineGeometry.h"

#include <algorithm>

QRect TimeLineArea(const QRect& client) {
    const QRect a = client.adjusted(1, 1, -1, -1);
    // Example: a client 500 wide gives a 498 wide, rem = 498 % 48 = 18, so the area is 480 wide
    // and starts 9 pixels further right. A negative width counts as 0.
    const int rem = std::max(a.width(), 0) % 48;
    return QRect(a.x() + rem / 2, a.y(), std::max(a.width(), 0) - rem, a.height());
}

TimeLineRowHeights RowHeights(int nRows, int nHeight) {
    // The ruler (16) and the bar's one-pixel reserve make up the 17; 43 is
    // that plus a full-height bar.
    if (nRows <= 1 || (nHeight - 43) / (nRows - 1) <= 3) return {0, nHeight - 17};
    if ((nHeight - 17) / nRows > kRowHeightMax)
        return {kRowHeightMax, nHeight - kRowHeightMax * (nRows - 1) - 17};
    return {(nHeight - 43) / (nRows - 1), kRowHeightMax};
}

int RowsPad(int nRows, int nHeight, const TimeLineRowHeights& rows) {
    const int nOthers = rows.nThin > 0 ? nRows - 1 : 0;
    // Thin rows count only when they are drawn. Half the leftover goes above the rows, so the same
    // pad sits below them; the pad is never negative.
    return std::max(0, (nHeight - nOthers * rows.nThin - rows.nBar - 17) / 2);
}

// Multiplying before dividing keeps sub-pixel precision. Example: for a strip 0..4800, second
// 43200 maps to 2400.
int64_t TimeToX(const TimeSpan64& strip, int64_t second) { return strip.left + second * strip.Width() / kDaySeconds; }

int64_t TimeAtX(const TimeSpan64& strip, int64_t x) {
    if (strip.Width() <= 0) return 0;
    // Division truncates toward zero, and the result is not limited to the day: an x left of the
    // strip gives a negative second.
    return (x - strip.left) * kDaySeconds / strip.Width();
}

TimeSpan64 ClampStrip(TimeSpan64 strip, const TimeSpan64& area) {
    const int64_t w = strip.Width();
    // The right test runs first. If a strip narrower than the area failed both tests, the later
    // left alignment would decide.
    if (strip.right < area.right) strip = {area.right - w, area.right};
    if (strip.left > area.left) strip = {area.left, area.left + w};
    return strip;
}

TimeSpan64 StripAtZoom(const TimeSpan64& strip, const TimeSpan64& area, int nZoom) {
    if (nZoom <= 1) return area;
    const int64_t w = area.Width() * nZoom;
    // Half the growth goes to each side, so the centre stays put up to rounding. Example: area
    // 0..480, strip equal to the area, zoom 2: w = 960, left = -240, and the clamp leaves
    // -240..720 unchanged.
    const int64_t left = strip.left - (w - strip.Width()) / 2;
    return ClampStrip({left, left + w}, area);
}

TimeSpan64 EnsureVisible(const TimeSpan64& strip, const TimeSpan64& area, int64_t second) {
    const int64_t x = TimeToX(strip, second);
    // The comparisons are strict, so a second exactly on an area edge counts as outside and is
    // moved.
    if (x > area.left && x < area.right) return ClampStrip(strip, area);
    // The shift puts x at area.left + 10. The clamp can stop short of that near either end of the
    // day.
    return MovedStrip(strip, area, area.left + 10 - x);
}

int ZoomInStep(int nZoom) {
    if (nZoom >= kZoomMax) return kZoomMax;
    // Each step grows by about a fifth plus one: 5 gives 7, 21 gives 26.
    return std::min(nZoom + nZoom / 5 + 1, kZoomMax);
}

int ZoomOutStep(int nZoom) {
    if (nZoom <= 1) return 1;
    // Example: 40 - 8 - 1 = 31.
    return std::max(nZoom - nZoom / 5 - 1, 1);
}

TimeSpan64 RecentredStrip(const TimeSpan64& area, int nZoom, int64_t t, int64_t x) {
    if (nZoom <= 1) return area;
    // A negative x selects the area's centre.
    if (x < 0) x = (area.left + area.right) / 2;
    const int64_t w = area.Width() * nZoom;
    // The strip is placed so that TimeToX(strip, t) equals x before the clamp.
    const int64_t left = x - t * w / kDaySeconds;
    return ClampStrip({left, left + w}, area);
}

TimeSpan64 MovedStrip(const TimeSpan64& strip, const TimeSpan64& area, int64_t dx) {
    return ClampStrip({strip.left + dx, strip.right + dx}, area);
}

TimeSpan64 StripAtStart(const TimeSpan64& strip, const TimeSpan64& area) {
    return {area.left, area.left + strip.Width()};
}

TimeSpan64 StripAtEnd(const TimeSpan64& strip, const TimeSpan64& area) {
    return {area.right - strip.Width(), area.right};
}

RulerPlan PlanRuler(int64_t nHalfHour) {
    RulerPlan plan;
    // Example: 10 px per half hour gives 20 / 10 + 1 = 3, so hours are labelled every 3 hours. A
    // value of 0 or less is treated as 1, giving a step of 21.
    plan.nHourStep = nHalfHour > 20 ? 1 : static_cast<int>(20 / std::max<int64_t>(nHalfHour, 1) + 1);
    plan.bFiveMinuteTicks = nHalfHour > 50;
    plan.bHalfHourLabels = nHalfHour > 50;
    plan.bMinuteTicks = nHalfHour > 250;
    plan.bFiveMinuteLabels = nHalfHour > 250;
    return plan;
}

bool HourLabelShown(int i, const RulerPlan& plan) {
    // Indices 0 and 48 are the day's two midnights and are always labelled. i / 2 turns the
    // half-hour index into hours for the step test.
    if (i == 0 || i == 48) return true;
    return (i / 2) % plan.nHourStep == 0;
}
