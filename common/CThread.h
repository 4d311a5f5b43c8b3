#pragma once
// One worker thread with the suite's stop protocol: the owner clears its own
// run flag, then calls WaitForExit, which polls every 10 ms up to a bound and
// then joins, so that no data a thread uses is freed while it still runs.
//
// Every thread started here runs on an alternate signal stack of its own, so
// that the crash reporter can report a stack overflow in a worker.
#include <atomic>
#include <cstdint>
#include <thread>

class CThread {
public:
    using ThreadProc = unsigned (*)(void* context);

    CThread() = default;
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // False when a thread of this object still runs.
    bool StartThread(ThreadProc proc, void* context);
    // Called by the thread as its last act (the start routine also does it).
    void SetThreadExit();
    bool IsThreadRunning() const { return m_dwThreadId.load() != 0; }
    bool IsCallingThread() const;

    // Polls IsThreadRunning every 10 ms at most `polls` times; writes
    // `warning` to the log when the bound passes; then joins. Called on the
    // thread itself it returns at once (true) without waiting for itself.
    // Returns whether the thread ended within the bound. Other threads see
    // the wait (CCallbackWaits).
    bool WaitForExit(int polls, const char* warning = nullptr);

private:
    void Reap();

    std::thread m_thread;                   // touched by the owner only
    std::atomic<uint32_t> m_dwThreadId{0};  // set by the owner, cleared by the thread
    // The worker's own id, set by the worker as its first act: the thread
    // itself may ask IsCallingThread while the owner still assigns m_thread.
    std::atomic<std::thread::id> m_workerId{};
};
