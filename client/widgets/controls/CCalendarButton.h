#pragma once
// A month calendar in the client's dark colours: month and year with arrows
// on both sides (held, they repeat every 200 ms, scaled in tests), the
// weekday row (Sunday first) and six rows of days, those of the neighbouring
// months dimmed. A click on a day selects it, one on a dimmed day shows that
// month; a double click on the selected day picks it (DayPicked). Month and
// weekday names are built in, Chinese (m_bChinese 1, the default) or
// English. Years start at 1970 and have no upper bound; weekdays are
// computed for every year.
//
// The calendar is at least 200 x 200. It shows today (the local date) when
// made and whenever its size changes; afterwards only the user, SetDate and
// the arrows change what it shows.
//
// Life: a child of its panel. GUI thread only.
#include <QDate>
#include <QTimer>
#include <QWidget>

#include "WinTypes.h"

class CCalendarButton : public QWidget {
    Q_OBJECT

public:
    enum StepKind { kMonthBack, kMonthForward, kYearBack, kYearForward };

    explicit CCalendarButton(QWidget* pParent = nullptr);
    ~CCalendarButton() override = default;

    // Keeps the year at 1970 or later, the month in 1..12 and the day in the
    // month (0 becomes 1); repaints only when something changed; no signal.
    void SetDate(WORD wYear, WORD wMonth, WORD wDay);
    // The shown year and month, the selected day and its weekday (0 Sunday).
    void GetDate(short* pYear, short* pMonth, short* pDay, short* pWeekday) const;
    // What an arrow does; nothing before January 1970.
    void Step(StepKind kind);
    void SetChinese(BOOL bChinese);

    // 28..31 by the Gregorian rules, -1 for a month outside 1..12.
    static int DaysInMonth(int nYear, int nMonth);
    // 0 Sunday .. 6 Saturday, for any year of the proleptic Gregorian
    // calendar.
    static int Weekday(int nYear, int nMonth, int nDay);

    // Geometry, in widget coordinates.
    QRect MonthLabelRect() const;
    QRect YearLabelRect() const;
    QRect ArrowRect(StepKind kind) const;     // as drawn
    QRect ArrowHitRect(StepKind kind) const;  // as clicked
    QRect GridRect() const;
    QRect CellRect(int nRow, int nCol) const;
    int GetFirstWeekday() const { return m_nFirstWeekday; }
    int GetShownDays() const { return m_nDays; }
    int GetSelectedRow() const { return m_nRow; }
    int GetSelectedCol() const { return m_nCol; }

    QSize sizeHint() const override { return QSize(kMinSize, kMinSize); }

    static constexpr int kMinSize = 200;
    static constexpr int kRepeatMs = 200;
    static constexpr COLORREF kBack = RGB(43, 43, 43);
    static constexpr COLORREF kHeader = RGB(34, 34, 34);
    static constexpr COLORREF kBorder = RGB(83, 83, 83);
    static constexpr COLORREF kWeekdayBack = RGB(55, 55, 55);
    static constexpr COLORREF kDim = RGB(150, 150, 150);
    static constexpr COLORREF kArrow = RGB(200, 200, 200);
    static constexpr COLORREF kSelected = 0xFF9400;
    static constexpr COLORREF kOtherMonth = RGB(56, 56, 56);

    // 1 Chinese names, 0 English; read at every paint.
    BOOL m_bChinese = 1;

signals:
    void DayPicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetToday();
    void Recompute();
    bool ArrowAt(QPoint pt, StepKind* pKind) const;
    // The grid cell number (1..42) under a point, 0 outside the grid.
    int CellAt(QPoint pt) const;
    // A press or double click in the grid; bPick reports a selected day.
    void OnGridPress(int n, bool bPick);
    void ShowNeighbourMonth(int nDelta);
    void OnRepeat();
    void DrawArrow(QPainter& dc, StepKind kind, const QColor& color) const;
    void DrawDays(QPainter& dc, const QColor& text, const QColor& selected) const;

    int m_nYear = 0;
    int m_nMonth = 0;
    int m_nDay = 0;
    int m_nRow = 0;
    int m_nCol = 0;
    int m_nCellW = 0;
    int m_nCellH = 0;
    int m_nFirstWeekday = 0;
    int m_nDays = 0;
    QPoint m_ptLast;
    QSize m_sizeToday;  // the size at which today was last set
    QTimer m_timerRepeat;
};
