/*
 * Builds and drives the record search panel: a tree of logged-in devices with their channels, a
 * calendar, three time combos and three command buttons. Tree items hold only an int in
 * Qt::UserRole: the device index on top-level items and the channel number on their children.
 * SelectedChannel reads that pair back, and every command starts from it plus the pane that
 * iSelPane[1] picks in CClientData. A double click, a picked day and locate all end in PlayAtTime,
 * which restarts that pane and then loads the time line. Controls stay disabled until a channel of
 * a logged-in device is current.
 */
#include "CRecSearchPanel.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "NetGate.h"
#include "controls/CCJFlatComboBox.h"
#include "controls/CCalendarButton.h"
#include "CClientData.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "CRecDownloadDlg.h"
#include "CRecSearchDlg.h"
#include "controls/CSkinButton.h"
#include "CSkinResources.h"
#include "skin/CSkinStore.h"
#include "controls/CSkinTreeCtrl.h"
#include "CTimeLinePanel.h"
#include "CheckedFormat.h"
#include "ColorRef.h"
#include "CtrlId.h"
#include "PlayBackOps.h"
#include "UserMessages.h"
#include "ViewCommon.h"

namespace {

// Panel background, also used as the tree's Base colour in OnInitDialog.
constexpr COLORREF kBack = 0x373737;
constexpr COLORREF kButtonBack = 0x4A4A4A;
// Loaded into m_images in this order, so AddDevice's index picks (0/1 device, 2/3 channel) depend
// on it.
constexpr int kTreeIcons[4] = {324, 323, 472, 322};

// Reads the int in column 0's Qt::UserRole: a device index on top-level items, a channel number on
// their children.
int ItemData(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toInt(); }

// Each entry shows its number zero-padded to two digits and carries the number as item data, which
// OnLocate reads back; nCount 24 gives "00" to "23".
void FillCombo(CCJFlatComboBox* combo, int nCount) {
    for (int i = 0; i < nCount; ++i) combo->addItem(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), i);
    combo->setCurrentIndex(0);
}

}  // namespace

CRecSearchPanel::CRecSearchPanel(QWidget* pParent)
    : CChildPanel(IDD, pParent, kBack),
      m_pTree(new CSkinTreeCtrl(this)),
      m_pCalendar(new CCalendarButton(this)),
      m_btnSearch(new CSkinButton(this)),
      m_btnLocate(new CSkinButton(this)),
      m_btnDownload(new CSkinButton(this)),
      m_cmbHour(new CCJFlatComboBox(this)),
      m_cmbMinute(new CCJFlatComboBox(this)),
      m_cmbSecond(new CCJFlatComboBox(this)),
      m_colonHour(new QLabel(this)),
      m_colonMinute(new QLabel(this)) {
    // Control ids let the dialog-style base find the children; OnUserMessage matches IDC_CALENDAR
    // as wParam.
    SetCtrlId(m_pTree, IDC_TREE);
    SetCtrlId(m_pCalendar, IDC_CALENDAR);
    SetCtrlId(m_btnSearch, IDC_SEARCH);
    SetCtrlId(m_btnLocate, IDC_LOCATE);
    SetCtrlId(m_btnDownload, IDC_DOWNLOAD);
    SetCtrlId(m_cmbHour, IDC_HOUR);
    SetCtrlId(m_cmbMinute, IDC_MINUTE);
    SetCtrlId(m_cmbSecond, IDC_SECOND);
    m_btnSearch->setText(QStringLiteral("查找"));
    m_btnLocate->setText(QStringLiteral("定位"));
    m_btnDownload->setText(QStringLiteral("下载"));
    m_pTree->setHeaderHidden(true);
    m_pTree->setFrameShape(QFrame::NoFrame);
    m_pTree->setExpandsOnDoubleClick(false);
    m_pTree->setIconSize(QSize(16, 16));
    // Any change of the current item re-evaluates enabling, so the buttons follow the selection.
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateEnabling(); });
    // Only a channel item plays; a device item has no parent, so SelectedChannel is empty for it.
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (SelectedChannel()) PlayAtTime(nullptr);
    });
    // Same path as OnUserMessage's UM_CALENDAR_DAY_PICKED branch: play at the calendar's day.
    connect(m_pCalendar, &CCalendarButton::DayPicked, this, [this] { PlayAtTime(nullptr); });
    connect(m_btnSearch, &QAbstractButton::clicked, this, [this] { OnSearch(); });
    connect(m_btnLocate, &QAbstractButton::clicked, this, [this] { OnLocate(); });
    connect(m_btnDownload, &QAbstractButton::clicked, this, [this] { OnDownload(); });
}

CRecSearchPanel::~CRecSearchPanel() {
    // Tree signals emitted later, while the child widgets are torn down, no longer reach the
    // lambdas on this half-destroyed panel.
    disconnect(m_pTree, nullptr, this, nullptr);
    // The download dialog never outlives the panel: its end stops what runs
    // and clears its registry slot.
    CRecDownloadDlg::DestroyMade();
}

BOOL CRecSearchPanel::OnInitDialog() {
    CChildPanel::OnInitDialog();
    // Controls start disabled; the UpdateEnabling at the end of RebuildTree enables them only for
    // a usable selection.
    SetControlsEnabled(false);
    // Must come before the IconPath and BitmapPath lookups below.
    CSkinResources::Init();
    // The icons must be loaded before RebuildTree, because AddDevice takes its item icons from
    // m_images.
    for (size_t i = 0; i < m_images.size(); ++i) m_images[i] = QIcon(CSkinResources::IconPath(kTreeIcons[i], 16));
    QPalette pal = m_pTree->palette();
    pal.setColor(QPalette::Base, ColorFromColorRef(kBack));
    pal.setColor(QPalette::Text, Qt::white);
    m_pTree->setPalette(pal);
    // Language type 0 switches the calendar to Chinese; any other value does not.
    m_pCalendar->SetChinese(ViewData()->LanguageType == 0 ? TRUE : FALSE);
    FillCombo(m_cmbHour, 24);
    FillCombo(m_cmbMinute, 60);
    FillCombo(m_cmbSecond, 60);
    const QImage* img = CSkinStore::GetInstance()->m_img;
    m_btnSearch->SetBkColor(kButtonBack);
    m_btnSearch->SetImage(&img[166], 20, -20, -50, FALSE);
    m_btnSearch->SetToolTipText(LangText(556));
    m_btnDownload->SetBkColor(kButtonBack);
    m_btnDownload->SetImage(&img[167], 20, -20, -50, FALSE);
    m_btnDownload->SetToolTipText(LangText(705));
    // The locate button takes four state images; DoLayout places it by the size of image 168.
    m_btnLocate->SetImages(&img[168], &img[169], &img[170], &img[171]);
    m_btnLocate->SetImage(&img[172], 20, -20, -15, FALSE);
    m_btnLocate->SetToolTipText(LangText(557));
    const QPixmap colon(CSkinResources::BitmapPath(525));
    // One colon pixmap serves both separators. Each label is sized to it, so DoLayout only needs
    // to move them.
    for (QLabel* label : {m_colonHour, m_colonMinute}) {
        label->setPixmap(colon);
        label->resize(colon.size());
    }
    // The buttons carry an icon and a text: wide enough for both, in either
    // language.
    for (CSkinButton* button : {m_btnSearch, m_btnDownload})
        button->resize(std::max(64, button->FittingWidth()), button->height());
    // The qualified call runs this class's RebuildTree even where a subclass overrides it.
    CRecSearchPanel::RebuildTree();
    // Must follow the button resizing, since DoLayout reads the buttons' widths.
    DoLayout();
    return TRUE;
}

// ---------------------------------------------------------------- tree

QString CRecSearchPanel::ChannelText(int iDevIndex, int iChannel) const {
    // Names are kept for the first 32 channels only.
    if (iChannel < kChannelNameCount) return CGbkCodec::ToUnicode(ViewData()->stDevice[iDevIndex].szChannelName[iChannel]);
    // Channels past the named ones get a language format with the one-based number; channel index
    // 40 shows 41.
    return LangFormat(804, {iChannel + 1});
}

// Rebuilds from scratch in device-index order. clear drops the current item, so UpdateEnabling
// runs last to set the controls from whatever is current then.
void CRecSearchPanel::RebuildTree() {
    m_pTree->clear();
    const CClientData* data = ViewData();
    for (int d = 0; d < kDeviceCount; ++d)
        if (data->stDevice[d].IsUsed() && data->stDevice[d].dwLoginHandle != 0) AddDevice(d);
    UpdateEnabling();
}

BOOL CRecSearchPanel::AddDevice(int iDevIndex) {
    if (!ValidDevice(iDevIndex)) return FALSE;
    const DeviceRecord& dev = ViewData()->stDevice[iDevIndex];
    // Online state is read here again, so a direct call for an offline device adds it with the
    // offline icons.
    const bool bOnline = dev.dwLoginHandle != 0;
    auto* item = new QTreeWidgetItem(m_pTree, QStringList(CGbkCodec::ToUnicode(dev.szDevName)));
    item->setData(0, Qt::UserRole, iDevIndex);
    item->setIcon(0, m_images[bOnline ? 1 : 0]);
    // The channel count is capped at kMaxChannelItems; each child stores its zero-based channel
    // index.
    const int channels = std::min(DeviceChannelCount(dev), kMaxChannelItems);
    for (int i = 0; i < channels; ++i) {
        auto* channel = new QTreeWidgetItem(item, QStringList(ChannelText(iDevIndex, i)));
        channel->setData(0, Qt::UserRole, i);
        channel->setIcon(0, m_images[bOnline ? 3 : 2]);
    }
    item->setExpanded(true);
    return TRUE;
}

QTreeWidgetItem* CRecSearchPanel::FindDeviceItem(int iDevIndex) const {
    // An invalid index returns null without searching. Otherwise the top-level items are scanned
    // linearly and the first match is returned.
    if (!ValidDevice(iDevIndex)) return nullptr;
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_pTree->topLevelItem(i);
        if (ItemData(item) == iDevIndex) return item;
    }
    return nullptr;
}

void CRecSearchPanel::SelectPlayingChannel(int iDevIndex, int iChannel) {
    QTreeWidgetItem* device = FindDeviceItem(iDevIndex);
    if (device == nullptr) return;
    // Finds the child whose stored channel equals iChannel; stops quietly if the device or channel
    // item is missing.
    QTreeWidgetItem* channel = nullptr;
    for (int i = 0; i < device->childCount() && channel == nullptr; ++i)
        if (ItemData(device->child(i)) == iChannel) channel = device->child(i);
    if (channel == nullptr) return;
    // This also fires currentItemChanged, which updates enabling.
    m_pTree->setCurrentItem(channel);
    const CClientData* data = ViewData();
    const int sel = data->iSelPane[1];
    // The calendar is synced only when iSelPane[1] names a valid pane.
    if (sel < 0 || sel >= kPaneCount) return;
    QVMX_Time_t now{};
    // A failed query or a zero year leaves the calendar as it was.
    if (!NetCall<ORV_Net_PlayBackCurrentTimeGet>(data->stPane[1][sel].hPlay, &now) || now.wYear == 0) return;
    m_pCalendar->SetDate(now.wYear, now.byMonth, now.byDay);
}

BOOL CRecSearchPanel::SetDeviceName(int iDevIndex, const char* name) {
    QTreeWidgetItem* item = FindDeviceItem(iDevIndex);
    // Fails on a null name or a missing item; the parent test only admits top-level items.
    if (item == nullptr || item->parent() != nullptr || name == nullptr) return FALSE;
    // Names of offline devices are not changed.
    if (ViewData()->stDevice[iDevIndex].dwLoginHandle == 0) return FALSE;
    item->setText(0, CGbkCodec::ToUnicode(name, kNameField));
    return TRUE;
}

BOOL CRecSearchPanel::SetChannelName(int iDevIndex, int iChannel, const char* name) {
    QTreeWidgetItem* item = FindDeviceItem(iDevIndex);
    if (item == nullptr || item->parent() != nullptr || name == nullptr) return FALSE;
    if (ViewData()->stDevice[iDevIndex].dwLoginHandle == 0) return FALSE;
    // Every child with a matching channel is renamed. TRUE is returned even when none matches.
    for (int i = 0; i < item->childCount(); ++i)
        if (ItemData(item->child(i)) == iChannel) item->child(i)->setText(0, CGbkCodec::ToUnicode(name, kNameField));
    return TRUE;
}

std::optional<CRecSearchPanel::ChannelSelection> CRecSearchPanel::SelectedChannel() const {
    const QTreeWidgetItem* item = m_pTree->currentItem();
    // Empty when nothing is current or the current item is a device.
    if (item == nullptr || item->parent() == nullptr) return std::nullopt;
    return ChannelSelection{ItemData(item->parent()), ItemData(item)};
}

void CRecSearchPanel::SetControlsEnabled(bool bEnabled) {
    // The tree is left out, so a channel can still be chosen while the commands are disabled.
    for (QWidget* w : std::initializer_list<QWidget*>{m_pCalendar, m_btnSearch, m_btnLocate, m_btnDownload, m_cmbHour,
                                                      m_cmbMinute, m_cmbSecond})
        w->setEnabled(bEnabled);
}

void CRecSearchPanel::UpdateEnabling() {
    const std::optional<ChannelSelection> sel = SelectedChannel();
    // Enabled only for a channel selection whose device index is valid and whose device has a
    // nonzero login handle.
    SetControlsEnabled(sel && ValidDevice(sel->nDev) && ViewData()->stDevice[sel->nDev].dwLoginHandle != 0);
}

// ---------------------------------------------------------------- commands

SYSTEMTIME CRecSearchPanel::CalendarDay() const {
    short y = 0, m = 0, d = 0, wd = 0;
    // The calendar gives year, month, day and weekday as shorts, narrowed here to WORD fields.
    m_pCalendar->GetDate(&y, &m, &d, &wd);
    SYSTEMTIME day;
    day.wYear = static_cast<WORD>(y);
    day.wMonth = static_cast<WORD>(m);
    day.wDay = static_cast<WORD>(d);
    day.wDayOfWeek = static_cast<WORD>(wd);
    return day;
}

void CRecSearchPanel::PlayAtTime(const SYSTEMTIME* pTime) {
    const std::optional<ChannelSelection> sel = SelectedChannel();
    // Silently does nothing without a channel selection or with an invalid device.
    if (!sel || !ValidDevice(sel->nDev)) return;
    CClientData* data = ViewData();
    const int s = data->iSelPane[1];
    // The playback pane is the one iSelPane[1] selects; out-of-range values abort.
    if (s < 0 || s >= kPaneCount) return;
    const SYSTEMTIME t = pTime != nullptr ? *pTime : CalendarDay();
    ORV_Net_PlayBackInfo_t info{};
    info.StartTime.wYear = t.wYear;
    info.StartTime.byMonth = static_cast<uint8_t>(t.wMonth);
    info.StartTime.byDay = static_cast<uint8_t>(t.wDay);
    info.StartTime.byHour = static_cast<uint8_t>(t.wHour);
    info.StartTime.byMinute = static_cast<uint8_t>(t.wMinute);
    info.StartTime.bySecond = static_cast<uint8_t>(t.wSecond);
    // Only the calendar's day passes its weekday on.
    if (pTime == nullptr) info.StartTime.byRes = static_cast<uint8_t>(t.wDayOfWeek);
    // The pane is stopped before the start time is clamped and playback restarted, so the pane
    // never runs two playbacks.
    StopPlayBackPane(s);
    CClientData::ClampDevTime(&info.StartTime);
    CClientData::SetDevTimeMax(&info.StopTime);
    // A nonzero result means playback started. Only then is the time line in window-registry slot
    // 7, if it is a CTimeLinePanel, loaded for pane s from the clamped start.
    if (StartPlayBackInPane(s, sel->nDev, sel->nChannel, info, this) != 0) {
        if (auto* timeLine = dynamic_cast<CTimeLinePanel*>(data->GetWindow(7))) timeLine->LoadSegments(s, info.StartTime);
    }
    // Runs on failure too, so the buttons reflect the stopped pane.
    UpdatePlayBackButtons();
}

void CRecSearchPanel::OnLocate() {
    if (!SelectedChannel()) return;
    SYSTEMTIME t = CalendarDay();
    // The combos' item data (set by FillCombo) gives the numbers, independent of the shown text.
    t.wHour = static_cast<WORD>(m_cmbHour->currentData().toInt());
    t.wMinute = static_cast<WORD>(m_cmbMinute->currentData().toInt());
    t.wSecond = static_cast<WORD>(m_cmbSecond->currentData().toInt());
    // Clamped before PlayAtTime, which clamps the device time again.
    CClientData::ClampSystemTime(&t);
    PlayAtTime(&t);
}

void CRecSearchPanel::OnSearch() {
    const std::optional<ChannelSelection> sel = SelectedChannel();
    if (!sel) return;
    SYSTEMTIME day = CalendarDay();
    CClientData::ClampSystemTime(&day);
    // Modal. Closing the dialog with IDC_DOWNLOAD as its result also shows the download dialog.
    CRecSearchDlg dlg(this);
    dlg.SetSearchContext(sel->nDev, sel->nChannel, &day);
    if (dlg.DoModal() == CRecSearchDlg::IDC_DOWNLOAD) OnDownload();
}

void CRecSearchPanel::OnDownload() {
    // Ensure may return null; then nothing is shown.
    if (CRecDownloadDlg* downloads = CRecDownloadDlg::Ensure()) downloads->show();
}

LRESULT CRecSearchPanel::OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only day picks coming from this panel's calendar are handled here; everything else goes to
    // the base class.
    if (msg == UM_CALENDAR_DAY_PICKED && wParam == IDC_CALENDAR) {
        PlayAtTime(nullptr);
        return 1;
    }
    return CChildPanel::OnUserMessage(msg, wParam, lParam);
}

// ---------------------------------------------------------------- layout and painting

void CRecSearchPanel::DoLayout() {
    const QRect c = rect();
    // Edges as the original rectangles have them (right and bottom
    // exclusive), one pixel in.
    int left = c.left() + 1;
    const int top = c.top() + 1;
    int right = c.left() + c.width() - 1;
    const int bottom = c.top() + c.height() - 1;
    const int treeBottom = bottom - 260;
    // Worked case with a height of 600: bottom 599, treeBottom 339. The tree spans y 31 to 338,
    // and the calendar spans 339 to 538.
    m_pTree->setGeometry(QRect(QPoint(left, top + 30), QPoint(right - 1, treeBottom - 1)));
    m_pCalendar->setGeometry(QRect(QPoint(left - 1, treeBottom), QPoint(right, bottom - 60 - 1)));
    // The search and download buttons sit 3 px below the calendar's end; for height 600 that is y
    // 542.
    const int calBottom = bottom - 60;
    left += 4;
    right -= 4;
    const int search = right - m_btnSearch->width() - 10;
    m_btnSearch->move(search, calBottom + 3);
    m_btnDownload->move(search - 20 - m_btnDownload->width(), calBottom + 3);
    const QImage& locate = CSkinStore::GetInstance()->m_img[168];
    const int W = locate.width();
    const int H = locate.height();
    // Locate is anchored to the bottom-right corner by its image size W×H.
    m_btnLocate->move(right - W - 4, bottom - H - 3);
    // The width left beside locate is split into three columns. With width 250 and W 40: left 5,
    // right 245, col (245-5-40)/3 = 66. The hour combo spans x 10 to 62 and the minute combo 76 to
    // 128.
    const int col = (right - left - W) / 3;
    const int comboH = m_cmbHour->sizeHint().height();
    const QRect hour(QPoint(left + 5, bottom - H - 2), QPoint(left + col - 8 - 1, bottom - H - 2 + comboH - 1));
    m_cmbHour->setGeometry(hour);
    // Each colon sits 4 px right of the combo to its left and 6 px below the combo top.
    m_colonHour->move(hour.right() + 1 + 4, hour.top() + 6);
    m_cmbMinute->setGeometry(hour.translated(col, 0));
    m_colonMinute->move(hour.right() + 1 + col + 4, hour.top() + 6);
    m_cmbSecond->setGeometry(hour.translated(2 * col, 0));
}

void CRecSearchPanel::resizeEvent(QResizeEvent* event) {
    CChildPanel::resizeEvent(event);
    DoLayout();
}

void CRecSearchPanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    const QImage* img = CSkinStore::GetInstance()->m_img;
    // Frame first; everything else is painted over it.
    DrawFrame(&dc, 0x535353, &img[41], &img[42], &img[43], nullptr, nullptr, nullptr);
    const QRect rc = rect();
    const int bottom = rc.top() + rc.height();
    const QImage& corner = img[109];
    dc.drawImage(QPoint(rc.left(), bottom - 63), corner);
    // The bar starts one column inside the corner image, so the two overlap by a pixel.
    const int x = corner.width() - 1;
    dc.fillRect(QRect(x, bottom - 63, rc.width() - x, 28), ColorFromColorRef(0x4A4A4A));
    dc.fillRect(QRect(x, bottom - 36, rc.width() - x, 1), ColorFromColorRef(0x555555));
    dc.fillRect(QRect(x, bottom - 35, rc.width() - x, 1), ColorFromColorRef(0x333231));
    dc.fillRect(QRect(x, bottom - 31, rc.width() - x, 1), ColorFromColorRef(0x2D2925));
    dc.setPen(Qt::white);
    dc.setFont(CSkinStore::GetInstance()->m_font[2]);
    dc.drawText(QRect(QPoint(rc.left() + 7, rc.top() + 5), QPoint(rc.right() - 10, rc.top() + 24)),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, LangText(533));
    // Run last, after the background is complete, so each button gets the finished painter.
    for (CSkinButton* button : {m_btnSearch, m_btnLocate, m_btnDownload}) button->CaptureBackground(&dc);
}

void StopDeviceDownloads(int iDevIndex) {
    // Does nothing when slot 10 holds no window or something other than a CRecDownloadDlg.
    if (auto* dlg = dynamic_cast<CRecDownloadDlg*>(CClientData::GetInstance()->GetWindow(10)))
        dlg->StopDeviceDownloads(iDevIndex);
}
