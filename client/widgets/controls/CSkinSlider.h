#pragma once
// The skinned slider of the volume popup: a channel image, a fill image
// over it from the minimum end to the thumb, and a thumb from a strip of
// four frames (normal, hover, pressed, disabled); horizontal, or vertical
// with the minimum at the bottom (public m_bHorizontal, set before use).
//
// States: 0 normal, 1 dragging, 2 hover over the thumb, 3 disabled. A
// press on the thumb starts a drag; a press elsewhere on the channel moves
// the thumb there at once and starts a drag, but reports nothing until the
// mouse moves or is released. Scroll(code, position): SB_THUMBTRACK with
// each move of a drag, SB_THUMBPOSITION then SB_ENDSCROLL (position 0) at
// its release (the original's WM_HSCROLL / WM_VSCROLL).
//
// The range is taken as given and SetPos does not clamp (a position past
// the maximum draws the thumb at the maximum end). An empty range (maximum
// <= minimum, such as -1..-1 without a mixer) or a channel no longer than
// the thumb has no travel: the thumb sits at the minimum end, drawn
// disabled, and the mouse does nothing.
//
// Images are not owned (skin store) and must outlive the slider.
// Life: a child of its panel. GUI thread only.
#include <QImage>
#include <QWidget>

#include "SkinSliderGeometry.h"
#include "WinTypes.h"

enum : int {
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_ENDSCROLL = 8,
};

class CSkinSlider : public QWidget {
    Q_OBJECT

public:
    explicit CSkinSlider(QWidget* pParent = nullptr);
    ~CSkinSlider() override = default;

    // Ignored unless all three are valid; the slider takes the channel's
    // size.
    void SetImages(const QImage* pChannel, const QImage* pFill, const QImage* pThumbStrip);
    // Once: the parent's pixels show through from then on. TRUE.
    BOOL CaptureBackground(QPainter* pParentDC);
    void SetBkColor(COLORREF cr);

    void SetRange(int nMin, int nMax, BOOL bRedraw);
    void GetRange(int& nMin, int& nMax) const;
    void SetPos(int nPos);
    int GetPos() const { return m_nPos; }
    // Into [lower, upper] of the two bounds.
    void ClampPos();
    void GetChannelRect(QRect* pRect) const;
    void GetThumbRect(QRect* pRect) const;
    // 0 normal, 1 dragging, 2 hover, 3 disabled (also for an empty range).
    int GetState() const;
    bool IsDragging() const { return m_bDragging; }

    QSize sizeHint() const override;

    BOOL m_bHorizontal = TRUE;

signals:
    void Scroll(int nCode, int nPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize ThumbSize() const { return QSize(m_nThumbW, m_nThumbH); }
    SkinSliderGeometry::Range GetRangeValue() const { return {m_nMin, m_nMax}; }
    bool HasTravel() const;
    void MoveTo(QPoint pt);
    void SetHoverState(QPoint pt);

    // Not owned (skin store).
    const QImage* m_pChannel = nullptr;
    const QImage* m_pFill = nullptr;
    const QImage* m_pThumb = nullptr;

    COLORREF m_crBack = 0x373737;
    bool m_bBackCaptured = false;
    int m_nThumbW = 0;
    int m_nThumbH = 0;
    int m_nChannelW = 0;
    int m_nChannelH = 0;
    bool m_bDragging = false;
    int m_nPos = 0;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nState = 0;
};
