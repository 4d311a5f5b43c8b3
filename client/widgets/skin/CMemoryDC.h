#pragma once
// Off-screen painting without flicker: a painter on an image of the target
// rectangle's size, transparent at first; drawing uses the image's own
// coordinates ((0, 0) is the rectangle's top-left). When the object ends the
// image is composed onto the target painter at the rectangle's top-left in
// one drawImage, so pixels left transparent show what the target holds
// there (a widget's parent, S1).
//
// Life: one paint, on the stack; GUI thread (or whichever thread owns the
// target painter). The target must outlive it.
#include <QImage>
#include <QPainter>
#include <QRect>

class CMemoryDC : public QPainter {
public:
    CMemoryDC(QPainter* pDC, const QRect& rc);
    ~CMemoryDC();
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    const QImage& Image() const { return m_bitmap; }

private:
    // Owned: the off-screen bitmap; the target is the caller's.
    QImage m_bitmap;
    QPainter* m_pDC;
    QRect m_rect;
};
