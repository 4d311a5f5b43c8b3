#pragma once
// One device session: the object behind a login handle. Adds to the feature
// classes the heartbeat bookkeeping and the parsing of pushed messages into
// events for the client's notify callback.
//
// Threads: the heartbeat counters belong to the manager's timer thread;
// the notify sink (set at construction, its pair under its own lock) and the
// playback resolver (m_resolverLock) are read by the message thread and the
// timer thread; the login id is set once, before the login.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "session/CDevNotifySink.h"
#include "session/CNMDeviceProtocol.h"
#include "session/DevNotifyParse.h"
#include "ORV_Net_SDK.h"

class CNMUserProtocol : public CNMDeviceProtocol {
public:
    static constexpr uint32_t kHeartFailLimit = 3;

    // sink: where the session's events go, shared with the manager so that
    // a callback registered while the login runs is the one its events
    // reach; a session made without one has a sink of its own. ended: the
    // manager's table of ended handles, where the session's end hands its
    // streams (none: a table of the session's own).
    explicit CNMUserProtocol(std::shared_ptr<CDevNotifySink> sink = std::make_shared<CDevNotifySink>(),
                             std::shared_ptr<CEndedHandles> ended = nullptr);
    ~CNMUserProtocol() override;

    bool SetConnectTime(uint32_t connectMs, uint32_t recvMs);
    // Sets the callback of the session's sink (the manager's, when it made
    // the session).
    bool SetNotifyCallback(ORV_Net_DevNotifyCB fn, void* user);
    void SetLoginId(uint32_t id) { m_dwLoginId.store(id); }
    uint32_t GetLoginId() const { return m_dwLoginId.load(); }
    // How a playback-end event finds its playback handle (none: 0).
    void SetPlaybackResolver(PlaybackBySocketFn resolver);

    bool LogoutAll();
    // One heartbeat; false when not logged in or when this was the third
    // failure in a row (the session is then logged out and the disconnect
    // event raised on the calling thread).
    bool KeepHeard();

    uint32_t GetHeartFailCount() const { return m_dwHeartFailCount; }
    // Timer-thread bookkeeping of a logged-out session (the manager's sweep).
    uint32_t AddLogoutTick() { return ++m_dwLogoutTicks; }
    uint32_t GetLogoutTicks() const { return m_dwLogoutTicks; }

    static void OnRecvMsg(const uint8_t* message, int size, void* session);
    void NotifyRecv(const uint8_t* message, int size);

private:
    // Owned by the manager's timer thread.
    uint32_t m_dwHeartFailCount = 0;
    uint32_t m_dwLogoutTicks = 0;

    std::atomic<uint32_t> m_dwLoginId{0};

    const std::shared_ptr<CDevNotifySink> m_notify;  // never null
    std::mutex m_resolverLock;
    PlaybackBySocketFn m_playbackResolver;  // guarded by m_resolverLock
};
