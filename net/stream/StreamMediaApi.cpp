/*
 * Builds the process's one table of decoder and player calls. Each entry points at the library
 * export when ORV_NET_HAVE_DECODER or ORV_NET_HAVE_PLAYER is defined, and otherwise at a local
 * stub that returns false or a zero handle. The two libraries are chosen apart, so a table may
 * hold real decoder calls beside player stubs. RealMediaApi fills the table on its first call and
 * hands the same reference to every caller after that.
 */
#include "stream/StreamMediaApi.h"

namespace {

#ifndef ORV_NET_HAVE_DECODER
// Without the library, a create yields a zero handle and every other stub returns false.
ORV_Decoder_VideoHandle_t NoVideoDecoder() { return 0; }
ORV_Decoder_AudioHandle_t NoAudioDecoder() { return 0; }
bool NoDelete(uint32_t) { return false; }
bool NoVideoDecode(ORV_Decoder_VideoHandle_t, const ORV_Decoder_Frame_t*, int32_t, ORV_Decoder_YUVFrame_t*, bool) {
    return false;
}
bool NoAudioDecode(ORV_Decoder_AudioHandle_t, const ORV_Decoder_Frame_t*, int32_t, ORV_Decoder_PCMFrame_t*) {
    return false;
}
bool NoReleaseYUV(ORV_Decoder_YUVFrame_t*) { return false; }
bool NoReleasePCM(ORV_Decoder_PCMFrame_t*) { return false; }
bool NoThrowB(ORV_Decoder_VideoHandle_t, int32_t) { return false; }
#endif

#ifndef ORV_NET_HAVE_PLAYER
ORV_Player_VideoHandle_t NoDisplay(HWND) { return 0; }
ORV_Player_AudioHandle_t NoAudioPlay() { return 0; }
bool NoRegisterYUV(ORV_Player_ReleaseYUVCB, void*) { return false; }
bool NoRegisterPCM(ORV_Player_ReleasePCMCB, void*) { return false; }
bool NoShow(uint32_t, ORV_Decoder_YUVFrame_t*) { return false; }
bool NoPlay(uint32_t, ORV_Decoder_PCMFrame_t*) { return false; }
// This one stub fills both deleteVideoDisplay and deleteAudioPlay, as NoConf fills both conf
// entries and NoHandleCall fills refreshPlay and isHaveVideo. Assigning them requires the player
// handle types to be uint32_t itself.
bool NoDeleteOutput(uint32_t) { return false; }
bool NoDraw(uint32_t, ORV_Player_DrawCB, void*) { return false; }
bool NoConf(uint32_t, ORV_Player_DebugConf_t*) { return false; }
bool NoCtrl(uint32_t, int32_t, POINT*, POINT*) { return false; }
bool NoHandleCall(uint32_t) { return false; }
bool NoShot(uint32_t, const char*) { return false; }
#endif

StreamMediaApi MakeApi() {
    // Zero-initialized first. Both branches of each #ifdef below then set every field of their
    // library, so no entry stays null.
    StreamMediaApi api{};
#ifdef ORV_NET_HAVE_DECODER
    api.createVideoDecoder = &ORV_Decoder_CreateVideoDecoder;
    api.createAudioDecoder = &ORV_Decoder_CreateAudioDecoder;
    api.deleteVideoDecoder = &ORV_Decoder_DeleteVideoDecoder;
    api.deleteAudioDecoder = &ORV_Decoder_DeleteAudioDecoder;
    api.videoDecode = &ORV_Decoder_VideoDecode;
    api.audioDecode = &ORV_Decoder_AudioDecode;
    api.releaseYUV = &ORV_Decoder_ReleaseYUVFrame;
    api.releasePCM = &ORV_Decoder_ReleasePCMFrame;
    api.throwBFrame = &ORV_Decoder_ThrowBFrame;
#else
    api.createVideoDecoder = &NoVideoDecoder;
    api.createAudioDecoder = &NoAudioDecoder;
    api.deleteVideoDecoder = &NoDelete;
    api.deleteAudioDecoder = &NoDelete;
    api.videoDecode = &NoVideoDecode;
    api.audioDecode = &NoAudioDecode;
    api.releaseYUV = &NoReleaseYUV;
    api.releasePCM = &NoReleasePCM;
    api.throwBFrame = &NoThrowB;
#endif
#ifdef ORV_NET_HAVE_PLAYER
    api.createVideoDisplay = &ORV_Player_CreateVideoDisplay;
    api.registerReleaseYUV = &ORV_Player_RigisterReleaseYUVFun;
    api.createAudioPlay = &ORV_Player_CreateAudioPlay;
    api.registerReleasePCM = &ORV_Player_RigisterReleasePCMFun;
    api.videoDisplay = &ORV_Player_VideoDisplay;
    api.audioPlay = &ORV_Player_AudioPlay;
    api.deleteVideoDisplay = &ORV_Player_DeleteVideoDisplay;
    api.deleteAudioPlay = &ORV_Player_DeleteAudioPlay;
    api.registerDrawFun = &ORV_Player_RigisterDrawFun;
    api.getDebugConf = &ORV_Player_GetDebugConf;
    api.setDebugConf = &ORV_Player_SetDebugConf;
    api.videoCtrl = &ORV_Player_VideoCtrl;
    api.refreshPlay = &ORV_Player_RefreshPlay;
    api.isHaveVideo = &ORV_Player_IsHaveVideo;
    api.videoShotLast = &ORV_Player_VideoShotLast;
#else
    api.createVideoDisplay = &NoDisplay;
    api.registerReleaseYUV = &NoRegisterYUV;
    api.createAudioPlay = &NoAudioPlay;
    api.registerReleasePCM = &NoRegisterPCM;
    api.videoDisplay = &NoShow;
    api.audioPlay = &NoPlay;
    api.deleteVideoDisplay = &NoDeleteOutput;
    api.deleteAudioPlay = &NoDeleteOutput;
    api.registerDrawFun = &NoDraw;
    api.getDebugConf = &NoConf;
    api.setDebugConf = &NoConf;
    api.videoCtrl = &NoCtrl;
    api.refreshPlay = &NoHandleCall;
    api.isHaveVideo = &NoHandleCall;
    api.videoShotLast = &NoShot;
#endif
    return api;
}

}  // namespace

const StreamMediaApi& RealMediaApi() {
    // A function-local static, so the table is built once, even when the first calls come from
    // several threads at once (C++11 static initialization), and the reference stays valid for
    // CStreamRecv's default argument.
    static const StreamMediaApi api = MakeApi();
    return api;
}
