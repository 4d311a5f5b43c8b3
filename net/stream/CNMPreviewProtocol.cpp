#include "stream/CNMPreviewProtocol.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "CByteWriter.h"
#include "CDebugLog.h"
#include "SysTime.h"
#include "core/CCryptSocket.h"
#include "core/NetLastError.h"
#include "stream/CEndedStream.h"
#include "stream/PlaySpeed.h"
#include "stream/StreamTime.h"

namespace {

template <class F>
struct AtScopeEnd {
    F f;
    ~AtScopeEnd() { f(); }
};
template <class F>
AtScopeEnd(F) -> AtScopeEnd<F>;  // clang 14 deduces no aggregate's arguments

void PutTime(CByteWriter& w, const QVMX_Time_t& t) {
    w.U16(t.wYear);
    w.U8(t.byMonth);
    w.U8(t.byDay);
    w.U8(t.byRes);
    w.U8(t.byHour);
    w.U8(t.byMinute);
    w.U8(t.bySecond);
    w.U32(t.dwMillisec);
}

std::vector<uint8_t> EncodeRealPlayInfo(const ORV_Net_RealPlayInfo_t& info) {
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U8(info.head[0]);
    w.U8(info.head[1]);
    w.U32(info.eTransMode);
    w.U32(info.sock);
    w.U8(info.block);
    return out;
}

std::vector<uint8_t> EncodePlayBackInfo(const ORV_Net_PlayBackInfo_t& info) {
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U32(info.volm);
    PutTime(w, info.StartTime);
    PutTime(w, info.StopTime);
    w.U8(info.HighQuality);
    w.U32(info.sock);
    w.U8(info.block);
    return out;
}

std::vector<uint8_t> SocketPayload(int socket) {
    std::vector<uint8_t> out;
    CByteWriter(out).U32(static_cast<uint32_t>(socket));
    return out;
}

}  // namespace

static_assert(sizeof(ORV_Net_RealPlayInfo_t) == 11);
static_assert(sizeof(ORV_Net_PlayBackInfo_t) == 34);
static_assert(offsetof(ORV_Net_PlayBackInfo_t, sock) == 29);

CNMPreviewProtocol::~CNMPreviewProtocol() {
    std::shared_ptr<CStreamRecv> recv;
    {
        std::lock_guard<std::mutex> guard(m_recvLock);
        recv = std::move(m_recv);
    }
    if (!recv) return;
    recv->StopStartWatch();  // it tells the device through this session
    recv.reset();            // its threads end and every stream closes here
}

std::shared_ptr<CStreamRecv> CNMPreviewProtocol::Receiver(bool create) {
    std::lock_guard<std::mutex> guard(m_recvLock);
    if (!m_recv && create) {
        try {
            m_recv = std::make_shared<CStreamRecv>();
            m_recv->SetStartEnd([this](const CStreamEntry& entry) { StopEndedStart(entry); });
        } catch (const std::bad_alloc&) {
            g_DebugLog.Trace("[ERROR]new CStreamRecv return false\n");
            SetLastError(NET_ERR_NO_MEMORY);
        }
    }
    return m_recv;
}

std::shared_ptr<CStreamRecv> CNMPreviewProtocol::GetStreamRecv() { return Receiver(false); }

std::shared_ptr<CStreamEntry> CNMPreviewProtocol::FindEntry(uint32_t handle) {
    auto recv = Receiver(false);
    auto entry = recv ? recv->FindStream(handle) : nullptr;
    if (!entry) SetLastError(NET_ERR_NO_HANDLE);
    return entry;
}

bool CNMPreviewProtocol::SendStart(int s, QVMX_Cmd_e cmd, uint8_t channel, const std::vector<uint8_t>& request,
                                   bool block) {
    const int len = static_cast<int>(request.size());
    if (!block) return SendRequest(s, CmdClass(cmd), CmdSub(cmd), channel, 0, request.data(), len, 0);
    std::array<uint8_t, kMsgMaxData> data{};
    std::copy(request.begin(), request.end(), data.begin());
    int dataLen = len;
    uint8_t type = 0;
    return Request(s, CmdClass(cmd), CmdSub(cmd), channel, &type, data.data(), &dataLen, 0, kRequestTimeoutMs);
}

std::shared_ptr<CStreamEntry> CNMPreviewProtocol::OpenStream(QVMX_Cmd_e cmd, uint8_t channel, bool block,
                                                           const std::function<std::vector<uint8_t>(int)>& request,
                                                           const AttachFn& attach) {
    auto recv = Receiver(true);
    if (!recv) return nullptr;
    int s = Connect(m_szDevIP, m_wDevPort);
    if (s < 0) return nullptr;
    std::shared_ptr<CStreamEntry> entry;
    {
        // Settled before a failed start's socket is closed and its number
        // free for another connection.
        SetStarting(s, true);
        AtScopeEnd settled{[&] { SetStarting(s, false); }};
        const uint64_t sent = OrvTickMs();
        if (SendStart(s, cmd, channel, request(s), block)) {
            StartAnswerWait answer;
            if (!block) {
                answer.reader = std::make_unique<CStartAnswer>(NewCrypt(), CmdClass(cmd), CmdSub(cmd));
                answer.qwDeadlineTick = sent + static_cast<uint64_t>(SocketWaitMs(kRequestTimeoutMs));
                // As a request answered on a connection of its own counts.
                answer.note = [this](bool heard) { heard ? NoteHeard() : NoteUnanswered(); };
            }
            entry = attach(*recv, s, std::move(answer));
        }
    }
    if (!entry) CloseSocket(&s);
    return entry;
}

void CNMPreviewProtocol::SetStarting(int socket, bool starting) {
    {
        std::lock_guard<std::mutex> guard(m_startLock);
        if (starting)
            m_starting.push_back(socket);
        else
            std::erase(m_starting, socket);
    }
    if (!starting) m_startSettled.notify_all();
}

uint32_t CNMPreviewProtocol::StartRealPlay(uint8_t channel, HWND window, ORV_Net_RealPlayInfo_t* info,
                                           ORV_Net_RealDataCB fn, void* user, uint32_t mode) {
    if (info == nullptr) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return 0;
    }
    auto request = [&](int s) {
        info->sock = static_cast<uint32_t>(s);
        g_DebugLog.Trace("[TIP]StartRealPlay(channel=%d,head[%d,%d],eTransMode=%d,block=%d,sock=%d)\n", channel,
                         info->head[0], info->head[1], static_cast<int>(info->eTransMode), info->block, s);
        return EncodeRealPlayInfo(*info);
    };
    auto attach = [&](CStreamRecv& recv, int s, StartAnswerWait answer) {
        return recv.StartRealPlay(s, channel, window, info, fn, user, mode, std::move(answer));
    };
    const bool block = info->block != 0;
    auto entry = OpenStream(QVMX_CMD_REALPLAY_START, channel, block, request, attach);
    if (!entry) return 0;
    // The device starts a live stream with the next key frame it makes;
    // asking for one now shows a picture at once. The answer is not needed,
    // and a start without waiting does not wait for it either.
    if (block) {
        QuickStreamRequest(QVMX_CMD_IFRAME_MAKE, *entry, true);
    } else {
        const std::vector<uint8_t> data = SocketPayload(entry->Socket());
        CmdRequestUnawaited(CmdClass(QVMX_CMD_IFRAME_MAKE), CmdSub(QVMX_CMD_IFRAME_MAKE), channel, data.data(),
                            static_cast<int>(data.size()), kQuickAnswerMs);
    }
    return entry->Handle();
}

uint32_t CNMPreviewProtocol::StartPlayBack(uint8_t channel, HWND window, ORV_Net_PlayBackInfo_t* info,
                                           ORV_Net_RealDataCB fn, void* user) {
    if (info == nullptr) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return 0;
    }
    auto request = [&](int s) {
        info->sock = static_cast<uint32_t>(s);
        const QVMX_Time_t& a = info->StartTime;
        const QVMX_Time_t& b = info->StopTime;
        g_DebugLog.Trace("[TIP]StartPlayBack(volm=%d,channel=%d,StartTime=%d-%d-%d %d:%d:%d,"
                         "StopTime=%d-%d-%d %d:%d:%d,HighQuality=%d,flag=%d,block=%d)\n",
                         static_cast<int>(info->volm), channel, a.wYear, a.byMonth, a.byDay, a.byHour, a.byMinute,
                         a.bySecond, b.wYear, b.byMonth, b.byDay, b.byHour, b.byMinute, b.bySecond, info->HighQuality,
                         s, info->block);
        return EncodePlayBackInfo(*info);
    };
    auto attach = [&](CStreamRecv& recv, int s, StartAnswerWait answer) {
        return recv.StartRecPlay(s, channel, window, info, fn, user, std::move(answer));
    };
    auto entry = OpenStream(QVMX_CMD_PLAYBACK_START, channel, info->block != 0, request, attach);
    return entry ? entry->Handle() : 0;
}

bool CNMPreviewProtocol::StopRealPlay(uint32_t handle) {
    return StopStream(handle, QVMX_CMD_REALPLAY_STOP, CStreamEntry::kLive);
}

bool CNMPreviewProtocol::StopPlayBack(uint32_t handle) {
    return StopStream(handle, QVMX_CMD_PLAYBACK_STOP, CStreamEntry::kPlayBack);
}

// The stream ends here before the device is told, and its connection is
// closed only after the stop request has gone out, so that a new stream
// cannot reuse the socket number that the request names. A start still in
// flight is not waited for: the device may not know the stream yet, and the
// library ends it once it does (its start watch). A start that failed has
// nothing there to stop, or has been ended by the library already. A
// stream that is no longer here may have ended on the session's end: its
// stop frees it there.
bool CNMPreviewProtocol::StopStream(uint32_t handle, QVMX_Cmd_e cmd, uint8_t kind) {
    const uint32_t opType = kind == CStreamEntry::kLive ? NET_OP_REALPLAY : NET_OP_PLAYBACK;
    auto recv = Receiver(false);
    auto found = recv ? recv->FindStream(handle) : nullptr;
    if (!found) return m_ended->Free(handle, opType) || FailWith(NET_ERR_NO_HANDLE);
    if (kind == CStreamEntry::kLive)
        g_DebugLog.Trace("[TIP]StopRealPlay(channel=%d,sock=%d)\n", found->Channel(), found->Socket());
    else
        g_DebugLog.Trace("[TIP]StopPlayBack(Handle=%d, channel=%d, flag=%d)\n", static_cast<int>(handle),
                         found->Channel(), found->Socket());
    found.reset();
    if (recv->AbandonStart(handle)) {
        g_DebugLog.Trace("[TIP][%d]the stream's start is unanswered: ended here, the library ends it on the device\n",
                         static_cast<int>(handle));
        return true;
    }
    auto entry = recv->TakeStream(handle);
    if (!entry) return m_ended->Free(handle, opType) || FailWith(NET_ERR_NO_HANDLE);
    if (entry->StartError() != 0) return true;
    const bool acknowledged = QuickStreamRequest(cmd, *entry);
    if (!acknowledged)
        g_DebugLog.Trace("[WARN]stream %d ended here without the device's acknowledgement\n", static_cast<int>(handle));
    return acknowledged;
}

// On the receiver's start watch. A session that has ended tells its device
// nothing more.
void CNMPreviewProtocol::StopEndedStart(const CStreamEntry& entry) {
    if (!IsLoggedIn()) return;
    const QVMX_Cmd_e cmd = entry.Kind() == CStreamEntry::kLive ? QVMX_CMD_REALPLAY_STOP : QVMX_CMD_PLAYBACK_STOP;
    if (!QuickStreamRequest(cmd, entry))
        g_DebugLog.Trace("[WARN][%d]the device did not acknowledge the stop of a start the library ended (%u)\n",
                         static_cast<int>(entry.Handle()), static_cast<unsigned>(GetLastError()));
}

bool CNMPreviewProtocol::QuickStreamRequest(QVMX_Cmd_e cmd, const CStreamEntry& entry, bool bestEffort) {
    const std::vector<uint8_t> data = SocketPayload(entry.Socket());
    return QuickCmdRequest(CmdClass(cmd), CmdSub(cmd), entry.Channel(), data.data(), static_cast<int>(data.size()),
                           kQuickAnswerMs, bestEffort);
}

bool CNMPreviewProtocol::StreamRequest(const CStreamEntry& entry, QVMX_Cmd_e cmd, const std::vector<uint8_t>& extra,
                                       uint8_t* answer, int* answerLen) {
    std::array<uint8_t, kMsgMaxData> data{};
    std::vector<uint8_t> request = SocketPayload(entry.Socket());
    request.insert(request.end(), extra.begin(), extra.end());
    std::copy(request.begin(), request.end(), data.begin());
    int len = static_cast<int>(request.size());
    uint8_t type = 0;
    if (!CmdRequestData(CmdClass(cmd), CmdSub(cmd), entry.Channel(), &type, data.data(), &len, kRequestTimeoutMs))
        return false;
    if (answer != nullptr && answerLen != nullptr) {
        *answerLen = std::min(len, *answerLen);
        std::copy(data.begin(), data.begin() + *answerLen, answer);
    }
    return true;
}

bool CNMPreviewProtocol::IFrameMake(uint32_t handle) {
    auto entry = FindEntry(handle);
    return entry && StreamRequest(*entry, QVMX_CMD_IFRAME_MAKE, {});
}

bool CNMPreviewProtocol::RealPlayAudioSwitch(uint32_t handle, uint8_t on) {
    auto entry = FindEntry(handle);
    return entry && StreamRequest(*entry, QVMX_CMD_REALPLAY_AUDIO_SWITCH, {on});
}

bool CNMPreviewProtocol::PlayBackAudioSwitch(uint32_t handle, uint8_t on) {
    auto entry = FindEntry(handle);
    return entry && StreamRequest(*entry, QVMX_CMD_PLAYBACK_AUDIO_SWITCH, {on});
}

bool CNMPreviewProtocol::RealPlayAudioStatusGet(uint32_t handle, uint8_t* on) {
    return AudioStatus(handle, QVMX_CMD_REALPLAY_AUDIO_STATUS, on);
}

bool CNMPreviewProtocol::PlayBackAudioStatusGet(uint32_t handle, uint8_t* on) {
    return AudioStatus(handle, QVMX_CMD_PLAYBACK_AUDIO_STATUS, on);
}

bool CNMPreviewProtocol::AudioStatus(uint32_t handle, QVMX_Cmd_e cmd, uint8_t* on) {
    if (on == nullptr) return IllegalParam();
    auto entry = FindEntry(handle);
    if (!entry) return false;
    std::array<uint8_t, kMsgMaxData> answer{};
    int len = static_cast<int>(answer.size());
    if (!StreamRequest(*entry, cmd, {}, answer.data(), &len)) return false;
    if (len != 1) return WrongSize();
    *on = answer[0] != 0 ? 1 : 0;
    return true;
}

bool CNMPreviewProtocol::SetPlaySpeed(uint32_t handle, uint32_t command, uint32_t value) {
    auto entry = FindEntry(handle);
    if (!entry) return false;
    if (command == NET_PLAY_SLOW || command == NET_PLAY_FAST) {
        const uint32_t speed = entry->dwSpeed.load();
        const bool slow = command == NET_PLAY_SLOW;
        // Already as slow or as fast as it goes: nothing to tell the device.
        if (speed == (slow ? kPlaySpeedMin : kPlaySpeedMax)) return true;
        const uint32_t next = slow ? speed / 2 : speed * 2;
        entry->dwSpeed = next;
        command = NET_PLAY_SPEED;
        value = PlaySpeedCode(next);
    }
    if (command == NET_PLAY_SPEED)
        g_DebugLog.Trace("[TEST]SetPlaySpeed(%d, InValue=%d)\n", static_cast<int>(entry->dwSpeed.load()),
                         static_cast<int>(value));
    std::vector<uint8_t> extra;
    CByteWriter w(extra);
    w.U32(command);
    w.U32(value);
    if (!StreamRequest(*entry, QVMX_CMD_PLAYBACK_CONTROL, extra)) return false;
    if (command != NET_PLAY_SPEED) return true;
    // Pictures are shown at their time stamps at normal speed only; at any
    // other speed they are shown as they come.
    const StreamMediaApi& api = RealMediaApi();
    const ORV_Player_VideoHandle_t display = entry->Pipe()->VideoDisplay();
    ORV_Player_DebugConf_t conf{};
    if (display != 0 && api.getDebugConf(display, &conf)) {
        conf.bSync = value == NET_SPEED_NORMAL ? 1 : 0;
        api.setDebugConf(display, &conf);
    }
    return true;
}

bool CNMPreviewProtocol::PlayBackCurrentTimeGet(uint32_t handle, QVMX_Time_t* out) {
    if (out == nullptr) return IllegalParam();
    auto entry = FindEntry(handle);
    if (!entry) return false;
    const uint64_t stamp = entry->Pipe()->LastTimeStamp();
    if (stamp == 0) {
        *out = QVMX_Time_t{};
        return true;
    }
    // A time stamp that no date can have came from the device.
    return MyMKSysUTime(stamp, out) || FailWith(NET_ERR_GET_DATA);
}

uint32_t CNMPreviewProtocol::StreamStartError(uint32_t handle) {
    auto recv = Receiver(false);
    auto entry = recv ? recv->FindStream(handle) : nullptr;
    return entry ? entry->StartError() : 0;
}

bool CNMPreviewProtocol::StopAllRealPlay() {
    EndAllOfKind(CStreamEntry::kLive);
    return true;
}

bool CNMPreviewProtocol::StopAllPlayBack() {
    EndAllOfKind(CStreamEntry::kPlayBack);
    return true;
}

// Each recording is ended (handed to its writer, not waited for) before its
// stream goes, so that the stream's end does not take it along unreported.
// The ended stream is handed over once it has closed: a stop that finds it
// there returns after the stream's last callback.
void CNMPreviewProtocol::EndAllOfKind(uint8_t kind) {
    auto recv = Receiver(false);
    if (!recv) return;
    const uint32_t opType = kind == CStreamEntry::kLive ? NET_OP_REALPLAY : NET_OP_PLAYBACK;
    for (uint32_t handle : recv->Handles(kind)) {
        auto entry = recv->FindStream(handle);
        if (!entry) continue;  // stopped meanwhile
        auto recording = entry->Pipe()->EndSave();
        entry.reset();
        if (!recv->StopStream(handle)) continue;
        m_ended->KeepStream(handle, std::make_shared<CEndedStream>(opType, std::move(recording)));
    }
}

void CNMPreviewProtocol::ShareEndedHandles(std::shared_ptr<CEndedHandles> ended) {
    if (ended) m_ended = std::move(ended);
}

uint32_t CNMPreviewProtocol::FindPlayBackBySocket(uint32_t socket) {
    {
        std::unique_lock<std::mutex> lock(m_startLock);
        m_startSettled.wait_for(lock, WaitBounds::kStartSettleWait, [&] {
            return std::find(m_starting.begin(), m_starting.end(), static_cast<int>(socket)) == m_starting.end();
        });
    }
    auto recv = Receiver(false);
    return recv ? recv->FindBySocket(socket) : 0;
}

// A stream stopped meanwhile has a closed pipeline: its handle is gone.
bool CNMPreviewProtocol::DataSaveStart(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format,
                                       SaveFailedFn onFailure) {
    auto entry = FindEntry(handle);
    return entry && entry->Pipe()->StartSave(path, format, std::move(onFailure));
}

bool CNMPreviewProtocol::DataSaveStop(uint32_t handle) {
    auto recv = Receiver(false);
    if (auto entry = recv ? recv->FindStream(handle) : nullptr) return entry->Pipe()->StopSave();
    if (auto ended = m_ended->Stream(handle)) return ended->StopSave();
    return FailWith(NET_ERR_NO_HANDLE);
}

bool CNMPreviewProtocol::DrawCBRegister(uint32_t handle, ORV_Player_DrawCB fn, void* user) {
    auto entry = FindEntry(handle);
    return entry && (entry->Pipe()->RegisterDrawFun(fn, user) || FailWith(NET_ERR_NO_HANDLE));
}

// 0 with 163 when the stream has no display: it was started without a
// window, or the GUI thread has still to make it.
ORV_Player_VideoHandle_t CNMPreviewProtocol::GetDisplayHandle(uint32_t handle) {
    auto entry = FindEntry(handle);
    if (!entry) return 0;
    const ORV_Player_VideoHandle_t display = entry->Pipe()->VideoDisplay();
    if (display == 0) SetLastError(NET_ERR_ILLEGAL_PARAM);
    return display;
}

// 0 with 163 for a stream started without a window: nothing is decoded.
ORV_Decoder_VideoHandle_t CNMPreviewProtocol::GetVideoDecoderHandle(uint32_t handle) {
    auto entry = FindEntry(handle);
    if (!entry) return 0;
    const ORV_Decoder_VideoHandle_t decoder = entry->Pipe()->VideoDecoder();
    if (decoder == 0) SetLastError(NET_ERR_ILLEGAL_PARAM);
    return decoder;
}

void CNMPreviewProtocol::StopStreamOperation(uint32_t type, uint32_t handle) {
    if (type == NET_OP_REALPLAY) {
        DataSaveStop(handle);
        g_DebugLog.Trace("[TEST]StopRealPlay(%d)\n", static_cast<int>(handle));
        StopRealPlay(handle);
    } else if (type == NET_OP_PLAYBACK) {
        g_DebugLog.Trace("[TEST]StopPlayBack(%d)\n", static_cast<int>(handle));
        StopPlayBack(handle);
    }
}
