#pragma once
// The pipeline behind one play handle: its frame assembler, the checks and
// hand-offs of every frame (continuity, recording, data callback), and with
// a window its decoders, outputs and two threads: the decode thread and the
// play thread that hands the results to the player library.
//
// Threads:
// - the source's receive thread writes into the assembler (InputData);
// - the source's pre-processing thread runs TakeFrames, the frame step and
//   the data callback under m_stepLock;
// - DecThread and PlayThread (one each, started by Create, stopped by Close);
// - the GUI thread makes the display and the sound output (AttachOutputs),
//   posted there without waiting when the start came from another thread;
// - any thread may call the look-ups and Close. After Close returns no
//   callback of this handle runs any more and nothing of it is left.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "CThread.h"
#include "ORV_Net_SDK.h"
#include "stream/CDecodeQueue.h"
#include "stream/CDrawCallback.h"
#include "stream/CFrameBuffer.h"
#include "stream/CPlayQueue.h"
#include "stream/IStreamRecorder.h"
#include "stream/StreamMediaApi.h"

struct PreProcConfig {
    uint32_t dwHandle = 0;
    HWND hWnd = nullptr;       // null: nothing is decoded or shown
    bool bLive = false;        // a live view: frame numbers are checked
    uint32_t dwMode = NET_CBMODE_FRAME;  // ORV_Net_DataCBMode_e
    ORV_Net_RealDataCB pfnData = nullptr;
    void* pDataUser = nullptr;
    uint32_t dwRingSize = CFrameBuffer::kDefaultCapacity;
};

class CPreProcChannel : public std::enable_shared_from_this<CPreProcChannel> {
public:
    // A new channel; null with the last error set when its assembler (175)
    // or, with a window, its decoders (165) or threads (175) cannot be had.
    static std::shared_ptr<CPreProcChannel> Create(const PreProcConfig& config, const StreamMediaApi& api);
    CPreProcChannel(const PreProcConfig& config, const StreamMediaApi& api);
    ~CPreProcChannel();
    CPreProcChannel(const CPreProcChannel&) = delete;
    CPreProcChannel& operator=(const CPreProcChannel&) = delete;

    // Ends the channel: recording, threads, decoders and outputs. Bounded;
    // a second call does nothing.
    void Close();

    bool InputData(const uint8_t* data, uint32_t len) { return m_frames.InputData(data, len); }
    // Whether TakeFrames has something to do (CFrameBuffer::HasWork): the
    // source wakes the pre-processing thread only then.
    bool HasWork() { return m_frames.HasWork(); }
    // The source has ended: the last whole frame goes on even without the
    // next header behind it. The source wakes the pre-processing thread.
    void InputEnded() { m_frames.InputEnded(); }
    // Pre-processing thread: every complete frame through the frame step.
    // True when any frame was taken.
    bool TakeFrames();

    uint32_t Handle() const { return m_cfg.dwHandle; }
    // qwTimeStamp of the last frame taken, 0 before the first.
    uint64_t LastTimeStamp() const { return m_qwLastTimeStamp.load(); }
    ORV_Player_VideoHandle_t VideoDisplay() const { return m_hDisplay.load(); }
    ORV_Decoder_VideoHandle_t VideoDecoder() const { return m_hVideoDec.load(); }
    bool RegisterDrawFun(ORV_Player_DrawCB fn, void* user);
    // onFailure (may be empty): told, on the recording's own thread, when a
    // write error ends the recording.
    bool StartSave(const char* path, ORV_Net_SaveFormat_e format, SaveFailedFn onFailure = {});
    // False with 174 when the recording failed (a write error ended it, its
    // files could not be completed, frames were lost on the way to the disk
    // or no whole frame was recorded), with 162 once the channel is closed.
    // Returns within about a second whatever the disk does; the recording's
    // writer then completes the files on its own.
    bool StopSave();
    // Ends the running recording without waiting or reporting, and hands it
    // to the caller, whose later Finish reports it; null when none runs.
    std::unique_ptr<IStreamRecorder> EndSave();

    // Counters for tests and benchmarks.
    uint64_t DecodeSkips() { return m_decodeQueue.Skips(); }
    uint64_t FramesTaken() const { return m_qwTaken.load(); }
    uint64_t FramesDropped() const { return m_qwDropped.load(); }
    // Frames whose bytes an overflowing ring discarded while they were cut.
    uint64_t FramesOverwritten() const { return m_frames.DroppedOverwritten(); }
    // Pictures handed back undisplayed: no display yet, or the player
    // refused them.
    uint64_t PicturesNotShown() const { return m_qwNotShown.load(); }

private:
    bool Open();
    void MakeOutputs();
    // GUI thread: makes the sound output and the window's display (none
    // when the window is null: it is gone). The decoders are named only in
    // the log line of the handle.
    void AttachOutputs(HWND window, ORV_Decoder_AudioHandle_t audioDec, ORV_Decoder_VideoHandle_t videoDec);
    void MarkLive(ORV_Player_VideoHandle_t display);
    void FrameStep(CMediaFrame&& frame);
    bool AcceptFrameNumber(const QVMX_FrameHead_t& head, uint32_t kind);
    void CallDataCallback(const CMediaFrame& frame, uint32_t kind, const uint8_t* ts, size_t tsLen);
    // The stream no longer shows in display; the last stream in it deletes it.
    void ReleaseDisplay(ORV_Player_VideoHandle_t display);
    // The step lock, taken by a thread other than the pre-processing one: a
    // wait for it is a wait for the data callback (CCallbackWaits).
    std::unique_lock<std::recursive_mutex> LockStep();
    void StopThreads();
    bool IsClosed();
    // The running recording, taken out of the frame step.
    std::unique_ptr<IStreamRecorder> TakeRecorder();

    static unsigned DecThreadProc(void* context);
    void DecLoop();
    static unsigned PlayThreadProc(void* context);
    void PlayLoop();
    static void ReleaseYUVCB(ORV_Decoder_YUVFrame_t* frame, void* user);
    static void ReleasePCMCB(ORV_Decoder_PCMFrame_t* frame, void* user);

    // Fixed at construction.
    const PreProcConfig m_cfg;
    const StreamMediaApi& m_api;

    CFrameBuffer m_frames;  // its own lock; written by the receive thread

    // Guarded by m_stepLock (recursive: a data callback that stops its own
    // stream closes the channel from inside the frame step).
    std::recursive_mutex m_stepLock;
    bool m_bClosed = false;
    uint8_t m_byLastFrameNo = 0;
    std::unique_ptr<IStreamRecorder> m_recorder;
    // Split files of this handle's recordings, counted on across them.
    const SplitCounter m_splitCount = std::make_shared<std::atomic<uint32_t>>(0);
    std::vector<uint8_t> m_ts;  // the current frame as MPEG-TS bytes
    std::vector<CMediaFrame> m_toDecode;  // this pass's frames for the decode thread

    // Set by Open before the threads start, cleared by Close after they
    // have ended; read by look-ups on any thread.
    std::atomic<ORV_Decoder_VideoHandle_t> m_hVideoDec{0};
    std::atomic<ORV_Decoder_AudioHandle_t> m_hAudioDec{0};

    // The outputs and the draw callback given to the display: m_outputLock
    // guards their setting, the callback pair and m_bOutputsClosed; the
    // play thread reads the two handles without it.
    std::mutex m_outputLock;
    std::atomic<ORV_Player_VideoHandle_t> m_hDisplay{0};
    std::atomic<ORV_Player_AudioHandle_t> m_hAudioOut{0};
    bool m_bOutputsClosed = false;
    // The caller's draw callback (its calls are inside of m_draw; the data
    // callback's are inside of the channel itself).
    const std::shared_ptr<CDrawCallback> m_draw = CDrawCallback::Create();

    std::atomic<uint64_t> m_qwLastTimeStamp{0};
    std::atomic<uint64_t> m_qwTaken{0};
    std::atomic<uint64_t> m_qwDropped{0};
    std::atomic<uint64_t> m_qwNotShown{0};

    CDecodeQueue m_decodeQueue;
    CPlayQueue m_playQueue;
    std::atomic<bool> m_bDecRun{false};
    std::atomic<bool> m_bPlayRun{false};
    CThread m_decThread;
    CThread m_playThread;
};
