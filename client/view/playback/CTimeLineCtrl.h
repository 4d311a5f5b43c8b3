#pragma once
// The 24-hour recording time line of remote playback (control 249 of the
// time-line panel): one row per playback pane with the recorded segments of
// one day of that pane's channel in their type's colour and a marker at the
// pane's playback time. The current row is drawn tall under an hour ruler,
// the others as thin strips. Zoom 1x..40x (buttons, wheel), scrolling
// (buttons, drag), row changes (buttons); a double click on the current row
// asks the panel to play from there (PlayRequested, only when the row holds
// a day). The arithmetic is TimeLineGeometry's.
//
// Life: a child of the time-line panel, which feeds it segments and times;
// the main panel sets its row count and current row. GUI thread only.
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "TimeLineGeometry.h"
#include "WinTypes.h"

class CTimeLineCtrl : public QWidget {
    Q_OBJECT

public:
    static constexpr COLORREF kBackColor = 0x373737;
    static constexpr COLORREF kBandColor = 0x353520;
    static constexpr COLORREF kRulerColor = 0x787878;
    static constexpr COLORREF kMarkerColor = 0xFFFFFF;
    static constexpr COLORREF kPointerColor = 0x00FF00;
    static constexpr uint32_t kNoSecond = 0xFFFFFFFF;
    // The colours of record types 0..4 (the panel uses 0 manual, 1
    // scheduled, 2 alarm).
    static COLORREF TypeColor(int nType);

    explicit CTimeLineCtrl(QWidget* pParent);
    ~CTimeLineCtrl() override = default;

    virtual void SetRowCount(int nRows);
    virtual void SetCurrentRow(int iRow);
    int GetRowCount() const { return m_nRows; }
    int GetCurrentRow() const { return m_iCurrentRow; }

    // A segment of a row's day (times: seconds since 1970); the row's day
    // becomes the local day of the start.
    void AddSegment(int iRow, int nType, int64_t tStart, int64_t tEnd, BOOL bRepaint);
    // -1: every row.
    void ClearRow(int iRow);
    // FALSE when t lies outside the row's loaded day; TRUE (nothing done)
    // for a row without a day.
    BOOL SetCurrentTime(int iRow, int64_t t);
    // The row's playback time lies after its last segment's end.
    BOOL HasPassedEnd(int iRow) const;
    bool HasRow(int iRow) const { return FindRow(iRow) != nullptr; }
    // The row's playback second of its day; kNoSecond when none.
    uint32_t GetCurrentSecond(int iRow) const;
    // Local midnight of the row's day; 0 without a row.
    int64_t GetDayStart(int iRow) const;

    void ZoomIn(int x = -1);
    void ZoomOut(int x = -1);
    void ZoomReset();
    void MoveLeft();
    void MoveRight();
    void GoToStart();
    void GoToEnd();
    void RowUp();
    void RowDown();

    int GetZoom() const { return m_nZoom; }
    QRect GetArea() const { return m_rcArea; }
    TimeSpan64 GetStrip() const { return m_strip; }
    TimeLineRowHeights GetRowHeights() const { return m_heights; }
    int64_t GetPointerX() const { return m_nPointerX; }
    // Where the current row's bar lies (below the ruler); empty when it is
    // not drawn.
    QRect CurrentBarRect() const;
    // Where thin row i (in drawing order) lies; empty when not drawn.
    QRect ThinRowRect(int iRow) const;
    int64_t TimeAt(int x) const { return TimeAtX(m_strip, x); }
    int XOf(int64_t second) const { return static_cast<int>(TimeToX(m_strip, second)); }

signals:
    // A double click on the current row that holds a day: play from t.
    void PlayRequested(int iRow, qint64 t);
    // The row buttons made another row current.
    void RowSelected(int iRow);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Segment {
        int nType = 0;
        uint32_t dwStart = 0;  // second of the day
        uint32_t dwEnd = 0;    // seconds from the day's start (may pass 86400)
    };
    struct Row {
        int iKey = 0;  // the pane
        uint32_t dwCurrent = kNoSecond;
        int64_t tDayStart = 0;  // local midnight
        uint32_t dwFirst = 0;
        uint32_t dwLast = 0;
        std::vector<Segment> segments;
    };

    void Relayout();
    TimeSpan64 AreaSpan() const { return {m_rcArea.left(), m_rcArea.left() + int64_t{m_rcArea.width()}}; }
    void SetStrip(const TimeSpan64& strip);
    // The zoom changed with the second under x (-1: the area's centre)
    // kept there.
    void ZoomTo(int nZoom, int x);
    Row* FindRow(int iRow);
    const Row* FindRow(int iRow) const;
    void OnPointerTimer();
    // x moved into the area's columns.
    int AreaX(int x) const;

    void DrawGradientBand(QPainter& dc, const QRect& rc, COLORREF crBase, int nLight) const;
    void DrawRow(QPainter& dc, const QRect& rc, int iRow, bool bCurrent) const;
    void DrawRuler(QPainter& dc, const QRect& rc) const;

    // Geometry (Relayout) and view state.
    QRect m_rcArea;       // the visible part, rows centred
    TimeSpan64 m_strip;   // the whole day at the zoom
    TimeLineRowHeights m_heights{3, kRowHeightMax};
    int m_nRows = 16;
    int m_iCurrentRow = 0;
    int m_nZoom = 1;
    // Mouse.
    int64_t m_nPointerX = -1;
    bool m_bDragging = false;
    int m_nDragX = 0;
    QTimer m_pointerTimer;  // timer 1: the pointer line goes once the cursor left
    // Rows in the order they were made.
    std::vector<Row> m_rows;
};
