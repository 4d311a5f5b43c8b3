/*
 * Constructs the remote playback bar on the dark background and paints its frame; its three shell
 * operations do nothing.
 */
#include "CPlayBackPanel.h"

#include <QPainter>

CPlayBackPanel::CPlayBackPanel(QWidget* pParent) : CChildPanel(IDD, pParent, 0x373737) {}

void CPlayBackPanel::UpdateButtons() {}

void CPlayBackPanel::RedrawGrid() {}

void CPlayBackPanel::CloseAllPanes() {}

void CPlayBackPanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    DrawFrame(&dc, 0x535353, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}
