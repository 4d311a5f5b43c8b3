#include "session/CMissedRequests.h"

void CMissedRequests::Missed() { Raise(m_qwMissed); }

void CMissedRequests::Heard() { Raise(m_qwHeard); }

bool CMissedRequests::Missing() const { return m_qwMissed.load() > m_qwHeard.load(); }

// Two threads may note at once: a mark only ever moves forward.
void CMissedRequests::Raise(std::atomic<uint64_t>& mark) {
    const uint64_t order = ++m_qwOrder;
    uint64_t seen = mark.load();
    while (seen < order && !mark.compare_exchange_weak(seen, order)) {
    }
}
