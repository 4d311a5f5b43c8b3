#pragma once
// The object behind an audio handle. Sound blocks wait in a bounded queue;
// the play thread writes each one to the sound output when the reference
// clock says it is due, and closes the output after a second without blocks.
//
// Threads: Push comes from the feeding thread; the play thread owns the
// output; blocks go back through the release callback on the play thread,
// or on the destroying thread for what is still queued.
#include <atomic>
#include <cstdint>

#include "CFrameQueue.h"
#include "CReferenceClock.h"
#include "CSoundCardPlay.h"
#include "CThread.h"
#include "ORV_Player_SDK.h"

class CAudioPlay {
public:
    CAudioPlay() = default;
    virtual ~CAudioPlay();
    CAudioPlay(const CAudioPlay&) = delete;
    CAudioPlay& operator=(const CAudioPlay&) = delete;

    // Takes a share of the audio subsystem, checks that a sound device opens
    // and starts the play thread; false when this machine has no audio
    // driver or no sound device. handle is used in log lines.
    bool Init(uint32_t handle);
    void SetReleaseFun(ORV_Player_ReleasePCMCB release, void* user) { m_queue.SetRelease(release, user); }

    // False when the thread already runs (its clock is re-anchored) or
    // cannot be made.
    bool StartAudioPlayThread();
    bool StopAudioPlayThread();

    // Converts the block's time stamp in place to its presentation time and
    // queues a copy; from a true result on the output owns its data.
    bool Push(ORV_Decoder_PCMFrame_t* block);

    CSoundCardPlay& SoundCard() { return m_sound; }
    // True on the play thread itself (inside a release callback).
    bool IsPlayThread() const { return m_thread.IsCallingThread(); }
    size_t QueuedCount() { return m_queue.Count(); }

    static constexpr uint64_t kIdleCloseMs = 1000;

private:
    static unsigned AudioPlayThreadProc(void* context);
    void AudioPlayThread();

    uint32_t m_dwHandle = 0;
    bool m_bSdl = false;           // holds a share of the audio subsystem
    CSoundCardPlay m_sound;        // play thread (see its header)
    std::atomic<bool> m_bRunning{false};
    CThread m_thread;
    CPcmFrameQueue m_queue{false};
    CReferenceClock m_clock;
};
