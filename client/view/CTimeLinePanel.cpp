/*
 * Holds the time-line control under control id 249 and, on each resize, keeps it one pixel inside
 * the panel's frame on every side.
 */
#include "CTimeLinePanel.h"

#include <QPainter>

#include "CTimeLineCtrl.h"
#include "CtrlId.h"

CTimeLinePanel::CTimeLinePanel(QWidget* pParent)
    : CChildPanel(IDD, pParent, 0x373737), m_pTimeLine(new CTimeLineCtrl(this)) {
    SetCtrlId(m_pTimeLine, 249);
}

void CTimeLinePanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    DrawFrame(&dc, 0x535353, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void CTimeLinePanel::resizeEvent(QResizeEvent*) { m_pTimeLine->setGeometry(rect().adjusted(1, 1, -1, -1)); }
