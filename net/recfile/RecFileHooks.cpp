// The local recordings behind the stream pipeline's hooks (StreamHooks.h).
#include "recfile/CStreamRecorder.h"
#include "recfile/CTsMuxManage.h"
#include "stream/StreamHooks.h"

std::unique_ptr<IStreamRecorder> MakeStreamRecorder(uint32_t handle, const char* path, ORV_Net_SaveFormat_e format,
                                                    uint32_t* splitCount) {
    return CStreamRecorder::Start(handle, path, format, splitCount);
}

ITsMuxer* StreamTsMuxer() { return &CTsMuxManage::Instance(); }
