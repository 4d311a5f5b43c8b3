#include "session/COwedAnswers.h"

#include <algorithm>

uint64_t COwedAnswers::Sent(const Asked& asked, uint64_t nowMs) {
    ForgetExpired(nowMs);
    if (m_owed.size() >= kMaxOwed) m_owed.pop_front();
    m_owed.push_back(Owed{++m_lastTicket, asked});
    return m_lastTicket;
}

bool COwedAnswers::Pairs(const Asked& asked, const QVMX_MsgHead_t& message) const {
    if (!m_pairs.IsAnswer(asked.cls, asked.sub, message.byClass, message.bySubCmd)) return false;
    return !CCmdPairMap::AnswerNamesChannel(asked.cls, asked.sub) || message.byChannel == asked.channel;
}

uint64_t COwedAnswers::Settle(const QVMX_MsgHead_t& message, uint64_t nowMs) {
    ForgetExpired(nowMs);
    auto it = std::find_if(m_owed.begin(), m_owed.end(), [&](const Owed& owed) { return Pairs(owed.asked, message); });
    if (it == m_owed.end()) return 0;
    const uint64_t ticket = it->ticket;
    m_owed.erase(m_owed.begin(), it + 1);
    return ticket;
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
        if (Pairs(owed.asked, answer)) until = std::max(until.value_or(0), owed.asked.dueMs + kLateAnswerMarginMs);
    }
    return until;
}

void COwedAnswers::ForgetExpired(uint64_t nowMs) {
    std::erase_if(m_owed, [nowMs](const Owed& owed) { return owed.asked.dueMs + kLateAnswerMarginMs <= nowMs; });
}

void COwedAnswers::Clear() {
    m_owed.clear();
    m_silentSinceMs.reset();
}

void COwedAnswers::StopUnanswered(uint64_t sentMs) {
    if (!m_silentSinceMs) m_silentSinceMs = sentMs;
}
