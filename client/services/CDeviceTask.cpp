#include "CDeviceTask.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCursor>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One task between its worker and the GUI thread that waits for it.
struct TaskState {
    // Guarded by lock: the hand-over of the result.
    std::mutex lock;
    bool bDone = false;       // the worker's result is there
    bool bAbandoned = false;  // the waiter left: the worker drops the result
    std::function<void()> drop;
    // Written once by the worker when the result is there; read by the
    // waiter's notifier. Owned here, so it stays valid for both.
    int wakeFd = -1;
    // Set by the worker as its last step: it may be joined without a wait.
    std::atomic<bool> bFinished{false};

    TaskState() : wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~TaskState() {
        if (wakeFd >= 0) close(wakeFd);
    }
    TaskState(const TaskState&) = delete;
    TaskState& operator=(const TaskState&) = delete;
};

struct Worker {
    std::thread thread;
    std::shared_ptr<TaskState> state;
};

// Guarded by WorkersLock(); GUI thread and WaitAll.
std::vector<Worker>& Workers() {
    static std::vector<Worker> workers;
    return workers;
}

std::mutex& WorkersLock() {
    static std::mutex lock;
    return lock;
}

// The loops of the GUI thread's waits under way, innermost last; GUI
// thread.
std::vector<QEventLoop*> g_waiting;

class CWaiting {
public:
    explicit CWaiting(QEventLoop* pLoop) : m_pLoop(pLoop) { g_waiting.push_back(pLoop); }
    ~CWaiting() { g_waiting.erase(std::find(g_waiting.begin(), g_waiting.end(), m_pLoop)); }
    CWaiting(const CWaiting&) = delete;
    CWaiting& operator=(const CWaiting&) = delete;

private:
    QEventLoop* const m_pLoop;
};

void Work(const std::shared_ptr<TaskState>& state, const std::function<void()>& work) {
    work();
    bool kept = false;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        if (!state->bAbandoned) {
            state->bDone = true;
            kept = true;
        }
    }
    if (kept) {
        const uint64_t one = 1;
        while (write(state->wakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {
        }
    } else if (state->drop) {
        state->drop();
    }
    state->bFinished = true;
}

// Joins the workers that have ended.
void ReapFinished() {
    std::vector<Worker> ended;
    {
        std::lock_guard<std::mutex> guard(WorkersLock());
        auto& workers = Workers();
        for (auto it = workers.begin(); it != workers.end();) {
            if (it->state->bFinished) {
                ended.push_back(std::move(*it));
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Worker& worker : ended) worker.thread.join();
}

// The wait cursor over a window for a scope; the window may go meanwhile.
class CWindowWaitCursor {
public:
    explicit CWindowWaitCursor(QWidget* pWidget) : m_window(pWidget != nullptr ? pWidget->window() : nullptr) {
        if (m_window.isNull()) return;
        m_bHadCursor = m_window->testAttribute(Qt::WA_SetCursor);
        m_oldCursor = m_window->cursor();
        m_window->setCursor(Qt::WaitCursor);
    }
    ~CWindowWaitCursor() {
        if (m_window.isNull()) return;
        if (m_bHadCursor)
            m_window->setCursor(m_oldCursor);
        else
            m_window->unsetCursor();
    }
    CWindowWaitCursor(const CWindowWaitCursor&) = delete;
    CWindowWaitCursor& operator=(const CWindowWaitCursor&) = delete;

private:
    QPointer<QWidget> m_window;
    bool m_bHadCursor = false;
    QCursor m_oldCursor;
};

}  // namespace

bool CDeviceTask::RunAndWait(std::function<void()> work, std::function<void()> drop, QWidget* pBusy) {
    ReapFinished();
    auto state = std::make_shared<TaskState>();
    // Without a wake-up the work runs here, as it did before.
    if (state->wakeFd < 0) {
        work();
        return true;
    }
    state->drop = std::move(drop);

    QPointer<QWidget> busy(pBusy);
    CWindowWaitCursor cursor(pBusy);
    QEventLoop loop;
    QSocketNotifier notifier(state->wakeFd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    if (pBusy != nullptr) QObject::connect(pBusy, &QObject::destroyed, &loop, &QEventLoop::quit);
    {
        std::lock_guard<std::mutex> guard(WorkersLock());
        Workers().push_back({std::thread(Work, state, std::move(work)), state});
    }
    {
        CWaiting waiting(&loop);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    {
        std::lock_guard<std::mutex> guard(state->lock);
        if (!state->bDone) {
            state->bAbandoned = true;
            return false;
        }
    }
    if (pBusy != nullptr && busy.isNull()) {
        if (state->drop) state->drop();
        return false;
    }
    return true;
}

void CDeviceTask::WaitAll() {
    std::vector<Worker> all;
    {
        std::lock_guard<std::mutex> guard(WorkersLock());
        all.swap(Workers());
    }
    for (Worker& worker : all) worker.thread.join();
}

int CDeviceTask::Running() {
    std::lock_guard<std::mutex> guard(WorkersLock());
    return static_cast<int>(Workers().size());
}

bool CDeviceTask::IsWaiting() { return !g_waiting.empty(); }

void CDeviceTask::AbandonWaits() {
    for (QEventLoop* loop : g_waiting) loop->quit();
}
