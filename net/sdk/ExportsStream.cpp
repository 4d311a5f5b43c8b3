// Exported functions of live view, remote playback and display control.
// Each is the exported-call frame: out-pointer check (163, also before
// initialisation), initialisation test (false without an error), look-up of
// the login handle (161), the operation handle (162, then 161, and for the
// exports that have one the handle's type) or the play handle's display,
// then the feature; starts add their handle to the device/channel map, stops
// remove it whatever the device answered.
//
// None of them waits for the GUI thread: a start on another thread has its
// display made there without waiting. A stop of a start without waiting
// whose answer has not come returns at once (the library ends the start
// itself); any other stop waits up to half a second for the device's
// answer to the stop; while a device that left a stop unanswered stays
// silent, its later stops wait no longer than half a second after that
// one.
//
// The live views and playbacks of a login that the heartbeat logged out
// are ended then but keep their handles (CEndedStream) until their stop,
// which frees them and returns true; their recordings' stops still tell
// whether the file is whole.
#include <cstring>
#include <memory>
#include <string>

#include "CDebugLog.h"
#include "core/NetLastError.h"
#include "ORV_Net_SDK.h"
#include "sdk/CNetSdkManage.h"
#include "sdk/ExportFrame.h"
#include "sdk/NetOpHandle.h"
#include "sdk/PlayHandleResolve.h"
#include "stream/StreamMediaApi.h"

namespace {

// The stream of a handle of the given type, or of either stream type for
// the calls that look the handle up without a type check.
constexpr uint32_t kAnyStream = 0xFFFFFFFF;

std::shared_ptr<CNMUserProtocol> StreamSession(uint32_t handle, uint32_t type) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return nullptr;
    if (type != kAnyStream) return OpSession(*manager, handle, type);
    return manager->FindOpSession(handle, nullptr, nullptr);
}

// A start on a login: the handle the feature gives is entered in the
// device/channel map. A login that is logged out starts nothing (161): its
// stream would play on unseen until the session is swept. One logged out
// while the stream started has the stream ended and freed here, as the
// device's other streams were ended: its caller gets no handle to stop. The
// map entry goes first, so that the heartbeat can no longer keep it as an
// ended stream; one it kept already is freed.
template <class Start>
uint32_t StartStream(ORV_Net_LoginHandle_t login, uint32_t type, uint8_t channel, Start start) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return 0;
    auto session = manager->FindLoginSession(login);
    if (!session) return 0;
    const uint32_t handle = start(*session);
    if (handle == 0) return 0;
    manager->AddDevChanMap(handle, type, login, channel);
    if (manager->IsActiveSession(login, session)) return handle;
    manager->EarseDevChanMap(handle);
    manager->RemoveEndedStream(handle, type);
    session->StopStreamOperation(type, handle);
    SetLastError(NET_ERR_NOT_LOGIN);
    return 0;
}

bool StopStream(uint32_t handle, uint32_t type) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    if (type == NET_OP_REALPLAY)
        g_DebugLog.Trace("[TEST]StopRealPlay(%d)\n", static_cast<int>(handle));
    else
        g_DebugLog.Trace("[TEST]StopPlayBack(%d)\n", static_cast<int>(handle));
    if (manager->RemoveEndedStream(handle, type)) return true;
    auto session = OpSession(*manager, handle, type);
    if (!session) return false;
    const bool ok = type == NET_OP_REALPLAY ? session->StopRealPlay(handle) : session->StopPlayBack(handle);
    manager->EarseDevChanMap(handle);
    return ok;
}

// NET_EVT_SAVE_FAILED of a stream's recording, raised through the sink on
// the recording's writer thread; it names the recording's file, which the
// caller matches (the handle may record into another file by then).
SaveFailedFn SaveFailedEvent(std::shared_ptr<CDevNotifySink> sink, uint32_t login, uint8_t channel) {
    return [sink = std::move(sink), login, channel](uint32_t playHandle, int sysError, const std::string& path) {
        ORV_Net_SaveFailed_t record{};
        record.dwPlayHandle = playHandle;
        record.iSysError = sysError;
        std::strncpy(record.szPath, path.c_str(), sizeof(record.szPath) - 1);
        auto event = std::make_unique<ORV_Net_DevNotify_t>();
        event->dwEvent = NET_EVT_SAVE_FAILED;
        event->dwHandle = login;
        event->byChannel = channel;
        event->dwDataLen = sizeof(record);
        std::memcpy(event->szData, &record, sizeof(record));
        sink->Raise(*event);
    };
}

// A call on the display of any play handle. The player keeps no error of
// its own: a refusal is reported as the player's (166), or as `refused`.
template <class Call>
bool OnDisplay(uint32_t playHandle, Call call, uint32_t refused = NET_ERR_LOAD_PLAYER) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    const ORV_Player_VideoHandle_t display = GetPlayDisplay(*manager, playHandle);
    if (display == 0) return false;
    return call(RealMediaApi(), display) || FailWith(refused);
}

bool Zoom(uint32_t playHandle, int32_t type, POINT* from = nullptr, POINT* to = nullptr) {
    return OnDisplay(playHandle, [=](const StreamMediaApi& api, ORV_Player_VideoHandle_t display) {
        return api.videoCtrl(display, type, from, to);
    });
}

bool Refresh(uint32_t playHandle) {
    return OnDisplay(playHandle, [](const StreamMediaApi& api, ORV_Player_VideoHandle_t display) {
        return api.refreshPlay(display);
    });
}

// Whether the display has shown a picture: a false answer is no failure,
// except for a device stream started without waiting whose start failed:
// that false carries the device's refusal, or 173 once the start's wait is
// over unanswered. A start the device accepted waits for its first picture
// however long it takes.
bool IsHaveVideo(uint32_t playHandle) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    const uint32_t kind = NetHandleKind(playHandle);
    if (kind != kNetHandleKindRecPlay && kind != kNetHandleKindVod) {
        auto session = manager->FindOpSession(playHandle, nullptr, nullptr);
        if (!session) return false;
        if (const uint32_t refused = session->StreamStartError(playHandle)) return FailWith(refused);
    }
    const ORV_Player_VideoHandle_t display = GetPlayDisplay(*manager, playHandle);
    return display != 0 && RealMediaApi().isHaveVideo(display);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- live view

ORV_NET_API ORV_Net_RealPlayHandle_t ORV_Net_RealPlayStart(ORV_Net_LoginHandle_t login, uint8_t channel, HWND window,
                                                           ORV_Net_RealPlayInfo_t* info, ORV_Net_RealDataCB fn,
                                                           void* user, ORV_Net_DataCBMode_e mode) {
    const uint32_t handle = StartStream(login, NET_OP_REALPLAY, channel, [&](CNMUserProtocol& session) {
        return session.StartRealPlay(channel, window, info, fn, user, static_cast<uint32_t>(mode));
    });
    g_DebugLog.Trace("[TEST]StartRealPlay() return %d\n", static_cast<int>(handle));
    return handle;
}

ORV_NET_API bool ORV_Net_RealPlayStop(ORV_Net_RealPlayHandle_t handle) { return StopStream(handle, NET_OP_REALPLAY); }

ORV_NET_API bool ORV_Net_RealPlayDrawCBRegister(uint32_t handle, ORV_Player_DrawCB fn, void* user) {
    auto session = StreamSession(handle, kAnyStream);
    return session && session->DrawCBRegister(handle, fn, user);
}

ORV_NET_API bool ORV_Net_RealPlayBFrameThrow(uint32_t handle, bool throwB) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    ORV_Decoder_VideoHandle_t decoder = 0;
    if (handle != 0) {
        decoder = GetPlayVideoDecoder(*manager, handle);
        if (decoder == 0) return false;
    }
    return RealMediaApi().throwBFrame(decoder, throwB ? 1 : 0) || FailWith(NET_ERR_LOAD_DECODER);
}

ORV_NET_API bool ORV_Net_RealPlayIFrameMake(ORV_Net_RealPlayHandle_t handle) {
    auto session = Asking(StreamSession(handle, kAnyStream));
    return session && session->IFrameMake(handle);
}

ORV_NET_API bool ORV_Net_RealPlayAudioSwitch(ORV_Net_RealPlayHandle_t handle, bool on) {
    auto session = Asking(StreamSession(handle, kAnyStream));
    return session && session->RealPlayAudioSwitch(handle, on ? 1 : 0);
}

ORV_NET_API bool ORV_Net_RealPlayAudioStatusGet(ORV_Net_RealPlayHandle_t handle, uint8_t* on) {
    if (on == nullptr) return IllegalParam();
    auto session = Asking(StreamSession(handle, kAnyStream));
    return session && session->RealPlayAudioStatusGet(handle, on);
}

ORV_NET_API bool ORV_Net_RealPlayDataSaveStart(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    uint8_t channel = 0;
    auto session = Asking(manager->FindOpSession(handle, nullptr, &channel));
    return session && session->DataSaveStart(handle, path, format,
                                             SaveFailedEvent(manager->NotifySink(), session->GetLoginId(), channel));
}

ORV_NET_API bool ORV_Net_RealPlayDataSaveStop(uint32_t handle) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    if (auto ended = manager->EndedStream(handle)) return ended->StopSave();
    auto session = StreamSession(handle, kAnyStream);
    return session && session->DataSaveStop(handle);
}

ORV_NET_API bool ORV_Net_RealPlayRefresh(uint32_t playHandle) { return Refresh(playHandle); }

ORV_NET_API bool ORV_Net_RealPlayIsHaveVideo(uint32_t playHandle) { return IsHaveVideo(playHandle); }

// ---------------------------------------------------------------- remote playback

ORV_NET_API ORV_Net_PlayBackHandle_t ORV_Net_PlayBackStart(ORV_Net_LoginHandle_t login, uint8_t channel, HWND window,
                                                           ORV_Net_PlayBackInfo_t* info, ORV_Net_RealDataCB fn,
                                                           void* user) {
    return StartStream(login, NET_OP_PLAYBACK, channel, [&](CNMUserProtocol& session) {
        return session.StartPlayBack(channel, window, info, fn, user);
    });
}

ORV_NET_API bool ORV_Net_PlayBackStop(ORV_Net_PlayBackHandle_t handle) { return StopStream(handle, NET_OP_PLAYBACK); }

ORV_NET_API bool ORV_Net_PlayBackCurrentTimeGet(ORV_Net_PlayBackHandle_t handle, QVMX_Time_t* out) {
    if (out == nullptr) return IllegalParam();
    auto session = StreamSession(handle, NET_OP_PLAYBACK);
    return session && session->PlayBackCurrentTimeGet(handle, out);
}

ORV_NET_API bool ORV_Net_PlayBackDrawCBRegister(ORV_Net_PlayBackHandle_t handle, ORV_Player_DrawCB fn, void* user) {
    auto session = StreamSession(handle, NET_OP_PLAYBACK);
    return session && session->DrawCBRegister(handle, fn, user);
}

ORV_NET_API bool ORV_Net_PlayBackControl(ORV_Net_PlayBackHandle_t handle, ORV_Net_PlayCtrl_e cmd, uint32_t value) {
    auto session = Asking(StreamSession(handle, NET_OP_PLAYBACK));
    return session && session->SetPlaySpeed(handle, static_cast<uint32_t>(cmd), value);
}

ORV_NET_API bool ORV_Net_PlayBackAudioSwitch(ORV_Net_PlayBackHandle_t handle, bool on) {
    auto session = Asking(StreamSession(handle, kAnyStream));
    return session && session->PlayBackAudioSwitch(handle, on ? 1 : 0);
}

ORV_NET_API bool ORV_Net_PlayBackAudioStatusGet(ORV_Net_PlayBackHandle_t handle, uint8_t* on) {
    if (on == nullptr) return IllegalParam();
    auto session = Asking(StreamSession(handle, kAnyStream));
    return session && session->PlayBackAudioStatusGet(handle, on);
}

ORV_NET_API bool ORV_Net_PlayBackRefresh(uint32_t playHandle) { return Refresh(playHandle); }

ORV_NET_API bool ORV_Net_PlayBackIsHaveVideo(uint32_t playHandle) { return IsHaveVideo(playHandle); }

// ---------------------------------------------------------------- display control

ORV_NET_API bool ORV_Net_VideoCtrl_ZoomIn(uint32_t playHandle) { return Zoom(playHandle, ORV_PLAYER_ZOOM_IN); }

ORV_NET_API bool ORV_Net_VideoCtrl_ZoomOut(uint32_t playHandle) { return Zoom(playHandle, ORV_PLAYER_ZOOM_OUT); }

ORV_NET_API bool ORV_Net_VideoCtrl_ZoomRevert(uint32_t playHandle) { return Zoom(playHandle, ORV_PLAYER_ZOOM_RESET); }

ORV_NET_API bool ORV_Net_VideoCtrl_ZoomMove(uint32_t playHandle, POINT* from, POINT* to) {
    return Zoom(playHandle, ORV_PLAYER_ZOOM_MOVE, from, to);
}

// The player refuses a snapshot it cannot write, or before the first
// picture.
ORV_NET_API bool ORV_Net_Shot(uint32_t playHandle, const char* path) {
    if (path == nullptr) return IllegalParam();
    auto shot = [path](const StreamMediaApi& api, ORV_Player_VideoHandle_t display) {
        return api.videoShotLast(display, path);
    };
    return OnDisplay(playHandle, shot, NET_ERR_FILE_OPEN);
}

}  // extern "C"
