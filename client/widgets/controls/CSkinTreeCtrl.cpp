#include "CSkinTreeCtrl.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>
#include <algorithm>

#include "skin/ClientLook.h"
#include "ColorRef.h"

namespace {

// Paints icon and check as the style does, then the text on its own
// background colour, which covers the text's extent and the item's height.
class CSkinTreeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows as high as a tree's of the original: the text plus a margin, at
    // least the 16 pixels of an item icon.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        return QSize(size.width(), std::max({size.height(), TextCellHeight(option.font) + 4, 18}));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        bool selected = (opt.state & QStyle::State_Selected) != 0 || index.data(CSkinTreeCtrl::kDropHiliteRole).toBool();
        QString text = opt.text;
        QStyle* style = opt.widget != nullptr ? opt.widget->style() : nullptr;
        if (style == nullptr) return;
        QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        int width = std::min(textRect.width(), opt.fontMetrics.horizontalAdvance(text) + 4);
        QRect back(textRect.x(), opt.rect.y(), std::max(0, width), opt.rect.height());
        painter->save();
        painter->fillRect(back, ColorFromColorRef(selected ? CSkinTreeCtrl::kSelectedTextBack : CSkinTreeCtrl::kTextBack));
        painter->setPen(ColorFromColorRef(CSkinTreeCtrl::kTextColor));
        painter->setFont(opt.font);
        QString shown = opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width() - 2);
        painter->drawText(back.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        painter->restore();
    }
};

}  // namespace

CSkinTreeCtrl::CSkinTreeCtrl(QWidget* pParent) : QTreeWidget(pParent) {
    setItemDelegate(new CSkinTreeDelegate(this));
    // The text's own background shows the selection; the style's row
    // highlight stays invisible.
    QPalette pal = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Highlight, Qt::transparent);
        pal.setColor(group, QPalette::HighlightedText, ColorFromColorRef(kTextColor));
    }
    setPalette(pal);
}

void CSkinTreeCtrl::SetDropHilite(QTreeWidgetItem* pItem) {
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it)
        if ((*it)->data(0, kDropHiliteRole).toBool() && *it != pItem) (*it)->setData(0, kDropHiliteRole, false);
    if (pItem != nullptr) pItem->setData(0, kDropHiliteRole, true);
}

QTreeWidgetItem* CSkinTreeCtrl::DropHilite() const {
    for (QTreeWidgetItemIterator it(const_cast<CSkinTreeCtrl*>(this)); *it != nullptr; ++it)
        if ((*it)->data(0, kDropHiliteRole).toBool()) return *it;
    return nullptr;
}
