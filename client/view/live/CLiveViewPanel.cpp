/*
 * Runs the live-view control bar: it makes the twelve skinned buttons, wires their clicks to
 * handlers, lays them out around the live grid, and opens, closes, suspends and resumes live
 * panes. Every pane, stream and recording state lives in CClientData (through ViewData()): the
 * live PaneRecord table stPane[0] and each device's per-pane LiveEntry. The button looks are
 * cached in the m_b*Look bytes so a button is re-skinned only when its state changes. Recording
 * write failures and recordings that did not end whole are gathered in m_saveFailures and shown
 * together in one delayed box. Alarm, manual-alarm and arm commands run on a device task, and
 * their outcome is applied when it returns. The constructor must make the buttons before
 * connecting them, and OnInitDialog must build the grid before it sets m_bInitDone, because layout
 * waits for that flag.
 */
#include "CLiveViewPanel.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>

#include "BarRules.h"
#include "CDebugLog.h"
#include "CGbkCodec.h"
#include "CIniFile.h"
#include "CLangManager.h"
#include "CLayoutPopupPanel.h"
#include "CMasterVolume.h"
#include "CMsgBox.h"
#include "controls/CSkinButton.h"
#include "CSplitScreenPanel.h"
#include "CTextTable.h"
#include "CVideoPane.h"
#include "CVolumePopupPanel.h"
#include "CDeviceTask.h"
#include "CheckedFormat.h"
#include "CtrlId.h"
#include "LiveStreamOps.h"
#include "NetGate.h"
#include "ScaledTimer.h"
#include "StorageFileName.h"
#include "StreamStops.h"
#include "SysTime.h"
#include "UserMessages.h"
#include "ViewCommon.h"

namespace {

// The button ids run without a gap from 226 to 237, so a button's index in m_btn is its id minus
// this. For example, IDC_SNAPSHOT (229) is m_btn[3] and IDC_STOP_ALL_RECORD (237) is m_btn[11].
constexpr int kFirstID = CLiveViewPanel::IDC_FULLSCREEN;
constexpr UINT kCaptionText = 587;
constexpr int kChannelLimit = 32;
// Delay before the failure box opens, so that failures arriving within it join the same box. It is
// scaled through ScaledSingleShot.
constexpr uint32_t kSaveFailuresGatherMs = 300;
// A disk that failed a recording's write is not said again for further
// failures this soon after (a full disk fails every recording started on
// it, click after click).
constexpr uint32_t kDiskQuietMs = 60000;

// A button's look: icon (skin slot) and tooltip (text id).
struct Look {
    // Skin slot passed to SetupSkinButton.
    int nImage;
    // Text id resolved through LangText and used as the tooltip, after any device-name prefix.
    UINT nTip;
};

// The looks of state 0 and state 1 of the state buttons; the one look of
// the others.
struct ButtonLooks {
    int nID;
    Look off;
    Look on;
};
// Buttons whose two states look alike list the same look twice. IDC_FULLSCREEN is missing from
// this table because SetFullScreenButton skins it.
constexpr ButtonLooks kLooks[] = {
    {CLiveViewPanel::IDC_LAYOUT, {58, 575}, {58, 575}},
    {CLiveViewPanel::IDC_RECORD, {61, 584}, {62, 585}},          // 1: recording
    {CLiveViewPanel::IDC_SNAPSHOT, {63, 581}, {63, 581}},
    {CLiveViewPanel::IDC_ALARM_CLEAR, {64, 576}, {64, 576}},
    {CLiveViewPanel::IDC_MANUAL_ALARM, {66, 577}, {65, 578}},    // 1: alarm on
    {CLiveViewPanel::IDC_ARM, {68, 579}, {67, 580}},             // 1: armed
    {CLiveViewPanel::IDC_OPEN_ALL, {73, 992}, {72, 991}},        // 1: open all
    {CLiveViewPanel::IDC_CLOSE_ALL, {73, 992}, {73, 992}},
    {CLiveViewPanel::IDC_RECORD_ALL, {75, 994}, {74, 993}},      // 1: record all
    {CLiveViewPanel::IDC_VOLUME, {69, 582}, {70, 583}},          // 1: muted
    {CLiveViewPanel::IDC_STOP_ALL_RECORD, {75, 994}, {75, 994}},
};

// Searches the table in order. Any nonzero state picks the on look. An id that is not in the table
// falls back to the layout button's off look.
const Look& LookOf(int nID, BYTE state) {
    for (const ButtonLooks& looks : kLooks)
        if (looks.nID == nID) return state ? looks.on : looks.off;
    return kLooks[0].off;
}

}  // namespace

// BarButtonRows gets the right end of the left button block and the width of the alarm block, and
// from these the bar decides whether one row is enough.
int CLiveViewPanel::ButtonRows(const QRect& client) {
    // The stream and pane buttons end with the snapshot's (207 + 43); the
    // alarm buttons start 136 before the right edge.
    return BarButtonRows(client, 250, 136);
}

// Every place is worked out from the bar's inner rectangle. For example, with bottom 100 the main
// row is at y 64. With two rows the alarm buttons rise by one kBarButtonRow; with one row alarmRow
// equals row. The left block spans left+5 to left+250, and the alarm block spans right-136 to
// right-5.
std::array<CLiveViewPanel::ButtonPlace, 9> CLiveViewPanel::ButtonPlaces(const QRect& client) {
    // Edges as the bar's inner rectangle has them (right and bottom
    // exclusive).
    const QRect r = BarInnerRect(client);
    const int left = r.x();
    const int top = r.y();
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    const QSize button(43, 31);
    const int row = bottom - 36;
    const int alarmRow = row - (ButtonRows(client) - 1) * kBarButtonRow;
    return {{
        {IDC_FULLSCREEN, QRect(right - 33, top + 3, 23, 21)},
        {IDC_LAYOUT, QRect(QPoint(left + 5, row), button)},
        {IDC_OPEN_ALL, QRect(QPoint(left + 62, row), button)},
        {IDC_RECORD_ALL, QRect(QPoint(left + 106, row), button)},
        {IDC_RECORD, QRect(QPoint(left + 163, row), button)},
        {IDC_SNAPSHOT, QRect(QPoint(left + 207, row), button)},
        {IDC_ALARM_CLEAR, QRect(QPoint(right - 48, alarmRow), button)},
        {IDC_MANUAL_ALARM, QRect(QPoint(right - 92, alarmRow), button)},
        {IDC_ARM, QRect(QPoint(right - 136, alarmRow), button)},
    }};
}

// MakeButtons must come first: ConnectCommands looks each button up through Button(), which finds
// nothing until m_btn is filled.
CLiveViewPanel::CLiveViewPanel(QWidget* pParent) : CViewBarPanel(IDD, pParent, 0) {
    MakeButtons();
    ConnectCommands();
}

CLiveViewPanel::~CLiveViewPanel() {
    // Set before any pane closes, so recording ends reported while closing go only to the log
    // (AddSaveFailure returns early).
    m_bEnding = true;
    // No stream may draw into a pane once the grid is gone.
    if (m_bInitDone) CloseAllPanes();
}

// Ids outside 226 to 237 give null. The callers in this file dereference the result directly, so
// only the enum ids are passed.
CSkinButton* CLiveViewPanel::Button(int nID) const {
    const int k = nID - kFirstID;
    return k >= 0 && k < static_cast<int>(m_btn.size()) ? m_btn[static_cast<size_t>(k)] : nullptr;
}

void CLiveViewPanel::MakeButtons() {
    for (size_t k = 0; k < m_btn.size(); ++k) {
        // The buttons are created in id order, so SetCtrlId's id and the array index always agree
        // through kFirstID.
        m_btn[k] = new CSkinButton(this);  // owned by this bar
        SetCtrlId(m_btn[k], kFirstID + static_cast<int>(k));
    }
    // As the template has them: the pane buttons wait for a pane, three
    // buttons are never shown.
    for (int nID : {IDC_RECORD, IDC_SNAPSHOT, IDC_ALARM_CLEAR, IDC_MANUAL_ALARM, IDC_ARM, IDC_OPEN_ALL, IDC_CLOSE_ALL,
                    IDC_RECORD_ALL, IDC_STOP_ALL_RECORD})
        Button(nID)->setEnabled(false);
    for (int nID : {IDC_CLOSE_ALL, IDC_VOLUME, IDC_STOP_ALL_RECORD}) Button(nID)->hide();
}

void CLiveViewPanel::ConnectCommands() {
    // Connecting with this as the context ends each connection when the bar is destroyed.
    auto on = [this](int nID, auto handler) {
        connect(Button(nID), &QAbstractButton::clicked, this, handler);
    };
    on(IDC_FULLSCREEN, [this] { ToggleFullScreen(); });
    on(IDC_LAYOUT, [this] { ToggleLayoutStrip(Button(IDC_LAYOUT)); });
    on(IDC_RECORD, [this] { ToggleRecord(); });
    on(IDC_SNAPSHOT, [this] { TakeSnapshot(); });
    on(IDC_ALARM_CLEAR, [this] { OnAlarmClear(); });
    on(IDC_MANUAL_ALARM, [this] { OnManualAlarm(); });
    on(IDC_ARM, [this] { OnArm(); });
    on(IDC_OPEN_ALL, [this] { OnOpenAll(); });
    on(IDC_CLOSE_ALL, [this] { CloseAll(); });
    on(IDC_RECORD_ALL, [this] { OnRecordAll(); });
    on(IDC_STOP_ALL_RECORD, [this] { StopAllRecord(); });
    on(IDC_VOLUME, [this] { TogglePopup(m_pVolumePopup.get(), Button(IDC_VOLUME)); });
}

// Sets both the image and the tooltip every time. strPrefix is the "[device] " prefix that
// UpdateButtons adds for the selected pane's device.
void CLiveViewPanel::SetButtonLook(int nID, BYTE state, const QString& strPrefix) {
    const Look& look = LookOf(nID, state);
    SetupSkinButton(Button(nID), look.nImage, strPrefix + LangText(look.nTip));
}

// cached is one of the m_b*Look members. Normalising first means that, for example, a bArmed value
// of 2 compares equal to a cached 1. When the state has not changed, only the tooltip is
// refreshed, because the prefix can still change when another device's pane is selected.
void CLiveViewPanel::ApplyLook(int nID, BYTE& cached, BYTE state, const QString& strPrefix) {
    state = state ? 1 : 0;
    if (state != cached) {
        cached = state;
        SetButtonLook(nID, state, strPrefix);
        return;
    }
    Button(nID)->SetToolTipText(strPrefix + LangText(LookOf(nID, state).nTip));
}

void CLiveViewPanel::SetupButtons() {
    // These five buttons have a single look.
    for (int nID : {IDC_LAYOUT, IDC_SNAPSHOT, IDC_ALARM_CLEAR, IDC_CLOSE_ALL, IDC_STOP_ALL_RECORD})
        SetButtonLook(nID, 0);
    // The state buttons start from their cached bytes. Open-all and record-all start at 1, their
    // "open all" and "record all" looks.
    SetButtonLook(IDC_MANUAL_ALARM, m_bManualAlarmLook);
    SetButtonLook(IDC_ARM, m_bArmLook);
    SetButtonLook(IDC_RECORD, m_bRecordingLook);
    SetButtonLook(IDC_OPEN_ALL, m_bOpenAllLook);
    SetButtonLook(IDC_RECORD_ALL, m_bRecordAllLook);
    SetFullScreenButton(Button(IDC_FULLSCREEN));
}

// The order matters here: the base class first, then button looks, then the grid in the saved
// layout (MonitorScreenNum), then the volume popup. m_bInitDone is set last, just before DoLayout,
// which does nothing until it is set.
BOOL CLiveViewPanel::OnInitDialog() {
    CViewBarPanel::OnInitDialog();
    Button(IDC_VOLUME)->hide();
    SetupButtons();
    CreateGridAndStrip(static_cast<int>(ViewData()->MonitorScreenNum));
    m_pVolumePopup = std::make_unique<CVolumePopupPanel>(this);
    m_pVolumePopup->Create();
    CMasterVolume::GetInstance()->RegisterWindow(this);
    m_bInitDone = 1;
    DoLayout();
    return TRUE;
}

// ---------------------------------------------------------------- layout and painting

void CLiveViewPanel::DoLayout() {
    // Resize events can arrive before initialisation or before the grid exists.
    if (!m_bInitDone || GetGrid() == nullptr) return;
    if (GetLayoutPopup() != nullptr) GetLayoutPopup()->hide();
    // Worked out from the same rectangle that ButtonPlaces uses, so the stored row count and the
    // button places agree.
    m_nButtonRows = ButtonRows(rect());
    PlaceGrid();
    for (const ButtonPlace& place : ButtonPlaces(rect())) Button(place.nID)->setGeometry(place.rc);
    update();
}

void CLiveViewPanel::resizeEvent(QResizeEvent* event) {
    CViewBarPanel::resizeEvent(event);
    DoLayout();
}

void CLiveViewPanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    // The frame must be painted before the buttons capture their background from this painter;
    // otherwise they would capture an unpainted area.
    PaintFrameAndCaption(&dc, 35, LangText(kCaptionText));
    for (CSkinButton* button : m_btn) button->CaptureBackground(&dc);
}

void CLiveViewPanel::HidePopups() {
    CViewBarPanel::HidePopups();
    if (m_pVolumePopup != nullptr && m_pVolumePopup->isVisible()) m_pVolumePopup->hide();
}

// ---------------------------------------------------------------- messages

LRESULT CLiveViewPanel::OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case UM_SET_LAYOUT: {
            // lParam is a layout index from 0 to kLayoutCount-1. Any other value is ignored and 0
            // is returned. A valid one is saved to the config before the grid changes.
            if (lParam < 0 || lParam >= kLayoutCount) return 0;
            CClientData* data = ViewData();
            data->MonitorScreenNum = static_cast<DWORD>(lParam);
            data->SaveConfig();
            GetGrid()->SetLayout(static_cast<int>(lParam), FALSE);
            return 1;
        }
        case UM_VOLUME_CHANGED:
            // A nonzero wParam selects look 1, the muted one.
            SetButtonLook(IDC_VOLUME, wParam != 0 ? 1 : 0);
            return 1;
        case UM_LIVE_RECORDING_END:
            // lParam carries a pointer to a RecordingEnd; zero is ignored.
            if (lParam == 0) return 0;
            TellRecordingEnd(*reinterpret_cast<const RecordingEnd*>(lParam));
            return 1;
        default: return CViewBarPanel::OnUserMessage(msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------- panes

int CLiveViewPanel::VisiblePaneIndex(const QWidget* pPane) const {
    CSplitScreenPanel* grid = GetGrid();
    // A pane counts only while this bar, the grid and the pane itself are all visible. The match
    // is by pointer identity.
    if (pPane == nullptr || grid == nullptr || !isVisible() || !grid->isVisible()) return -1;
    for (int i = 0; i < kGridPaneCount; ++i) {
        const CVideoPane* pane = grid->GetPane(i);
        if (pane == pPane && pane->isVisible()) return i;
    }
    return -1;
}

LiveEntry* CLiveViewPanel::PaneEntry(int nPane) const {
    // The entry is indexed by pane, not by channel: each device keeps one LiveEntry per live pane.
    if (nPane < 0 || nPane >= kPaneCount) return nullptr;
    const PaneRecord& record = ViewData()->stPane[0][nPane];
    if (!ValidDevice(record.iDevIndex)) return nullptr;
    return &ViewData()->stDevice[record.iDevIndex].stLive[nPane];
}

void CLiveViewPanel::ClosePane(int nPane) {
    // CloseLiveEntry's RecordingEnd is reported, so a recording that did not end whole is said.
    // The record is reset even when it names no device.
    if (LiveEntry* entry = PaneEntry(nPane)) TellRecordingEnd(CloseLiveEntry(*entry));
    PaneRecord& record = ViewData()->stPane[0][nPane];
    record.Reset();
    if (auto* pane = qobject_cast<CVideoPane*>(record.pPane.data())) pane->ClearNotice();
    if (record.pPane) record.pPane->update();
}

bool CLiveViewPanel::CloseAllPanes() {
    bool bClosed = false;
    for (int i = 0; i < kPaneCount; ++i) {
        // The handle is read before ClosePane, which resets the record.
        const uint32_t hPlay = ViewData()->stPane[0][i].hPlay;
        if (hPlay == 0) continue;
        const LiveEntry* entry = PaneEntry(i);
        // Decided before ClosePane for the same reason. When the entry did not hold the record's
        // handle, that handle is stopped on its own below.
        const bool bEntryHolds = entry != nullptr && entry->hRealPlay == hPlay;
        ClosePane(i);
        // The record's own handle, when the entry did not hold it.
        if (!bEntryHolds) StopStreamLater(hPlay, false);
        bClosed = true;
    }
    return bClosed;
}

void CLiveViewPanel::ShowError() { CMsgBox::ShowLastError(this, MB_TOPMOST); }

BYTE CLiveViewPanel::IsLivePane(QWidget* pWnd) { return VisiblePaneIndex(pWnd) >= 0 ? TRUE : FALSE; }

BYTE CLiveViewPanel::OpenInSelectedPane(int nDev, int nChannel) {
    CClientData* data = ViewData();
    // Only in live view (view mode 0) and only when a grid exists.
    if (data->nViewMode != 0 || GetGrid() == nullptr) return FALSE;
    return OpenChannel(GetGrid()->GetPaneWnd(static_cast<BYTE>(data->iSelPane[0])), nDev, nChannel);
}

BYTE CLiveViewPanel::OpenChannel(QWidget* pPane, int nDev, int nChannel) {
    const int i = VisiblePaneIndex(pPane);
    // A pane outside the visible grid, a device index that is not valid, or a channel outside 0 to
    // 31 changes nothing.
    if (i < 0 || !ValidDevice(nDev) || nChannel < 0 || nChannel >= kChannelLimit) return FALSE;
    CClientData* data = ViewData();
    // Live view and the selection move to the target pane before anything closes, so the frames
    // are redrawn around it.
    data->nViewMode = 0;
    data->iSelPane[0] = i;
    GetGrid()->RedrawFrames();
    ClosePane(i);
    // A channel shows in one pane at most.
    for (int j = 0; j < kPaneCount; ++j) {
        const PaneRecord& other = data->stPane[0][j];
        if (j != i && other.hPlay != 0 && other.iDevIndex == nDev && other.iChannel == nChannel) ClosePane(j);
    }
    const LiveEntry& entry = data->stDevice[nDev].stLive[i];
    // A failed start still returns TRUE; the library's last error is shown in a box.
    if (!StartPane(i, pPane, nDev, nChannel, entry.byStream, entry.byTransMode)) ShowError();
    RefreshMainView();
    return TRUE;
}

bool CLiveViewPanel::StartPane(int nPane, QWidget* pPane, int nDev, int nChannel, uint8_t byStream,
                               uint8_t byTransMode) {
    DeviceRecord& dev = ViewData()->stDevice[nDev];
    PaneRecord& record = ViewData()->stPane[0][nPane];
    const uint32_t handle = StartLiveStream(dev.dwLoginHandle, nChannel, pPane, byStream, byTransMode);
    // Handle 0 means the start failed. The record is left reset so that the pane shows as empty.
    if (handle == 0) {
        record.Reset();
        if (pPane != nullptr) pPane->update();
        return false;
    }
    ShowAlarmAreas(handle, handle);
    // Fills in both the device's entry for this pane and the pane's record with the new handle,
    // stream and transfer mode.
    BindLiveStream(dev.stLive[nPane], record, nDev, nChannel, handle, byStream, byTransMode);
    // The device answers later: the pane says what comes of it.
    if (auto* pane = qobject_cast<CVideoPane*>(pPane)) pane->WatchStart(handle);
    return true;
}

void CLiveViewPanel::OnOpenAll() {
    // Look 0 is the "close all" look: the same button then closes every pane.
    if (!m_bOpenAllLook) {
        CloseAll();
        return;
    }
    CClientData* data = ViewData();
    int p = 0;
    // Panes are filled in order across logged-in devices. For example, device 0 with 4 channels
    // and device 2 with 8 channels give panes 0-3 to device 0 channels 0-3 and panes 4-11 to
    // device 2 channels 0-7. Filling stops at kPaneCount. Stream 1 is always asked for.
    for (int d = 0; d < kDeviceCount && p < kPaneCount; ++d) {
        DeviceRecord& dev = data->stDevice[d];
        if (dev.dwLoginHandle == 0) continue;
        const int channels = DeviceChannelCount(dev);
        for (int c = 0; c < channels && p < kPaneCount; ++c, ++p)
            StartPane(p, GetGrid()->GetPaneWnd(static_cast<BYTE>(p)), d, c, 1, dev.stLive[p].byTransMode);
    }
    RefreshMainView();
}

void CLiveViewPanel::CloseAll() {
    // The main view is refreshed only when some pane actually closed.
    if (CloseAllPanes()) RefreshMainView();
}

// ---------------------------------------------------------------- suspend and resume

BYTE CLiveViewPanel::IsAnyRecording() {
    for (const DeviceRecord& dev : ViewData()->stDevice)
        for (const LiveEntry& live : dev.stLive)
            if (live.hRealPlay != 0 && live.bRecording != 0) return TRUE;
    return FALSE;
}

void CLiveViewPanel::SuspendPanes() {
    // Cleared first, so a pane that does not play now is not resumed from an earlier suspension.
    m_Suspended = {};
    CClientData* data = ViewData();
    for (int i = 0; i < kPaneCount; ++i) {
        const PaneRecord& record = data->stPane[0][i];
        if (!record.pPane || record.hPlay == 0) continue;
        const LiveEntry* entry = PaneEntry(i);
        if (entry == nullptr) continue;
        // byStream 0 is stored as bMainStream 1; ResumePanes maps it back to stream 0.
        m_Suspended[i] = {record.pPane, record.iDevIndex, entry->byChannel, entry->byStream == 0 ? 1 : 0,
                          entry->byTransMode};
        // The pane itself handles the close message, which ends its stream and recording.
        SendUserMessage(record.pPane, UM_PANE_CLOSE);
    }
}

void CLiveViewPanel::ResumePanes() {
    CClientData* data = ViewData();
    data->nViewMode = 0;
    for (int i = 0; i < kPaneCount; ++i) {
        const Suspended& held = m_Suspended[i];
        // Skipped when the pane widget has been destroyed since (the QPointer is null) or the
        // device index is no longer valid.
        if (!held.pPane || !ValidDevice(held.nDev)) continue;
        // Anything the entry still holds is closed first, and any recording that did not end whole
        // is reported, before the record is cleared and the stream is restarted.
        TellRecordingEnd(CloseLiveEntry(data->stDevice[held.nDev].stLive[i]));
        PaneRecord& record = data->stPane[0][i];
        record.iDevIndex = 0;
        record.iChannel = -1;
        record.hPlay = 0;
        // The stream starts without recording, even if the pane was recording when suspended.
        StartPane(i, held.pPane, held.nDev, held.nChannel, held.bMainStream ? 0 : 1, held.byTransMode);
    }
    RefreshMainView();
}

// ---------------------------------------------------------------- recording and snapshots

QString CLiveViewPanel::CaptureStemOf(const QString& strPrefix, int nDev, int nChannel) const {
    // Channels are numbered from 1 in file names, so channel 0 is named 1.
    return CaptureStem(strPrefix, DeviceNameComponent(ViewData()->stDevice[nDev].szDevName), nChannel + 1,
                       QDateTime::currentDateTime());
}

BYTE CLiveViewPanel::SetPaneRecording(int nPane, BYTE bStart, bool* pFailed) {
    // Cleared on entry, so a return before any attempt (bad pane, no stream, no storage folders)
    // reports no failure.
    if (pFailed != nullptr) *pFailed = false;
    if (nPane < 0 || nPane >= kPaneCount) return FALSE;
    CClientData* data = ViewData();
    const PaneRecord& record = data->stPane[0][nPane];
    LiveEntry* entry = PaneEntry(nPane);
    if (entry == nullptr || entry->hRealPlay == 0) return FALSE;
    QString strRecord, strBmp, strPlayback, strDownload;
    if (!data->GetStorageDirs(strRecord, strBmp, strPlayback, strDownload)) return FALSE;
    if (bStart) {
        if (entry->bRecording) return FALSE;
        // The file is reserved before saving starts. An empty path means no name could be
        // reserved, which counts as a failure.
        const QString path = ReserveCaptureFile(strRecord, CaptureStemOf(QString(), record.iDevIndex, entry->byChannel),
                                                QStringLiteral(".H264"));
        if (path.isEmpty()) {
            if (pFailed != nullptr) *pFailed = true;
            return FALSE;
        }
        if (!NetCall<ORV_Net_RealPlayDataSaveStart>(entry->hRealPlay, QFile::encodeName(path).constData(), NET_SAVE_FRAME)) {
            // The reserved file is removed again when the library refuses to start saving.
            QFile::remove(path);
            ShowError();
            if (pFailed != nullptr) *pFailed = true;
            return FALSE;
        }
        entry->bRecording = 1;
        // The stored path is how RecordingOf matches later failure events to this recording.
        entry->strRecordFile = path;
    } else {
        if (!entry->bRecording) return FALSE;
        const RecordingEnd end = StopLiveRecording(*entry);
        TellRecordingEnd(end);
        // A stop always clears the recording state. It counts as failed only when the file was not
        // left whole.
        if (pFailed != nullptr) *pFailed = !end.bWhole;
    }
    RefreshMainView();
    return TRUE;
}

void CLiveViewPanel::OnSaveFailed(int nDev, uint32_t hPlay, int iSysError, const QString& strPath) {
    const QByteArray file = QFile::encodeName(strPath);
    g_DebugLog.Trace("[ERROR]local recording %s (device %d, stream %u) ended: errno %d\n", file.constData(), nDev,
                     hPlay, iSysError);
    // The event comes once the file is closed.
    RemoveIfEmpty(strPath);
    // Matched by its file: a late event about a recording that ended
    // before must not end the one that records now on the same stream.
    LiveEntry* entry = RecordingOf(strPath);
    if (entry == nullptr) {
        g_DebugLog.Trace("[WARN]no pane records %s any more: its failure is not shown\n", file.constData());
        return;
    }
    // The pane stops recording at once, even when the box is suppressed below.
    entry->bRecording = 0;
    entry->strRecordFile.clear();
    UpdateButtons();
    RefreshMainView();
    // The failure is still logged and the buttons are still updated; only the box is suppressed.
    if (DiskFailedLately(strPath)) {
        g_DebugLog.Trace("[WARN]%s: its disk failed moments ago, and that was said\n", file.constData());
        return;
    }
    // The settings file's wording of a system error, which reads errno.
    errno = iSysError;
    AddSaveFailure(LangFormat(2700, {strPath, CIniFile::GetErrorText()}));
}

void CLiveViewPanel::RemoveIfEmpty(const QString& strFile) {
    const QFileInfo info(strFile);
    // Only an existing regular file of size zero is removed; the trace is written only when the
    // removal succeeds.
    if (!info.isFile() || info.size() != 0 || !QFile::remove(strFile)) return;
    g_DebugLog.Trace("[TIP]empty recording %s removed\n", QFile::encodeName(strFile).constData());
}

LiveEntry* CLiveViewPanel::RecordingOf(const QString& strFile) const {
    for (DeviceRecord& dev : ViewData()->stDevice)
        for (LiveEntry& entry : dev.stLive)
            if (entry.bRecording != 0 && IsFileOfRecording(entry.strRecordFile, strFile)) return &entry;
    return nullptr;
}

bool CLiveViewPanel::DiskFailedLately(const QString& strFile) {
    struct stat st {};
    // The disk is identified by the st_dev of the file's folder. If that folder cannot be stat'ed,
    // the failure is always shown.
    if (::stat(QFile::encodeName(QFileInfo(strFile).absolutePath()).constData(), &st) != 0) return false;
    const uint64_t now = OrvTickMs();
    // The first failure on a disk inserts its tick and is never counted as "lately".
    auto [it, bNew] = m_diskFailedTick.try_emplace(static_cast<uint64_t>(st.st_dev), now);
    // One due to show takes it: no new box either way.
    const bool bLately = !bNew && !m_bSaveFailuresDue && now - it->second < OrvScaledMs(kDiskQuietMs);
    it->second = now;
    return bLately;
}

void CLiveViewPanel::TellRecordingEnd(const RecordingEnd& end) {
    if (end.bWhole) return;
    const QByteArray file = QFile::encodeName(end.strPath);
    g_DebugLog.Trace("[WARN]local recording %s is not whole (error %u)\n", file.constData(), end.dwError);
    QString text;
    // Three cases are said differently: a library error other than a failed file open; a file open
    // that failed and left no file; and a file open that failed but left a file.
    if (end.dwError != NET_ERR_FILE_OPEN) {
        text = LangFormat(2722, {end.strPath, CTextTable::GetInstance()->ErrorText(end.dwError)});
    } else if (!QFileInfo::exists(end.strPath)) {
        text = LangFormat(2721, {end.strPath});  // no key frame came: the library made no file
    } else {
        // Left as it is, empty or not: its writer may not be done with it
        // (a stalled disk), and what it still writes is the user's.
        text = LangFormat(2720, {end.strPath});
    }
    AddSaveFailure(text);
}

void CLiveViewPanel::AddSaveFailure(const QString& strText) {
    // Nobody could answer a box now; the log has the failure already.
    if (m_bEnding || CMsgBox::IsLogOnly()) return;
    m_saveFailures.append(strText);
    ScheduleSaveFailures();
}

void CLiveViewPanel::ScheduleSaveFailures() {
    // The recordings on one full disk fail within moments of each other:
    // they are said together.
    if (m_bSaveFailuresDue || m_bSaveFailuresShown || m_saveFailures.isEmpty()) return;
    m_bSaveFailuresDue = true;
    ScaledSingleShot(kSaveFailuresGatherMs, this, [this] { ShowSaveFailures(); });
}

void CLiveViewPanel::ShowSaveFailures() {
    // Cleared first, so failures added while the box is open are queued but not scheduled until it
    // closes.
    m_bSaveFailuresDue = false;
    if (m_bSaveFailuresShown || m_saveFailures.isEmpty()) return;
    const QString text = m_saveFailures.join(QStringLiteral("\n\n"));
    m_saveFailures.clear();
    m_bSaveFailuresShown = true;
    // Guards against the bar being destroyed while the box is open; after that, no member may be
    // touched.
    const QPointer<CLiveViewPanel> self(this);
    CMsgBox::Show(this, text, MB_ICONERROR | MB_TOPMOST);
    if (self.isNull()) return;
    m_bSaveFailuresShown = false;
    // Those that ended while the box showed get the next one.
    ScheduleSaveFailures();
}

void CLiveViewPanel::ToggleRecord() {
    const int sel = ViewData()->iSelPane[0];
    LiveEntry* entry = PaneEntry(sel);
    if (entry == nullptr || entry->hRealPlay == 0) return;
    const bool bWasRecording = entry->bRecording != 0;
    // SetPaneRecording is given the opposite of the current state.
    const bool bChanged = SetPaneRecording(sel, bWasRecording ? FALSE : TRUE) != 0;
    // The look follows the entry's actual state after the attempt, so a failed start leaves the
    // "not recording" look.
    ApplyLook(IDC_RECORD, m_bRecordingLook, entry->bRecording);
    UpdateButtons();
    // The recordings folder opens only after a successful stop.
    if (bChanged && bWasRecording) OpenStorageFolder(ViewData()->RecordFilesDir);
}

void CLiveViewPanel::OnRecordAll() {
    // Look 0 means some pane is recording, and the button then stops every recording.
    if (!m_bRecordAllLook) {
        StopAllRecord();
        return;
    }
    // The first failure ends the round: a folder that takes no file would
    // give the same box for every pane.
    bool bChanged = false;
    for (int p = 0; p < kPaneCount; ++p) {
        bool bFailed = false;
        // Panes that do not play return FALSE without setting bFailed, so they do not end the
        // round.
        bChanged = SetPaneRecording(p, TRUE, &bFailed) != 0 || bChanged;
        if (bFailed) break;
    }
    if (bChanged) UpdateButtons();
}

void CLiveViewPanel::StopAllRecord() {
    bool bChanged = false;
    // Every pane is tried; bChanged records whether any recording actually stopped.
    for (int p = 0; p < kPaneCount; ++p) bChanged = SetPaneRecording(p, FALSE) != 0 || bChanged;
    if (!bChanged) return;
    UpdateButtons();
    // The recordings folder opens only when at least one recording stopped.
    OpenStorageFolder(ViewData()->RecordFilesDir);
}

void CLiveViewPanel::TakeSnapshot() {
    CClientData* data = ViewData();
    const int sel = data->iSelPane[0];
    LiveEntry* entry = PaneEntry(sel);
    if (entry == nullptr || entry->hRealPlay == 0) return;
    QString strRecord, strBmp, strPlayback, strDownload;
    if (!data->GetStorageDirs(strRecord, strBmp, strPlayback, strDownload)) return;
    // Snapshots are named with the "Monitor_" prefix and saved in the snapshot (bitmap) folder.
    SaveSnapshot(entry->hRealPlay, strBmp,
                 CaptureStemOf(QStringLiteral("Monitor_"), data->stPane[0][sel].iDevIndex, entry->byChannel));
}

// ---------------------------------------------------------------- device commands

int CLiveViewPanel::SelectedDevice() const {
    const CClientData* data = ViewData();
    // The index can be one that is not valid; every caller checks it with ValidDevice.
    return data->stPane[0][data->iSelPane[0]].iDevIndex;
}

void CLiveViewPanel::OnAlarmClear() { SelectedDeviceCommand(IDC_ALARM_CLEAR); }
void CLiveViewPanel::OnManualAlarm() { SelectedDeviceCommand(IDC_MANUAL_ALARM); }
void CLiveViewPanel::OnArm() { SelectedDeviceCommand(IDC_ARM); }

void CLiveViewPanel::SelectedDeviceCommand(int nID) {
    const int d = SelectedDevice();
    if (!ValidDevice(d)) return;
    const DeviceRecord& dev = ViewData()->stDevice[d];
    const uint32_t hLogin = dev.dwLoginHandle;
    // Computed from the current state, so the call asks for the opposite: manual alarm or arming
    // switches on when it is 0 now and off otherwise.
    const bool bOn = nID == IDC_MANUAL_ALARM ? dev.bManualAlarm == 0 : dev.bArmed == 0;
    std::function<NetOutcome()> call;
    switch (nID) {
        case IDC_ALARM_CLEAR: call = [hLogin] { return Outcome(NetCall<ORV_Net_AlarmClear>(hLogin)); }; break;
        case IDC_MANUAL_ALARM:
            call = [hLogin, bOn] { return Outcome(NetCall<ORV_Net_ManualAlarmSwitch>(hLogin, bOn)); };
            break;
        case IDC_ARM: call = [hLogin, bOn] { return Outcome(NetCall<ORV_Net_DefenceSwitch>(hLogin, bOn)); }; break;
        default: return;
    }
    // The device answers on a device task; the button takes no click
    // meanwhile, and the outcome shows when it comes.
    DeviceTaskOptions options;
    options.pHold = Button(nID);
    // The lane is keyed by the login handle.
    options.dwLane = hLogin;
    CDeviceTask::Start<NetOutcome>(
        this, std::move(call), [this, nID, d, hLogin, bOn](NetOutcome& outcome) {
            OnDeviceCommandDone(nID, d, hLogin, bOn, outcome);
        },
        {}, options);
}

void CLiveViewPanel::OnDeviceCommandDone(int nID, int d, uint32_t hLogin, bool bOn, const NetOutcome& outcome) {
    DeviceRecord& dev = ViewData()->stDevice[d];
    // Logged out meanwhile: what the device said is about a login that
    // has ended.
    if (dev.dwLoginHandle != hLogin) return;
    if (!outcome.bOk) {
        CMsgBox::ShowError(this, outcome.dwError, MB_TOPMOST);
        return;
    }
    switch (nID) {
        case IDC_ALARM_CLEAR: UpdateButtons(); return;
        case IDC_MANUAL_ALARM:
            dev.bManualAlarm = bOn ? 1 : 0;
            // The look is applied only while that device is still the selected pane's device;
            // otherwise UpdateButtons sets it when the device is selected.
            if (SelectedDevice() == d)
                ApplyLook(IDC_MANUAL_ALARM, m_bManualAlarmLook, dev.bManualAlarm,
                          FormatText(QStringLiteral("[%s] "), {CGbkCodec::ToUnicode(dev.szDevName)}));
            return;
        case IDC_ARM:
            dev.bArmed = bOn ? 1 : 0;
            UpdateButtons();
            return;
        default: return;
    }
}

// ---------------------------------------------------------------- buttons

void CLiveViewPanel::UpdateButtons() {
    CClientData* data = ViewData();
    bool bAnyLoggedIn = false;
    // Without any login, both group buttons are disabled and set to their "open all" and "record
    // all" looks.
    for (const DeviceRecord& dev : data->stDevice) bAnyLoggedIn = bAnyLoggedIn || dev.dwLoginHandle != 0;
    if (!bAnyLoggedIn) {
        ApplyLook(IDC_OPEN_ALL, m_bOpenAllLook, 1);
        ApplyLook(IDC_RECORD_ALL, m_bRecordAllLook, 1);
        Button(IDC_OPEN_ALL)->setEnabled(false);
        Button(IDC_RECORD_ALL)->setEnabled(false);
    } else {
        bool bAnyPlaying = false;
        bool bAnyRecording = false;
        for (int i = 0; i < kPaneCount; ++i) {
            if (data->stPane[0][i].hPlay == 0) continue;
            bAnyPlaying = true;
            const LiveEntry* entry = PaneEntry(i);
            bAnyRecording = bAnyRecording || (entry != nullptr && entry->bRecording != 0);
        }
        Button(IDC_OPEN_ALL)->setEnabled(true);
        // Look 0 ("close all") is shown whenever any pane plays. Record-all is enabled only then,
        // and shows look 0 ("stop all") when any of those panes records.
        ApplyLook(IDC_OPEN_ALL, m_bOpenAllLook, bAnyPlaying ? 0 : 1);
        Button(IDC_RECORD_ALL)->setEnabled(bAnyPlaying);
        ApplyLook(IDC_RECORD_ALL, m_bRecordAllLook, bAnyRecording ? 0 : 1);
    }
    if (GetGrid() != nullptr) GetGrid()->RedrawFrames();
    HidePopups();
    // The selected-pane buttons are left as they are outside live view.
    if (data->nViewMode != 0) return;

    const int sel = data->iSelPane[0];
    const int d = data->stPane[0][sel].iDevIndex;
    const bool bPlaying = ValidDevice(d) && data->stDevice[d].dwLoginHandle != 0 &&
                          data->stDevice[d].stLive[sel].hRealPlay != 0;
    // Relies on ids 228 to 232 being contiguous: record, snapshot, alarm clear, manual alarm and
    // arm are enabled or disabled together.
    for (int nID = IDC_RECORD; nID <= IDC_ARM; ++nID) Button(nID)->setEnabled(bPlaying);
    if (!bPlaying) {
        // Without a playing selected pane, these buttons take fixed default states: arm state 1,
        // manual alarm state 0, record state 0.
        ApplyLook(IDC_ARM, m_bArmLook, 1);
        ApplyLook(IDC_MANUAL_ALARM, m_bManualAlarmLook, 0);
        ApplyLook(IDC_RECORD, m_bRecordingLook, 0);
        Button(IDC_ALARM_CLEAR)->SetToolTipText(LangText(LookOf(IDC_ALARM_CLEAR, 0).nTip));
        return;
    }
    const DeviceRecord& dev = data->stDevice[d];
    const QString prefix = FormatText(QStringLiteral("[%s] "), {CGbkCodec::ToUnicode(dev.szDevName)});
    ApplyLook(IDC_ARM, m_bArmLook, dev.bArmed, prefix);
    ApplyLook(IDC_MANUAL_ALARM, m_bManualAlarmLook, dev.bManualAlarm, prefix);
    ApplyLook(IDC_RECORD, m_bRecordingLook, dev.stLive[sel].bRecording);
    // Alarm clear has a single look; only its tooltip gets the device-name prefix.
    Button(IDC_ALARM_CLEAR)->SetToolTipText(prefix + LangText(LookOf(IDC_ALARM_CLEAR, 0).nTip));
}
