/*
 * Widens the popup list to fit the widest item text just before it opens, by setting the view's
 * minimum width from DroppedWidth.
 */
#include "CAutoWidthComboBox.h"

#include <QAbstractItemView>
#include <QStyle>
#include <algorithm>

int CAutoWidthComboBox::DroppedWidth() const {
    QFontMetrics fm(font());
    int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, fm.horizontalAdvance(itemText(i)) + scroll);
    return widest + fm.horizontalAdvance(QLatin1Char('0'));
}

void CAutoWidthComboBox::showPopup() {
    view()->setMinimumWidth(DroppedWidth());
    QComboBox::showPopup();
}
