#pragma once
// The steps of remote playback that the time-line panel and the record
// search panel share: local days and device times (V4 rules: daylight
// saving as the zone has it, 64-bit), the segment search of one day, and
// stopping and starting the playback of one pane of view mode 1 with its
// PaneRecord and the device's PlayBackEntry. GUI thread only.
#include <cstdint>
#include <optional>
#include <vector>

#include "DeviceRecord.h"
#include "ORV_Net_SDK.h"

class QWidget;

// Local midnight of the day of t (seconds since 1970), and of the day
// after it.
int64_t LocalDayStart(int64_t t);
int64_t LocalNextDayStart(int64_t t);
// The local date and time of t as a device record (the byte after the day
// and the milliseconds 0); nothing when t has no local time.
std::optional<QVMX_Time_t> LocalDevTime(int64_t t);

// The condition of the time line's segment search: the one channel, every
// record type (mask 7), locked or not, from the date's 00:00:00 to the next
// day's.
ORV_Net_RecSearchCond_t DaySegmentCondition(uint8_t byChannel, const QVMX_Time_t& date);
// The segments that search lists, read on the calling thread (a device
// task's worker: library calls only); none when it failed.
std::vector<ORV_Net_RecSegment_t> DaySegments(uint32_t hLogin, const ORV_Net_RecSearchCond_t& cond);

// Ends what playback pane nPane shows: its stream stopped, the entry of the
// device it showed reset (also when that is not the device about to play),
// its record reset (the load flag set) and the pane repainted.
void StopPlayBackPane(int nPane);

// Starts channel nChannel of device nDev in playback pane nPane with the
// request (start and stop times filled in; volume, quality and blocking are
// set here). Success: entry playing at normal speed, the record naming
// device, channel and handle; the handle is returned. Failure: the entry
// reset, the error box over pErrorParent, 0.
uint32_t StartPlayBackInPane(int nPane, int nDev, int nChannel, ORV_Net_PlayBackInfo_t& info, QWidget* pErrorParent);

// The playback bar (registry slot 6) brings its buttons in line.
void UpdatePlayBackButtons();
