#pragma once
// Select-and-restore of the painter's font in bold or normal weight (see
// CPenSelector.h for the rules); the font changes only when its weight does
// not match already.
#include <QPainter>

#include "WinTypes.h"

class CBoldFontSelector {
public:
    CBoldFontSelector(QPainter* pDC, BOOL bBold) : m_pDC(pDC) {
        m_pDC->save();
        QFont font = m_pDC->font();
        bool isBold = font.weight() == QFont::Bold;
        if (isBold == (bBold != FALSE)) return;
        font.setWeight(bBold ? QFont::Bold : QFont::Normal);
        m_pDC->setFont(font);
    }
    ~CBoldFontSelector() { m_pDC->restore(); }
    CBoldFontSelector(const CBoldFontSelector&) = delete;
    CBoldFontSelector& operator=(const CBoldFontSelector&) = delete;

private:
    QPainter* m_pDC;
};
