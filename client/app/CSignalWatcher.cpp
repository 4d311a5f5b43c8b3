/*
 * Blocks SIGINT and SIGTERM in the calling thread's mask and turns them into GUI-thread callbacks.
 * A non-blocking signalfd is watched by a QSocketNotifier, and each activation reads every queued
 * signal and passes each number to the handler.
 */
#include "CSignalWatcher.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace {
sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
}  // namespace

void CSignalWatcher::BlockSignals() {
    sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CSignalWatcher::CSignalWatcher(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal)) {
    sigset_t set = WatchedSignals();
    m_fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    // When signalfd fails, no notifier is made and IsWatching stays false.
    if (m_fd < 0) return;
    m_pNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
}

CSignalWatcher::~CSignalWatcher() {
    if (m_pNotifier != nullptr) m_pNotifier->setEnabled(false);
    if (m_fd >= 0) close(m_fd);
}

void CSignalWatcher::OnReadable() {
    signalfd_siginfo info{};
    for (;;) {
        ssize_t n = read(m_fd, &info, sizeof(info));
        if (n == static_cast<ssize_t>(sizeof(info))) {
            if (m_onSignal) m_onSignal(static_cast<int>(info.ssi_signo));
            continue;
        }
        // Reading drains the descriptor until read returns less than a full record, such as EAGAIN
        // once nothing is queued. An interrupted read is retried.
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}
