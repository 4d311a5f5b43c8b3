#pragma once
// The geometry and timing rules shared by the three control bars (live view,
// remote and local playback) and their video panes, as pure functions: no
// widget, no clock of their own. Ticks are the 64-bit monotonic milliseconds
// of OrvTickMs; periods are given by the caller (the designed values below,
// scaled by OrvScaledMs where tests shrink them).
#include <QPoint>
#include <QRect>
#include <cstdint>

// Full screen: the controls hide after this long without activity; the
// timer that looks runs at the second period.
constexpr uint32_t kControlsHideMs = 2000;
constexpr uint32_t kFullScreenTimerMs = 1000;
// A pane reports mouse activity at most this often, and only for a move
// farther than kActivityMovePx from the last reported point.
constexpr uint32_t kActivityReportMs = 200;
constexpr int kActivityMovePx = 10;
// A zoom drag moves the picture once the cursor is farther than this from
// the last anchor.
constexpr int kZoomDragPx = 5;

// Bands of a bar: the caption band at the top (also where a double click
// switches full screen) and the button band at the bottom.
constexpr int kBarTopBand = 31;
constexpr int kBarBottomBand = 49;
// A row of the button band (a 31-pixel button and the space to the next),
// and the least space between the row's left and right groups.
constexpr int kBarButtonRow = 36;
constexpr int kBarGroupGap = 4;

// Ticks between two readings; a reading before `since` counts as none.
inline uint64_t TicksSince(uint64_t now, uint64_t since) { return now >= since ? now - since : 0; }

// Timer of a full-screen bar whose grid is in it: hide the controls (leave
// the grid alone on the screen) once more than hideMs passed since the last
// switch or activity, unless the pointer rests on the bar's bands.
bool ControlsHideDue(uint64_t now, uint64_t switchTick, bool bOverBands, uint32_t hideMs);
// Activity while the grid is alone: the controls come back only when at
// least hideMs passed since the grid went alone.
bool ControlsReturnDue(uint64_t now, uint64_t switchTick, uint32_t hideMs);
// A pane's mouse move: report activity when more than periodMs passed since
// the last report (either way round) and the cursor is more than
// kActivityMovePx from the last reported point in x or y.
bool ActivityReportDue(uint64_t now, uint64_t lastTick, QPoint pt, QPoint lastPt, uint32_t periodMs);
// A zoom drag step is due when the cursor is more than kZoomDragPx from the
// anchor in x or y.
bool ZoomDragDue(QPoint anchor, QPoint pt);
// The cursor confined to a pane: what a clipped cursor would report.
QPoint ClampToRect(QPoint pt, const QRect& rect);

// The bar's client rectangle shrunk by one pixel on each side.
QRect BarInnerRect(const QRect& client);
// The rows of the button band: 1 when its left group, ending nLeftEnd
// pixels right of the inner rectangle's left edge, and its right group,
// starting nRightWidth pixels left of that rectangle's right edge, leave
// kBarGroupGap between them; else 2, the right group a row above the left
// one (a bar narrowed by a small screen or a large scale factor), so that
// no button covers another.
int BarButtonRows(const QRect& client, int nLeftEnd, int nRightWidth);
// Where the bar's grid lies: below the caption band, above nRows rows of
// buttons.
QRect BarGridRect(const QRect& client, int nRows = 1);
// The pointer is over the caption band or the button band.
bool InBarBands(const QRect& client, QPoint pt, int nRows = 1);
// The pointer is over the caption band (a double click there switches full
// screen).
bool InCaptionBand(const QRect& client, QPoint pt);
