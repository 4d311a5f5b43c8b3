#pragma once
// A drop-down list whose items carry check boxes. The closed combo shows a
// summary text its owner composes (SetSummaryText), also as its tooltip and
// the open list's, never the selected item's text. One item may carry the
// item data -1: the select-all item, which checks or clears every item and
// follows their states (see SetCheck).
//
// Item states live in the model (role kCheckRole) and so move with their
// items when others are inserted or removed; new items start unchecked.
// Every change of a state made by SetCheck (and so by the user) emits one
// CheckChanged; SetAll changes states silently.
//
// The user: a click on an item's check box toggles it and keeps the list
// open; a click on its text selects it and closes the list without
// toggling. Space toggles the list's current item, or the selected item of
// the closed combo.
//
// Life: a child of its dialog or page; do not replace its view. GUI thread
// only.
#include <QComboBox>

#include "WinTypes.h"

class CCheckComboBox : public QComboBox {
    Q_OBJECT

public:
    static constexpr int kCheckRole = Qt::UserRole + 0x100;

    explicit CCheckComboBox(QWidget* pParent = nullptr);
    ~CCheckComboBox() override = default;

    // FALSE for an index that names no item.
    BOOL IsChecked(int nIndex) const;
    // Returns the old state. Nothing happens when the item already has the
    // state. Otherwise: the select-all item sets every item; any other item
    // makes the select-all item (if there is one) follow: cleared with
    // everything when no other item is checked any more, checked when all
    // other items are checked, else cleared alone. Then CheckChanged.
    BOOL SetCheck(int nIndex, BOOL bCheck);
    // SetCheck on every item in index order.
    void CheckAll(BOOL bCheck);
    // Every state, without a signal.
    void SetAll(BOOL bCheck);
    void SetSummaryText(const QString& strText);
    QString GetSummaryText() const { return m_strSummary; }
    // The index of the select-all item (the last with data -1), or -1.
    int SelectAllIndex() const;

    // The check box of an item of the open list, in the list's viewport.
    QRect CheckBoxRect(const QRect& rcItem) const;

signals:
    void CheckChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsSelectAll(int nIndex) const;
    void Store(int nIndex, bool bCheck);
    void Repaint();
    bool OnListPress(QMouseEvent* event);

    QString m_strSummary;
    bool m_bBoxPressed = false;  // the list's last press toggled a check box
};
