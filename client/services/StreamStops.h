#pragma once
// The stops of streams a window lets go of (a pane closed, replaced or
// switched, close all, a device's end): they run on a device task, whole
// even when the program ends meanwhile, so that the window never waits for
// a device's acknowledgement. A stop that fails is logged: the window has
// said what it knows already (the pane is empty). GUI thread.
#include <cstdint>
#include <vector>

struct StreamStop {
    uint32_t hPlay = 0;
    bool bPlayBack = false;  // a remote playback; else a live view
};

void StopStreamsLater(std::vector<StreamStop> stops);
// One stream.
void StopStreamLater(uint32_t hPlay, bool bPlayBack);
// The stop of a download (it frees the handle in every case).
void StopDownloadLater(uint32_t hDownload);
