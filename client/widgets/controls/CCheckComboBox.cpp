/*
 * Shows a combo box whose list items carry check boxes, with each item's state kept in the model
 * under kCheckRole. A delegate paints each row as a check box column followed by the item text.
 * CheckBoxRect gives the same box for painting and for hit testing, so a click lands where the box
 * is drawn. Presses on the list viewport and Space in the list or on the closed combo all reach
 * SetCheck. SetCheck stores the state, keeps the select-all item in step with the others, emits
 * CheckChanged and repaints both the closed combo and the open list.
 */
#include "CCheckComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "skin/ClientLook.h"

namespace {

// A list item: its check box, then the text after one blank, in the
// palette's colours (highlighted when selected, greyed when disabled).
class CCheckItemDelegate : public QStyledItemDelegate {
public:
    explicit CCheckItemDelegate(CCheckComboBox* pCombo) : QStyledItemDelegate(pCombo), m_pCombo(pCombo) {}

    // The width grows by the check box column. The height comes only from the font's text cell
    // height, its external leading and 2 px, whatever the base size hint gives.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QFont font = m_pCombo->font();
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        return QSize(size.width() + CheckWidth(font), TextCellHeight(font) + TextExternalLeading(font) + 2);
    }

    // The whole row first gets the plain ground, so a selected row's check box column never shows
    // the highlight. Only the text part gets the highlight colour.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QPalette& pal = option.palette;
        bool enabled = m_pCombo->isEnabled();
        bool selected = (option.state & QStyle::State_Selected) != 0;
        QColor back = selected ? pal.color(QPalette::Highlight) : enabled ? pal.color(QPalette::Base) : pal.color(QPalette::Button);
        QColor text = selected ? pal.color(QPalette::HighlightedText)
                               : pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
        QRect box = m_pCombo->CheckBoxRect(option.rect);
        painter->save();
        painter->fillRect(option.rect, enabled ? pal.color(QPalette::Base) : pal.color(QPalette::Button));
        // The text part runs from just right of the box to the row's right edge. For a row
        // spanning x 0..99 with the box ending at 18, it starts at 19 and is 81 wide.
        QRect rcText(box.right() + 1, option.rect.y(), option.rect.right() - box.right(), option.rect.height());
        painter->fillRect(rcText, back);

        QStyleOptionButton check;
        check.rect = box.adjusted(2, 0, -2, 0);
        // Centres a square in the inset box. A 20 x 14 box gives a 14 px square shifted 3 px
        // right.
        int side = std::min(check.rect.width(), check.rect.height());
        check.rect = QRect(check.rect.x() + (check.rect.width() - side) / 2, check.rect.y() + (check.rect.height() - side) / 2, side, side);
        check.state = QStyle::State_Enabled;
        // With no State_Enabled, the style draws the box as disabled.
        if (!enabled) check.state = QStyle::State_None;
        check.state |= index.data(CCheckComboBox::kCheckRole).toBool() ? QStyle::State_On : QStyle::State_Off;
        // A standard check box whatever the list's colours: white inside,
        // a dark mark (the original drew the system's check box).
        check.palette = QPalette(Qt::black, QColor(240, 240, 240), Qt::white, QColor(160, 160, 160),
                                 QColor(200, 200, 200), Qt::black, Qt::white, Qt::white, QColor(240, 240, 240));
        m_pCombo->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, m_pCombo);

        painter->setPen(text);
        painter->setFont(m_pCombo->font());
        QString label = QLatin1Char(' ') + index.data(Qt::DisplayRole).toString();
        // Long labels end in an ellipsis inside the text part rather than running past the row.
        QString shown = QFontMetrics(m_pCombo->font()).elidedText(label, Qt::ElideRight, rcText.width());
        painter->drawText(rcText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        painter->restore();
    }

    // For example, a cell height of 13 with no leading gives a 19 px column.
    static int CheckWidth(const QFont& font) { return TextCellHeight(font) + TextExternalLeading(font) + 6; }

private:
    CCheckComboBox* m_pCombo;
};

// A double click counts as a press, so a quick second click on a box toggles it again instead of
// reaching the view.
bool IsLeftPress(QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
    return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}

}  // namespace

CCheckComboBox::CCheckComboBox(QWidget* pParent) : QComboBox(pParent) {
    // The delegate is parented to the combo, so it goes with it.
    setItemDelegate(new CCheckItemDelegate(this));
    // The view's own container filters its viewport too; a filter installed
    // later runs first.
    view()->viewport()->installEventFilter(this);
    // This filter on the view itself catches Space in the open list (see eventFilter).
    view()->installEventFilter(this);
}

QRect CCheckComboBox::CheckBoxRect(const QRect& rcItem) const {
    // The box starts at the item's left edge, is inset 1 px top and bottom, and its height is
    // clamped at 0 for rows under 2 px.
    return QRect(rcItem.x(), rcItem.y() + 1, CCheckItemDelegate::CheckWidth(font()), std::max(0, rcItem.height() - 2));
}

bool CCheckComboBox::IsSelectAll(int nIndex) const {
    QVariant data = itemData(nIndex);
    // An item with no data never counts as select-all.
    return data.isValid() && data.toLongLong() == -1;
}

int CCheckComboBox::SelectAllIndex() const {
    // Scans from the end, so with several -1 items the last one is used.
    for (int i = count() - 1; i >= 0; --i)
        if (IsSelectAll(i)) return i;
    return -1;
}

BOOL CCheckComboBox::IsChecked(int nIndex) const {
    if (nIndex < 0 || nIndex >= count()) return FALSE;
    return itemData(nIndex, kCheckRole).toBool() ? TRUE : FALSE;
}

// Writes the model only: no signal and no repaint.
void CCheckComboBox::Store(int nIndex, bool bCheck) { setItemData(nIndex, bCheck, kCheckRole); }

void CCheckComboBox::SetAll(BOOL bCheck) {
    for (int i = 0; i < count(); ++i) Store(i, bCheck != FALSE);
}

void CCheckComboBox::Repaint() {
    update();
    view()->viewport()->update();
}

BOOL CCheckComboBox::SetCheck(int nIndex, BOOL bCheck) {
    if (nIndex < 0 || nIndex >= count()) return FALSE;
    bool wanted = bCheck != FALSE;
    BOOL old = IsChecked(nIndex);
    if ((old != FALSE) == wanted) return old;
    Store(nIndex, wanted);
    // Checking or clearing the select-all item also sets every other item, itself included.
    if (IsSelectAll(nIndex)) {
        SetAll(wanted);
    } else if (int all = SelectAllIndex(); all >= 0) {
        bool anyChecked = false;
        bool allEqual = true;
        for (int i = 0; i < count(); ++i) {
            if (i == all) continue;
            bool checked = IsChecked(i) != FALSE;
            anyChecked = anyChecked || checked;
            allEqual = allEqual && checked == wanted;
        }
        if (!anyChecked)
            SetAll(FALSE);
        else if (allEqual)
            SetAll(wanted);
        else
            Store(all, false);
    }
    // Only one signal, even when SetAll has changed many items.
    emit CheckChanged();
    Repaint();
    return old;
}

void CCheckComboBox::CheckAll(BOOL bCheck) {
    // Items already in the requested state are skipped by SetCheck. Once a select-all rule has set
    // everything, the remaining calls do nothing and emit no signal.
    for (int i = 0; i < count(); ++i) SetCheck(i, bCheck);
}

void CCheckComboBox::SetSummaryText(const QString& strText) {
    // The same text causes neither a tooltip reset nor a repaint.
    if (strText == m_strSummary) return;
    m_strSummary = strText;
    setToolTip(strText);
    view()->setToolTip(strText);
    update();
}

void CCheckComboBox::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The closed combo shows the summary and no icon, never the current item's text.
    opt.currentText = m_strSummary;
    opt.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

void CCheckComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
        QComboBox::keyPressEvent(event);
        return;
    }
    event->accept();
    // The press is accepted either way. An auto-repeated Space is swallowed, so holding the key
    // does not flip the state back and forth.
    if (!event->isAutoRepeat() && currentIndex() >= 0) SetCheck(currentIndex(), !IsChecked(currentIndex()));
}

// Returning true consumes the press, so the view neither selects the row nor closes the list.
bool CCheckComboBox::OnListPress(QMouseEvent* event) {
    QPoint pt = event->position().toPoint();
    QModelIndex index = view()->indexAt(pt);
    // Reset on every press, so only a press that toggled a box swallows its release below.
    m_bBoxPressed = false;
    if (!index.isValid()) return false;
    QRect rcItem = view()->visualRect(index);
    if (!rcItem.contains(pt) || !CheckBoxRect(rcItem).contains(pt)) return false;
    m_bBoxPressed = true;
    SetCheck(index.row(), !IsChecked(index.row()));
    return true;
}

bool CCheckComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view()->viewport()) {
        if (IsLeftPress(event)) return OnListPress(static_cast<QMouseEvent*>(event));
        // Swallowing the release paired with a box toggle keeps the popup from treating it as a
        // pick.
        if (event->type() == QEvent::MouseButtonRelease && m_bBoxPressed) {
            m_bBoxPressed = false;
            return true;
        }
        return false;
    }
    // Space in the open list toggles the view's current row and is consumed. Other keys pass on.
    if (watched == view() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier) return false;
        int row = view()->currentIndex().row();
        if (!key->isAutoRepeat() && row >= 0) SetCheck(row, !IsChecked(row));
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}
