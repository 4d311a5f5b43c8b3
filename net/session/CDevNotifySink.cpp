#include "session/CDevNotifySink.h"

#include <optional>

#include "CCallbackWaits.h"

// A call counts from the moment it read the callback, under the lock: a Set
// that has replaced the callback finds every call of the old one.
void CDevNotifySink::Set(ORV_Net_DevNotifyCB fn, void* user) {
    uint64_t gen = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_fn = fn;
        m_user = user;
        gen = ++m_gen;
    }
    CCallbackWaits::WaitForCalls(this, gen);
}

std::pair<ORV_Net_DevNotifyCB, void*> CDevNotifySink::Get() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return {m_fn, m_user};
}

// The callback runs without the lock: it may register another.
void CDevNotifySink::Raise(const ORV_Net_DevNotify_t& event) const {
    ORV_Net_DevNotifyCB fn = nullptr;
    void* user = nullptr;
    std::optional<CCallbackWaits::CInside> inside;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_fn == nullptr) return;
        fn = m_fn;
        user = m_user;
        inside.emplace(this, m_gen);
    }
    fn(&event, user);
}
