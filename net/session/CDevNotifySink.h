#pragma once
// A device-notify callback and its user pointer, set and read under one
// lock and called without it. The manager keeps the one the caller
// registered and shares it with every session (from before its login on)
// and with the threads of the library's own events (a recording's writer),
// so that one that outlives the manager finds it cleared rather than freed:
// the manager clears it as it goes. A session made on its own has a sink of
// its own.
//
// Once Set has returned, no call of the callback it replaced starts, and
// none runs on another thread: Set waits for them (CCallbackWaits), except
// for a call on its own thread (a callback that registers another from
// inside itself) and for one whose thread waits for the caller's in turn
// (two callbacks registering at once, a callback that stops a stream whose
// data callback registers): such a call runs on once its thread's wait is
// over. A callback must therefore not wait for a thread that may be
// registering a callback or cleaning up.
#include <cstdint>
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
    mutable std::mutex m_lock;
    ORV_Net_DevNotifyCB m_fn = nullptr;  // guarded by m_lock
    void* m_user = nullptr;              // guarded by m_lock
    uint64_t m_gen = 0;                  // guarded by m_lock: one more at every Set
};
