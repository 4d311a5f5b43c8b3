#include "MainWindow.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget>& TheMainWindow() {
    static QPointer<QWidget> window;
    return window;
}
}  // namespace

QWidget* GetAppMainWindow() { return TheMainWindow().data(); }

void SetAppMainWindow(QWidget* pWnd) { TheMainWindow() = pWnd; }
