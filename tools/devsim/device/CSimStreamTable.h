#pragma once
// The simulator's streams: those running now (found by the socket value
// their start request carried), what became of the ended ones, and the
// stream scripts not yet used. Thread-safe.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "CSimStream.h"
#include "SimStreamTypes.h"

namespace devsim {

class CSimStreamTable {
public:
    void Add(const std::shared_ptr<CSimStream>& stream);
    // The stream ended: its last state goes to the history (when kept).
    void Remove(const std::shared_ptr<CSimStream>& stream);
    // The newest running stream of that kind that announced this socket value.
    std::shared_ptr<CSimStream> Find(StreamKind kind, uint32_t clientSocket) const;
    std::vector<SimStreamInfo> Infos() const;
    size_t RunningCount() const;
    void ClearHistory();
    void SetKeepHistory(bool on);

    void AddScript(const StreamScript& script);
    void ClearScripts();
    // The first script that matches, its count taken down.
    std::optional<StreamScript> TakeScript(StreamKind kind, uint8_t channel);

private:
    mutable std::mutex m_lock;  // guards everything below
    std::vector<std::shared_ptr<CSimStream>> m_running;
    std::vector<SimStreamInfo> m_ended;
    bool m_bKeepHistory = true;
    std::vector<StreamScript> m_scripts;
};

}  // namespace devsim
