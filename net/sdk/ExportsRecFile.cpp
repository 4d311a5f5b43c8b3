// Exported functions of local record-file playback. Each is the
// exported-call frame: out-pointer check (163, also before initialisation),
// initialisation test (false without an error), then the local-playback
// source, which is made by the first start and lives until cleanup. A
// handle that is not open fails without an error of its own, as does every
// call before the first start.
//
// None of them waits for the GUI thread: the display of a file is made
// there without waiting.
#include <cstdint>
#include <memory>

#include "core/NetLastError.h"
#include "ORV_Net_SDK.h"
#include "sdk/CNetSdkManage.h"

namespace {

std::shared_ptr<CFileDataRecv> Source() {
    auto manager = CNetSdkManage::Get();
    return manager ? manager->LocalPlayback(false) : nullptr;
}

}  // namespace

extern "C" {

ORV_NET_API ORV_Net_RecPlayHandle_t ORV_Net_RecPlayStart(HWND window, const char* path) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return 0;
    auto source = manager->LocalPlayback(true);
    return source ? source->RecPlayStart(window, path) : 0;
}

ORV_NET_API bool ORV_Net_RecPlayStop(ORV_Net_RecPlayHandle_t handle) {
    auto source = Source();
    return source && source->RecPlayStop(handle);
}

ORV_NET_API bool ORV_Net_RecPlayCtrl(ORV_Net_RecPlayHandle_t handle, ORV_Net_PlayCtrl_e cmd, uint32_t value) {
    auto source = Source();
    return source && source->RecPlayCtrl(handle, static_cast<uint32_t>(cmd), value);
}

ORV_NET_API bool ORV_Net_RecPlayPosSet(ORV_Net_RecPlayHandle_t handle, float position) {
    auto source = Source();
    return source && source->RecPlayPosSet(handle, position);
}

ORV_NET_API bool ORV_Net_RecPlayPosGet(ORV_Net_RecPlayHandle_t handle, float* position) {
    if (position == nullptr) return IllegalParam();
    auto source = Source();
    return source && source->RecPlayPosGet(handle, position);
}

ORV_NET_API bool ORV_Net_RecPlayCurInfoGet(ORV_Net_RecPlayHandle_t handle, char* path, uint32_t* speedCode,
                                           uint32_t* state) {
    if (speedCode == nullptr || state == nullptr) return IllegalParam();
    auto source = Source();
    return source && source->RecPlayCurInfoGet(handle, path, speedCode, state);
}

ORV_NET_API bool ORV_Net_RecPlayTotleTimeGet(ORV_Net_RecPlayHandle_t handle, uint32_t* seconds) {
    if (seconds == nullptr) return IllegalParam();
    auto source = Source();
    return source && source->RecPlayTotleTimeGet(handle, seconds);
}

ORV_NET_API bool ORV_Net_RecPlayPlayedTimeGet(ORV_Net_RecPlayHandle_t handle, uint32_t* seconds) {
    if (seconds == nullptr) return IllegalParam();
    auto source = Source();
    return source && source->RecPlayPlayedTimeGet(handle, seconds);
}

// Local files have no audio switch: their audio plays at normal speed.
ORV_NET_API bool ORV_Net_RecPlayAudioSwitch(ORV_Net_RecPlayHandle_t, bool) { return false; }

ORV_NET_API bool ORV_Net_RecPlayAudioStatusGet(ORV_Net_RecPlayHandle_t, uint8_t* on) {
    if (on == nullptr) return IllegalParam();
    return false;
}

ORV_NET_API bool ORV_Net_RecPlayRefresh(uint32_t playHandle) { return ORV_Net_PlayBackRefresh(playHandle); }

}  // extern "C"
