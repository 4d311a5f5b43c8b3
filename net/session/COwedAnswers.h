#pragma once
// The requests of one connection whose answers may still come, and which of
// them an answer settles.
//
// Whether a command's answers name the channel or index of their request
// is learned from that command's own answers: one that names a channel
// other than 0 shows it for that command, and for that channel (channel 0
// counts as named once any other is). Devices fill that byte as they like,
// command by command, so nothing learned of one command is applied to
// another. An answer then pairs:
// - for a command whose answers have named a channel: with a request of
//   its command and channel when one is owed. An answer as channel 0 that
//   no request about channel 0 is owed pairs by command alone with a
//   request about a channel the device has never named for that command
//   (a device that names some channels and answers others as 0), while
//   that request waits or is within its margin. An answer that names
//   another channel is about that channel: with none of its requests owed
//   it is a late or extra one, and pairs with nothing.
// - for any other command: by command alone.
// Among the requests it may settle, the oldest is taken, but a request
// whose caller still waits comes before older ones of the same channel
// whose callers gave up: answers about one item are the same whichever of
// its requests they settle, and a caller that waits must get one.
//
// How long a request stays owed:
// - One of a command whose answers name the channel (and not best-effort):
//   until its answer comes or the connection closes, so that however late
//   that answer is it is drained, never taken for another item's. One such
//   request given up per item is enough for that: a later one given up
//   beside it is let go, so that a device that keeps skipping one item
//   does not pile them up.
// - Any other, and a best-effort one (sent for its effect alone): for its
//   whole wait and kLateAnswerMarginMs after it; an answer later than that
//   is taken for never coming.
//
// It also keeps whether the device has gone silent on the connection (a
// stop that went unanswered for its whole wait, with nothing read since),
// and notes the login's misses and signs of life (CMissedRequests).
//
// Not thread-safe: its owner guards it with the lock of the connection.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>

#include "core/CCmdPairMap.h"
#include "core/QVMX_MsgHead.h"
#include "session/CMissedRequests.h"
#include "WaitBounds.h"

class COwedAnswers {
public:
    // Half a second, the wait of a stream stop, the shortest a request
    // has: the late answers of stops and key-frame requests that devices
    // send are still paired with them, and a call that follows an
    // unanswered one of its command waits no longer than this before its
    // request goes out (see WaitsFor).
    static constexpr uint32_t kLateAnswerMarginMs = WaitBounds::Ms(WaitBounds::kLateAnswerMargin);
    // Past this many, the oldest given up are forgotten.
    static constexpr size_t kMaxOwed = 256;

    struct Asked {
        uint8_t cls = 0;
        uint8_t sub = 0;
        uint8_t channel = 0;
        uint64_t dueMs = 0;        // when its whole wait is over
        bool bBestEffort = false;  // sent for its effect alone
    };

    // misses: the login's record of misses, or null for none.
    explicit COwedAnswers(const CCmdPairMap& pairs, CMissedRequests* misses = nullptr)
        : m_pairs(pairs), m_pMisses(misses) {}

    // A request sent, its caller waiting; its ticket (never 0) names it
    // until it is settled.
    uint64_t Sent(const Asked& asked, uint64_t nowMs);
    // A message read from the connection: the ticket of the owed request it
    // settles, or 0 when it answers none.
    uint64_t Settle(const QVMX_MsgHead_t& message, uint64_t nowMs);
    // The caller of ticket gave up after its whole wait: a miss of the
    // device (unless best-effort). The request stays owed as described
    // above.
    void Unanswered(uint64_t ticket);
    // The caller of ticket no longer waits (it has its answer, gave up, or
    // its connection failed); no miss is noted.
    void Release(uint64_t ticket);
    // Until when an earlier request whose late answer could be taken for
    // the answer of `asked` is still within its wait and margin; nothing
    // when none is. A request is sent only after that.
    std::optional<uint64_t> WaitsFor(const Asked& asked, uint64_t nowMs);
    size_t Size() const { return m_owed.size(); }
    // Whether the command's answers have named the channel.
    bool NamesChannel(uint8_t cls, uint8_t sub, uint8_t channel) const;
    // A new connection owes nothing and has said nothing; what the device
    // was learned to do stays.
    void Clear();

    // A stop sent at sentMs that had its whole wait without an answer.
    void StopUnanswered(uint64_t sentMs);
    // Anything read from the connection: the device is not silent.
    void Heard();
    // When the first stop of a silence was sent.
    std::optional<uint64_t> SilentSince() const { return m_silentSinceMs; }

private:
    struct Owed {
        uint64_t ticket;
        Asked asked;
        bool bWaiting = true;  // its caller still waits for the answer
    };
    using Channels = std::bitset<256>;
    using Iter = std::deque<Owed>::iterator;

    // The channels the answers of the request have named; null while none.
    const Channels* NamedChannels(uint8_t cls, uint8_t sub) const;
    bool ByChannel(const Asked& asked) const { return NamedChannels(asked.cls, asked.sub) != nullptr; }
    bool KeptPastMargin(const Asked& asked) const { return ByChannel(asked) && !asked.bBestEffort; }
    bool SameCommand(const Asked& a, const Asked& b) const { return a.cls == b.cls && a.sub == b.sub; }
    bool WithinMargin(const Owed& owed, uint64_t nowMs) const;
    void Learn(const QVMX_MsgHead_t& message);
    // The oldest owed request that `may` settle, or a waiting one of the
    // same channel after it.
    template <class Pred>
    Iter Pick(Pred may);
    Iter Find(uint64_t ticket);
    void ForgetExpired(uint64_t nowMs);

    const CCmdPairMap& m_pairs;
    CMissedRequests* const m_pMisses;
    std::deque<Owed> m_owed;
    uint64_t m_lastTicket = 0;
    std::map<uint16_t, Channels> m_named;  // by request id
    std::optional<uint64_t> m_silentSinceMs;
};
