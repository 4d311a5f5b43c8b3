#pragma once
// Ends the test program when a step has not come back within its time: a
// deadlock then shows as a failing test with the step named, not as a run
// that never ends. Threads stuck in a deadlock cannot be joined or torn
// down, so the program exits from here instead of failing the test and
// going on.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

class CDeadlockWatchdog {
public:
    CDeadlockWatchdog(std::string what, std::chrono::milliseconds limit)
        : m_what(std::move(what)), m_thread([this, limit] { Watch(limit); }) {}
    ~CDeadlockWatchdog() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    CDeadlockWatchdog(const CDeadlockWatchdog&) = delete;
    CDeadlockWatchdog& operator=(const CDeadlockWatchdog&) = delete;

private:
    void Watch(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> guard(m_lock);
        if (m_changed.wait_for(guard, limit, [this] { return m_done; })) return;
        std::fprintf(stderr, "\nDEADLOCK: %s has not returned within %lld ms\n", m_what.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        _exit(3);
    }

    const std::string m_what;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_done = false;  // guarded by m_lock
    std::thread m_thread;
};
