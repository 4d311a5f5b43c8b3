#include "MainWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "DialogScreenFit.h"

namespace {
QPointer<QWidget>& TheMainWindow() {
    static QPointer<QWidget> window;
    return window;
}
}  // namespace

QWidget* GetAppMainWindow() { return TheMainWindow().data(); }

void SetAppMainWindow(QWidget* pWnd) { TheMainWindow() = pWnd; }

QRect MainWindowRect(QSize designed, const QRect& available, const QMargins& frame) {
    const QRect inside = available.marginsRemoved(frame);
    return {inside.topLeft(), designed.boundedTo(inside.size())};
}

void PlaceMainWindow(QWidget* pWnd, QSize designed) {
    QScreen* screen = pWnd->screen() != nullptr ? pWnd->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? WholePixelArea(screen) : QRect();
    // The frame the platform knows before the window shows (none yet under
    // a window manager that has not framed it).
    pWnd->winId();
    const QMargins frame = pWnd->windowHandle() != nullptr ? pWnd->windowHandle()->frameMargins() : QMargins();
    const QSize framed = designed.grownBy(frame);
    // Where it fits, the window system places it as ever.
    if (available.isEmpty() || (available.width() >= framed.width() && available.height() >= framed.height())) {
        pWnd->resize(designed);
        return;
    }
    pWnd->setGeometry(MainWindowRect(designed, available, frame));
}
