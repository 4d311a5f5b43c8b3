/*
 * Caps the allocator's arenas and fixes its trim threshold. Trim requests are debounced through
 * one single-shot timer whose timeout hands TrimNow to Qt's global thread pool.
 */
#include "CMemoryTrim.h"

#include <malloc.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include "CDebugLog.h"
#include "ScaledTimer.h"

namespace {

// Owned by the application object: it goes with it.
QTimer* TrimTimer() {
    // The QPointer turns null once the application object deletes the timer, so a later call makes
    // a new one if an application exists. With no application, Request does nothing.
    static QPointer<QTimer> s_timer;
    if (s_timer.isNull() && QCoreApplication::instance() != nullptr) {
        s_timer = new QTimer(QCoreApplication::instance());
        s_timer->setSingleShot(true);
        QObject::connect(s_timer, &QTimer::timeout,
                         [] { QThreadPool::globalInstance()->start([] { CMemoryTrim::TrimNow(); }); });
    }
    return s_timer;
}

}  // namespace

void CMemoryTrim::SetUpAllocator() {
    mallopt(M_ARENA_MAX, kArenas);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimThreshold));
}

void CMemoryTrim::Request() {
    if (QTimer* timer = TrimTimer()) StartScaledTimer(*timer, kSettleMs);
}

void CMemoryTrim::TrimNow() {
    // The heap figures are read before malloc_trim, so the log shows the free bytes the trim had
    // to work with.
    const struct mallinfo2 heaps = mallinfo2();
    QElapsedTimer took;
    took.start();
    malloc_trim(0);
    g_DebugLog.Trace("[TIP]memory trimmed in %lld us: %zu of %zu bytes of the heaps free\n",
                     static_cast<long long>(took.nsecsElapsed() / 1000), heaps.fordblks, heaps.arena + heaps.hblkhd);
}
