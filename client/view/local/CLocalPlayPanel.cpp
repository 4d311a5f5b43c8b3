/*
 * Drives local recording playback for view mode 2. Each of the sixteen panes has a LocalPlayRecord
 * in the shared client data, and every command works on the selected pane's record through the
 * network library's playback calls. The constructor clears the records and builds and wires the
 * controls. OnInitDialog skins them, creates the grid and strip, lays them out and starts the
 * one-second progress timer. Commands change the record and then call UpdateButtons, which syncs
 * the controls and runs OnProgress; its end-of-file check may stop the file. A short single-shot
 * timer repaints buttons whose faces changed.
 */
#include "CLocalPlayPanel.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "NetGate.h"
#include "BarRules.h"
#include "controls/CBitmapSlider.h"
#include "controls/CLabelButton.h"
#include "CLangManager.h"
#include "CLayoutPopupPanel.h"
#include "CLocalRecSearchDlg.h"
#include "CMsgBox.h"
#include "controls/CSkinButton.h"
#include "CSplitScreenPanel.h"
#include "CWaitCursor.h"
#include "CheckedFormat.h"
#include "CtrlId.h"
#include "ORV_Net_SDK.h"
#include "PlaySpeed.h"
#include "ScaledTimer.h"
#include "SplitLayout.h"
#include "StorageFileName.h"
#include "UserMessages.h"
#include "ViewCommon.h"

namespace {

constexpr UINT kCaptionText = 983;
constexpr UINT kStartFailedText = 998;
constexpr int kGridBelow = 92;  // the bottom band with the slider row
// Period of the progress timer, handed to StartScaledTimer in OnInitDialog.
constexpr uint32_t kProgressMs = 1000;
// Delay of the single-shot timer that repaints flagged buttons after their faces change.
constexpr int kHighlightMs = 10;
// Slot in the client data's window table that holds the search dialog while it exists.
constexpr int kSearchDlgSlot = 11;

// The skinned buttons, in m_btn's order.
constexpr int kButtonIds[] = {
    CLocalPlayPanel::IDC_PLAY_PAUSE, CLocalPlayPanel::IDC_STOP,       CLocalPlayPanel::IDC_SLOWER,
    CLocalPlayPanel::IDC_FASTER,     CLocalPlayPanel::IDC_FRAME_STEP, CLocalPlayPanel::IDC_FULLSCREEN,
    CLocalPlayPanel::IDC_LAYOUT,     CLocalPlayPanel::IDC_SNAPSHOT,   CLocalPlayPanel::IDC_LOCAL_SEARCH,
};
// The buttons that a file needs, and the five whose looks change under them
// (they take a fresh background once their neighbours changed).
constexpr int kFileButtons[] = {CLocalPlayPanel::IDC_FRAME_STEP, CLocalPlayPanel::IDC_SNAPSHOT,
                                CLocalPlayPanel::IDC_STOP,       CLocalPlayPanel::IDC_SLOWER,
                                CLocalPlayPanel::IDC_FASTER,     CLocalPlayPanel::IDC_PLAY_PAUSE};
// The buttons MarkHighlight can flag; this order indexes the five m_bHighlight flags.
constexpr int kHighlightIds[] = {CLocalPlayPanel::IDC_PLAY_PAUSE, CLocalPlayPanel::IDC_STOP,
                                 CLocalPlayPanel::IDC_SLOWER, CLocalPlayPanel::IDC_FASTER,
                                 CLocalPlayPanel::IDC_FRAME_STEP};

// Four faces of a transport button: the first skin slot of four, its tooltip.
struct Faces {
    int nID;
    int nFirstSlot;
    UINT nTip;
};
constexpr Faces kFaces[] = {
    {CLocalPlayPanel::IDC_STOP, 84, 590},
    {CLocalPlayPanel::IDC_SLOWER, 96, 592},
    {CLocalPlayPanel::IDC_FASTER, 100, 591},
    {CLocalPlayPanel::IDC_FRAME_STEP, 104, 589},
};
// The play/pause button switches between these two first slots, each followed by three more faces
// like the kFaces entries.
constexpr int kPlaySlot = 76;
constexpr int kPauseSlot = 80;
constexpr UINT kPlayTip = 593;
constexpr UINT kPauseTip = 594;

}  // namespace

// Every record starts cleared, so UpdateButtons and the progress timer see no file until PlayFile
// sets one.
CLocalPlayPanel::CLocalPlayPanel(QWidget* pParent) : CViewBarPanel(IDD, pParent, 2) {
    for (LocalPlayRecord& record : ViewData()->stLocalPlay) record.Reset();
    MakeControls();
    ConnectCommands();
}

CLocalPlayPanel::~CLocalPlayPanel() {
    // No file may draw into a pane once the grid is gone.
    m_timerProgress.stop();
    for (LocalPlayRecord& record : ViewData()->stLocalPlay) {
        // A handle of 0 means no file; other handles are stopped here without reporting errors.
        if (record.hRecPlay != 0) NetCall<ORV_Net_RecPlayStop>(record.hRecPlay);
        record.Reset();
    }
    // The slot is cleared only if it still points at this panel's dialog, so any other window
    // registered there is left alone.
    if (ViewData()->GetWindow(kSearchDlgSlot) == m_pSearchDlg.get()) ViewData()->SetWindow(kSearchDlgSlot, nullptr);
    m_pSearchDlg.reset();
}

// Linear search in kButtonIds order; an id outside the nine buttons yields nullptr, so callers
// must pass only those ids.
CSkinButton* CLocalPlayPanel::Button(int nID) const {
    for (size_t k = 0; k < m_btn.size(); ++k)
        if (kButtonIds[k] == nID) return m_btn[k];
    return nullptr;
}

void CLocalPlayPanel::MakeControls() {
    // m_btn and kButtonIds both hold nine entries and are matched by index.
    for (size_t k = 0; k < m_btn.size(); ++k) {
        m_btn[k] = new CSkinButton(this);  // owned by this bar
        SetCtrlId(m_btn[k], kButtonIds[k]);
    }
    m_pSlider = new CBitmapSlider(this);
    SetCtrlId(m_pSlider, IDC_SLIDER);
    m_pTime = new QLabel(this);
    SetCtrlId(m_pTime, IDC_TIME);
    m_pTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pTime->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_pTime->resize(110, 12);
    m_pSpeedLabel = new CLabelButton(this);
    SetCtrlId(m_pSpeedLabel, IDC_SPEED);
    m_pSpeedLabel->resize(120, 16);
    m_pSpeedLabel->hide();
    // The six file buttons stay disabled until UpdateButtons finds a playing file.
    for (int nID : kFileButtons) Button(nID)->setEnabled(false);
}

void CLocalPlayPanel::ConnectCommands() {
    // Connects a button's clicked signal to a handler that takes no arguments.
    auto on = [this](int nID, auto handler) { connect(Button(nID), &QAbstractButton::clicked, this, handler); };
    on(IDC_PLAY_PAUSE, [this] { OnPlayPause(); });
    on(IDC_STOP, [this] { OnStop(); });
    on(IDC_SLOWER, [this] { PlayControl(NET_PLAY_SLOW); });
    on(IDC_FASTER, [this] { PlayControl(NET_PLAY_FAST); });
    on(IDC_FRAME_STEP, [this] { OnFrameStep(); });
    on(IDC_SNAPSHOT, [this] { TakeSnapshot(); });
    on(IDC_LAYOUT, [this] { ToggleLayoutStrip(Button(IDC_LAYOUT)); });
    on(IDC_FULLSCREEN, [this] { ToggleFullScreen(); });
    on(IDC_LOCAL_SEARCH, [this] { OnLocalSearch(); });
    // Slider signals are routed through OnUserMessage, so they are handled the same way as the
    // matching user messages.
    connect(m_pSlider, &CBitmapSlider::Tracking, this, [this](int nPos) {
        OnUserMessage(UM_SLIDER_TRACKING, IDC_SLIDER, nPos);
    });
    connect(m_pSlider, &CBitmapSlider::PosChanged, this, [this](int nPos) {
        OnUserMessage(UM_SLIDER_POS_CHANGED, IDC_SLIDER, nPos);
    });
    connect(&m_timerProgress, &QTimer::timeout, this, [this] { OnProgress(); });
    // Single-shot: each MarkHighlight restarts it, so several marks made close together are
    // repainted in one pass.
    m_timerHighlight.setSingleShot(true);
    connect(&m_timerHighlight, &QTimer::timeout, this, [this] { OnHighlightTimer(); });
}

void CLocalPlayPanel::SetupButtons() {
    SetupSkinButton(Button(IDC_LAYOUT), 58, LangText(575));
    SetupSkinButton(Button(IDC_SNAPSHOT), 63, LangText(581));
    SetupSkinButton(Button(IDC_LOCAL_SEARCH), 71, LangText(985));
    for (const Faces& faces : kFaces) SetButtonFaces(Button(faces.nID), faces.nFirstSlot, faces.nTip);
    // -1 matches neither look, so SetPlayLook below always applies the play faces.
    m_nPlayLook = -1;
    SetPlayLook(false);
    SetFullScreenButton(Button(IDC_FULLSCREEN));
}

void CLocalPlayPanel::SetPlayLook(bool bPause) {
    const int look = bPause ? 1 : 0;
    // Faces are reset only when the look changes, although UpdateButtons calls this on every
    // refresh.
    if (look == m_nPlayLook) return;
    m_nPlayLook = look;
    SetButtonFaces(Button(IDC_PLAY_PAUSE), bPause ? kPauseSlot : kPlaySlot, bPause ? kPauseTip : kPlayTip);
    // The changed faces need their area repainted; the highlight timer does that shortly after.
    MarkHighlight(IDC_PLAY_PAUSE);
}

BOOL CLocalPlayPanel::OnInitDialog() {
    CViewBarPanel::OnInitDialog();
    m_pTime->setText(QStringLiteral("00:00:00/00:00:00"));
    m_pSlider->SetBitmaps(143, 138, 139, 140, 141, 142);
    m_pSlider->setEnabled(false);
    m_pSlider->SetRange(0, 100, FALSE);
    m_pSlider->SetPos(0);
    SetupButtons();
    // Each start shows sixteen panes; the strip changes that for this run.
    CreateGridAndStrip(kDefaultLayout);
    // DoLayout returns early until this flag is set, so resize events before initialisation place
    // nothing.
    m_bInitDone = 1;
    DoLayout();
    StartScaledTimer(m_timerProgress, kProgressMs);
    return TRUE;
}

// ---------------------------------------------------------------- layout and painting

QRect CLocalPlayPanel::GridRect(const QRect& client) const {
    // The grid starts below the bar's top band and leaves kGridBelow pixels for the slider and
    // button rows; a bar shorter than that gets a zero-height grid.
    const QRect r = BarInnerRect(client);
    return QRect(r.x(), r.y() + kBarTopBand, r.width(), std::max(0, r.height() - kGridBelow));
}

bool CLocalPlayPanel::HoldsControls() const {
    // A visible search dialog also counts as holding controls, in addition to what the base bar
    // reports.
    return CViewBarPanel::HoldsControls() || (m_pSearchDlg != nullptr && m_pSearchDlg->isVisible());
}

void CLocalPlayPanel::DoLayout() {
    if (!m_bInitDone || GetGrid() == nullptr) return;
    if (GetLayoutPopup() != nullptr) GetLayoutPopup()->hide();
    PlaceGrid();
    // Edges as the bar's inner rectangle has them (right and bottom
    // exclusive).
    const QRect r = BarInnerRect(rect());
    const int left = r.x();
    const int top = r.y();
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    const QSize button(43, 31);
    Button(IDC_FULLSCREEN)->setGeometry(right - 33, top + 3, 23, 21);
    // Wide enough for both times in the label's font, clear of the frame.
    const int w = std::max(110, m_pTime->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00/00:00:00")) + 4);
    // The time label sits 4 pixels inside the right edge and 61 pixels above the bottom.
    m_pTime->setGeometry(right - w - 4, bottom - 61, w, 12);
    // The slider runs from left + 5 to right - w - 9, leaving 5 pixels before the time label; a
    // narrow bar gives it width 0.
    m_pSlider->setGeometry(left + 5, bottom - 57, std::max(0, right - w - 9 - (left + 5)), m_pSlider->height());
    const int row = bottom - 36;
    const struct {
        int nID;
        int x;
    } places[] = {{IDC_LAYOUT, left + 5},    {IDC_PLAY_PAUSE, left + 62}, {IDC_STOP, left + 106},
                  {IDC_SLOWER, left + 150},  {IDC_FASTER, left + 194},    {IDC_FRAME_STEP, left + 238},
                  {IDC_SNAPSHOT, right - 48}, {IDC_LOCAL_SEARCH, right - 92}};
    // All eight buttons share one row 36 pixels above the bottom, each 43 by 31. The transport
    // buttons run from the left 44 pixels apart, while snapshot and search are placed from the
    // right.
    for (const auto& place : places) Button(place.nID)->setGeometry(QRect(QPoint(place.x, row), button));
    const QRect step = Button(IDC_FRAME_STEP)->geometry();
    // The speed text's place: 120 pixels, less where a narrow bar's search
    // button would cover it.
    const int x = step.x() + step.width() + 10;
    // With the frame step at left + 238, the text starts at left + 291. Its width shrinks toward 0
    // as the search button's left edge, less kBarGroupGap, comes closer.
    m_pSpeedLabel->setGeometry(x, step.y() + 10, std::clamp(right - 92 - kBarGroupGap - x, 0, 120), 16);
    update();
}

void CLocalPlayPanel::resizeEvent(QResizeEvent* event) {
    CViewBarPanel::resizeEvent(event);
    DoLayout();
}

void CLocalPlayPanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    // The title is recomputed on each paint and kept, so UpdateButtons can tell whether the
    // caption band needs repainting.
    m_strTitle = ComposeTitle();
    PaintFrameAndCaption(&dc, 35, m_strTitle);
    PaintSpeedText(&dc, m_pSpeedLabel->geometry(), Qt::AlignTop);
    // Buttons capture the background only after the frame, caption and speed text are drawn.
    for (CSkinButton* button : m_btn) button->CaptureBackground(&dc);
}

void CLocalPlayPanel::hideEvent(QHideEvent* event) {
    // A change of parent (full screen on or off) hides the bar for a moment
    // only: the dialog goes when the bar is still hidden afterwards.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() && m_pSearchDlg != nullptr && m_pSearchDlg->isVisible()) m_pSearchDlg->hide();
    });
    CViewBarPanel::hideEvent(event);
}

QString CLocalPlayPanel::FileNameOf(const std::string& strPath) {
    // Only '/' counts as a separator, and a path without one is taken whole; the bytes are decoded
    // with the local file-name encoding.
    const size_t slash = strPath.rfind('/');
    const std::string name = slash == std::string::npos ? strPath : strPath.substr(slash + 1);
    return QFile::decodeName(QByteArray::fromStdString(name));
}

QString CLocalPlayPanel::ComposeTitle() const {
    const CClientData* data = ViewData();
    const LocalPlayRecord& record = data->stLocalPlay[data->iSelPane[2]];
    if (record.hRecPlay == 0) return LangText(kCaptionText);
    return FormatText(QStringLiteral("%s[%s]"), {LangText(kCaptionText), FileNameOf(record.szFile)});
}

QString CLocalPlayPanel::PlayTimeText(bool bKnown, uint32_t nSeconds) {
    // A failed read shows zeros. Hours are not wrapped, so 3725 seconds give 01:02:05 and 90000
    // give 25:00:00.
    if (!bKnown) nSeconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(nSeconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(nSeconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(nSeconds % 60, 2, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------- messages

LRESULT CLocalPlayPanel::OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        // wParam carries a pointer to the path bytes, which are read only during this call.
        case UM_LOCAL_PLAY_FILE: return PlayFile(reinterpret_cast<const char*>(wParam));
        case UM_SET_LAYOUT:
            // Applied for this run only: the stored layout is live view's.
            if (lParam < 0 || lParam >= kLayoutCount || GetGrid() == nullptr) return 0;
            GetGrid()->SetLayout(static_cast<int>(lParam), FALSE);
            return 1;
        // While this flag is set, OnProgress leaves the slider thumb where the user drags it.
        case UM_SLIDER_TRACKING: m_bSliderTracking = 1; return 1;
        case UM_SLIDER_POS_CHANGED: OnSliderPosChanged(); return 1;
        default: return CViewBarPanel::OnUserMessage(msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------- playing

LocalPlayRecord& CLocalPlayPanel::Selected() const {
    CClientData* data = ViewData();
    // The selected index is clamped to 0..kPaneCount-1, so an out-of-range selection still names a
    // record.
    return data->stLocalPlay[std::clamp(data->iSelPane[2], 0, kPaneCount - 1)];
}

void CLocalPlayPanel::ShowError() { CMsgBox::ShowLastError(this, MB_TOPMOST); }

void CLocalPlayPanel::StopRecord(LocalPlayRecord& record, bool bShowError) {
    // Only a failed stop of a live handle can show an error, and only when asked; the record is
    // reset either way.
    if (record.hRecPlay != 0 && !NetCall<ORV_Net_RecPlayStop>(record.hRecPlay) && bShowError) ShowError();
    // The pane is repainted once its file is stopped.
    if (record.hPaneWnd) record.hPaneWnd->update();
    record.Reset();
}

LRESULT CLocalPlayPanel::PlayFile(const char* pszPath) {
    // A null or empty path returns 0; every other call returns 1, even when the start fails.
    if (pszPath == nullptr || *pszPath == '\0') return 0;
    CWaitCursor wait;
    CClientData* data = ViewData();
    LocalPlayRecord& record = Selected();
    // The pane's previous file is stopped silently before the new one takes over the record.
    StopRecord(record, false);
    // OnPlayPause treats state 1 as playing, and UpdateButtons shows it with the pause faces.
    record.nState = 1;
    record.nSpeed = 0;
    record.szFile = pszPath;
    // Without a grid, the library is given a null window.
    record.hPaneWnd = GetGrid() != nullptr ? GetGrid()->GetPaneWnd(static_cast<BYTE>(data->iSelPane[2])) : nullptr;
    record.hRecPlay = NetCall<ORV_Net_RecPlayStart>(record.hPaneWnd.data(), pszPath);
    if (record.hRecPlay == 0) {
        CMsgBox::ShowText(this, kStartFailedText, MB_ICONERROR | MB_TOPMOST);
        // Nothing plays: the record is as clear as it was.
        record.Reset();
    }
    UpdateButtons();
    return 1;
}

void CLocalPlayPanel::StopAll() {
    for (LocalPlayRecord& record : ViewData()->stLocalPlay) StopRecord(record, false);
    // Without a grid there are no panes to refresh, so the controls are left as they are.
    if (GetGrid() != nullptr) UpdateButtons();
}

void CLocalPlayPanel::OnPlayPause() {
    LocalPlayRecord& record = Selected();
    if (record.hRecPlay == 0) return;
    // State 1 pauses and moves to 3; any other state resumes and moves to 1. On failure the state
    // is kept and the error is shown.
    const bool bPause = record.nState == 1;
    if (!NetCall<ORV_Net_RecPlayCtrl>(record.hRecPlay, bPause ? NET_PLAY_PAUSE : NET_PLAY_RESUME, 0))
        ShowError();
    else
        record.nState = bPause ? 3 : 1;
    UpdateButtons();
}

void CLocalPlayPanel::OnStop() {
    LocalPlayRecord& record = Selected();
    if (record.hRecPlay == 0) return;
    StopRecord(record, true);
    UpdateButtons();
}

void CLocalPlayPanel::SetSpeedIndex(int nSpeed) {
    Selected().nSpeed = nSpeed;
    SetSpeedText(nSpeed, m_pSpeedLabel->geometry());
}

void CLocalPlayPanel::PlayControl(int nCommand) {
    CWaitCursor wait;
    LocalPlayRecord& record = Selected();
    if (record.hRecPlay == 0) return;
    const bool bSlower = nCommand == NET_PLAY_SLOW;
    // A negative index means the speed is already at its limit, and no command is sent.
    const int next = bSlower ? SlowerSpeedIndex(record.nSpeed) : FasterSpeedIndex(record.nSpeed);
    if (next < 0) return;
    // The speed index changes only after the library accepts the command.
    if (!NetCall<ORV_Net_RecPlayCtrl>(record.hRecPlay, static_cast<ORV_Net_PlayCtrl_e>(nCommand), 0)) {
        ShowError();
        return;
    }
    SetSpeedIndex(next);
    UpdateButtons();
    MarkHighlight(bSlower ? IDC_SLOWER : IDC_FASTER);
}

void CLocalPlayPanel::OnFrameStep() {
    LocalPlayRecord& record = Selected();
    if (record.hRecPlay == 0) return;
    // A paused file (state 3) is resumed first and then stepped. A successful step leaves state
    // 10, which UpdateButtons shows with the play faces.
    if (record.nState == 3) OnPlayPause();
    if (!NetCall<ORV_Net_RecPlayCtrl>(record.hRecPlay, NET_PLAY_STEP, 0))
        ShowError();
    else
        record.nState = 10;
    UpdateButtons();
    MarkHighlight(IDC_FRAME_STEP);
}

void CLocalPlayPanel::TakeSnapshot() {
    CWaitCursor wait;
    LocalPlayRecord& record = Selected();
    if (record.hRecPlay == 0) return;
    QString strRecord, strBmp, strPlayback, strDownload;
    // Without storage directories nothing is saved.
    if (!ViewData()->GetStorageDirs(strRecord, strBmp, strPlayback, strDownload)) return;
    uint32_t played = 0;
    NetCall<ORV_Net_RecPlayPlayedTimeGet>(record.hRecPlay, &played);
    // The name is the file name, an underscore and the played seconds, such as clip_125; a failed
    // time read leaves 0.
    const QString stem = FileNameOf(record.szFile) + QLatin1Char('_') + QString::number(played);
    SaveSnapshot(record.hRecPlay, strPlayback, stem);
}

void CLocalPlayPanel::OnSliderPosChanged() {
    const LocalPlayRecord& record = Selected();
    // Slider positions 0..100 become fractions, so 37 gives 0.37.
    if (record.hRecPlay != 0) NetCall<ORV_Net_RecPlayPosSet>(record.hRecPlay, static_cast<float>(m_pSlider->GetPos()) * 0.01f);
    // Clearing the flag lets OnProgress move the thumb again.
    m_bSliderTracking = 0;
}

void CLocalPlayPanel::OnProgress() {
    LocalPlayRecord& record = Selected();
    if (record.hRecPlay == 0) return;
    float fraction = 0.0f;
    const bool bPos = NetCall<ORV_Net_RecPlayPosGet>(record.hRecPlay, &fraction);
    // The thumb is left alone while the user drags; a fraction of 0.5 sets position 50.
    if (bPos && !m_bSliderTracking && !m_pSlider->IsDragging()) m_pSlider->SetPos(static_cast<int>(fraction * 100.0f));
    uint32_t total = 0;
    uint32_t played = 0;
    const bool bTotal = NetCall<ORV_Net_RecPlayTotleTimeGet>(record.hRecPlay, &total);
    const bool bPlayed = NetCall<ORV_Net_RecPlayPlayedTimeGet>(record.hRecPlay, &played);
    m_pTime->setText(PlayTimeText(bPlayed, played) + QLatin1Char('/') + PlayTimeText(bTotal, total));
    uint32_t speedCode = 0;
    uint32_t state = 0;
    // The end counts only when the position reads 1.0 or more and the played time equals the
    // total. A library state of stopped also ends the file.
    const bool bAtEnd = bPos && played == total && fraction >= 1.0f;
    const bool bStopped = NetCall<ORV_Net_RecPlayCurInfoGet>(record.hRecPlay, nullptr, &speedCode, &state) &&
                          state == NET_RECPLAY_STOPPED;
    // OnStop clears the record and refreshes the controls, so the next tick finds no file and
    // returns at once.
    if (bAtEnd || bStopped) OnStop();
}

void CLocalPlayPanel::UpdateButtons() {
    CSplitScreenPanel* grid = GetGrid();
    // Frames are redrawn in every view mode; everything after this applies only to mode 2.
    if (grid != nullptr) grid->RedrawFrames();
    if (ViewData()->nViewMode != 2) return;
    const LocalPlayRecord& record = Selected();
    const bool bFile = record.hRecPlay != 0;
    m_pSlider->setEnabled(bFile);
    for (int nID : kFileButtons) Button(nID)->setEnabled(bFile);
    if (bFile) {
        SetPlayLook(record.nState == 1);
        SetSpeedIndex(record.nSpeed);
    } else {
        m_pSlider->SetPos(0);
        m_strSpeed.clear();
        m_pTime->setText(QStringLiteral("00:00:00/00:00:00"));
        if (GetLayoutPopup() != nullptr && GetLayoutPopup()->isVisible()) GetLayoutPopup()->hide();
    }
    update(m_pSpeedLabel->geometry());
    // The caption band is repainted only when the title differs from the one last painted.
    if (ComposeTitle() != m_strTitle) update(QRect(1, 1, width() - 2, kBarTopBand));
    // The progress step reads the file at once; it may stop a file at its end.
    if (bFile) OnProgress();
}

// ---------------------------------------------------------------- highlight repaint

void CLocalPlayPanel::MarkHighlight(int nID) {
    // Ids outside kHighlightIds set no flag but still restart the timer.
    for (size_t k = 0; k < std::size(kHighlightIds); ++k)
        if (kHighlightIds[k] == nID) m_bHighlight[k] = true;
    m_timerHighlight.start(kHighlightMs);
}

void CLocalPlayPanel::OnHighlightTimer() {
    for (size_t k = 0; k < std::size(kHighlightIds); ++k) {
        if (!m_bHighlight[k]) continue;
        // Repainting the button's area lets it capture the background again under its new faces.
        update(Button(kHighlightIds[k])->geometry());
        m_bHighlight[k] = false;
    }
}

// ---------------------------------------------------------------- local search

void CLocalPlayPanel::OnLocalSearch() {
    // The dialog is created once and registered in the window table; later calls only reposition
    // and show it.
    if (m_pSearchDlg == nullptr) {
        m_pSearchDlg = std::make_unique<CLocalRecSearchDlg>(this);
        ViewData()->SetWindow(kSearchDlgSlot, m_pSearchDlg.get());
    }
    CLocalRecSearchDlg* dlg = m_pSearchDlg.get();
    dlg->CollectDeviceNames();
    // The dialog stays on top only while the bar is in full screen.
    dlg->setWindowFlag(Qt::WindowStaysOnTopHint, IsFullScreen());
    const QWidget* over = window();
    const QRect area = over != nullptr ? over->frameGeometry() : QRect();
    QRect place(QPoint(0, 0), dlg->frameGeometry().size());
    // The dialog is centred over the top-level window's frame.
    place.moveCenter(area.center());
    dlg->move(place.topLeft());
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
}
