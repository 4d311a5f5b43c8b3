#pragma once
// A live view or playback that the library ended when the heartbeat lost
// its device: what is left of it until the caller's stop. The stream itself
// is gone (its connection closed, its pipeline and threads ended); its
// handle stays, so that the stop still frees it and returns true, and its
// recording stays, ended (its writer completes the file), so that the
// recording's stop still reports whether the file is whole.
//
// Any thread; the recording is guarded by m_lock.
#include <cstdint>
#include <memory>
#include <mutex>

#include "stream/IStreamRecorder.h"

class CEndedStream {
public:
    // opType: ORV_Net_OpType_e of the handle (live view or playback).
    CEndedStream(uint32_t opType, std::unique_ptr<IStreamRecorder> recording);
    CEndedStream(const CEndedStream&) = delete;
    CEndedStream& operator=(const CEndedStream&) = delete;

    uint32_t OpType() const { return m_dwOpType; }
    // The recording's stop: true when none was running or its file is
    // whole as far as is known, false with 174 otherwise; true once told.
    bool StopSave();

private:
    const uint32_t m_dwOpType;
    std::mutex m_lock;
    std::unique_ptr<IStreamRecorder> m_recording;  // guarded by m_lock
};
