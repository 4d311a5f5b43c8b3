#include "CRecDownloadDlg.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QMouseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "CClientData.h"
#include "CDebugLog.h"
#include "CDeviceTask.h"
#include "CIniFile.h"
#include "CLangManager.h"
#include "CTextTable.h"
#include "CheckedFormat.h"
#include "CtrlId.h"
#include "NetGate.h"
#include "ScaledTimer.h"
#include "SizeText.h"
#include "StorageFileName.h"
#include "StreamStops.h"
#include "ViewCommon.h"

namespace {

constexpr int kEntryRole = Qt::UserRole;
// The part file a row names as incomplete: its own, which no later row takes.
constexpr int kPartRole = Qt::UserRole + 1;
constexpr int kNoEntry = -1;
// A row's own number, kept when its entry goes: what a stop of its download
// tells later finds the row by it.
constexpr int kRowRole = Qt::UserRole + 2;
// More part names of one record than anyone keeps; a bound for the search.
constexpr int kMaxPartNames = 10000;
constexpr uint32_t kProgressMs = 1000;
// What a recording of no known size needs at least.
constexpr uint64_t kLeastNeeded = uint64_t{1} << 20;

QString TimeText(uint64_t us) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(us / 1000000)).toString(QStringLiteral("yyyyMMddHHmmss"));
}

// The n-th file of a download into strPath: the file itself, then the
// numbered ones it goes on in.
QString PieceName(const QString& strPath, int n) { return n == 0 ? strPath : NumberedFileName(strPath, n); }

// The dialog Ensure made: the record search panel ends it with itself.
QPointer<CRecDownloadDlg>& MadeDialog() {
    static QPointer<CRecDownloadDlg> s_made;
    return s_made;
}

}  // namespace

CRecDownloadDlg::CRecDownloadDlg(QWidget* pParent)
    : CLangDialog(IDD, pParent),
      m_pList(new QTreeWidget(this)),
      m_pStop(new QPushButton(QStringLiteral("取消下载"), this)),
      m_pClear(new QPushButton(QStringLiteral("清除历史记录"), this)),
      m_pNote(new QLabel(QStringLiteral("每台设备一次最多允许四个录像下载同时进行"), this)) {
    setWindowTitle(QStringLiteral("录像下载"));
    SetCtrlId(m_pList, IDC_LIST);
    SetCtrlId(m_pStop, IDC_STOP);
    SetCtrlId(m_pClear, IDC_CLEAR);
    SetCtrlId(m_pNote, IDC_NOTE);
    m_pStop->setEnabled(false);
    m_pClear->setEnabled(false);
    m_pStop->setAutoDefault(false);
    m_pClear->setAutoDefault(false);
    m_pList->setRootIsDecorated(false);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setColumnCount(3);
    // A path shows its file name, the part that differs.
    m_pList->setTextElideMode(Qt::ElideMiddle);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pNote, 1);
    buttons->addWidget(m_pStop);
    buttons->addWidget(m_pClear);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_pList, 1);
    outer->addLayout(buttons);
    resize(560, 300);
    connect(m_pStop, &QPushButton::clicked, this, [this] { OnStopSelected(); });
    connect(m_pClear, &QPushButton::clicked, this, [this] { OnClearHistory(); });
    connect(m_pList, &QTreeWidget::itemClicked, this, [this] { OnListClick(); });
    m_pList->viewport()->installEventFilter(this);
    connect(m_pList, &QTreeWidget::currentItemChanged, this, [this] { OnListClick(); });
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CRecDownloadDlg::~CRecDownloadDlg() {
    m_timer.stop();
    StopAll();
    if (ViewData()->GetWindow(10) == this) ViewData()->SetWindow(10, nullptr);
}

CRecDownloadDlg* CRecDownloadDlg::Ensure() {
    CClientData* data = ViewData();
    if (auto* dlg = dynamic_cast<CRecDownloadDlg*>(data->GetWindow(10))) return dlg;
    auto* dlg = new CRecDownloadDlg(data->GetWindow(1));  // a child of the main panel, ended by DestroyMade
    dlg->Create();
    MadeDialog() = dlg;
    return dlg;
}

void CRecDownloadDlg::DestroyMade() { delete MadeDialog().data(); }

BOOL CRecDownloadDlg::OnInitDialog() {
    CLangDialog::OnInitDialog();
    ViewData()->SetWindow(10, this);
    m_pList->setHeaderLabels({LangText(243), LangText(248), LangText(249)});
    // The headers are read in full in both languages ("Channel",
    // "Progress"); the path column takes what is left.
    const QFontMetrics metrics(m_pList->header()->font());
    int widths[2] = {40, 40};
    for (int i = 0; i < 2; ++i) {
        widths[i] = std::max(widths[i], metrics.horizontalAdvance(m_pList->headerItem()->text(i)) + 16);
        m_pList->setColumnWidth(i, widths[i]);
    }
    m_pList->setColumnWidth(2, std::max(100, 500 - widths[0] - widths[1]));
    StartScaledTimer(m_timer, kProgressMs);
    return TRUE;
}

void CRecDownloadDlg::closeEvent(QCloseEvent* event) {
    // Closing only hides: the downloads go on.
    event->ignore();
    hide();
}

// ---------------------------------------------------------------- rows

CRecDownloadDlg::Entry* CRecDownloadDlg::EntryOf(const QTreeWidgetItem* item) const {
    if (item == nullptr) return nullptr;
    const int k = item->data(0, kEntryRole).toInt();
    return k >= 0 && k < static_cast<int>(m_entries.size()) ? m_entries[static_cast<size_t>(k)].get() : nullptr;
}

ORV_Net_DownloadHandle_t CRecDownloadDlg::RowDownload(int nRow) const {
    const Entry* entry = EntryOf(m_pList->topLevelItem(nRow));
    return entry != nullptr ? entry->hDownload : 0;
}

void CRecDownloadDlg::SetOutcome(QTreeWidgetItem* item, UINT nText) { item->setText(1, LangText(nText)); }

QString CRecDownloadDlg::DownloadPath(int iDevIndex, const ORV_Net_RecFile_t& rec) {
    const QString device = DeviceNameComponent(ViewData()->stDevice[iDevIndex].szDevName);
    const QString name = device + QStringLiteral("_CHAN%1_TIME").arg(rec.byChannel + 1, 2, 10, QLatin1Char('0')) +
                         TimeText(rec.ullStartTime) + TimeText(rec.ullEndTime) + QStringLiteral(".H264");
    return JoinStoragePath(ViewData()->GetDownloadDir(), name);
}

bool CRecDownloadDlg::StartDownload(int iDevIndex, const ORV_Net_RecFile_t* pRecord, QString* pWhy) {
    if (pRecord == nullptr || iDevIndex < 0 || iDevIndex >= kDeviceCount) return false;
    const auto refuse = [pWhy](QString why) {
        if (pWhy != nullptr) *pWhy = std::move(why);
        return false;
    };
    auto entry = std::make_unique<Entry>();
    entry->iDevIndex = iDevIndex;
    entry->record = *pRecord;
    entry->strPath = DownloadPath(iDevIndex, *pRecord);
    // One file, one download: a second would race the first for its name,
    // also while the first waits for the device's answer.
    for (const auto& other : m_entries)
        if (other != nullptr && (other->hDownload != 0 || other->bStarting) && other->strPath == entry->strPath)
            return refuse(LangText(2604));
    if (!CClientData::CreateFolderPath(ViewData()->GetDownloadDir()))
        return refuse(LangFormat(2100, {ViewData()->GetDownloadDir()}));
    // The device answers the start on a device task; the row is there at
    // once, and says what came of it. The library writes under a part name
    // of its own and gives the file its name when the download is whole.
    entry->earlier = FilesAt(entry->strPath);
    const uint32_t hLogin = ViewData()->stDevice[iDevIndex].dwLoginHandle;
    const ORV_Net_RecFile_t record = entry->record;
    const QByteArray path = QFile::encodeName(entry->strPath);
    entry->bStarting = true;
    auto* item = new QTreeWidgetItem(
        m_pList, QStringList{QStringLiteral("%1").arg(pRecord->byChannel + 1, 2, 10, QLatin1Char('0')), QString(),
                             entry->strPath});
    const int k = static_cast<int>(m_entries.size());
    item->setData(0, kEntryRole, k);
    item->setData(0, kRowRole, k);
    const Entry* pEntry = entry.get();
    m_entries.push_back(std::move(entry));
    m_pClear->setEnabled(true);
    DeviceTaskOptions options;
    options.dwLane = hLogin;
    CDeviceTask::Start<NetHandleOutcome>(
        this,
        [hLogin, record, path] {
            return HandleOutcome(NetCall<ORV_Net_RecDownloadStart>(hLogin, &record, path.constData()));
        },
        [this, k, pEntry](NetHandleOutcome& started) { OnStarted(k, pEntry, started.hHandle, started.dwError); },
        [](NetHandleOutcome& started) { StopDownloadLater(started.hHandle); }, options);
    return true;
}

QTreeWidgetItem* CRecDownloadDlg::RowOf(int k) const {
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
        if (m_pList->topLevelItem(i)->data(0, kRowRole).toInt() == k) return m_pList->topLevelItem(i);
    return nullptr;
}

void CRecDownloadDlg::OnStarted(int k, const Entry* pEntry, uint32_t hDownload, uint32_t dwError) {
    Entry* entry = k >= 0 && k < static_cast<int>(m_entries.size()) ? m_entries[static_cast<size_t>(k)].get() : nullptr;
    QTreeWidgetItem* item = RowOf(k);
    // Stopped meanwhile (its device lost): the download is not wanted.
    if (entry != pEntry || entry == nullptr || item == nullptr || !entry->bStarting) {
        StopDownloadLater(hDownload);
        return;
    }
    entry->bStarting = false;
    if (hDownload == 0) {
        item->setText(1, LangText(251));
        item->setToolTip(1, CTextTable::GetInstance()->ErrorText(dwError));
        FitOutcomeColumn();
        return;
    }
    entry->hDownload = hDownload;
    OnListClick();
}

void CRecDownloadDlg::OnTimer() {
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_pList->topLevelItem(i);
        Entry* entry = EntryOf(item);
        if (entry == nullptr || entry->hDownload == 0) continue;
        uint32_t percent = 0;
        uint32_t state = 0;
        if (!NetCall<ORV_Net_RecDownloadProgressGet>(entry->hDownload, &percent, &state)) {
            // A handle the library no longer knows: it ended the download
            // itself (its session ended), and no later read can tell more.
            if (NetCall<ORV_Net_LastErrorGet>() == NET_ERR_NO_HANDLE) EndRow(item, *entry, LangText(2705));
            continue;
        }
        switch (state) {
            // The library gave the files their final names before it said so.
            case 1: EndRow(item, *entry, LangText(250), QString(), true); break;
            case 3: {
                QString detail;
                const QString outcome = NotWrittenText(*entry, &detail);
                EndRow(item, *entry, outcome, detail);
                break;
            }
            case 4: EndRow(item, *entry, LangText(2704)); break;
            case 2: item->setText(1, QStringLiteral("%1%").arg(percent, 2, 10, QLatin1Char('0'))); break;
            default: break;
        }
    }
}

void CRecDownloadDlg::EndRow(QTreeWidgetItem* item, Entry& entry, const QString& strOutcome,
                             const QString& strDetail, bool bWhole) {
    // The library frees an ended task only in its stop; a handle it forgot
    // already makes the stop fail, harmlessly.
    item->setText(1, strOutcome);
    item->setToolTip(1, strDetail);
    // The library gave a whole download its names; what one cut short left
    // is moved once its stop has returned.
    if (bWhole)
        StopDownloadLater(std::exchange(entry.hDownload, 0));
    else
        StopAndKeep(item, entry, false);
    FitOutcomeColumn();
    if (item == m_pList->currentItem()) m_pStop->setEnabled(false);
}

QString CRecDownloadDlg::PartPath(const QString& strPath, int n) {
    const QString name = n <= 1 ? strPath : SuffixedFileName(strPath, QStringLiteral("-%1").arg(n));
    return name + QStringLiteral(".part");
}

std::vector<CRecDownloadDlg::FileId> CRecDownloadDlg::FilesAt(const QString& strPath) {
    std::vector<FileId> files;
    for (int n = 0;; ++n) {
        // The name's own entry: a link there is what the library finds there too.
        struct stat st {};
        if (lstat(QFile::encodeName(PieceName(strPath, n)).constData(), &st) != 0) return files;
        files.push_back({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
    }
}

CRecDownloadDlg::Kept CRecDownloadDlg::KeepIncomplete(const Leftover& left) {
    // The library keeps what a download wrote at its names only where
    // nothing was: the files there now that were not there at its start.
    Kept kept;
    const std::vector<FileId> now = FilesAt(left.strPath);
    std::vector<int> own;
    for (size_t n = 0; n < now.size(); ++n)
        if (n >= left.earlier.size() || now[n] != left.earlier[n]) own.push_back(static_cast<int>(n));
    if (own.empty()) return kept;
    // A part name whose files are all free and that no row names.
    const auto isFree = [&](int k) {
        if (left.taken.contains(PartPath(left.strPath, k))) return false;
        for (int n : own)
            if (QFileInfo::exists(PartPath(PieceName(left.strPath, n), k))) return false;
        return true;
    };
    int k = 1;
    while (k <= kMaxPartNames && !isFree(k)) ++k;
    kept.strShown = PieceName(left.strPath, own.front());
    if (k > kMaxPartNames) return kept;
    for (int n : own) {
        const QByteArray from = QFile::encodeName(PieceName(left.strPath, n));
        const QString to = PartPath(PieceName(left.strPath, n), k);
        if (std::rename(from.constData(), QFile::encodeName(to).constData()) != 0) {
            g_DebugLog.Trace("[ERROR]incomplete download %s not renamed: %s\n", from.constData(),
                             CIniFile::GetErrorText().toUtf8().constData());
            continue;
        }
        if (n == own.front()) kept.strShown = to;
    }
    kept.strPart = PartPath(left.strPath, k);
    return kept;
}

void CRecDownloadDlg::StopAndKeep(QTreeWidgetItem* item, Entry& entry, bool bSayOutcome) {
    const uint32_t hDownload = std::exchange(entry.hDownload, 0);
    entry.bStarting = false;
    Leftover left{entry.strPath, entry.earlier, {}};
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        const QString part = m_pList->topLevelItem(i)->data(0, kPartRole).toString();
        if (!part.isEmpty()) left.taken << part;
    }
    const int row = item->data(0, kRowRole).toInt();
    struct Stopped {
        bool bStopped = false;
        Kept kept;
    };
    // The stop frees the handle whatever the device says; the files are
    // the library's until it has returned, so what it left is moved after
    // it on the same worker, even when the dialog has gone meanwhile.
    DeviceTaskOptions options;
    options.bMustRun = true;
    CDeviceTask::Start<Stopped>(
        this,
        [hDownload, left] {
            Stopped stopped;
            stopped.bStopped = hDownload != 0 && NetCall<ORV_Net_RecDownloadStop>(hDownload);
            if (hDownload != 0 && !stopped.bStopped)
                g_DebugLog.Trace("[WARN]the stop of download %u failed (error %u)\n", hDownload,
                                 NetCall<ORV_Net_LastErrorGet>());
            stopped.kept = KeepIncomplete(left);
            return stopped;
        },
        [this, row, bSayOutcome](Stopped& stopped) {
            QTreeWidgetItem* item = RowOf(row);
            if (item == nullptr) return;
            if (bSayOutcome) SetOutcome(item, stopped.bStopped ? 252 : 251);
            if (!stopped.kept.strPart.isEmpty()) item->setData(0, kPartRole, stopped.kept.strPart);
            if (!stopped.kept.strShown.isEmpty()) item->setText(2, LangFormat(2724, {stopped.kept.strShown}));
            FitOutcomeColumn();
        },
        {}, options);
}

void CRecDownloadDlg::FitOutcomeColumn() {
    // A reason is read whole; the path takes what is left of the view
    // (shortened in its middle), not a width beyond it.
    m_pList->resizeColumnToContents(1);
    const int left = m_pList->viewport()->width() - m_pList->columnWidth(0) - m_pList->columnWidth(1);
    m_pList->setColumnWidth(2, std::max(100, left));
}

QString CRecDownloadDlg::NotWrittenText(const Entry& entry, QString* pDetail) {
    // State 3 is the library's "no data for 10 s, or the file could not be
    // written". Less free space where the file goes than the recording
    // needs tells the second: the file could not have been written whole,
    // whether the library kept what it wrote or took it away again.
    const QString folder = QFileInfo(entry.strPath).absolutePath();
    const QStorageInfo disk(folder);
    const qint64 available = disk.isValid() ? disk.bytesAvailable() : -1;
    const uint64_t size = entry.record.ullFileSize;  // a packed field: copied
    const uint64_t need = std::max(size, kLeastNeeded);
    if (available < 0 || static_cast<uint64_t>(available) >= need) return LangText(2703);
    *pDetail = LangFormat(2706, {folder, SizeText(static_cast<uint64_t>(available)), SizeText(need)});
    return LangText(2702);
}

void CRecDownloadDlg::OnStopSelected() {
    QTreeWidgetItem* item = m_pList->currentItem();
    Entry* entry = EntryOf(item);
    if (entry == nullptr || entry->hDownload == 0) return;
    m_pStop->setEnabled(false);
    StopAndKeep(item, *entry, true);
}

bool CRecDownloadDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pList->viewport() && event->type() == QEvent::MouseButtonPress &&
        m_pList->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == nullptr) {
        // currentItemChanged turns Stop off; with no current item it is off already.
        m_pList->clearSelection();
        m_pList->setCurrentItem(nullptr);
    }
    return CLangDialog::eventFilter(watched, event);
}

void CRecDownloadDlg::OnListClick() {
    const Entry* entry = EntryOf(m_pList->currentItem());
    m_pStop->setEnabled(entry != nullptr && entry->hDownload != 0);
}

void CRecDownloadDlg::OnClearHistory() {
    for (int i = m_pList->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = m_pList->topLevelItem(i);
        const int k = item->data(0, kEntryRole).toInt();
        Entry* entry = EntryOf(item);
        if (entry != nullptr && (entry->hDownload != 0 || entry->bStarting)) continue;
        if (entry != nullptr) m_entries[static_cast<size_t>(k)].reset();
        delete item;
    }
    m_pClear->setEnabled(m_pList->topLevelItemCount() > 0);
    OnListClick();
}

bool CRecDownloadDlg::IsAnyDownloadActive() {
    for (const auto& entry : m_entries)
        if (entry != nullptr && (entry->hDownload != 0 || entry->bStarting)) return true;
    return false;
}

bool CRecDownloadDlg::IsDeviceDownloading(int iDevIndex) {
    for (const auto& entry : m_entries)
        if (entry != nullptr && (entry->hDownload != 0 || entry->bStarting) && entry->iDevIndex == iDevIndex)
            return true;
    return false;
}

void CRecDownloadDlg::StopDeviceDownloads(int iDevIndex) {
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_pList->topLevelItem(i);
        Entry* entry = EntryOf(item);
        if (entry == nullptr || entry->iDevIndex != iDevIndex || (entry->hDownload == 0 && !entry->bStarting))
            continue;
        // Its device has gone: the stop frees the handle, and its answer
        // says nothing more (logged when it fails).
        // One still starting is stopped when its answer finds its entry gone.
        SetOutcome(item, 252);
        if (entry->hDownload != 0) StopAndKeep(item, *entry, false);
        m_entries[static_cast<size_t>(item->data(0, kEntryRole).toInt())].reset();
        item->setData(0, kEntryRole, kNoEntry);
    }
    FitOutcomeColumn();
    OnListClick();
}

void CRecDownloadDlg::StopAll() {
    // The stops run whole after the dialog has gone; what the downloads
    // wrote keeps part names of their own, as while the dialog lives.
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_pList->topLevelItem(i);
        Entry* entry = EntryOf(item);
        if (entry != nullptr && entry->hDownload != 0) StopAndKeep(item, *entry, false);
    }
    m_entries.clear();
}
