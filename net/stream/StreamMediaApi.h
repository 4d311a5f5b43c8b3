#pragma once
// The decoder and player calls of the stream pipeline, as one table. The
// pipeline reaches both libraries only through it, so that a build without
// them (the fuzz build) still links, and so that tests can watch or slow
// down what the pipeline hands over.
#include <cstdint>

#include "ORV_Net_SDK.h"

struct StreamMediaApi {
    ORV_Decoder_VideoHandle_t (*createVideoDecoder)();
    ORV_Decoder_AudioHandle_t (*createAudioDecoder)();
    bool (*deleteVideoDecoder)(ORV_Decoder_VideoHandle_t);
    bool (*deleteAudioDecoder)(ORV_Decoder_AudioHandle_t);
    bool (*videoDecode)(ORV_Decoder_VideoHandle_t, const ORV_Decoder_Frame_t*, int32_t, ORV_Decoder_YUVFrame_t*,
                        bool);
    bool (*audioDecode)(ORV_Decoder_AudioHandle_t, const ORV_Decoder_Frame_t*, int32_t, ORV_Decoder_PCMFrame_t*);
    bool (*releaseYUV)(ORV_Decoder_YUVFrame_t*);
    bool (*releasePCM)(ORV_Decoder_PCMFrame_t*);
    bool (*throwBFrame)(ORV_Decoder_VideoHandle_t, int32_t);

    ORV_Player_VideoHandle_t (*createVideoDisplay)(HWND);
    bool (*registerReleaseYUV)(ORV_Player_ReleaseYUVCB, void*);
    ORV_Player_AudioHandle_t (*createAudioPlay)();
    bool (*registerReleasePCM)(ORV_Player_ReleasePCMCB, void*);
    bool (*videoDisplay)(ORV_Player_VideoHandle_t, ORV_Decoder_YUVFrame_t*);
    bool (*audioPlay)(ORV_Player_AudioHandle_t, ORV_Decoder_PCMFrame_t*);
    bool (*deleteVideoDisplay)(ORV_Player_VideoHandle_t);
    bool (*deleteAudioPlay)(ORV_Player_AudioHandle_t);
    bool (*registerDrawFun)(ORV_Player_VideoHandle_t, ORV_Player_DrawCB, void*);
    bool (*getDebugConf)(ORV_Player_VideoHandle_t, ORV_Player_DebugConf_t*);
    bool (*setDebugConf)(ORV_Player_VideoHandle_t, ORV_Player_DebugConf_t*);
    bool (*videoCtrl)(ORV_Player_VideoHandle_t, int32_t, POINT*, POINT*);
    bool (*refreshPlay)(ORV_Player_VideoHandle_t);
    bool (*isHaveVideo)(ORV_Player_VideoHandle_t);
    bool (*videoShotLast)(ORV_Player_VideoHandle_t, const char*);
};

// The decoder and player libraries' exports (calls that fail, where this
// build has neither library).
const StreamMediaApi& RealMediaApi();
