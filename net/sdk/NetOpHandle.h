#pragma once
// Handles of downloads and picture browsing. Each kind counts in a range of
// its own, the kind's number in the top byte (as the format and upgrade
// handles do), because the manager's device/channel map is keyed by the
// handle alone: a handle of one kind never equals one of another kind.
// Never 0, never reused within a process run (16 million per kind).
#include <cstdint>

uint32_t NetNewOpHandle(uint32_t opType);
