/*
 * Owns a browse's socket and record copy; closing wakes a waiting step before freeing the
 * descriptor.
 */
#include "record/CPicBrowse.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

CPicBrowse::CPicBrowse(int socket, const uint8_t* record) : m_sock(socket) {
    if (record != nullptr) std::memcpy(m_record.data(), record, m_record.size());
}

CPicBrowse::~CPicBrowse() { Close(); }

void CPicBrowse::Close() {
    std::lock_guard<std::mutex> closing(m_closeLock);
    int s = m_sock.load();
    if (s < 0) return;
    shutdown(s, SHUT_RDWR);
    // Waits for the woken step to let go before close.
    std::lock_guard<std::mutex> guard(m_stepLock);
    close(s);
    m_sock.store(-1);
}
