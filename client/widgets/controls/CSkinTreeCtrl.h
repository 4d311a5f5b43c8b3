#pragma once
// The dark tree of the device panel and the record search panel: every
// item's text is white; the selected item's text lies on RGB(0, 148, 255)
// (COLORREF 0xFF9400), every other item's on 0x373737, behind the text
// only, as a custom-drawn tree colours it. The tree's own background and
// font are its panel's to set. A plain QTreeWidget otherwise.
//
// Life: a child of its panel. GUI thread.
#include <QTreeWidget>

#include "WinTypes.h"

class CSkinTreeCtrl : public QTreeWidget {
    Q_OBJECT

public:
    explicit CSkinTreeCtrl(QWidget* pParent = nullptr);
    ~CSkinTreeCtrl() override = default;

    // An item whose data of this role is true is drawn as selected: the
    // drop target of a drag.
    static constexpr int kDropHiliteRole = Qt::UserRole + 100;
    // Null: none.
    void SetDropHilite(QTreeWidgetItem* pItem);
    QTreeWidgetItem* DropHilite() const;

    static constexpr COLORREF kTextColor = 0xFFFFFF;
    static constexpr COLORREF kSelectedTextBack = 0xFF9400;
    static constexpr COLORREF kTextBack = 0x373737;
};
