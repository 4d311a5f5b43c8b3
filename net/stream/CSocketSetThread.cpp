#include "stream/CSocketSetThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CDebugLog.h"
#include "SysTime.h"

namespace {

constexpr int kStopPolls = 300;

}  // namespace

CSocketSetThread::CSocketSetThread(std::mutex& lock, const char* name, int traceLevel, const char* owner)
    : m_lock(lock), m_name(name), m_owner(owner), m_traceLevel(traceLevel) {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        g_DebugLog.Trace("[ERROR][%p]%s: no eventfd (%s)\n", static_cast<void*>(this), m_name, std::strerror(errno));
}

CSocketSetThread::~CSocketSetThread() {
    Halt();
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

void CSocketSetThread::Loop() {
    std::vector<int> sockets;
    std::vector<pollfd> fds;
    bool force = true;
    while (m_bRun) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (force || m_qwSeenGen != m_qwSetGen) {
                sockets = m_hooks.refresh();
                m_qwSeenGen = m_qwSetGen;
                m_ackCv.notify_all();
            }
        }
        force = false;
        fds.assign(1, pollfd{m_wakeFd, POLLIN, 0});
        for (int s : sockets) fds.push_back(pollfd{s, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            g_DebugLog.Trace("[ERROR][%p]%s: poll: %s\n", static_cast<void*>(this), m_name, std::strerror(errno));
            MySleep(10);
            continue;
        }
        if (fds[0].revents != 0) {
            uint64_t count = 0;
            (void)!read(m_wakeFd, &count, sizeof(count));
        }
        bool any = false;
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            any = true;
            if (!m_hooks.ready(i - 1)) force = true;
        }
        if (any && m_bRun) m_hooks.afterPass();
    }
}
