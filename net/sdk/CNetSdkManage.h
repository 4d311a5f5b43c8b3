#pragma once
// The network library's one global object, from the first ORV_Net_Init to
// the last ORV_Net_Cleanup: the registry of device sessions, the map that
// ties operation handles to their device, the search registries, the disk
// formats and upgrades, the local-playback source, the network
// video-on-demand receiver, the connect time-out,
// the notify callback and the heartbeat timer. Everything it holds is its own: a call that still runs
// on an old manager across Cleanup and Init never reaches the new one.
// Handles are counted process-wide, so that none is issued twice in a
// process run.
//
// Locks, always taken in this order when more than one is held:
// - m_regLock (recursive): held while sessions enter or leave the registry
//   (login, logout, the sweep, cleanup) and the tick copies it, never
//   across a wait for a device: a heartbeat, a logout request or a stop of
//   a silent device holds up no other device's calls. Plain look-ups do not
//   take it: the tables hold their objects by shared_ptr, so a session that
//   a caller found stays alive while the call runs, and a session taken out
//   of the registry is destroyed by the last of them to let it go.
// - m_mapLock (recursive): the device/channel map; not held across a stop.
// - m_cfgLock: connect time-out (the notify pair has the sink's own lock).
// - m_localLock: the local-playback source pointer (held only to read or
//   set it); m_vodLock the same for the video-on-demand receiver.
// The search registries, the format and upgrade tables, the session table
// and the table of ended handles have locks of their own, held only for
// their look-ups.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CCritSec.h"
#include "CDecoderManage.h"
#include "core/CDeviceKey.h"
#include "recfile/CFileDataRecv.h"
#include "session/CDevNotifySink.h"
#include "CHandleTable.h"
#include "device/CMaintOperations.h"
#include "record/CRecordSearchRegistry.h"
#include "session/CNMUserProtocol.h"
#include "session/CEndedHandles.h"
#include "stream/CEndedStream.h"
#include "vod/CVodDataRecv.h"
#include "CTimerThread.h"
#include "ORV_Net_SDK.h"

struct OPMAP_ENTRY {
    uint32_t dwType;   // ORV_Net_OpType_e
    uint32_t dwLogin;  // login handle of the owning session
    uint8_t byChannel;
};

// One open device-log search: the records and the read cursor.
struct CLogSearch {
    std::unique_ptr<std::vector<QVMX_Log_t>> records;  // owned; freed on close or cleanup
    std::atomic<size_t> readIndex{0};
};

class CNetSdkManage : public CDecoderManage {
public:
    static constexpr uint32_t kHeartPeriodMs = 5000;
    static constexpr uint32_t kTickStepMs = 1000;
    static constexpr uint32_t kSweepTicks = 10;
    // How long the last cleanup waits for the writers of ended recordings
    // to complete their files.
    static constexpr int kRecordWriterWaitMs = static_cast<int>(WaitBounds::kCleanupWriterWait.count());

    CNetSdkManage();
    ~CNetSdkManage() override;
    CNetSdkManage(const CNetSdkManage&) = delete;
    CNetSdkManage& operator=(const CNetSdkManage&) = delete;

    // The manager while the library is initialised (null otherwise); the
    // reference keeps it alive for the caller's call.
    static std::shared_ptr<CNetSdkManage> Get();
    // Creates the manager on the first call, counts a user on every call.
    static bool Init(const char* decoderLibPath, const char* playerLibPath);
    static bool Cleanup();

    // Look-ups of the exported-call frame.
    // The session of a login that is logged in, for the calls that start
    // work or ask the device: null with 161 for an unknown login and for
    // one the heartbeat logged out, so that nothing is sent or started for
    // a device that is gone.
    std::shared_ptr<CNMUserProtocol> FindLoginSession(uint32_t login);
    // The session of a login whether logged in or not (161 set when it is
    // not, or unknown), for the calls that end work on it.
    std::shared_ptr<CNMUserProtocol> FindRegisteredSession(uint32_t login);
    // The session of an operation handle (162 when unknown), found as
    // FindRegisteredSession finds it: its stop still acts on a session the
    // heartbeat logged out.
    std::shared_ptr<CNMUserProtocol> FindOpSession(uint32_t op, uint32_t* type, uint8_t* channel);

    bool AddDevChanMap(uint32_t handle, uint32_t type, uint32_t login, uint8_t channel);
    bool GetDevChanMap(uint32_t handle, uint32_t* type, uint32_t* login, uint8_t* channel);
    bool EarseDevChanMap(uint32_t handle);
    // Who ends a device's operations: the caller (its logout), or the
    // library (the heartbeat lost the device, its session is removed).
    enum class EndedBy { Caller, Library };
    // Ends every operation of the login in the map (session: its session,
    // which may have left the registry already, or null); how many. What
    // the library ends keeps its handle until the caller stops it: a
    // download is finished in its end state (4 for one that still ran), a
    // live view or playback that the session's end has ended is kept with
    // its recording (CEndedStream); both stay in the table of ended
    // handles, and in the map, until then, also past the caller's logout.
    // A stream still running when its session is removed (one that no
    // caller holds) is stopped and freed.
    size_t StopDeviceOperations(uint32_t login, const std::shared_ptr<CNMUserProtocol>& session,
                                EndedBy by = EndedBy::Library);
    // The one table of the handles the library ended (live views,
    // playbacks, downloads), shared with every session.
    CEndedHandles& Ended() { return *m_ended; }
    // Frees an ended handle of type `type` (ORV_Net_OpType_e) and its map
    // entry; false when it is not one.
    bool FreeEnded(uint32_t handle, uint32_t type);
    // Whether the session is still the registered one of login and logged in.
    bool IsActiveSession(uint32_t login, const std::shared_ptr<CNMUserProtocol>& session) const;

    uint32_t Login(const char* ip, uint16_t port, const char* user, const char* password);
    bool Logout(uint32_t login, bool remove);
    bool SetConnectTime(uint32_t connectMs, uint32_t recvMs);
    bool RegisterDevNotifyCB(ORV_Net_DevNotifyCB fn, void* user);
    // The registered callback, for events the library raises on threads of
    // its own; cleared when the manager goes.
    std::shared_ptr<CDevNotifySink> NotifySink() const { return m_notify; }
    bool GetSDKStatus(ORV_Net_SDKStatus_t* out);

    CMaintOperations& Maint() { return m_maint; }
    // The local-playback source; made by the first call with create (null
    // when it cannot be made), kept until cleanup.
    std::shared_ptr<CFileDataRecv> LocalPlayback(bool create);
    // The video-on-demand receiver, the same way.
    std::shared_ptr<CVodDataRecv> VodReceiver(bool create);
    CRecordSearchRegistry& RecordSearches() { return m_recordSearches; }

    uint32_t AddLogSearch(std::unique_ptr<std::vector<QVMX_Log_t>> records);
    bool LogSearchNext(uint32_t search, QVMX_Log_t* out);
    bool LogSearchClose(uint32_t search);

    // The heartbeat tick; public so that tests can drive it.
    void OnHeartTimer(uintptr_t user);

private:
    // Keeps a session that left the registry until its message thread has
    // ended, when the caller runs on that thread (a logout from inside the
    // session's event callback): the thread cannot end while it destroys
    // its own session.
    void RetireOnOwnThread(std::shared_ptr<CNMUserProtocol> session);
    // Takes a session logged out for longer than kSweepTicks ticks out of
    // the registry and ends what still runs on it.
    void Sweep(uint32_t login, std::shared_ptr<CNMUserProtocol> session);
    // A download of the session that the library ends: finished and kept
    // (or, when the session has no such download, its entry dropped).
    void EndDownload(uint32_t handle, const std::shared_ptr<CNMUserProtocol>& session);

    CCritSec m_regLock;
    CHandleTable<CNMUserProtocol> m_sessions;  // by login handle
    // Sessions logged out from inside their own event callback: they wait
    // here until their message thread has ended and a tick (or cleanup)
    // destroys them.
    std::vector<std::shared_ptr<CNMUserProtocol>> m_retired;  // guarded by m_regLock

    CCritSec m_mapLock;
    std::map<uint32_t, OPMAP_ENTRY> m_devChanMap;  // guarded by m_mapLock
    // Downloads and streams the library ended, with their map entries kept
    // until the caller stops them; its own lock.
    const std::shared_ptr<CEndedHandles> m_ended = std::make_shared<CEndedHandles>();

    std::mutex m_cfgLock;
    uint32_t m_dwConnectMs = CTcpClient::kDefaultConnectMs;  // guarded by m_cfgLock
    const std::shared_ptr<CDevNotifySink> m_notify = std::make_shared<CDevNotifySink>();

    std::mutex m_localLock;
    std::shared_ptr<CFileDataRecv> m_localPlayback;  // guarded by m_localLock

    std::mutex m_vodLock;
    std::shared_ptr<CVodDataRecv> m_vod;  // guarded by m_vodLock

    std::optional<DeviceKey_t> m_key;  // read at construction; wiped on destruction
    std::string m_strKeyPath;
    std::string m_strKeyProblem;  // why there is no key (no secret in it)

    CHandleTable<CLogSearch> m_logSearches;
    CRecordSearchRegistry m_recordSearches;
    CMaintOperations m_maint;

    std::atomic<bool> m_bClosing{false};  // set when the manager's destruction begins
    CTimerThread m_heartTimer;  // started last in the constructor; stopped once the sessions have logged out
};
