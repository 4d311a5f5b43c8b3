#include "DialogScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Marks the scroll area a dialog got, so that it gets one only once.
constexpr char kScrollName[] = "DialogScreenFitScroll";

QMargins FrameOf(const QWidget* pWnd) {
    const QWindow* handle = pWnd->windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

QScreen* ScreenOf(const QDialog* pDlg) {
    if (const QWidget* parent = pDlg->parentWidget())
        if (QScreen* screen = parent->window()->screen()) return screen;
    if (QScreen* screen = pDlg->screen()) return screen;
    return QGuiApplication::primaryScreen();
}

// The content's smallest size: a fixed dialog's size, a layout's minimum.
QSize ContentMinimum(const QDialog* pDlg) {
    const QSize hint = pDlg->minimumSizeHint();
    return hint.isValid() ? pDlg->minimumSize().expandedTo(hint) : pDlg->minimumSize();
}

// The size the dialog would show at: the one its code gave it, else what
// its layout asks for.
QSize DesignedSize(const QDialog* pDlg) {
    if (pDlg->testAttribute(Qt::WA_Resized)) return pDlg->size();
    const QSize hint = pDlg->sizeHint();
    return hint.isValid() ? hint.expandedTo(pDlg->minimumSize()) : pDlg->size();
}

// One side of a screen's available area in Qt's pixels from the screen's
// origin (start, length) as the span (start, length) whose every window,
// in device pixels, lies inside the least the area's device pixels can be.
std::pair<int, int> WholePixelSpan(int start, int length, qreal factor) {
    // Qt rounded the device figures: they may be up to half a pixel of its
    // own less.
    const int first = static_cast<int>(std::floor((start + 0.5) * factor));
    const int end = std::max(0, static_cast<int>(std::ceil((start - 0.5) * factor))) +
                    static_cast<int>(std::ceil((length - 0.5) * factor));
    int s = start;
    while (qRound(s * factor) < first) ++s;
    // A window's position and size are rounded apart: together up to a
    // device pixel more than their sum.
    const int last = static_cast<int>(std::floor((end - 1) / factor));
    return {s, std::max(0, std::min(start + length, last) - s)};
}

// Moves the dialog's controls and layout into a scroll area that fills it.
// The scroll area is made inside the dialog first, so the controls stay in
// the same window and keep their Tab order.
void WrapInScrollArea(QDialog* pDlg, QSize contentMinimum) {
    auto* scroll = new QScrollArea(pDlg);
    scroll->setObjectName(QLatin1String(kScrollName));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    scroll->setWidget(content);
    if (QLayout* layout = pDlg->layout())
        content->setLayout(layout);  // takes it from the dialog
    else
        content->setMinimumSize(contentMinimum);
    const QObjectList children = pDlg->children();
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || widget == scroll || widget->isWindow()) continue;
        const bool shown = !widget->isHidden();
        const QRect place = widget->geometry();
        widget->setParent(content);
        widget->setGeometry(place);
        if (shown) widget->show();
    }
    pDlg->setMinimumSize(0, 0);
    pDlg->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    auto* outer = new QVBoxLayout(pDlg);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // A dialog already showing (its frame known only then) shows no new
    // child by itself.
    scroll->show();
}

}  // namespace

DialogFit FitDialogSize(QSize designed, QSize minimum, QSize room, int nScrollBar) {
    if (designed.width() <= room.width() && designed.height() <= room.height()) return {designed, false};
    if (minimum.width() <= room.width() && minimum.height() <= room.height()) return {designed.boundedTo(room), false};
    bool across = minimum.width() > room.width();
    bool down = minimum.height() > room.height();
    // A scroll bar takes room from the other direction, which may then
    // have to scroll too.
    if (across && !down) down = minimum.height() + nScrollBar > room.height();
    if (down && !across) across = minimum.width() + nScrollBar > room.width();
    const QSize wanted(designed.width() + (down ? nScrollBar : 0), designed.height() + (across ? nScrollBar : 0));
    return {wanted.boundedTo(room), true};
}

QMargins DialogFrameMargins(const QDialog* pDlg) {
    if (pDlg->windowFlags().testFlag(Qt::FramelessWindowHint)) return {};
    const QMargins own = FrameOf(pDlg);
    if (!own.isNull()) return own;
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top == pDlg || !top->isVisible() || top->windowType() != Qt::Window) continue;
        if (top->windowFlags().testFlag(Qt::FramelessWindowHint)) continue;
        const QMargins frame = FrameOf(top);
        if (!frame.isNull()) return frame;
    }
    return {};
}

QRect WholePixelArea(const QScreen* pScreen) {
    const QRect available = pScreen->availableGeometry();
    const qreal factor = pScreen->devicePixelRatio();
    if (qFuzzyCompare(factor, 1.0) || available.isEmpty()) return available;
    const QPoint origin = pScreen->geometry().topLeft();
    const auto [x, width] = WholePixelSpan(available.x() - origin.x(), available.width(), factor);
    const auto [y, height] = WholePixelSpan(available.y() - origin.y(), available.height(), factor);
    return {origin.x() + x, origin.y() + y, width, height};
}

QSize DialogRoom(const QDialog* pDlg) {
    const QScreen* screen = ScreenOf(pDlg);
    if (screen == nullptr || screen->availableGeometry().isEmpty()) return {};
    return WholePixelArea(screen).size().shrunkBy(DialogFrameMargins(pDlg));
}

void FitDialogToScreen(QDialog* pDlg) {
    const QSize room = DialogRoom(pDlg);
    if (room.isEmpty()) return;
    const bool wrapped = pDlg->findChild<QScrollArea*>(QLatin1String(kScrollName), Qt::FindDirectChildrenOnly) != nullptr;
    const QSize minimum = wrapped ? QSize(0, 0) : ContentMinimum(pDlg);
    // What a scroll bar takes, as the scroll area will have it.
    const int scrollBar = QScrollBar(Qt::Vertical).sizeHint().width();
    const DialogFit fit = FitDialogSize(DesignedSize(pDlg), minimum, room, scrollBar);
    if (fit.bScroll && !wrapped) WrapInScrollArea(pDlg, minimum);
    if (fit.size != pDlg->size()) pDlg->resize(fit.size);
}

void KeepDialogOnScreen(QDialog* pDlg) {
    const QScreen* screen = ScreenOf(pDlg);
    if (screen == nullptr) return;
    const QRect available = WholePixelArea(screen);
    const QMargins frame = DialogFrameMargins(pDlg);
    const QSize framed = pDlg->size().grownBy(frame);
    // pos() is the frame's top left.
    QPoint at = pDlg->pos();
    at.setX(std::max(available.left(), std::min(at.x(), available.right() + 1 - framed.width())));
    at.setY(std::max(available.top(), std::min(at.y(), available.bottom() + 1 - framed.height())));
    if (at != pDlg->pos()) pDlg->move(at);
}
