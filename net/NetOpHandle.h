#pragma once
// Operation handles (downloads, picture browsing, ...) share one id space,
// because the manager's device/channel map is keyed by the handle alone: a
// handle of one kind must never equal a handle of another kind or of
// another device. Ids start at 1 and are never reused within a process run.
#include <cstdint>

uint32_t NetNewOpHandle();
