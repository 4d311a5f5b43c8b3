/*
 * One event filter, installed on the application, drops input events aimed at any held widget or
 * its descendants within the same window. Hold and Release keep a list of Held records, one per
 * widget. Each record counts nested holds and remembers the widget's own cursor, so that the last
 * Release can restore it. Records of destroyed widgets are pruned on each Hold and when a widget
 * that is already gone is released.
 */
#include "CInputHold.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <algorithm>
#include <vector>

namespace {

struct Held {
    QPointer<QWidget> widget;
    int nCount = 0;
    // WA_SetCursor tells an explicitly set cursor from an inherited one, so a release can unset
    // the cursor instead of pinning the inherited one.
    bool bHadCursor = false;
    QCursor cursor;
};

bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default: return false;
    }
}

class CHoldFilter : public QObject {
public:
    std::vector<Held> held;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true from an event filter drops the event; the empty check keeps the usual
        // case, with nothing held, cheap.
        if (held.empty() || !IsInput(event->type()) || !watched->isWidgetType()) return false;
        return CInputHold::IsHeld(static_cast<QWidget*>(watched));
    }
};

CHoldFilter* Filter() {
    static CHoldFilter* filter = nullptr;
    if (filter == nullptr) {
        // Lives as long as the process: the application may come and go in
        // tests, and each gets it installed anew below.
        filter = new CHoldFilter;
    }
    static QCoreApplication* installedOn = nullptr;
    // Checked on every call, so that a new application instance, as in tests, gets the filter
    // installed once.
    if (QCoreApplication* app = QCoreApplication::instance(); app != installedOn) {
        installedOn = app;
        if (app != nullptr) app->installEventFilter(filter);
    }
    return filter;
}

void Forget() {
    auto& held = Filter()->held;
    held.erase(std::remove_if(held.begin(), held.end(), [](const Held& h) { return h.widget.isNull(); }), held.end());
}

}  // namespace

void CInputHold::Hold(QWidget* pWidget) {
    if (pWidget == nullptr) return;
    Forget();
    auto& held = Filter()->held;
    auto it = std::find_if(held.begin(), held.end(), [pWidget](const Held& h) { return h.widget == pWidget; });
    if (it != held.end()) {
        ++it->nCount;
        return;
    }
    Held h;
    h.widget = pWidget;
    h.nCount = 1;
    h.bHadCursor = pWidget->testAttribute(Qt::WA_SetCursor);
    h.cursor = pWidget->cursor();
    pWidget->setCursor(Qt::WaitCursor);
    held.push_back(h);
}

void CInputHold::Release(const QPointer<QWidget>& widget) {
    if (widget.isNull()) {
        Forget();
        return;
    }
    auto& held = Filter()->held;
    auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.widget == widget; });
    // An unknown widget, or a hold still counted, changes nothing. Example: two Holds and one
    // Release leave the count at 1, with input still blocked.
    if (it == held.end() || --it->nCount > 0) return;
    if (it->bHadCursor)
        widget->setCursor(it->cursor);
    else
        widget->unsetCursor();
    held.erase(it);
}

bool CInputHold::IsHeld(const QWidget* pWidget) {
    const auto& held = Filter()->held;
    if (held.empty()) return false;
    // Up to the window it is in: a box or dialog over a held widget is a
    // window of its own, and answers.
    for (const QWidget* w = pWidget; w != nullptr; w = w->parentWidget()) {
        for (const Held& h : held)
            if (h.widget == w) return true;
        if (w->isWindow()) break;
    }
    return false;
}
