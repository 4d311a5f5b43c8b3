#pragma once
// The default recording device through SDL: 16-bit mono at the set rate,
// collected by SDL's callback into a buffer from which the capture thread
// takes fixed-size chunks.
//
// Order of calls: SetRate, Init (opens the device, paused), Start, then
// ReadChunk from one thread, Stop; the destructor closes the device.
#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class CSoundCardRecord {
public:
    static constexpr uint32_t kDefaultRate = 16000;

    CSoundCardRecord() = default;
    virtual ~CSoundCardRecord();
    CSoundCardRecord(const CSoundCardRecord&) = delete;
    CSoundCardRecord& operator=(const CSoundCardRecord&) = delete;

    void SetRate(uint32_t rate);
    bool Init();
    bool Start();
    void Stop();
    // Bytes of a chunk: 1/16 s of sound (2000 bytes at 16 kHz).
    uint32_t ChunkSize() const { return m_dwRate * 2 / 16; }

    // Waits up to timeout for a whole chunk; the chunk stays valid until the
    // next call. Null when none came in time or Wake was called.
    const uint8_t* ReadChunk(std::chrono::milliseconds timeout);
    void Wake();

private:
    static void SDLCALL OnCapture(void* user, Uint8* stream, int length);

    uint32_t m_dwRate = kDefaultRate;
    SDL_AudioDeviceID m_device = 0;  // owner's thread
    bool m_bSdl = false;

    // Guarded by m_lock: filled by SDL's audio thread, drained by ReadChunk.
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::vector<uint8_t> m_pending;
    bool m_bWoken = false;

    std::vector<uint8_t> m_chunk;    // reader thread only
};
