/*
 * Builds and runs the remote record search dialog: filter widgets for channels, lock state, record
 * types and a period, a checkable result list, and a download button that hands the checked rows
 * to the download dialog. OnInitDialog fills the filters from the device chosen by
 * SetSearchContext, sizes the columns and searches once. Conditions turns the filters into one
 * search condition per up to 16 checked channels. SearchRecords runs those conditions through
 * RunQuery on a device task, and ShowFound adds the rows and reports failures; m_bSearching is set
 * from the one to the other. OnDownload reads each checked row's stored record back with
 * RowRecord, starts it in CRecDownloadDlg and ends the dialog.
 */
#include "CRecSearchDlg.h"

#include <QDateEdit>
#include <QDateTime>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "controls/CAutoWidthComboBox.h"
#include "controls/CCheckComboBox.h"
#include "CClientData.h"
#include "CDeviceTask.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "CMsgBox.h"
#include "CRecDownloadDlg.h"
#include "CTextTable.h"
#include "controls/CheckListSummary.h"
#include "CheckedFormat.h"
#include "CtrlId.h"
#include "DialogScreenFit.h"
#include "NetGate.h"
#include "PlayBackOps.h"
#include "SizeText.h"
#include "ViewCommon.h"
#include "ViewTime.h"

namespace {

// Role under which column 0 of each result row holds its record's raw bytes; AddRow writes them
// and OnDownload reads them back.
constexpr int kRecordRole = Qt::UserRole;

// A label carrying its control id, parented to the dialog until ArrangeFilters places it in the
// filter grid.
QLabel* Label(QWidget* parent, int nID, const QString& text) {
    auto* label = new QLabel(text, parent);  // owned by the dialog
    SetCtrlId(label, nID);
    return label;
}

// Microseconds since 1970 as local time; every u64 converts.
QString RecordTimeText(uint64_t us) {
    // Whole seconds only: the microseconds are divided away before conversion, so 1500000 us and
    // 1999999 us show the same second.
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(us / 1000000)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

CRecSearchDlg::CRecSearchDlg(QWidget* pParent)
    : CLangDialog(IDD, pParent),
      m_pEndDate(new QDateEdit(this)),
      m_pEndTime(new QTimeEdit(this)),
      m_pStartDate(new QDateEdit(this)),
      m_pStartTime(new QTimeEdit(this)),
      m_pTypes(new CCheckComboBox(this)),
      m_pLock(new CAutoWidthComboBox(this)),
      m_pChannels(new CCheckComboBox(this)),
      m_pDownload(new QPushButton(QStringLiteral("下载..."), this)),
      m_pQuery(new QPushButton(QStringLiteral("查询"), this)),
      m_pResults(new QTreeWidget(this)) {
    setWindowTitle(QStringLiteral("录像查找"));
    SetCtrlId(m_pEndDate, IDC_END_DATE);
    SetCtrlId(m_pEndTime, IDC_END_TIME);
    SetCtrlId(m_pStartDate, IDC_START_DATE);
    SetCtrlId(m_pStartTime, IDC_START_TIME);
    SetCtrlId(m_pTypes, IDC_TYPES);
    SetCtrlId(m_pLock, IDC_LOCK);
    SetCtrlId(m_pChannels, IDC_CHANNELS);
    SetCtrlId(m_pDownload, IDC_DOWNLOAD);
    SetCtrlId(m_pQuery, IDC_QUERY);
    SetCtrlId(m_pResults, IDC_RESULTS);
    // Both dates open on today and stay within 1970 to 2037; OnInitDialog overrides them when the
    // caller gave a start time.
    for (QDateEdit* date : {m_pStartDate, m_pEndDate}) {
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date->setCalendarPopup(true);
        date->setMinimumDate(QDate(1970, 1, 1));
        date->setMaximumDate(QDate(2037, 12, 31));
        date->setDate(QDate::currentDate());
    }
    for (QTimeEdit* time : {m_pStartTime, m_pEndTime}) time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The search is the default button, so Enter runs a query; the download button never takes
    // Enter.
    m_pQuery->setDefault(true);
    m_pQuery->setAutoDefault(true);
    m_pDownload->setAutoDefault(false);
    BuildLayout();
    // Each check change refreshes its combo's summary text; picking a lock choice also resets the
    // type checks.
    connect(m_pQuery, &QPushButton::clicked, this, [this] { SearchRecords(); });
    connect(m_pDownload, &QPushButton::clicked, this, [this] { OnDownload(); });
    connect(m_pChannels, &CCheckComboBox::CheckChanged, this, [this] { UpdateChannelSummary(); });
    connect(m_pTypes, &CCheckComboBox::CheckChanged, this, [this] { UpdateTypeSummary(); });
    connect(m_pLock, &QComboBox::activated, this, [this] { OnLockFilterChanged(); });
}

void CRecSearchDlg::BuildLayout() {
    m_pFilters = new QGroupBox(QStringLiteral("查询条件"), this);  // owned by the dialog
    SetCtrlId(m_pFilters, 432);
    // The order here must match the structured binding in ArrangeFilters: channels, lock, types,
    // start, end.
    m_labels = {Label(this, 263, QStringLiteral("通道选择：")), Label(this, 264, QStringLiteral("文件类型：")),
                Label(this, 266, QStringLiteral("录像类型：")), Label(this, 265, QStringLiteral("开始时间：")),
                Label(this, 427, QStringLiteral("结束时间："))};
    // The wide arrangement first; OnInitDialog switches to the narrow one once the lists are
    // filled and their width is known.
    ArrangeFilters(false);
    for (QComboBox* combo : std::initializer_list<QComboBox*>{m_pChannels, m_pLock, m_pTypes}) combo->setMinimumWidth(120);

    m_pResults->setRootIsDecorated(false);
    m_pResults->setAllColumnsShowFocus(true);
    // One selected row at a time; the check boxes AddRow puts in column 0 mark what to download.
    m_pResults->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pResults->setColumnCount(5);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pDownload);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_pFilters);
    outer->addWidget(m_pResults, 1);
    outer->addLayout(buttons);
    resize(780, 460);
}

void CRecSearchDlg::ArrangeFilters(bool bNarrow) {
    // Deleting the old grid also deletes the nested time rows it owned, while the widgets survive
    // and are placed again below, so this can run more than once.
    delete m_pFilters->layout();  // its grid and the time rows; the widgets stay
    auto* grid = new QGridLayout(m_pFilters);
    auto* start = new QHBoxLayout;
    start->addWidget(m_pStartDate);
    start->addWidget(m_pStartTime);
    auto* end = new QHBoxLayout;
    end->addWidget(m_pEndDate);
    end->addWidget(m_pEndTime);
    const auto [channels, lock, types, from, to] = m_labels;
    grid->addWidget(channels, 0, 0);
    grid->addWidget(m_pChannels, 0, 1);
    grid->addWidget(lock, 0, 2);
    grid->addWidget(m_pLock, 0, 3);
    if (!bNarrow) {
        // The lists in a row, the times in the next, the search beside both.
        grid->addWidget(types, 0, 4);
        grid->addWidget(m_pTypes, 0, 5);
        grid->addWidget(from, 1, 0);
        grid->addLayout(start, 1, 1, 1, 2);
        grid->addWidget(to, 1, 3);
        grid->addLayout(end, 1, 4, 1, 2);
        grid->addWidget(m_pQuery, 0, 6, 2, 1);
    } else {
        // Two lists a row, then a row for each time.
        grid->addWidget(types, 1, 0);
        grid->addWidget(m_pTypes, 1, 1);
        // In the narrow arrangement the search button shares the second row with the types.
        grid->addWidget(m_pQuery, 1, 3);
        grid->addWidget(from, 2, 0);
        grid->addLayout(start, 2, 1, 1, 3);
        grid->addWidget(to, 3, 0);
        grid->addLayout(end, 3, 1, 1, 3);
    }
    // The dialog's layout asks the group for its size anew.
    m_pFilters->updateGeometry();
}

void CRecSearchDlg::SetSearchContext(int iDevIndex, int iChannel, const SYSTEMTIME* pStart) {
    m_iDevIndex = iDevIndex;
    m_iChannel = iChannel;
    m_bHasStart = pStart != nullptr;
    // A null start leaves the stored start untouched; m_bHasStart alone decides whether
    // OnInitDialog uses it.
    if (pStart != nullptr) m_stStart = *pStart;
}

BOOL CRecSearchDlg::OnInitDialog() {
    CLangDialog::OnInitDialog();
    // Filled before the start time is applied, so the lock handler and the summaries work on
    // complete lists.
    FillFilters();
    if (m_bHasStart) {
        const QDateTime t(QDate(m_stStart.wYear, m_stStart.wMonth, m_stStart.wDay),
                          QTime(m_stStart.wHour, m_stStart.wMinute, m_stStart.wSecond));
        // The next calendar day at the same time (a day of 23 or 25 hours
        // when the clocks change).
        const QDateTime end = t.addDays(1);
        m_pStartDate->setDate(t.date());
        m_pStartTime->setTime(t.time());
        m_pEndDate->setDate(end.date());
        m_pEndTime->setTime(end.time());
    }
    m_pResults->setHeaderLabels({LangText(243), LangText(244), LangText(245), LangText(246), LangText(247)});
    int widths[5] = {60, 60, 120, 120, 330};
    // Some languages name the record types in more than the type column
    // holds: it grows, the size column has room to spare.
    const QFontMetrics metrics(m_pResults->font());
    for (BYTE type : {1, 2, 4}) {
        QString text;
        CTextTable::GetInstance()->RecordTypeText(text, type);
        // Fourteen pixels of padding over the text; each type compares against the width reached
        // so far, so needs of 80 then 70 give 80 for the type column and 310 for the size column,
        // the total staying 690.
        const int need = metrics.horizontalAdvance(text) + 14;
        if (need > widths[1]) {
            widths[4] -= need - widths[1];
            widths[1] = need;
        }
    }
    for (int i = 0; i < 5; ++i) m_pResults->setColumnWidth(i, widths[i]);
    // An index outside the device table gives empty brackets in the title, an empty result list
    // and a disabled download button.
    const bool bDevice = m_iDevIndex >= 0 && m_iDevIndex < kDeviceCount;
    const QString name = bDevice ? CGbkCodec::ToUnicode(ViewData()->stDevice[m_iDevIndex].szDevName) : QString();
    setWindowTitle(FormatText(QStringLiteral("%s [%s]"), {windowTitle(), name}));
    // Runs before the dialog shows; its rows arrive later through ShowFound.
    SearchRecords();
    // Downloads need a valid device and an admin login on it.
    m_pDownload->setEnabled(bDevice && ViewData()->IsAdminUser(m_iDevIndex));
    // The lists hold their texts now, so the filters' width is known.
    const QSize room = DialogRoom(this);
    // Only a valid room narrower than the wide layout's minimum width picks the narrow
    // arrangement, and nothing here switches it back.
    if (room.isValid() && minimumSizeHint().width() > room.width()) ArrangeFilters(true);
    return TRUE;
}

void CRecSearchDlg::FillFilters() {
    // The condition names a channel in one byte.
    const int channels = m_iDevIndex >= 0 && m_iDevIndex < kDeviceCount
                             ? std::min(DeviceChannelCount(ViewData()->stDevice[m_iDevIndex]), 256)
                             : 0;
    // Each channel item carries its zero-based index as data.
    for (int i = 0; i < channels; ++i) m_pChannels->addItem(LangFormat(804, {i + 1}), i);
    m_pChannels->setCurrentIndex(0);
    // The trailing item with data -1 is skipped by Conditions, so it never becomes a channel.
    m_pChannels->addItem(LangText(880), -1);
    // The caller's channel starts checked when it exists on the device; an out-of-range one checks
    // nothing.
    if (m_iChannel >= 0 && m_iChannel < channels) m_pChannels->SetCheck(m_iChannel, TRUE);
    UpdateChannelSummary();

    m_pLock->clear();
    m_pLock->addItem(LangText(717), 2);
    m_pLock->addItem(LangText(229), 1);
    m_pLock->addItem(LangText(228), 0);
    // The lock choice with data 2 starts selected, and OnLockFilterChanged then sets the type
    // checks to match it.
    m_pLock->setCurrentIndex(m_pLock->findData(2));
    OnLockFilterChanged();

    m_pTypes->clear();
    // Type data are bit values (1, 2, 4) that Conditions ORs into dwRecType; the trailing -1 item
    // adds nothing.
    m_pTypes->addItem(LangText(225), 1);
    m_pTypes->addItem(LangText(226), 2);
    m_pTypes->addItem(LangText(227), 4);
    m_pTypes->setCurrentIndex(0);
    m_pTypes->addItem(LangText(880), -1);
    m_pTypes->CheckAll(TRUE);
    UpdateTypeSummary();
}

// ---------------------------------------------------------------- filters

void CRecSearchDlg::UpdateChannelSummary() { UpdateCheckListSummary(m_pChannels, 896); }

void CRecSearchDlg::UpdateTypeSummary() { UpdateCheckListSummary(m_pTypes, 0, TextLabel); }

void CRecSearchDlg::OnLockFilterChanged() {
    // With no current lock choice the types keep their checks and enabled state.
    if (m_pLock->currentIndex() < 0) return;
    const int lock = m_pLock->currentData().toInt();
    // Lock value 1 unchecks every type and any other value checks them all; only value 0 lets the
    // user change the types.
    m_pTypes->CheckAll(lock == 1 ? FALSE : TRUE);
    m_pTypes->setEnabled(lock == 0);
}

// ---------------------------------------------------------------- searching

std::vector<ORV_Net_RecSearchCond_t> CRecSearchDlg::Conditions() const {
    std::vector<ORV_Net_RecSearchCond_t> out;
    // Without a lock choice no condition is made, so RunQuery searches nothing and the list stays
    // empty.
    if (m_pLock->currentIndex() < 0) return out;
    ORV_Net_RecSearchCond_t base{};
    for (int i = 0; i < m_pTypes->count(); ++i) {
        const int data = m_pTypes->itemData(i).toInt();
        if (data > 0 && m_pTypes->IsChecked(i)) base.dwRecType |= static_cast<uint32_t>(data);
    }
    base.byLockFilter = static_cast<uint8_t>(m_pLock->currentData().toInt());
    base.stStart = DevTimeOf(m_pStartDate->date(), m_pStartTime->time());
    base.stEnd = DevTimeOf(m_pEndDate->date(), m_pEndTime->time());
    std::vector<uint8_t> channels;
    for (int i = 0; i < m_pChannels->count(); ++i) {
        const int data = m_pChannels->itemData(i).toInt();
        // Checked channels in item order, each narrowed to the byte the condition holds.
        if (data >= 0 && m_pChannels->IsChecked(i)) channels.push_back(static_cast<uint8_t>(data));
    }
    // The device looks at the listed channels only: none checked is one
    // search that lists none.
    size_t at = 0;
    // Example: 20 checked channels give two conditions, the first holding 16 of them and the
    // second the remaining 4; none checked still gives one condition with byChanNum 0.
    do {
        ORV_Net_RecSearchCond_t cond = base;
        while (at < channels.size() && cond.byChanNum < kMaxConditionChannels)
            cond.byChannels[cond.byChanNum++] = channels[at++];
        out.push_back(cond);
    } while (at < channels.size());
    return out;
}

namespace {

// The library's calls of a query, on the calling thread.
CRecSearchDlg::QueryResult RunQuery(uint32_t hLogin, const std::vector<ORV_Net_RecSearchCond_t>& conditions) {
    CRecSearchDlg::QueryResult result;
    for (const ORV_Net_RecSearchCond_t& cond : conditions) {
        // A search that fails to open records the library's last error, and the remaining
        // conditions still run.
        const ORV_Net_SearchHandle_t search = NetCall<ORV_Net_RecSearch>(hLogin, &cond);
        if (search == 0) {
            result.errors.push_back(NetCall<ORV_Net_LastErrorGet>());
            continue;
        }
        ORV_Net_RecFile_t rec{};
        while (NetCall<ORV_Net_RecSearchNext>(search, &rec)) result.rows.push_back(rec);
        NetCall<ORV_Net_RecSearchClose>(search);
    }
    return result;
}

}  // namespace

void CRecSearchDlg::SearchRecords() {
    // A second query while one is still out is ignored.
    if (m_bSearching) return;
    // The old rows go before the device check, so an invalid device shows an empty list.
    m_pResults->clear();
    if (m_iDevIndex < 0 || m_iDevIndex >= kDeviceCount) return;
    const uint32_t hLogin = ViewData()->stDevice[m_iDevIndex].dwLoginHandle;
    // The device answers on a device task; the dialog takes no input
    // meanwhile (the search of the opening runs before it shows). A dialog
    // closed by then takes no result.
    m_bSearching = true;
    DeviceTaskOptions options;
    options.pHold = this;
    CDeviceTask::Start<CRecSearchDlg::QueryResult>(
        this, [hLogin, conditions = Conditions()] { return RunQuery(hLogin, conditions); },
        [this](QueryResult& found) { ShowFound(found); }, {}, options);
}

void CRecSearchDlg::ShowFound(const QueryResult& found) {
    // Ends the searching state SearchRecords began, before any row or message.
    m_bSearching = false;
    for (const ORV_Net_RecFile_t& rec : found.rows) AddRow(rec);
    // Each reason once, in the order met; the rows other searches found stay.
    QStringList failures;
    // Codes are turned into text before the duplicate check, so different codes with the same text
    // are said once.
    for (uint32_t dwError : found.errors) {
        const QString why = CTextTable::GetInstance()->ErrorText(dwError);
        if (!failures.contains(why)) failures.append(why);
    }
    // An empty list alone would read as "no recordings".
    if (failures.isEmpty()) return;
    CMsgBox::Show(this, LangFormat(2701, {failures.join(QLatin1Char('\n'))}), MB_OK | MB_ICONERROR);
}

ORV_Net_RecFile_t CRecSearchDlg::RowRecord(const QByteArray& bytes) {
    static_assert(sizeof(ORV_Net_RecFile_t) == 34);
    ORV_Net_RecFile_t rec{};
    // A byte array of any other size yields a value-initialised record instead.
    if (bytes.size() == static_cast<int>(sizeof(rec))) std::memcpy(&rec, bytes.constData(), sizeof(rec));
    return rec;
}

void CRecSearchDlg::AddRow(const ORV_Net_RecFile_t& rec) {
    QString type;
    CTextTable::GetInstance()->RecordTypeText(type, rec.byRecType);
    // The channel is shown one-based with two digits: byChannel 0 becomes 01, and 11 becomes 12.
    auto* item = new QTreeWidgetItem(m_pResults, QStringList{QStringLiteral("%1").arg(rec.byChannel + 1, 2, 10, QLatin1Char('0')),
                                                             type, RecordTimeText(rec.ullStartTime),
                                                             RecordTimeText(rec.ullEndTime), SizeText(rec.ullFileSize)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    // Stored as raw bytes of the record's exact size, which RowRecord checks before copying them
    // back.
    item->setData(0, kRecordRole, QByteArray(reinterpret_cast<const char*>(&rec), sizeof(rec)));
}

void CRecSearchDlg::OnDownload() {
    int checked = 0;
    // Each reason once, in the order met, with how many it refused.
    std::vector<std::pair<QString, int>> refused;
    // When Ensure gives no download dialog, nothing is counted or refused and the dialog still
    // ends.
    if (CRecDownloadDlg* downloads = CRecDownloadDlg::Ensure()) {
        for (int i = 0; i < m_pResults->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = m_pResults->topLevelItem(i);
            // Only checked rows count, and each becomes its own start attempt.
            if (item->checkState(0) != Qt::Checked) continue;
            ++checked;
            const ORV_Net_RecFile_t rec = RowRecord(item->data(0, kRecordRole).toByteArray());
            QString why;
            if (downloads->StartDownload(m_iDevIndex, &rec, &why)) continue;
            // Refusals with the same reason text are grouped, so the box lists each reason once
            // with its count.
            auto same = std::find_if(refused.begin(), refused.end(), [&](const auto& r) { return r.first == why; });
            if (same != refused.end())
                ++same->second;
            else
                refused.emplace_back(why, 1);
        }
    }
    // The list would otherwise open with fewer rows than were checked, and
    // nothing to say why.
    int failed = 0;
    for (const auto& r : refused) failed += r.second;
    if (failed > 0) {
        // Example: 5 checked rows with 2 refused for one reason give text 2603 with 2 and 5, then
        // a line with (2) and that reason.
        QString text = LangFormat(2603, {failed, checked});
        for (const auto& [why, count] : refused) text += QStringLiteral("\n(%1) %2").arg(count).arg(why);
        CMsgBox::Show(this, text, MB_OK | MB_ICONWARNING);
    }
    // Ends with the download button's id whether or not any download started.
    EndDialog(IDC_DOWNLOAD);
}
