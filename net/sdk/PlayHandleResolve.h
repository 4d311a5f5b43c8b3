#pragma once
// What a play handle shows through: its display in the player library and
// its video decoder. A play handle may name a local record-file playback, a
// network video-on-demand stream, or a live view or playback of a device;
// the sources are asked in that order and the first answer wins.
#include <cstdint>

#include "ORV_Net_SDK.h"

class CNetSdkManage;

// 0 when the handle has none (163: a stream without a window, or one whose
// display the GUI thread has still to make) or no source knows it (162).
ORV_Player_VideoHandle_t GetPlayDisplay(CNetSdkManage& manager, uint32_t handle);
ORV_Decoder_VideoHandle_t GetPlayVideoDecoder(CNetSdkManage& manager, uint32_t handle);
