#include "CLoginTask.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCursor>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "DeviceRecord.h"

namespace {

// One login between its worker and the GUI thread that waits for it.
struct LoginState {
    // Guarded by lock: the hand-over of the result.
    std::mutex lock;
    bool bDone = false;       // the worker put its result here
    bool bAbandoned = false;  // the waiter left: the worker ends the session
    LoginFetch result;
    // Written once by the worker when the result is here; read by the
    // waiter's notifier. Owned here, so it stays valid for both.
    int wakeFd = -1;
    // Set by the worker as its last step: it may be joined without a wait.
    std::atomic<bool> bFinished{false};

    LoginState() : wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~LoginState() {
        if (wakeFd >= 0) close(wakeFd);
    }
    LoginState(const LoginState&) = delete;
    LoginState& operator=(const LoginState&) = delete;
};

struct Worker {
    std::thread thread;
    std::shared_ptr<LoginState> state;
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

void Work(const std::shared_ptr<LoginState>& state, LoginAccount account) {
    LoginFetch fetch = CLoginTask::Fetch(account);
    bool kept = false;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        if (!state->bAbandoned) {
            state->result = fetch;
            state->bDone = true;
            kept = true;
        }
    }
    if (kept) {
        const uint64_t one = 1;
        while (write(state->wakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {
        }
    } else if (fetch.dwHandle != 0) {
        ORV_Net_Logout(fetch.dwHandle);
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

LoginAccount::LoginAccount(const DeviceRecord& dev) : wPort(dev.wPort) {
    std::memcpy(szIP, dev.szIP, sizeof(szIP));
    std::memcpy(szUserName, dev.szUserName, sizeof(szUserName));
    std::memcpy(szPassword, dev.szPassword, sizeof(szPassword));
    szIP[sizeof(szIP) - 1] = '\0';
    szUserName[sizeof(szUserName) - 1] = '\0';
    szPassword[sizeof(szPassword) - 1] = '\0';
}

LoginAccount::~LoginAccount() { SecureZero(szPassword, sizeof(szPassword)); }

LoginFetch CLoginTask::Fetch(const LoginAccount& account) {
    LoginFetch fetch;
    fetch.dwHandle = ORV_Net_Login(account.szIP, account.wPort, account.szUserName, account.szPassword);
    if (fetch.dwHandle == 0) {
        fetch.dwError = ORV_Net_LastErrorGet();
        return fetch;
    }
    const uint32_t handle = fetch.dwHandle;
    fetch.bCapacity = ORV_Net_DevCapacityGet(handle, &fetch.stCapacity);
    uint32_t received = 0;
    fetch.bGeneral = ORV_Net_DevConfigGet(handle, CFG_GENERAL, 0, fetch.general.data(),
                                          static_cast<uint32_t>(fetch.general.size()), &received) &&
                     received == fetch.general.size();
    fetch.bNetwork = ORV_Net_DevConfigGet(handle, CFG_NETWORK, 0, fetch.network.data(),
                                          static_cast<uint32_t>(fetch.network.size()), &received);
    fetch.bNames = ORV_NET_ChannelNameAllGet(handle, fetch.names);
    return fetch;
}

std::optional<LoginFetch> CLoginTask::Run(const LoginAccount& account, QWidget* pBusy) {
    ReapFinished();
    auto state = std::make_shared<LoginState>();
    // Without a wake-up the login runs here, as it did before.
    if (state->wakeFd < 0) return Fetch(account);

    QPointer<QWidget> busy(pBusy);
    CWindowWaitCursor cursor(pBusy);
    QEventLoop loop;
    QSocketNotifier notifier(state->wakeFd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    if (pBusy != nullptr) QObject::connect(pBusy, &QObject::destroyed, &loop, &QEventLoop::quit);
    {
        std::lock_guard<std::mutex> guard(WorkersLock());
        Workers().push_back({std::thread(Work, state, account), state});
    }
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    std::lock_guard<std::mutex> guard(state->lock);
    if (!state->bDone) {
        state->bAbandoned = true;
        return std::nullopt;
    }
    if (pBusy != nullptr && busy.isNull()) {
        if (state->result.dwHandle != 0) ORV_Net_Logout(state->result.dwHandle);
        return std::nullopt;
    }
    return state->result;
}

void CLoginTask::WaitAll() {
    std::vector<Worker> all;
    {
        std::lock_guard<std::mutex> guard(WorkersLock());
        all.swap(Workers());
    }
    for (Worker& worker : all) worker.thread.join();
}

int CLoginTask::Running() {
    std::lock_guard<std::mutex> guard(WorkersLock());
    return static_cast<int>(Workers().size());
}
