#include "sdk/PlayHandleResolve.h"

#include "sdk/CNetSdkManage.h"

namespace {

enum class PlayPart { Display, VideoDecoder };

// The one place where a play handle is looked up. Local record-file
// playback and network video-on-demand answer first, each for its own
// handles (their handle ranges are their own, see NetOpHandle.h), when
// their sources exist; neither is in this build yet. A device stream is
// found through the device/channel map, without a type check.
uint32_t Resolve(CNetSdkManage& manager, uint32_t handle, PlayPart part) {
    auto session = manager.FindOpSession(handle, nullptr, nullptr);
    if (!session) return 0;
    return part == PlayPart::Display ? session->GetDisplayHandle(handle) : session->GetVideoDecoderHandle(handle);
}

}  // namespace

ORV_Player_VideoHandle_t GetPlayDisplay(CNetSdkManage& manager, uint32_t handle) {
    return Resolve(manager, handle, PlayPart::Display);
}

ORV_Decoder_VideoHandle_t GetPlayVideoDecoder(CNetSdkManage& manager, uint32_t handle) {
    return Resolve(manager, handle, PlayPart::VideoDecoder);
}
