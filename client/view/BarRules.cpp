/*
 * Implements the bar rules as stateless functions over the ticks, points and rectangles the caller
 * passes in.
 */
#include "BarRules.h"

#include <algorithm>
#include <cstdlib>

bool ControlsHideDue(uint64_t now, uint64_t switchTick, bool bOverBands, uint32_t hideMs) {
    // Strictly more than hideMs, so nothing hides at exactly 2000 ms after the switch, while
    // ControlsReturnDue uses >= and already lets the controls return at that tick.
    return TicksSince(now, switchTick) > hideMs && !bOverBands;
}

bool ControlsReturnDue(uint64_t now, uint64_t switchTick, uint32_t hideMs) {
    return TicksSince(now, switchTick) >= hideMs;
}

bool ActivityReportDue(uint64_t now, uint64_t lastTick, QPoint pt, QPoint lastPt, uint32_t periodMs) {
    // Unlike TicksSince, the gap counts either way round, so with now 100 and lastTick 500 the
    // elapsed time is 400.
    const uint64_t elapsed = now >= lastTick ? now - lastTick : lastTick - now;
    if (elapsed <= periodMs) return false;
    return std::abs(pt.x() - lastPt.x()) > kActivityMovePx || std::abs(pt.y() - lastPt.y()) > kActivityMovePx;
}

bool ZoomDragDue(QPoint anchor, QPoint pt) {
    return std::abs(pt.x() - anchor.x()) > kZoomDragPx || std::abs(pt.y() - anchor.y()) > kZoomDragPx;
}

QPoint ClampToRect(QPoint pt, const QRect& rect) {
    // An empty rectangle has no point to clamp to, and std::clamp needs low <= high, so its
    // top-left is returned.
    if (rect.isEmpty()) return rect.topLeft();
    return QPoint(std::clamp(pt.x(), rect.left(), rect.right()), std::clamp(pt.y(), rect.top(), rect.bottom()));
}

QRect BarInnerRect(const QRect& client) { return client.adjusted(1, 1, -1, -1); }

int BarButtonRows(const QRect& client, int nLeftEnd, int nRightWidth) {
    // Example: client width 302 gives inner width 300; left end 150 and right width 140 give 294,
    // so one row; right width 150 gives 304, so two rows.
    return nLeftEnd + kBarGroupGap + nRightWidth <= BarInnerRect(client).width() ? 1 : 2;
}

QRect BarGridRect(const QRect& client, int nRows) {
    const QRect r = BarInnerRect(client);
    // The 80 pixels are the caption band (31) plus the button band (49). An inner height of 500
    // gives a grid of 420 with one row and 384 with two, and std::max stops it at 0.
    const int below = 80 + (nRows - 1) * kBarButtonRow;
    return QRect(r.x(), r.y() + kBarTopBand, r.width(), std::max(0, r.height() - below));
}

bool InCaptionBand(const QRect& client, QPoint pt) {
    return QRect(client.x(), client.y(), client.width(), kBarTopBand).contains(pt);
}

bool InBarBands(const QRect& client, QPoint pt, int nRows) {
    const int bottom = client.y() + client.height();
    const int band = kBarBottomBand + (nRows - 1) * kBarButtonRow;
    return InCaptionBand(client, pt) || QRect(client.x(), bottom - band, client.width(), band).contains(pt);
}
