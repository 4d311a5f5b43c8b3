/*
 * Passes the player library's display configuration on, either for one play handle's display or,
 * for handle 0, for the default of new displays. Each call first resolves the handle to its
 * display. An unknown handle fails with the error the resolver set. A player refusal becomes the
 * load-player error, and a build without the player fails that way on every call.
 */
#include "sdk/NetVideoDebugConf.h"

#include <cstring>

#include "sdk/CNetSdkManage.h"
#include "sdk/PlayHandleResolve.h"
#include "core/NetLastError.h"

namespace {

// The record a read starts from, so these are the values handed back when the library is built
// without the player.
ORV_Player_DebugConf_t PlayerDefaults() {
    ORV_Player_DebugConf_t conf{};
    conf.bSync = 1;
    conf.bShowVideo = 1;
    conf.bShowMotion = 0;
    conf.crMotion = 0x00FF00;
    conf.bShowCover = 0;
    conf.crCover = 0xFFFF00;
    conf.bShowInfo = 0;
    conf.crInfoText = 0xFF0000;
    conf.fZoomStep = 0.1f;
    conf.bKeepAspect = 1;
    conf.dwDelayFrames = 0;
    return conf;
}

// The player library keeps no error of its own: it refuses only when it is
// not initialised (or the display has gone meanwhile).
bool PlayerFailed() { return FailWith(NET_ERR_LOAD_PLAYER); }

}  // namespace

bool NetVideoDebugConfSet(CNetSdkManage& manager, uint32_t handle, const ORV_Player_DebugConf_t* conf) {
    if (conf == nullptr) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    ORV_Player_DebugConf_t copy;
    // The player is given this local copy, never the caller's record.
    std::memcpy(&copy, conf, sizeof(copy));
    ORV_Player_VideoHandle_t display = 0;
    if (handle != 0) {
        display = GetPlayDisplay(manager, handle);
        if (display == 0) return false;
    }
#ifdef ORV_NET_HAVE_PLAYER
    // A display of 0 here stands for the default of new displays, not a failed look-up.
    return ORV_Player_SetDebugConf(display, &copy) || PlayerFailed();
#else
    return PlayerFailed();
#endif
}

bool NetVideoDebugConfGet(CNetSdkManage& manager, uint32_t handle, ORV_Player_DebugConf_t* out) {
    ORV_Player_DebugConf_t conf = PlayerDefaults();
    ORV_Player_VideoHandle_t display = 0;
    if (handle != 0) {
        display = GetPlayDisplay(manager, handle);
        if (display == 0) return false;
    }
#ifdef ORV_NET_HAVE_PLAYER
    bool result = ORV_Player_GetDebugConf(display, &conf);
#else
    bool result = false;
#endif
    // Written even when the player refused, so the caller still gets a whole record.
    std::memcpy(out, &conf, sizeof(conf));
    return result || PlayerFailed();
}
