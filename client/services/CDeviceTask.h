#pragma once
// A device call run on a worker thread while the GUI thread goes on with
// its events: the windows paint, timers (the status bar's clock) and device
// events run; user input waits until the call has ended, so nothing the
// user does can overlap it. Logins (CLoginTask) and logouts run this way.
//
// The work calls only the library: it touches no widget and no CClientData.
// Its result goes to the waiting GUI thread; when the wait ended first (the
// widget it ran for was destroyed, the event loop was told to end), the
// result is dropped: the task's drop step gets it instead (a login ends the
// session it opened), on whichever thread holds it last.
//
// The program's end does not wait for a device: AbandonWaits ends every
// wait under way (the work goes on and its result is dropped), so that
// what the waits run under (a dialog, a button's handler) can return.
//
// Threads: a worker is joined by the next Run once it has finished, and
// every one by WaitAll (the program's end and each restart, before the
// network library goes; each test's end); a worker's time is bounded by the
// library's time-outs.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

class CDeviceTask {
public:
    // work on a worker thread, waited for in an event loop that leaves user
    // input for later, with the wait cursor over pBusy's window. Nothing
    // when pBusy was destroyed or the loop was ended before the work was;
    // drop then gets the result. GUI thread.
    template <typename Result>
    static std::optional<Result> Run(std::function<Result()> work, std::function<void(const Result&)> drop,
                                     QWidget* pBusy) {
        auto slot = std::make_shared<std::optional<Result>>();
        const bool taken = RunAndWait([slot, work = std::move(work)] { *slot = work(); },
                                      [slot, drop = std::move(drop)] {
                                          if (*slot && drop) drop(**slot);
                                      },
                                      pBusy);
        if (!taken) return std::nullopt;
        return std::move(*slot);
    }
    // Joins every worker; each ends within the library's time-outs.
    static void WaitAll();
    // Workers not joined yet.
    static int Running();
    // Whether the GUI thread waits for a task now (a tear-down waits until
    // it does not: what the task returns to must still be there).
    static bool IsWaiting();
    // Ends every wait of the GUI thread under way as a destroyed pBusy
    // would: each Run returns nothing, drop gets the result. GUI thread.
    static void AbandonWaits();

private:
    // True when the work's result is the waiter's; false when drop has run
    // or runs on the worker once the work has ended.
    static bool RunAndWait(std::function<void()> work, std::function<void()> drop, QWidget* pBusy);
};
