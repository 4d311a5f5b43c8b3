#pragma once
// Base of the main window's panels and bars: an embedded CLangDialog
// (window type Qt::Widget) on a solid background colour whose controls all
// show white text on that colour; Enter and Esc are swallowed in every
// control. DrawFrame paints the panels' frame and skin bands.
#include <QImage>
#include <QRect>

#include "CLangDialog.h"

class QPainter;

class CChildPanel : public CLangDialog {
    Q_OBJECT

public:
    CChildPanel(UINT nIDTemplate, QWidget* pParent, COLORREF crBack);

    bool SwallowsEnterEsc() const override { return true; }
    COLORREF GetBkColor() const { return m_crBack; }

    // A 1-pixel frame of crFrame round the whole panel, then the top band
    // when the three top images are all there (caps at their own size at
    // the ends, the middle stretched between them) and the bottom band
    // likewise. Any image may be null. Paint from paintEvent.
    void DrawFrame(QPainter* pDC, COLORREF crFrame, const QImage* pTopLeft, const QImage* pTopMiddle,
                   const QImage* pTopRight, const QImage* pBottomLeft, const QImage* pBottomMiddle,
                   const QImage* pBottomRight);
    // The same inside rc on any painter.
    static void DrawFrameRect(QRect rc, QPainter* pDC, COLORREF crFrame, const QImage* pTopLeft,
                              const QImage* pTopMiddle, const QImage* pTopRight, const QImage* pBottomLeft,
                              const QImage* pBottomMiddle, const QImage* pBottomRight);

protected:
    const COLORREF m_crBack;
};
