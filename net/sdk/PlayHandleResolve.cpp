#include "sdk/PlayHandleResolve.h"

#include "core/NetLastError.h"
#include "sdk/CNetSdkManage.h"
#include "sdk/NetOpHandle.h"

namespace {

enum class PlayPart { Display, VideoDecoder };

// A local record file answers for its own handles, which have a range of
// their own (NetOpHandle.h): 163 while it has no display or decoder (none
// was asked for, or the GUI thread has still to make it), 162 when the
// file is not open.
uint32_t ResolveLocalFile(CNetSdkManage& manager, uint32_t handle, PlayPart part) {
    auto local = manager.LocalPlayback(false);
    if (!local || !local->Has(handle)) {
        SetLastError(NET_ERR_NO_HANDLE);
        return 0;
    }
    const uint32_t found =
        part == PlayPart::Display ? local->GetDisplayHandle(handle) : local->GetVideoDecoderHandle(handle);
    if (found == 0) SetLastError(NET_ERR_ILLEGAL_PARAM);
    return found;
}

// The one place where a play handle is looked up: local record-file
// playback first, then network video-on-demand (not in this build yet),
// each for its own handles; a device stream is found through the
// device/channel map, without a type check.
uint32_t Resolve(CNetSdkManage& manager, uint32_t handle, PlayPart part) {
    if (NetHandleKind(handle) == kNetHandleKindRecPlay) return ResolveLocalFile(manager, handle, part);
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
