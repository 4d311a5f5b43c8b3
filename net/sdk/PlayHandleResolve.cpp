#include "sdk/PlayHandleResolve.h"

#include "core/NetLastError.h"
#include "sdk/CNetSdkManage.h"
#include "sdk/NetOpHandle.h"

namespace {

enum class PlayPart { Display, VideoDecoder };

// A source that issues handles of its own range (NetOpHandle.h) answers
// for them: 163 while the stream has no display or decoder (none was asked
// for, or the GUI thread has still to make it), 162 when it is not open.
uint32_t Answer(bool known, uint32_t found) {
    if (!known) {
        SetLastError(NET_ERR_NO_HANDLE);
        return 0;
    }
    if (found == 0) SetLastError(NET_ERR_ILLEGAL_PARAM);
    return found;
}

uint32_t ResolveLocalFile(CNetSdkManage& manager, uint32_t handle, PlayPart part) {
    auto local = manager.LocalPlayback(false);
    if (!local || !local->Has(handle)) return Answer(false, 0);
    return Answer(true, part == PlayPart::Display ? local->GetDisplayHandle(handle)
                                                  : local->GetVideoDecoderHandle(handle));
}

uint32_t ResolveVod(CNetSdkManage& manager, uint32_t handle, PlayPart part) {
    auto vod = manager.VodReceiver(false);
    if (!vod || !vod->Has(handle)) return Answer(false, 0);
    return Answer(true, part == PlayPart::Display ? vod->GetVideoDisplay(handle) : vod->GetVideoDecoder(handle));
}

// The one place where a play handle is looked up: local record-file
// playback first, then network video-on-demand, each for its own handles;
// a device stream is found through the device/channel map, without a type
// check.
uint32_t Resolve(CNetSdkManage& manager, uint32_t handle, PlayPart part) {
    if (NetHandleKind(handle) == kNetHandleKindRecPlay) return ResolveLocalFile(manager, handle, part);
    if (NetHandleKind(handle) == kNetHandleKindVod) return ResolveVod(manager, handle, part);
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
