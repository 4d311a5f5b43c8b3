#pragma once
// The position slider of the local playback bar, painted from six bitmaps
// (left end, filled track, empty track, right end, thumb, disabled thumb;
// only the first pixel column of the two track bitmaps is used), moved by
// dragging and by the keys (Page Up/Down by the page, Home, End, arrows by
// one). The track spans 0..maximum: the thumb's left edge is at
// (W - thumb width) * position / maximum; the minimum only bounds SetPos and
// is the Home key's target. A maximum of 0, or a slider no wider than its
// thumb, keeps the thumb at the left and maps every point to 0.
//
// Signals, each queued so that it arrives after the handler that caused it
// has returned (the original posted them): Tracking(position) on a press
// and every move of a drag, PosChanged(position) on the release and after
// every handled key. SetPos signals nothing. While disabled the slider
// ignores the mouse and the keys and draws the disabled thumb at the left.
//
// Life: a child of its bar, given its bitmaps once the bar initialises.
// GUI thread only.
#include <QImage>
#include <QWidget>

#include "WinTypes.h"

class CBitmapSlider : public QWidget {
    Q_OBJECT

public:
    explicit CBitmapSlider(QWidget* pParent = nullptr);
    ~CBitmapSlider() override = default;

    // Loads the six bitmap resources; the slider keeps its width and is
    // fixed to the thumb's height. TRUE.
    BOOL SetBitmaps(UINT nLeftEnd, UINT nFilled, UINT nEmpty, UINT nRightEnd, UINT nThumb, UINT nThumbDisabled);
    void SetRange(int nMin, int nMax, BOOL bRedraw);
    void SetRangeMin(int nMin, BOOL bRedraw);
    void SetRangeMax(int nMax, BOOL bRedraw);
    // Clamped to at most the maximum, then to at least the minimum.
    void SetPos(int nPos);
    int GetPos() const { return m_nPos; }
    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    void SetPageSize(int nPage) { m_nPage = nPage; }
    bool IsDragging() const { return m_bDragging; }

    // Left edge of the thumb for a position, and the position under a
    // point's x; pure.
    static int ThumbLeft(int nWidth, int nThumbWidth, int nPos, int nMax);
    static int PointToPos(int nWidth, int nThumbWidth, int x, int nMax);

    QSize sizeHint() const override;

signals:
    void Tracking(int nPos);
    void PosChanged(int nPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DragTo(int x);
    void PostTracking();
    void PostPosChanged();

    int m_nMax = 100;
    int m_nMin = 0;
    int m_nPos = 0;
    int m_nPage = 20;
    int m_nThumbW = 0;
    int m_nThumbH = 0;
    int m_nEndW = 0;
    int m_nEndH = 0;
    bool m_bDragging = false;
    // Owned copies of the bitmaps: left end, filled, empty, right end,
    // thumb, disabled thumb.
    QImage m_bmp[6];
};
