#pragma once
// What the main panel's two splitter bars share: a bar that takes the
// place of a control of its parent, keeps two lists of neighbours (first:
// left of or above it; second: right of or below it), lets the user drag
// it within limits that keep each neighbour and each side of the parent at
// its minimum, and then moves itself and resizes its neighbours.
//
// The drag needs no loop of its own: a left press grabs the mouse and the
// keyboard; the pointer moves an overlay rectangle (the feedback), held
// within the limits; the left button's release, a right press or Esc ends
// the drag (other keys are swallowed), and a distance other than 0 then
// moves the bar and lays its neighbours out again. The bar's place on its
// axis is an ordinary widget position: the parent's layout may move it.
//
// Life: a member of its parent panel, which is its Qt parent after Create;
// the neighbours are the parent's other children (held as QPointers). GUI
// thread only.
#include <QPointer>
#include <QWidget>
#include <vector>

#include "skin/CDibBitmap.h"
#include "SplitterLimits.h"
#include "WinTypes.h"

class CSplitterBar : public QWidget {
    Q_OBJECT

public:
    ~CSplitterBar() override;

    // Becomes the parent's child control nID (taking the place of one the
    // parent already has). TRUE.
    virtual BOOL Create(QWidget* pParent, UINT nID);
    // The skin bitmap of the bar's face.
    void SetBitmap(UINT nID);
    void SetMinSizes(int nFirst, int nSecond);
    void SetMargin(int n) { m_nMargin = n; }
    void SetBkColor(COLORREF cr) { m_crBack = cr; }
    BOOL AddFirst(QWidget* pWnd);
    BOOL AddSecond(QWidget* pWnd);
    // First neighbours end where the bar starts, second ones start where it
    // ends; each keeps its other edges. Then all repaint.
    void Relayout();

    bool IsDragging() const { return m_bDragging; }
    // The limits a press would drag within now.
    SplitterLimits DragLimits() const;
    // The overlay that shows where the bar would go (null when no drag).
    QWidget* Feedback() const { return m_pFeedback; }
    int MinFirst() const { return m_nMinFirst; }
    int MinSecond() const { return m_nMinSecond; }

protected:
    // bMovesAlongX: the vertical bar, which moves left and right.
    explicit CSplitterBar(bool bMovesAlongX);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    int m_nMinFirst = 0;
    int m_nMinSecond = 0;

private:
    // Geometry along the bar's axis and across it.
    int Along(const QPoint& pt) const { return m_bAlongX ? pt.x() : pt.y(); }
    int Start(const QRect& rc) const { return m_bAlongX ? rc.x() : rc.y(); }
    int Length(const QRect& rc) const { return m_bAlongX ? rc.width() : rc.height(); }
    // A rectangle of the bar given along its length and across it.
    QRect FaceRect(int nAlong, int nAlongLen, int nAcross, int nAcrossLen) const;
    int PointerAlong(const QMouseEvent* event) const;

    void BeginDrag(int nPress);
    void EndDrag();
    void PaintFace(QPainter& dc);

    const bool m_bAlongX;
    QWidget* m_pParent = nullptr;
    std::vector<QPointer<QWidget>> m_firstWnds;
    std::vector<QPointer<QWidget>> m_secondWnds;
    int m_nMargin = 2;
    UINT m_nBitmapID = 0;
    CDibBitmap m_dib;
    COLORREF m_crBack = 0;

    // The drag under way.
    bool m_bDragging = false;
    SplitterLimits m_limits;
    int m_nPress = 0;     // pointer at the press, along the axis, in the parent
    int m_nDistance = 0;  // of the last pointer move
    QPointer<QWidget> m_pFeedback;  // child of the parent while dragging
};
