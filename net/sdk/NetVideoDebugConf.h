#pragma once
// The player library's display configuration as the network library hands
// it on: for handle 0 the default of new displays (setting it applies it to
// every display), otherwise the display of a play handle.
#include <cstdint>

#include "ORV_Net_SDK.h"

class CNetSdkManage;

static_assert(sizeof(ORV_Player_DebugConf_t) == 26);

// Both copy the 26-byte record; the player's result is the result. An
// unknown play handle sets 162.
bool NetVideoDebugConfSet(CNetSdkManage& manager, uint32_t handle, const ORV_Player_DebugConf_t* conf);
// A read starts from the player's defaults and writes the record to out
// whatever the player answers, unless the handle has no display.
bool NetVideoDebugConfGet(CNetSdkManage& manager, uint32_t handle, ORV_Player_DebugConf_t* out);
