#pragma once
// The sound output of one CAudioPlay: an SDL audio device opened for the
// format of the blocks, fed through SDL's queue so that a few chunks are
// always waiting ahead of the card, reopened when the format changes and
// closed when the stream falls silent.
//
// Order of calls: CheckDevice once at creation, then SetFormat, Start
// (opens), Write any number of times, Stop (closes); SetFormat on an open
// device with another channel count or rate reopens it. All calls after
// CheckDevice come from the owner's play thread, or from the destroying
// thread once that thread has ended; m_lock makes that handover safe.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class CSoundCardPlay {
public:
    CSoundCardPlay() = default;
    virtual ~CSoundCardPlay();
    CSoundCardPlay(const CSoundCardPlay&) = delete;
    CSoundCardPlay& operator=(const CSoundCardPlay&) = delete;

    // True when a sound device opens for the next format; it is closed again
    // at once.
    bool CheckDevice();
    void SetFormat(int32_t channels, int32_t sampleRate, int32_t blockBytes);
    bool Start();
    void Stop();
    // Queues the block once fewer than a few chunks wait ahead of the card.
    // Gives up (dropping the block) when running drops or the card has not
    // taken anything for two seconds. False only when no device is open.
    bool Write(const uint8_t* data, uint32_t length, const std::atomic<bool>& running);
    bool IsStopped();

    // What the open device plays, for tests and logs.
    int32_t OpenChannels();
    int32_t OpenSampleRate();
    uint32_t OpenCount() const { return m_dwOpens.load(); }
    // Keeps at least this much sound queued ahead of the card (more latency,
    // fewer underruns on a starved machine); 0 by default.
    void SetMinLeadMs(uint32_t ms) { m_dwMinLeadMs = ms; }
    // Bytes still waiting in the open device's queue.
    uint32_t QueuedBytes();

private:
    void CloseLocked();
    SDL_AudioSpec WantedSpecLocked() const;

    // Guarded by m_lock.
    std::mutex m_lock;
    SDL_AudioDeviceID m_device = 0;
    int32_t m_channels = 1;         // format of the next device
    int32_t m_sampleRate = 16000;
    int32_t m_blockBytes = 320;
    int32_t m_openChannels = 0;     // format of the open device
    int32_t m_openSampleRate = 0;
    uint32_t m_dwDeviceBufferBytes = 0;
    int32_t m_refusedChannels = 0;  // last format refused, so it is logged once
    int32_t m_refusedSampleRate = 0;
    bool m_bPaused = true;          // a device starts paused until its first block is queued
    bool m_bOpenFailed = false;     // the last open failed (and was logged)
    std::atomic<uint32_t> m_dwOpens{0};
    std::atomic<uint32_t> m_dwMinLeadMs{0};
};
