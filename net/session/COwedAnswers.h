#pragma once
// The requests of one connection that stopped waiting before their answers
// came. A device answers the requests of a connection in the order they
// were sent, so the late answer of a request arrives before the answer of
// any later one: a request takes the answers still owed out of its way and
// never takes one of them for its own.
//
// Not thread-safe: its owner guards it with the lock of the connection.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "core/CCmdPairMap.h"

class COwedAnswers {
public:
    // Past this many, the oldest are forgotten: a device that owes so many
    // answers is not going to send them.
    static constexpr size_t kMaxOwed = 256;

    // A request sent at sentMs; its ticket (never 0) names it until its
    // answer is settled. A best-effort request (one sent for its effect
    // alone) that goes unanswered says nothing about the device's silence.
    uint64_t Sent(uint8_t cls, uint8_t sub, uint64_t sentMs, bool bestEffort = false);
    // A message read from the connection: the ticket of the oldest request
    // it answers, which is settled (requests before that one are taken to
    // have gone unanswered for good), or 0 when it answers none of them.
    uint64_t Settle(uint8_t ansClass, uint8_t ansSub, const CCmdPairMap& pairs);
    // When the oldest request sent before `ticket` that is still without
    // its answer was sent, best-effort ones left aside.
    std::optional<uint64_t> OldestUnansweredBefore(uint64_t ticket) const;
    size_t Size() const { return m_owed.size(); }
    // A new connection owes nothing.
    void Clear() { m_owed.clear(); }

private:
    struct Owed {
        uint64_t ticket;
        uint8_t cls;
        uint8_t sub;
        uint64_t sentMs;
        bool bestEffort;
    };
    std::deque<Owed> m_owed;
    uint64_t m_lastTicket = 0;
};
