#include "stream/CGuiThreadPost.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

bool CGuiThreadPost::OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool CGuiThreadPost::PostForWindow(HWND window, std::function<void(HWND live)> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !fn) return false;
    // The guard is taken here, while the caller vouches for the widget; on
    // the GUI thread it then says whether the widget was destroyed since.
    QPointer<QWidget> watch(static_cast<QWidget*>(window));
    return QMetaObject::invokeMethod(
        app, [watch, fn = std::move(fn)] { fn(watch.isNull() ? nullptr : static_cast<HWND>(watch.data())); },
        Qt::QueuedConnection);
}
