/*
 * Ties one device session to its client. The constructor hooks the static message handler and the
 * playback lookup into the base classes. KeepHeard runs one heartbeat and counts failures until
 * the session logs itself out and raises a disconnect event. NotifyRecv turns each pushed message
 * into an event for the shared sink. The resolver is replaced and copied only under
 * m_resolverLock.
 */
#include "session/CNMUserProtocol.h"

#include <memory>

#include "CDebugLog.h"
#include "core/QVMX_Cmd.h"

namespace {
// Connect waits of every session: the receive time-out that callers store
// is kept for them but no wait uses it.
std::atomic<uint32_t> g_dwRecvTimeoutMs{5000};
}  // namespace

CNMUserProtocol::CNMUserProtocol(std::shared_ptr<CDevNotifySink> sink, std::shared_ptr<CEndedHandles> ended)
    : m_notify(sink ? std::move(sink) : std::make_shared<CDevNotifySink>()) {
    ShareEndedHandles(std::move(ended));
    // OnRecvMsg is static, so this is handed to it as the session pointer and cast back there.
    SetMsgHandler(&CNMUserProtocol::OnRecvMsg, this);
    SetPlaybackResolver([this](uint32_t socketValue) { return FindPlayBackBySocket(socketValue); });
}

CNMUserProtocol::~CNMUserProtocol() {
    LogoutAll();
}

bool CNMUserProtocol::SetConnectTime(uint32_t connectMs, uint32_t recvMs) {
    SetConnectTimeout(connectMs);
    g_dwRecvTimeoutMs.store(recvMs);
    return true;
}

bool CNMUserProtocol::SetNotifyCallback(ORV_Net_DevNotifyCB fn, void* user) {
    m_notify->Set(fn, user);
    return true;
}

void CNMUserProtocol::SetPlaybackResolver(PlaybackBySocketFn resolver) {
    std::lock_guard<std::mutex> guard(m_resolverLock);
    m_playbackResolver = std::move(resolver);
}

bool CNMUserProtocol::LogoutAll() {
    Logout();
    StopAllRealPlay();
    StopAllPlayBack();
    return true;
}

bool CNMUserProtocol::KeepHeard() {
    if (!m_bLogin) return false;
    const bool answered = HeartRequest(CmdClass(QVMX_CMD_HEARTBEAT), CmdSub(QVMX_CMD_HEARTBEAT), 0, kHeartTimeoutMs);
    NoteHeartbeat(answered);
    if (answered) {
        m_dwHeartFailCount = 0;
        m_dwLogoutTicks = 0;
        g_DebugLog.TraceLevel(3, "CNMUserProtocol::KeepHeard()\n");
        return true;
    }
    // Logged out by the client while the heartbeat waited: its connection
    // was closed under it, which says nothing about the device.
    if (!m_bLogin) return false;
    ++m_dwHeartFailCount;
    g_DebugLog.Trace("[WARN][%s]KeepHeard abnormity\n", m_szDevIP);
    // With a limit of 3, the first and second failures in a row return true; the third goes on to
    // log out.
    if (m_dwHeartFailCount < kHeartFailLimit) return true;

    g_DebugLog.Trace("[WARN][%s]HeardCount>3 Logout\n", m_szDevIP);
    // Only the caller that turns m_bLogin from true to false logs out and raises the event, so a
    // concurrent logout cannot raise it twice.
    if (!m_bLogin.exchange(false)) return false;
    LogoutAll();
    auto event = std::make_unique<ORV_Net_DevNotify_t>();
    event->dwEvent = NET_EVT_DISCONNECTED;
    event->dwHandle = m_dwLoginId.load();
    m_notify->Raise(*event);
    return false;
}

void CNMUserProtocol::OnRecvMsg(const uint8_t* message, int size, void* session) {
    if (session == nullptr) return;
    static_cast<CNMUserProtocol*>(session)->NotifyRecv(message, size);
}

void CNMUserProtocol::NotifyRecv(const uint8_t* message, int size) {
    if (message == nullptr || size < 1) return;
    QVMX_MsgHead_t head{};
    DecodeMsgHead(message, static_cast<size_t>(size), &head);
    g_DebugLog.Trace("[TIP]NotifyRecv(dev=%d, chan=%d, cmd=%d)\n", static_cast<int>(m_dwLoginId.load()),
                     head.byChannel, head.bySubCmd);
    // With no callback set, the event record is never built.
    if (m_notify->Get().first == nullptr) return;
    PlaybackBySocketFn resolver;
    {
        std::lock_guard<std::mutex> guard(m_resolverLock);
        resolver = m_playbackResolver;
    }
    auto event = std::make_unique<ORV_Net_DevNotify_t>();
    ParseDevNotify(message, static_cast<size_t>(size), m_dwLoginId.load(), resolver, event.get());
    m_notify->Raise(*event);
}
