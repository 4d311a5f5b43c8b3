/*
 * Saves the painter, sets the control font and, unless the colour is CLR_DEFAULT, the pen colour;
 * the destructor restores.
 */
#include "CStockFontSelector.h"

#include "ClientLook.h"
#include "ColorRef.h"

QFont CStockFontSelector::StockFont(int /*nStockObject*/) { return LogFont(13, 400); }

CStockFontSelector::CStockFontSelector(QPainter* pDC, int nStockObject, COLORREF crText) : m_pDC(pDC) {
    m_pDC->save();
    SelectStockObject(nStockObject);
    SetTextColor(crText);
}

void CStockFontSelector::SelectStockObject(int nStockObject) { m_pDC->setFont(StockFont(nStockObject)); }

void CStockFontSelector::SetTextColor(COLORREF crText) {
    // The text colour lives in the pen, so setting it replaces the current pen.
    if (crText != CLR_DEFAULT) m_pDC->setPen(ColorFromColorRef(crText));
}
