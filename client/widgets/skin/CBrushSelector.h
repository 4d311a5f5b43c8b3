#pragma once
// Select-and-restore of a brush (see CPenSelector.h for the rules): a solid
// brush of the colour, or no brush (hollow) for CLR_HOLLOW (0xFFFFFFFF).
#include <QPainter>

#include "ColorRef.h"
#include "WinTypes.h"

constexpr COLORREF CLR_HOLLOW = 0xFFFFFFFF;

class CBrushSelector {
public:
    CBrushSelector(QPainter* pDC, COLORREF crBrush) : m_pDC(pDC) {
        m_pDC->save();
        m_pDC->setBrush(crBrush == CLR_HOLLOW ? QBrush(Qt::NoBrush) : QBrush(ColorFromColorRef(crBrush)));
    }
    ~CBrushSelector() { m_pDC->restore(); }
    CBrushSelector(const CBrushSelector&) = delete;
    CBrushSelector& operator=(const CBrushSelector&) = delete;

private:
    QPainter* m_pDC;
};
