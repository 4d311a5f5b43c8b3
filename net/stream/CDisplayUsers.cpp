/*
 * Counts the streams per display and orders taking a display against deleting it. Share counts the
 * handle that make returns, unless Remove has marked it as going. The last Remove marks it, and
 * Deleted unmarks it and wakes Share's waiters.
 */
#include "stream/CDisplayUsers.h"

#include "CNeverDestroyed.h"

CDisplayUsers& CDisplayUsers::Instance() {
    // Never destroyed: a stream may end after static destruction began.
    static CNeverDestroyed<CDisplayUsers> users;
    return users.Get();
}

ORV_Player_VideoHandle_t CDisplayUsers::Share(const std::function<ORV_Player_VideoHandle_t()>& make) {
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        // Made under the lock: no stream can mark it as going meanwhile.
        const ORV_Player_VideoHandle_t display = make();
        if (display == 0) return 0;
        if (m_going.count(display) == 0) {
            ++m_users[display];
            return display;
        }
        // Releases the lock while waiting for Deleted to erase this handle, then asks make again.
        m_gone.wait(guard, [&] { return m_going.count(display) == 0; });
    }
}

bool CDisplayUsers::Remove(ORV_Player_VideoHandle_t display) {
    if (display == 0) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_users.find(display);
    // With a count of 2, the first Remove leaves 1 and returns false; a handle with no count is
    // treated as the last.
    if (it != m_users.end() && --it->second > 0) return false;
    if (it != m_users.end()) m_users.erase(it);
    m_going.insert(display);
    return true;
}

void CDisplayUsers::Deleted(ORV_Player_VideoHandle_t display) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_going.erase(display);
    }
    m_gone.notify_all();
}
