#pragma once
// The menus' double buffer: a painter on an image as large as the target
// up to the buffered rectangle's far corner, so that drawing code uses the
// target's coordinates unchanged; painting is clipped to the rectangle.
// When the object ends the rectangle is copied to the same place on the
// target. An empty rectangle buffers the target's whole clip box (the
// painter's clip bounds, else its device).
//
// Life: one paint, on the stack; the thread of the target painter.
#include <QImage>
#include <QPainter>
#include <QRect>

class CBufferDC : public QPainter {
public:
    CBufferDC(QPainter* pTarget, const QRect& rc);
    ~CBufferDC();
    CBufferDC(const CBufferDC&) = delete;
    CBufferDC& operator=(const CBufferDC&) = delete;

    QRect BufferedRect() const { return m_rect; }

private:
    static QRect ClipBoxOf(QPainter* pTarget);

    QPainter* m_pTarget;  // the caller's
    QRect m_rect;
    QImage m_bitmap;      // owned
};
