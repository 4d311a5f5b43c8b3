#include "CLogSearchDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTimeEdit>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "CClientData.h"
#include "CDeviceTask.h"
#include "CFileDialogs.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "CMsgBox.h"
#include "CSpreadSheet.h"
#include "CTextTable.h"
#include "CWaitCursor.h"
#include "CheckedFormat.h"
#include "CtrlId.h"
#include "controls/DialogControls.h"
#include "DialogUnits.h"
#include "NetGate.h"
#include "ViewTime.h"

namespace {

static_assert(sizeof(QVMX_Time_t) == 12 && sizeof(ORV_Net_LogSearchCond_t) == 28 && sizeof(QVMX_Log_t) == 337);

constexpr UINT kFirstColumnText = 863;  // 863..868
constexpr int kColumnWidths[] = {150, 60, 40, 60, 80, 273};
constexpr int kColumns = 6;
constexpr UINT kTooManyText = 968;
constexpr UINT kNoneCheckedText = 869;
constexpr UINT kAskDeleteText = 969;
constexpr UINT kAskClearText = 870;
// The type list and the entry list as the template places them; the list
// keeps this many pixels on a small screen; controls keep this much apart.
QRect TypeRect() { return DluRect(236, 14, 80, 13); }
QRect ListRect() { return DluRect(7, 53, 448, 220); }
constexpr int kMinListHeight = 80;
constexpr int kGap = 6;

QDateEdit* AddDate(QWidget* pParent, int nID, int x, int y) {
    auto* edit = new QDateEdit(pParent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    PlaceCtrl(edit, nID, x, y, 62, 13);
    return edit;
}

QTimeEdit* AddTime(QWidget* pParent, int nID, int x, int y) {
    auto* edit = new QTimeEdit(pParent);
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    PlaceCtrl(edit, nID, x, y, 50, 13);
    return edit;
}

std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace

CLogSearchDlg::CLogSearchDlg(QWidget* pParent) : CLangDialog(IDD, pParent) {
    setWindowTitle(QStringLiteral("日志查询"));
    // The template's size, and smaller only where the screen asks for it
    // (PlaceControls): the filter row whole and a list of a few rows.
    const QSize designed = DesignedSize();
    resize(designed);
    setMaximumSize(designed);
    setMinimumSize(TypeRect().right() + 1 + DluToPxX(7), designed.height() - ListRect().height() + kMinListHeight);
    m_pGroup = new QGroupBox(QStringLiteral("查询条件"), this);
    PlaceCtrl(m_pGroup, IDC_GROUP, 7, 4, 448, 44);
    AddStatic(this, IDC_START_LABEL, QStringLiteral("开始时间："), 14, 14, 44, 13);
    m_pStartDate = AddDate(this, IDC_START_DATE, 60, 14);
    m_pStartTime = AddTime(this, IDC_START_TIME, 124, 14);
    AddStatic(this, IDC_END_LABEL, QStringLiteral("结束时间："), 14, 30, 44, 13);
    m_pEndDate = AddDate(this, IDC_END_DATE, 60, 30);
    m_pEndTime = AddTime(this, IDC_END_TIME, 124, 30);
    AddStatic(this, IDC_TYPE_LABEL, QStringLiteral("日志类型："), 190, 14, 44, 13);
    m_pType = new QComboBox(this);
    PlaceCtrl(m_pType, IDC_TYPE, 236, 14, 80, 13);
    m_btnSearch = AddButton(this, IDC_SEARCH, QStringLiteral("查询"), 396, 22, 50, 14);
    m_btnSearch->setDefault(true);
    m_pList = new QTreeWidget(this);
    PlaceCtrl(m_pList, IDC_LIST, 7, 53, 448, 220);
    m_pCheckAll = AddCheck(this, IDC_CHECK_ALL, QStringLiteral("全选"), 9, 280, 40, 12);
    m_btnExport = AddButton(this, IDC_EXPORT, QStringLiteral("导出..."), 56, 279, 50, 14);
    m_btnClear = AddButton(this, IDC_CLEAR, QStringLiteral("清空"), 349, 279, 50, 14);
    m_btnDelete = AddButton(this, IDC_DELETE, QStringLiteral("删除"), 405, 279, 50, 14);

    connect(m_btnSearch, &QPushButton::clicked, this, [this] { OnSearch(); });
    connect(m_pCheckAll, &QCheckBox::clicked, this, [this] { OnCheckAll(); });
    connect(m_btnExport, &QPushButton::clicked, this, [this] { OnExport(); });
    connect(m_btnClear, &QPushButton::clicked, this, [this] { OnClear(); });
    connect(m_btnDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
}

CLogSearchDlg::~CLogSearchDlg() = default;

QSize CLogSearchDlg::DesignedSize() { return {DluToPxX(462), DluToPxY(300)}; }

void CLogSearchDlg::PlaceControls() {
    // What the dialog lacks of its designed size goes from the list (and
    // the group above it); the controls right of and below the list follow
    // its edges.
    // The controls' window: the dialog, or what holds them where the
    // dialog had to scroll them (DialogScreenFit.h).
    const QSize holder = m_pList->parentWidget()->size();
    const int narrower = std::max(0, DesignedSize().width() - holder.width());
    const int lower = std::max(0, DesignedSize().height() - holder.height());
    m_pGroup->setGeometry(DluRect(7, 4, 448, 44).adjusted(0, 0, -narrower, 0));
    // The search button stays at the group's right end while that leaves
    // it clear of the type list, else it goes below the type's label.
    QRect search = DluRect(396, 22, 50, 14).translated(-narrower, 0);
    if (search.left() <= TypeRect().right() + kGap) search.moveTopLeft(DluRect(190, 30, 50, 14).topLeft());
    m_btnSearch->setGeometry(search);
    m_pList->setGeometry(ListRect().adjusted(0, 0, -narrower, -lower));
    m_pCheckAll->setGeometry(DluRect(9, 280, 40, 12).translated(0, -lower));
    m_btnExport->setGeometry(DluRect(56, 279, 50, 14).translated(0, -lower));
    m_btnClear->setGeometry(DluRect(349, 279, 50, 14).translated(-narrower, -lower));
    m_btnDelete->setGeometry(DluRect(405, 279, 50, 14).translated(-narrower, -lower));
}

void CLogSearchDlg::resizeEvent(QResizeEvent* event) {
    CLangDialog::resizeEvent(event);
    PlaceControls();
}

BOOL CLogSearchDlg::OnInitDialog() {
    CLangDialog::OnInitDialog();
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime dayBefore = now.addSecs(-86400);
    m_pStartDate->setDate(dayBefore.date());
    m_pStartTime->setTime(now.time());
    m_pEndDate->setDate(now.date());
    m_pEndTime->setTime(now.time());

    m_pList->setRootIsDecorated(false);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setColumnCount(kColumns);
    QStringList headers;
    for (int c = 0; c < kColumns; ++c) headers << LangText(kFirstColumnText + static_cast<UINT>(c));
    m_pList->setHeaderLabels(headers);
    SizeColumns();

    m_pType->clear();
    for (DWORD type = 0; type < 4; ++type) {
        QString text;
        CTextTable::GetInstance()->LogTypeText(text, type);
        m_pType->addItem(text, static_cast<int>(type));
    }
    m_pType->setCurrentIndex(0);

    CClientData* data = CClientData::GetInstance();
    const bool bValid = m_iDevIndex >= 0 && m_iDevIndex < kDeviceCount;
    const QString device = bValid ? CGbkCodec::ToUnicode(data->stDevice[m_iDevIndex].szDevName) : QString();
    setWindowTitle(FormatText(QStringLiteral("%s [%s]"), {windowTitle(), device}));
    const bool bAdmin = bValid && data->IsAdminUser(m_iDevIndex);
    m_btnClear->setEnabled(bAdmin);
    m_btnDelete->setEnabled(bAdmin);
    return TRUE;
}

void CLogSearchDlg::SizeColumns() {
    // Each column holds its heading and the widest text it can show whole,
    // in the language and at the size at hand: the types, a channel number,
    // an address; the time with its milliseconds and the check box before
    // it. None is narrower than the template has it, and the text takes
    // what the list has left, so that no scroll bar shows for the few pixels
    // the others took.
    QStringList types;
    for (DWORD type = 0; type < 4; ++type) {
        QString text;
        types << CTextTable::GetInstance()->LogTypeText(text, type);
    }
    const QStringList samples[kColumns - 1] = {{QStringLiteral("0000-00-00 00:00:00:000")},
                                               types,
                                               {QStringLiteral("000")},
                                               {},
                                               {QStringLiteral("000.000.000.000")}};
    const QFontMetrics cells = m_pList->fontMetrics();
    // An item view keeps a margin either side of a cell's text; the first
    // column has its check box before it.
    const int margin = 2 * (m_pList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_pList) + 1) + 4;
    constexpr int kTimeMargin = 36;
    int used = 0;
    for (int c = 0; c + 1 < kColumns; ++c) {
        int width = std::max(kColumnWidths[c], m_pList->header()->sectionSizeHint(c));
        for (const QString& text : samples[c])
            width = std::max(width, cells.horizontalAdvance(text) + (c == 0 ? kTimeMargin : margin));
        m_pList->setColumnWidth(c, width);
        used += width;
    }
    const int room = m_pList->width() - 2 * m_pList->frameWidth() - used;
    m_pList->setColumnWidth(kColumns - 1, std::max(kColumnWidths[kColumns - 1] - 60,
                                                   std::min(kColumnWidths[kColumns - 1], room)));
}

// ---------------------------------------------------------------- search

bool CLogSearchDlg::BuildCondition(ORV_Net_LogSearchCond_t& cond) const {
    std::memset(&cond, 0, sizeof(cond));
    if (m_pType->currentIndex() < 0) return false;
    cond.dwType = static_cast<uint32_t>(m_pType->currentData().toInt());
    cond.stStart = DevTimeOf(m_pStartDate->date(), m_pStartTime->time());
    cond.stEnd = DevTimeOf(m_pEndDate->date(), m_pEndTime->time());
    return true;
}

std::vector<QString> CLogSearchDlg::EntryTexts(const QVMX_Log_t& entry) {
    const QVMX_Time_t& t = entry.stTime;
    QString type;
    CTextTable::GetInstance()->LogTypeText(type, entry.dwType);
    return {
        QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d:%03d", t.wYear, t.byMonth, t.byDay, t.byHour, t.byMinute,
                          t.bySecond, static_cast<int>(t.dwMillisec)),
        type,
        entry.byChannel == 255 ? QString() : QString::number(entry.byChannel),
        CGbkCodec::ToUnicode(entry.szUserName),
        CGbkCodec::ToUnicode(entry.szRemoteIP),
        CGbkCodec::ToUnicode(entry.szContent),
    };
}

void CLogSearchDlg::AddRow(const QVMX_Log_t& entry) {
    auto* row = new QTreeWidgetItem(m_pList);  // owned by the list
    const std::vector<QString> texts = EntryTexts(entry);
    for (int c = 0; c < kColumns; ++c) row->setText(c, texts[static_cast<size_t>(c)]);
    row->setCheckState(0, Qt::Unchecked);
    row->setData(0, kTimeRole, QByteArray(reinterpret_cast<const char*>(&entry.stTime), sizeof(entry.stTime)));
}

namespace {

// The entries a log search lists, or the library's error when it failed;
// read on the calling thread (a device task's worker).
struct LogQuery {
    uint32_t dwError = 0;
    std::vector<QVMX_Log_t> entries;
};

LogQuery RunLogQuery(uint32_t hLogin, ORV_Net_LogSearchCond_t cond) {
    LogQuery query;
    const ORV_Net_SearchHandle_t search = NetCall<ORV_Net_DevLogSearch>(hLogin, &cond);
    if (search == 0) {
        query.dwError = NetCall<ORV_Net_LastErrorGet>();
        return query;
    }
    QVMX_Log_t entry;
    while (NetCall<ORV_Net_DevLogSearchNext>(search, &entry)) query.entries.push_back(entry);
    NetCall<ORV_Net_DevLogSearchClose>(search);
    return query;
}

}  // namespace

void CLogSearchDlg::OnSearch() {
    if (m_bSearching) return;
    m_pCheckAll->setChecked(false);
    m_pList->clear();
    ORV_Net_LogSearchCond_t cond;
    if (!BuildCondition(cond)) return;
    const uint32_t login = CClientData::GetInstance()->stDevice[m_iDevIndex].dwLoginHandle;
    // The device answers on a device task; the dialog takes no input
    // meanwhile. A dialog closed by then takes no result.
    m_bSearching = true;
    DeviceTaskOptions options;
    options.pHold = this;
    CDeviceTask::Start<LogQuery>(
        this, [login, cond] { return RunLogQuery(login, cond); },
        [this](LogQuery& query) {
            m_bSearching = false;
            if (query.dwError != 0) {
                CMsgBox::ShowError(this, query.dwError);
                return;
            }
            for (const QVMX_Log_t& entry : query.entries) AddRow(entry);
        },
        {}, options);
}

void CLogSearchDlg::OnCheckAll() {
    const Qt::CheckState state = m_pCheckAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) m_pList->topLevelItem(i)->setCheckState(0, state);
}

std::vector<QTreeWidgetItem*> CLogSearchDlg::CheckedRows() const {
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_pList->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked) rows.push_back(row);
    }
    return rows;
}

// ---------------------------------------------------------------- delete and clear

void CLogSearchDlg::OnDelete() {
    std::vector<QVMX_Time_t> times;
    for (QTreeWidgetItem* row : CheckedRows()) {
        const QByteArray bytes = row->data(0, kTimeRole).toByteArray();
        if (bytes.size() != static_cast<qsizetype>(sizeof(QVMX_Time_t))) continue;
        QVMX_Time_t time;
        std::memcpy(&time, bytes.constData(), sizeof(time));
        times.push_back(time);
        if (static_cast<int>(times.size()) == kMaxDelete) {
            CMsgBox::ShowText(this, kTooManyText, MB_ICONINFORMATION);
            break;
        }
    }
    if (times.empty()) {
        CMsgBox::ShowText(this, kNoneCheckedText, MB_ICONINFORMATION);
        return;
    }
    if (CMsgBox::ShowText(this, kAskDeleteText, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    const uint32_t login = CClientData::GetInstance()->stDevice[m_iDevIndex].dwLoginHandle;
    Command([login, times] {
        return Outcome(NetCall<ORV_Net_DevLogDelete>(login, static_cast<uint32_t>(times.size()), times.data()));
    });
}

void CLogSearchDlg::OnClear() {
    if (CMsgBox::ShowText(this, kAskClearText, MB_YESNO | MB_ICONQUESTION) == IDNO) return;
    const uint32_t login = CClientData::GetInstance()->stDevice[m_iDevIndex].dwLoginHandle;
    Command([login] { return Outcome(NetCall<ORV_Net_DevLogClear>(login)); });
}

void CLogSearchDlg::Command(std::function<NetOutcome()> call) {
    DeviceTaskOptions options;
    options.pHold = this;
    options.dwLane = CClientData::GetInstance()->stDevice[m_iDevIndex].dwLoginHandle;
    CDeviceTask::Start<NetOutcome>(
        this, std::move(call),
        [this](NetOutcome& outcome) {
            // The list still shows the entries: say that they are still
            // there.
            if (!outcome.bOk) {
                CMsgBox::ShowError(this, outcome.dwError);
                return;
            }
            OnSearch();
        },
        {}, options);
}

// ---------------------------------------------------------------- export

QString CLogSearchDlg::ExportPath(const QString& strChosen) {
    QString path = strChosen.trimmed();
    if (!path.right(4).endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) path += QStringLiteral(".xls");
    return path;
}

void CLogSearchDlg::OnExport() {
    const std::vector<QTreeWidgetItem*> rows = CheckedRows();
    if (rows.empty()) {
        CMsgBox::ShowText(this, kNoneCheckedText, MB_ICONINFORMATION);
        return;
    }
    // The dialog's title is the export button's text.
    QString title = CtrlText(GetDlgItem(IDC_EXPORT));
    while (title.endsWith(QLatin1Char('.'))) title.chop(1);
    const QString chosen = CFileDialogs::SaveFile(this, title, QString(), QStringLiteral("execl file(*.xls)"));
    if (chosen.trimmed().isEmpty()) return;
    CWaitCursor wait;
    WriteWorkbook(ExportPath(chosen), rows);
}

void CLogSearchDlg::WriteWorkbook(const QString& strPath, const std::vector<QTreeWidgetItem*>& rows) {
    CSpreadSheet sheet(QFile::encodeName(strPath).toStdString(), kSheetName, true);
    if (sheet.WorkbookUnreadable()) {
        CMsgBox::Show(this, QString::fromStdString(sheet.WorkbookError()), MB_ICONERROR);
        return;
    }
    sheet.BeginBatch();
    std::vector<std::string> headers;
    for (int c = 0; c < kColumns; ++c) headers.push_back(Utf8(LangText(kFirstColumnText + static_cast<UINT>(c))));
    // A sheet of an earlier export has these columns already: its rows take
    // the new ones below them.
    bool bOk = (sheet.bSheetExists && sheet.aFieldNames == headers) || sheet.SetHeaders(headers, false);
    for (size_t i = 0; bOk && i < rows.size(); ++i) {
        std::vector<std::string> values;
        for (int c = 0; c < kColumns; ++c) values.push_back(Utf8(rows[i]->text(c)));
        bOk = sheet.PutRow(values, 0, false);
    }
    bOk = bOk && sheet.Save();
    // A lost export must not look done; success stays silent.
    if (!bOk) CMsgBox::Show(this, QString::fromStdString(sheet.strLastError), MB_ICONERROR);
}
