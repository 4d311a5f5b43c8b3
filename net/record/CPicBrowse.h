#pragma once
// One picture browsing: its own connection to the device and the picture
// record it started from. The object behind a browse handle.
//
// Threads: a step (request and picture bytes) holds m_stepLock for the
// whole exchange, so two callers never interleave on the connection.
// Close may come from another thread while a step waits: it shuts the
// connection down first (the waiting step then fails at once), then takes
// the lock and closes the descriptor.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

class CPicBrowse {
public:
    static constexpr size_t kRecordSize = 42;

    CPicBrowse(int socket, const uint8_t* record);  // takes the socket
    ~CPicBrowse();
    CPicBrowse(const CPicBrowse&) = delete;
    CPicBrowse& operator=(const CPicBrowse&) = delete;

    std::mutex& StepLock() { return m_stepLock; }
    int Socket() const { return m_sock.load(); }  // read under StepLock while stepping
    const std::array<uint8_t, kRecordSize>& Record() const { return m_record; }
    // Wakes a waiting step, then closes the connection. Idempotent.
    void Close();

private:
    std::mutex m_closeLock;  // one closer at a time, so a shut-down descriptor is never a reused one
    std::mutex m_stepLock;
    std::atomic<int> m_sock{-1};  // -1 once closed; closed under both locks
    std::array<uint8_t, kRecordSize> m_record{};
};
