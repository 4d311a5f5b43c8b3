/*
 * Holds the running streams and the final info of ended ones under one lock, along with the stream
 * scripts. Command threads look streams up with Find, and Infos merges the running and ended lists
 * for reports.
 */
#include "CSimStreamTable.h"

#include <algorithm>

#include "SimScriptList.h"

namespace devsim {

void CSimStreamTable::Add(const std::shared_ptr<CSimStream>& stream) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_running.push_back(stream);
}

void CSimStreamTable::Remove(const std::shared_ptr<CSimStream>& stream) {
    // Info is taken before the table lock, so the stream's lock is never taken while the table's
    // lock is held here.
    SimStreamInfo last = stream->Info();
    std::lock_guard<std::mutex> guard(m_lock);
    // Removes every entry holding this pointer; the history still gets only one record.
    std::erase(m_running, stream);
    if (m_bKeepHistory) m_ended.push_back(std::move(last));
}

std::shared_ptr<CSimStream> CSimStreamTable::Find(StreamKind kind, uint32_t clientSocket) const {
    std::lock_guard<std::mutex> guard(m_lock);
    // The search runs from the back so the most recently added match wins.
    for (auto it = m_running.rbegin(); it != m_running.rend(); ++it) {
        if ((*it)->Kind() == kind && (*it)->ClientSocket() == clientSocket) return *it;
    }
    return nullptr;
}

std::vector<SimStreamInfo> CSimStreamTable::Infos() const {
    std::vector<std::shared_ptr<CSimStream>> running;
    std::vector<SimStreamInfo> out;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        running = m_running;
        out = m_ended;
    }
    // Each running stream is queried outside the table lock. The merged result, ended and running
    // together, is ordered by connection id.
    for (const auto& stream : running) out.push_back(stream->Info());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.dwConnId < b.dwConnId; });
    return out;
}

size_t CSimStreamTable::RunningCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_running.size();
}

void CSimStreamTable::ClearHistory() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_ended.clear();
}

void CSimStreamTable::SetKeepHistory(bool on) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bKeepHistory = on;
}

void CSimStreamTable::AddScript(const StreamScript& script) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_scripts.push_back(script);
}

void CSimStreamTable::ClearScripts() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_scripts.clear();
}

std::optional<StreamScript> CSimStreamTable::TakeScript(StreamKind kind, uint8_t channel) {
    std::lock_guard<std::mutex> guard(m_lock);
    // An unset kind or channel in a script matches any value.
    return devsim::TakeScript(m_scripts, [&](const StreamScript& s) {
        return (!s.kind || *s.kind == kind) && (!s.channel || *s.channel == channel);
    });
}

}  // namespace devsim
