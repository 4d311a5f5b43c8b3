/*
 * Draws and drives a multi-row day time line. Each row holds recording segments stored as second
 * offsets from a local day start, plus an optional current-second marker. The current row is drawn
 * tall with a ruler above it, and the other rows as thin bands. m_strip maps the day onto pixels;
 * zooming, moving, dragging and resizing replace it through strip helpers, and TimeToX/TimeAtX
 * convert through it. Relayout must run after any size or row-count change so row heights and
 * m_rcArea match before painting. While the hover pointer line is shown, playback updates do not
 * scroll the strip.
 */
#include "CTimeLineCtrl.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "skin/ClientLook.h"
#include "skin/ColorHLS.h"
#include "ColorRef.h"
#include "PlayBackOps.h"
#include "ScaledTimer.h"

namespace {

// Colours for segment types 0 to 4; TypeColor returns 0 for any other type, and DrawRow skips such
// segments.
constexpr COLORREF kTypeColors[5] = {0xFD8893, 0x6ADD7A, 0x414DEB, 0x71D2FF, 0xFBAA4A};
// MoveLeft passes +kMoveStep and MoveRight passes -kMoveStep to MovedStrip.
constexpr int kMoveStep = 10;

QColor Qc(COLORREF cr) { return ColorFromColorRef(cr); }

}  // namespace

COLORREF CTimeLineCtrl::TypeColor(int nType) { return nType >= 0 && nType < 5 ? kTypeColors[nType] : 0; }

CTimeLineCtrl::CTimeLineCtrl(QWidget* pParent) : QWidget(pParent) {
    // Tracking makes mouseMoveEvent run without a pressed button, which drives the pointer line.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // Opaque painting is valid because paintEvent fills the whole rect first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&m_pointerTimer, &QTimer::timeout, this, [this] { OnPointerTimer(); });
    Relayout();
}

// ---------------------------------------------------------------- layout

void CTimeLineCtrl::Relayout() {
    // The row heights come from the row count and the area height. The leftover padding is cut
    // from the top and bottom, and the strip is reshaped for the current zoom.
    QRect area = TimeLineArea(rect());
    m_heights = RowHeights(m_nRows, area.height());
    const int pad = RowsPad(m_nRows, area.height(), m_heights);
    area.adjust(0, pad, 0, -pad);
    m_rcArea = area;
    m_strip = StripAtZoom(m_strip, AreaSpan(), m_nZoom);
}

void CTimeLineCtrl::resizeEvent(QResizeEvent*) {
    // A new width is a new strip: centred as before, at the zoom's width.
    const TimeSpan64 old = m_strip;
    Relayout();
    // Only zoomed strips are recentred. The centre time is taken from the strip before Relayout
    // changed it.
    if (m_nZoom > 1 && old.Width() > 0) {
        const int64_t centre = TimeAtX(old, (old.left + old.right) / 2);
        m_strip = RecentredStrip(AreaSpan(), m_nZoom, centre, -1);
    }
    update();
}

void CTimeLineCtrl::SetStrip(const TimeSpan64& strip) {
    m_strip = strip;
    update();
}

void CTimeLineCtrl::SetRowCount(int nRows) {
    // Ignores an unchanged count and counts below 1.
    if (nRows == m_nRows || nRows < 1) return;
    m_nRows = nRows;
    Relayout();
    update();
}

void CTimeLineCtrl::SetCurrentRow(int iRow) {
    m_iCurrentRow = iRow;
    // Scrolls to the row's current second only when it has one and no pointer is shown, so a hover
    // is not disturbed.
    if (const Row* row = FindRow(iRow); row != nullptr && row->dwCurrent != kNoSecond && m_nPointerX == -1)
        m_strip = EnsureVisible(m_strip, AreaSpan(), row->dwCurrent);
    update();
}

QRect CTimeLineCtrl::CurrentBarRect() const {
    if (m_iCurrentRow < 0 || m_iCurrentRow >= m_nRows) return {};
    int y = m_rcArea.top();
    // The rows above the current one are thin; with nThin 10 and current row 2, the bar starts at
    // top + 20 + kRulerHeight.
    if (m_heights.nThin > 0) y += m_iCurrentRow * m_heights.nThin;
    return QRect(m_rcArea.left(), y + kRulerHeight, m_rcArea.width(), m_heights.nBar);
}

QRect CTimeLineCtrl::ThinRowRect(int iRow) const {
    // Empty for the current row, an out-of-range row, or when thin rows have no height.
    if (m_heights.nThin <= 0 || iRow < 0 || iRow >= m_nRows || iRow == m_iCurrentRow) return {};
    int y = m_rcArea.top() + iRow * m_heights.nThin;
    // Rows below the current one are shifted by its extra height. With nThin 10, current row 1 and
    // row 3: y = top + 30 + kRulerHeight + nBar - 10.
    if (m_iCurrentRow >= 0 && m_iCurrentRow < iRow) y += kRulerHeight + m_heights.nBar - m_heights.nThin;
    return QRect(m_rcArea.left(), y, m_rcArea.width(), m_heights.nThin);
}

// ---------------------------------------------------------------- rows

CTimeLineCtrl::Row* CTimeLineCtrl::FindRow(int iRow) {
    // Rows are keyed by iKey, not by position; the first match wins.
    for (Row& row : m_rows)
        if (row.iKey == iRow) return &row;
    return nullptr;
}

const CTimeLineCtrl::Row* CTimeLineCtrl::FindRow(int iRow) const {
    for (const Row& row : m_rows)
        if (row.iKey == iRow) return &row;
    return nullptr;
}

void CTimeLineCtrl::AddSegment(int iRow, int nType, int64_t tStart, int64_t tEnd, BOOL bRepaint) {
    // Offsets are seconds from the local day start of tStart. An end before that day start clips
    // to 0.
    const int64_t tDay = LocalDayStart(tStart);
    const auto s = static_cast<uint32_t>(tStart - tDay);
    const auto e = static_cast<uint32_t>(std::max<int64_t>(tEnd - tDay, 0));
    if (Row* row = FindRow(iRow)) {
        row->segments.push_back({nType, s, e});
        // Each segment overwrites the row's day start, so later segments from another day move the
        // whole row's day.
        row->tDayStart = tDay;
        row->dwFirst = std::min(row->dwFirst, s);
        row->dwLast = std::max(row->dwLast, e);
    } else {
        // A new row starts with no current second, and its first and last offsets come from this
        // segment.
        m_rows.push_back({iRow, kNoSecond, tDay, s, e, {{nType, s, e}}});
    }
    if (bRepaint) update();
}

void CTimeLineCtrl::ClearRow(int iRow) {
    // A row of -1 clears every row.
    if (iRow == -1) {
        m_rows.clear();
        update();
        return;
    }
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [iRow](const Row& row) { return row.iKey == iRow; });
    if (it == m_rows.end()) return;
    m_rows.erase(it);
    update();
}

BOOL CTimeLineCtrl::SetCurrentTime(int iRow, int64_t t) {
    Row* row = FindRow(iRow);
    // A missing row counts as success with nothing changed.
    if (row == nullptr) return TRUE;
    // A day is 23 or 25 hours long when the clocks change: it ends at the
    // next local midnight, not 86,400 s after its start.
    const int64_t d = t - row->tDayStart;
    // Example: with a day start T, t = T + 3600 stores 3600. A time before T or at the next
    // midnight or later hides the pointer and returns FALSE.
    if (d < 0 || t >= LocalNextDayStart(row->tDayStart)) {
        m_nPointerX = -1;
        return FALSE;
    }
    row->dwCurrent = static_cast<uint32_t>(d);
    // Only the current row scrolls the strip, and only while no pointer is shown.
    if (iRow == m_iCurrentRow && m_nPointerX == -1) m_strip = EnsureVisible(m_strip, AreaSpan(), d);
    update();
    return TRUE;
}

uint32_t CTimeLineCtrl::GetCurrentSecond(int iRow) const {
    const Row* row = FindRow(iRow);
    // kNoSecond also covers a missing row.
    return row != nullptr ? row->dwCurrent : kNoSecond;
}

int64_t CTimeLineCtrl::GetDayStart(int iRow) const {
    const Row* row = FindRow(iRow);
    return row != nullptr ? row->tDayStart : 0;
}

BOOL CTimeLineCtrl::HasPassedEnd(int iRow) const {
    const Row* row = FindRow(iRow);
    // TRUE once the current second is past the end of the row's latest segment.
    return row != nullptr && row->dwCurrent != kNoSecond && row->dwCurrent > row->dwLast ? TRUE : FALSE;
}

// ---------------------------------------------------------------- zoom and scrolls

void CTimeLineCtrl::ZoomTo(int nZoom, int x) {
    const TimeSpan64 area = AreaSpan();
    // Without an x, the area's centre is the anchor. The time under the anchor stays at the same x
    // after the zoom.
    const int64_t at = x < 0 ? (area.left + area.right) / 2 : x;
    const int64_t t = TimeAtX(m_strip, at);
    m_nZoom = nZoom;
    SetStrip(RecentredStrip(area, m_nZoom, t, at));
}

void CTimeLineCtrl::ZoomIn(int x) {
    // Zoom stays within 1 to kZoomMax; steps beyond either end are ignored.
    if (m_nZoom < kZoomMax) ZoomTo(ZoomInStep(m_nZoom), x);
}

void CTimeLineCtrl::ZoomOut(int x) {
    if (m_nZoom > 1) ZoomTo(ZoomOutStep(m_nZoom), x);
}

void CTimeLineCtrl::ZoomReset() {
    m_nZoom = 1;
    SetStrip(AreaSpan());
}

void CTimeLineCtrl::MoveLeft() { SetStrip(MovedStrip(m_strip, AreaSpan(), kMoveStep)); }
void CTimeLineCtrl::MoveRight() { SetStrip(MovedStrip(m_strip, AreaSpan(), -kMoveStep)); }
void CTimeLineCtrl::GoToStart() { SetStrip(StripAtStart(m_strip, AreaSpan())); }
void CTimeLineCtrl::GoToEnd() { SetStrip(StripAtEnd(m_strip, AreaSpan())); }

void CTimeLineCtrl::RowUp() {
    // Emits RowSelected with the new index; at the top row nothing happens.
    if (m_iCurrentRow <= 0) return;
    --m_iCurrentRow;
    emit RowSelected(m_iCurrentRow);
    update();
}

void CTimeLineCtrl::RowDown() {
    if (m_iCurrentRow >= m_nRows - 1) return;
    ++m_iCurrentRow;
    emit RowSelected(m_iCurrentRow);
    update();
}

// ---------------------------------------------------------------- mouse

int CTimeLineCtrl::AreaX(int x) const {
    // An area narrower than a pixel has its right edge left of its left.
    return std::clamp(x, m_rcArea.left(), std::max(m_rcArea.left(), m_rcArea.right()));
}

void CTimeLineCtrl::mouseMoveEvent(QMouseEvent* event) {
    // Hovering takes focus, and the pointer x is clamped to the area.
    setFocus();
    const int clamped = AreaX(event->position().toPoint().x());
    m_nPointerX = clamped;
    // Restarted on every move, so the pointer lingers 1000 ms (scaled) after the last move before
    // OnPointerTimer checks it.
    StartScaledTimer(m_pointerTimer, 1000);
    if (m_bDragging) {
        // The cursor stays inside the area while dragging, as a clipped
        // cursor would.
        m_strip = MovedStrip(m_strip, AreaSpan(), clamped - m_nDragX);
        m_nDragX = clamped;
    }
    update();
}

void CTimeLineCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_bDragging = true;
    m_nDragX = AreaX(event->position().toPoint().x());
    // Grabbing keeps release events coming when the cursor leaves the widget.
    grabMouse();
}

void CTimeLineCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // A release without a drag in progress is ignored.
    if (event->button() != Qt::LeftButton || !m_bDragging) return;
    m_bDragging = false;
    releaseMouse();
}

void CTimeLineCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A row without a day has no date for the click: nothing to play.
    const Row* row = FindRow(m_iCurrentRow);
    if (row == nullptr) return;
    // The click x is not clamped here; the time is the row's day start plus the offset TimeAtX
    // gives for that x.
    emit PlayRequested(m_iCurrentRow, row->tDayStart + TimeAtX(m_strip, event->position().toPoint().x()));
}

void CTimeLineCtrl::wheelEvent(QWheelEvent* event) {
    const QPoint pt = event->position().toPoint();
    // Wheel zoom applies only inside the area, anchored at the cursor's x.
    if (!m_rcArea.contains(pt)) return;
    if (event->angleDelta().y() > 0) ZoomIn(pt.x());
    if (event->angleDelta().y() < 0) ZoomOut(pt.x());
}

void CTimeLineCtrl::OnPointerTimer() {
    // The timer keeps running while the cursor stays inside the area; it stops once the cursor is
    // outside.
    if (m_rcArea.contains(mapFromGlobal(QCursor::pos()))) return;
    m_nPointerX = -1;
    m_pointerTimer.stop();
    update();
}

// ---------------------------------------------------------------- drawing

void CTimeLineCtrl::DrawGradientBand(QPainter& dc, const QRect& rc, COLORREF crBase, int nLight) const {
    const int h = rc.height();
    // Bands under 2 px are not drawn at all.
    if (h < 2) return;
    const QColor base = Qc(crBase);
    const QColor edge = Qc(AdjustColorHLS(crBase, nLight, 0));
    const int half = h / 2;
    for (int i = 0; i < h; ++i) {
        // 0 at the edges, 1 at the middle line.
        const double f = i < half ? static_cast<double>(i) / half : static_cast<double>(h - 1 - i) / std::max(h - 1 - half, 1);
        const QColor c(static_cast<int>(edge.red() + (base.red() - edge.red()) * f + 0.5),
                       static_cast<int>(edge.green() + (base.green() - edge.green()) * f + 0.5),
                       static_cast<int>(edge.blue() + (base.blue() - edge.blue()) * f + 0.5));
        dc.fillRect(QRect(rc.left(), rc.top() + i, rc.width(), 1), c);
    }
}

void CTimeLineCtrl::DrawRow(QPainter& dc, const QRect& rc, int iRow, bool bCurrent) const {
    // Horizontally the row spans the strip; rc gives its height.
    const TimeSpan64& span = m_strip;
    if (const Row* row = FindRow(iRow)) {
        for (const Segment& seg : row->segments) {
            // Skips types outside 0 to 4.
            if (seg.nType < 0 || seg.nType > 4) continue;
            const int64_t x0 = TimeToX(span, seg.dwStart);
            const int64_t x1 = TimeToX(span, seg.dwEnd);
            // Far outside the widget nothing is drawn; inside, ints suffice.
            const int64_t l = std::max<int64_t>(x0, -1);
            const int64_t r = std::min<int64_t>(x1, width() + 1);
            if (r <= l) continue;
            COLORREF cr = TypeColor(seg.nType);
            // Rows other than the current one are drawn darker and with a flatter gradient.
            if (!bCurrent) cr = AdjustColorHLS(cr, -60, -40);
            DrawGradientBand(dc, QRect(static_cast<int>(l), rc.top(), static_cast<int>(r - l), rc.height()), cr,
                             bCurrent ? -50 : -20);
        }
        if (row->dwCurrent != kNoSecond) {
            const int64_t x = TimeToX(span, row->dwCurrent);
            // The marker is 2 px wide and is drawn only near or inside the widget.
            if (x > -2 && x < width() + 2) {
                const COLORREF cr = bCurrent ? kMarkerColor : AdjustColorHLS(kMarkerColor, -30, -30);
                dc.fillRect(QRect(static_cast<int>(x), rc.top(), 2, rc.height()), Qc(cr));
            }
        }
    }
    const int l = static_cast<int>(std::max<int64_t>(span.left, 0));
    const int r = static_cast<int>(std::min<int64_t>(span.right, width()));
    // Background-coloured lines at the row's top and bottom separate adjacent rows.
    dc.fillRect(QRect(l, rc.top(), r - l, 1), Qc(kBackColor));
    dc.fillRect(QRect(l, rc.bottom(), r - l, 1), Qc(kBackColor));
}

void CTimeLineCtrl::DrawRuler(QPainter& dc, const QRect& rc) const {
    const int64_t a = m_strip.left;
    const int64_t c = m_strip.right;
    const int b = rc.top();
    const int d = rc.top() + rc.height();
    const QColor col = Qc(kRulerColor);
    dc.setPen(col);
    dc.drawLine(rc.left(), d - 1, rc.right(), d - 1);
    // g is the pixel width of half an hour: a strip 4800 px wide gives g 100, and PlanRuler picks
    // the detail for that width.
    const int64_t g = (c - a) / 48;
    const RulerPlan plan = PlanRuler(g);
    // A 60 px margin keeps labels that are partly on screen.
    auto visible = [this](int64_t x) { return x > -60 && x < width() + 60; };
    auto tick = [&](int64_t x, int h) {
        if (visible(x)) dc.drawLine(static_cast<int>(x), d - h, static_cast<int>(x), d - 1);
    };
    auto label = [&](int64_t l, int64_t r, Qt::Alignment align, const QString& text) {
        if (!visible(l) && !visible(r)) return;
        dc.drawText(QRect(static_cast<int>(l), b, static_cast<int>(r - l), 9), align | Qt::AlignVCenter | Qt::TextDontClip,
                    text);
    };
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    for (int i = 0; i <= 48; ++i) {
        const int64_t x = a + i * g;
        if (i < 48 && (visible(x) || visible(x + g))) {
            if (plan.bMinuteTicks)
                for (int j = 1; j <= 29; ++j) tick(x + j * g / 30, 3);
            if (plan.bFiveMinuteTicks) {
                for (int j = 1; j <= 5; ++j) {
                    // Five-minute marks at g/6 spacing. On odd steps the label adds 30 minutes, so
                    // i 3 with j 1 reads "01:35".
                    const int64_t xj = x + j * g / 6;
                    tick(xj, 4);
                    if (plan.bFiveMinuteLabels)
                        label(xj - 15, xj + 15, Qt::AlignHCenter,
                              two(i / 2) + QLatin1Char(':') + two(5 * j + (i % 2 ? 30 : 0)));
                }
            }
        }
        // Even steps are full hours with 9 px ticks. The labels at 00:00 and 24:00 align inwards
        // to stay within the strip.
        if (i % 2 == 0) {
            tick(x, 9);
            const QString text = two(i / 2) + QStringLiteral(":00");
            if (i == 0)
                label(x, x + 50, Qt::AlignLeft, text);
            else if (i == 48)
                label(x - 50, x, Qt::AlignRight, text);
            else if (HourLabelShown(i, plan))
                label(x - 15, x + 15, Qt::AlignHCenter, text);
        } else {
            tick(x, 6);
            if (plan.bHalfHourLabels) label(x - 15, x + 15, Qt::AlignHCenter, two(i / 2) + QStringLiteral(":30"));
        }
    }
}

void CTimeLineCtrl::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    dc.fillRect(rect(), Qc(kBackColor));
    dc.setFont(LogFont(12, 400));
    // The strip's x range is clamped near the widget, the same way DrawRow clamps it.
    const int l = static_cast<int>(std::max<int64_t>(m_strip.left, -1));
    const int r = static_cast<int>(std::min<int64_t>(m_strip.right, width() + 1));
    int y = m_rcArea.top();
    for (int i = 0; i < m_nRows; ++i) {
        if (i == m_iCurrentRow) {
            const QRect band(l, y, r - l, kRulerHeight + m_heights.nBar);
            DrawGradientBand(dc, band, kBandColor, -50);
            DrawRuler(dc, QRect(l, y, r - l, kRulerHeight));
            DrawRow(dc, QRect(l, y + kRulerHeight, r - l, m_heights.nBar), i, true);
            y += kRulerHeight + m_heights.nBar;
        } else if (m_heights.nThin > 0) {
            const QRect band(l, y, r - l, m_heights.nThin);
            DrawGradientBand(dc, band, AdjustColorHLS(kBandColor, -30, -10), -20);
            DrawRow(dc, band, i, false);
            y += m_heights.nThin;
        }
    }
    // The pointer line spans the area's full height.
    if (m_nPointerX >= 0) {
        dc.setPen(Qc(kPointerColor));
        const int x = static_cast<int>(m_nPointerX);
        dc.drawLine(x, m_rcArea.top(), x, m_rcArea.bottom());
    }
    // The strip outside the area stays hidden.
    dc.fillRect(QRect(0, 0, m_rcArea.left(), height()), Qc(kBackColor));
    dc.fillRect(QRect(m_rcArea.left() + m_rcArea.width(), 0, width(), height()), Qc(kBackColor));
}
