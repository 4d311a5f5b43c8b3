/*
 * Holds the main window's contents: six toolbar buttons, eight child panels made through
 * CPanelFactory, and two splitters dividing them. OnInitDialog makes the panels, lays them out and
 * attaches to the device-event bridge. SwitchView then moves between live (0), playback (1) and
 * local play (2) by stopping the old mode's streams, showing the new panels and refreshing
 * selections through RefreshView. Device events reach OnDevNotify, which feeds the event panel and
 * handles lost devices, renames, ended playbacks and failed saves. Destroy stops streams, waits
 * for device tasks and deletes the panels in a fixed order, only once.
 */
#include "CMainPanel.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QPainter>
#include <QTreeWidget>
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "CClientData.h"
#include "CDebugLog.h"
#include "CDevEventBridge.h"
#include "CDeviceTask.h"
#include "CDevicePanel.h"
#include "CEventPanel.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "live/CLiveViewPanel.h"
#include "CLocalConfigDlg.h"
#include "local/CLocalPlayPanel.h"
#include "logs/CLogSearchDlg.h"
#include "CMasterVolume.h"
#include "CMsgBox.h"
#include "CQtTranslations.h"
#include "CPanelFactory.h"
#include "playback/CPlayBackPanel.h"
#include "playback/CRecDownloadDlg.h"
#include "playback/CRecSearchPanel.h"
#include "CRemoteConfigDlg.h"
#include "controls/CSkinButton.h"
#include "skin/CSkinStore.h"
#include "CStatusPanel.h"
#include "StreamStops.h"
#include "playback/CTimeLineCtrl.h"
#include "playback/CTimeLinePanel.h"
#include "CtrlId.h"
#include "DialogUnits.h"
#include "MainPanelLayout.h"
#include "MainWindow.h"
#include "controls/SkinButtonSetup.h"
#include "UserMessages.h"

namespace {

// The left column's width and the bottom band's height for the first layout only; later layouts
// keep the sizes the panels have.
constexpr int kInitialLeftWidth = 200;
// The bottom band opens tall enough for the time line's column of three
// 22-pixel zoom buttons over its 18-pixel legend row; at 61 they overlap.
constexpr int kInitialBottomHeight = 90;
// Time-line row counts indexed by UM_SET_LAYOUT's lParam: lParam 3 gives 9 rows.
constexpr int kTimeLineRows[8] = {1, 4, 6, 9, 7, 10, 13, 16};
// The longest name taken from an event, passed to CGbkCodec::CopyField as its limit.
constexpr size_t kMaxName = 31;

CClientData* Data() { return CClientData::GetInstance(); }

template <typename T>
void DestroyPanel(T*& pPanel) {
    // Qt parent ownership: the panel is a child of the main panel, deleted
    // here so that the order is ours.
    delete pPanel;
    // Nulling the pointer lets every later nullptr check in this class skip the deleted panel.
    pPanel = nullptr;
}

template <typename T>
void MoveIfThere(T* pWnd, const QRect& rc) {
    if (pWnd != nullptr) pWnd->setGeometry(rc);
}

// A device text from an event, within its length: empty when there is none.
bool EventText(const ORV_Net_DevNotify_t& event, char* field, size_t fieldSize) {
    uint32_t length = event.dwDataLen;  // a packed field: copied, never bound to a reference
    length = std::min<uint32_t>(length, sizeof(event.szData));
    // The text is built in a local buffer first, so an empty result leaves the device's field as
    // it was.
    char text[kNameField];
    CGbkCodec::CopyField(text, sizeof(text), event.szData, length, kMaxName);
    if (text[0] == '\0') return false;
    // Copies the smaller of the two sizes, so a field shorter than kNameField is not overrun.
    std::memcpy(field, text, std::min(fieldSize, sizeof(text)));
    return true;
}

// The client plays no sound of its own, so a machine without a sound card
// hears of it once, not at every start: the log has it each time, the box
// only the first time (again after a start that found a mixer).
void TellMissingMixer(QWidget* pParent) {
    CClientData* data = Data();
    // A minimum volume of -1 cast to DWORD means no mixer was found.
    if (CMasterVolume::GetInstance()->GetMinVolume() != static_cast<DWORD>(-1)) {
        data->bNoMixerTold = false;
        return;
    }
    g_DebugLog.Trace("[WARN]no sound mixer: audio and talk are not available\n");
    if (data->bNoMixerTold) return;
    data->bNoMixerTold = true;
    CMsgBox::ShowText(pParent, 224, MB_ICONINFORMATION);
}

}  // namespace

CMainPanel::CMainPanel(QWidget* pParent)
    : CChildPanel(IDD, pParent, 0x1C1C1C),
      m_btnLocalPlay(new CSkinButton(this)),
      m_btnRemoteConfig(new CSkinButton(this)),
      m_btnLogSearch(new CSkinButton(this)),
      m_btnLocalConfig(new CSkinButton(this)),
      m_btnLive(new CSkinButton(this)),
      m_btnPlayBack(new CSkinButton(this)) {
    // Toolbar buttons, each 33 by 29 dialog units at y 10, spaced 41 units apart from x 9.
    const struct {
        CSkinButton* button;
        int id;
        int x;
    } buttons[] = {{m_btnLive, 209, 9},         {m_btnPlayBack, 210, 50},     {m_btnLocalPlay, 213, 91},
                   {m_btnLogSearch, 202, 132}, {m_btnRemoteConfig, 204, 173}, {m_btnLocalConfig, 203, 214}};
    for (const auto& b : buttons) {
        SetCtrlId(b.button, b.id);
        b.button->setGeometry(DluRect(b.x, 10, 33, 29));
    }
    // The places of the two splitter bars, taken over when they are made.
    for (int id : {211, 212}) {
        // Hidden placeholders carrying the splitter ids 211 and 212, so the first Layout can place
        // them through FindCtrl before SetupSplitters runs.
        auto* place = new QWidget(this);
        SetCtrlId(place, id);
        place->hide();
    }
    connect(m_btnLive, &QAbstractButton::clicked, this, [this] { SwitchView(0); });
    connect(m_btnPlayBack, &QAbstractButton::clicked, this, [this] { SwitchView(1); });
    connect(m_btnLocalPlay, &QAbstractButton::clicked, this, [this] { SwitchView(2); });
    connect(m_btnLogSearch, &QAbstractButton::clicked, this, [this] { OnLogSearch(); });
    connect(m_btnRemoteConfig, &QAbstractButton::clicked, this, [this] { OnRemoteConfig(); });
    connect(m_btnLocalConfig, &QAbstractButton::clicked, this, [this] { OnLocalConfig(); });
}

CMainPanel::~CMainPanel() { Destroy(); }

BOOL CMainPanel::OnInitDialog() {
    CClientData* data = Data();
    // The main panel takes window slot 1; the child panels take their own slots in
    // CreateChildPanels.
    data->SetWindow(1, this);
    setWindowTitle(QStringLiteral("ORVClient"));
    // Events reach OnDevNotify from here on; EndStreams detaches this receiver again.
    CDevEventBridge::Instance()->Attach(this, [this](const ORV_Net_DevNotify_t& event) { OnDevNotify(event); });
    data->ApplyDisplayDefaults();
    CChildPanel::OnInitDialog();
    // Qt's standard buttons speak the language of the client's texts.
    CQtTranslations::Use(CLangManager::GetInstance()->GetShownLanguage());
    // The panels are made before the first layout, the splitters and ShowPanels, which place and
    // show them.
    CreateChildPanels();
    TellMissingMixer(this);
    // A language file that could not be read is named once, not shown as
    // a screen of wrong texts without a word.
    const QString langProblem = CLangManager::GetInstance()->TakeFileProblem();
    if (!langProblem.isEmpty()) CMsgBox::Show(this, langProblem, MB_ICONWARNING);
    // The client always opens in live view.
    data->nViewMode = 0;
    ShowPanels(0);
    SetupToolbar();
    // Set only now, so any Layout call before this point returns at its first check.
    m_bLayoutReady = TRUE;
    Layout(TRUE);
    // Runs after the first Layout, once the panels have their places.
    SetupSplitters();
    // The time line's row count comes from the stored playback screen number; values outside 0 to
    // 7 are ignored by OnUserMessage.
    SendUserMessage(this, UM_SET_LAYOUT, 0, static_cast<LPARAM>(data->PlayBackScreenNum));
    RefreshView();
    return TRUE;
}

void CMainPanel::CreateChildPanels() {
    CPanelFactory& factory = CPanelFactory::Get();
    CClientData* data = Data();
    // Each panel is created and then registered under its window slot; the eight panels take slots
    // 2 to 9.
    auto make = [data](auto* panel, int slot) {
        panel->Create();
        data->SetWindow(slot, panel);
        return panel;
    };
    m_pLiveViewPanel = make(factory.MakeLiveViewPanel(this), 3);
    m_pEventPanel = make(factory.MakeEventPanel(this), 4);
    m_pDevicePanel = make(factory.MakeDevicePanel(this), 2);
    m_pPlayBackPanel = make(factory.MakePlayBackPanel(this), 6);
    m_pTimeLinePanel = make(factory.MakeTimeLinePanel(this), 7);
    m_pRecSearchPanel = make(factory.MakeRecSearchPanel(this), 5);
    // The record search shows the channel that the selected playback pane
    // plays once the time line has loaded its day.
    connect(m_pTimeLinePanel, &CTimeLinePanel::SelectedPaneLoaded, m_pRecSearchPanel,
            &CRecSearchPanel::SelectPlayingChannel);
    m_pLocalPlayPanel = make(factory.MakeLocalPlayPanel(this), 8);
    m_pStatusPanel = make(factory.MakeStatusPanel(this), 9);
}

void CMainPanel::SetupToolbar() {
    const struct {
        CSkinButton* button;
        int icon;
        UINT tip;
    } buttons[] = {{m_btnLive, 47, 587},         {m_btnPlayBack, 48, 595},     {m_btnLocalPlay, 49, 983},
                   {m_btnRemoteConfig, 51, 713}, {m_btnLogSearch, 50, 714}, {m_btnLocalConfig, 52, 715}};
    // All six buttons share the faces 19 to 22 and differ only in icon and tip text.
    for (const auto& b : buttons) SetupFacedButton(b.button, {19, 20, 21, 22}, b.icon, -15, LangText(b.tip));
}

void CMainPanel::SetupSplitters() {
    // The horizontal splitter is built first; it is itself added to the vertical splitter's second
    // side below.
    m_horzSplitter.SetMargin(0);
    m_horzSplitter.Create(this, 212);
    m_horzSplitter.SetBitmap(202);
    // The first side here (live view or playback) gets a minimum of 200; the vertical splitter
    // asks the same for its second side.
    m_horzSplitter.SetMinSizes(200, 0);
    for (QWidget* above : {static_cast<QWidget*>(m_pLiveViewPanel), static_cast<QWidget*>(m_pPlayBackPanel)})
        m_horzSplitter.AddFirst(above);
    for (QWidget* below : {static_cast<QWidget*>(m_pEventPanel), static_cast<QWidget*>(m_pTimeLinePanel)})
        m_horzSplitter.AddSecond(below);
    m_horzSplitter.Relayout();

    m_vertSplitter.SetMargin(0);
    m_vertSplitter.Create(this, 211);
    m_vertSplitter.SetBitmap(203);
    m_vertSplitter.SetMinSizes(0, 200);
    for (QWidget* left : {static_cast<QWidget*>(m_pDevicePanel), static_cast<QWidget*>(m_pRecSearchPanel)})
        m_vertSplitter.AddFirst(left);
    for (QWidget* right : {static_cast<QWidget*>(m_pLiveViewPanel), static_cast<QWidget*>(m_pPlayBackPanel),
                           static_cast<QWidget*>(&m_horzSplitter), static_cast<QWidget*>(m_pEventPanel),
                           static_cast<QWidget*>(m_pTimeLinePanel)})
        m_vertSplitter.AddSecond(right);
    m_vertSplitter.Relayout();
    // The splitters are shown with the view modes that have them.
    m_vertSplitter.setVisible(Data()->nViewMode != 2);
    m_horzSplitter.setVisible(Data()->nViewMode != 2);
}

void CMainPanel::EndStreams() {
    CDevEventBridge* bridge = CDevEventBridge::Instance();
    // The bridge is detached only when it serves this panel or nobody, so a receiver attached
    // elsewhere keeps its events.
    if (bridge->Receiver() == this || bridge->Receiver() == nullptr) bridge->Detach();
    // Streams end while every pane they draw into still lives.
    if (m_pLiveViewPanel != nullptr) m_pLiveViewPanel->SuspendPanes();
    if (m_pPlayBackPanel != nullptr) m_pPlayBackPanel->CloseAllPanes();
    if (m_pLocalPlayPanel != nullptr) m_pLocalPlayPanel->StopAll();
}

void CMainPanel::Destroy() {
    // The destructor calls Destroy too; the flag makes any second call do nothing and makes
    // OnDevNotify drop later events.
    if (m_bDestroyed) return;
    m_bDestroyed = true;
    // A bar in full screen is a window of its own: deleted there, its panes
    // would leave the main window's focus pointing at freed widgets.
    for (CViewBarPanel* bar : {static_cast<CViewBarPanel*>(m_pLiveViewPanel),
                               static_cast<CViewBarPanel*>(m_pPlayBackPanel),
                               static_cast<CViewBarPanel*>(m_pLocalPlayPanel)})
        if (bar != nullptr) bar->ReturnFromFullScreen();
    EndStreams();
    // Their stops run on device tasks: the panes they draw into stay until
    // every one has returned (each bounded by the library's wait).
    CDeviceTask::WaitAll();
    DestroyPanel(m_pDevicePanel);
    DestroyPanel(m_pLiveViewPanel);
    DestroyPanel(m_pEventPanel);
    DestroyPanel(m_pRecSearchPanel);
    DestroyPanel(m_pPlayBackPanel);
    DestroyPanel(m_pTimeLinePanel);
    DestroyPanel(m_pLocalPlayPanel);
    DestroyPanel(m_pStatusPanel);
    CMasterVolume::ReleaseInstance();
}

// ---------------------------------------------------------------- layout

void CMainPanel::Layout(BOOL bInitial) {
    if (!m_bLayoutReady) return;
    int leftWidth = kInitialLeftWidth;
    int bottomHeight = kInitialBottomHeight;
    // Later layouts keep the current device-panel width and event-panel height, so sizes changed
    // since the first layout survive a resize.
    if (!bInitial) {
        if (m_pDevicePanel != nullptr) leftWidth = m_pDevicePanel->width();
        if (m_pEventPanel != nullptr) bottomHeight = m_pEventPanel->height();
    }
    // Panels of different modes share a rectangle: device panel and record search on the left,
    // events and time line at the bottom, live view and playback on top; ShowPanels shows one of
    // each pair.
    MainPanelLayout layout = ComputeMainPanelLayout(rect(), leftWidth, bottomHeight);
    MoveIfThere(m_pDevicePanel, layout.rcLeft);
    MoveIfThere(m_pRecSearchPanel, layout.rcLeft);
    MoveIfThere(m_pEventPanel, layout.rcBottom);
    MoveIfThere(m_pTimeLinePanel, layout.rcBottom);
    MoveIfThere(m_pLiveViewPanel, layout.rcTop);
    MoveIfThere(m_pPlayBackPanel, layout.rcTop);
    MoveIfThere(m_pLocalPlayPanel, layout.rcLocalPlay);
    MoveIfThere(m_pStatusPanel, layout.rcStatus);
    MoveIfThere(FindCtrl(this, 211), layout.rcVertBar);
    MoveIfThere(FindCtrl(this, 212), layout.rcHorzBar);
}

void CMainPanel::ShowPanels(int iMode) {
    auto show = [](QWidget* panel, bool bShow) {
        if (panel != nullptr) panel->setVisible(bShow);
    };
    show(m_pStatusPanel, true);
    show(m_pDevicePanel, iMode == 0);
    show(m_pLiveViewPanel, iMode == 0);
    show(m_pEventPanel, iMode == 0);
    show(m_pRecSearchPanel, iMode == 1);
    show(m_pPlayBackPanel, iMode == 1);
    show(m_pTimeLinePanel, iMode == 1);
    show(m_pLocalPlayPanel, iMode == 2);
    // The splitters are toggled only once their parent is this panel; OnInitDialog's first
    // ShowPanels comes before SetupSplitters, which sets their visibility itself.
    if (m_vertSplitter.parentWidget() == this) show(&m_vertSplitter, iMode != 2);
    if (m_horzSplitter.parentWidget() == this) show(&m_horzSplitter, iMode != 2);
}

void CMainPanel::resizeEvent(QResizeEvent*) {
    Layout(FALSE);
    update();
}

// Ignoring the event passes it on to the parent widget.
void CMainPanel::contextMenuEvent(QContextMenuEvent* event) { event->ignore(); }

void CMainPanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    const QImage* images = CSkinStore::GetInstance()->m_img;
    const QImage& band = images[57];
    const QImage& edge = images[56];
    const QImage& logo = images[55];
    // The band is stretched to full width at the top and the edge image drawn at y 66; the logo
    // sits at the right end.
    if (!band.isNull()) dc.drawImage(QRect(0, 0, width(), band.height()), band);
    if (!edge.isNull()) dc.drawImage(QRect(0, 66, width(), edge.height()), edge);
    if (!logo.isNull()) dc.drawImage(QPoint(width() - logo.width(), 0), logo);
    // Each button takes its background from dc after the images are drawn.
    for (CSkinButton* button : {m_btnLocalPlay, m_btnRemoteConfig, m_btnLogSearch, m_btnLocalConfig, m_btnLive,
                                m_btnPlayBack})
        button->CaptureBackground(&dc);
}

// ---------------------------------------------------------------- view

CTimeLineCtrl* CMainPanel::TimeLine() const {
    // The control is found by id 249 inside the time line panel; null while that panel is missing.
    return m_pTimeLinePanel != nullptr ? FindCtrlAs<CTimeLineCtrl>(m_pTimeLinePanel, 249) : nullptr;
}

void CMainPanel::SwitchView(int iMode) {
    CClientData* data = Data();
    // Out-of-range modes and the mode already shown return at once.
    if (iMode < 0 || iMode > 2 || iMode == data->nViewMode) return;
    // Leaving live view while a pane records asks first; any answer but Yes keeps live view.
    if (iMode != 0 && m_pLiveViewPanel != nullptr && m_pLiveViewPanel->IsAnyRecording() &&
        CMsgBox::ShowText(this, 1000, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Input is blocked while the old mode's streams stop and the new panels come up.
    setEnabled(false);
    switch (data->nViewMode) {
        case 0:
            if (m_pLiveViewPanel != nullptr) m_pLiveViewPanel->SuspendPanes();
            break;
        case 1:
            if (m_pPlayBackPanel != nullptr) m_pPlayBackPanel->CloseAllPanes();
            break;
        default:
            if (m_pLocalPlayPanel != nullptr) m_pLocalPlayPanel->StopAll();
            break;
    }
    data->nViewMode = iMode;
    // Live panes are suspended, not closed, when live view is left, so they are resumed here.
    if (iMode == 0 && m_pLiveViewPanel != nullptr) m_pLiveViewPanel->ResumePanes();
    ShowPanels(iMode);
    RefreshView();
    setEnabled(true);
}

void CMainPanel::RefreshView() {
    CClientData* data = Data();
    // isVisibleTo(this) answers relative to this panel, so it gives the same result before the
    // main window is shown.
    auto shown = [this](QWidget* panel) { return panel != nullptr && panel->isVisibleTo(this); };
    if (shown(m_pPlayBackPanel) && data->nViewMode == 1) {
        // The stored pane is clamped: an index past the end selects the last pane.
        int pane = std::clamp(data->iSelPane[1], 0, kPaneCount - 1);
        int d = data->stPane[1][pane].iDevIndex;
        const PlayBackEntry* entry = ValidDevice(d) ? &data->stDevice[d].stPlayBack[pane] : nullptr;
        // A pane that plays selects its device channel in the record search; otherwise the tree's
        // first top-level item is selected.
        if (m_pRecSearchPanel != nullptr && entry != nullptr && entry->hPlayBack != 0) {
            m_pRecSearchPanel->SelectPlayingChannel(d, entry->byChannel);
        } else if (auto* tree = m_pRecSearchPanel != nullptr ? FindCtrlAs<QTreeWidget>(m_pRecSearchPanel, 213) : nullptr;
                   tree != nullptr && tree->topLevelItemCount() > 0) {
            tree->setCurrentItem(tree->topLevelItem(0));
        }
        if (CTimeLineCtrl* line = TimeLine()) line->SetCurrentRow(pane);
        m_pPlayBackPanel->UpdateButtons();
    } else if (shown(m_pLiveViewPanel) && data->nViewMode == 0) {
        int pane = std::clamp(data->iSelPane[0], 0, kPaneCount - 1);
        int d = data->stPane[0][pane].iDevIndex;
        if (m_pDevicePanel != nullptr) {
            m_pDevicePanel->RefreshChannelIcons();
            const LiveEntry* live = ValidDevice(d) ? &data->stDevice[d].stLive[pane] : nullptr;
            // A live pane with a stream selects its channel in the device panel; otherwise the
            // first device is selected.
            if (live != nullptr && live->hRealPlay != 0)
                m_pDevicePanel->SelectChannel(d, live->byChannel);
            else
                m_pDevicePanel->SelectFirstDevice();
        }
        m_pLiveViewPanel->UpdateButtons();
    } else if (shown(m_pLocalPlayPanel) && data->nViewMode == 2) {
        m_pLocalPlayPanel->UpdateButtons();
    }
}

BOOL CMainPanel::IsUpgradeRunning() { return m_pDevicePanel != nullptr && m_pDevicePanel->IsUpgradeRunning(); }

BOOL CMainPanel::IsDownloadRunning() {
    // The download dialog is looked up in window slot 10; it counts only while that window exists
    // and a download is active.
    auto* downloads = dynamic_cast<CRecDownloadDlg*>(Data()->GetWindow(10));
    return downloads != nullptr && downloads->IsAnyDownloadActive() ? TRUE : FALSE;
}

// ---------------------------------------------------------------- buttons

int CMainPanel::SelectedLoggedInDevice() const {
    int d = m_pDevicePanel != nullptr ? m_pDevicePanel->SelectedDevice() : -1;
    // Returns -1 for no selection, an index outside the table or a device whose login handle is 0.
    return ValidDevice(d) && Data()->stDevice[d].dwLoginHandle != 0 ? d : -1;
}

void CMainPanel::OnLogSearch() {
    int d = SelectedLoggedInDevice();
    // Both device dialogs need a logged-in selected device; otherwise text 716 is shown.
    if (d < 0) {
        CMsgBox::ShowText(this, 716, MB_ICONINFORMATION);
        return;
    }
    CLogSearchDlg dlg(nullptr);
    dlg.m_iDevIndex = d;
    dlg.DoModal();
}

void CMainPanel::OnRemoteConfig() {
    int d = SelectedLoggedInDevice();
    if (d < 0) {
        CMsgBox::ShowText(this, 716, MB_ICONINFORMATION);
        return;
    }
    CRemoteConfigDlg dlg(nullptr);
    dlg.m_iDevIndex = d;
    dlg.DoModal();
}

void CMainPanel::OnLocalConfig() {
    CLocalConfigDlg dlg(this);
    dlg.DoModal();
}

// ---------------------------------------------------------------- messages

LRESULT CMainPanel::OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case UM_REFRESH_VIEW:
            RefreshView();
            // The main window gives back the memory closed streams left.
            SendUserMessage(GetAppMainWindow(), UM_REFRESH_VIEW);
            return 1;
        case UM_SET_LAYOUT:
            // lParam indexes kTimeLineRows, so only 0 to 7 are accepted; other values return 0.
            if (lParam < 0 || lParam > 7) return 0;
            if (CTimeLineCtrl* line = TimeLine()) line->SetRowCount(kTimeLineRows[lParam]);
            return 1;
        case UM_TIMELINE_ROW_SELECTED:
            // A row selection counts only in playback mode and only for a pane index below
            // kPaneCount.
            if (Data()->nViewMode == 1 && lParam >= 0 && lParam < kPaneCount) {
                Data()->iSelPane[1] = static_cast<int>(lParam);
                if (m_pPlayBackPanel != nullptr) m_pPlayBackPanel->RedrawGrid();
            }
            return 1;
        default:
            return CChildPanel::OnUserMessage(msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------- events

void CMainPanel::OnDevNotify(const ORV_Net_DevNotify_t& event) {
    if (m_bDestroyed) return;
    int d = Data()->FindDeviceByLogin(event.dwHandle);
    // Every event goes to the event panel first, even one from an unknown device; AddEvent does
    // its own lookup and drops those.
    if (m_pEventPanel != nullptr) m_pEventPanel->AddEvent(&event);
    if (!ValidDevice(d)) return;
    switch (event.dwEvent) {
        case NET_EVT_KICKED:
        case NET_EVT_DISCONNECTED:
        case NET_EVT_ADDR_CHANGED:
        case NET_EVT_SHUTDOWN:
        case NET_EVT_REBOOT:
        case NET_EVT_FACTORY_RESET:
        // These events end the connection from the device's side, so the login is ended locally
        // with no logout request.
        case NET_EVT_LOGIN_ELSEWHERE: DeviceLost(d, FALSE); break;
        case NET_EVT_NAME_CHANGED: OnNameChanged(d, event); break;
        case NET_EVT_CHAN_NAME_CHANGED: OnChannelNameChanged(d, event); break;
        case NET_EVT_MANUAL_ALARM:
        case NET_EVT_ALARM_CLEAR:
        case NET_EVT_DEFENCE:
            if (m_pLiveViewPanel != nullptr) m_pLiveViewPanel->UpdateButtons();
            break;
        case NET_EVT_PLAYBACK_END: OnPlayBackEnd(d, event); break;
        case NET_EVT_SAVE_FAILED: OnSaveFailed(d, event); break;
        default: break;
    }
}

void CMainPanel::OnNameChanged(int iDev, const ORV_Net_DevNotify_t& event) {
    DeviceRecord& dev = Data()->stDevice[iDev];
    // A rename without a name keeps the old one: an empty name would free
    // the slot of a logged-in device.
    if (!EventText(event, dev.szDevName, sizeof(dev.szDevName))) return;
    if (m_pDevicePanel != nullptr) m_pDevicePanel->SetDeviceName(iDev, dev.szDevName);
    if (m_pRecSearchPanel != nullptr) m_pRecSearchPanel->SetDeviceName(iDev, dev.szDevName);
    // Names stay unique among the logged-in devices; the session ends on
    // the device too, or it would stay logged in with its events dropped.
    if (!Data()->IsNameUnique(iDev)) DeviceLost(iDev, TRUE);
}

void CMainPanel::OnChannelNameChanged(int iDev, const ORV_Net_DevNotify_t& event) {
    // Channel numbers beyond the name table are dropped before szChannelName is indexed.
    if (event.byChannel >= kChannelNameCount) return;
    DeviceRecord& dev = Data()->stDevice[iDev];
    char* name = dev.szChannelName[event.byChannel];
    if (!EventText(event, name, kNameField)) return;
    if (m_pDevicePanel != nullptr) m_pDevicePanel->SetChannelName(iDev, event.byChannel, name);
    if (m_pRecSearchPanel != nullptr) m_pRecSearchPanel->SetChannelName(iDev, event.byChannel, name);
}

void CMainPanel::OnPlayBackEnd(int iDev, const ORV_Net_DevNotify_t& event) {
    CClientData* data = Data();
    // The data must be exactly the 4-byte handle, and the event counts only in playback mode.
    if (event.dwDataLen != 4 || data->nViewMode != 1) return;
    // The handle is read little-endian: bytes 01 02 00 00 give 0x0201, that is 513.
    uint32_t handle = static_cast<uint32_t>(event.szData[0]) | static_cast<uint32_t>(event.szData[1]) << 8 |
                      static_cast<uint32_t>(event.szData[2]) << 16 | static_cast<uint32_t>(event.szData[3]) << 24;
    PlayBackEntry* entry = data->FindPlayBackEntry(iDev, handle);
    if (entry == nullptr) return;
    // Ended by the device: the stop only frees the handle, off this thread.
    StopStreamLater(handle, true);
    if (entry->hPaneWnd) entry->hPaneWnd->update();
    int pane = data->FindPlayBackPane(handle);
    // Clears the play handle of the pane showing this stream, if one does.
    if (pane >= 0) data->stPane[1][pane].hPlay = 0;
    entry->Reset();
    // UM_REFRESH_VIEW refreshes the selections and buttons and is passed on to the main window.
    SendUserMessage(this, UM_REFRESH_VIEW);
}

void CMainPanel::OnSaveFailed(int iDev, const ORV_Net_DevNotify_t& event) {
    // Zero-filled, so a payload shorter than the structure leaves the rest at 0.
    ORV_Net_SaveFailed_t failure{};
    uint32_t length = event.dwDataLen;  // a packed field: copied, never bound to a reference
    length = std::min<uint32_t>(length, sizeof(failure));
    // Payloads that do not reach szPath are dropped; the path itself may be short or absent.
    if (length < offsetof(ORV_Net_SaveFailed_t, szPath)) return;
    std::memcpy(&failure, event.szData, length);
    // The last byte is forced to NUL so decodeName stops within szPath.
    failure.szPath[sizeof(failure.szPath) - 1] = '\0';
    if (m_pLiveViewPanel != nullptr)
        m_pLiveViewPanel->OnSaveFailed(iDev, failure.dwPlayHandle, failure.iSysError, QFile::decodeName(failure.szPath));
}

void CMainPanel::DeviceLost(int iDev, BOOL bLogout) {
    // The device's downloads stop first, whether or not a logout follows.
    if (m_pRecSearchPanel != nullptr) StopDeviceDownloads(iDev);
    if (!bLogout) {
        Data()->EndLogin(iDev);
        ShowDeviceLost(iDev);
        return;
    }
    // The logout's answer comes on a device task.
    Data()->StartLogout(iDev, FALSE, this, nullptr, [this, iDev] { ShowDeviceLost(iDev); });
}

void CMainPanel::ShowDeviceLost(int iDev) {
    if (m_pRecSearchPanel != nullptr) m_pRecSearchPanel->RebuildTree();
    if (m_pDevicePanel != nullptr) m_pDevicePanel->UpdateDevice(iDev);
    RefreshView();
}
