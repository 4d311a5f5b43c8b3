/*
 * Recording hooks that offer nothing: each recorder request is logged and fails with
 * NET_ERR_OPERATE as the last error, and the muxer is null.
 */
#include "stream/StreamHooks.h"

#include "CDebugLog.h"
#include "core/NetLastError.h"

std::unique_ptr<IStreamRecorder> MakeStreamRecorder(uint32_t handle, const char*, ORV_Net_SaveFormat_e) {
    g_DebugLog.Trace("[WARN][%d]local recording is not available in this build\n", static_cast<int>(handle));
    SetLastError(NET_ERR_OPERATE);
    return nullptr;
}

ITsMuxer* StreamTsMuxer() { return nullptr; }
