#include "stream/CStreamRecv.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "CDebugLog.h"
#include "core/NetLastError.h"
#include "sdk/NetOpHandle.h"
#include "SysTime.h"

namespace {
// A stop waits this long for the receive thread to let go of the socket;
// the thread does nothing that could take longer than one read.
constexpr auto kAckWait = std::chrono::seconds(2);

// A new play handle's pipeline: live views (and only they) have their frame
// numbers checked.
PreProcConfig StreamConfig(uint32_t opType, HWND window, ORV_Net_RealDataCB fn, void* user, uint32_t mode) {
    PreProcConfig config;
    config.dwHandle = NetNewOpHandle(opType);
    config.hWnd = window;
    config.bLive = opType == NET_OP_REALPLAY;
    config.dwMode = mode;
    config.pfnData = fn;
    config.pDataUser = user;
    return config;
}

}  // namespace

CStreamRecv::CStreamRecv(const StreamMediaApi& api) : m_preProc(api) {
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        g_DebugLog.Trace("[ERROR][%p]CStreamRecv: no eventfd (%s)\n", static_cast<void*>(this), std::strerror(errno));
        return;
    }
    StartThread();
}

CStreamRecv::~CStreamRecv() {
    StopThread();
    CloseAllStreams();
    if (m_wakeFd >= 0) close(m_wakeFd);
}

std::shared_ptr<CStreamEntry> CStreamRecv::StartRealPlay(int socket, uint8_t channel, HWND window,
                                                         const ORV_Net_RealPlayInfo_t* info, ORV_Net_RealDataCB fn,
                                                         void* user, uint32_t mode) {
    if (info == nullptr) return nullptr;
    if (info->eTransMode != NET_TRANS_TCP) {
        g_DebugLog.Trace("[ERROR]TransMode=%d is invalid\n", static_cast<int>(info->eTransMode));
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return nullptr;
    }
    const PreProcConfig config = StreamConfig(NET_OP_REALPLAY, window, fn, user, mode);
    return AddStream(CStreamEntry::kLive, socket, channel, config, "StartRealPlay", [info](CStreamEntry& entry) {
        entry.abyHead[0] = info->head[0];
        entry.abyHead[1] = info->head[1];
        entry.dwTransMode = info->eTransMode;
    });
}

std::shared_ptr<CStreamEntry> CStreamRecv::StartRecPlay(int socket, uint8_t channel, HWND window,
                                                        const ORV_Net_PlayBackInfo_t* info, ORV_Net_RealDataCB fn,
                                                        void* user) {
    if (info == nullptr) return nullptr;
    const PreProcConfig config = StreamConfig(NET_OP_PLAYBACK, window, fn, user, NET_CBMODE_FRAME);
    return AddStream(CStreamEntry::kPlayBack, socket, channel, config, "StartRecPlay", [info](CStreamEntry& entry) {
        entry.byHighQuality = info->HighQuality;
        entry.stStartTime = info->StartTime;
        entry.stStopTime = info->StopTime;
        entry.dwVolm = info->volm;
    });
}

std::shared_ptr<CStreamEntry> CStreamRecv::AddStream(uint8_t kind, int socket, uint8_t channel,
                                                     const PreProcConfig& config, const char* failText,
                                                     const std::function<void(CStreamEntry&)>& fill) {
    if (m_wakeFd < 0 || !m_thread.IsThreadRunning()) {
        g_DebugLog.Trace("[ERROR][%p]%s(): the receive thread does not run\n", static_cast<void*>(this), failText);
        SetLastError(NET_ERR_SOCKET_EXCEPTION);
        return nullptr;
    }
    auto pipe = m_preProc.CreateHandle(config);
    if (!pipe) {
        g_DebugLog.Trace("[ERROR][%p]%s()->StartStreamPreProc() return false\n", static_cast<void*>(this), failText);
        return nullptr;
    }
    std::shared_ptr<CStreamEntry> entry;
    try {
        entry = std::make_shared<CStreamEntry>(config.dwHandle, kind, channel, socket, pipe);
    } catch (const std::bad_alloc&) {
        m_preProc.DeleteHandle(config.dwHandle);
        SetLastError(NET_ERR_NO_MEMORY);
        return nullptr;
    }
    fill(*entry);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.emplace(config.dwHandle, entry);
        ++m_qwSetGen;
    }
    WakeThread();
    return entry;
}

std::shared_ptr<CStreamEntry> CStreamRecv::TakeStream(uint32_t handle) {
    std::shared_ptr<CStreamEntry> entry;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        auto it = m_entries.find(handle);
        if (it == m_entries.end()) return nullptr;
        entry = std::move(it->second);
        m_entries.erase(it);
        const uint64_t gen = ++m_qwSetGen;
        WakeThread();
        if (!m_thread.IsCallingThread() &&
            !m_ackCv.wait_for(lock, kAckWait, [&] { return m_qwSeenGen >= gen || !m_thread.IsThreadRunning(); }))
            g_DebugLog.Trace("[WARN][%p]StreamRecvThread() did not let go of stream %d\n", static_cast<void*>(this),
                             static_cast<int>(handle));
    }
    m_preProc.DeleteHandle(handle);
    return entry;
}

bool CStreamRecv::StopStream(uint32_t handle) { return TakeStream(handle) != nullptr; }

void CStreamRecv::StopAllOfKind(uint8_t kind) {
    std::vector<uint32_t> handles;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& [handle, entry] : m_entries)
            if (kind == 0 || entry->Kind() == kind) handles.push_back(handle);
    }
    for (uint32_t handle : handles) StopStream(handle);
}

bool CStreamRecv::StopAllRealPlay() {
    StopAllOfKind(CStreamEntry::kLive);
    return true;
}

bool CStreamRecv::StopAllRecPlay() {
    StopAllOfKind(CStreamEntry::kPlayBack);
    return true;
}

bool CStreamRecv::CloseAllStreams() {
    StopAllOfKind(0);
    return true;
}

std::shared_ptr<CStreamEntry> CStreamRecv::FindStream(uint32_t handle) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(handle);
    return it == m_entries.end() ? nullptr : it->second;
}

uint32_t CStreamRecv::FindBySocket(uint32_t socket) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [handle, entry] : m_entries)
        if (static_cast<uint32_t>(entry->Socket()) == socket) return handle;
    return 0;
}

size_t CStreamRecv::Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size();
}

void CStreamRecv::WakeThread() {
    if (m_wakeFd < 0) return;
    const uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof(one));
}

bool CStreamRecv::StartThread() {
    m_bRun = true;
    if (m_thread.StartThread(&CStreamRecv::ThreadProc, this)) return true;
    m_bRun = false;
    g_DebugLog.Trace("[ERROR][%p]CStreamRecv::StartThread() return false\n", static_cast<void*>(this));
    return false;
}

void CStreamRecv::StopThread() {
    g_DebugLog.TraceLevel(3, "[TIP]CStreamRecv::StopThread()\n");
    if (!m_bRun.exchange(false) && !m_thread.IsThreadRunning()) return;
    WakeThread();
    char warning[80];
    std::snprintf(warning, sizeof(warning), "[WARN][%p]CStreamRecv::StopThread() return false\n",
                  static_cast<void*>(this));
    m_thread.WaitForExit(300, warning);
    std::lock_guard<std::mutex> guard(m_lock);
    m_ackCv.notify_all();
}

unsigned CStreamRecv::ThreadProc(void* context) {
    if (context == nullptr) return 0;
    g_DebugLog.TraceLevel(3, "[TIP][%p]StreamRecvThread() entry\n", context);
    static_cast<CStreamRecv*>(context)->RecvLoop();
    g_DebugLog.TraceLevel(3, "[TIP][%p]StreamRecvThread() exit\n", context);
    return 1;
}

void CStreamRecv::RefreshPollSet(std::vector<std::shared_ptr<CStreamEntry>>* watched, bool force) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!force && m_qwSeenGen == m_qwSetGen) return;
    watched->clear();
    for (const auto& [handle, entry] : m_entries)
        if (!entry->bEnded) watched->push_back(entry);
    m_qwSeenGen = m_qwSetGen;
    m_ackCv.notify_all();
}

bool CStreamRecv::ReadStream(CStreamEntry& entry, uint8_t* buffer) {
    for (;;) {
        const ssize_t got = recv(entry.Socket(), buffer, kRecvBufferSize, MSG_DONTWAIT);
        if (got > 0) {
            // A full ring drops the data (and what it held); the assembler
            // resynchronises on what follows.
            entry.Pipe()->InputData(buffer, static_cast<uint32_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        g_DebugLog.Trace("[TIP][%p]stream %d ended by the device (%s)\n", static_cast<void*>(this),
                         static_cast<int>(entry.Handle()), got == 0 ? "closed" : std::strerror(errno));
        return false;
    }
}

void CStreamRecv::RecvLoop() {
    std::unique_ptr<uint8_t[]> buffer;
    try {
        buffer = std::make_unique_for_overwrite<uint8_t[]>(kRecvBufferSize);
    } catch (const std::bad_alloc&) {
        g_DebugLog.Trace("[ERROR][%p]StreamRecvData() new buf return false\n", static_cast<void*>(this));
        return;
    }
    std::vector<std::shared_ptr<CStreamEntry>> watched;
    std::vector<pollfd> fds;
    bool force = true;
    while (m_bRun) {
        RefreshPollSet(&watched, force);
        force = false;
        fds.assign(1, pollfd{m_wakeFd, POLLIN, 0});
        for (const auto& entry : watched) fds.push_back(pollfd{entry->Socket(), POLLIN, 0});
        const int ready = poll(fds.data(), fds.size(), -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            g_DebugLog.Trace("[ERROR][%p]StreamRecvData() poll: %s\n", static_cast<void*>(this), std::strerror(errno));
            MySleep(10);
            continue;
        }
        if (fds[0].revents != 0) {
            uint64_t count = 0;
            (void)!read(m_wakeFd, &count, sizeof(count));
        }
        bool data = false;
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            CStreamEntry& entry = *watched[i - 1];
            if (ReadStream(entry, buffer.get())) {
                data = true;
            } else {
                entry.bEnded = true;
                force = true;
            }
        }
        if (data) m_preProc.Wake();
    }
}
