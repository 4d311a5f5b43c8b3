/*
 * Runs one receive thread over a changing socket set, woken through an eventfd that sits in its
 * epoll set. Changed bumps the set's generation under the owner's lock and wakes the thread. Loop
 * then, under that lock, takes the new list from the refresh hook, brings epoll to it with Apply
 * and acknowledges the generation on m_ackCv, where WaitSeen waits. WaitAndRead passes each
 * readable socket's index to the ready hook. Halt clears the run flag, wakes the thread, waits for
 * it within a bound, then releases any WaitSeen caller.
 */
#include "stream/CSocketSetThread.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CDebugLog.h"
#include "SysTime.h"
#include "WaitBounds.h"
#include "stream/HandOffThread.h"

namespace {

constexpr int kStopPolls = WaitBounds::kThreadStopPolls;

}  // namespace

CSocketSetThread::CSocketSetThread(std::mutex& lock, const char* name, int traceLevel, const char* owner)
    : m_lock(lock), m_name(name), m_owner(owner), m_traceLevel(traceLevel) {
    // Non-blocking, so the drain in WaitAndRead never blocks however many wakes were written.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        g_DebugLog.Trace("[ERROR][%p]%s: no eventfd (%s)\n", static_cast<void*>(this), m_name, std::strerror(errno));
        return;
    }
    m_epollFd = epoll_create1(EPOLL_CLOEXEC);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = m_wakeFd;
    // Only this path keeps the descriptors; on any failure both end as -1, so Start refuses and
    // IsRunning stays false.
    if (m_epollFd >= 0 && epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &wake) == 0) return;
    g_DebugLog.Trace("[ERROR][%p]%s: no epoll (%s)\n", static_cast<void*>(this), m_name, std::strerror(errno));
    if (m_epollFd >= 0) close(m_epollFd);
    m_epollFd = -1;
    close(m_wakeFd);
    m_wakeFd = -1;
}

CSocketSetThread::~CSocketSetThread() {
    // The thread must be gone before its descriptors are closed under it.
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
    // Goes on while the flag was set or the thread still runs; a second call after the thread
    // ended returns at once.
    if (!m_bRun.exchange(false) && !m_thread.IsThreadRunning()) return;
    if (m_owner == nullptr)
        g_DebugLog.TraceLevel(m_traceLevel, "[TIP][%p]%s: StopThread()\n", static_cast<void*>(this), m_name);
    // The wait has no timeout, so without this wake the thread would not see the cleared flag.
    Wake();
    char warning[96];
    if (m_owner != nullptr)
        std::snprintf(warning, sizeof(warning), "[WARN][%p]%s::StopThread() return false\n",
                      static_cast<void*>(this), m_owner);
    else
        std::snprintf(warning, sizeof(warning), "[WARN][%p]%s: StopThread() return false\n",
                      static_cast<void*>(this), m_name);
    m_thread.WaitForExit(kStopPolls, warning);
    // Notifying under the owner's lock lets a WaitSeen caller between its check and its wait see
    // that the thread no longer runs, instead of waiting out its whole bound.
    std::lock_guard<std::mutex> guard(m_lock);
    m_ackCv.notify_all();
}

uint64_t CSocketSetThread::Changed() {
    // The owner holds its lock here, so Loop compares this against m_qwSeenGen consistently.
    const uint64_t gen = ++m_qwSetGen;
    Wake();
    return gen;
}

bool CSocketSetThread::WaitSeen(std::unique_lock<std::mutex>& lock, uint64_t gen, std::chrono::milliseconds wait) {
    // The thread takes the set only after returning to Loop, so waiting on it here could only run
    // out.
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
    if (self->m_bHandOff) UseHandOffScheduling(self->m_name);
    self->Loop();
    g_DebugLog.TraceLevel(self->m_traceLevel, "[TIP][%p]%s() exit\n", context, self->m_name);
    return 1;
}

int CSocketSetThread::Control(int op, int socket, epoll_event* event) {
    return epoll_ctl(m_epollFd, op, socket, event);
}

void CSocketSetThread::Loop() {
    // True so the first pass takes the set without any Changed.
    bool refresh = true;
    while (m_bRun) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // refresh is also set when a ready hook asked to leave a socket out.
            if (refresh || m_qwSeenGen != m_qwSetGen) {
                Apply(m_hooks.refresh());
                // One acknowledgement covers every generation up to this one.
                m_qwSeenGen = m_qwSetGen;
                m_ackCv.notify_all();
            }
        }
        refresh = false;
        // A pass woken only by the eventfd does not reach afterPass.
        if (WaitAndRead(&refresh) && m_bRun) m_hooks.afterPass();
    }
    // Takes every socket out of epoll before the thread ends.
    Apply({});
}

// Only what changed goes to epoll: with sixteen live panes the thread wakes
// for every frame, and a stream's start or stop should cost one call, not
// two for every socket of the device.
void CSocketSetThread::Apply(std::vector<int> sockets) {
    std::unordered_map<int, size_t> indexOf;
    indexOf.reserve(sockets.size());
    // A socket listed twice is read for its first place.
    for (size_t i = 0; i < sockets.size(); ++i) indexOf.emplace(sockets[i], i);
    for (auto it = m_registered.begin(); it != m_registered.end();) {
        if (indexOf.count(*it) != 0) {
            ++it;
            continue;
        }
        // Fails harmlessly for a socket that was closed meanwhile: the
        // kernel has taken it out itself.
        Control(EPOLL_CTL_DEL, *it, nullptr);
        it = m_registered.erase(it);
    }
    // Rebuilt at every change, so a socket epoll refused is tried again then.
    m_unwatched.clear();
    for (size_t i = 0; i < sockets.size(); ++i) {
        const int socket = sockets[i];
        if (indexOf[socket] != i || m_registered.count(socket) != 0) continue;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = socket;
        if (Control(EPOLL_CTL_ADD, socket, &ev) == 0) {
            m_registered.insert(socket);
            continue;
        }
        g_DebugLog.Trace("[ERROR][%p]%s: epoll does not take socket %d (%s): it is polled beside the others\n",
                         static_cast<void*>(this), m_name, socket, std::strerror(errno));
        // The index refers to the list that becomes m_sockets below.
        m_unwatched.push_back(i);
    }
    m_indexOf = std::move(indexOf);
    m_sockets = std::move(sockets);
}

bool CSocketSetThread::WaitAndRead(bool* refresh) {
    // One slot more for the eventfd.
    m_events.resize(m_registered.size() + 1);
    const int capacity = static_cast<int>(m_events.size());
    std::vector<pollfd> polled;
    int n = 0;
    if (m_unwatched.empty()) {
        n = epoll_wait(m_epollFd, m_events.data(), capacity, -1);
    } else {
        // The epoll set is itself readable when any of its sockets is.
        polled.push_back({m_epollFd, POLLIN, 0});
        for (size_t index : m_unwatched) polled.push_back({m_sockets[index], POLLIN, 0});
        n = poll(polled.data(), polled.size(), -1);
        // epoll is read without waiting, and only when poll found it readable; otherwise just the
        // polled sockets count.
        if (n > 0) n = polled[0].revents != 0 ? epoll_wait(m_epollFd, m_events.data(), capacity, 0) : 0;
    }
    if (n < 0) {
        // An interrupted wait is retried by Loop, which still checks the run flag first.
        if (errno == EINTR) return false;
        g_DebugLog.Trace("[ERROR][%p]%s: wait: %s\n", static_cast<void*>(this), m_name, std::strerror(errno));
        // Keeps a persisting error from spinning the thread.
        MySleep(10);
        return false;
    }
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const int socket = m_events[static_cast<size_t>(i)].data.fd;
        if (socket == m_wakeFd) {
            uint64_t count = 0;
            (void)!read(m_wakeFd, &count, sizeof(count));
            continue;
        }
        const auto it = m_indexOf.find(socket);
        // A descriptor outside the last set is not passed to the hooks.
        if (it == m_indexOf.end()) continue;
        any = true;
        if (!m_hooks.ready(it->second)) *refresh = true;
    }
    for (size_t k = 1; k < polled.size(); ++k) {
        if (polled[k].revents == 0) continue;
        const size_t index = m_indexOf[polled[k].fd];
        // Closed under the thread: its owner hears of it once, and nothing
        // more is waited for on it until the next change.
        if ((polled[k].revents & POLLNVAL) != 0) std::erase(m_unwatched, index);
        any = true;
        if (!m_hooks.ready(index)) *refresh = true;
    }
    return any;
}
