#include "CTimeLinePanel.h"

#include <QPainter>
#include <algorithm>
#include <optional>
#include <vector>

#include "CClientData.h"
#include "CDeviceTask.h"
#include "CLangManager.h"
#include "controls/CSkinButton.h"
#include "skin/CSkinStore.h"
#include "CTimeLineCtrl.h"
#include "CtrlId.h"
#include "MessageDelivery.h"
#include "NetGate.h"
#include "PlayBackOps.h"
#include "ScaledTimer.h"
#include "UserMessages.h"
#include "ViewCommon.h"
#include "ViewTime.h"

namespace {

constexpr int kFirstID = CTimeLinePanel::IDC_ROW_UP;
constexpr uint32_t kRepeatMs = 80;
constexpr uint32_t kSecondMs = 1000;
// The least space between the legends and the scroll buttons.
constexpr int kLegendGap = 2;

// Device segment types 1, 2, 4 as the time line's 0, 1, 2; -1 skips.
int TimeLineType(uint32_t dwType) {
    switch (dwType) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        default: return -1;
    }
}

}  // namespace

CTimeLinePanel::CTimeLinePanel(QWidget* pParent)
    : CChildPanel(IDD, pParent, 0x373737), m_pTimeLine(new CTimeLineCtrl(this)) {
    SetCtrlId(m_pTimeLine, IDC_TIMELINE);
    for (size_t k = 0; k < m_btn.size(); ++k) {
        const int nID = kFirstID + static_cast<int>(k);
        m_btn[k] = new CSkinButton(this, nID >= IDC_LEGEND_SCHEDULED);  // owned by the panel
        SetCtrlId(m_btn[k], nID);
    }
    m_btn[IDC_LEGEND_SCHEDULED - kFirstID]->setText(QStringLiteral("定时录像"));
    m_btn[IDC_LEGEND_MANUAL - kFirstID]->setText(QStringLiteral("手动录像"));
    m_btn[IDC_LEGEND_ALARM - kFirstID]->setText(QStringLiteral("报警录像"));

    auto on = [this](int nID, auto handler) { connect(Button(nID), &QAbstractButton::clicked, this, handler); };
    on(IDC_ROW_UP, [this] { m_pTimeLine->RowUp(); });
    on(IDC_ROW_DOWN, [this] { m_pTimeLine->RowDown(); });
    on(IDC_ZOOM_IN, [this] { m_pTimeLine->ZoomIn(); });
    on(IDC_ZOOM_OUT, [this] { m_pTimeLine->ZoomOut(); });
    on(IDC_ZOOM_RESET, [this] { m_pTimeLine->ZoomReset(); });
    on(IDC_GO_START, [this] { m_pTimeLine->GoToStart(); });
    on(IDC_GO_END, [this] { m_pTimeLine->GoToEnd(); });
    // The legend shows every type, always: a click leaves the box checked.
    for (int nID : {IDC_LEGEND_SCHEDULED, IDC_LEGEND_MANUAL, IDC_LEGEND_ALARM})
        on(nID, [this, nID] { Button(nID)->SetCheck(TRUE); });
    for (int nID : {IDC_MOVE_LEFT, IDC_MOVE_RIGHT}) {
        connect(Button(nID), &QAbstractButton::pressed, this, [this, nID] { StartRepeat(nID); });
        connect(Button(nID), &QAbstractButton::released, this, [this, nID] { StopRepeat(nID); });
    }
    connect(&m_timerLeft, &QTimer::timeout, this, [this] { m_pTimeLine->MoveLeft(); });
    connect(&m_timerRight, &QTimer::timeout, this, [this] { m_pTimeLine->MoveRight(); });
    connect(&m_timerSecond, &QTimer::timeout, this, [this] { OnSecondTick(); });
    connect(m_pTimeLine, &CTimeLineCtrl::PlayRequested, this,
            [this](int iRow, qint64 t) { PlayFromTimeLine(iRow, t); });
    connect(m_pTimeLine, &CTimeLineCtrl::RowSelected, this, [this](int iRow) {
        if (QWidget* parent = parentWidget()) SendUserMessage(parent, UM_TIMELINE_ROW_SELECTED, 0, iRow);
    });
}

CSkinButton* CTimeLinePanel::Button(int nID) const {
    const int k = nID - kFirstID;
    return k >= 0 && k < static_cast<int>(m_btn.size()) ? m_btn[static_cast<size_t>(k)] : nullptr;
}

BOOL CTimeLinePanel::OnInitDialog() {
    CChildPanel::OnInitDialog();
    SetupButtons();
    m_pTimeLine->SetRowCount(4);
    StartScaledTimer(m_timerSecond, kSecondMs);
    DoLayout();
    return TRUE;
}

void CTimeLinePanel::SetupButtons() {
    const QImage* img = CSkinStore::GetInstance()->m_img;
    struct Faced {
        int nID;
        int nFace;  // first of four faces
        int nIcon;  // -1: the faces carry the picture
        UINT nTip;
    };
    static constexpr Faced kFaced[] = {
        {IDC_ROW_UP, 27, 183, 599},     {IDC_ROW_DOWN, 27, 184, 600},  {IDC_ZOOM_IN, 31, 180, 596},
        {IDC_ZOOM_OUT, 31, 182, 598},   {IDC_ZOOM_RESET, 31, 181, 597}, {IDC_GO_START, 193, -1, 603},
        {IDC_GO_END, 197, -1, 604},     {IDC_MOVE_LEFT, 185, -1, 601}, {IDC_MOVE_RIGHT, 189, -1, 602},
    };
    for (const Faced& f : kFaced) {
        CSkinButton* button = Button(f.nID);
        button->SetImages(&img[f.nFace], &img[f.nFace + 1], &img[f.nFace + 2], &img[f.nFace + 3]);
        if (f.nIcon >= 0) button->SetImage(&img[f.nIcon], 20, -20, -15, TRUE);
        button->SetToolTipText(LangText(f.nTip));
    }
    const struct {
        int nID;
        int nStrip;
    } legends[] = {{IDC_LEGEND_SCHEDULED, 179}, {IDC_LEGEND_MANUAL, 178}, {IDC_LEGEND_ALARM, 177}};
    // The boxes are as wide as the longest legend and as high as the band
    // under the time line allows.
    int width = 0;
    for (const auto& legend : legends)
        width = std::max(width, Button(legend.nID)->fontMetrics().horizontalAdvance(Button(legend.nID)->text()));
    for (const auto& legend : legends) {
        CSkinButton* box = Button(legend.nID);
        box->SetCheckImage(&img[legend.nStrip]);
        box->SetCheck(TRUE);
        // The text also as the tooltip, for a box too narrow to show it.
        box->SetToolTipText(box->text());
        m_nLegendMark = img[legend.nStrip].width() / 8 + 4;
        m_nLegendWidth = m_nLegendMark + 4 + width;
        box->resize(m_nLegendWidth, 14);
    }
}

// ---------------------------------------------------------------- layout and painting

void CTimeLinePanel::DoLayout() {
    const QRect r = rect().adjusted(1, 1, -1, -1);
    const int rLeft = r.left();
    const int rRight = r.left() + r.width();
    const QRect t(QPoint(rLeft + 22, r.top()), QPoint(rRight - 22 - 1, r.top() + r.height() - 18 - 1));
    const int tRight = t.left() + t.width();
    const int tBottom = t.top() + t.height();
    m_pTimeLine->setGeometry(t);
    auto place = [this](int nID, int x, int y) {
        CSkinButton* button = Button(nID);
        button->move(x, y);
    };
    place(IDC_ROW_UP, rLeft, t.top());
    place(IDC_ROW_DOWN, rLeft, tBottom - 22);
    place(IDC_ZOOM_IN, tRight, t.top());
    place(IDC_ZOOM_OUT, tRight, tBottom - 22);
    place(IDC_ZOOM_RESET, tRight, t.top() + (t.height() - 22) / 2);
    place(IDC_GO_START, rLeft, tBottom);
    place(IDC_MOVE_LEFT, rLeft + 29, tBottom);
    place(IDC_MOVE_RIGHT, rRight - 56, tBottom);
    place(IDC_GO_END, rRight - 27, tBottom);
    // The legends between the scroll buttons; where the three do not fit
    // there (a narrow panel) their texts are cut short (the tooltip holds
    // them), down to the mark alone.
    const int room = (rRight - 56) - (rLeft + 56) - 2 * kLegendGap;
    const int w = std::clamp(room / 3 - 1, m_nLegendMark, m_nLegendWidth);
    const int x0 = (r.width() - 3 * (w + 1)) / 2;
    int x = x0;
    for (int nID : {IDC_LEGEND_MANUAL, IDC_LEGEND_SCHEDULED, IDC_LEGEND_ALARM}) {
        Button(nID)->resize(w, 14);
        place(nID, x, tBottom + 2);
        x += w + 1;
    }
}

void CTimeLinePanel::resizeEvent(QResizeEvent* event) {
    CChildPanel::resizeEvent(event);
    DoLayout();
}

void CTimeLinePanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    DrawFrame(&dc, 0x535353, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- scrolling

void CTimeLinePanel::StartRepeat(int nID) {
    QTimer& timer = nID == IDC_MOVE_LEFT ? m_timerLeft : m_timerRight;
    if (nID == IDC_MOVE_LEFT)
        m_pTimeLine->MoveLeft();
    else
        m_pTimeLine->MoveRight();
    StartScaledTimer(timer, kRepeatMs);
}

void CTimeLinePanel::StopRepeat(int nID) { (nID == IDC_MOVE_LEFT ? m_timerLeft : m_timerRight).stop(); }

// ---------------------------------------------------------------- rows and segments

void CTimeLinePanel::ClearRow(int nPane) {
    if (nPane >= 0 && nPane < kPaneCount) m_pTimeLine->ClearRow(nPane);
}

void CTimeLinePanel::LoadSegments(int nPane, const QVMX_Time_t& date) {
    CClientData* data = ViewData();
    // One load at a time: the second tick and the playback starts come
    // again while the device answers (the pane's load flag stays set).
    if (m_bLoading || data->nViewMode != 1 || nPane < 0 || nPane >= kPaneCount) return;
    const PaneRecord& record = data->stPane[1][nPane];
    const int d = record.iDevIndex;
    m_pTimeLine->ClearRow(nPane);
    if (d < 0 || d >= kDeviceCount || record.iChannel < 0) return;
    const ORV_Net_RecSearchCond_t cond = DaySegmentCondition(static_cast<uint8_t>(record.iChannel), date);
    const uint32_t hLogin = data->stDevice[d].dwLoginHandle;
    const uint32_t hPlay = record.hPlay;
    // The device answers on a device task; the ticks meanwhile start no
    // other load.
    m_bLoading = true;
    CDeviceTask::Start<std::vector<ORV_Net_RecSegment_t>>(
        this, [hLogin, cond] { return DaySegments(hLogin, cond); },
        [this, nPane, hPlay, cond, date](std::vector<ORV_Net_RecSegment_t>& segments) {
            m_bLoading = false;
            ShowSegments(nPane, hPlay, cond, date, segments);
        });
}

void CTimeLinePanel::ShowSegments(int nPane, uint32_t hPlay, const ORV_Net_RecSearchCond_t& cond,
                                  const QVMX_Time_t& date, const std::vector<ORV_Net_RecSegment_t>& segments) {
    // The pane plays something else by now.
    if (ViewData()->stPane[1][nPane].hPlay != hPlay) return;
    // A segment that began the day before counts from this day's midnight:
    // the row is the searched day's, so that its time finds it.
    const std::optional<int64_t> dayStart = DevTimeToTime64(cond.stStart);
    for (const ORV_Net_RecSegment_t& seg : segments) {
        const int nType = TimeLineType(seg.dwRecType);
        if (nType < 0) continue;
        const int64_t start = dayStart ? std::max<int64_t>(seg.dwStart, *dayStart) : seg.dwStart;
        m_pTimeLine->AddSegment(nPane, nType, start, std::max<int64_t>(seg.dwEnd, start), FALSE);
    }
    // The marker stays where the playback is.
    if (const std::optional<int64_t> now = DevTimeToTime64(date)) m_pTimeLine->SetCurrentTime(nPane, *now);
    m_pTimeLine->update();
}

void CTimeLinePanel::OnSecondTick() {
    // The tick that loads is still waiting for its device.
    if (m_bLoading) return;
    CClientData* data = ViewData();
    for (int i = 0; i < kPaneCount; ++i) {
        PaneRecord& record = data->stPane[1][i];
        if (record.hPlay == 0) continue;
        QVMX_Time_t now{};
        if (!NetCall<ORV_Net_PlayBackCurrentTimeGet>(record.hPlay, &now)) {
            ClearRow(i);
            continue;
        }
        // Before its first frame a playback may report no time: the pane
        // waits for the next tick with its load flag kept.
        const std::optional<int64_t> t = DevTimeToTime64(now);
        if (!t) continue;
        const BOOL bInDay = m_pTimeLine->SetCurrentTime(i, *t);
        if (bInDay && record.byStream == 0) {
            if (m_pTimeLine->HasPassedEnd(i)) LoadSegments(i, now);
            continue;
        }
        record.byStream = 0;
        LoadSegments(i, now);
        if (i == data->iSelPane[1]) emit SelectedPaneLoaded(record.iDevIndex, record.iChannel);
    }
}

// ---------------------------------------------------------------- playing from the time line

LRESULT CTimeLinePanel::PlayFromTimeLine(int iRow, int64_t t) {
    if (iRow < 0 || iRow >= kPaneCount) return 0;
    CClientData* data = ViewData();
    const int s = data->iSelPane[1];
    if (s < 0 || s >= kPaneCount) return 0;
    const PaneRecord& record = data->stPane[1][s];
    if (record.hPlay == 0) return 0;
    const std::optional<QVMX_Time_t> start = LocalDevTime(t);
    if (!start) return 0;
    const int d = record.iDevIndex;
    const int ch = record.iChannel;
    StopPlayBackPane(s);
    ORV_Net_PlayBackInfo_t info{};
    info.StartTime = *start;
    info.StopTime.wYear = 2037;
    info.StopTime.byMonth = 12;
    info.StopTime.byDay = 31;
    StartPlayBackInPane(s, d, ch, info, this);
    UpdatePlayBackButtons();
    return 1;
}

LRESULT CTimeLinePanel::OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case UM_TIMELINE_PLAY: return PlayFromTimeLine(static_cast<int>(wParam), static_cast<int64_t>(lParam));
        case UM_TIMELINE_ROW_SELECTED:
            if (QWidget* parent = parentWidget()) SendUserMessage(parent, UM_TIMELINE_ROW_SELECTED, wParam, lParam);
            return 1;
        default: return CChildPanel::OnUserMessage(msg, wParam, lParam);
    }
}
