#pragma once
// The local recording of one play handle (frames, payloads, MPEG-TS or AVI
// files), made by the local-recordings code through MakeStreamRecorder
// (StreamHooks.h). Life cycle: made by a save start, fed every accepted frame
// on the pre-processing thread, destroyed (which finishes its files) by the
// save stop or the end of the stream.
#include <cstddef>
#include <cstdint>

#include "stream/CMediaFrame.h"

class IStreamRecorder {
public:
    virtual ~IStreamRecorder() = default;
    // Whether OnFrame wants each frame as MPEG-TS bytes.
    virtual bool WantsTs() const = 0;
    // kind: ORV_Net_FrameKind_e. ts: the frame's transport-stream bytes when
    // WantsTs (null when the muxer made none); valid during the call only,
    // like the frame.
    virtual void OnFrame(const CMediaFrame& frame, uint32_t kind, const uint8_t* ts, size_t tsLen) = 0;
};
