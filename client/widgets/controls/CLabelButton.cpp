/*
 * Paints its face in kFace and its text top-left in kText, using a fixed font from LogFont(13,
 * 400), through a CMemoryDC over the whole widget.
 */
#include "CLabelButton.h"

#include <QPainter>

#include "skin/CMemoryDC.h"
#include "skin/ClientLook.h"
#include "ColorRef.h"

CLabelButton::CLabelButton(QWidget* pParent) : QPushButton(pParent), m_font(LogFont(13, 400)) {
    // Clicks never take the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
}

void CLabelButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    CMemoryDC dc(&painter, rect());
    dc.fillRect(rect(), ColorFromColorRef(kFace));
    dc.setFont(m_font);
    dc.setPen(ColorFromColorRef(kText));
    dc.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, text());
}
