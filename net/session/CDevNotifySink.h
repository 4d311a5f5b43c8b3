#pragma once
// A device-notify callback and its user pointer, set and read under one
// lock and called without it. The manager keeps the one the caller
// registered and shares it with every session (from before its login on)
// and with the threads of the library's own events (a recording's writer),
// so that one that outlives the manager finds it cleared rather than freed:
// the manager clears it as it goes. A session made on its own has a sink of
// its own.
//
// Once Set has returned, no call of the callback it replaced starts: Set
// waits for the calls of the old callback that other threads are making
// (a callback that registers another from inside itself does not wait for
// its own call). A callback must therefore not wait for a thread that may
// be registering a callback or cleaning up.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "ORV_Net_SDK.h"

class CDevNotifySink {
public:
    void Set(ORV_Net_DevNotifyCB fn, void* user);
    std::pair<ORV_Net_DevNotifyCB, void*> Get() const;
    // Calls the callback on the calling thread, when one is registered.
    void Raise(const ORV_Net_DevNotify_t& event) const;

private:
    // Calls in progress that began with a callback set before generation
    // `gen`, not counting the calling thread's own.
    int CallsBefore(uint64_t gen) const;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_callEnded;
    ORV_Net_DevNotifyCB m_fn = nullptr;  // guarded by m_lock
    void* m_user = nullptr;              // guarded by m_lock
    uint64_t m_gen = 0;                  // guarded by m_lock: one more at every Set
    mutable std::map<uint64_t, int> m_calls;  // guarded by m_lock: calls in progress by generation
};
