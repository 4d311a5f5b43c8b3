#pragma once
// Select-and-restore of a one-pixel solid pen on a painter: the painter's
// state is saved when the selector is made and restored when it ends, so
// every exit of a drawing routine puts the painter back. Selectors live on
// the stack of one drawing routine and end in reverse order of their making;
// a change made through an outer selector while an inner one lives is undone
// with the inner one. The painter's thread.
#include <QPainter>

#include "ColorRef.h"
#include "WinTypes.h"

class CPenSelector {
public:
    CPenSelector(QPainter* pDC, COLORREF crPen) : m_pDC(pDC) {
        m_pDC->save();
        SetColor(crPen);
    }
    ~CPenSelector() { m_pDC->restore(); }
    CPenSelector(const CPenSelector&) = delete;
    CPenSelector& operator=(const CPenSelector&) = delete;

    void SetColor(COLORREF crPen) {
        QPen pen(ColorFromColorRef(crPen));
        pen.setWidth(1);
        m_pDC->setPen(pen);
    }

private:
    QPainter* m_pDC;
};
