#include "session/CDevNotifySink.h"

#include <algorithm>
#include <vector>

namespace {
// The sinks whose callback the calling thread is inside, innermost last.
thread_local std::vector<const CDevNotifySink*> t_raising;
}  // namespace

void CDevNotifySink::Set(ORV_Net_DevNotifyCB fn, void* user) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_fn = fn;
    m_user = user;
    const uint64_t gen = ++m_gen;
    m_callEnded.wait(guard, [&] { return CallsBefore(gen) == 0; });
}

std::pair<ORV_Net_DevNotifyCB, void*> CDevNotifySink::Get() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return {m_fn, m_user};
}

int CDevNotifySink::CallsBefore(uint64_t gen) const {
    int calls = 0;
    for (auto it = m_calls.begin(); it != m_calls.end() && it->first < gen; ++it) calls += it->second;
    return calls - static_cast<int>(std::count(t_raising.begin(), t_raising.end(), this));
}

// The callback runs without the lock: it may register another.
void CDevNotifySink::Raise(const ORV_Net_DevNotify_t& event) const {
    ORV_Net_DevNotifyCB fn = nullptr;
    void* user = nullptr;
    uint64_t gen = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_fn == nullptr) return;
        fn = m_fn;
        user = m_user;
        gen = m_gen;
        ++m_calls[gen];
    }
    t_raising.push_back(this);
    fn(&event, user);
    t_raising.pop_back();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (--m_calls[gen] == 0) m_calls.erase(gen);
    }
    m_callEnded.notify_all();
}
