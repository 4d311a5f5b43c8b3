#include "session/COwedAnswers.h"

#include <algorithm>

uint64_t COwedAnswers::Sent(uint8_t cls, uint8_t sub, uint64_t sentMs, bool bestEffort) {
    if (m_owed.size() >= kMaxOwed) m_owed.pop_front();
    m_owed.push_back(Owed{++m_lastTicket, cls, sub, sentMs, bestEffort});
    return m_lastTicket;
}

uint64_t COwedAnswers::Settle(uint8_t ansClass, uint8_t ansSub, const CCmdPairMap& pairs) {
    auto it = std::find_if(m_owed.begin(), m_owed.end(), [&](const Owed& owed) {
        return pairs.IsAnswer(owed.cls, owed.sub, ansClass, ansSub);
    });
    if (it == m_owed.end()) return 0;
    const uint64_t ticket = it->ticket;
    m_owed.erase(m_owed.begin(), it + 1);
    return ticket;
}

std::optional<uint64_t> COwedAnswers::OldestUnansweredBefore(uint64_t ticket) const {
    for (const Owed& owed : m_owed) {
        if (owed.ticket >= ticket) break;
        if (!owed.bestEffort) return owed.sentMs;
    }
    return std::nullopt;
}
