#pragma once
// Which of a module's callbacks each thread is inside, and what each thread
// waits for, so that a call that waits for callbacks in progress waits for
// none on its own thread, nor for one whose thread waits, directly or
// through other threads, for the waiting one: that wait could never end.
//
// - A callback runs inside a CInside of its source (an address that names
//   what calls it: a notify sink, a stream's data or draw callbacks), with
//   a tag (a sink's generation: which registration the call began with).
// - A call that waits for such callbacks to end calls WaitForCalls.
// - A wait that cannot be cut short, a join of a thread or a lock that a
//   callback holds, is announced with a CWaiting while it lasts, so that a
//   WaitForCalls that this thread's callback holds up sees the circle.
//
// A callback that WaitForCalls did not wait for runs on after it has
// returned, once its own thread's wait is over. Waits on locks and threads
// that are not announced here (the caller's own) are not seen: a callback
// blocked on a lock that the waiting caller holds is waited for.
//
// Each module (shared library) links its own copy: it sees its own
// callbacks and waits only.
#include <cstdint>
#include <thread>

class CCallbackWaits {
public:
    // The calling thread is inside a callback of `source` while this lives.
    class CInside {
    public:
        explicit CInside(const void* source, uint64_t tag = 0);
        ~CInside();
        CInside(const CInside&) = delete;
        CInside& operator=(const CInside&) = delete;
    };

    // The calling thread waits, while this lives, for the callbacks of
    // `source` (those with a tag below `below`) that run on other threads,
    // or for `thread` to end.
    class CWaiting {
    public:
        explicit CWaiting(const void* source, uint64_t below = UINT64_MAX);
        explicit CWaiting(std::thread::id thread);
        ~CWaiting();
        CWaiting(const CWaiting&) = delete;
        CWaiting& operator=(const CWaiting&) = delete;
    };

    // Until no callback of `source` with a tag below `below` runs on another
    // thread, leaving out those whose thread waits for this one.
    static void WaitForCalls(const void* source, uint64_t below = UINT64_MAX);
    // Whether the calling thread is inside any callback, or one of `source`.
    static bool InsideAny();
    static bool Inside(const void* source);
};
