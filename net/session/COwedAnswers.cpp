/*
 * Tracks, in send order, the requests a connection still owes answers to, and decides which one
 * each incoming message settles. Sent adds a ticket, and Settle learns which channels a command's
 * answers name before picking a request. Unanswered and Release mark a caller as no longer
 * waiting. Each entry point that takes a time first drops requests past their margin, unless they
 * are kept for a per-channel command.
 */
#include "session/COwedAnswers.h"

#include <algorithm>

namespace {

// Class goes in the high byte and sub in the low: class 2, sub 5 gives 0x0205.
uint16_t RequestId(uint8_t cls, uint8_t sub) { return static_cast<uint16_t>(cls << 8 | sub); }

}  // namespace

uint64_t COwedAnswers::Sent(const Asked& asked, uint64_t nowMs) {
    ForgetExpired(nowMs);
    // At the cap of 256, the oldest entry whose caller gave up is dropped; only when every entry
    // still waits does the oldest waiting one go.
    if (m_owed.size() >= kMaxOwed) {
        auto given = std::find_if(m_owed.begin(), m_owed.end(), [](const Owed& owed) { return !owed.bWaiting; });
        m_owed.erase(given != m_owed.end() ? given : m_owed.begin());
    }
    // Pre-incrementing from 0 makes the first ticket 1, so 0 stays free to mean "answers nothing"
    // in Settle.
    m_owed.push_back(Owed{++m_lastTicket, asked});
    return m_lastTicket;
}

const COwedAnswers::Channels* COwedAnswers::NamedChannels(uint8_t cls, uint8_t sub) const {
    const auto it = m_named.find(RequestId(cls, sub));
    return it != m_named.end() ? &it->second : nullptr;
}

bool COwedAnswers::NamesChannel(uint8_t cls, uint8_t sub, uint8_t channel) const {
    const Channels* named = NamedChannels(cls, sub);
    return named != nullptr && (channel == 0 || named->test(channel));
}

bool COwedAnswers::WithinMargin(const Owed& owed, uint64_t nowMs) const {
    // The test is strictly before due plus margin: with dueMs 1000 and a margin of 500, time 1499
    // is within and 1500 is not.
    return owed.asked.dueMs + kLateAnswerMarginMs > nowMs;
}

// An answer that names a channel other than 0 shows it for its command.
void COwedAnswers::Learn(const QVMX_MsgHead_t& message) {
    // A sub-command of 0 is skipped so that the request's sub below cannot wrap to 255.
    if (message.byChannel == 0 || message.bySubCmd == 0) return;
    const auto request = static_cast<uint8_t>(message.bySubCmd - 1);
    if (!m_pairs.IsAnswer(message.byClass, request, message.byClass, message.bySubCmd) ||
        !CCmdPairMap::AnswerNamesChannel(message.byClass, request))
        return;
    m_named[RequestId(message.byClass, request)].set(message.byChannel);
}

template <class Pred>
COwedAnswers::Iter COwedAnswers::Pick(Pred may) {
    const Iter first = std::find_if(m_owed.begin(), m_owed.end(), may);
    // A waiting first match is taken as is; a given-up one yields to a later waiting request of
    // its channel.
    if (first == m_owed.end() || first->bWaiting) return first;
    const Iter waiting = std::find_if(first, m_owed.end(), [&](const Owed& owed) {
        return owed.bWaiting && owed.asked.channel == first->asked.channel && may(owed);
    });
    return waiting != m_owed.end() ? waiting : first;
}

COwedAnswers::Iter COwedAnswers::Find(uint64_t ticket) {
    return std::find_if(m_owed.begin(), m_owed.end(), [&](const Owed& owed) { return owed.ticket == ticket; });
}

// Only the request answered is settled: a device may answer a request about
// one channel before the late answer of another's.
uint64_t COwedAnswers::Settle(const QVMX_MsgHead_t& message, uint64_t nowMs) {
    Learn(message);
    ForgetExpired(nowMs);
    auto ofCommand = [&](const Owed& owed) {
        return m_pairs.IsAnswer(owed.asked.cls, owed.asked.sub, message.byClass, message.bySubCmd);
    };
    Iter it = m_owed.end();
    const Channels* named =
        message.bySubCmd == 0 ? nullptr : NamedChannels(message.byClass, static_cast<uint8_t>(message.bySubCmd - 1));
    if (named == nullptr) {
        it = Pick(ofCommand);
    } else {
        it = Pick([&](const Owed& owed) { return ofCommand(owed) && owed.asked.channel == message.byChannel; });
        // Only an answer as channel 0, with no request of channel 0 owed, falls back to requests
        // about channels never named.
        if (it == m_owed.end() && message.byChannel == 0)
            it = Pick([&](const Owed& owed) {
                return ofCommand(owed) && owed.asked.channel != 0 && !named->test(owed.asked.channel) &&
                       (owed.bWaiting || WithinMargin(owed, nowMs));
            });
    }
    if (it == m_owed.end()) return 0;
    const uint64_t ticket = it->ticket;
    m_owed.erase(it);
    return ticket;
}

void COwedAnswers::Unanswered(uint64_t ticket) {
    const Iter it = Find(ticket);
    if (it == m_owed.end()) return;
    it->bWaiting = false;
    if (!it->asked.bBestEffort && m_pMisses != nullptr) m_pMisses->Missed();
    if (!KeptPastMargin(it->asked)) return;
    const bool another = std::any_of(m_owed.begin(), m_owed.end(), [&](const Owed& owed) {
        return owed.ticket != ticket && !owed.bWaiting && SameCommand(owed.asked, it->asked) &&
               owed.asked.channel == it->asked.channel && KeptPastMargin(owed.asked);
    });
    // Another given-up request of this command and channel already holds the item's late answer,
    // so this one is let go.
    if (another) m_owed.erase(it);
}

void COwedAnswers::Release(uint64_t ticket) {
    const Iter it = Find(ticket);
    if (it != m_owed.end()) it->bWaiting = false;
}

std::optional<uint64_t> COwedAnswers::WaitsFor(const Asked& asked, uint64_t nowMs) {
    ForgetExpired(nowMs);
    // On a command whose answers name the channel, an earlier request's
    // late answer goes to a request of its own channel, or to one about a
    // channel never named (see Settle).
    const bool anyChannel = !NamesChannel(asked.cls, asked.sub, asked.channel);
    std::optional<uint64_t> until;
    for (const Owed& owed : m_owed) {
        if (!WithinMargin(owed, nowMs) || !SameCommand(owed.asked, asked)) continue;
        if (anyChannel || owed.asked.channel == asked.channel)
            until = std::max(until.value_or(0), owed.asked.dueMs + kLateAnswerMarginMs);
    }
    return until;
}

void COwedAnswers::ForgetExpired(uint64_t nowMs) {
    std::erase_if(m_owed, [&](const Owed& owed) { return !KeptPastMargin(owed.asked) && !WithinMargin(owed, nowMs); });
}

void COwedAnswers::Clear() {
    m_owed.clear();
    m_silentSinceMs.reset();
}

void COwedAnswers::Heard() {
    m_silentSinceMs.reset();
    if (m_pMisses != nullptr) m_pMisses->Heard();
}

void COwedAnswers::StopUnanswered(uint64_t sentMs) {
    // Only the first unanswered stop after the last Heard marks the start of the silence.
    if (!m_silentSinceMs) m_silentSinceMs = sentMs;
}
