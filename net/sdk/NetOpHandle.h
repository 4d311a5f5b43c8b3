#pragma once
// Handles of live views, playbacks, downloads and picture browsing, and of
// local record-file playback and network video-on-demand. Each kind counts
// in a range of its own, the kind's number in the top byte (as the format
// and upgrade handles do): the manager's device/channel map is keyed by the
// handle alone, and the display exports try a handle against the local-file
// and VOD sources before the map, so a handle of one kind never equals one of
// another kind. Never 0, never reused within a process run (16 million per
// kind).
#include <cstdint>

// Kinds beyond ORV_Net_OpType_e, for the handles that the map never holds.
constexpr uint32_t kNetHandleKindRecPlay = 7;
constexpr uint32_t kNetHandleKindVod = 8;

// kind: an ORV_Net_OpType_e or one of the kinds above.
uint32_t NetNewOpHandle(uint32_t kind);
// The kind in the handle's top byte.
constexpr uint32_t NetHandleKind(uint32_t handle) { return handle >> 24; }
