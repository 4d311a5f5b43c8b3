#include "session/COwedAnswers.h"

#include <algorithm>

uint64_t COwedAnswers::Sent(const Asked& asked, uint64_t nowMs) {
    ForgetExpired(nowMs);
    if (m_owed.size() >= kMaxOwed) m_owed.pop_front();
    m_owed.push_back(Owed{++m_lastTicket, asked});
    return m_lastTicket;
}

bool COwedAnswers::ByChannel(const Asked& asked) const {
    return m_bNamesChannel && CCmdPairMap::AnswerNamesChannel(asked.cls, asked.sub);
}

bool COwedAnswers::KeptPastMargin(const Asked& asked) const { return ByChannel(asked) && !asked.bBestEffort; }

bool COwedAnswers::Pairs(const Asked& asked, const QVMX_MsgHead_t& message) const {
    if (!m_pairs.IsAnswer(asked.cls, asked.sub, message.byClass, message.bySubCmd)) return false;
    return !ByChannel(asked) || message.byChannel == asked.channel;
}

// A device that answers every request as channel 0 never names another.
void COwedAnswers::Learn(const QVMX_MsgHead_t& message) {
    if (m_bNamesChannel || message.byChannel == 0 || message.bySubCmd == 0) return;
    const auto request = static_cast<uint8_t>(message.bySubCmd - 1);
    m_bNamesChannel = m_pairs.IsAnswer(message.byClass, request, message.byClass, message.bySubCmd) &&
                      CCmdPairMap::AnswerNamesChannel(message.byClass, request);
}

// Only the request answered is settled: a device may answer a request about
// one channel before the late answer of another's.
uint64_t COwedAnswers::Settle(const QVMX_MsgHead_t& message, uint64_t nowMs) {
    Learn(message);
    ForgetExpired(nowMs);
    auto pairs = [&](const Owed& owed) { return Pairs(owed.asked, message); };
    auto it = std::find_if(m_owed.begin(), m_owed.end(), pairs);
    if (it == m_owed.end()) return 0;
    const uint64_t ticket = it->ticket;
    it = m_owed.erase(it);
    // The same answer would have done for a later request too: which of
    // the two the device skipped, if it skipped one, cannot be told.
    auto later = std::find_if(it, m_owed.end(), pairs);
    if (later != m_owed.end()) later->bShadowed = true;
    return ticket;
}

void COwedAnswers::Unanswered(uint64_t ticket, uint64_t order) {
    auto it = std::find_if(m_owed.begin(), m_owed.end(), [&](const Owed& owed) { return owed.ticket == ticket; });
    if (it == m_owed.end()) return;
    if (!it->asked.bBestEffort && !m_missedOrder) m_missedOrder = order;
    if (it->bShadowed) m_owed.erase(it);
}

std::optional<uint64_t> COwedAnswers::WaitsFor(const Asked& asked, uint64_t nowMs) {
    ForgetExpired(nowMs);
    // The answer the device would give to `asked`.
    QVMX_MsgHead_t answer{};
    answer.byClass = asked.cls;
    answer.bySubCmd = static_cast<uint8_t>(asked.sub + 1);
    answer.byChannel = asked.channel;
    std::optional<uint64_t> until;
    for (const Owed& owed : m_owed) {
        const uint64_t end = owed.asked.dueMs + kLateAnswerMarginMs;
        if (end > nowMs && Pairs(owed.asked, answer)) until = std::max(until.value_or(0), end);
    }
    return until;
}

void COwedAnswers::ForgetExpired(uint64_t nowMs) {
    std::erase_if(m_owed, [&](const Owed& owed) {
        return !KeptPastMargin(owed.asked) && owed.asked.dueMs + kLateAnswerMarginMs <= nowMs;
    });
}

void COwedAnswers::Clear() {
    m_owed.clear();
    m_silentSinceMs.reset();
    m_missedOrder.reset();
}

void COwedAnswers::StopUnanswered(uint64_t sentMs) {
    if (!m_silentSinceMs) m_silentSinceMs = sentMs;
}
