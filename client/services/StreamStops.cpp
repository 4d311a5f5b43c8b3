/*
 * Hands stream and download stops to a device task with no context and with bMustRun set. The GUI
 * thread returns at once, and the stop runs even when the program ends meanwhile. Handles of 0 are
 * skipped. The task's result is always true and has no continuation, and a failed stop is only
 * logged with the worker's last error.
 */
#include "StreamStops.h"

#include <utility>

#include "CDebugLog.h"
#include "CDeviceTask.h"
#include "NetGate.h"

void StopStreamsLater(std::vector<StreamStop> stops) {
    std::vector<StreamStop> live;
    for (const StreamStop& stop : stops)
        if (stop.hPlay != 0) live.push_back(stop);
    if (live.empty()) return;
    DeviceTaskOptions options;
    options.bMustRun = true;
    CDeviceTask::Start<bool>(
        nullptr,
        [stops = std::move(live)] {
            for (const StreamStop& stop : stops) {
                // The stops run one after another on the same worker, in the order given, and a
                // failure does not stop the rest.
                const bool ok = stop.bPlayBack ? NetCall<ORV_Net_PlayBackStop>(stop.hPlay)
                                               : NetCall<ORV_Net_RealPlayStop>(stop.hPlay);
                if (!ok)
                    g_DebugLog.Trace("[WARN]the stop of %s %u failed (error %u): the stream ended here\n",
                                     stop.bPlayBack ? "playback" : "live view", stop.hPlay,
                                     NetCall<ORV_Net_LastErrorGet>());
            }
            return true;
        },
        {}, {}, options);
}

void StopStreamLater(uint32_t hPlay, bool bPlayBack) { StopStreamsLater({{hPlay, bPlayBack}}); }

void StopDownloadLater(uint32_t hDownload) {
    if (hDownload == 0) return;
    DeviceTaskOptions options;
    options.bMustRun = true;
    CDeviceTask::Start<bool>(
        nullptr,
        [hDownload] {
            if (!NetCall<ORV_Net_RecDownloadStop>(hDownload))
                g_DebugLog.Trace("[WARN]the stop of download %u failed (error %u)\n", hDownload,
                                 NetCall<ORV_Net_LastErrorGet>());
            return true;
        },
        {}, {}, options);
}
