#pragma once
// Where the local-recordings code joins the stream pipeline. This build has
// no recordings: a save start fails with NET_ERR_OPERATE, and the MPEG-TS
// form of the data callback receives no bytes (data null, length 0). The
// recordings code replaces both definitions (StreamHooks.cpp).
#include <cstdint>
#include <memory>

#include "ORV_Net_SDK.h"
#include "stream/IStreamRecorder.h"
#include "stream/ITsMuxer.h"

// A recording of handle into path, its first file created; null with the
// last error set when it cannot start.
std::unique_ptr<IStreamRecorder> MakeStreamRecorder(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format);
// The process's muxer, or null when there is none.
ITsMuxer* StreamTsMuxer();
