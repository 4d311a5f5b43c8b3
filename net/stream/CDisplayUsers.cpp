#include "stream/CDisplayUsers.h"

#include "CNeverDestroyed.h"

CDisplayUsers& CDisplayUsers::Instance() {
    // Never destroyed: a stream may end after static destruction began.
    static CNeverDestroyed<CDisplayUsers> users;
    return users.Get();
}

void CDisplayUsers::Add(ORV_Player_VideoHandle_t display) {
    if (display == 0) return;
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_users[display];
}

bool CDisplayUsers::Remove(ORV_Player_VideoHandle_t display) {
    if (display == 0) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_users.find(display);
    // Not counted: the stream is its only user.
    if (it == m_users.end()) return true;
    if (--it->second > 0) return false;
    m_users.erase(it);
    return true;
}
