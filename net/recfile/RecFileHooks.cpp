// The local recordings behind the stream pipeline's hooks (StreamHooks.h).
#include "recfile/CQueuedRecorder.h"
#include "recfile/CTsMuxManage.h"
#include "stream/StreamHooks.h"

// Moves the split counter and the failure callback into the queued recorder; the handle, path and
// format pass through unchanged.
std::unique_ptr<IStreamRecorder> MakeStreamRecorder(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format,
                                                    SplitCounter splitCount, SaveFailedFn onFailure) {
    return CQueuedRecorder::Start(handle, path, format, std::move(splitCount), std::move(onFailure));
}

// Every caller gets the same CTsMuxManage instance as its muxer.
ITsMuxer* StreamTsMuxer() { return &CTsMuxManage::Instance(); }
