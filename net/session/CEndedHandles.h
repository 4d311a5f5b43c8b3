#pragma once
// The handles of what the library ended while the caller still holds them:
// the live views and playbacks of a session whose device was lost (or that
// ended in any other way the caller did not ask for), and the downloads of
// such a device. Each keeps here what its caller's calls still need (an
// ended stream's recording, a download's end state) until the caller's
// stop frees it, also past the logout and the removal of its login.
//
// The manager owns the one table of the library and shares it with every
// session it makes: a session hands the streams it ends to the table at
// once, and every export looks an ended handle up here and nowhere else.
// A session made on its own has a table of its own.
//
// Any thread; one lock, held only for the look-ups: what leaves the table
// is destroyed by its last holder, outside it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class CDownloadTask;
class CEndedStream;

class CEndedHandles {
public:
    CEndedHandles() = default;
    CEndedHandles(const CEndedHandles&) = delete;
    CEndedHandles& operator=(const CEndedHandles&) = delete;

    // Kept under the handle; false for a null one or a handle kept already.
    bool KeepStream(uint32_t handle, std::shared_ptr<CEndedStream> stream);
    bool KeepDownload(uint32_t handle, std::shared_ptr<CDownloadTask> task);

    // The ended live view or playback (either type), or null.
    std::shared_ptr<CEndedStream> Stream(uint32_t handle) const;
    // The ended download, or null.
    std::shared_ptr<CDownloadTask> Download(uint32_t handle) const;
    bool Has(uint32_t handle) const;

    // Frees the handle when it is an ended one of type `type`
    // (ORV_Net_OpType_e); false, with nothing freed, otherwise.
    bool Free(uint32_t handle, uint32_t type);
    // Frees every one (the library's cleanup).
    void FreeAll();

private:
    struct Ended {
        uint32_t dwType = 0;  // ORV_Net_OpType_e
        std::shared_ptr<CEndedStream> stream;
        std::shared_ptr<CDownloadTask> download;
    };
    bool Keep(uint32_t handle, Ended ended);

    mutable std::mutex m_lock;
    std::map<uint32_t, Ended> m_ended;  // guarded by m_lock
};
