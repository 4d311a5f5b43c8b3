#pragma once
// The device-notify callback the caller registered, for the events the
// library raises itself on threads of their own (a recording's writer). It
// is shared with them, so that one that outlives the manager finds it
// cleared rather than freed: the manager clears it as it goes.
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
