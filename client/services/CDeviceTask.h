#pragma once
// Device work off the GUI thread: the library calls of a task run on a
// worker thread, and its result comes back to the GUI thread as a
// continuation bound to a context object. The GUI thread never waits for
// it: no event loop of its own, nothing that runs meanwhile inside a wait.
//
//   CDeviceTask::Start<R>(context, work, done, drop, options)
//
// work runs on a worker and calls only the library (through NetCall) and
// the disk (a file the library writes, a snapshot's): it touches no widget
// and no CClientData; what it needs it takes by value.
// done(result) then runs on the GUI thread, from its event loop, when the
// context still lives and the program is not ending; otherwise drop(result)
// gets the result (on the GUI thread too, or on the worker when there is no
// event loop left to take it): a login ends the session it opened, a
// started stream is stopped.
//
// Options: pHold is a widget whose input is held off (disabled, with the
// wait cursor) until the task's result has been taken or dropped, so the
// user cannot start more work there meanwhile. dwLane names the device
// (its login handle): the tasks of one lane run one after another in the
// order they were started, as the device is to get them; lane 0 runs at
// once on a worker of its own. bMustRun: the work runs whole even when its
// result will be dropped (the stop of a stream, which must end), where a
// task that nobody waits for any more is not started, and its further
// waiting calls fail at once (NetGate.h).
//
// The program's end (Abandon) drops every result from then on; WaitAll,
// before the network library goes, joins every worker, each bounded by
// the library's time-outs (and none starts new waiting calls once the end
// has begun, stops aside).
//
// Threads: Start, Abandon, WaitAll and the counts on the GUI thread; work
// on a worker.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

struct DeviceTaskOptions {
    QWidget* pHold = nullptr;
    uint32_t dwLane = 0;
    bool bMustRun = false;
};

class CDeviceTask {
public:
    template <typename Result>
    static void Start(QObject* pContext, std::function<Result()> work, std::function<void(Result&)> done,
                      std::function<void(Result&)> drop = {}, DeviceTaskOptions options = {}) {
        auto slot = std::make_shared<std::optional<Result>>();
        Queue(pContext, [slot, work = std::move(work)] { slot->emplace(work()); },
              [slot, done = std::move(done)] {
                  if (*slot && done) done(**slot);
              },
              [slot, drop = std::move(drop)] {
                  if (*slot && drop) drop(**slot);
              },
              options);
    }

    // The program's end has begun: every result from now on is dropped,
    // tasks not started yet are not (stops aside).
    static void Abandon();
    static bool IsAbandoned();
    // A new run of the client (a restart, the next test): results are
    // taken again.
    static void Resume();
    // Joins every worker; each ends within the library's time-outs.
    static void WaitAll();
    // Workers not joined yet.
    static int Running();
    // Tasks started whose result has not been taken or dropped yet.
    static int Pending();
    // Whether pWidget's input is held off by a task.
    static bool IsHeld(const QWidget* pWidget);

    // On a worker: whether the task it runs still has a taker (NetGate).
    static bool CurrentTaskWanted();
    // Whether the calling thread is a worker of a task.
    static bool OnWorker();

private:
    static void Queue(QObject* pContext, std::function<void()> work, std::function<void()> done,
                      std::function<void()> drop, const DeviceTaskOptions& options);
};
