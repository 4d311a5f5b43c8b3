#include "stream/CSocketSetThread.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CDebugLog.h"
#include "SysTime.h"

namespace {

constexpr int kStopPolls = 300;
// The wake eventfd's tag among the sockets' indices.
constexpr uint64_t kWakeTag = UINT64_MAX;

}  // namespace

CSocketSetThread::CSocketSetThread(std::mutex& lock, const char* name, int traceLevel, const char* owner)
    : m_lock(lock), m_name(name), m_owner(owner), m_traceLevel(traceLevel) {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        g_DebugLog.Trace("[ERROR][%p]%s: no eventfd (%s)\n", static_cast<void*>(this), m_name, std::strerror(errno));
        return;
    }
    m_epollFd = epoll_create1(EPOLL_CLOEXEC);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = kWakeTag;
    if (m_epollFd >= 0 && epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &wake) == 0) return;
    g_DebugLog.Trace("[ERROR][%p]%s: no epoll (%s)\n", static_cast<void*>(this), m_name, std::strerror(errno));
    if (m_epollFd >= 0) close(m_epollFd);
    m_epollFd = -1;
    close(m_wakeFd);
    m_wakeFd = -1;
}

CSocketSetThread::~CSocketSetThread() {
    Halt();
    if (m_epollFd >= 0) close(m_epollFd);
    if (m_wakeFd >= 0) close(m_wakeFd);
}

bool CSocketSetThread::Start(Hooks hooks) {
    if (m_wakeFd < 0) return false;
    m_hooks = std::move(hooks);
    m_bRun = true;
    if (m_thread.StartThread(&CSocketSetThread::ThreadProc, this)) return true;
    m_bRun = false;
    g_DebugLog.Trace("[ERROR][%p]%s: StartThread() return false\n", static_cast<void*>(this), m_name);
    return false;
}

void CSocketSetThread::Stop() {
    if (m_owner != nullptr) g_DebugLog.TraceLevel(m_traceLevel, "[TIP]%s::StopThread()\n", m_owner);
    Halt();
}

void CSocketSetThread::Halt() {
    if (!m_bRun.exchange(false) && !m_thread.IsThreadRunning()) return;
    if (m_owner == nullptr)
        g_DebugLog.TraceLevel(m_traceLevel, "[TIP][%p]%s: StopThread()\n", static_cast<void*>(this), m_name);
    Wake();
    char warning[96];
    if (m_owner != nullptr)
        std::snprintf(warning, sizeof(warning), "[WARN][%p]%s::StopThread() return false\n",
                      static_cast<void*>(this), m_owner);
    else
        std::snprintf(warning, sizeof(warning), "[WARN][%p]%s: StopThread() return false\n",
                      static_cast<void*>(this), m_name);
    m_thread.WaitForExit(kStopPolls, warning);
    std::lock_guard<std::mutex> guard(m_lock);
    m_ackCv.notify_all();
}

uint64_t CSocketSetThread::Changed() {
    const uint64_t gen = ++m_qwSetGen;
    Wake();
    return gen;
}

bool CSocketSetThread::WaitSeen(std::unique_lock<std::mutex>& lock, uint64_t gen, std::chrono::milliseconds wait) {
    if (m_thread.IsCallingThread()) return true;
    return m_ackCv.wait_for(lock, wait, [&] { return m_qwSeenGen >= gen || !m_thread.IsThreadRunning(); });
}

void CSocketSetThread::Wake() {
    if (m_wakeFd < 0) return;
    const uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof(one));
}

unsigned CSocketSetThread::ThreadProc(void* context) {
    if (context == nullptr) return 0;
    auto* self = static_cast<CSocketSetThread*>(context);
    g_DebugLog.TraceLevel(self->m_traceLevel, "[TIP][%p]%s() entry\n", context, self->m_name);
    self->Loop();
    g_DebugLog.TraceLevel(self->m_traceLevel, "[TIP][%p]%s() exit\n", context, self->m_name);
    return 1;
}

// The set is registered with epoll anew at every change, every socket of
// the old set taken out first: a wait then costs what is readable, not a
// look at every stream's socket (sixteen live panes wake it for every
// frame). A socket that cannot be registered (closed before its owner took
// it out) is handed to its hook at once, as poll would have reported it.
void CSocketSetThread::Loop() {
    std::vector<int> sockets;
    std::vector<size_t> unwatched;
    std::vector<epoll_event> events;
    bool force = true;
    while (m_bRun) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (force || m_qwSeenGen != m_qwSetGen) {
                for (int s : sockets) epoll_ctl(m_epollFd, EPOLL_CTL_DEL, s, nullptr);
                sockets = m_hooks.refresh();
                unwatched = Watch(sockets);
                m_qwSeenGen = m_qwSetGen;
                m_ackCv.notify_all();
            }
        }
        force = false;
        events.resize(sockets.size() + 1);
        const int n = epoll_wait(m_epollFd, events.data(), static_cast<int>(events.size()), unwatched.empty() ? -1 : 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            g_DebugLog.Trace("[ERROR][%p]%s: epoll_wait: %s\n", static_cast<void*>(this), m_name, std::strerror(errno));
            MySleep(10);
            continue;
        }
        bool any = false;
        for (int i = 0; i < n; ++i) {
            if (events[static_cast<size_t>(i)].data.u64 == kWakeTag) {
                uint64_t count = 0;
                (void)!read(m_wakeFd, &count, sizeof(count));
                continue;
            }
            any = true;
            if (!m_hooks.ready(static_cast<size_t>(events[static_cast<size_t>(i)].data.u64))) force = true;
        }
        for (size_t index : unwatched) {
            any = true;
            if (!m_hooks.ready(index)) force = true;
        }
        if (any && m_bRun) m_hooks.afterPass();
    }
    for (int s : sockets) epoll_ctl(m_epollFd, EPOLL_CTL_DEL, s, nullptr);
}

std::vector<size_t> CSocketSetThread::Watch(const std::vector<int>& sockets) {
    std::vector<size_t> unwatched;
    for (size_t i = 0; i < sockets.size(); ++i) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        if (epoll_ctl(m_epollFd, EPOLL_CTL_ADD, sockets[i], &ev) != 0) unwatched.push_back(i);
    }
    return unwatched;
}
