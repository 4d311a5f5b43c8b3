/*
 * Builds the live-view request and starts a stream with it, switches on the motion and cover
 * overlay of a display, and records or ends a pane's live entry. CloseLiveEntry runs
 * StopLiveRecording before the deferred stream stop and returns the RecordingEnd, which the caller
 * hands to TellLiveRecordingEnd; that function reports only a recording that did not end whole.
 */
#include "LiveStreamOps.h"

#include <QFile>
#include <QWidget>
#include <utility>

#include "CDebugLog.h"
#include "MessageDelivery.h"
#include "NetGate.h"
#include "StreamStart.h"
#include "StreamStops.h"
#include "UserMessages.h"
#include "ViewCommon.h"

ORV_Net_RealPlayInfo_t LiveRequest(uint8_t byStream, uint8_t byTransMode) {
    ORV_Net_RealPlayInfo_t info{};
    // byStream 0 (main) gives 1 and byStream 1 (sub) gives 2, because the request counts streams
    // from one.
    info.head[0] = static_cast<uint8_t>(byStream + 1);
    info.head[1] = 1;
    info.eTransMode = byTransMode;
    info.block = kStartWithoutWaiting;
    return info;
}

uint32_t StartLiveStream(uint32_t hLogin, int nChannel, QWidget* pPane, uint8_t byStream, uint8_t byTransMode) {
    ORV_Net_RealPlayInfo_t info = LiveRequest(byStream, byTransMode);
    // The pane is passed as the display window and the channel is cut to a byte; frames come in
    // the library's frame callback mode.
    return NetCall<ORV_Net_RealPlayStart>(hLogin, static_cast<uint8_t>(nChannel), static_cast<HWND>(pPane), &info,
                                          nullptr, nullptr, NET_CBMODE_FRAME);
}

void ShowAlarmAreas(uint32_t hSource, uint32_t hTarget) {
    ORV_Player_DebugConf_t conf{};
    // When the source's configuration cannot be read, nothing is written, so hTarget keeps its own
    // settings.
    if (!NetCall<ORV_Net_VideoDebugConfGet>(hSource, &conf)) return;
    conf.bShowMotion = 1;
    conf.bShowCover = 1;
    NetCall<ORV_Net_VideoDebugConfSet>(hTarget, &conf);
}

RecordingEnd StopLiveRecording(LiveEntry& entry) {
    RecordingEnd end;
    if (entry.bRecording == 0) return end;
    // The path is taken and the flag cleared before the stop, so the entry no longer records even
    // when the stop fails.
    end.strPath = std::exchange(entry.strRecordFile, QString());
    entry.bRecording = 0;
    // The library fails the stop for every recording it could not write
    // whole, whatever the cause; it raises its write-error event only for
    // one of them, and never after a failed stop.
    if (NetCall<ORV_Net_RealPlayDataSaveStop>(entry.hRealPlay)) return end;
    // Only a failed stop reaches here, and its error is read straight after it, before another
    // library call can replace it.
    end.bWhole = false;
    end.dwError = NetCall<ORV_Net_LastErrorGet>();
    return end;
}

void TellLiveRecordingEnd(const RecordingEnd& end) {
    if (end.bWhole) return;
    // A nonzero result means the bar took the report; any other result sends it to the log
    // instead.
    if (SendUserMessage(ViewBarOf(0), UM_LIVE_RECORDING_END, 0, reinterpret_cast<LPARAM>(&end)) != 0) return;
    g_DebugLog.Trace("[WARN]local recording %s is not whole (error %u)\n", QFile::encodeName(end.strPath).constData(),
                     end.dwError);
}

RecordingEnd CloseLiveEntry(LiveEntry& entry) {
    const RecordingEnd end = StopLiveRecording(entry);
    // The recording stop above still uses entry.hRealPlay, so the stream is handed to the deferred
    // stop only after it.
    StopStreamLater(entry.hRealPlay, false);
    const uint8_t byChannel = entry.byChannel;
    // Reset clears every field, so the channel is saved and put back and the entry stays tied to
    // its channel.
    entry.Reset();
    entry.byChannel = byChannel;
    return end;
}

void BindLiveStream(LiveEntry& entry, PaneRecord& record, int nDev, int nChannel, uint32_t hPlay, uint8_t byStream,
                    uint8_t byTransMode) {
    // Recording state is cleared here too, so a reused entry never carries an earlier recording's
    // flag or file.
    entry.hRealPlay = hPlay;
    entry.byChannel = static_cast<uint8_t>(nChannel);
    entry.byTransMode = byTransMode;
    entry.byStream = byStream;
    entry.bRecording = 0;
    entry.strRecordFile.clear();
    record.iDevIndex = nDev;
    record.iChannel = nChannel;
    record.hPlay = hPlay;
}
