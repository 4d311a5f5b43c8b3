/*
 * Paints the button flat: kFace fill, a one-pixel kFrame outline inside its edges, then its text
 * at the top-left, the same in every state.
 */
#include "CFlatButton.h"

#include <QPainter>

#include "ColorRef.h"

void CFlatButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter dc(this);
    QRect rc = rect();
    dc.fillRect(rc, ColorFromColorRef(kFace));
    dc.setPen(ColorFromColorRef(kFrame));
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(rc.adjusted(0, 0, -1, -1));
    QRect rcText = rc.adjusted(5, 4, -5, -2);
    dc.setPen(palette().color(QPalette::ButtonText));
    dc.setFont(font());
    dc.drawText(rcText, Qt::AlignLeft | Qt::AlignTop, text());
}
