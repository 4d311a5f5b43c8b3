/*
 * Gives the vertical bar neighbour minimums of 10 before the base Create runs.
 */
#include "CVertSplitter.h"

BOOL CVertSplitter::Create(QWidget* pParent, UINT nID) {
    SetMinSizes(10, 10);
    return CSplitterBar::Create(pParent, nID);
}
