#pragma once
// Whether the device of one login has let a request go unanswered for its
// whole wait and said nothing since, on any of the login's connections: the
// command connection, and those a stream, a search, a download or a picture
// browse opens for itself. A device that misses a request there is as
// unlikely to answer a logout as one that misses it on the command
// connection.
//
// Which came last, a miss or a sign of life, is told by the order the two
// were noted in, not by the clock: both can fall within one millisecond.
// Thread-safe: the connections are read on different threads.
#include <atomic>
#include <cstdint>

class CMissedRequests {
public:
    // A request's whole wait went by without its answer.
    void Missed();
    // Something came from the device, or it answered a heartbeat.
    void Heard();
    // A miss noted after the last sign of life.
    bool Missing() const;

private:
    void Raise(std::atomic<uint64_t>& mark);

    std::atomic<uint64_t> m_qwOrder{0};
    std::atomic<uint64_t> m_qwMissed{0};  // order of the last miss
    std::atomic<uint64_t> m_qwHeard{0};   // order of the last sign of life
};
