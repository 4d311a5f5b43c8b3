#include "session/CDevNotifySink.h"

void CDevNotifySink::Set(ORV_Net_DevNotifyCB fn, void* user) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_fn = fn;
    m_user = user;
}

std::pair<ORV_Net_DevNotifyCB, void*> CDevNotifySink::Get() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return {m_fn, m_user};
}

// The callback runs without the lock: it may register another.
void CDevNotifySink::Raise(const ORV_Net_DevNotify_t& event) const {
    const auto [fn, user] = Get();
    if (fn != nullptr) fn(&event, user);
}
