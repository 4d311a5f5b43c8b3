#pragma once
// Where the local-recordings code (net/recfile) joins the stream pipeline:
// the recording of a play handle and the MPEG-TS muxer that the recordings
// and the MPEG-TS form of the data callback share.
#include <cstdint>
#include <memory>

#include "ORV_Net_SDK.h"
#include "stream/IStreamRecorder.h"
#include "stream/ITsMuxer.h"

// A recording of handle into path, its first file created; null with the
// last error set when it cannot start. splitCount: the handle's count of
// split files, which goes on across recordings of the handle. onFailure
// (may be empty): told when a write error ends the recording.
std::unique_ptr<IStreamRecorder> MakeStreamRecorder(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format,
                                                    SplitCounter splitCount, SaveFailedFn onFailure);
// The process's muxer.
ITsMuxer* StreamTsMuxer();
