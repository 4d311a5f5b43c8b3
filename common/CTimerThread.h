#pragma once
// A periodic timer on a thread of its own. The first event comes after more
// than one period, then one event per period at the next step after the
// period has passed (steps of one second by default). The callback runs on
// the timer's thread; a long callback delays the next event.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "CThread.h"

class CTimerThread {
public:
    using PlainCallback = void (*)(uintptr_t user);

    CTimerThread() = default;
    virtual ~CTimerThread();
    CTimerThread(const CTimerThread&) = delete;
    CTimerThread& operator=(const CTimerThread&) = delete;

    template <class Owner>
    bool StartTimer(uint32_t periodMs, Owner* owner, void (Owner::*member)(uintptr_t), uintptr_t user) {
        if (owner == nullptr || member == nullptr) return false;
        return Start(periodMs, [owner, member](uintptr_t value) { (owner->*member)(value); }, user);
    }
    bool StartTimer(uint32_t periodMs, PlainCallback callback, uintptr_t user) {
        if (callback == nullptr) return false;
        return Start(periodMs, callback, user);
    }

    // Clears the run flag, wakes the thread and waits for it (500 polls of
    // 10 ms). Called from the timer's own callback it returns at once; the
    // loop then ends after the callback returns.
    void StopTimer();
    void KillTimer() { StopTimer(); }

    bool IsRunning() const { return m_bRunning; }
    // Length of one idle step; tests shorten it together with the period.
    void SetStepMs(uint32_t ms) { m_dwStepMs = ms == 0 ? 1 : ms; }

private:
    bool Start(uint32_t periodMs, std::function<void(uintptr_t)> callback, uintptr_t user);
    static unsigned ThreadProc(void* context);
    void Loop();
    void OnTimerEvent();

    // Set before the thread starts and not changed while it runs.
    uint32_t m_dwPeriod = 1000;
    uint32_t m_dwStepMs = 1000;
    std::function<void(uintptr_t)> m_callback;
    uintptr_t m_user = 0;

    // The run flag and the wake-up of an idle step.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    std::atomic<bool> m_bRunning{false};

    CThread m_thread;
};
