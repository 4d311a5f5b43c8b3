/*
 * Installs a process-wide Qt message handler that passes every message on to the handler it
 * replaced (or to stderr). On the GUI thread, at the first display-lost message, it runs the
 * handler set through SetHandler and ends the process with _exit(1).
 */
#include "CDisplayWatch.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <utility>

namespace {

struct WatchState {
    bool bInstalled = false;
    QtMessageHandler previous = nullptr;
    std::function<void()> onLost;
    // Set before the handler runs, so the end runs at most once.
    bool bEnding = false;
};

WatchState& State() {
    static WatchState s_state;
    return s_state;
}

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (State().previous != nullptr)
        State().previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    WatchState& state = State();
    PassOn(type, context, message);
    // This check also stops messages logged while the end runs from starting it again. Messages
    // from other threads are only passed on.
    if (state.bEnding || !CDisplayWatch::IsDisplayLost(message) || !OnGuiThread()) return;
    state.bEnding = true;
    if (state.onLost) state.onLost();
    std::fflush(nullptr);
    // fflush(nullptr) writes out every open output stream first, because _exit skips atexit
    // handlers and static destructors.
    _exit(1);
}

}  // namespace

void CDisplayWatch::Install() {
    if (State().bInstalled) return;
    State().bInstalled = true;
    State().previous = qInstallMessageHandler(&OnMessage);
}

void CDisplayWatch::SetHandler(std::function<void()> onLost) { State().onLost = std::move(onLost); }

bool CDisplayWatch::IsDisplayLost(const QString& strMessage) {
    return strMessage.startsWith(QLatin1String("The X11 connection broke"));
}
