#include "stream/CGuiThreadPost.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include "TsanAnnotations.h"

namespace {

// What is posted: the widget's guard, taken while the caller vouches for the
// widget, and the function. Qt moves it into its own call object inside the
// post; the move states the order of those writes before the call on the
// GUI thread (TsanAnnotations.h), which the post itself cannot.
char g_postOrder;

struct WindowCall {
    QPointer<QWidget> watch;
    std::function<void(HWND live)> fn;

    WindowCall(QPointer<QWidget> w, std::function<void(HWND live)> f) : watch(std::move(w)), fn(std::move(f)) {}
    WindowCall(WindowCall&& other) noexcept : watch(std::move(other.watch)), fn(std::move(other.fn)) {
        ORV_TSAN_RELEASE(&g_postOrder);
    }
    WindowCall(const WindowCall&) = delete;
    WindowCall& operator=(const WindowCall&) = delete;
    WindowCall& operator=(WindowCall&&) = delete;
    ~WindowCall() = default;

    // On the GUI thread: whether the widget was destroyed since.
    void operator()() {
        ORV_TSAN_ACQUIRE(&g_postOrder);
        fn(watch.isNull() ? nullptr : static_cast<HWND>(watch.data()));
    }
};

}  // namespace

bool CGuiThreadPost::OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool CGuiThreadPost::PostForWindow(HWND window, std::function<void(HWND live)> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !fn) return false;
    return QMetaObject::invokeMethod(app, WindowCall(QPointer<QWidget>(static_cast<QWidget*>(window)), std::move(fn)),
                                     Qt::QueuedConnection);
}
