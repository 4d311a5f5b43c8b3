#pragma once
// The media pipeline of one stream source (a device's stream receiver): one
// channel per play handle, and one thread, StreamPreProcThread, that cuts the
// complete frames out of every channel's assembler and takes them through
// the frame step (checks, recording, data callback, decode queue).
//
// The receive thread writes into a channel's assembler and then calls Wake;
// the pre-processing thread sleeps until then, so an idle source costs
// nothing. A wake that names the channels with work has the pass visit
// those alone: sixteen streams' frames come at sixteen different moments,
// and a pass over every channel for each would cost sixteen times the one
// frame it finds.
//
// Locks: m_mapLock guards the channel map only and is never held while a
// channel works; each channel has its own locks (CPreProcChannel.h).
// m_wakeLock guards the wake-up state.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "CThread.h"
#include "stream/CPreProcChannel.h"
#include "stream/StreamMediaApi.h"

class CStreamPreProc {
public:
    explicit CStreamPreProc(const StreamMediaApi& api = RealMediaApi());
    ~CStreamPreProc();
    CStreamPreProc(const CStreamPreProc&) = delete;
    CStreamPreProc& operator=(const CStreamPreProc&) = delete;

    // The channel of config.dwHandle; a handle that has one already keeps it
    // (and gets it back). Null with the last error set when it cannot be
    // made (CPreProcChannel::Create).
    std::shared_ptr<CPreProcChannel> CreateHandle(const PreProcConfig& config);
    // Closes and removes the channel; false when the handle has none.
    bool DeleteHandle(uint32_t handle);
    void ClearAll();
    std::shared_ptr<CPreProcChannel> Find(uint32_t handle);
    size_t Count();

    // Bytes for the handle's assembler, then a wake-up; false for no channel
    // or a ring that overflowed.
    bool InputData(uint32_t handle, const uint8_t* data, int32_t len);
    // New bytes wait in some assembler.
    void Wake();
    // New bytes wait in these channels' assemblers (taken, `ready` is left
    // empty).
    void Wake(std::vector<std::shared_ptr<CPreProcChannel>>& ready);

    bool RegisterDrawFun(uint32_t handle, ORV_Player_DrawCB fn, void* user);
    // All ones for a handle without a channel.
    uint64_t GetLastTimeStamp(uint32_t handle);
    ORV_Player_VideoHandle_t GetVideoDisplay(uint32_t handle);
    ORV_Decoder_VideoHandle_t GetVideoDecoder(uint32_t handle);
    bool StartSaveRealData(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format);
    bool StopSaveRealData(uint32_t handle);

    bool StartThread();
    bool StopThread();

private:
    static unsigned ThreadProc(void* context);
    void PreProcLoop();

    const StreamMediaApi& m_api;

    std::mutex m_mapLock;
    std::map<uint32_t, std::shared_ptr<CPreProcChannel>> m_channels;  // guarded by m_mapLock

    std::mutex m_wakeLock;
    std::condition_variable m_wakeCv;
    // Guarded by m_wakeLock: what the next pass visits, every channel or
    // those named; a pass is due when either is set.
    bool m_bAll = false;
    std::vector<std::shared_ptr<CPreProcChannel>> m_ready;

    std::atomic<bool> m_bRun{false};
    CThread m_thread;
};
