/*
 * Resets every local playback record in CClientData both at construction and in StopAll, and
 * paints the frame; UpdateButtons does nothing.
 */
#include "CLocalPlayPanel.h"

#include <QPainter>

#include "CClientData.h"

CLocalPlayPanel::CLocalPlayPanel(QWidget* pParent) : CChildPanel(IDD, pParent, 0x373737) {
    for (LocalPlayRecord& record : CClientData::GetInstance()->stLocalPlay) record.Reset();
}

void CLocalPlayPanel::StopAll() {
    for (LocalPlayRecord& record : CClientData::GetInstance()->stLocalPlay) record.Reset();
}

void CLocalPlayPanel::UpdateButtons() {}

void CLocalPlayPanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    DrawFrame(&dc, 0x535353, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}
