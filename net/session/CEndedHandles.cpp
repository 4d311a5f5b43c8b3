/*
 * Keeps ended streams and downloads in one map keyed by handle. Each entry is tagged with the
 * operation type it was kept as, so a stop frees it only when the types match. Entries leave the
 * map under the lock and are destroyed after the lock is released.
 */
#include "session/CEndedHandles.h"

#include <utility>

#include "ORV_Net_SDK.h"
#include "record/CDownloadTask.h"
#include "stream/CEndedStream.h"

bool CEndedHandles::KeepStream(uint32_t handle, std::shared_ptr<CEndedStream> stream) {
    if (!stream) return false;
    // The stream's own type decides which stop frees it, a live view's or a playback's.
    const uint32_t type = stream->OpType();
    return Keep(handle, Ended{type, std::move(stream), nullptr});
}

bool CEndedHandles::KeepDownload(uint32_t handle, std::shared_ptr<CDownloadTask> task) {
    if (!task) return false;
    return Keep(handle, Ended{NET_OP_RECDOWNLOAD, nullptr, std::move(task)});
}

bool CEndedHandles::Keep(uint32_t handle, Ended ended) {
    if (handle == 0) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // emplace leaves an existing entry untouched, so a second keep of one handle returns false.
    return m_ended.emplace(handle, std::move(ended)).second;
}

std::shared_ptr<CEndedStream> CEndedHandles::Stream(uint32_t handle) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_ended.find(handle);
    return it == m_ended.end() ? nullptr : it->second.stream;
}

std::shared_ptr<CDownloadTask> CEndedHandles::Download(uint32_t handle) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_ended.find(handle);
    return it == m_ended.end() ? nullptr : it->second.download;
}

bool CEndedHandles::Has(uint32_t handle) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ended.count(handle) != 0;
}

bool CEndedHandles::Free(uint32_t handle, uint32_t type) {
    Ended freed;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_ended.find(handle);
        // A handle kept as a download is not freed by a stream's stop, nor the reverse.
        if (it == m_ended.end() || it->second.dwType != type) return false;
        freed = std::move(it->second);
        m_ended.erase(it);
    }
    return true;  // what it held goes here, outside the lock
}

void CEndedHandles::FreeAll() {
    std::map<uint32_t, Ended> freed;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The swap empties the table under the lock, and the old entries die with freed once the
        // guard is gone.
        freed.swap(m_ended);
    }
}
