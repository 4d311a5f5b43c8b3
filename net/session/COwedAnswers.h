#pragma once
// The requests of one connection whose answers may still come. A device
// answers the requests of a connection in the order they were sent, so the
// late answer of a request arrives before the answer of any later one: a
// request takes the answers still owed out of its way and never takes one
// of them for its own.
//
// A request is owed for its whole wait and kLateAnswerMarginMs after it:
// an answer later than that is taken for never coming, so that one request
// a device left unanswered does not make every later answer of its command
// look like the one before it. An answer pairs with a request of its
// command, and for the commands whose answers name the request's channel,
// of its channel.
//
// It also keeps whether the device has gone silent: a stop that went
// unanswered for its whole wait, with nothing read from the connection
// since.
//
// Not thread-safe: its owner guards it with the lock of the connection.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "core/CCmdPairMap.h"
#include "core/QVMX_MsgHead.h"

class COwedAnswers {
public:
    // Half a second, the wait of a stream stop, the shortest a request
    // has: the late answers of stops and key-frame requests that devices
    // send are still paired with them, and a call that follows an
    // unanswered one of its command waits no longer than this before its
    // request goes out (see WaitsFor).
    static constexpr uint32_t kLateAnswerMarginMs = 500;
    // Past this many, the oldest are forgotten.
    static constexpr size_t kMaxOwed = 256;

    struct Asked {
        uint8_t cls = 0;
        uint8_t sub = 0;
        uint8_t channel = 0;
        uint64_t dueMs = 0;  // when its whole wait is over
    };

    explicit COwedAnswers(const CCmdPairMap& pairs) : m_pairs(pairs) {}

    // A request sent; its ticket (never 0) names it until it is settled.
    uint64_t Sent(const Asked& asked, uint64_t nowMs);
    // A message read from the connection: the ticket of the oldest owed
    // request it answers, which is settled (requests before that one are
    // taken to have gone unanswered for good), or 0 when it answers none.
    uint64_t Settle(const QVMX_MsgHead_t& message, uint64_t nowMs);
    // Until when an earlier request whose late answer would also pair with
    // the answer of `asked` is still owed; nothing when none is. A request
    // is sent only after that: its answer is then never taken for the
    // earlier one's, nor the earlier one's for its own.
    std::optional<uint64_t> WaitsFor(const Asked& asked, uint64_t nowMs);
    size_t Size() const { return m_owed.size(); }
    // A new connection owes nothing and has said nothing.
    void Clear();

    // A stop sent at sentMs that had its whole wait without an answer.
    void StopUnanswered(uint64_t sentMs);
    // Anything read from the connection: the device is not silent.
    void Heard() { m_silentSinceMs.reset(); }
    // When the first stop of a silence was sent.
    std::optional<uint64_t> SilentSince() const { return m_silentSinceMs; }

private:
    struct Owed {
        uint64_t ticket;
        Asked asked;
    };
    bool Pairs(const Asked& asked, const QVMX_MsgHead_t& message) const;
    void ForgetExpired(uint64_t nowMs);

    const CCmdPairMap& m_pairs;
    std::deque<Owed> m_owed;
    uint64_t m_lastTicket = 0;
    std::optional<uint64_t> m_silentSinceMs;
};
