#include "CTimerThread.h"

#include <chrono>

#include "CDebugLog.h"
#include "SysTime.h"

CTimerThread::~CTimerThread() { StopTimer(); }

bool CTimerThread::Start(uint32_t periodMs, std::function<void(uintptr_t)> callback, uintptr_t user) {
    if (m_thread.IsThreadRunning()) return false;
    m_dwPeriod = periodMs;
    m_callback = std::move(callback);
    m_user = user;
    m_bRunning = true;
    if (!m_thread.StartThread(&CTimerThread::ThreadProc, this)) {
        m_bRunning = false;
        return false;
    }
    return true;
}

void CTimerThread::StopTimer() {
    {
        std::lock_guard<std::mutex> guard(m_wakeLock);
        m_bRunning = false;
    }
    m_wake.notify_all();
    // Past the bound the owner goes on (the wait then joins); the timer
    // has no warning line of its own.
    m_thread.WaitForExit(500, nullptr);
}

unsigned CTimerThread::ThreadProc(void* context) {
    if (context == nullptr) return 0;
    static_cast<CTimerThread*>(context)->Loop();
    return 1;
}

void CTimerThread::Loop() {
    uint64_t last = OrvTickMs();
    while (m_bRunning) {
        uint64_t now = OrvTickMs();
        // 64-bit ticks: the difference is never confused by a wrap.
        if (now - last > m_dwPeriod) {
            last = OrvTickMs();
            OnTimerEvent();
            continue;
        }
        std::unique_lock<std::mutex> lock(m_wakeLock);
        m_wake.wait_for(lock, std::chrono::milliseconds(m_dwStepMs), [this] { return !m_bRunning; });
    }
    m_thread.SetThreadExit();
}

void CTimerThread::OnTimerEvent() {
    if (m_callback) m_callback(m_user);
}
