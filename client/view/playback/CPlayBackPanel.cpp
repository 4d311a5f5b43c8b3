/*
 * Runs the remote-playback control bar: the constructor makes one skin button per control id,
 * indexed from IDC_SPEED_TEXT, OnInitDialog sets their faces and builds the grid, and DoLayout
 * places them whenever the size changes. Every transport action reads the selected pane's
 * PlayBackEntry afresh from ViewData (pane row 1) and, except stop and snapshot, goes through
 * Control. Control sends the commands on a device task in the device's login lane with the bar
 * held, then applies the change and calls UpdateButtons only if the entry still has the same
 * handle. Button repaints are collected in m_bRepaint and served by one single-shot timer.
 */
#include "CPlayBackPanel.h"

#include <QDateTime>
#include <QPainter>
#include <algorithm>

#include "BarRules.h"
#include "controls/CLabelButton.h"
#include "CLangManager.h"
#include "CLayoutPopupPanel.h"
#include "CMsgBox.h"
#include "controls/CSkinButton.h"
#include "CSplitScreenPanel.h"
#include "CTimeLinePanel.h"
#include "CDeviceTask.h"
#include "CheckedFormat.h"
#include "CtrlId.h"
#include "MessageDelivery.h"
#include "NetGate.h"
#include "PlayBackOps.h"
#include "PlaySpeed.h"
#include "ScaledTimer.h"
#include "StorageFileName.h"
#include "StreamStops.h"
#include "UserMessages.h"
#include "ViewCommon.h"

namespace {

// Ids map to array slots from here, e.g. IDC_PLAY 217 is slot 2 and IDC_VOLUME 236 slot 21, the
// last of the 22.
constexpr int kFirstID = CPlayBackPanel::IDC_SPEED_TEXT;
constexpr UINT kCaptionText = 595;
constexpr uint32_t kRepaintDelayMs = 10;
// The five buttons of the repaint list, in its order.
constexpr int kRepaintButtons[] = {CPlayBackPanel::IDC_PLAY, CPlayBackPanel::IDC_STOP, CPlayBackPanel::IDC_SLOWER,
                                   CPlayBackPanel::IDC_FASTER, CPlayBackPanel::IDC_STEP};
// The buttons that act on the selected pane's playback.
constexpr int kPaneButtons[] = {CPlayBackPanel::IDC_PLAY,   CPlayBackPanel::IDC_STOP, CPlayBackPanel::IDC_SLOWER,
                                CPlayBackPanel::IDC_FASTER, CPlayBackPanel::IDC_STEP, CPlayBackPanel::IDC_SNAPSHOT};

// No range check: only enum ids from 215 to 236 are passed here, while Button checks its own
// range.
size_t Slot(int nID) { return static_cast<size_t>(nID - kFirstID); }

}  // namespace

CPlayBackPanel::CPlayBackPanel(QWidget* pParent) : CViewBarPanel(IDD, pParent, 1) {
    // Slots whose ids are not listed here, such as 216 or 225, stay null.
    for (int nID : {IDC_PLAY, IDC_STOP, IDC_UNUSED_219, IDC_UNUSED_220, IDC_SLOWER, IDC_FASTER, IDC_STEP,
                    IDC_UNUSED_224, IDC_FULLSCREEN, IDC_LAYOUT, IDC_SNAPSHOT, IDC_VOLUME}) {
        auto* button = new CSkinButton(this);  // owned by this bar
        SetCtrlId(button, nID);
        m_btn[Slot(nID)] = button;
    }
    m_pSpeedPlace = new CLabelButton(this);  // owned by this bar
    SetCtrlId(m_pSpeedPlace, IDC_SPEED_TEXT);
    // The placeholder is never shown; paintEvent and SetSpeedText use only its geometry as the
    // speed text's rectangle.
    m_pSpeedPlace->hide();
    m_btn[Slot(IDC_SPEED_TEXT)] = m_pSpeedPlace;
    // The pane buttons stay off until UpdateButtons finds a playback in the selected pane.
    for (int nID : kPaneButtons) Button(nID)->setEnabled(false);
    for (int nID : {IDC_UNUSED_219, IDC_UNUSED_220, IDC_UNUSED_224, IDC_VOLUME}) {
        Button(nID)->setEnabled(false);
        Button(nID)->hide();
    }
    auto on = [this](int nID, auto handler) { connect(Button(nID), &QAbstractButton::clicked, this, handler); };
    on(IDC_FULLSCREEN, [this] { ToggleFullScreen(); });
    on(IDC_LAYOUT, [this] { ToggleLayoutStrip(Button(IDC_LAYOUT)); });
    on(IDC_PLAY, [this] { OnPlayPause(); });
    on(IDC_STEP, [this] { OnStep(); });
    on(IDC_SLOWER, [this] { OnSlower(); });
    on(IDC_FASTER, [this] { OnFaster(); });
    on(IDC_STOP, [this] { OnStop(); });
    on(IDC_SNAPSHOT, [this] { TakeSnapshot(); });
    m_timerRepaint.setSingleShot(true);
    connect(&m_timerRepaint, &QTimer::timeout, this, [this] { OnRepaintTimer(); });
}

CPlayBackPanel::~CPlayBackPanel() {
    // No playback may draw into a pane once the grid is gone; nothing is
    // told of it, the main panel is going too.
    if (!m_bInitDone) return;
    // Only after OnInitDialog has the grid been made; a pane whose hPlay is 0 has nothing to stop.
    for (int i = 0; i < kPaneCount; ++i)
        if (ViewData()->stPane[1][i].hPlay != 0) StopPlayBackPane(i);
}

CSkinButton* CPlayBackPanel::Button(int nID) const {
    // An id outside the array gives null, e.g. 214 gives k = -1.
    const int k = nID - kFirstID;
    if (k < 0 || k >= static_cast<int>(m_btn.size())) return nullptr;
    return dynamic_cast<CSkinButton*>(m_btn[static_cast<size_t>(k)]);
}

BOOL CPlayBackPanel::OnInitDialog() {
    CViewBarPanel::OnInitDialog();
    Button(IDC_VOLUME)->hide();
    SetupButtons();
    CreateGridAndStrip(static_cast<int>(ViewData()->PlayBackScreenNum));
    // Set before DoLayout, which returns at once while it is 0.
    m_bInitDone = 1;
    DoLayout();
    return TRUE;
}

void CPlayBackPanel::SetupButtons() {
    SetupSkinButton(Button(IDC_LAYOUT), 58, LangText(575));
    SetupSkinButton(Button(IDC_SNAPSHOT), 63, LangText(581));
    SetFullScreenButton(Button(IDC_FULLSCREEN));
    SetPlayLook(false);
    const struct {
        int nID;
        int nFirst;
        UINT nTip;
    } sets[] = {{IDC_STOP, 84, 590}, {IDC_SLOWER, 96, 592}, {IDC_FASTER, 100, 591}, {IDC_STEP, 104, 589}};
    for (const auto& set : sets) SetButtonFaces(Button(set.nID), set.nFirst, set.nTip);
}

void CPlayBackPanel::SetPlayLook(bool bPause) {
    // Kept so ShowsPause can report which set is shown.
    m_bPauseLook = bPause;
    SetButtonFaces(Button(IDC_PLAY), bPause ? 80 : 76, bPause ? 594 : 593);
}

// ---------------------------------------------------------------- layout and painting

void CPlayBackPanel::DoLayout() {
    if (!m_bInitDone || GetGrid() == nullptr) return;
    if (GetLayoutPopup() != nullptr) GetLayoutPopup()->hide();
    // One row: the layout and the transport buttons (the step's ends 281
    // right of the edge), the speed text (10 + 120), the snapshot 48 before
    // the right edge. A narrow bar puts the layout button, the speed text
    // and the snapshot in a row above the transport buttons.
    m_nButtonRows = BarButtonRows(rect(), 411, 48);
    PlaceGrid();
    const QRect r = BarInnerRect(rect());
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    const int row = bottom - 36;
    const int upper = row - (m_nButtonRows - 1) * kBarButtonRow;
    Button(IDC_FULLSCREEN)->setGeometry(right - 33, r.y() + 3, 23, 21);
    Button(IDC_LAYOUT)->setGeometry(r.x() + 5, upper, 43, 31);
    // With two rows the layout button is in the upper row, so the transport buttons start at the
    // left edge; with one row they are 44 apart from 62: 62, 106, 150, 194, 238.
    int left = r.x() + (m_nButtonRows == 1 ? 62 : 5);
    for (int nID : {IDC_PLAY, IDC_STOP, IDC_SLOWER, IDC_FASTER, IDC_STEP}) {
        Button(nID)->move(left, row);
        left += 44;
    }
    Button(IDC_SNAPSHOT)->setGeometry(right - 48, upper, 43, 31);
    // The speed text follows the step button in one row, the layout button in two.
    const QRect before = Button(m_nButtonRows == 1 ? IDC_STEP : IDC_LAYOUT)->geometry();
    // The placeholder only marks where the speed text goes: wide enough for
    // the longest text, where the snapshot leaves room for it.
    const int x = before.x() + before.width() + 10;
    const int room = right - 48 - kBarGroupGap - x;
    // Example: a room of 90 gives a width of 90, one of -5 gives 0, one of 200 gives 120.
    m_pSpeedPlace->setGeometry(x, upper + 10, std::clamp(room, 0, 120), 16);
    update();
}

void CPlayBackPanel::resizeEvent(QResizeEvent* event) {
    CViewBarPanel::resizeEvent(event);
    DoLayout();
}

void CPlayBackPanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    PaintFrameAndCaption(&dc, 46, LangText(kCaptionText));
    PaintSpeedText(&dc, m_pSpeedPlace->geometry(), Qt::AlignVCenter);
    // Each skin button takes its background from the bar as painted so far, frame and speed text
    // included.
    for (QAbstractButton* button : m_btn)
        if (auto* skin = dynamic_cast<CSkinButton*>(button)) skin->CaptureBackground(&dc);
}

void CPlayBackPanel::RequestRepaint(int nID) {
    m_bRepaint[Slot(nID)] = true;
    // Several requests before the timeout are served by one pass.
    StartScaledTimer(m_timerRepaint, kRepaintDelayMs);
}

void CPlayBackPanel::OnRepaintTimer() {
    // Only the five transport buttons are looked at; each flag is cleared before its area is
    // repainted.
    for (int nID : kRepaintButtons) {
        if (!m_bRepaint[Slot(nID)]) continue;
        m_bRepaint[Slot(nID)] = false;
        update(Button(nID)->geometry());
    }
}

// ---------------------------------------------------------------- messages

LRESULT CPlayBackPanel::OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != UM_SET_LAYOUT) return CViewBarPanel::OnUserMessage(msg, wParam, lParam);
    // A layout index out of range is ignored and answered with 0.
    if (lParam < 0 || lParam >= kLayoutCount) return 0;
    CClientData* data = ViewData();
    // The choice is saved before the grid changes to it.
    data->PlayBackScreenNum = static_cast<DWORD>(lParam);
    data->SaveConfig();
    GetGrid()->SetLayout(static_cast<int>(lParam), FALSE);
    // The main panel sets the time line's row count for the layout.
    if (QWidget* main = data->GetWindow(1)) SendUserMessage(main, UM_SET_LAYOUT, wParam, lParam);
    return 1;
}

// ---------------------------------------------------------------- the selected pane

PlayBackEntry* CPlayBackPanel::SelectedEntry() const {
    CClientData* data = ViewData();
    const int sel = data->iSelPane[1];
    // iSelPane[1] is the playback view's selection; an out-of-range one gives no entry.
    if (sel < 0 || sel >= kPaneCount) return nullptr;
    const int d = data->stPane[1][sel].iDevIndex;
    if (!ValidDevice(d)) return nullptr;
    // The entry is indexed by the pane number within the device's record.
    return &data->stDevice[d].stPlayBack[sel];
}

void CPlayBackPanel::Control(std::vector<ORV_Net_PlayCtrl_e> commands, std::function<void(PlayBackEntry&)> done) {
    CClientData* data = ViewData();
    const int sel = data->iSelPane[1];
    PlayBackEntry* entry = SelectedEntry();
    // No entry or no open playback: nothing is sent.
    if (entry == nullptr || entry->hPlayBack == 0) return;
    const int d = data->stPane[1][sel].iDevIndex;
    // Copied so the worker never reads the entry, which the GUI thread may change meanwhile.
    const uint32_t hPlay = entry->hPlayBack;
    // The device answers on a device task, in the order given (the device's
    // lane); the bar takes no input meanwhile, so that no second command
    // overtakes the first.
    DeviceTaskOptions options;
    options.pHold = this;
    options.dwLane = data->stDevice[d].dwLoginHandle;
    CDeviceTask::Start<NetOutcome>(
        this,
        [hPlay, commands = std::move(commands)] {
            // The first failing command ends the run, so in a resume then step, a failed resume
            // sends no step.
            for (ORV_Net_PlayCtrl_e command : commands)
                if (!NetCall<ORV_Net_PlayBackControl>(hPlay, command, 0)) return Outcome(false);
            return Outcome(true);
        },
        [this, d, sel, hPlay, done = std::move(done)](NetOutcome& outcome) {
            // Re-read by device and pane rather than through the old pointer, which may name a
            // reset entry by now.
            PlayBackEntry& now = ViewData()->stDevice[d].stPlayBack[sel];
            // Closed or replaced meanwhile: the answer is about a playback
            // that has gone.
            if (now.hPlayBack != hPlay) return;
            if (!outcome.bOk) {
                CMsgBox::ShowError(this, outcome.dwError, MB_TOPMOST);
                return;
            }
            done(now);
            if (GetGrid() != nullptr) UpdateButtons();
        },
        {}, options);
}

void CPlayBackPanel::OnPlayPause() {
    PlayBackEntry* entry = SelectedEntry();
    if (entry == nullptr) return;
    // State 1 is pausable; paused (3) and stepping (10) are resumed; any other state is left
    // alone.
    if (entry->nState == 1) {
        Control({NET_PLAY_PAUSE}, [](PlayBackEntry& e) { e.nState = 3; });
    } else if (entry->nState == 3 || entry->nState == 10) {
        Control({NET_PLAY_RESUME}, [](PlayBackEntry& e) { e.nState = 1; });
    }
}

void CPlayBackPanel::OnStep() {
    PlayBackEntry* entry = SelectedEntry();
    if (entry == nullptr) return;
    // A paused playback runs again first, then steps.
    std::vector<ORV_Net_PlayCtrl_e> commands;
    // Resume only from state 3; from 1 or 10 the step goes alone.
    if (entry->nState == 3) commands.push_back(NET_PLAY_RESUME);
    commands.push_back(NET_PLAY_STEP);
    Control(std::move(commands), [this](PlayBackEntry& e) {
        // The stepping state, which play/pause then resumes.
        e.nState = 10;
        RequestRepaint(IDC_STEP);
    });
}

void CPlayBackPanel::OnSlower() { ChangeSpeed(false); }
void CPlayBackPanel::OnFaster() { ChangeSpeed(true); }

void CPlayBackPanel::ChangeSpeed(bool bFaster) {
    PlayBackEntry* entry = SelectedEntry();
    if (entry == nullptr) return;
    const int next = bFaster ? FasterSpeedIndex(entry->nSpeed) : SlowerSpeedIndex(entry->nSpeed);
    // A negative index means no slower or faster speed is left: nothing is sent.
    if (next < 0) return;
    Control({bFaster ? NET_PLAY_FAST : NET_PLAY_SLOW}, [this, next, bFaster](PlayBackEntry& e) {
        // The speed and its text change only once the device has taken the command.
        e.nSpeed = next;
        SetSpeedText(next, m_pSpeedPlace->geometry());
        RequestRepaint(bFaster ? IDC_FASTER : IDC_SLOWER);
    });
}

void CPlayBackPanel::OnStop() {
    PlayBackEntry* entry = SelectedEntry();
    if (entry == nullptr) return;
    // Not waited for; a failure is logged (the pane is empty at once).
    StopStreamLater(entry->hPlayBack, true);
    if (entry->hPaneWnd) entry->hPaneWnd->update();
    // The handle is gone: the reset must not stop it a second time.
    entry->Reset();
    CClientData* data = ViewData();
    // With hPlay cleared, the destructor and later loops no longer see a playback in this pane.
    data->stPane[1][data->iSelPane[1]].hPlay = 0;
    RefreshMainView();
}

void CPlayBackPanel::TakeSnapshot() {
    PlayBackEntry* entry = SelectedEntry();
    if (entry == nullptr || entry->hPlayBack == 0) return;
    CClientData* data = ViewData();
    QString strRecord, strBmp, strPlayback, strDownload;
    // Without the storage folders the snapshot is skipped without a message.
    if (!data->GetStorageDirs(strRecord, strBmp, strPlayback, strDownload)) return;
    const int d = data->stPane[1][data->iSelPane[1]].iDevIndex;
    const QString stem = CaptureStem(QStringLiteral("PlayBack_"), DeviceNameComponent(data->stDevice[d].szDevName),
                                     entry->byChannel + 1, QDateTime::currentDateTime());
    SaveSnapshot(entry->hPlayBack, strPlayback, stem);
}

// ---------------------------------------------------------------- the shell's calls

void CPlayBackPanel::UpdateButtons() {
    // Frames are redrawn whatever the buttons end up as.
    if (GetGrid() != nullptr) GetGrid()->RedrawFrames();
    CClientData* data = ViewData();
    const int sel = data->iSelPane[1];
    // An out-of-range selection gives -1 instead of reading stPane with it.
    const int d = sel >= 0 && sel < kPaneCount ? data->stPane[1][sel].iDevIndex : -1;
    // The buttons act only in playback view mode with a logged-in device in the selected pane.
    if (data->nViewMode == 1 && ValidDevice(d) && data->stDevice[d].dwLoginHandle != 0) {
        const PlayBackEntry& entry = data->stDevice[d].stPlayBack[sel];
        SetSpeedText(entry.nSpeed, m_pSpeedPlace->geometry());
        if (entry.hPlayBack != 0) {
            for (int nID : kPaneButtons) Button(nID)->setEnabled(true);
            // The pause set shows while the playback is in state 1, the play set otherwise.
            SetPlayLook(entry.nState == 1);
            return;
        }
        // A logged-in device with no playback in the pane: its time-line row (window 7) is
        // cleared, then the buttons go off below.
        if (auto* timeLine = dynamic_cast<CTimeLinePanel*>(data->GetWindow(7))) timeLine->ClearRow(sel);
    }
    for (int nID : kPaneButtons) Button(nID)->setEnabled(false);
    // The layout strip is hidden too whenever the pane buttons go off.
    if (GetLayoutPopup() != nullptr && GetLayoutPopup()->isVisible()) GetLayoutPopup()->hide();
}

void CPlayBackPanel::RedrawGrid() {
    if (GetGrid() != nullptr) GetGrid()->RedrawFrames();
}

void CPlayBackPanel::CloseAllPanes() {
    CSplitScreenPanel* grid = GetGrid();
    if (grid == nullptr) return;
    // Each existing pane is asked to close by message; a pane index with no window is skipped.
    for (BYTE i = 0; i < kPaneCount; ++i)
        if (QWidget* pane = grid->GetPaneWnd(i)) SendUserMessage(pane, UM_PANE_CLOSE);
}
