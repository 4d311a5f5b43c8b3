/*
 * Routes the client's private messages to a receiver's OnUserMessage, either at once or as a
 * queued call on the receiver's thread; a receiver that does not derive from CUserMessageTarget
 * makes either call do nothing.
 */
#include "MessageDelivery.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

namespace {
CUserMessageTarget* TargetOf(QObject* receiver) {
    return receiver == nullptr ? nullptr : dynamic_cast<CUserMessageTarget*>(receiver);
}
}  // namespace

LRESULT SendUserMessage(QObject* receiver, UINT msg, WPARAM wParam, LPARAM lParam) {
    Q_ASSERT(QCoreApplication::instance() == nullptr ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
    CUserMessageTarget* target = TargetOf(receiver);
    return target == nullptr ? 0 : target->OnUserMessage(msg, wParam, lParam);
}

void PostUserMessage(QObject* receiver, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (TargetOf(receiver) == nullptr) return;
    // The receiver is the call's context: Qt drops the queued call with it.
    QMetaObject::invokeMethod(
        receiver,
        [guard = QPointer<QObject>(receiver), msg, wParam, lParam] {
            // Checked again when the queued call runs: the QPointer is null once the receiver is
            // gone, and TargetOf then gives null.
            if (CUserMessageTarget* target = TargetOf(guard.data())) target->OnUserMessage(msg, wParam, lParam);
        },
        Qt::QueuedConnection);
}
