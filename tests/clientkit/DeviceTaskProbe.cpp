#include "DeviceTaskProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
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
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(20);
    act();
    const qint64 afterAct = clock.elapsed();
    longest = std::max(longest, afterAct - last);
    last = afterAct;
    QElapsedTimer watch;
    watch.start();
    bool bDone = done();
    while (!bDone && watch.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        bDone = done();
    }
    longest = std::max(longest, clock.elapsed() - last);
    return bDone ? static_cast<int>(longest) : -1;
}

}  // namespace clientkit
