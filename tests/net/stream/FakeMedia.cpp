/*
 * Implements the fake decoder and player functions that FakeApi hands out as one StreamMediaApi
 * table, with all their state in the single FakeMedia returned by Fake. Each decode waits at the
 * gate, allocates a small buffer and counts it in pictures or sounds. The release functions free
 * that buffer and take the count back down. The display and play functions record the frame's time
 * stamp and release it at once. Create and delete calls move the live-object counts, so that
 * Balanced sees any object or buffer not handed back.
 */
#include "FakeMedia.h"

#include <cstdlib>
#include <cstring>

namespace streamtest {

namespace {

constexpr uint32_t kMagic = 0x5EED;
// Set by a thread's first decode and never cleared; ReleasePCM uses it to count sound blocks that
// come back on a decoding thread.
thread_local bool t_decodes = false;  // this thread has decoded

// Handles are offset by kind so they are never 0, which means failure: the first video decoder
// gets 101 and the first audio decoder 201.
ORV_Decoder_VideoHandle_t CreateVideoDecoder() {
    if (Fake().failDecoders) return 0;
    return static_cast<uint32_t>(++Fake().videoDecoders) + 100;
}
ORV_Decoder_AudioHandle_t CreateAudioDecoder() {
    if (Fake().failDecoders) return 0;
    return static_cast<uint32_t>(++Fake().audioDecoders) + 200;
}
// Returns false once deletes outnumber creates, and the count stays below zero, so Balanced fails
// as well.
bool DeleteVideoDecoder(ORV_Decoder_VideoHandle_t) { return --Fake().videoDecoders >= 0; }
bool DeleteAudioDecoder(ORV_Decoder_AudioHandle_t) { return --Fake().audioDecoders >= 0; }

// waitingInDecode lets a test see that a decode is held here; the predicate makes a spurious
// wakeup wait again.
void WaitGate() {
    FakeMedia& f = Fake();
    std::unique_lock<std::mutex> lock(f.gateLock);
    ++f.waitingInDecode;
    f.gateCv.wait(lock, [&] { return f.gateOpen; });
    --f.waitingInDecode;
}

bool VideoDecode(ORV_Decoder_VideoHandle_t, const ORV_Decoder_Frame_t* frame, int32_t len, ORV_Decoder_YUVFrame_t* out,
                 bool) {
    t_decodes = true;
    WaitGate();
    // The length must be the 44-byte header plus the payload: a payload of 100 needs len 144. A
    // rejected frame has still passed the gate.
    if (frame == nullptr || len != static_cast<int32_t>(44 + frame->stFrameHead.dwPayloadLen)) return false;
    if (Fake().onDecode) Fake().onDecode(*frame);
    *out = ORV_Decoder_YUVFrame_t{};
    out->iWidth = 2;
    out->iHeight = 2;
    // Counted in pictures until ReleaseYUV frees it.
    out->pY = static_cast<uint8_t*>(std::malloc(4));
    std::memcpy(out->pY, &kMagic, sizeof(uint16_t));
    out->i64TimeStamp = frame->stFrameHead.qwTimeStamp;
    ++Fake().pictures;
    ++Fake().decoded;
    return true;
}

bool AudioDecode(ORV_Decoder_AudioHandle_t, const ORV_Decoder_Frame_t* frame, int32_t, ORV_Decoder_PCMFrame_t* out) {
    t_decodes = true;
    WaitGate();
    if (Fake().onDecode) Fake().onDecode(*frame);
    *out = ORV_Decoder_PCMFrame_t{};
    out->iDataLen = 4;
    out->pData = static_cast<uint8_t*>(std::malloc(4));
    out->i64TimeStamp = frame->stFrameHead.qwTimeStamp;
    ++Fake().sounds;
    ++Fake().decoded;
    return true;
}

bool ReleaseYUV(ORV_Decoder_YUVFrame_t* p) {
    // A frame already released has a null pY, so a second release is counted as bad instead of
    // freeing twice.
    if (p == nullptr || p->pY == nullptr) {
        ++Fake().badReleases;
        return false;
    }
    std::free(p->pY);
    *p = ORV_Decoder_YUVFrame_t{};
    --Fake().pictures;
    return true;
}

bool ReleasePCM(ORV_Decoder_PCMFrame_t* p) {
    if (p == nullptr || p->pData == nullptr) {
        ++Fake().badReleases;
        return false;
    }
    std::free(p->pData);
    *p = ORV_Decoder_PCMFrame_t{};
    --Fake().sounds;
    if (t_decodes) ++Fake().soundsBackFromDecode;
    return true;
}

bool ThrowB(ORV_Decoder_VideoHandle_t, int32_t) { return true; }
ORV_Player_VideoHandle_t CreateDisplay(HWND window) {
    return window != nullptr ? static_cast<uint32_t>(++Fake().displays) + 300 : 0;
}
bool RegisterYUV(ORV_Player_ReleaseYUVCB, void*) { return true; }
ORV_Player_AudioHandle_t CreateAudioPlay() {
    return Fake().noSoundCard ? 0 : static_cast<uint32_t>(++Fake().audioOuts) + 400;
}
bool RegisterPCM(ORV_Player_ReleasePCMCB, void*) { return true; }
// The player takes the picture and, having shown it, hands it back.
bool VideoDisplay(ORV_Player_VideoHandle_t, ORV_Decoder_YUVFrame_t* p) {
    {
        // The stamp vectors are not atomic, so appends hold outputLock against a reader or another
        // output thread.
        std::lock_guard<std::mutex> guard(Fake().outputLock);
        Fake().shownStamps.push_back(p->i64TimeStamp);
    }
    ++Fake().shown;
    // Each shown picture is released here, so pictures counts only frames still inside the
    // pipeline.
    return ReleaseYUV(p);
}
bool AudioPlay(ORV_Player_AudioHandle_t, ORV_Decoder_PCMFrame_t* p) {
    {
        std::lock_guard<std::mutex> guard(Fake().outputLock);
        Fake().playedStamps.push_back(p->i64TimeStamp);
    }
    ++Fake().played;
    return ReleasePCM(p);
}
bool DeleteDisplay(ORV_Player_VideoHandle_t) { return --Fake().displays >= 0; }
bool DeleteAudioPlay(ORV_Player_AudioHandle_t) { return --Fake().audioOuts >= 0; }
bool RegisterDraw(ORV_Player_VideoHandle_t, ORV_Player_DrawCB, void*) { return true; }
bool Conf(ORV_Player_VideoHandle_t, ORV_Player_DebugConf_t*) { return true; }
bool Ctrl(ORV_Player_VideoHandle_t, int32_t, POINT*, POINT*) { return true; }
bool OnDisplay(ORV_Player_VideoHandle_t) { return true; }
bool Shot(ORV_Player_VideoHandle_t, const char*) { return true; }

// Several slots share one stub: both debug-config slots use Conf, and refreshPlay and isHaveVideo
// use OnDisplay, which always succeeds.
StreamMediaApi MakeFakeApi() {
    StreamMediaApi api{};
    api.createVideoDecoder = &CreateVideoDecoder;
    api.createAudioDecoder = &CreateAudioDecoder;
    api.deleteVideoDecoder = &DeleteVideoDecoder;
    api.deleteAudioDecoder = &DeleteAudioDecoder;
    api.videoDecode = &VideoDecode;
    api.audioDecode = &AudioDecode;
    api.releaseYUV = &ReleaseYUV;
    api.releasePCM = &ReleasePCM;
    api.throwBFrame = &ThrowB;
    api.createVideoDisplay = &CreateDisplay;
    api.registerReleaseYUV = &RegisterYUV;
    api.createAudioPlay = &CreateAudioPlay;
    api.registerReleasePCM = &RegisterPCM;
    api.videoDisplay = &VideoDisplay;
    api.audioPlay = &AudioPlay;
    api.deleteVideoDisplay = &DeleteDisplay;
    api.deleteAudioPlay = &DeleteAudioPlay;
    api.registerDrawFun = &RegisterDraw;
    api.getDebugConf = &Conf;
    api.setDebugConf = &Conf;
    api.videoCtrl = &Ctrl;
    api.refreshPlay = &OnDisplay;
    api.isHaveVideo = &OnDisplay;
    api.videoShotLast = &Shot;
    return api;
}

}  // namespace

// One instance shared by all tests, made on the first call.
FakeMedia& Fake() {
    static FakeMedia media;
    return media;
}

const StreamMediaApi& FakeApi() {
    static const StreamMediaApi api = MakeFakeApi();
    return api;
}

// Opens the gate first so that no decode stays blocked. The live-object counts are left as they
// are, so Balanced still shows what an earlier test failed to hand back.
void FakeMedia::Reset() {
    OpenGate();
    decoded = 0;
    shown = 0;
    played = 0;
    badReleases = 0;
    failDecoders = false;
    noSoundCard = false;
    soundsBackFromDecode = 0;
    onDecode = nullptr;
    std::lock_guard<std::mutex> guard(outputLock);
    shownStamps.clear();
    playedStamps.clear();
}

// No notify: waiters need waking only when the gate opens.
void FakeMedia::ShutGate() {
    std::lock_guard<std::mutex> guard(gateLock);
    gateOpen = false;
}

void FakeMedia::OpenGate() {
    {
        std::lock_guard<std::mutex> guard(gateLock);
        gateOpen = true;
    }
    // Notified after the lock is released, so the woken decodes can take it at once.
    gateCv.notify_all();
}

}  // namespace streamtest
