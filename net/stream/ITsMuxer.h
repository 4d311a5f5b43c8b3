#pragma once
// The MPEG-TS muxer as the stream pipeline uses it, made by the
// local-recordings code (StreamHooks.h). Called on pre-processing threads
// of several devices at once.
#include <cstdint>
#include <vector>

#include "QVMX_FrameHead.h"

class ITsMuxer {
public:
    virtual ~ITsMuxer() = default;
    // Appends the frame (length 44 + payload) as transport-stream packets of
    // the stream named by key to out; slot 0 carries video, 1 audio.
    // withTables puts the PAT and PMT ahead of it (a file starts with it);
    // the stream's first frame, its first audio frame (which the PMT then
    // declares) and every tenth video frame carry them anyway.
    virtual void FrameToTs(uint32_t key, int slot, const ORV_Decoder_Frame_t& frame, uint32_t len, bool withTables,
                           std::vector<uint8_t>* out) = 0;
    // The stream named by key has ended.
    virtual void Forget(uint32_t key) = 0;
};
