// Exported functions of network video-on-demand. Each is the exported-call
// frame: initialisation test (false or 0 without an error), then the
// video-on-demand receiver, which the first start makes and which lives
// until cleanup. A handle that is not open fails without an error of its
// own, as does a stop before the first start.
//
// A start waits for an RTSP server's answers (5 s at most each); none waits
// for the GUI thread.
#include <cstdint>

#include "ORV_Net_SDK.h"
#include "sdk/CNetSdkManage.h"

extern "C" {

ORV_NET_API ORV_Net_VodHandle_t ORV_Net_NetVodStart(HWND window, const char* url, bool bEncrypt) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return 0;
    auto receiver = manager->VodReceiver(true);
    return receiver ? receiver->NetVod(window, url, bEncrypt) : 0;
}

ORV_NET_API bool ORV_Net_NetVodStop(ORV_Net_VodHandle_t handle) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    auto receiver = manager->VodReceiver(false);
    return receiver && receiver->StopVod(handle);
}

}  // extern "C"
