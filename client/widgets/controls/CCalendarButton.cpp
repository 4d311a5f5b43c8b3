/*
 * Draws a month calendar: a header with the month and year labels between step arrows, a weekday
 * row, and a six-by-seven grid of days. Clicks on it change the date. The shown date lives in
 * m_nYear, m_nMonth and m_nDay. Each change passes through Recompute, which rederives the cell
 * size, the month length, the clamped day and the selected cell, and then update repaints. An
 * arrow press steps once and then repeats on a timer while the button is held. A grid press
 * selects a day or flips to the neighbouring month, and a double click on the selected day emits
 * DayPicked.
 */
#include "CCalendarButton.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "skin/CMemoryDC.h"
#include "ColorRef.h"
#include "ScaledTimer.h"

namespace {

// Indexed by month - 1; the second table is used when m_bChinese is set.
const char* const kMonthEn[12] = {"Jan", "Feb", "Mar", "Apr", "May", "June", "July", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthCh[12] = {"一月", "二月", "三月", "四月", "五月", "六月",
                                  "七月", "八月", "九月", "十月", "十一月", "十二月"};
// Both tables start at Sunday, matching Weekday, where 0 is Sunday.
const char* const kWeekdayEn[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kWeekdayCh[7] = {"日", "一", "二", "三", "四", "五", "六"};

constexpr int kFirstYear = 1970;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    // Counting January and February as the end of the previous year puts the leap day last. era is
    // the 400-year cycle, floored for negative years. Example: 1970-01-01 gives y 1969, era 4, yoe
    // 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    auto yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Single-digit days get a leading space so the numbers line up.
QString DayText(int day) { return day < 10 ? QStringLiteral(" %1").arg(day) : QString::number(day); }

// Rectangles from the original's edges (right and bottom exclusive).
QRect Edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

}  // namespace

CCalendarButton::CCalendarButton(QWidget* pParent) : QWidget(pParent) {
    // resizeEvent enforces the same minimum again.
    setMinimumSize(kMinSize, kMinSize);
    resize(kMinSize, kMinSize);
    m_timerRepeat.setSingleShot(false);
    connect(&m_timerRepeat, &QTimer::timeout, this, &CCalendarButton::OnRepeat);
    // Also records the current size in m_sizeToday.
    SetToday();
}

int CCalendarButton::DaysInMonth(int nYear, int nMonth) {
    switch (nMonth) {
        case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
        case 4: case 6: case 9: case 11: return 30;
        // Gregorian leap rule: 2000 is a leap year, 1900 is not.
        case 2: return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0 ? 29 : 28;
        default: return -1;
    }
}

int CCalendarButton::Weekday(int nYear, int nMonth, int nDay) {
    // Adding 4 maps day 0 to 4. The second modulo keeps dates before 1970 in 0..6, where 0 is
    // Sunday.
    int64_t days = DaysFromCivil(nYear, static_cast<unsigned>(nMonth), static_cast<unsigned>(nDay));
    // 1970-01-01 was a Thursday.
    return static_cast<int>(((days + 4) % 7 + 7) % 7);
}

// ---- geometry

QRect CCalendarButton::MonthLabelRect() const { return Edges(15, 6, 75, 22); }

QRect CCalendarButton::YearLabelRect() const {
    // width() - 1 is the last column. The year label is 40 px wide and ends 15 px before it,
    // leaving room for the forward arrow.
    int r = width() - 1;
    return Edges(r - 55, 6, r - 15, 22);
}

QRect CCalendarButton::ArrowRect(StepKind kind) const {
    QRect m = MonthLabelRect();
    QRect y = YearLabelRect();
    int mRight = m.x() + m.width();
    int yRight = y.x() + y.width();
    switch (kind) {
        // Each arrow box is 8 px wide beside its label: 1 px from the month label and 2 px from
        // the year label.
        case kMonthBack: return Edges(m.x() - 9, m.y(), m.x() - 1, m.y() + m.height());
        case kMonthForward: return Edges(mRight + 2, m.y(), mRight + 10, m.y() + m.height());
        case kYearBack: return Edges(y.x() - 10, y.y(), y.x() - 2, y.y() + y.height());
        case kYearForward: return Edges(yRight + 2, y.y(), yRight + 10, y.y() + y.height());
    }
    return {};
}

// The hit area extends 6 px beyond the drawn arrow on each side and 2 px above and below.
QRect CCalendarButton::ArrowHitRect(StepKind kind) const { return ArrowRect(kind).adjusted(-6, -2, 6, 2); }

// The grid starts at y 52, below the header (0..24) and the weekday row (28..48).
QRect CCalendarButton::GridRect() const { return Edges(5, 52, width() - 1 - 5, height() - 1 - 3); }

QRect CCalendarButton::CellRect(int nRow, int nCol) const {
    QRect grid = GridRect();
    // Every cell has the size set by Recompute. Pixels left over by the integer division stay at
    // the grid's right and bottom.
    return QRect(grid.x() + nCol * m_nCellW, grid.y() + nRow * m_nCellH, m_nCellW, m_nCellH);
}

// ---- state

void CCalendarButton::Recompute() {
    QRect grid = GridRect();
    // Example: width 200 gives a grid from 5 to 194, 189 wide, so cells are 27 wide.
    m_nCellW = grid.width() / 7;
    m_nCellH = grid.height() / 6;
    m_nDays = DaysInMonth(m_nYear, m_nMonth);
    // The day is clamped to the new month's length; 31 March stepped to April becomes 30 April.
    m_nDay = std::clamp(m_nDay, 1, m_nDays);
    m_nFirstWeekday = Weekday(m_nYear, m_nMonth, 1);
    // Cells are counted from the Sunday of the first row. Example: first weekday 3 and day 10 give
    // cell 12, row 1, column 5.
    int cell = m_nFirstWeekday + m_nDay - 1;
    m_nCol = cell % 7;
    m_nRow = cell / 7;
}

void CCalendarButton::SetToday() {
    QDate today = QDate::currentDate();
    // The year is held at 1970 or later, as in SetDate and Step.
    m_nYear = std::max(today.year(), kFirstYear);
    m_nMonth = today.month();
    m_nDay = today.day();
    // The size is recorded so resizeEvent can tell a real size change.
    m_sizeToday = size();
    Recompute();
    update();
}

void CCalendarButton::SetDate(WORD wYear, WORD wMonth, WORD wDay) {
    int month = std::clamp<int>(wMonth, 1, 12);
    int year = std::max<int>(wYear, kFirstYear);
    int days = DaysInMonth(year, month);
    int day = std::clamp<int>(wDay, 1, days);
    // If the clamped date equals the current one, nothing is recomputed or repainted.
    if (year == m_nYear && month == m_nMonth && day == m_nDay) return;
    m_nYear = year;
    m_nMonth = month;
    m_nDay = day;
    Recompute();
    update();
}

void CCalendarButton::GetDate(short* pYear, short* pMonth, short* pDay, short* pWeekday) const {
    if (pYear != nullptr) *pYear = static_cast<short>(m_nYear);
    if (pMonth != nullptr) *pMonth = static_cast<short>(m_nMonth);
    if (pDay != nullptr) *pDay = static_cast<short>(m_nDay);
    // The weekday is computed on demand; 0 is Sunday.
    if (pWeekday != nullptr) *pWeekday = static_cast<short>(Weekday(m_nYear, m_nMonth, m_nDay));
}

void CCalendarButton::SetChinese(BOOL bChinese) {
    m_bChinese = bChinese;
    update();
}

void CCalendarButton::Step(StepKind kind) {
    switch (kind) {
        case kMonthForward:
            if (++m_nMonth > 12) {
                m_nMonth = 1;
                ++m_nYear;
            }
            break;
        case kMonthBack:
            if (m_nMonth == 1) {
                // Stepping back stops at January 1970: nothing changes and nothing is repainted.
                if (m_nYear <= kFirstYear) return;
                m_nMonth = 12;
                --m_nYear;
            } else {
                --m_nMonth;
            }
            break;
        case kYearForward: ++m_nYear; break;
        case kYearBack:
            if (m_nYear <= kFirstYear) return;
            --m_nYear;
            break;
    }
    // The day is reclamped for the new month, and the selected cell moves with the month's first
    // weekday.
    Recompute();
    update();
}

// ---- input

bool CCalendarButton::ArrowAt(QPoint pt, StepKind* pKind) const {
    for (StepKind kind : {kMonthBack, kMonthForward, kYearBack, kYearForward}) {
        // The arrows are tested in this order, and the first hit rectangle containing the point
        // wins.
        if (!ArrowHitRect(kind).contains(pt)) continue;
        *pKind = kind;
        return true;
    }
    return false;
}

int CCalendarButton::CellAt(QPoint pt) const {
    QRect grid = GridRect();
    // 0 means no cell; cells are numbered 1..42 row by row.
    if (!grid.contains(pt) || m_nCellW <= 0 || m_nCellH <= 0) return 0;
    // The min maps points in the leftover strip at the right or bottom to the last column or row.
    int col = std::min((pt.x() - grid.x()) / m_nCellW, 6);
    int row = std::min((pt.y() - grid.y()) / m_nCellH, 5);
    return row * 7 + col + 1;
}

// Only the sign of nDelta matters; each call moves one month.
void CCalendarButton::ShowNeighbourMonth(int nDelta) { Step(nDelta < 0 ? kMonthBack : kMonthForward); }

void CCalendarButton::OnGridPress(int n, bool bPick) {
    // n is 1-based, so cells up to the first weekday belong to the previous month. With first
    // weekday 3, cells 1..3 are the previous month and cell 4 is day 1.
    if (n <= m_nFirstWeekday) {
        ShowNeighbourMonth(-1);
    } else if (n <= m_nFirstWeekday + m_nDays) {
        int day = n - m_nFirstWeekday;
        if (day == m_nDay) {
            // Only a double click on the day that is already selected emits DayPicked. The first
            // press of a double click selects the day, then the double-click event finds it
            // selected. A single press on it does nothing.
            if (bPick) emit DayPicked();
            return;
        }
        m_nDay = day;
        Recompute();
        update();
    } else {
        ShowNeighbourMonth(1);
    }
}

void CCalendarButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The point is kept for the repeat timer, which tests this press point rather than the current
    // cursor position.
    m_ptLast = event->position().toPoint();
    StepKind kind;
    if (ArrowAt(m_ptLast, &kind)) {
        Step(kind);
        // After this first step the timer keeps stepping until release, disabling, or the press
        // point no longer hitting an arrow.
        StartScaledTimer(m_timerRepeat, kRepeatMs);
        return;
    }
    if (int n = CellAt(m_ptLast)) OnGridPress(n, false);
}

void CCalendarButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    QPoint pt = event->position().toPoint();
    StepKind kind;
    if (ArrowAt(pt, &kind)) {
        // Qt delivers the second click of a pair here instead of as a press, so it still steps
        // once, without restarting the timer.
        Step(kind);
        return;
    }
    if (int n = CellAt(pt)) OnGridPress(n, true);
}

void CCalendarButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_timerRepeat.stop();
}

void CCalendarButton::OnRepeat() {
    StepKind kind;
    // The repeat stops itself once the widget is disabled or the stored point no longer lies on an
    // arrow.
    if (!isEnabled() || !ArrowAt(m_ptLast, &kind)) {
        m_timerRepeat.stop();
        return;
    }
    Step(kind);
}

void CCalendarButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (width() < kMinSize || height() < kMinSize) {
        // The widget is resized back up to the minimum. The resulting resize event then runs the
        // rest of this handler.
        resize(std::max(width(), kMinSize), std::max(height(), kMinSize));
        return;
    }
    // Any other change of size resets the date to today and records the new size.
    if (size() != m_sizeToday) SetToday();
}

void CCalendarButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    // Disabling stops any repeat in progress.
    if (!isEnabled()) m_timerRepeat.stop();
    update();
}

// ---- painting

void CCalendarButton::DrawArrow(QPainter& dc, StepKind kind, const QColor& color) const {
    QRect box = ArrowRect(kind);
    dc.fillRect(box, ColorFromColorRef(kHeader));
    bool back = kind == kMonthBack || kind == kYearBack;
    // The arrow is four vertical lines of 7, 5, 3 and 1 px, centred in the box. Their order makes
    // the tip point left for back arrows and right for forward arrows.
    int offset = (box.width() - 4) / 2;
    int top = box.y() + (box.height() - 7) / 2;
    dc.setPen(color);
    const int lengths[4] = {7, 5, 3, 1};
    for (int i = 0; i < 4; ++i) {
        int x = back ? box.x() + box.width() - 1 - offset - i : box.x() + offset + i;
        dc.drawLine(x, top + i, x, top + i + lengths[i] - 1);
    }
}

void CCalendarButton::DrawDays(QPainter& dc, const QColor& text, const QColor& selected) const {
    for (int day = 1; day <= m_nDays; ++day) {
        // Days are placed after the first weekday's offset in row 0.
        int cell = m_nFirstWeekday + day - 1;
        QRect rc = CellRect(cell / 7, cell % 7);
        if (day == m_nDay) {
            dc.fillRect(rc, ColorFromColorRef(kHeader));
            dc.setPen(selected);
            // The selected day gets the header colour behind it and a frame in the selected
            // colour.
            dc.drawRect(rc.adjusted(0, 0, -1, -1));
        } else {
            dc.setPen(text);
        }
        dc.drawText(rc, Qt::AlignCenter | Qt::TextSingleLine, DayText(day));
    }
    dc.setPen(ColorFromColorRef(kOtherMonth));
    int next = 1;
    // Cells after the month's last day, up to 42, count up from 1 for the next month.
    for (int cell = m_nFirstWeekday + m_nDays; cell < 42; ++cell)
        dc.drawText(CellRect(cell / 7, cell % 7), Qt::AlignCenter | Qt::TextSingleLine, DayText(next++));
    int prevMonth = m_nMonth == 1 ? 12 : m_nMonth - 1;
    // The previous month's length; the year steps back when the shown month is January.
    int prevDay = DaysInMonth(m_nMonth == 1 ? m_nYear - 1 : m_nYear, prevMonth);
    // Cells before day 1, all in row 0, are filled right to left, counting down from the previous
    // month's last day.
    for (int cell = m_nFirstWeekday - 1; cell >= 0; --cell)
        dc.drawText(CellRect(0, cell), Qt::AlignCenter | Qt::TextSingleLine, DayText(prevDay--));
}

void CCalendarButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    CMemoryDC dc(&painter, rect());
    bool enabled = isEnabled();
    QColor dim = ColorFromColorRef(kDim);
    QRect header(0, 0, width(), 24);
    dc.fillRect(rect(), ColorFromColorRef(kBack));
    dc.fillRect(header, ColorFromColorRef(kHeader));
    dc.setPen(ColorFromColorRef(kBorder));
    dc.drawRect(rect().adjusted(0, 0, -1, -1));
    dc.drawRect(header.adjusted(0, 0, -1, -1));
    for (StepKind kind : {kMonthBack, kMonthForward, kYearBack, kYearForward})
        DrawArrow(dc, kind, enabled ? ColorFromColorRef(kArrow) : dim);

    QColor text = enabled ? QColor(Qt::white) : dim;
    dc.setFont(font());
    dc.setPen(text);
    // The clamp keeps the month index inside the tables.
    int month = std::clamp(m_nMonth, 1, 12) - 1;
    QString name = m_bChinese ? QString::fromUtf8(kMonthCh[month]) : QString::fromLatin1(kMonthEn[month]);
    dc.drawText(MonthLabelRect(), Qt::AlignCenter | Qt::TextSingleLine, name);
    dc.drawText(YearLabelRect(), Qt::AlignCenter | Qt::TextSingleLine, QString::number(m_nYear));

    // The weekday row spans the same 5 px margins as the grid, and each name gets a seventh of its
    // width.
    int rowWidth = width() - 1 - 10;
    dc.fillRect(Edges(5, 28, 5 + rowWidth, 48), ColorFromColorRef(kWeekdayBack));
    dc.setPen(dim);
    for (int i = 0; i < 7; ++i) {
        QString day = m_bChinese ? QString::fromUtf8(kWeekdayCh[i]) : QString::fromLatin1(kWeekdayEn[i]);
        dc.drawText(QRect(5 + i * (rowWidth / 7), 28, rowWidth / 7, 20), Qt::AlignCenter | Qt::TextSingleLine, day);
    }
    DrawDays(dc, text, enabled ? ColorFromColorRef(kSelected) : dim);
}
