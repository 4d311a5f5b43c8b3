/*
 * Gives a panel a palette that its children inherit (background colour, white text, grey when
 * disabled) and installs the application-wide Enter/Esc filter. It also paints the frame and skin
 * bands. DrawFrame passes the widget's own rect to DrawFrameRect, which draws the outline first
 * and the bands over it.
 */
#include "CChildPanel.h"

#include <QPainter>
#include <QPalette>

#include "CEnterEscFilter.h"
#include "ColorRef.h"

namespace {

bool Usable(const QImage* image) { return image != nullptr && !image->isNull(); }

// A band needs all three images; if one is missing, the whole band is skipped.
bool AllUsable(const QImage* a, const QImage* b, const QImage* c) { return Usable(a) && Usable(b) && Usable(c); }

// Caps at their own size at both ends of the band that starts at top, the
// middle stretched between them at its own height.
void DrawBand(QPainter* dc, const QRect& rc, int top, const QImage& left, const QImage& middle,
              const QImage& right) {
    // The right cap is placed by its own width from the right edge: with x 0, width 200 and a
    // 10-pixel right cap it starts at x 190.
    int rightEdge = rc.x() + rc.width();
    dc->drawImage(QPoint(rc.x(), top), left);
    dc->drawImage(QPoint(rightEdge - right.width(), top), right);
    // The middle fills the gap between the caps: width 200 with 10-pixel caps gives 180. Caps
    // wider than the panel give a non-positive width and no middle.
    QRect stretch(rc.x() + left.width(), top, rc.width() - left.width() - right.width(), middle.height());
    if (stretch.width() > 0) dc->drawImage(stretch, middle);
}

}  // namespace

CChildPanel::CChildPanel(UINT nIDTemplate, QWidget* pParent, COLORREF crBack)
    : CLangDialog(nIDTemplate, pParent), m_crBack(crBack) {
    // Without this flag, a QDialog with a parent would open as its own window instead of being
    // embedded.
    setWindowFlags(Qt::Widget);
    // Children inherit the palette: every static, edit, button and list of
    // the panel shows white text on the panel's colour; disabled ones grey.
    QPalette pal = palette();
    QColor back = ColorFromColorRef(crBack);
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button})
        pal.setColor(role, back);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(role, Qt::white);
        pal.setColor(QPalette::Disabled, role, QColor(150, 150, 150));
    }
    setPalette(pal);
    // With autoFillBackground set, the panel paints its Window colour itself behind its children.
    setAutoFillBackground(true);
    CEnterEscFilter::Install();
}

void CChildPanel::DrawFrame(QPainter* pDC, COLORREF crFrame, const QImage* pTopLeft, const QImage* pTopMiddle,
                            const QImage* pTopRight, const QImage* pBottomLeft, const QImage* pBottomMiddle,
                            const QImage* pBottomRight) {
    DrawFrameRect(rect(), pDC, crFrame, pTopLeft, pTopMiddle, pTopRight, pBottomLeft, pBottomMiddle, pBottomRight);
}

void CChildPanel::DrawFrameRect(QRect rc, QPainter* pDC, COLORREF crFrame, const QImage* pTopLeft,
                                const QImage* pTopMiddle, const QImage* pTopRight, const QImage* pBottomLeft,
                                const QImage* pBottomMiddle, const QImage* pBottomRight) {
    if (pDC == nullptr || rc.isEmpty()) return;
    // save and restore keep the caller's pen and brush unchanged.
    pDC->save();
    pDC->setPen(ColorFromColorRef(crFrame));
    pDC->setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the outline inside rc, because drawRect's right and bottom
    // edges fall one pixel past the rectangle.
    pDC->drawRect(rc.adjusted(0, 0, -1, -1));
    if (AllUsable(pTopLeft, pTopMiddle, pTopRight)) DrawBand(pDC, rc, rc.y(), *pTopLeft, *pTopMiddle, *pTopRight);
    if (AllUsable(pBottomLeft, pBottomMiddle, pBottomRight)) {
        // The bottom band's top is the bottom edge less the middle image's height, so a cap taller
        // than the middle reaches below rc.
        int top = rc.y() + rc.height() - pBottomMiddle->height();
        DrawBand(pDC, rc, top, *pBottomLeft, *pBottomMiddle, *pBottomRight);
    }
    pDC->restore();
}
