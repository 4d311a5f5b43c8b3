#include "sdk/CNetSdkManage.h"

#include <cstring>
#include <new>
#include <utility>

#include "CAutoLock.h"
#include "CCallbackWaits.h"
#include "CDebugLog.h"
#include "core/CStreamDecrypt.h"
#include "core/NetLastError.h"
#include "recfile/CRecordWriters.h"
#include "recfile/CTsMuxManage.h"
#include "SysTime.h"

#ifdef ORV_NET_HAVE_ZYKSEH
#include "ZYKSEH.h"
#endif
#ifdef ORV_NET_HAVE_DECODER
#include "ORV_Decoder_SDK.h"
#endif
#ifdef ORV_NET_HAVE_PLAYER
#include "ORV_Player_SDK.h"
#endif

namespace {

// Init and Cleanup are serialised by g_initLock; exports read the pointer
// with an atomic load and hold their reference for the call.
std::mutex g_initLock;
std::shared_ptr<CNetSdkManage> g_manager;
// Whether the first Init initialised the decoder and player libraries: the
// last Cleanup frees them only then, so that a program's own use of them
// outlives a library that did not start it. Guarded by g_initLock.
bool g_bMediaInitialised = false;

CHandleIds& SessionIds() {
    static CHandleIds ids;
    return ids;
}

CHandleIds& LogSearchIds() {
    static CHandleIds ids;
    return ids;
}

// Every logout goes out before any is waited for: the waits of devices that
// do not answer run at once, each no longer than its own, instead of one
// after the other.
void LogoutTogether(const std::vector<std::pair<uint32_t, std::shared_ptr<CNMUserProtocol>>>& sessions) {
    std::vector<CNMLoginProtocol::LogoutStep> steps;
    steps.reserve(sessions.size());
    for (const auto& [id, session] : sessions) steps.push_back(session->BeginLogout());
    std::vector<bool> results;
    results.reserve(sessions.size());
    for (size_t i = 0; i < sessions.size(); ++i)
        results.push_back(sessions[i].second->AwaitLogout(std::move(steps[i])));
    for (size_t i = 0; i < sessions.size(); ++i) sessions[i].second->EndLogout(results[i]);
}

// A receiver that the first start of its kind makes and that lives until
// the cleanup.
template <class T>
std::shared_ptr<T> MadeOnce(std::mutex& lock, std::shared_ptr<T>& held, bool create) {
    std::lock_guard<std::mutex> guard(lock);
    if (!held && create) {
        try {
            held = std::make_shared<T>();
        } catch (const std::bad_alloc&) {
            SetLastError(NET_ERR_NO_MEMORY);
        }
    }
    return held;
}

}  // namespace

std::shared_ptr<CNetSdkManage> CNetSdkManage::Get() { return std::atomic_load(&g_manager); }

bool CNetSdkManage::Init(const char* decoderLibPath, const char* playerLibPath) {
#ifdef ORV_NET_HAVE_ZYKSEH
    ZYKSEH_Enable();
#endif
    std::lock_guard<std::mutex> guard(g_initLock);
    auto manager = std::atomic_load(&g_manager);
    if (!manager) {
        try {
            manager = std::make_shared<CNetSdkManage>();
        } catch (const std::bad_alloc&) {
            return false;
        }
        const bool both = decoderLibPath != nullptr && *decoderLibPath != '\0' && playerLibPath != nullptr &&
                          *playerLibPath != '\0';
        if (both) {
#ifdef ORV_NET_HAVE_DECODER
            ORV_Decoder_InitProtocol();
#endif
#ifdef ORV_NET_HAVE_PLAYER
            ORV_Player_InitProtocol();
#endif
            g_bMediaInitialised = true;
        }
        std::atomic_store(&g_manager, manager);
        NetSetInitialised(true);
    }
    manager->AddRef();
    return true;
}

// Refused inside a callback of the library: the last one would end the
// thread the callback runs on and wait for the callbacks in progress, this
// one among them. What a user count less would do there depends on the
// other users, so it is refused for every user alike.
bool CNetSdkManage::Cleanup() {
    if (CCallbackWaits::InsideAny()) {
        g_DebugLog.Trace("[ERROR]ORV_Net_Cleanup() inside a callback of the library refused\n");
        return FailWith(NET_ERR_IN_CALLBACK);
    }
    std::shared_ptr<CNetSdkManage> last;
    bool freeMedia = false;
    {
        std::lock_guard<std::mutex> guard(g_initLock);
        auto manager = std::atomic_load(&g_manager);
        if (!manager) return true;
        manager->Release();
        if (manager->GetRefCount() != 0) return true;
        NetSetInitialised(false);
        std::atomic_store(&g_manager, std::shared_ptr<CNetSdkManage>());
        last = std::move(manager);
        freeMedia = std::exchange(g_bMediaInitialised, false);
    }
    // No event reaches the caller once Cleanup has returned, also when an
    // export that still runs on another thread keeps the manager: the last
    // reference destroys it when that call returns.
    last->NotifySink()->Set(nullptr, nullptr);
    last.reset();
    // The recordings it ended go on being written by their writers; the
    // program may end after this, so they are waited for a while.
    for (const auto& path : CRecordWriters::Get()->WaitForWriters(kRecordWriterWaitMs))
        g_DebugLog.Trace("[WARN]ORV_Net_Cleanup(): %s is still being written after %d ms: its recording goes on, "
                         "and its file is not whole if the program ends first\n",
                         path.c_str(), kRecordWriterWaitMs);
    if (!freeMedia) return true;
#ifdef ORV_NET_HAVE_DECODER
    ORV_Decoder_FreeProtocol();
#endif
#ifdef ORV_NET_HAVE_PLAYER
    ORV_Player_FreeProtocol();
#endif
    return true;
}

CNetSdkManage::CNetSdkManage() : m_sessions(SessionIds()), m_logSearches(LogSearchIds()) {
    m_strKeyPath = CDeviceKey::KeyFilePath();
    m_key = CDeviceKey::Load(m_strKeyPath, &m_strKeyProblem);
    if (m_key) CStreamDecrypt::SetKey(*m_key);
    m_heartTimer.SetStepMs(OrvScaledMs(kTickStepMs));
    m_heartTimer.StartTimer(OrvScaledMs(kHeartPeriodMs), this, &CNetSdkManage::OnHeartTimer, 0);
}

// The sessions log out before the heartbeat timer stops: a tick in progress
// ends at its next session (m_bClosing), and its heartbeat of a device that
// has stopped answering overlaps the logouts' wait instead of adding to it.
CNetSdkManage::~CNetSdkManage() {
    m_bClosing = true;
    m_notify->Set(nullptr, nullptr);  // nothing the library still raises reaches the caller now
    m_maint.Clear();  // upgrade workers end before their sessions go
    m_recordSearches.Clear();
    std::vector<std::pair<uint32_t, std::shared_ptr<CNMUserProtocol>>> sessions;
    {
        CAutoLock guard(m_regLock);
        sessions = m_sessions.RemoveAll();
        m_retired.clear();
    }
    LogoutTogether(sessions);
    m_heartTimer.StopTimer();
    for (auto& [id, session] : sessions) session.reset();  // each ends its streams and closes its connections
    {
        std::lock_guard<std::mutex> guard(m_localLock);
        m_localPlayback.reset();
    }
    {
        std::lock_guard<std::mutex> guard(m_vodLock);
        m_vod.reset();
    }
    CTsMuxManage::Instance().Release();
    {
        CAutoLock guard(m_mapLock);
        m_devChanMap.clear();
    }
    m_endedStreams.RemoveAll();
    m_logSearches.RemoveAll();
    if (m_key) explicit_bzero(m_key->data(), m_key->size());
}

std::shared_ptr<CFileDataRecv> CNetSdkManage::LocalPlayback(bool create) {
    return MadeOnce(m_localLock, m_localPlayback, create);
}

std::shared_ptr<CVodDataRecv> CNetSdkManage::VodReceiver(bool create) { return MadeOnce(m_vodLock, m_vod, create); }

std::shared_ptr<CNMUserProtocol> CNetSdkManage::FindLoginSession(uint32_t login) {
    auto session = FindRegisteredSession(login);
    return session && session->IsLoggedIn() ? session : nullptr;
}

std::shared_ptr<CNMUserProtocol> CNetSdkManage::FindRegisteredSession(uint32_t login) {
    auto session = m_sessions.Find(login);
    if (!session || !session->IsLoggedIn()) SetLastError(NET_ERR_NOT_LOGIN);
    return session;
}

std::shared_ptr<CNMUserProtocol> CNetSdkManage::FindOpSession(uint32_t op, uint32_t* type, uint8_t* channel) {
    uint32_t entryType = 0, login = 0;
    uint8_t entryChannel = 0;
    if (!GetDevChanMap(op, &entryType, &login, &entryChannel)) {
        SetLastError(NET_ERR_NO_HANDLE);
        return nullptr;
    }
    if (type != nullptr) *type = entryType;
    if (channel != nullptr) *channel = entryChannel;
    return FindRegisteredSession(login);
}

bool CNetSdkManage::AddDevChanMap(uint32_t handle, uint32_t type, uint32_t login, uint8_t channel) {
    CAutoLock guard(m_mapLock);
    return m_devChanMap.emplace(handle, OPMAP_ENTRY{type, login, channel}).second;
}

bool CNetSdkManage::GetDevChanMap(uint32_t handle, uint32_t* type, uint32_t* login, uint8_t* channel) {
    CAutoLock guard(m_mapLock);
    auto it = m_devChanMap.find(handle);
    if (it == m_devChanMap.end()) return false;
    if (type != nullptr) *type = it->second.dwType;
    if (login != nullptr) *login = it->second.dwLogin;
    if (channel != nullptr) *channel = it->second.byChannel;
    return true;
}

bool CNetSdkManage::EarseDevChanMap(uint32_t handle) {
    CAutoLock guard(m_mapLock);
    if (m_devChanMap.erase(handle) == 0)
        g_DebugLog.Trace("[TIP]EarseDevChanMap(%d) not find\n", static_cast<int>(handle));
    return true;
}

// The operations that a device can own (live views, playbacks, downloads,
// formats, upgrades, picture browsing) are stopped by their own features;
// disk formats and upgrades are stopped here. Their entries leave the map
// first, under its lock; the stops, which may wait for the device, run
// after it has been released, so that a silent device holds up no other
// device's calls. A download or stream the library ends stays in the map,
// and here, until the caller stops it: the caller sees it end.
size_t CNetSdkManage::StopDeviceOperations(uint32_t login, const std::shared_ptr<CNMUserProtocol>& session,
                                           EndedBy by) {
    std::vector<std::pair<uint32_t, OPMAP_ENTRY>> owned;
    {
        CAutoLock guard(m_mapLock);
        for (auto it = m_devChanMap.begin(); it != m_devChanMap.end();) {
            const bool kept = it->second.dwLogin != login || IsEndedByLibrary(it->first) ||
                              (by == EndedBy::Library && KeepEndedStream(it->first, it->second.dwType, session));
            if (kept) {
                ++it;
                continue;
            }
            owned.emplace_back(*it);
            const bool keep = by == EndedBy::Library && it->second.dwType == NET_OP_RECDOWNLOAD;
            it = keep ? std::next(it) : m_devChanMap.erase(it);
        }
    }
    for (const auto& [handle, entry] : owned) {
        if (by == EndedBy::Library && entry.dwType == NET_OP_RECDOWNLOAD) {
            EndDownload(handle, session);
            continue;
        }
        m_maint.StopOperation(entry.dwType, handle, session.get());
        if (!session) continue;
        session->StopRecordOperation(entry.dwType, handle);
        session->StopStreamOperation(entry.dwType, handle);
    }
    return owned.size();
}

void CNetSdkManage::EndDownload(uint32_t handle, const std::shared_ptr<CNMUserProtocol>& session) {
    auto task = session ? session->TakeDownload(handle) : nullptr;
    if (!task) {
        EarseDevChanMap(handle);
        return;
    }
    g_DebugLog.Trace("[TEST]StopDownloadRecFile(%d): its device is gone\n", static_cast<int>(handle));
    // Kept before it ends, so that the caller's progress calls find it all
    // the while.
    m_endedDownloads.Insert(handle, task);
    task->End();
}

std::shared_ptr<CDownloadTask> CNetSdkManage::EndedDownload(uint32_t download) const {
    return m_endedDownloads.Find(download);
}

bool CNetSdkManage::RemoveEndedDownload(uint32_t download) {
    if (!m_endedDownloads.Remove(download)) return false;
    EarseDevChanMap(download);
    return true;
}

bool CNetSdkManage::KeepEndedStream(uint32_t handle, uint32_t type, const std::shared_ptr<CNMUserProtocol>& session) {
    if (!session || (type != NET_OP_REALPLAY && type != NET_OP_PLAYBACK)) return false;
    auto ended = session->TakeEndedStream(handle);
    return ended && m_endedStreams.Insert(handle, std::move(ended));
}

bool CNetSdkManage::IsEndedByLibrary(uint32_t handle) const {
    return m_endedDownloads.Find(handle) || m_endedStreams.Find(handle);
}

std::shared_ptr<CEndedStream> CNetSdkManage::EndedStream(uint32_t handle) const { return m_endedStreams.Find(handle); }

bool CNetSdkManage::RemoveEndedStream(uint32_t handle, uint32_t type) {
    auto ended = m_endedStreams.Find(handle);
    if (!ended || ended->OpType() != type || !m_endedStreams.Remove(handle)) return false;
    EarseDevChanMap(handle);
    return true;
}

bool CNetSdkManage::IsActiveSession(uint32_t login, const std::shared_ptr<CNMUserProtocol>& session) const {
    return session && session->IsLoggedIn() && m_sessions.Find(login) == session;
}

uint32_t CNetSdkManage::Login(const char* ip, uint16_t port, const char* user, const char* password) {
    if (!m_key) {
        // Said again here: the line of the initialisation may have gone
        // before the caller switched its log on.
        g_DebugLog.Trace("[ERROR]Login() false: no valid device key: %s\n", m_strKeyProblem.c_str());
        return FailWith(NET_ERR_FILE_OPEN);
    }
    std::shared_ptr<CNMUserProtocol> session;
    try {
        session = std::make_shared<CNMUserProtocol>(m_notify);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(m_cfgLock);
        session->SetConnectTime(m_dwConnectMs, 0);
    }
    if (m_key) session->SetCryptKey(*m_key);
    // Events that the device pushes while the login still runs already
    // carry the handle that the login is going to return.
    const uint32_t id = m_sessions.NewId();
    session->SetLoginId(id);
    if (!session->Login(ip, port, user, password)) {
        if (session->KeyMismatchSuspected())
            g_DebugLog.Trace("[ERROR]Login(%s:%u): the device closed the connection right after the login request; "
                             "the device key in %s probably differs from the device's\n",
                             ip, static_cast<unsigned>(port), m_strKeyPath.c_str());
        return 0;
    }
    CAutoLock guard(m_regLock);
    m_sessions.Insert(id, session);
    return id;
}

// The registry lock is held only to take the session out: the logout
// request and the stops wait for the device, and other devices' calls must
// not wait with them.
bool CNetSdkManage::Logout(uint32_t login, bool remove) {
    g_DebugLog.Trace("[TEST]Logout(%d,%d)\n", static_cast<int>(login), remove ? 1 : 0);
    std::shared_ptr<CNMUserProtocol> session;
    {
        CAutoLock guard(m_regLock);
        session = remove ? m_sessions.Remove(login) : m_sessions.Find(login);
    }
    StopDeviceOperations(login, session, EndedBy::Caller);
    // A session that the heartbeat has logged out is released all the same,
    // with 161 set.
    if (!session || !session->IsLoggedIn()) SetLastError(NET_ERR_NOT_LOGIN);
    if (!session) return false;
    const bool result = session->LogoutAll();
    if (remove) RetireOnOwnThread(std::move(session));
    return result;
}

void CNetSdkManage::RetireOnOwnThread(std::shared_ptr<CNMUserProtocol> session) {
    if (!session || !session->IsOnRecvMsgThread()) return;
    CAutoLock guard(m_regLock);
    m_retired.push_back(std::move(session));
}

bool CNetSdkManage::SetConnectTime(uint32_t connectMs, uint32_t recvMs) {
    {
        std::lock_guard<std::mutex> guard(m_cfgLock);
        m_dwConnectMs = connectMs;
    }
    for (auto& [id, session] : m_sessions.Snapshot())
        if (session->IsLoggedIn()) session->SetConnectTime(connectMs, recvMs);
    return true;
}

// Every session, a login still in progress too, raises through the one sink.
bool CNetSdkManage::RegisterDevNotifyCB(ORV_Net_DevNotifyCB fn, void* user) {
    m_notify->Set(fn, user);
    return true;
}

bool CNetSdkManage::GetSDKStatus(ORV_Net_SDKStatus_t* out) {
    ORV_Net_SDKStatus_t status{};
    {
        CAutoLock guard(m_regLock);
        status.dwSessions = static_cast<uint32_t>(m_sessions.Size());
    }
    {
        CAutoLock guard(m_mapLock);
        for (const auto& [handle, entry] : m_devChanMap) {
            switch (entry.dwType) {
                case NET_OP_REALPLAY: ++status.dwRealPlays; break;
                case NET_OP_PLAYBACK: ++status.dwPlayBacks; break;
                case NET_OP_RECDOWNLOAD:
                case NET_OP_PICDOWNLOAD: ++status.dwDownloads; break;
                case NET_OP_DISKFORMAT: ++status.dwDiskFormats; break;
                case NET_OP_UPGRADE: ++status.dwUpgrades; break;
                case NET_OP_PICBROWSE: ++status.dwPicBrowses; break;
                default: break;
            }
        }
    }
    std::memcpy(out, &status, sizeof(status));
    return true;
}

uint32_t CNetSdkManage::AddLogSearch(std::unique_ptr<std::vector<QVMX_Log_t>> records) {
    if (!records) return 0;
    auto search = std::make_shared<CLogSearch>();
    search->records = std::move(records);
    return m_logSearches.Add(std::move(search));
}

bool CNetSdkManage::LogSearchNext(uint32_t search, QVMX_Log_t* out) {
    auto found = m_logSearches.Find(search);
    if (!found) return false;
    size_t index = found->readIndex.fetch_add(1);
    if (index >= found->records->size()) {
        found->readIndex.store(found->records->size());  // stays at the end
        return false;
    }
    std::memcpy(out, &(*found->records)[index], sizeof(QVMX_Log_t));
    return true;
}

bool CNetSdkManage::LogSearchClose(uint32_t search) {
    return m_logSearches.Remove(search) != nullptr || FailWith(NET_ERR_NO_HANDLE);
}

// The registry lock is held only to copy the sessions: each heartbeat waits
// for its device (about 1.2 s for a silent one) with no lock of the
// manager held.
// Only the heart timer's one thread runs a tick.
void CNetSdkManage::OnHeartTimer(uintptr_t) {
    std::vector<std::pair<uint32_t, std::shared_ptr<CNMUserProtocol>>> sessions;
    {
        CAutoLock guard(m_regLock);
        std::erase_if(m_retired, [](const auto& session) { return !session->IsRecvMsgRunning(); });
        sessions = m_sessions.Snapshot();
    }
    for (auto& [id, session] : sessions) {
        if (m_bClosing) return;
        if (!session->IsLoggedIn()) {
            if (session->AddLogoutTick() > kSweepTicks) Sweep(id, std::move(session));
            continue;
        }
        if (!session->KeepHeard()) {
            session->LogoutAll();
            StopDeviceOperations(id, session);
        }
    }
}

// A session logged out long ago leaves the registry; whatever still runs on
// it ends as a stop would end it, rather than with the session unseen.
void CNetSdkManage::Sweep(uint32_t login, std::shared_ptr<CNMUserProtocol> session) {
    {
        CAutoLock guard(m_regLock);
        if (m_sessions.Find(login) != session) return;  // the client released it meanwhile
        m_sessions.Remove(login);
    }
    const size_t ended = StopDeviceOperations(login, session);
    session->LogoutAll();
    g_DebugLog.Trace("[TIP]RemoveSession(%d): logged out for %d heartbeat ticks; %d of its operations ended\n",
                     static_cast<int>(login), static_cast<int>(session->GetLogoutTicks()), static_cast<int>(ended));
}
