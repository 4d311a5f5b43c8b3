#include "stream/CStreamRecv.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "CDebugLog.h"
#include "core/NetLastError.h"
#include "sdk/NetOpHandle.h"

namespace {
// A stop waits this long for the receive thread to let go of the socket;
// the thread does nothing that could take longer than one read.
constexpr auto kAckWait = std::chrono::seconds(2);
// Full reads of one socket in one pass of the receive thread.
constexpr int kReadsPerPass = 4;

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

CStreamRecv::CStreamRecv(const StreamMediaApi& api)
    : m_preProc(api), m_recv(m_lock, "StreamRecvThread", 3, "CStreamRecv") {
    try {
        m_buffer = std::make_unique_for_overwrite<uint8_t[]>(kRecvBufferSize);
    } catch (const std::bad_alloc&) {
        g_DebugLog.Trace("[ERROR][%p]StreamRecvData() new buf return false\n", static_cast<void*>(this));
        return;
    }
    m_recv.SetHandOff();
    m_recv.Start({[this] { return RefreshPollSet(); }, [this](size_t index) { return ReadStream(*m_watched[index]); },
                  [this] { WakePreProc(); }});
}

CStreamRecv::~CStreamRecv() {
    m_recv.Stop();
    CloseAllStreams();
}

std::shared_ptr<CStreamEntry> CStreamRecv::StartRealPlay(int socket, uint8_t channel, HWND window,
                                                         const ORV_Net_RealPlayInfo_t* info, ORV_Net_RealDataCB fn,
                                                         void* user, uint32_t mode, StartAnswerWait answer) {
    if (info == nullptr) return nullptr;
    if (info->eTransMode != NET_TRANS_TCP) {
        g_DebugLog.Trace("[ERROR]TransMode=%d is invalid\n", static_cast<int>(info->eTransMode));
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return nullptr;
    }
    const PreProcConfig config = StreamConfig(NET_OP_REALPLAY, window, fn, user, mode);
    auto fill = [info](CStreamEntry& entry) {
        entry.abyHead[0] = info->head[0];
        entry.abyHead[1] = info->head[1];
        entry.dwTransMode = info->eTransMode;
    };
    return AddStream(CStreamEntry::kLive, socket, channel, config, "StartRealPlay", std::move(answer), fill);
}

std::shared_ptr<CStreamEntry> CStreamRecv::StartRecPlay(int socket, uint8_t channel, HWND window,
                                                        const ORV_Net_PlayBackInfo_t* info, ORV_Net_RealDataCB fn,
                                                        void* user, StartAnswerWait answer) {
    if (info == nullptr) return nullptr;
    const PreProcConfig config = StreamConfig(NET_OP_PLAYBACK, window, fn, user, NET_CBMODE_FRAME);
    auto fill = [info](CStreamEntry& entry) {
        entry.byHighQuality = info->HighQuality;
        entry.stStartTime = info->StartTime;
        entry.stStopTime = info->StopTime;
        entry.dwVolm = info->volm;
    };
    return AddStream(CStreamEntry::kPlayBack, socket, channel, config, "StartRecPlay", std::move(answer), fill);
}

std::shared_ptr<CStreamEntry> CStreamRecv::AddStream(uint8_t kind, int socket, uint8_t channel,
                                                     const PreProcConfig& config, const char* failText,
                                                     StartAnswerWait answer,
                                                     const std::function<void(CStreamEntry&)>& fill) {
    if (!m_recv.IsRunning()) {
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
    if (answer.reader) entry->ExpectAnswer(std::move(answer.reader), answer.qwDeadlineTick);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.emplace(config.dwHandle, entry);
        m_recv.Changed();
    }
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
        if (!m_recv.WaitSeen(lock, m_recv.Changed(), kAckWait))
            g_DebugLog.Trace("[WARN][%p]StreamRecvThread() did not let go of stream %d\n", static_cast<void*>(this),
                             static_cast<int>(handle));
    }
    m_preProc.DeleteHandle(handle);
    return entry;
}

bool CStreamRecv::StopStream(uint32_t handle) { return TakeStream(handle) != nullptr; }

std::vector<uint32_t> CStreamRecv::Handles(uint8_t kind) {
    std::vector<uint32_t> handles;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [handle, entry] : m_entries)
        if (kind == 0 || entry->Kind() == kind) handles.push_back(handle);
    return handles;
}

void CStreamRecv::StopAllOfKind(uint8_t kind) {
    for (uint32_t handle : Handles(kind)) StopStream(handle);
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

std::vector<int> CStreamRecv::RefreshPollSet() {
    m_watched.clear();
    std::vector<int> sockets;
    for (const auto& [handle, entry] : m_entries) {
        if (entry->bEnded) continue;
        m_watched.push_back(entry);
        sockets.push_back(entry->Socket());
    }
    return sockets;
}

bool CStreamRecv::ReadStream(CStreamEntry& entry) {
    for (int reads = 0;;) {
        const ssize_t got = recv(entry.Socket(), m_buffer.get(), kRecvBufferSize, MSG_DONTWAIT);
        if (got > 0) {
            if (entry.TakeBytes(m_buffer.get(), static_cast<size_t>(got))) MarkReady(entry);
            // A full buffer may have left more behind: read on, so that one
            // wake carries what came (a few reads at most, for the other
            // streams' sake).
            if (static_cast<size_t>(got) == kRecvBufferSize && ++reads < kReadsPerPass) continue;
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        g_DebugLog.Trace("[TIP][%p]stream %d ended by the device (%s)\n", static_cast<void*>(this),
                         static_cast<int>(entry.Handle()), got == 0 ? "closed" : std::strerror(errno));
        entry.bEnded = true;
        entry.Ended();
        // Nothing more comes: a frame that only waited for the next header
        // behind it goes on (the wake after this pass takes it).
        entry.Pipe()->InputEnded();
        MarkReady(entry);
        return false;
    }
}

// The pre-processing thread is woken once per pass, and only when a whole
// frame is there to take: a frame that arrives in pieces (a key frame is
// larger than what one read brings) wakes it once, not once per piece.
void CStreamRecv::WakePreProc() { m_preProc.Wake(m_ready); }

// Once per pass: a frame in pieces reads its socket more than once.
void CStreamRecv::MarkReady(const CStreamEntry& entry) {
    const auto& pipe = entry.Pipe();
    if (m_ready.empty() || m_ready.back() != pipe) m_ready.push_back(pipe);
}
