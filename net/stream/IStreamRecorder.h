#pragma once
// The local recording of one play handle (frames, payloads, MPEG-TS or AVI
// files), made by the local-recordings code through MakeStreamRecorder
// (StreamHooks.h). Life cycle: made by a save start, fed every accepted frame
// on the pre-processing thread, finished by the save stop, destroyed (which
// finishes its files if that has not happened) by the stop, the next start
// or the end of the stream. Always called under the channel's step lock.
#include <cstddef>
#include <cstdint>

#include "stream/CMediaFrame.h"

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
    // Ends the recording and completes its files; false when it failed (a
    // write error ended it, or a file could not be completed).
    virtual bool Finish() = 0;
};
