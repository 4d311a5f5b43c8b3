#pragma once
// A device-notify callback and its user pointer, set and read under one
// lock and called without it. A session keeps the one its events go to;
// the manager keeps the one the caller registered and shares it with the
// threads of the library's own events (a recording's writer), so that one
// that outlives the manager finds it cleared rather than freed: the manager
// clears it as it goes.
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
};
