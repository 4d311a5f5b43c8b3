#pragma once
// The steps of opening and closing live streams that the live view bar and
// its video panes share. GUI thread only (displays are made there).
#include <QString>
#include <cstdint>

#include "DeviceRecord.h"
#include "ORV_Net_SDK.h"
#include "PaneRecord.h"
#include "WinTypes.h"

class QWidget;

// The live-view request: head[0] = byStream + 1 (1 main, 2 sub), head[1] =
// 1, the transport, and a start that does not wait for the device's answer
// (the pane watches it: CVideoPane::WatchStart).
ORV_Net_RealPlayInfo_t LiveRequest(uint8_t byStream, uint8_t byTransMode);

// Starts a channel's live stream (byStream 0 main, 1 sub) into the pane;
// 0 on failure, the reason in the library's last error. The device's
// answer comes later.
uint32_t StartLiveStream(uint32_t hLogin, int nChannel, QWidget* pPane, uint8_t byStream, uint8_t byTransMode);

// The display of hTarget draws the motion and cover areas its frames
// report: the configuration of hSource (a stream, or 0 for the default of
// new displays) with both switched on, written to hTarget.
void ShowAlarmAreas(uint32_t hSource, uint32_t hTarget);

// How a local recording ended. Not whole: the stop failed, and strPath
// (the file it was started in) may be short, broken or missing; dwError is
// the library's error of the stop.
struct RecordingEnd {
    bool bWhole = true;
    QString strPath;
    DWORD dwError = 0;
};

// Ends the entry's local recording when one runs (the entry no longer
// records either way) and tells how it ended.
RecordingEnd StopLiveRecording(LiveEntry& entry);
// Tells the live view bar (UM_LIVE_RECORDING_END) of a recording that did
// not end whole, which says it as its own (CLiveViewPanel::TellRecordingEnd);
// with no bar to tell, it goes to the log. A whole one says nothing.
void TellLiveRecordingEnd(const RecordingEnd& end);

// Ends what the entry holds, its local recording first, then its stream
// (stopped on a device task: StopStreamsLater), and resets it; its channel
// stays. The recording's end is returned, for the caller to tell.
RecordingEnd CloseLiveEntry(LiveEntry& entry);

// A started stream recorded in the pane's entry and record.
void BindLiveStream(LiveEntry& entry, PaneRecord& record, int nDev, int nChannel, uint32_t hPlay, uint8_t byStream,
                    uint8_t byTransMode);
