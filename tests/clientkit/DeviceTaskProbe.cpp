/*
 * Drives device tasks from a test on the GUI thread, serving events while it waits instead of
 * blocking. The login and logout helpers start the same asynchronous requests a click would, and
 * return once their callbacks fire or the tasks are gone. The stall meters run an action while a
 * 20 ms timer ticks and report the largest gap between ticks.
 */
#include "DeviceTaskProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <optional>

#include "CClientData.h"
#include "CDeviceTask.h"

namespace clientkit {

bool WaitForDeviceTasks(int timeoutMs) {
    const bool done = QTest::qWaitFor([] { return CDeviceTask::Pending() == 0; }, timeoutMs);
    // Flows that ended go with their owners.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return done;
}

BOOL LoginNow(CClientData* data, int i, BOOL bShowError, QWidget* pHold) {
    std::optional<BOOL> result;
    // The window the login runs for is its context too: when it goes
    // meanwhile, nobody takes the result.
    data->StartLogin(i, bShowError, pHold, pHold, [&result](BOOL loggedIn) { result = loggedIn; });
    (void)QTest::qWaitFor([&result] { return result.has_value() || CDeviceTask::Pending() == 0; }, 60000);
    return result.value_or(FALSE);
}

BOOL LogoutNow(CClientData* data, int i, BOOL bShowError, BOOL bLogout) {
    if (i < 0 || i >= kDeviceCount) return FALSE;
    if (!bLogout) {
        data->EndLogin(i);
        return TRUE;
    }
    bool done = false;
    data->StartLogout(i, bShowError, nullptr, nullptr, [&done] { done = true; });
    (void)QTest::qWaitFor([&done] { return done; }, 60000);
    return TRUE;
}

int LongestStallMs(const std::function<void()>& act, const std::function<bool()>& done, int timeoutMs) {
    return LongestStallMsAfter({}, act, done, timeoutMs);
}

int LongestStallMsAfter(const std::function<bool()>& from, const std::function<void()>& act,
                        const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // When from first held, in clock's milliseconds (-1: not yet).
    std::atomic<qint64> since{from ? -1 : 0};
    std::atomic<bool> stop{false};
    std::thread watcher;
    if (from) {
        watcher = std::thread([&] {
            while (!stop.load()) {
                if (from()) {
                    since = clock.elapsed();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    qint64 last = 0;
    qint64 longest = 0;
    // The part of the stall from last to now that came after from held.
    auto stalled = [&](qint64 now) {
        const qint64 begin = since.load();
        if (begin >= 0 && now > begin) longest = std::max(longest, now - std::max(last, begin));
        last = now;
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] { stalled(clock.elapsed()); });
    tick.start(20);
    act();
    // act runs on this thread, so a blocking act appears as the gap from the last tick to here.
    stalled(clock.elapsed());
    QElapsedTimer watch;
    watch.start();
    bool bDone = done();
    while (!bDone && watch.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        bDone = done();
    }
    stalled(clock.elapsed());
    stop = true;
    // The watcher uses clock, since and stop by reference, so it must be joined before they go out
    // of scope.
    if (watcher.joinable()) watcher.join();
    return bDone ? static_cast<int>(longest) : -1;
}

}  // namespace clientkit
