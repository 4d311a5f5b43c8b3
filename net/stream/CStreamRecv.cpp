#include "stream/CStreamRecv.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "CDebugLog.h"
#include "SysTime.h"
#include "WaitBounds.h"
#include "core/NetLastError.h"
#include "sdk/NetOpHandle.h"

namespace {
// A stop waits this long for the receive thread to let go of the socket.
constexpr auto kAckWait = WaitBounds::kSocketLetGo;
// Full reads of one socket in one pass of the receive thread.
constexpr int kReadsPerPass = 4;
// The start watch ends within a thread's join: the longest it does is one
// quick request to the device, once the session's command connection is
// free (at the session's end nothing else holds it).
constexpr int kStartWatchStopPolls = WaitBounds::kThreadStopPolls;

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
    m_bWatchRun = true;
    if (!m_startWatch.StartThread(&CStreamRecv::StartWatchProc, this)) {
        m_bWatchRun = false;
        g_DebugLog.Trace("[ERROR][%p]StreamStartThread: StartThread() return false\n", static_cast<void*>(this));
    }
}

CStreamRecv::~CStreamRecv() {
    StopStartWatch();
    m_recv.Stop();
    CloseAllStreams();
    m_abandoned.clear();  // the receive thread has ended: their sockets close
}

void CStreamRecv::SetStartEnd(StartEndFn fn) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_startEnd = std::move(fn);
}

void CStreamRecv::StopStartWatch() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_bWatchRun && !m_startWatch.IsThreadRunning()) return;
        m_bWatchRun = false;
    }
    m_startCv.notify_all();
    char warning[80];
    std::snprintf(warning, sizeof(warning), "[WARN][%p]StreamStartThread: StopThread() return false\n",
                  static_cast<void*>(this));
    m_startWatch.WaitForExit(kStartWatchStopPolls, warning);
}

void CStreamRecv::NoteStartChange() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_qwStartChanges;
    }
    m_startCv.notify_all();
}

unsigned CStreamRecv::StartWatchProc(void* context) {
    auto* self = static_cast<CStreamRecv*>(context);
    g_DebugLog.TraceLevel(3, "[TIP][%p]StreamStartThread() entry\n", context);
    self->StartWatchLoop();
    g_DebugLog.TraceLevel(3, "[TIP][%p]StreamStartThread() exit\n", context);
    return 1;
}

// Wakes when a start changes, or at the next deadline of a start in
// flight; idle (no timer) while no start is in flight.
void CStreamRecv::StartWatchLoop() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (m_bWatchRun) {
        const uint64_t seen = m_qwStartChanges;
        const uint64_t now = OrvTickMs();
        uint64_t next = 0;
        std::vector<EndingStart> ending = TakeEndingStarts(lock, now, &next);
        if (!ending.empty()) {
            const StartEndFn tell = m_startEnd;
            lock.unlock();
            for (const auto& one : ending) EndStart(one, tell);
            ending.clear();  // abandoned streams close here, outside the lock
            lock.lock();
            continue;
        }
        auto changed = [&] { return !m_bWatchRun || m_qwStartChanges != seen; };
        if (next == 0)
            m_startCv.wait(lock, changed);
        else
            m_startCv.wait_for(lock, std::chrono::milliseconds(next - now + 1), changed);
    }
}

std::vector<CStreamRecv::EndingStart> CStreamRecv::TakeEndingStarts(std::unique_lock<std::mutex>& lock, uint64_t now,
                                                                   uint64_t* nextDeadline) {
    std::vector<EndingStart> ending;
    auto take = [&](const std::shared_ptr<CStreamEntry>& entry, bool abandoned) {
        uint64_t deadline = 0;
        const CStreamEntry::StartEnd end = entry->TakeStartEnd(now, &deadline);
        if (deadline != 0 && (*nextDeadline == 0 || deadline < *nextDeadline)) *nextDeadline = deadline;
        if (end == CStreamEntry::StartEnd::None) return false;
        ending.push_back({entry, end, abandoned});
        return true;
    };
    for (const auto& [handle, entry] : m_entries) take(entry, false);
    bool left = false;
    for (auto it = m_abandoned.begin(); it != m_abandoned.end();) {
        if (!take(it->second, true)) {
            ++it;
            continue;
        }
        it = m_abandoned.erase(it);
        left = true;
    }
    // The receive thread lets go of their sockets before they close.
    if (left && !m_recv.WaitSeen(lock, m_recv.Changed(), kAckWait))
        g_DebugLog.Trace("[WARN][%p]StreamRecvThread() did not let go of an abandoned start\n",
                         static_cast<void*>(this));
    return ending;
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
    const bool inFlight = answer.reader != nullptr;
    if (inFlight) entry->ExpectAnswer(std::move(answer.reader), answer.qwDeadlineTick, std::move(answer.note));
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.emplace(config.dwHandle, entry);
        m_recv.Changed();
        if (inFlight) ++m_qwStartChanges;
    }
    if (inFlight) m_startCv.notify_all();
    return entry;
}

// The socket stays in the receive thread's set (the answer may still come
// on it), and nothing of the stream reaches the pipeline any more: it can
// close at once.
bool CStreamRecv::AbandonStart(uint32_t handle) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_entries.find(handle);
        if (it == m_entries.end() || !it->second->Abandon()) return false;
        m_abandoned.emplace(handle, std::move(it->second));
        m_entries.erase(it);
        ++m_qwStartChanges;
    }
    m_startCv.notify_all();
    m_preProc.DeleteHandle(handle);
    return true;
}

// A start its caller still holds keeps its entry (and socket number) until
// its stop; its connection ends here, so that the device's stream ends too.
void CStreamRecv::EndStart(const EndingStart& ending, const StartEndFn& tell) {
    const CStreamEntry& entry = *ending.entry;
    g_DebugLog.Trace("[TIP][%d]the library ends the stream's start (%s)\n", static_cast<int>(entry.Handle()),
                     ending.end == CStreamEntry::StartEnd::Close ? "refused" : "the device is told to stop it");
    if (ending.end == CStreamEntry::StartEnd::StopOnDevice && tell) tell(entry);
    if (!ending.bAbandoned) shutdown(entry.Socket(), SHUT_RDWR);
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
    for (const auto* entries : {&m_entries, &m_abandoned}) {
        for (const auto& [handle, entry] : *entries) {
            if (entry->bEnded) continue;
            m_watched.push_back(entry);
            sockets.push_back(entry->Socket());
        }
    }
    return sockets;
}

bool CStreamRecv::ReadStream(CStreamEntry& entry) {
    for (int reads = 0;;) {
        const ssize_t got = recv(entry.Socket(), m_buffer.get(), kRecvBufferSize, MSG_DONTWAIT);
        if (got > 0) {
            bool settled = false;
            if (entry.TakeBytes(m_buffer.get(), static_cast<size_t>(got), &settled)) MarkReady(entry);
            if (settled) NoteStartChange();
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
        if (entry.Ended()) NoteStartChange();
        if (entry.DropsMedia()) return false;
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
