/*
 * Stores the row count (16 until set) and the current row as given, without checking them or
 * repainting.
 */
#include "CTimeLineCtrl.h"

CTimeLineCtrl::CTimeLineCtrl(QWidget* pParent) : QWidget(pParent) {}

void CTimeLineCtrl::SetRowCount(int nRows) { m_nRows = nRows; }

void CTimeLineCtrl::SetCurrentRow(int iRow) { m_iCurrentRow = iRow; }
