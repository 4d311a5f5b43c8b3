/*
 * Paints a flat, dark combo box on top of QComboBox, which still owns the model, the popup and
 * most input. paintEvent draws the frame, the drop-down button and the current text itself. The
 * button's look comes from GetDrawState, which m_bLButtonDown, m_bMouseOver and the focus state
 * feed. The mouse, enter/leave, focus and hidePopup handlers update these and repaint. A delegate
 * and the view's palette give the popup list the same colours and the fixed item height.
 */
#include "CCJFlatComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "skin/CDibBitmap.h"
#include "skin/CMemoryDC.h"
#include "skin/ClientLook.h"
#include "ColorRef.h"
#include "skin/SkinImageOps.h"

namespace {

// The four looks of the button sit side by side in this bitmap.
constexpr UINT kButtonBitmap = 300;
constexpr int kButtonWidth = 15;

// List items 14 pixels high: white on the face, the palette's highlight
// when selected.
class CFlatItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The width comes from the base delegate; only the height is fixed.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), CCJFlatComboBox::kItemHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        bool selected = (option.state & QStyle::State_Selected) != 0;
        // save and restore keep the pen and font changes from leaking into the view's other
        // painting.
        painter->save();
        painter->fillRect(option.rect, selected ? option.palette.color(QPalette::Highlight)
                                                : ColorFromColorRef(CCJFlatComboBox::kFace));
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : ColorFromColorRef(CCJFlatComboBox::kText));
        painter->setFont(LogFont(13, 400));
        // The 1 px left inset matches the closed box's text in paintEvent.
        painter->drawText(option.rect.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

// A sunken (shadow first) or raised (highlight first) one-pixel frame.
void Draw3dRect(QPainter& dc, const QRect& rc, const QColor& topLeft, const QColor& bottomRight) {
    dc.setPen(topLeft);
    // The top and left edges use the first colour and the bottom and right the second. Swapping
    // the colours turns a sunken frame into a raised one.
    dc.drawLine(rc.topLeft(), rc.topRight());
    dc.drawLine(rc.topLeft(), rc.bottomLeft());
    dc.setPen(bottomRight);
    dc.drawLine(rc.bottomLeft(), rc.bottomRight());
    dc.drawLine(rc.topRight(), rc.bottomRight());
}

}  // namespace

CCJFlatComboBox::CCJFlatComboBox(QWidget* pParent) : QComboBox(pParent) {
    CDibBitmap strip;
    if (strip.LoadBitmap(kButtonBitmap)) {
        // Black is passed as the mask colour. The strip is split into four equal looks; a 60-pixel
        // strip gives four 15-pixel images. If the load fails the array stays null, and
        // HasButtonImages selects the drawn button.
        QImage image = MaskedImage(strip.Image(), qRgb(0, 0, 0));
        int width = image.width() / 4;
        for (int i = 0; i < 4; ++i) m_imgButton[i] = image.copy(i * width, 0, width, image.height());
    }
    // The delegate is parented to the combo box, so Qt deletes it with the box.
    setItemDelegate(new CFlatItemDelegate(this));
    setFont(LogFont(13, 400));
    QPalette pal = view()->palette();
    pal.setColor(QPalette::Base, ColorFromColorRef(kFace));
    pal.setColor(QPalette::Text, ColorFromColorRef(kText));
    view()->setPalette(pal);
}

QSize CCJFlatComboBox::sizeHint() const {
    QSize size = QComboBox::sizeHint();
    // The height is the item height plus 6 for the frame rings, whatever the base class suggests.
    return QSize(size.width(), kItemHeight + 6);
}

CCJFlatComboBox::DrawState CCJFlatComboBox::GetDrawState() const {
    // The order sets priority: disabled over pressed, pressed over hot.
    if (!isEnabled()) return kDisabled;
    if (m_bLButtonDown) return kPressed;
    if (m_bMouseOver || hasFocus()) return kHot;
    return kNormal;
}

QRect CCJFlatComboBox::ButtonRect() const {
    // With images the inset is 3 (border plus two face rings); without them it is 2. Example:
    // width 100 with images gives a 94-wide inner rectangle at x 3, so the button starts at 3 + 94
    // - 15 = 82.
    int inset = HasButtonImages() ? 3 : 2;
    QRect rc = rect().adjusted(inset, inset, -inset, -inset);
    rc.setLeft(rc.x() + rc.width() - kButtonWidth);
    return rc;
}

QRect CCJFlatComboBox::ItemRect() const {
    // The text field runs from the left edge up to the button, inset 3 on the left and 2 at the
    // top and bottom.
    QRect rc(0, 0, ButtonRect().x(), height());
    return rc.adjusted(3, 2, 0, -2);
}

bool CCJFlatComboBox::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Alt plus a key that produces text is consumed before QComboBox sees it. Alt alone, or
        // Alt with a key that has no text, passes through.
        if ((key->modifiers() & Qt::AltModifier) != 0 && !key->text().isEmpty()) {
            event->accept();
            return true;
        }
    }
    return QComboBox::event(event);
}

void CCJFlatComboBox::DrawFrame(QPainter& dc, DrawState state) const {
    // The rectangle is shrunk by one because drawRect with a one-pixel pen covers the right and
    // bottom edges too; this keeps the frame inside the widget.
    QRect rc = rect().adjusted(0, 0, -1, -1);
    QColor face = ColorFromColorRef(kFace);
    dc.setBrush(Qt::NoBrush);
    if (HasButtonImages()) {
        dc.setPen(ColorFromColorRef(kBorder));
        dc.drawRect(rc);
    } else {
        // Without button images the frame is a sunken 3D border taken from the palette.
        Draw3dRect(dc, rc, palette().color(QPalette::Dark), palette().color(QPalette::Light));
    }
    dc.setPen(face);
    // Two face-coloured rings inside the border separate it from the text and the button.
    dc.drawRect(rc.adjusted(1, 1, -1, -1));
    dc.drawRect(rc.adjusted(2, 2, -2, -2));
    DrawButton(dc, state);
}

void CCJFlatComboBox::DrawButton(QPainter& dc, DrawState state) const {
    QRect rc = ButtonRect();
    dc.fillRect(rc, ColorFromColorRef(kFace));
    if (HasButtonImages()) {
        // DrawState runs 1..4, so state - 1 picks normal, hot, pressed or disabled from indices
        // 0..3.
        dc.drawImage(rc.topLeft(), m_imgButton[state - 1]);
        return;
    }
    QRect raised = rc.adjusted(0, 0, -1, -1);
    // When pressed, the raised frame shifts one pixel down and to the right.
    if (state == kPressed) raised.translate(1, 1);
    Draw3dRect(dc, raised, palette().color(QPalette::Light), palette().color(QPalette::Dark));
    int cx = rc.x() + rc.width() / 2;
    int cy = rc.y() + rc.height() / 2 - 2;
    // A small downward triangle, 6 px across and 3 px tall, centred horizontally and set 2 px
    // above the button's centre.
    const QPoint arrow[3] = {QPoint(cx - 4, cy), QPoint(cx + 2, cy), QPoint(cx - 1, cy + 3)};
    dc.setPen(Qt::white);
    dc.setBrush(Qt::white);
    dc.drawPolygon(arrow, 3);
    dc.setBrush(Qt::NoBrush);
}

void CCJFlatComboBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    CMemoryDC dc(&painter, rect());
    dc.fillRect(rect(), ColorFromColorRef(kFace));
    DrawState state = GetDrawState();
    DrawFrame(dc, state);
    // With no current item, only the face, frame and button are drawn.
    if (currentIndex() < 0) return;
    QRect rcItem = ItemRect();
    dc.fillRect(rcItem, ColorFromColorRef(kFace));
    dc.setPen(ColorFromColorRef(isEnabled() ? kText : kDisabledText));
    dc.setFont(LogFont(13, 400));
    dc.drawText(rcItem.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, currentText());
}

void CCJFlatComboBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The flag is set before the base handler runs, because that handler can open the popup.
        m_bLButtonDown = true;
        update();
    }
    QComboBox::mousePressEvent(event);
}

void CCJFlatComboBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bLButtonDown = false;
        update();
    }
    QComboBox::mouseReleaseEvent(event);
}

void CCJFlatComboBox::hidePopup() {
    // The release that ends a choice goes to the list, not here.
    m_bLButtonDown = false;
    QComboBox::hidePopup();
    update();
}

void CCJFlatComboBox::enterEvent(QEnterEvent* event) {
    QComboBox::enterEvent(event);
    // The base handler runs first, then the box repaints with the hot look.
    m_bMouseOver = true;
    update();
}

void CCJFlatComboBox::leaveEvent(QEvent* event) {
    QComboBox::leaveEvent(event);
    m_bMouseOver = false;
    update();
}

void CCJFlatComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    // Focus counts as hot in GetDrawState, so every focus change needs a repaint.
    update();
}

void CCJFlatComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    update();
}
