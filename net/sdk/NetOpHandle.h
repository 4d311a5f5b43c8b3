#pragma once
// Handles of live views, playbacks, downloads and picture browsing, and of
// local record-file playback and network video-on-demand. Each kind counts
// in a range of its own, the kind's number in the top byte (as the format
// and upgrade handles do): the manager's device/channel map is keyed by the
// handle alone, and the display exports try a handle against the local-file
// and VOD sources before the map, so a handle of one kind never equals one of
// another kind. Never 0, never reused within a process run (16 million per
// kind, less the skipped counts below).
//
// A play handle is also the MPEG-TS muxer's stream key, from which the
// PIDs of its stream follow (PMT (k + 1) x 16, video k x 16 + 17, audio
// k x 16 + 18, in their low 13 bits). Counts whose low nine bits are 511
// (the PMT would take the PAT's PID 0, the video and audio PIDs 1 and 2) or
// 0 (PIDs 16 to 18, where readers expect the DVB tables) are never issued.
#include <cstdint>

// Kinds beyond ORV_Net_OpType_e, for the handles that the map never holds.
constexpr uint32_t kNetHandleKindRecPlay = 7;
constexpr uint32_t kNetHandleKindVod = 8;

// kind: an ORV_Net_OpType_e or one of the kinds above.
uint32_t NetNewOpHandle(uint32_t kind);
// The kind in the handle's top byte.
constexpr uint32_t NetHandleKind(uint32_t handle) { return handle >> 24; }
// Whether a count would give the muxer a reserved PID.
constexpr bool NetHandleCountSkipped(uint32_t count) {
    const uint32_t low = count & 0x1FF;
    return low == 0 || low == 0x1FF;
}
