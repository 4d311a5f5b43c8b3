#pragma once
// One thread that waits on a changing set of sockets, for the receivers
// that read many streams on one thread. The owner keeps the set under its
// own lock and says when it changed; the thread takes the set anew before
// its next wait (epoll), woken through an eventfd. A change can wait until the
// thread has let go of the old set, so that a socket taken out is no longer
// read and may be closed.
//
// At a change only the difference reaches epoll: the sockets that left are
// taken out, the new ones put in. A socket of the set must therefore stay
// open until the thread has taken the set without it (the owner keeps what
// belongs to its sockets until the next refresh), or a new socket with the
// same number could be taken for one already watched.
//
// A socket that epoll will not take (a limit of the system reached) is
// logged and waited on with poll beside the others; it is tried again at
// the next change.
#include <sys/epoll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CThread.h"

class CSocketSetThread {
public:
    struct Hooks {
        // Under the owner's lock: the sockets to watch from now on (the
        // owner keeps what belongs to them for the thread).
        std::function<std::vector<int>()> refresh;
        // Receive thread: socket `index` of the last set is readable;
        // false when it is to be left out until the set is taken anew.
        std::function<bool(size_t index)> ready;
        // Receive thread: after a wake that found a socket readable.
        std::function<void()> afterPass;
    };

    // lock: the owner's lock over the set. name: the thread's name in the
    // log; traceLevel: the level of its entry, exit and stop lines. owner:
    // the class whose StopThread a stop is, named in the stop lines
    // ("[TIP]<owner>::StopThread()" at every Stop, and its WARN line); null
    // names the thread instead.
    CSocketSetThread(std::mutex& lock, const char* name, int traceLevel, const char* owner = nullptr);
    virtual ~CSocketSetThread();
    CSocketSetThread(const CSocketSetThread&) = delete;
    CSocketSetThread& operator=(const CSocketSetThread&) = delete;

    // Before Start: the thread is one of the live path's hand-off threads
    // (HandOffThread.h).
    void SetHandOff() { m_bHandOff = true; }
    bool Start(Hooks hooks);
    // Bounded: the thread ends within one pass; the hooks are not called
    // afterwards.
    void Stop();
    bool IsRunning() const { return m_wakeFd >= 0 && m_thread.IsThreadRunning(); }

    // Under the owner's lock: the set changed. Returns the change's number
    // for WaitSeen.
    uint64_t Changed();
    // With the owner's lock held by `lock`: waits up to `wait` until the
    // thread watches the set of change `gen` (at once on the thread itself
    // or when it no longer runs). False when the wait ran out.
    bool WaitSeen(std::unique_lock<std::mutex>& lock, uint64_t gen, std::chrono::milliseconds wait);

protected:
    // epoll_ctl on the thread's epoll set (tests stand in for the system
    // here). Called on the receive thread only.
    virtual int Control(int op, int socket, epoll_event* event);

private:
    // Stop without the owner's stop line (the destructor's).
    void Halt();
    static unsigned ThreadProc(void* context);
    void Loop();
    // Brings epoll to the new set: out with what left, in with what came.
    void Apply(std::vector<int> sockets);
    // Waits for what is readable: epoll alone, or poll over epoll and the
    // sockets epoll would not take. Calls the ready hook for each; true
    // when any was readable. `refresh` is set when a hook asked for it.
    bool WaitAndRead(bool* refresh);
    void Wake();

    std::mutex& m_lock;
    const char* m_name;
    const char* m_owner;
    int m_traceLevel;
    Hooks m_hooks;  // set before the thread starts
    bool m_bHandOff = false;  // as m_hooks
    std::condition_variable m_ackCv;
    uint64_t m_qwSetGen = 0;   // guarded by m_lock: +1 for every change of the set
    uint64_t m_qwSeenGen = 0;  // guarded by m_lock: the set the thread watches
    int m_wakeFd = -1;         // eventfd; set at construction, closed after the thread
    int m_epollFd = -1;        // the wake eventfd and the set; as m_wakeFd
    std::atomic<bool> m_bRun{false};
    CThread m_thread;

    // The receive thread's own: each socket of the last set with its index
    // in it, those in epoll, and the indices of those that epoll would not
    // take.
    std::vector<int> m_sockets;
    std::unordered_map<int, size_t> m_indexOf;
    std::unordered_set<int> m_registered;
    std::vector<size_t> m_unwatched;
    std::vector<epoll_event> m_events;
};
