#pragma once
// The local recording of one play handle (frames, payloads, MPEG-TS or AVI
// files), made by the local-recordings code through MakeStreamRecorder
// (StreamHooks.h). Life cycle: made by a save start, fed every accepted frame
// on the pre-processing thread under the channel's step lock, then taken
// out of the channel under that lock and ended outside it: finished by the
// save stop, or ended without a report (End, or the destruction) by the
// next start, the end of the stream or the loss of its device. None of the
// calls waits for a disk longer than the stop's bound: the files are
// written on a thread of the recording's own, which completes them after
// the end.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "stream/CMediaFrame.h"

// The count of split files of a play handle's recordings, which goes on
// across them; shared with a recording whose writer may outlive its stop.
using SplitCounter = std::shared_ptr<std::atomic<uint32_t>>;

// Called once, on the recording's writer thread, when a write error ended
// a recording (also after its end, while the writer completes the files),
// unless Finish had reported the recording as failed by then: the play
// handle, the system's error number and the file.
using SaveFailedFn = std::function<void(uint32_t playHandle, int sysError, const std::string& path)>;

class IStreamRecorder {
public:
    // What OnFrame wants of a frame in MPEG-TS form: nothing, its packets, or
    // its packets led by the PAT and PMT (the frame starts a file).
    enum class TsWant { None, Packets, PacketsWithTables };

    virtual ~IStreamRecorder() = default;
    // kind: ORV_Net_FrameKind_e of the frame about to be handed to OnFrame.
    virtual TsWant WantsTs(uint32_t kind) const = 0;
    // kind: ORV_Net_FrameKind_e. ts: the frame's transport-stream bytes when
    // WantsTs asked for them (null when the muxer made none); valid during
    // the call only, like the frame.
    virtual void OnFrame(const CMediaFrame& frame, uint32_t kind, const uint8_t* ts, size_t tsLen) = 0;
    // Ends the recording without waiting: no frame is taken any more, and
    // what was handed over is written and the files completed. A second
    // call does nothing.
    virtual void End() = 0;
    // Ends the recording as End does, and reports it: false when the file
    // cannot be whole (a write error ended it, a file could not be
    // completed, frames were lost or no whole frame was recorded), as far
    // as that is known when the stop's wait is over. May be called again
    // after End or Finish: it reports what is known then.
    virtual bool Finish() = 0;
};
