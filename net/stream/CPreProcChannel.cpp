#include "stream/CPreProcChannel.h"

#include <cstdio>
#include <new>

#include "CCallbackWaits.h"
#include "CDebugLog.h"
#include "WaitBounds.h"
#include "core/NetLastError.h"
#include "stream/CDisplayUsers.h"
#include "stream/CGuiThreadPost.h"
#include "stream/FrameHeadCheck.h"
#include "stream/HandOffThread.h"
#include "stream/StreamHooks.h"

namespace {
constexpr int kThreadStopPolls = WaitBounds::kThreadStopPolls;

// One line per handle with everything its start made: the decoders at once,
// the outputs when the GUI thread has made them (0 for what was not made).
void LogCreated(ORV_Decoder_AudioHandle_t audioDec, ORV_Player_AudioHandle_t sound,
                ORV_Decoder_VideoHandle_t videoDec, ORV_Player_VideoHandle_t display) {
    g_DebugLog.Trace("[TIP]CreateHandle(AD=%d,AP=%d,VD=%d,VP=%d)\n", static_cast<int>(audioDec),
                     static_cast<int>(sound), static_cast<int>(videoDec), static_cast<int>(display));
}
}  // namespace

std::shared_ptr<CPreProcChannel> CPreProcChannel::Create(const PreProcConfig& config, const StreamMediaApi& api) {
    std::shared_ptr<CPreProcChannel> channel;
    try {
        channel = std::make_shared<CPreProcChannel>(config, api);
    } catch (const std::bad_alloc&) {
        SetLastError(NET_ERR_NO_MEMORY);
        return nullptr;
    }
    if (!channel->m_frames.IsAllocated()) {
        SetLastError(NET_ERR_NO_MEMORY);
        return nullptr;
    }
    if (!channel->Open()) {
        channel->Close();
        return nullptr;
    }
    return channel;
}

CPreProcChannel::CPreProcChannel(const PreProcConfig& config, const StreamMediaApi& api)
    : m_cfg(config), m_api(api), m_frames(config.dwRingSize), m_playQueue(api) {}

CPreProcChannel::~CPreProcChannel() { Close(); }

// Without a window nothing is decoded, so no decoder, output or thread is
// made: the frames only pass the checks, the recording and the callback.
bool CPreProcChannel::Open() {
    if (m_cfg.hWnd == nullptr) {
        LogCreated(0, 0, 0, 0);
        return true;
    }
    m_hAudioDec = m_api.createAudioDecoder();
    m_hVideoDec = m_api.createVideoDecoder();
    if (m_hAudioDec == 0 || m_hVideoDec == 0) {
        LogCreated(m_hAudioDec, 0, m_hVideoDec, 0);
        SetLastError(NET_ERR_LOAD_DECODER);
        return false;
    }
    m_bDecRun = true;
    if (!m_decThread.StartThread(&CPreProcChannel::DecThreadProc, this)) m_bDecRun = false;
    m_bPlayRun = true;
    if (!m_playThread.StartThread(&CPreProcChannel::PlayThreadProc, this)) m_bPlayRun = false;
    if (!m_bDecRun || !m_bPlayRun) {
        LogCreated(m_hAudioDec, 0, m_hVideoDec, 0);
        SetLastError(NET_ERR_NO_MEMORY);
        return false;
    }
    MakeOutputs();
    return true;
}

// The display belongs to the GUI thread, and the sound output is made there
// too: the GUI thread lives as long as the application, while a caller's
// thread may end at once and take the sound library's per-thread state
// with it. A start made on another thread posts the making and goes on:
// what is decoded before the outputs exist is handed back by the decode
// thread.
void CPreProcChannel::MakeOutputs() {
    const ORV_Decoder_AudioHandle_t audioDec = m_hAudioDec;
    const ORV_Decoder_VideoHandle_t videoDec = m_hVideoDec;
    if (CGuiThreadPost::OnGuiThread()) {
        AttachOutputs(m_cfg.hWnd, audioDec, videoDec);
        return;
    }
    std::weak_ptr<CPreProcChannel> weak = weak_from_this();
    const bool posted = CGuiThreadPost::PostForWindow(m_cfg.hWnd, [weak, audioDec, videoDec](HWND live) {
        if (auto channel = weak.lock())
            channel->AttachOutputs(live, audioDec, videoDec);
        else
            LogCreated(audioDec, 0, videoDec, 0);
    });
    if (posted) return;
    g_DebugLog.Trace("[WARN][%d]no GUI thread to make the display on: nothing is shown\n",
                     static_cast<int>(m_cfg.dwHandle));
    LogCreated(audioDec, 0, videoDec, 0);
}

void CPreProcChannel::AttachOutputs(HWND window, ORV_Decoder_AudioHandle_t audioDec,
                                    ORV_Decoder_VideoHandle_t videoDec) {
    {
        std::lock_guard<std::mutex> guard(m_outputLock);
        if (m_bOutputsClosed) {
            LogCreated(audioDec, 0, videoDec, 0);
            return;
        }
    }
    m_api.registerReleasePCM(&CPreProcChannel::ReleasePCMCB, nullptr);
    const ORV_Player_AudioHandle_t sound = m_api.createAudioPlay();
    ORV_Player_VideoHandle_t display = 0;
    if (window != nullptr) {
        m_api.registerReleaseYUV(&CPreProcChannel::ReleaseYUVCB, nullptr);
        display = CDisplayUsers::Instance().Share([this, window] { return m_api.createVideoDisplay(window); });
        if (display == 0) g_DebugLog.Trace("[ERROR][%d]no display for the window\n", static_cast<int>(m_cfg.dwHandle));
        if (display != 0 && m_cfg.bLive) MarkLive(display);
    } else {
        g_DebugLog.Trace("[WARN][%d]the window was destroyed before its display was made\n",
                         static_cast<int>(m_cfg.dwHandle));
    }
    LogCreated(audioDec, sound, videoDec, display);
    {
        std::lock_guard<std::mutex> guard(m_outputLock);
        if (!m_bOutputsClosed) {
            m_hAudioOut = sound;
            m_hDisplay = display;
            if (display != 0 && m_draw->DisplayFn() != nullptr)
                m_api.registerDrawFun(display, m_draw->DisplayFn(), m_draw->DisplayUser());
            return;
        }
    }
    // The stream was stopped while its outputs were being made.
    if (sound != 0) m_api.deleteAudioPlay(sound);
    if (CDisplayUsers::Instance().Remove(display)) {
        m_api.deleteVideoDisplay(display);
        CDisplayUsers::Instance().Deleted(display);
    }
}

// A live stream's display paces by a clock that follows the stream (bSync
// 2), so that a slow start or a stall is not carried for the stream's life.
void CPreProcChannel::MarkLive(ORV_Player_VideoHandle_t display) {
    ORV_Player_DebugConf_t conf{};
    if (!m_api.getDebugConf(display, &conf) || conf.bSync != 1) return;
    conf.bSync = ORV_PLAYER_SYNC_LIVE;
    m_api.setDebugConf(display, &conf);
}

bool CPreProcChannel::RegisterDrawFun(ORV_Player_DrawCB fn, void* user) {
    std::lock_guard<std::mutex> guard(m_outputLock);
    if (m_bOutputsClosed) return false;
    m_draw->Set(fn, user);
    // With the display still to be made, AttachOutputs hands it on.
    const ORV_Player_VideoHandle_t display = m_hDisplay.load();
    if (display != 0) m_api.registerDrawFun(display, m_draw->DisplayFn(), m_draw->DisplayUser());
    return true;
}

void CPreProcChannel::Close() {
    std::unique_ptr<IStreamRecorder> recorder;
    {
        auto step = LockStep();
        if (m_bClosed) return;
        m_bClosed = true;
        recorder = std::move(m_recorder);
    }
    recorder.reset();  // ended outside the lock; its writer completes the files
    ORV_Player_VideoHandle_t display = 0;
    ORV_Player_AudioHandle_t sound = 0;
    {
        std::lock_guard<std::mutex> guard(m_outputLock);
        m_bOutputsClosed = true;
        display = m_hDisplay.exchange(0);
        sound = m_hAudioOut.exchange(0);
        m_draw->End();
    }
    StopThreads();
    if (const auto h = m_hAudioDec.exchange(0)) m_api.deleteAudioDecoder(h);
    if (sound != 0) m_api.deleteAudioPlay(sound);
    if (const auto h = m_hVideoDec.exchange(0)) m_api.deleteVideoDecoder(h);
    ReleaseDisplay(display);
    m_decodeQueue.Clear();
    m_playQueue.Clear();
    if (ITsMuxer* muxer = StreamTsMuxer()) muxer->Forget(m_cfg.dwHandle);
}

void CPreProcChannel::StopThreads() {
    char warning[80];
    m_bDecRun = false;
    m_decodeQueue.Wake();
    std::snprintf(warning, sizeof(warning), "[WARN][%d]DecThread() return false\n", static_cast<int>(m_cfg.dwHandle));
    if (m_decThread.WaitForExit(kThreadStopPolls, warning))
        g_DebugLog.TraceLevel(3, "[TIP][%d]DecThread() return true\n", static_cast<int>(m_cfg.dwHandle));
    m_bPlayRun = false;
    m_playQueue.Wake();
    std::snprintf(warning, sizeof(warning), "[WARN][%d]PlayThread() return false\n", static_cast<int>(m_cfg.dwHandle));
    if (m_playThread.WaitForExit(kThreadStopPolls, warning))
        g_DebugLog.TraceLevel(3, "[TIP][%d]PlayThread() return true\n", static_cast<int>(m_cfg.dwHandle));
}

// The frames of one pass go to the decode thread together, with one
// wake-up: it is not woken for the first while the next is still being cut.
bool CPreProcChannel::TakeFrames() {
    bool any = false;
    for (;;) {
        std::lock_guard<std::recursive_mutex> step(m_stepLock);
        CMediaFrame frame;
        if (m_bClosed || !m_frames.GetFrame(&frame)) break;
        any = true;
        ++m_qwTaken;
        const uint64_t timeStamp = frame.Head().qwTimeStamp;
        FrameStep(std::move(frame));
        m_qwLastTimeStamp = timeStamp;
    }
    std::lock_guard<std::recursive_mutex> step(m_stepLock);
    // A callback may have stopped this very stream.
    if (m_bClosed || !m_bDecRun || !m_bPlayRun)
        m_toDecode.clear();
    else if (!m_toDecode.empty())
        m_qwDropped += m_decodeQueue.PushAll(m_toDecode);
    return any;
}

bool CPreProcChannel::AcceptFrameNumber(const QVMX_FrameHead_t& head, uint32_t kind) {
    if (!m_cfg.bLive) return true;
    const uint8_t expected = static_cast<uint8_t>(m_byLastFrameNo + 1);
    if (head.byFrameNo != expected) {
        // Everything after a gap, audio included, waits for the next key
        // frame, or for a frame that happens to carry the expected number.
        if (kind != NET_FRAME_I) return false;
        g_DebugLog.Trace("[TEST]\xCD\xA8\xB5\xC0[%d]\xD6\xA1\xBA\xC5\xB2\xBB\xC1\xAC\xD0\xF8, "
                         "\xB5\xC8\xB5\xBD" "I\xD6\xA1\n",
                         head.byChannel);
    }
    m_byLastFrameNo = head.byFrameNo;
    return true;
}

void CPreProcChannel::FrameStep(CMediaFrame&& frame) {
    const uint32_t kind = GetFrameKind(reinterpret_cast<const uint8_t*>(&frame.Head()));
    if (kind == 0 || !AcceptFrameNumber(frame.Head(), kind)) {
        ++m_qwDropped;
        return;
    }
    // The frame is muxed once, for the recording and the callback alike.
    const bool tsCallback = m_cfg.pfnData != nullptr && m_cfg.dwMode == NET_CBMODE_TS;
    const auto tsWant = m_recorder ? m_recorder->WantsTs(kind) : IStreamRecorder::TsWant::None;
    const uint8_t* ts = nullptr;
    size_t tsLen = 0;
    ITsMuxer* muxer = (tsCallback || tsWant != IStreamRecorder::TsWant::None) ? StreamTsMuxer() : nullptr;
    if (muxer != nullptr) {
        m_ts.clear();
        muxer->FrameToTs(m_cfg.dwHandle, kind == NET_FRAME_AUDIO ? 1 : 0, frame.Record(), frame.FrameLen(),
                         tsWant == IStreamRecorder::TsWant::PacketsWithTables, &m_ts);
        if (!m_ts.empty()) {
            ts = m_ts.data();
            tsLen = m_ts.size();
        }
    }
    if (m_recorder) m_recorder->OnFrame(frame, kind, ts, tsLen);
    CallDataCallback(frame, kind, ts, tsLen);
    if (m_cfg.hWnd == nullptr) return;
    // Sound that no output plays is not decoded: without a sound card a
    // stream's sound is a block beside every picture, which woke the decode
    // thread a second time per picture only to be handed back.
    if (kind == NET_FRAME_AUDIO && m_hAudioOut.load() == 0) return;
    m_toDecode.push_back(std::move(frame));
}

void CPreProcChannel::CallDataCallback(const CMediaFrame& frame, uint32_t kind, const uint8_t* ts, size_t tsLen) {
    if (m_cfg.pfnData == nullptr) return;
    CCallbackWaits::CInside inside(this);
    const uint32_t handle = m_cfg.dwHandle;
    switch (m_cfg.dwMode) {
        case NET_CBMODE_FRAME:
            m_cfg.pfnData(handle, kind, const_cast<ORV_Decoder_Frame_t*>(&frame.Record()), frame.FrameLen(),
                          m_cfg.pDataUser);
            break;
        case NET_CBMODE_PAYLOAD:
            m_cfg.pfnData(handle, kind, const_cast<uint8_t*>(frame.Payload()), frame.PayloadLen(), m_cfg.pDataUser);
            break;
        case NET_CBMODE_TS:
            m_cfg.pfnData(handle, kind, const_cast<uint8_t*>(ts), static_cast<uint32_t>(tsLen), m_cfg.pDataUser);
            break;
        default: break;
    }
}

// The display ends its thread, which may be inside the draw callback. A
// stop made from inside that callback cannot: the GUI thread, where the
// display was made, ends it once the callback has returned.
void CPreProcChannel::ReleaseDisplay(ORV_Player_VideoHandle_t display) {
    if (display == 0) return;
    CDisplayUsers& users = CDisplayUsers::Instance();
    if (!CCallbackWaits::Inside(m_draw.get())) {
        if (!users.Remove(display)) return;
        {
            CCallbackWaits::CWaiting waiting(m_draw.get());
            m_api.deleteVideoDisplay(display);
        }
        users.Deleted(display);
        return;
    }
    // Inside its draw callback the display cannot end its own thread: the
    // GUI thread lets it go, where a new stream of the window takes its
    // display too, so that the two never cross.
    const StreamMediaApi& api = m_api;
    const bool posted = CGuiThreadPost::PostForWindow(nullptr, [&api, display](HWND) {
        if (!CDisplayUsers::Instance().Remove(display)) return;
        api.deleteVideoDisplay(display);
        CDisplayUsers::Instance().Deleted(display);
    });
    if (!posted)
        g_DebugLog.Trace("[WARN][%d]stopped inside its draw callback with no GUI thread: the display is left to "
                         "the cleanup\n",
                         static_cast<int>(m_cfg.dwHandle));
}

std::unique_lock<std::recursive_mutex> CPreProcChannel::LockStep() {
    std::unique_lock<std::recursive_mutex> step(m_stepLock, std::try_to_lock);
    if (step.owns_lock()) return step;
    CCallbackWaits::CWaiting waiting(this);  // the data callback may hold it
    step.lock();
    return step;
}

std::unique_ptr<IStreamRecorder> CPreProcChannel::TakeRecorder() {
    auto step = LockStep();
    return std::move(m_recorder);
}

// The running recording is ended, and the next one made, outside the step
// lock: the frame steps of every stream of the source go on meanwhile. The
// running one is handed to its writer before the next begins; a start onto
// a file that writer still holds waits for it a bounded time or fails.
bool CPreProcChannel::StartSave(const char* path, ORV_Net_SaveFormat_e format, SaveFailedFn onFailure) {
    if (path == nullptr) return IllegalParam();
    if (IsClosed()) return FailWith(NET_ERR_NO_HANDLE);
    TakeRecorder().reset();
    auto recorder = MakeStreamRecorder(m_cfg.dwHandle, path, format, m_splitCount, std::move(onFailure));
    if (!recorder) return false;
    std::unique_ptr<IStreamRecorder> replaced;
    bool closed = false;
    {
        auto step = LockStep();
        closed = m_bClosed;
        replaced = std::move(closed ? recorder : m_recorder);  // else: a start that ran beside this one
        if (!closed) m_recorder = std::move(recorder);
    }
    replaced.reset();
    return !closed || FailWith(NET_ERR_NO_HANDLE);
}

// A recording that a write error ended, whose files could not be completed,
// that lost frames or that recorded none is reported here.
bool CPreProcChannel::StopSave() {
    if (IsClosed()) return FailWith(NET_ERR_NO_HANDLE);
    auto recorder = TakeRecorder();
    return !recorder || recorder->Finish() || FailWith(NET_ERR_FILE_OPEN);
}

std::unique_ptr<IStreamRecorder> CPreProcChannel::EndSave() {
    auto recorder = TakeRecorder();
    if (recorder) recorder->End();
    return recorder;
}

bool CPreProcChannel::IsClosed() {
    auto step = LockStep();
    return m_bClosed;
}

unsigned CPreProcChannel::DecThreadProc(void* context) {
    if (context == nullptr) return 0;
    auto* self = static_cast<CPreProcChannel*>(context);
    g_DebugLog.TraceLevel(3, "[TIP][%d]DecThread() entry\n", static_cast<int>(self->m_cfg.dwHandle));
    UseHandOffScheduling("DecThread");
    self->DecLoop();
    g_DebugLog.TraceLevel(3, "[TIP][%d]DecThread() exit\n", static_cast<int>(self->m_cfg.dwHandle));
    return 1;
}

// Decoding runs outside the queue's lock, so that the pre-processing thread
// never waits for a decode.
void CPreProcChannel::DecLoop() {
    while (m_bDecRun) {
        CMediaFrame frame;
        if (!m_decodeQueue.Pop(&frame, m_bDecRun)) continue;
        PlayItem item;
        if (frame.Head().byFrameType == QVMX_FRAME_AUDIO) {
            if (!m_api.audioDecode(m_hAudioDec, &frame.Record(), static_cast<int32_t>(frame.FrameLen()), &item.pcm)) {
                g_DebugLog.TraceLevel(3, "[TIP]AudioDecode fail\n");
                continue;
            }
            item.bAudio = true;
        } else if (!m_api.videoDecode(m_hVideoDec, &frame.Record(), static_cast<int32_t>(frame.FrameLen()), &item.yuv,
                                      false)) {
            g_DebugLog.TraceLevel(3, "[TIP]VideoDecode fail\n");
            continue;
        }
        // What has no output goes back at once rather than through the play
        // thread, which would only hand it back: a stream's sound, where
        // there is no sound card, is a block beside every picture.
        const bool output = item.bAudio ? m_hAudioOut.load() != 0 : m_hDisplay.load() != 0;
        if (output) {
            m_playQueue.Push(item);
            continue;
        }
        if (!item.bAudio) ++m_qwNotShown;
        m_playQueue.Release(item);
    }
}

unsigned CPreProcChannel::PlayThreadProc(void* context) {
    if (context == nullptr) return 0;
    auto* self = static_cast<CPreProcChannel*>(context);
    g_DebugLog.TraceLevel(3, "[TIP][%d]PlayThread() entry\n", static_cast<int>(self->m_cfg.dwHandle));
    UseHandOffScheduling("PlayThread");
    self->PlayLoop();
    g_DebugLog.TraceLevel(3, "[TIP][%d]PlayThread() exit\n", static_cast<int>(self->m_cfg.dwHandle));
    return 1;
}

// Only forwards, everything queued per wake: the player paces what it is
// given. What the player refuses, or what finds its output closed
// meanwhile, goes straight back to the decoder library.
void CPreProcChannel::PlayLoop() {
    std::deque<PlayItem> items;
    while (m_bPlayRun) {
        if (!m_playQueue.PopAll(&items, m_bPlayRun)) continue;
        for (PlayItem& item : items) {
            bool accepted = false;
            if (item.bAudio) {
                const ORV_Player_AudioHandle_t output = m_hAudioOut.load();
                accepted = output != 0 && m_api.audioPlay(output, &item.pcm);
            } else {
                const ORV_Player_VideoHandle_t display = m_hDisplay.load();
                accepted = display != 0 && m_api.videoDisplay(display, &item.yuv);
                if (!accepted) ++m_qwNotShown;
            }
            if (!accepted) m_playQueue.Release(item);
        }
        items.clear();
    }
}

void CPreProcChannel::ReleaseYUVCB(ORV_Decoder_YUVFrame_t* frame, void*) {
    if (frame != nullptr) RealMediaApi().releaseYUV(frame);
}

void CPreProcChannel::ReleasePCMCB(ORV_Decoder_PCMFrame_t* frame, void*) {
    if (frame != nullptr) RealMediaApi().releasePCM(frame);
}
