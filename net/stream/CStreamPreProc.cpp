/*
 * Keeps the play handles' pipeline channels in a map and runs one worker thread that takes
 * complete frames out of them. Writers put bytes into a channel and then wake the worker, either
 * for every channel (m_bAll) or for a named list (m_ready). The worker swaps that state out under
 * m_wakeLock and, when all are due, copies the map under m_mapLock. It then calls TakeFrames with
 * neither lock held. Channels are removed from the map before they are closed. The constructor
 * starts the thread, and the destructor stops it before closing every channel.
 */
#include "stream/CStreamPreProc.h"

#include <cstdio>
#include <vector>

#include "CDebugLog.h"
#include "stream/HandOffThread.h"

CStreamPreProc::CStreamPreProc(const StreamMediaApi& api) : m_api(api) { StartThread(); }

CStreamPreProc::~CStreamPreProc() {
    StopThread();
    ClearAll();
}

std::shared_ptr<CPreProcChannel> CStreamPreProc::CreateHandle(const PreProcConfig& config) {
    if (config.dwHandle == 0) return nullptr;
    if (auto existing = Find(config.dwHandle)) {
        g_DebugLog.Trace("[WARN][%p]Map exist %d\n", static_cast<void*>(this), static_cast<int>(config.dwHandle));
        return existing;
    }
    auto channel = CPreProcChannel::Create(config, m_api);
    if (!channel) return nullptr;
    std::shared_ptr<CPreProcChannel> kept;
    {
        std::lock_guard<std::mutex> guard(m_mapLock);
        // emplace leaves an existing entry alone and returns it, so kept is whichever channel
        // reached the map first.
        kept = m_channels.emplace(config.dwHandle, channel).first->second;
    }
    if (kept != channel) channel->Close();  // made twice at once: the first one stays
    return kept;
}

bool CStreamPreProc::DeleteHandle(uint32_t handle) {
    std::shared_ptr<CPreProcChannel> channel;
    {
        std::lock_guard<std::mutex> guard(m_mapLock);
        auto it = m_channels.find(handle);
        if (it == m_channels.end()) return false;
        // The channel is moved out before the erase so that Close runs after m_mapLock is
        // released.
        channel = std::move(it->second);
        m_channels.erase(it);
    }
    channel->Close();
    return true;
}

void CStreamPreProc::ClearAll() {
    std::map<uint32_t, std::shared_ptr<CPreProcChannel>> channels;
    {
        std::lock_guard<std::mutex> guard(m_mapLock);
        // The swap empties the map in one step under the lock; the channels are closed afterwards
        // without it.
        channels.swap(m_channels);
    }
    for (auto& [handle, channel] : channels) channel->Close();
}

std::shared_ptr<CPreProcChannel> CStreamPreProc::Find(uint32_t handle) {
    std::lock_guard<std::mutex> guard(m_mapLock);
    auto it = m_channels.find(handle);
    return it == m_channels.end() ? nullptr : it->second;
}

size_t CStreamPreProc::Count() {
    std::lock_guard<std::mutex> guard(m_mapLock);
    return m_channels.size();
}

bool CStreamPreProc::InputData(uint32_t handle, const uint8_t* data, int32_t len) {
    // A zero handle, null data or a non-positive length writes nothing and wakes no one.
    if (handle == 0 || data == nullptr || len <= 0) return false;
    auto channel = Find(handle);
    if (!channel) return false;
    const bool written = channel->InputData(data, static_cast<uint32_t>(len));
    // Wakes the worker for a full pass even when the write failed; the return value only reports
    // whether the channel took the bytes.
    Wake();
    return written;
}

void CStreamPreProc::Wake() {
    {
        std::lock_guard<std::mutex> guard(m_wakeLock);
        // A flag rather than a list: the next pass then visits every channel in the map.
        m_bAll = true;
    }
    m_wakeCv.notify_one();
}

void CStreamPreProc::Wake(std::vector<std::shared_ptr<CPreProcChannel>>& ready) {
    // An empty list needs no pass and signals nothing.
    if (ready.empty()) return;
    {
        std::lock_guard<std::mutex> guard(m_wakeLock);
        if (m_ready.empty())
            m_ready.swap(ready);  // the pass hands its emptied vector back the same way
        else
            m_ready.insert(m_ready.end(), std::make_move_iterator(ready.begin()), std::make_move_iterator(ready.end()));
    }
    // After the append branch the caller's vector still holds moved-from pointers; clearing leaves
    // it empty in both branches.
    ready.clear();
    m_wakeCv.notify_one();
}

bool CStreamPreProc::RegisterDrawFun(uint32_t handle, ORV_Player_DrawCB fn, void* user) {
    auto channel = Find(handle);
    return channel && channel->RegisterDrawFun(fn, user);
}

uint64_t CStreamPreProc::GetLastTimeStamp(uint32_t handle) {
    auto channel = Find(handle);
    return channel ? channel->LastTimeStamp() : UINT64_MAX;
}

ORV_Player_VideoHandle_t CStreamPreProc::GetVideoDisplay(uint32_t handle) {
    auto channel = Find(handle);
    return channel ? channel->VideoDisplay() : 0;
}

ORV_Decoder_VideoHandle_t CStreamPreProc::GetVideoDecoder(uint32_t handle) {
    auto channel = Find(handle);
    return channel ? channel->VideoDecoder() : 0;
}

bool CStreamPreProc::StartSaveRealData(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format) {
    auto channel = Find(handle);
    return channel && channel->StartSave(path, format);
}

bool CStreamPreProc::StopSaveRealData(uint32_t handle) {
    auto channel = Find(handle);
    return channel && channel->StopSave();
}

bool CStreamPreProc::StartThread() {
    // m_bRun is set before the thread starts so its loop does not exit at once, and it is cleared
    // again if the start fails.
    if (m_thread.IsThreadRunning()) return true;
    m_bRun = true;
    if (m_thread.StartThread(&CStreamPreProc::ThreadProc, this)) return true;
    m_bRun = false;
    return false;
}

bool CStreamPreProc::StopThread() {
    g_DebugLog.TraceLevel(3, "[TIP]CStreamPreProc::StopThread()\n");
    // exchange clears the run flag and reports whether it was set; if it was not and no thread
    // runs, there is nothing to stop.
    if (!m_bRun.exchange(false) && !m_thread.IsThreadRunning()) return true;
    // Taken and let go, so that the thread is either asleep and woken here
    // or yet to look at the run flag.
    { std::lock_guard<std::mutex> guard(m_wakeLock); }
    m_wakeCv.notify_all();
    char warning[80];
    std::snprintf(warning, sizeof(warning), "[WARN][%p]CStreamPreProc::StopThread() return false\n",
                  static_cast<void*>(this));
    m_thread.WaitForExit(300, warning);
    // The channels no pass took are let go outside the lock (one may end
    // with its last reference here); a restart's first pass visits them all.
    std::vector<std::shared_ptr<CPreProcChannel>> ready;
    {
        std::lock_guard<std::mutex> guard(m_wakeLock);
        ready.swap(m_ready);
        // Named channels left untaken become a pending full pass. For example, m_bAll false with
        // two channels waiting ends with m_bAll true and m_ready empty.
        m_bAll = m_bAll || !ready.empty();
    }
    return true;
}

unsigned CStreamPreProc::ThreadProc(void* context) {
    // A null context runs no loop and returns 0.
    if (context == nullptr) return 0;
    auto* self = static_cast<CStreamPreProc*>(context);
    g_DebugLog.TraceLevel(3, "[TIP][%p]StreamPreProcThread() entry\n", context);
    UseHandOffScheduling("StreamPreProcThread");
    self->PreProcLoop();
    g_DebugLog.TraceLevel(3, "[TIP][%p]StreamPreProcThread() exit\n", context);
    return 1;
}

void CStreamPreProc::PreProcLoop() {
    // Kept across passes and always empty when swapped with m_ready, so writers find an empty list
    // after each take.
    std::vector<std::shared_ptr<CPreProcChannel>> channels;
    while (m_bRun) {
        bool all = false;
        {
            std::unique_lock<std::mutex> lock(m_wakeLock);
            // The predicate also returns on a cleared run flag, so StopThread's notify ends the
            // sleep; spurious wakeups go back to waiting.
            m_wakeCv.wait(lock, [this] { return m_bAll || !m_ready.empty() || !m_bRun; });
            all = m_bAll;
            m_bAll = false;
            // Both are taken under one lock, so a wake that comes after this point starts another
            // pass instead of being lost.
            channels.swap(m_ready);
        }
        // A stop seen after waking skips the pass; the channels taken are released when the vector
        // is destroyed.
        if (!m_bRun) break;
        if (all) {
            std::lock_guard<std::mutex> guard(m_mapLock);
            // A full pass replaces the named list, since it covers every mapped channel. A named
            // channel that was deleted from the map meanwhile is not visited.
            channels.clear();
            for (auto& [handle, channel] : m_channels) channels.push_back(channel);
        }
        // A channel named twice (two passes of the receive thread) finds
        // nothing the second time.
        for (auto& channel : channels) channel->TakeFrames();
        // A channel stopped meanwhile may go with its last reference here;
        // its stop has closed it already.
        channels.clear();
    }
}
