/*
 * Local-day arithmetic and device-time conversion for remote playback, plus the pane start and
 * stop steps built on CClientData. LocalDayStart and LocalDevTime both go through localtime_r, and
 * the day helpers fall back to whole-day truncation when the C time calls fail.
 * DaySegmentCondition builds the request that DaySegments then runs as search, next until false,
 * close. StopPlayBackPane and StartPlayBackInPane keep view mode 1's PaneRecord and the device's
 * PlayBackEntry for the same pane index consistent with each other.
 */
#include "PlayBackOps.h"

#include <cstddef>
#include <ctime>
#include <utility>
#include <vector>

#include "CClientData.h"
#include "CMsgBox.h"
#include "CPlayBackPanel.h"
#include "CVideoPane.h"
#include "NetGate.h"
#include "StreamStart.h"
#include "StreamStops.h"
#include "ViewCommon.h"

// Takes the local date of t, zeroes its clock fields and lets mktime give that midnight back as
// seconds.
int64_t LocalDayStart(int64_t t) {
    const auto when = static_cast<time_t>(t);
    tm local{};
    // For t ≥ 0 this fallback is the UTC midnight, e.g. 90000 gives 86400.
    if (localtime_r(&when, &local) == nullptr) return t - t % 86400;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // 0 would put summer days an hour off: the zone decides.
    local.tm_isdst = -1;
    const time_t midnight = mktime(&local);
    return midnight == static_cast<time_t>(-1) ? t - t % 86400 : static_cast<int64_t>(midnight);
}

int64_t LocalNextDayStart(int64_t t) {
    // Days last 23 to 25 hours: 26 hours after midnight lies in the next one.
    return LocalDayStart(LocalDayStart(t) + 26 * 3600);
}

std::optional<QVMX_Time_t> LocalDevTime(int64_t t) {
    const auto when = static_cast<time_t>(t);
    tm local{};
    // Rejects negative t, a failed conversion and years that do not fit the 16-bit field; the
    // fields not set below stay 0.
    if (t < 0 || localtime_r(&when, &local) == nullptr || local.tm_year + 1900 > 0xFFFF) return std::nullopt;
    QVMX_Time_t out{};
    out.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    out.byMonth = static_cast<uint8_t>(local.tm_mon + 1);
    out.byDay = static_cast<uint8_t>(local.tm_mday);
    out.byHour = static_cast<uint8_t>(local.tm_hour);
    out.byMinute = static_cast<uint8_t>(local.tm_min);
    out.bySecond = static_cast<uint8_t>(local.tm_sec);
    return out;
}

ORV_Net_RecSearchCond_t DaySegmentCondition(uint8_t byChannel, const QVMX_Time_t& date) {
    // The build fails unless the SDK struct has exactly this size and stStart offset.
    static_assert(sizeof(ORV_Net_RecSearchCond_t) == 50 && offsetof(ORV_Net_RecSearchCond_t, stStart) == 26);
    ORV_Net_RecSearchCond_t cond{};
    cond.byChanNum = 1;
    cond.byChannels[0] = byChannel;
    cond.dwRecType = 7;
    cond.byLockFilter = 2;
    cond.stStart.wYear = date.wYear;
    cond.stStart.byMonth = date.byMonth;
    cond.stStart.byDay = date.byDay;
    // stStart's clock fields stay 0 from the value-initialised cond, so the search begins at
    // 00:00:00 of the date.
    CClientData::NextDay(&cond.stStart, &cond.stEnd);
    return cond;
}

std::vector<ORV_Net_RecSegment_t> DaySegments(uint32_t hLogin, const ORV_Net_RecSearchCond_t& cond) {
    std::vector<ORV_Net_RecSegment_t> segments;
    const ORV_Net_SearchHandle_t search = NetCall<ORV_Net_RecSegmentSearch>(hLogin, &cond);
    // A zero handle means the search failed: the result is empty and there is nothing to close.
    if (search == 0) return segments;
    ORV_Net_RecSegment_t seg{};
    while (NetCall<ORV_Net_RecSegmentNext>(search, &seg)) segments.push_back(seg);
    NetCall<ORV_Net_RecSegmentClose>(search);
    return segments;
}

void StopPlayBackPane(int nPane) {
    if (nPane < 0 || nPane >= kPaneCount) return;
    CClientData* data = ViewData();
    PaneRecord& record = data->stPane[1][nPane];
    // The entry's handle is queued only when it differs from the pane's, so one stream is not
    // stopped twice.
    std::vector<StreamStop> stops{{record.hPlay, true}};
    // The device the pane showed keeps no entry with a dead handle.
    if (record.iDevIndex >= 0 && record.iDevIndex < kDeviceCount) {
        PlayBackEntry& entry = data->stDevice[record.iDevIndex].stPlayBack[nPane];
        if (entry.hPlayBack != record.hPlay) stops.push_back({entry.hPlayBack, true});
        entry.Reset();
    }
    // Not waited for; a failure is logged (the pane is empty already).
    StopStreamsLater(std::move(stops));
    // Must come after the entry step, which reads iDevIndex and hPlay from this record.
    record.Reset();
    if (auto* pane = qobject_cast<CVideoPane*>(record.pPane.data())) pane->ClearNotice();
    if (record.pPane) record.pPane->update();
}

// nPane and nDev are used as indices unchecked; callers pass 0..kPaneCount-1 and a valid device.
uint32_t StartPlayBackInPane(int nPane, int nDev, int nChannel, ORV_Net_PlayBackInfo_t& info, QWidget* pErrorParent) {
    CClientData* data = ViewData();
    PaneRecord& record = data->stPane[1][nPane];
    DeviceRecord& dev = data->stDevice[nDev];
    PlayBackEntry& entry = dev.stPlayBack[nPane];
    StopStreamLater(entry.hPlayBack, true);
    entry.Reset();
    info.volm = 0;
    info.HighQuality = 1;
    info.block = kStartWithoutWaiting;
    entry.hPaneWnd = record.pPane;
    entry.byChannel = static_cast<uint8_t>(nChannel);
    entry.hPlayBack = NetCall<ORV_Net_PlayBackStart>(dev.dwLoginHandle, static_cast<uint8_t>(nChannel),
                                                     static_cast<HWND>(record.pPane.data()), &info, nullptr, nullptr);
    if (entry.hPlayBack == 0) {
        entry.Reset();
        CMsgBox::ShowLastError(pErrorParent);
        return 0;
    }
    // The record is written only after a non-zero handle, so a failed start leaves it untouched.
    entry.nState = 1;
    entry.nSpeed = 0;
    record.iDevIndex = nDev;
    record.iChannel = nChannel;
    record.hPlay = entry.hPlayBack;
    // The device answers later: the pane says what comes of it.
    if (auto* pane = qobject_cast<CVideoPane*>(record.pPane.data())) pane->WatchStart(entry.hPlayBack);
    return entry.hPlayBack;
}

void UpdatePlayBackButtons() {
    // When slot 6 holds no CPlayBackPanel the cast yields null and nothing happens.
    if (auto* bar = dynamic_cast<CPlayBackPanel*>(ViewData()->GetWindow(6))) bar->UpdateButtons();
}
