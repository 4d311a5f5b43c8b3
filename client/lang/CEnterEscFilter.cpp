/*
 * One filter on the application drops Enter and Esc presses whose target widget lies inside a
 * dialog that asks to swallow them.
 */
#include "CEnterEscFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "CLangDialog.h"

namespace {
bool IsEnterOrEsc(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
}

bool InsideSwallowingDialog(QWidget* widget) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        auto* dlg = dynamic_cast<CLangDialog*>(w);
        if (dlg != nullptr && dlg->SwallowsEnterEsc()) return true;
        // The walk stops at the target's own window, so a dialog opened from a swallowing panel
        // keeps its Enter and Esc.
        if (w->isWindow()) break;
    }
    return false;
}
}  // namespace

void CEnterEscFilter::Install() {
    // Dies with the application; a later application gets a new one.
    static QPointer<CEnterEscFilter> filter;
    // The QPointer clears when the application deletes the filter, so a later application gets a
    // new one. With no application, nothing is installed.
    if (filter || QCoreApplication::instance() == nullptr) return;
    filter = new CEnterEscFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

bool CEnterEscFilter::eventFilter(QObject* watched, QEvent* event) {
    // Returning false lets the event go on to the control.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    if (!IsEnterOrEsc(static_cast<QKeyEvent*>(event))) return false;
    return InsideSwallowingDialog(static_cast<QWidget*>(watched));
}
