#include "CVideoPane.h"

#include <QPainter>

#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "BarRules.h"
#include "CLangManager.h"
#include "CMenuTracker.h"
#include "menus/CMenuXP.h"
#include "CMsgBox.h"
#include "CSplitScreenPanel.h"
#include "CTextTable.h"
#include "LiveStreamOps.h"
#include "NetGate.h"
#include "ScaledTimer.h"
#include "StreamStart.h"
#include "StreamStops.h"
#include "SysTime.h"
#include "UserMessages.h"
#include "ViewCommon.h"
#include "ViewTime.h"

namespace {

struct MenuItem {
    UINT nID;
    const char* pszText;  // the resource's own text (UTF-8)
};

// Menu resource 321. The texts the panes show come from the language files;
// the audio item is never shown.
constexpr MenuItem kLiveItems[] = {
    {CVideoPane::ID_CLOSE_REALPLAY, "关闭实时监控"}, {CVideoPane::ID_AUDIO_SWITCH, "音频开关"},
    {CVideoPane::ID_VIDEO_REVERT, "视频恢复"},        {CVideoPane::ID_VIDEO_ZOOMIN, "视频放大"},
    {CVideoPane::ID_VIDEO_ZOOMOUT, "视频缩小"},       {CVideoPane::ID_SWITCH_STREAM, "切换码流"},
};
constexpr MenuItem kPlayBackItems[] = {
    {CVideoPane::ID_CLOSE_PLAYBACK, "关闭录像回放"}, {CVideoPane::ID_AUDIO_SWITCH, "音频开关"},
    {CVideoPane::ID_VIDEO_REVERT, "视频恢复"},        {CVideoPane::ID_VIDEO_ZOOMIN, "视频放大"},
    {CVideoPane::ID_VIDEO_ZOOMOUT, "视频缩小"},       {CVideoPane::ID_SWITCH_STREAM, "切换码流"},
};
constexpr MenuItem kLocalItems[] = {
    {CVideoPane::ID_CLOSE_LOCALPLAY, "关闭录像回放"}, {CVideoPane::ID_AUDIO_SWITCH, "音频开关"},
    {CVideoPane::ID_VIDEO_REVERT, "视频恢复"},         {CVideoPane::ID_VIDEO_ZOOMIN, "视频放大"},
    {CVideoPane::ID_VIDEO_ZOOMOUT, "视频缩小"},
};

template <size_t N>
void AddItems(QMenu* pSub, const MenuItem (&items)[N]) {
    for (const MenuItem& item : items) CMenuXP::SetCommandId(pSub->addAction(QString::fromUtf8(item.pszText)), item.nID);
}

QAction* FindItem(QMenu* pSub, UINT nID) {
    for (QAction* action : pSub->actions())
        if (CMenuXP::CommandId(action) == nID) return action;
    return nullptr;
}

void SetItemText(QMenu* pSub, UINT nID, UINT nTextID) {
    if (QAction* action = FindItem(pSub, nID)) action->setText(LangText(nTextID));
}

void RemoveItem(QMenu* pSub, UINT nID) {
    if (QAction* action = FindItem(pSub, nID)) pSub->removeAction(action);
}

// "Connecting…", while a start waits for the device's answer.
constexpr UINT kConnectingText = 2900;
// How often a start is looked at until it shows or fails.
constexpr uint32_t kStartWatchMs = 200;
// Between the pane's edge and its words.
constexpr int kNoticeMargin = 4;

// The stop time of a restarted playback: the end of what the devices record.
QVMX_Time_t PlayBackStopTime() {
    QVMX_Time_t t{};
    t.wYear = 2037;
    t.byMonth = 12;
    t.byDay = 31;
    return t;
}

}  // namespace

CVideoPane::CVideoPane(int nIndex, CSplitScreenPanel* pContainer)
    : CChildPanel(IDD, pContainer, kBackColor), m_nIndex(nIndex), m_pContainer(pContainer) {
    // Every move counts for the full-screen activity report.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    connect(&m_startWatch, &QTimer::timeout, this, [this] { OnStartWatch(); });
    hide();
}

BOOL CVideoPane::OnInitDialog() {
    CChildPanel::OnInitDialog();
    CMenuXP::EnableForWindow(this, TRUE);
    CMenuXP::ConvertMenuBar(this);
    return TRUE;
}

PaneRecord* CVideoPane::Record() const {
    if (m_nViewMode < 0 || m_nViewMode > 1) return nullptr;
    return &ViewData()->stPane[m_nViewMode][m_nIndex];
}

uint32_t CVideoPane::CurrentHandle() const {
    if (m_nViewMode == 2) return ViewData()->stLocalPlay[m_nIndex].hRecPlay;
    const PaneRecord* record = Record();
    return record != nullptr ? record->hPlay : 0;
}

LRESULT CVideoPane::OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != UM_PANE_CLOSE) return CChildPanel::OnUserMessage(msg, wParam, lParam);
    if (m_nViewMode == 0) CloseLive();
    if (m_nViewMode == 1) ClosePlayBack();
    return 0;
}

void CVideoPane::OnCommand(UINT nID) {
    const uint32_t handle = CurrentHandle();
    switch (nID) {
        case ID_CLOSE_REALPLAY: CloseLive(); break;
        case ID_SWITCH_STREAM: SwitchStream(TRUE, 0); break;
        case ID_CLOSE_PLAYBACK: ClosePlayBack(); break;
        case ID_CLOSE_LOCALPLAY: CloseLocal(); break;
        case ID_VIDEO_REVERT:
            if (handle != 0) NetCall<ORV_Net_VideoCtrl_ZoomRevert>(handle);
            break;
        case ID_VIDEO_ZOOMIN:
            if (handle != 0) NetCall<ORV_Net_VideoCtrl_ZoomIn>(handle);
            break;
        case ID_VIDEO_ZOOMOUT:
            if (handle != 0) NetCall<ORV_Net_VideoCtrl_ZoomOut>(handle);
            break;
        default: break;
    }
}

// ---------------------------------------------------------------- closing

void CVideoPane::CloseLive() {
    PaneRecord& record = ViewData()->stPane[0][m_nIndex];
    SetNotice({});
    if (record.hPlay == 0) return;
    std::vector<StreamStop> stops{{record.hPlay, false}};
    if (ValidDevice(record.iDevIndex)) {
        LiveEntry& entry = ViewData()->stDevice[record.iDevIndex].stLive[m_nIndex];
        // The recording first: ended with its stream, how it ended would
        // not be known.
        TellLiveRecordingEnd(StopLiveRecording(entry));
        // The entry may hold the same handle: it is stopped once.
        if (entry.hRealPlay != record.hPlay) stops.push_back({entry.hRealPlay, false});
        const uint8_t byChannel = entry.byChannel;
        entry.Reset();
        entry.byChannel = byChannel;
    }
    // The device's acknowledgement is not waited for here; a stop that
    // fails says nothing new (the pane is empty already), and is logged.
    StopStreamsLater(std::move(stops));
    record.hPlay = 0;
    update();
    RefreshMainView();
}

void CVideoPane::ClosePlayBack() {
    PaneRecord& record = ViewData()->stPane[1][m_nIndex];
    SetNotice({});
    if (record.hPlay == 0) return;
    std::vector<StreamStop> stops{{record.hPlay, true}};
    if (ValidDevice(record.iDevIndex)) {
        PlayBackEntry& entry = ViewData()->stDevice[record.iDevIndex].stPlayBack[m_nIndex];
        if (entry.hPlayBack != record.hPlay) stops.push_back({entry.hPlayBack, true});
        entry.Reset();
    }
    StopStreamsLater(std::move(stops));
    record.hPlay = 0;
    update();
    RefreshMainView();
}

void CVideoPane::CloseLocal() {
    LocalPlayRecord& local = ViewData()->stLocalPlay[m_nIndex];
    if (local.hRecPlay == 0) return;
    if (!NetCall<ORV_Net_RecPlayStop>(local.hRecPlay)) CMsgBox::ShowLastError(this);
    if (local.hPaneWnd) local.hPaneWnd->update();
    local.Reset();
    update();
    RefreshMainView();
}

// ---------------------------------------------------------------- starts

std::atomic<bool>& CVideoPane::PictureFlag() const {
    // One per pane place, for the life of the process: a draw callback may
    // still come once after the pane has gone (its stream's stop runs on a
    // device task), and finds a flag there.
    static std::atomic<bool> flags[3][kPaneCount];
    return flags[std::clamp(m_nViewMode, 0, 2)][std::clamp(m_nIndex, 0, kPaneCount - 1)];
}

void CVideoPane::WatchStart(uint32_t hPlay) {
    SetNotice(LangText(kConnectingText));
    m_hStarting = hPlay;
    PictureFlag() = false;
    NetCall<ORV_Net_RealPlayDrawCBRegister>(hPlay, &CVideoPane::PictureDrawn, &PictureFlag());
    StartScaledTimer(m_startWatch, kStartWatchMs);
}

void CVideoPane::PictureDrawn(HWND, HDC, void* pUser) {
    if (pUser != nullptr) *static_cast<std::atomic<bool>*>(pUser) = true;
}

void CVideoPane::OnStartWatch() {
    // Closed, or replaced by another stream (which watches anew).
    if (m_hStarting == 0 || CurrentHandle() != m_hStarting) {
        SetNotice({});
        return;
    }
    const StreamStart start = StreamStartState(m_hStarting, PictureFlag());
    switch (start.eState) {
        case StreamStart::State::Showing:
            // Every later picture would call in vain.
            NetCall<ORV_Net_RealPlayDrawCBRegister>(m_hStarting, nullptr, nullptr);
            SetNotice({});
            return;
        case StreamStart::State::Refused:
            FailStart(start.dwError);
            return;
        case StreamStart::State::Waiting:
            // Accepted and no picture yet, or not answered yet: the library
            // says which when it knows.
            return;
    }
}

void CVideoPane::FailStart(uint32_t dwError) {
    if (m_nViewMode == 0) CloseLive();
    if (m_nViewMode == 1) ClosePlayBack();
    SetNotice(CTextTable::GetInstance()->ErrorText(dwError));
}

void CVideoPane::SetNotice(const QString& strNotice) {
    if (strNotice.isEmpty()) {
        m_startWatch.stop();
        m_hStarting = 0;
    }
    if (strNotice == m_strNotice) return;
    m_strNotice = strNotice;
    update();
}

// ---------------------------------------------------------------- stream switch

void CVideoPane::SwitchStream(BYTE bToggle, BYTE nStream) {
    if (m_nViewMode == 0) SwitchLiveStream(bToggle, nStream);
    if (m_nViewMode == 1) RestartPlayBack(bToggle, nStream);
}

void CVideoPane::SwitchLiveStream(BYTE bToggle, BYTE nStream) {
    PaneRecord& record = ViewData()->stPane[0][m_nIndex];
    if (!ValidDevice(record.iDevIndex)) return;
    DeviceRecord& dev = ViewData()->stDevice[record.iDevIndex];
    LiveEntry& entry = dev.stLive[m_nIndex];
    if (entry.hRealPlay == 0) return;
    if (!bToggle && nStream == entry.byStream) return;
    // A local recording ends with the stream it records.
    TellLiveRecordingEnd(StopLiveRecording(entry));
    // Stopped before the new stream starts; its acknowledgement is not
    // waited for, and a failure says nothing the pane does not (logged).
    std::vector<StreamStop> stops{{entry.hRealPlay, false}};
    if (record.hPlay != entry.hRealPlay) stops.push_back({record.hPlay, false});
    StopStreamsLater(std::move(stops));
    record.hPlay = 0;
    entry.byStream = bToggle ? (entry.byStream == 0 ? 1 : 0) : nStream;
    entry.hRealPlay = StartLiveStream(dev.dwLoginHandle, entry.byChannel, this, entry.byStream, entry.byTransMode);
    if (entry.hRealPlay == 0) {
        // Nothing runs any more: only the reset, which keeps the channel.
        CloseLiveEntry(entry);
        update();
        CMsgBox::ShowLastError(this);
    } else {
        ShowAlarmAreas(0, entry.hRealPlay);
    }
    record.hPlay = entry.hRealPlay;
    if (record.hPlay != 0) WatchStart(record.hPlay);
    RefreshMainView();
}

void CVideoPane::RestartPlayBack(BYTE bToggle, BYTE nStream) {
    PaneRecord& record = ViewData()->stPane[1][m_nIndex];
    if (!ValidDevice(record.iDevIndex)) return;
    DeviceRecord& dev = ViewData()->stDevice[record.iDevIndex];
    PlayBackEntry& entry = dev.stPlayBack[m_nIndex];
    if (entry.hPlayBack == 0) return;
    if (!bToggle && nStream == entry.byFlag) return;
    // Before its first frame a playback has no position: restarting it
    // would start at no time at all, so it keeps playing.
    ORV_Net_PlayBackInfo_t info{};
    if (!NetCall<ORV_Net_PlayBackCurrentTimeGet>(entry.hPlayBack, &info.StartTime) || IsNoTime(info.StartTime)) return;
    std::vector<StreamStop> stops{{entry.hPlayBack, true}};
    if (record.hPlay != entry.hPlayBack) stops.push_back({record.hPlay, true});
    StopStreamsLater(std::move(stops));
    record.hPlay = 0;
    info.StopTime = PlayBackStopTime();
    info.HighQuality = 1;
    info.block = kStartWithoutWaiting;
    entry.byFlag = 0;
    entry.hPlayBack = NetCall<ORV_Net_PlayBackStart>(dev.dwLoginHandle, entry.byChannel, static_cast<HWND>(this), &info,
                                                     nullptr, nullptr);
    if (entry.hPlayBack == 0) {
        entry.Reset();
        update();
        CMsgBox::ShowLastError(this);
    } else {
        // The new playback runs at normal speed.
        entry.nState = 1;
        entry.nSpeed = 0;
    }
    record.hPlay = entry.hPlayBack;
    if (record.hPlay != 0) WatchStart(record.hPlay);
    RefreshMainView();
}

// ---------------------------------------------------------------- mouse

void CVideoPane::Select(bool bRefresh) {
    CClientData* data = ViewData();
    data->nViewMode = m_nViewMode;
    if (m_nViewMode >= 0 && m_nViewMode <= 2) data->iSelPane[m_nViewMode] = m_nIndex;
    if (bRefresh) RefreshMainView();
}

void CVideoPane::EndDrag() {
    m_bDragging = 0;
    m_ptDragFrom = QPoint();
    m_ptDragTo = QPoint();
    if (mouseGrabber() == this) releaseMouse();
}

void CVideoPane::mousePressEvent(QMouseEvent* event) {
    const QPoint pt = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        Select(true);
        m_ptDragFrom = pt;
        m_bDragging = 1;
        // The drag keeps the cursor to the pane (points are clamped to it).
        grabMouse();
        setFocus();
    } else if (event->button() == Qt::RightButton) {
        OnRightButtonDown();
    }
    event->accept();
}

void CVideoPane::OnRightButtonDown() {
    Select(true);
    setFocus();
    EndDrag();
}

void CVideoPane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Select(false);
        QPointer<CVideoPane> self(this);
        if (m_pContainer != nullptr) SendUserMessage(m_pContainer, UM_TOGGLE_MAXIMIZE);
        if (self.isNull()) return;
        RefreshMainView();
        setFocus();
    } else if (event->button() == Qt::RightButton) {
        OnRightButtonDown();
    }
    event->accept();
}

void CVideoPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) EndDrag();
    if (event->button() == Qt::RightButton) ShowContextMenu(event->position().toPoint());
    event->accept();
}

void CVideoPane::mouseMoveEvent(QMouseEvent* event) {
    QPoint pt = event->position().toPoint();
    if (m_bDragging) {
        pt = ClampToRect(pt, rect());
        const uint32_t handle = CurrentHandle();
        if (handle != 0 && ZoomDragDue(m_ptDragFrom, pt)) {
            m_ptDragTo = pt;
            POINT from{m_ptDragFrom.x(), m_ptDragFrom.y()};
            POINT to{m_ptDragTo.x(), m_ptDragTo.y()};
            NetCall<ORV_Net_VideoCtrl_ZoomMove>(handle, &from, &to);
            m_ptDragFrom = pt;
        }
    }
    const uint64_t now = OrvTickMs();
    if (ActivityReportDue(now, m_dwActivityTick, pt, m_ptActivity, OrvScaledMs(kActivityReportMs))) {
        if (m_pContainer != nullptr) PostUserMessage(m_pContainer, UM_FULLSCREEN_ACTIVITY);
        m_dwActivityTick = now;
        m_ptActivity = pt;
    }
    event->accept();
}

bool CVideoPane::InFullScreen() const {
    if (m_pContainer != nullptr && m_pContainer->isWindow()) return true;
    QWidget* bar = ViewBarOf(m_nViewMode);
    return bar != nullptr && bar->isWindow();
}

void CVideoPane::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (InFullScreen()) return;
    const uint32_t handle = CurrentHandle();
    if (handle == 0) return;
    if (event->angleDelta().y() > 0)
        NetCall<ORV_Net_VideoCtrl_ZoomIn>(handle);
    else
        NetCall<ORV_Net_VideoCtrl_ZoomOut>(handle);
}

// ---------------------------------------------------------------- painting

void CVideoPane::showEvent(QShowEvent* event) {
    CChildPanel::showEvent(event);
    // The last picture is drawn again rather than waiting for the next one.
    // Never from paintEvent: a refresh asks for a repaint.
    const uint32_t handle = CurrentHandle();
    if (handle == 0) return;
    if (m_nViewMode == 0) NetCall<ORV_Net_RealPlayRefresh>(handle);
    if (m_nViewMode == 1) NetCall<ORV_Net_PlayBackRefresh>(handle);
    if (m_nViewMode == 2) NetCall<ORV_Net_RecPlayRefresh>(handle);
}

void CVideoPane::paintEvent(QPaintEvent*) {
    // A pane whose stream ended shows its background at once: the display
    // of a stream that died on a library thread lets go of the pane only
    // later, and would paint its last picture until then. Words cover a
    // stream that has shown no picture yet; those of a start go with its
    // stream (the watch drops them at its next look).
    if (!CClientData::HasInstance()) return;
    const uint32_t handle = CurrentHandle();
    const bool bWords = !m_strNotice.isEmpty() && (m_hStarting == 0 || handle == m_hStarting);
    if (handle != 0 && !bWords) return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(backgroundRole()));
    if (!bWords) return;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(kNoticeMargin, kNoticeMargin, -kNoticeMargin, -kNoticeMargin),
                     Qt::AlignCenter | Qt::TextWordWrap, m_strNotice);
}

// ---------------------------------------------------------------- context menu

QMenu* CVideoPane::BuildMenuResource(QWidget* pParent) {
    auto* menu = new QMenu(pParent);  // owned by the caller
    AddItems(menu->addMenu(QStringLiteral("Live")), kLiveItems);
    AddItems(menu->addMenu(QStringLiteral("PlayBack")), kPlayBackItems);
    AddItems(menu->addMenu(QStringLiteral("LocalPlay")), kLocalItems);
    return menu;
}

bool CVideoPane::PrepareMenu(QMenu* pSub) const {
    CClientData* data = ViewData();
    switch (m_nViewMode) {
        case 0: {
            const PaneRecord& record = data->stPane[0][m_nIndex];
            if (!ValidDevice(record.iDevIndex)) return false;
            const LiveEntry& entry = data->stDevice[record.iDevIndex].stLive[m_nIndex];
            if (entry.hRealPlay == 0) return false;
            SetItemText(pSub, ID_CLOSE_REALPLAY, 686);
            SetItemText(pSub, ID_SWITCH_STREAM, entry.byStream == 0 ? 692 : 693);
            break;
        }
        case 1: {
            const PaneRecord& record = data->stPane[1][m_nIndex];
            if (!ValidDevice(record.iDevIndex)) return false;
            if (data->stDevice[record.iDevIndex].stPlayBack[m_nIndex].hPlayBack == 0) return false;
            SetItemText(pSub, ID_CLOSE_PLAYBACK, 696);
            RemoveItem(pSub, ID_SWITCH_STREAM);
            break;
        }
        case 2:
            if (data->stLocalPlay[m_nIndex].hRecPlay == 0) return false;
            SetItemText(pSub, ID_CLOSE_LOCALPLAY, 990);
            break;
        default: return false;
    }
    RemoveItem(pSub, ID_AUDIO_SWITCH);
    SetItemText(pSub, ID_VIDEO_REVERT, 689);
    SetItemText(pSub, ID_VIDEO_ZOOMIN, 691);
    SetItemText(pSub, ID_VIDEO_ZOOMOUT, 690);
    return true;
}

void CVideoPane::ShowContextMenu(QPoint ptClient) {
    if (m_nViewMode < 0 || m_nViewMode > 2) return;
    std::unique_ptr<QMenu> resource(BuildMenuResource(nullptr));
    QMenu* sub = resource->actions().at(m_nViewMode)->menu();
    if (!PrepareMenu(sub)) return;
    CMenuXP::AttachMenu(this, sub);
    QPointer<CVideoPane> self(this);
    const UINT nID = CMenuXP::CommandId(CMenuTracker::Track(sub, mapToGlobal(ptClient)));
    resource.reset();
    if (self && nID != 0) OnCommand(nID);
}
