#include "CDeviceTask.h"

#include <QCoreApplication>
#include <QWidget>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "CInputHold.h"

namespace {

// One task between its worker and the GUI thread.
struct Task {
    std::function<void()> work;
    std::function<void()> done;
    std::function<void()> drop;
    bool bMustRun = false;
    // Cleared on the GUI thread when the context goes; read by the worker.
    std::atomic<bool> bWanted{true};
    // GUI thread only.
    QPointer<QObject> context;
    QPointer<QWidget> hold;
    QMetaObject::Connection contextGone;
};

struct Lane {
    std::deque<std::shared_ptr<Task>> queue;
    bool bRunning = false;
};

struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> bFinished;
};

// The workers not joined yet; those a program leaves at its end are
// joined as it ends (each bounded by the library's time-outs).
struct WorkerList {
    std::vector<Worker> list;
    WorkerList() = default;
    WorkerList(const WorkerList&) = delete;
    WorkerList& operator=(const WorkerList&) = delete;
    ~WorkerList() {
        for (Worker& worker : list)
            if (worker.thread.joinable()) worker.thread.join();
    }
};

// Guarded by g_lock: the lanes and the workers.
std::mutex g_lock;
std::map<uint32_t, Lane> g_lanes;
WorkerList g_workers;
uint32_t g_nextPrivateLane = 0;

std::atomic<bool> g_bAbandoned{false};
// GUI thread: tasks started whose result was not taken or dropped yet.
int g_nPending = 0;

// The task the calling worker runs (null elsewhere).
thread_local Task* t_current = nullptr;
thread_local bool t_bWorker = false;

void Deliver(const std::shared_ptr<Task>& task) {
    --g_nPending;
    QObject::disconnect(task->contextGone);
    CInputHold::Release(task->hold);
    const bool bTaken = !g_bAbandoned && !task->context.isNull() && task->bWanted;
    // Whatever the continuation does (a box with a loop of its own), the
    // task's own bookkeeping is over first.
    if (bTaken)
        task->done();
    else
        task->drop();
}

void Run(const std::shared_ptr<Task>& task) {
    if (task->bMustRun || (task->bWanted && !g_bAbandoned)) {
        t_current = task.get();
        task->work();
        t_current = nullptr;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || !QMetaObject::invokeMethod(app, [task] { Deliver(task); }, Qt::QueuedConnection))
        task->drop();
}

// A worker: the lane's tasks in order, until it is empty.
void WorkLane(uint32_t dwLane, std::shared_ptr<std::atomic<bool>> bFinished) {
    t_bWorker = true;
    for (;;) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            Lane& lane = g_lanes[dwLane];
            if (lane.queue.empty()) {
                g_lanes.erase(dwLane);
                break;
            }
            task = std::move(lane.queue.front());
            lane.queue.pop_front();
        }
        Run(task);
    }
    *bFinished = true;
}

// Joins the workers that have ended; g_lock held by the caller.
std::vector<Worker> TakeFinished() {
    std::vector<Worker> ended;
    for (auto it = g_workers.list.begin(); it != g_workers.list.end();) {
        if (*it->bFinished) {
            ended.push_back(std::move(*it));
            it = g_workers.list.erase(it);
        } else {
            ++it;
        }
    }
    return ended;
}

// Lanes of their own, for tasks that keep no order with others: counted
// down from the top, where no login handle lies.
constexpr uint32_t kPrivateLaneTop = 0xFFFFFFFFu;

}  // namespace

void CDeviceTask::Queue(QObject* pContext, std::function<void()> work, std::function<void()> done,
                        std::function<void()> drop, const DeviceTaskOptions& options) {
    auto task = std::make_shared<Task>();
    task->work = std::move(work);
    task->done = std::move(done);
    task->drop = std::move(drop);
    task->bMustRun = options.bMustRun;
    task->context = pContext != nullptr ? pContext : QCoreApplication::instance();
    if (pContext != nullptr) {
        task->contextGone = QObject::connect(pContext, &QObject::destroyed, [weak = std::weak_ptr<Task>(task)] {
            if (auto gone = weak.lock()) gone->bWanted = false;
        });
    }
    task->hold = options.pHold;
    CInputHold::Hold(options.pHold);
    ++g_nPending;

    std::vector<Worker> ended;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        ended = TakeFinished();
        uint32_t dwLane = options.dwLane;
        if (dwLane == 0) dwLane = kPrivateLaneTop - (g_nextPrivateLane++ % (kPrivateLaneTop / 2));
        Lane& lane = g_lanes[dwLane];
        lane.queue.push_back(std::move(task));
        if (!lane.bRunning) {
            lane.bRunning = true;
            auto bFinished = std::make_shared<std::atomic<bool>>(false);
            g_workers.list.push_back({std::thread(WorkLane, dwLane, bFinished), bFinished});
        }
    }
    for (Worker& worker : ended) worker.thread.join();
}

void CDeviceTask::Abandon() { g_bAbandoned = true; }

bool CDeviceTask::IsAbandoned() { return g_bAbandoned; }

void CDeviceTask::Resume() { g_bAbandoned = false; }

void CDeviceTask::WaitAll() {
    for (;;) {
        std::vector<Worker> all;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            all.swap(g_workers.list);
        }
        if (all.empty()) return;
        for (Worker& worker : all) worker.thread.join();
    }
}

int CDeviceTask::Running() {
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<int>(g_workers.list.size());
}

int CDeviceTask::Pending() { return g_nPending; }

bool CDeviceTask::IsHeld(const QWidget* pWidget) { return CInputHold::IsHeld(pWidget); }

bool CDeviceTask::CurrentTaskWanted() {
    if (t_current == nullptr) return true;
    return t_current->bMustRun || (t_current->bWanted && !g_bAbandoned);
}

bool CDeviceTask::OnWorker() { return t_bWorker; }
