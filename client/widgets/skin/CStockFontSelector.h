#pragma once
// Select-and-restore of a stock font and a text colour (see CPenSelector.h
// for the rules). The one stock font the client draws with is
// DEFAULT_GUI_FONT: the control font, Tahoma of cell height 13. The text
// colour is the painter's pen colour; CLR_DEFAULT keeps the current one.
#include <QPainter>

#include "WinTypes.h"

constexpr int DEFAULT_GUI_FONT = 17;
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

class CStockFontSelector {
public:
    CStockFontSelector(QPainter* pDC, int nStockObject, COLORREF crText = CLR_DEFAULT);
    ~CStockFontSelector() { m_pDC->restore(); }
    CStockFontSelector(const CStockFontSelector&) = delete;
    CStockFontSelector& operator=(const CStockFontSelector&) = delete;

    void SelectStockObject(int nStockObject);
    void SetTextColor(COLORREF crText);

    // The font of a stock object (DEFAULT_GUI_FONT; any other is the same).
    static QFont StockFont(int nStockObject);

private:
    QPainter* m_pDC;
};
