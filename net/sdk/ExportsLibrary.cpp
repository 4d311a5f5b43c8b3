// Exported functions of the library as a whole. Each is the exported-call
// frame: out-pointer check (163, also before initialisation), then the
// initialisation test (false without an error), then the manager's work.
#include "CDebugLog.h"
#include "sdk/CNetSdkManage.h"
#include "core/NetLastError.h"
#include "ORV_Net_SDK.h"

extern "C" {

ORV_NET_API bool ORV_Net_Init(const char* decoderLibPath, const char* playerLibPath) {
    // The first call creates the manager; each call counts one user of it. The two paths go to the
    // decoder manager unchanged.
    return CNetSdkManage::Init(decoderLibPath, playerLibPath);
}

// Each successful Init is balanced by one Cleanup.
ORV_NET_API bool ORV_Net_Cleanup(void) { return CNetSdkManage::Cleanup(); }

ORV_NET_API bool ORV_Net_ConnectTimeSet(uint32_t connectMs, uint32_t recvMs) {
    // Returns false with no new error when the library is not initialised.
    auto manager = CNetSdkManage::Get();
    return manager && manager->SetConnectTime(connectMs, recvMs);
}

ORV_NET_API bool ORV_Net_RegisterDevNotifyCB(ORV_Net_DevNotifyCB fn, void* user) {
    auto manager = CNetSdkManage::Get();
    return manager && manager->RegisterDevNotifyCB(fn, user);
}

// Needs no initialisation: the result is a constant.
ORV_NET_API uint32_t ORV_Net_SDKVersionGet(void) { return ORV_NET_SDK_VERSION; }

ORV_NET_API uint32_t ORV_Net_SDKBuildVersionGet(void) { return ORV_NET_SDK_BUILD_VERSION; }

ORV_NET_API bool ORV_Net_SDKStatusGet(ORV_Net_SDKStatus_t* out) {
    if (out == nullptr) return IllegalParam();
    auto manager = CNetSdkManage::Get();
    return manager && manager->GetSDKStatus(out);
}

ORV_NET_API bool ORV_Net_HandleInfoGet(ORV_Net_OpHandle_t handle, uint32_t* type, uint32_t* loginHandle,
                                       uint8_t* channel) {
    // All three out-pointers are tested before the initialisation test.
    if (type == nullptr || loginHandle == nullptr || channel == nullptr) return IllegalParam();
    auto manager = CNetSdkManage::Get();
    // The map keeps the entries of handles the library ended until the caller stops them, so those
    // handles still report their owner here.
    return manager && manager->GetDevChanMap(handle, type, loginHandle, channel);
}

ORV_NET_API bool ORV_Net_DebugLogToFile(bool on, const char* path) {
    // g_DebugLog is process-wide, yet changing its mode still requires an initialised library.
    if (!CNetSdkManage::Get()) return false;
    if (on) {
        g_DebugLog.SetFileName(path);
        // The mode is a bit set: OR adds file output and keeps the other modes, and the masked AND
        // below clears only the file bit.
        g_DebugLog.SetMode(g_DebugLog.GetMode() | LOGMODE_FILE);
    } else {
        g_DebugLog.SetMode(g_DebugLog.GetMode() & ~static_cast<uint32_t>(LOGMODE_FILE));
    }
    return true;
}

ORV_NET_API uint32_t ORV_Net_LastErrorGet(void) {
    // Before initialisation this reports the uninitialised code instead of the thread's last
    // error.
    if (!NetIsInitialised()) return NET_ERR_UNINIT;
    return GetLastError();
}

ORV_NET_API const char* ORV_Net_ErrorMsgGet(const uint32_t* code, int32_t language) {
    if (!NetIsInitialised()) return NetUninitialisedText(language);
    // A null code asks for the text of the last error.
    return NetErrorText(code != nullptr ? *code : GetLastError(), language);
}

}  // extern "C"
