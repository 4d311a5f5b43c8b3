#include "CMenuXPFrameFilter.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>

#include "CMenuXPStyle.h"
#include "ColorRef.h"

bool CMenuXPFrameFilter::eventFilter(QObject* watched, QEvent* event) {
    auto* menu = event->type() == QEvent::Paint ? qobject_cast<QMenu*>(watched) : nullptr;
    if (menu == nullptr) return false;
    // The menu paints itself first (its own handler, as delivery would call
    // it), then the frame goes on top within the same paint.
    static_cast<QObject*>(menu)->event(event);
    QPainter painter(menu);
    painter.setPen(ColorFromColorRef(CMenuXPStyle::kFrameColor));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(menu->rect().adjusted(0, 0, -1, -1));
    return true;
}
