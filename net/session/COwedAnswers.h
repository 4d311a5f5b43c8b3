#pragma once
// The requests of one connection whose answers may still come. An answer
// pairs with the oldest owed request of its command and, on a device whose
// answers name the channel or index of their request, of that channel or
// index too: a late answer is then taken out of the way of a request about
// another channel, never taken for its answer.
//
// Whether the device names the channel is learned from what it answers:
// one answer about a channel other than 0 shows it. Until then, and for a
// device that answers everything as channel 0, answers pair by command
// alone.
//
// How long a request stays owed:
// - One that names a channel or index (CCmdPairMap::AnswerNamesChannel) on
//   a device that repeats it: until its answer comes or the connection
//   closes, so that however late that answer is it is drained, not taken.
//   Only when one answer came for two requests of the same command and
//   channel, and the later one's wait ended without a second, is that later
//   one given up: the device skipped one of them, and keeping it would make
//   every later answer of that channel look like the one before it.
// - Any other, and a best-effort one (sent for its effect alone): for its
//   whole wait and kLateAnswerMarginMs after it; an answer later than that
//   is taken for never coming, so that one request a device left
//   unanswered does not make every later answer of its command look like
//   the one before it.
//
// It also keeps whether the device has gone silent (a stop that went
// unanswered for its whole wait, with nothing read from the connection
// since) and when it last let a request go unanswered.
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
        uint64_t dueMs = 0;        // when its whole wait is over
        bool bBestEffort = false;  // sent for its effect alone
    };

    explicit COwedAnswers(const CCmdPairMap& pairs) : m_pairs(pairs) {}

    // A request sent; its ticket (never 0) names it until it is settled.
    uint64_t Sent(const Asked& asked, uint64_t nowMs);
    // A message read from the connection: the ticket of the oldest owed
    // request it answers, which is settled, or 0 when it answers none.
    uint64_t Settle(const QVMX_MsgHead_t& message, uint64_t nowMs);
    // The wait of the request of ticket ended without its answer. It stays
    // owed as described above, unless an answer it could not be told from
    // was taken for an earlier request meanwhile. `order` places the miss
    // among the session's other events (CNMProtocolBase::NextOrder).
    void Unanswered(uint64_t ticket, uint64_t order);
    // Until when an earlier request whose late answer would also pair with
    // the answer of `asked` is still within its wait and margin; nothing
    // when none is. A request is sent only after that: its answer is then
    // never taken for the earlier one's, nor the earlier one's for its own.
    std::optional<uint64_t> WaitsFor(const Asked& asked, uint64_t nowMs);
    size_t Size() const { return m_owed.size(); }
    bool AnswersNameChannel() const { return m_bNamesChannel; }
    // A new connection owes nothing and has said nothing; what the device
    // was learned to do stays.
    void Clear();

    // A stop sent at sentMs that had its whole wait without an answer.
    void StopUnanswered(uint64_t sentMs);
    // Anything read from the connection: the device is not silent.
    void Heard() {
        m_silentSinceMs.reset();
        m_missedOrder.reset();
    }
    // When the first stop of a silence was sent.
    std::optional<uint64_t> SilentSince() const { return m_silentSinceMs; }
    // The order of the first request whose whole wait the device let go by
    // unanswered, with nothing read from the connection since.
    std::optional<uint64_t> MissedOrder() const { return m_missedOrder; }

private:
    struct Owed {
        uint64_t ticket;
        Asked asked;
        // An answer that would also have paired with it settled an earlier
        // request while it waited.
        bool bShadowed = false;
    };
    bool ByChannel(const Asked& asked) const;
    bool KeptPastMargin(const Asked& asked) const;
    bool Pairs(const Asked& asked, const QVMX_MsgHead_t& message) const;
    void Learn(const QVMX_MsgHead_t& message);
    void ForgetExpired(uint64_t nowMs);

    const CCmdPairMap& m_pairs;
    std::deque<Owed> m_owed;
    uint64_t m_lastTicket = 0;
    bool m_bNamesChannel = false;
    std::optional<uint64_t> m_silentSinceMs;
    std::optional<uint64_t> m_missedOrder;
};
