// The exported functions of libORV_Player_SDK.so.
#include "ORV_Player_SDK.h"

#include "CDebugLog.h"
#include "CPlayerSdkManage.h"
#include "CYuvRgbTable.h"

#if defined(ORV_HAVE_ZYKSEH)
#include "ZYKSEH.h"
#endif

// C linkage keeps the names unmangled, and default visibility exports them even when the rest of
// the library is built with hidden symbols.
#define ORV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
using Manage = std::shared_ptr<CPlayerSdkManage>;
}

// When ORV_HAVE_ZYKSEH is defined, ZYKSEH_Enable runs before the manager is initialised; the
// result comes from Init alone.
ORV_EXPORT bool ORV_Player_InitProtocol(void) {
#if defined(ORV_HAVE_ZYKSEH)
    ZYKSEH_Enable();
#endif
    return CPlayerSdkManage::Init();
}

ORV_EXPORT void ORV_Player_FreeProtocol(void) { CPlayerSdkManage::Free(); }

ORV_EXPORT uint32_t ORV_Player_GetSDKVersion(void) { return ORV_PLAYER_SDK_VERSION; }

ORV_EXPORT uint32_t ORV_Player_GetSDKBuildVersion(void) { return ORV_PLAYER_SDK_BUILD_VERSION; }

ORV_EXPORT ORV_Player_VideoHandle_t ORV_Player_CreateVideoDisplay(HWND hWnd) {
    // Every export starts by copying the manager's shared_ptr, which keeps the manager alive for
    // the whole call. When Instance yields null, the call does nothing and returns 0 or false.
    Manage m = CPlayerSdkManage::Instance();
    return m ? m->CreateVideoDisplay(hWnd) : 0;
}

ORV_EXPORT bool ORV_Player_RigisterReleaseYUVFun(ORV_Player_ReleaseYUVCB pfn, void* pUser) {
    Manage m = CPlayerSdkManage::Instance();
    return m && m->RegisterReleaseYUV(pfn, pUser);
}

ORV_EXPORT ORV_Player_AudioHandle_t ORV_Player_CreateAudioPlay(void) {
    Manage m = CPlayerSdkManage::Instance();
    return m ? m->CreateAudioPlay() : 0;
}

ORV_EXPORT bool ORV_Player_RigisterReleasePCMFun(ORV_Player_ReleasePCMCB pfn, void* pUser) {
    Manage m = CPlayerSdkManage::Instance();
    return m && m->RegisterReleasePCM(pfn, pUser);
}

// An unknown or deleted handle gives false. Push rewrites the picture's time stamp in place, and
// only a true result hands the planes over to the display.
ORV_EXPORT bool ORV_Player_VideoDisplay(ORV_Player_VideoHandle_t hVideo, ORV_Decoder_YUVFrame_t* pYUV) {
    Manage m = CPlayerSdkManage::Instance();
    auto display = m ? m->FindDisplay(hVideo) : nullptr;
    return display && display->Push(pYUV);
}

ORV_EXPORT bool ORV_Player_VideoShotLast(ORV_Player_VideoHandle_t hVideo, const char* pszPath) {
    Manage m = CPlayerSdkManage::Instance();
    // The returned shared_ptr keeps the display alive through the snapshot, even if another thread
    // deletes the handle meanwhile.
    auto display = m ? m->FindDisplay(hVideo) : nullptr;
    return display && display->ShotLast(pszPath);
}

ORV_EXPORT bool ORV_Player_RefreshPlay(ORV_Player_VideoHandle_t hVideo) {
    Manage m = CPlayerSdkManage::Instance();
    auto display = m ? m->FindDisplay(hVideo) : nullptr;
    // The refresh runs on the caller's thread under the display's render lock, so it never
    // overlaps a render on the display thread.
    return display && display->Refresh();
}

// No display is involved, yet the library must still be initialised. A null path is logged as
// empty text, and SaveYuvToBmp then refuses it; the picture is only read.
ORV_EXPORT bool ORV_Player_VideoShot(ORV_Decoder_YUVFrame_t* pYUV, const char* pszPath) {
    Manage m = CPlayerSdkManage::Instance();
    if (!m) return false;
    g_DebugLog.Trace("[TIP]Shot:%s\n", pszPath != nullptr ? pszPath : "");
    return SaveYuvToBmp(CYuvRgbTable::Get(), pYUV, pszPath);
}

ORV_EXPORT bool ORV_Player_RigisterDrawFun(ORV_Player_VideoHandle_t hVideo, ORV_Player_DrawCB pfn, void* pUser) {
    Manage m = CPlayerSdkManage::Instance();
    auto display = m ? m->FindDisplay(hVideo) : nullptr;
    if (!display) return false;
    // The display stores the callback and calls it on its display thread as the last step of
    // composing each picture.
    display->SetDrawFun(pfn, pUser);
    return true;
}

ORV_EXPORT bool ORV_Player_VideoCtrl(ORV_Player_VideoHandle_t hVideo, int32_t iType, POINT* pFrom, POINT* pTo) {
    Manage m = CPlayerSdkManage::Instance();
    auto display = m ? m->FindDisplay(hVideo) : nullptr;
    // The zoom action iType and both points go to the display unchanged; an unknown handle gives
    // false.
    return display && display->VideoCtrl(iType, pFrom, pTo);
}

ORV_EXPORT bool ORV_Player_IsHaveVideo(ORV_Player_VideoHandle_t hVideo) {
    Manage m = CPlayerSdkManage::Instance();
    auto display = m ? m->FindDisplay(hVideo) : nullptr;
    return display && display->IsHaveVideo();
}

ORV_EXPORT bool ORV_Player_SetMotionDConf(ORV_Player_VideoHandle_t hVideo, ORV_Player_DConf_t* pConf) {
    Manage m = CPlayerSdkManage::Instance();
    auto display = m ? m->FindDisplay(hVideo) : nullptr;
    if (!display) return false;
    display->SetMotionDConf(pConf);
    return true;
}

ORV_EXPORT bool ORV_Player_SetCoverDConf(ORV_Player_VideoHandle_t hVideo, ORV_Player_DConf_t* pConf) {
    Manage m = CPlayerSdkManage::Instance();
    auto display = m ? m->FindDisplay(hVideo) : nullptr;
    if (!display) return false;
    display->SetCoverDConf(pConf);
    return true;
}

ORV_EXPORT bool ORV_Player_SetDebugConf(ORV_Player_VideoHandle_t hVideo, ORV_Player_DebugConf_t* pConf) {
    Manage m = CPlayerSdkManage::Instance();
    return m && m->SetDebugConf(hVideo, pConf);
}

ORV_EXPORT bool ORV_Player_GetDebugConf(ORV_Player_VideoHandle_t hVideo, ORV_Player_DebugConf_t* pConf) {
    Manage m = CPlayerSdkManage::Instance();
    return m && m->GetDebugConf(hVideo, pConf);
}

// Audio follows the video pattern: a handle lookup, then Push, with false for an unknown handle.
ORV_EXPORT bool ORV_Player_AudioPlay(ORV_Player_AudioHandle_t hAudio, ORV_Decoder_PCMFrame_t* pPCM) {
    Manage m = CPlayerSdkManage::Instance();
    auto output = m ? m->FindAudio(hAudio) : nullptr;
    return output && output->Push(pPCM);
}

ORV_EXPORT bool ORV_Player_SetVolume(ORV_Player_AudioHandle_t, int32_t) { return false; }

ORV_EXPORT int32_t ORV_Player_GetVolume(ORV_Player_AudioHandle_t) { return 0; }

ORV_EXPORT bool ORV_Player_PlaySound(ORV_Player_AudioHandle_t hAudio) {
    Manage m = CPlayerSdkManage::Instance();
    auto output = m ? m->FindAudio(hAudio) : nullptr;
    return output && output->StartAudioPlayThread();
}

ORV_EXPORT bool ORV_Player_StopSound(ORV_Player_AudioHandle_t hAudio) {
    Manage m = CPlayerSdkManage::Instance();
    auto output = m ? m->FindAudio(hAudio) : nullptr;
    return output && output->StopAudioPlayThread();
}

ORV_EXPORT bool ORV_Player_DeleteVideoDisplay(ORV_Player_VideoHandle_t hVideo) {
    Manage m = CPlayerSdkManage::Instance();
    return m && m->DeleteVideoDisplay(hVideo);
}

ORV_EXPORT bool ORV_Player_DeleteAudioPlay(ORV_Player_AudioHandle_t hAudio) {
    Manage m = CPlayerSdkManage::Instance();
    return m && m->DeleteAudioPlay(hAudio);
}

ORV_EXPORT uint32_t ORV_Player_GetVideoDisplayCount(void) {
    Manage m = CPlayerSdkManage::Instance();
    // Reports 0 while the library is not initialised, the same as when no displays exist.
    return m ? m->GetVideoDisplayCount() : 0;
}

ORV_EXPORT uint32_t ORV_Player_GetAudioPlayCount(void) {
    Manage m = CPlayerSdkManage::Instance();
    return m ? m->GetAudioPlayCount() : 0;
}

// Capture is process-wide and takes no handle; the callback and its user pointer go straight to
// the manager.
ORV_EXPORT bool ORV_Player_StartAudioCapture(ORV_Player_CaptureCB pfn, void* pUser) {
    Manage m = CPlayerSdkManage::Instance();
    return m && m->StartAudioCapture(pfn, pUser);
}

ORV_EXPORT bool ORV_Player_StopAudioCapture(void) {
    Manage m = CPlayerSdkManage::Instance();
    return m && m->StopAudioCapture();
}
