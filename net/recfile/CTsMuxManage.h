#pragma once
// The MPEG-TS muxer: one context per stream key, made on the key's first
// frame and freed when its stream ends (Forget) or at the library's
// cleanup (Release). Pre-processing threads of every source mux at once,
// so one lock is held around each call. The 45 kHz clock counts from a
// base that the first frame ever muxed sets; Release keeps it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "recfile/CTsMuxChannel.h"
#include "stream/ITsMuxer.h"

class CTsMuxManage : public ITsMuxer {
public:
    CTsMuxManage() = default;
    ~CTsMuxManage() override = default;
    CTsMuxManage(const CTsMuxManage&) = delete;
    CTsMuxManage& operator=(const CTsMuxManage&) = delete;

    // The process's muxer. It lives as long as the process, so that no
    // pre-processing thread can find it gone; Release empties it.
    static CTsMuxManage& Instance();

    // Appends the frame (a record of header and payload; len is 44 +
    // payload and only has to be non-zero) to out. False, with nothing
    // appended, for a zero length, a slot other than 0 (video) and 1
    // (audio), or a frame without payload.
    bool Mux(uint32_t key, uint32_t slot, const ORV_Decoder_Frame_t* frame, uint32_t len, bool withTables,
             std::vector<uint8_t>* out);

    void FrameToTs(uint32_t key, int slot, const ORV_Decoder_Frame_t& frame, uint32_t len, bool withTables,
                   std::vector<uint8_t>* out) override;
    void Forget(uint32_t key) override;
    // Frees every context.
    void Release();
    size_t ChannelCount();

private:
    // The clock value of a frame time in microseconds: milliseconds (low
    // 32 bits, signed) halved and times 90, minus the base. Under m_lock.
    uint32_t ClockValue(uint64_t timeUs);

    std::mutex m_lock;
    std::map<uint32_t, std::unique_ptr<CTsMuxChannel>> m_channels;  // guarded by m_lock
    uint32_t m_dwClockBase = 0;                                     // guarded by m_lock; 0: not set yet
};
