/*
 * Finds recording files in the live-recording or download folder, filters them by the device name
 * carried in each file name, and hands the chosen one to the window registered in the playback
 * slot. WalkFolder scans one folder on disk, and DeviceNameOf takes the device part of each name.
 * CollectDeviceNames caches one name list per folder, and FillDeviceFilter fills the check combo
 * from the list of the folder currently chosen. SearchFiles rescans the chosen folder and keeps
 * the files whose device is checked. PlaySelected sends the selected path and hides the dialog,
 * which is only ever hidden, never closed.
 */
#include "CLocalRecSearchDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "controls/CCheckComboBox.h"
#include "CLangManager.h"
#include "CheckedFormat.h"
#include "controls/CheckListSummary.h"
#include "controls/DialogControls.h"
#include "DialogUnits.h"
#include "SizeText.h"
#include "UserMessages.h"
#include "ViewCommon.h"

namespace {

// Registry slot this dialog is found under through ViewData().
constexpr int kSlot = 11;
// Registry slot PlaySelected looks in for the window that receives the file.
constexpr int kLocalPlaySlot = 8;
constexpr UINT kAllText = 880;
// Format text that wraps the file name of an incomplete download's row.
constexpr UINT kIncompleteText = 2724;

// The part name of a download that did not end whole (CRecDownloadDlg).
constexpr char kPartSuffix[] = ".part";

// Compares the last five characters with ".h264", lowering only ASCII A–Z, so "x.H264" and
// "x.h264" match; a name shorter than five is never a match.
bool EndsWithH264(std::string_view name) {
    static constexpr char kExt[] = ".h264";
    constexpr size_t n = sizeof(kExt) - 1;
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kExt[i]) return false;
    }
    return true;
}

// A recording's name ends in ".H264"; a download cut short keeps ".part"
// behind it.
bool IsRecordingName(std::string_view name, bool* pIncomplete) {
    *pIncomplete = name.size() > sizeof(kPartSuffix) - 1 && name.ends_with(kPartSuffix);
    // The suffix is cut before the extension test, so "a.H264.part" counts as an incomplete
    // recording while "a.part" or a bare ".part" does not.
    if (*pIncomplete) name.remove_suffix(sizeof(kPartSuffix) - 1);
    return EndsWithH264(name);
}

// Linear search keeps first-seen order; an empty name, from a file without "_CHAN", is added once
// like any other.
void AddUnique(std::vector<QByteArray>& names, const QByteArray& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// Converts to the file system's 8-bit encoding, the form WalkFolder and the stored names use.
QByteArray FolderBytes(const QString& folder) { return QFile::encodeName(folder); }

}  // namespace

CLocalRecSearchDlg::CLocalRecSearchDlg(QWidget* pParent) : CLangDialog(IDD, pParent) {
    setWindowTitle(QStringLiteral("本地录像查找"));
    setFixedSize(DluToPxX(310), DluToPxY(236));
    auto* group = new QGroupBox(QStringLiteral("查询条件"), this);
    PlaceCtrl(group, IDC_GROUP, 7, 5, 296, 32);
    AddStatic(this, IDC_FOLDER_LABEL, QStringLiteral("录像类型："), 14, 17, 40, 12);
    m_pFolder = new QComboBox(this);
    PlaceCtrl(m_pFolder, IDC_FOLDER, 54, 16, 70, 14);
    AddStatic(this, IDC_DEVICE_LABEL, QStringLiteral("设备名称："), 132, 17, 40, 12);
    m_pFilter = new CCheckComboBox(this);
    PlaceCtrl(m_pFilter, IDC_DEVICE_FILTER, 172, 16, 76, 14);
    QPushButton* query = AddButton(this, IDC_QUERY, QStringLiteral("查询"), 254, 16, 42, 14);
    query->setDefault(true);
    m_pList = new QTreeWidget(this);
    PlaceCtrl(m_pList, IDC_FILE_LIST, 7, 42, 296, 168);
    m_btnPlay = AddButton(this, IDC_PLAY, QStringLiteral("回放"), 253, 216, 50, 14);
    m_btnPlay->setEnabled(false);

    connect(query, &QPushButton::clicked, this, [this] { SearchFiles(); });
    connect(m_btnPlay, &QPushButton::clicked, this, [this] { PlaySelected(); });
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] { PlaySelected(); });
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_btnPlay->setEnabled(!m_pList->selectedItems().isEmpty()); });
    // Refills from the cached lists only; the disk is read again only by CollectDeviceNames or a
    // search.
    connect(m_pFolder, &QComboBox::activated, this, [this] { FillDeviceFilter(); });
    connect(m_pFilter, &CCheckComboBox::CheckChanged, this, [this] { UpdateDeviceSummary(); });
    Create();
    hide();
}

CLocalRecSearchDlg::~CLocalRecSearchDlg() {
    // Clears the slot only while it still points here, so a window registered later is left in
    // place.
    if (ViewData()->GetWindow(kSlot) == this) ViewData()->SetWindow(kSlot, nullptr);
}

BOOL CLocalRecSearchDlg::OnInitDialog() {
    CLangDialog::OnInitDialog();
    ViewData()->SetWindow(kSlot, this);
    m_pFolder->clear();
    m_pFolder->addItem(LangText(987), 0);
    m_pFolder->addItem(LangText(988), 1);
    m_pFolder->setCurrentIndex(0);
    // The lists are empty until CollectDeviceNames runs, so at this point the filter may hold just
    // the "all" item.
    FillDeviceFilter();
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setColumnCount(3);
    // A long name (a download's incomplete part) keeps its end in view.
    m_pList->setTextElideMode(Qt::ElideMiddle);
    m_pList->setHeaderLabels({LangText(989), LangText(247), QString()});
    m_pList->setColumnWidth(0, 370);
    m_pList->setColumnWidth(1, 65);
    // The hidden column keeps the full path as text; PlaySelected reads the path's bytes from
    // kPathRole instead.
    m_pList->setColumnHidden(2, true);
    return TRUE;
}

// Closing only hides: the list and the filters stay for the next showing.
void CLocalRecSearchDlg::OnOK() {}

void CLocalRecSearchDlg::OnCancel() { hide(); }

void CLocalRecSearchDlg::closeEvent(QCloseEvent* event) {
    // Refusing the close keeps the dialog alive; it is hidden, as with Cancel.
    event->ignore();
    hide();
}

// ---------------------------------------------------------------- folders

QByteArray CLocalRecSearchDlg::DeviceNameOf(const QByteArray& fileName) {
    // Example: "Gate_CHAN02_1.H264" gives "Gate". A name that starts with "_CHAN" also gives an
    // empty name.
    const qsizetype at = fileName.indexOf("_CHAN");
    return at < 0 ? QByteArray() : fileName.left(at);
}

std::vector<CLocalRecSearchDlg::FoundFile> CLocalRecSearchDlg::WalkFolder(const QByteArray& folder) {
    std::vector<FoundFile> found;
    // An empty path means no folder is set, so nothing is listed.
    if (folder.isEmpty()) return found;
    namespace fs = std::filesystem;
    std::error_code ec;
    // The bytes go to the path as they are; a missing folder sets ec and the loop never runs, and
    // an error while stepping ends it with what was found so far.
    fs::directory_iterator it(fs::path(folder.toStdString()), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code statError;
        // A stat error counts as "not a regular file", so the entry is skipped, not reported.
        if (!entry.is_regular_file(statError)) continue;
        const std::string name = entry.path().filename().string();
        bool bIncomplete = false;
        if (!IsRecordingName(name, &bIncomplete)) continue;
        FoundFile file;
        file.bIncomplete = bIncomplete;
        file.name = QByteArray::fromStdString(name);
        file.path = QByteArray::fromStdString(entry.path().string());
        const uintmax_t size = entry.file_size(statError);
        // A size that cannot be read shows as 0 instead of dropping the file.
        file.qwSize = statError ? 0 : static_cast<uint64_t>(size);
        found.push_back(std::move(file));
    }
    // As the names sort, not as the directory happens to hold them.
    std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
    // Order is the byte order of the names.
    return found;
}

QByteArray CLocalRecSearchDlg::ChosenFolder() const {
    return FolderBytes(m_pFolder->currentIndex() == 0 ? ViewData()->RecordFilesDir : ViewData()->DownloadFilesDir);
}

void CLocalRecSearchDlg::CollectDeviceNames() {
    m_recordNames.clear();
    m_downloadNames.clear();
    for (const FoundFile& file : WalkFolder(FolderBytes(ViewData()->RecordFilesDir)))
        AddUnique(m_recordNames, DeviceNameOf(file.name));
    for (const FoundFile& file : WalkFolder(FolderBytes(ViewData()->DownloadFilesDir)))
        AddUnique(m_downloadNames, DeviceNameOf(file.name));
    FillDeviceFilter();
}

void CLocalRecSearchDlg::FillDeviceFilter() {
    m_pFilter->clear();
    // Index 0 reads the live-recording names; any other index reads the download names.
    const std::vector<QByteArray>& names = m_pFolder->currentIndex() != 0 ? m_downloadNames : m_recordNames;
    for (size_t i = 0; i < names.size(); ++i) {
        m_pFilter->addItem(QFile::decodeName(names[i]), static_cast<int>(i));
        // The raw bytes are what SearchFiles compares, not the decoded display text.
        m_pFilter->setItemData(static_cast<int>(i), names[i], kNameRole);
    }
    m_pFilter->setCurrentIndex(0);
    // Appended after the names, so name item i keeps index i as its data.
    m_pFilter->addItem(LangText(kAllText), -1);
    // Every device starts checked, so a search right after a refill lists every recording.
    m_pFilter->CheckAll(TRUE);
    UpdateDeviceSummary();
}

void CLocalRecSearchDlg::UpdateDeviceSummary() { UpdateCheckListSummary(m_pFilter, 0, TextLabel); }

// ---------------------------------------------------------------- search and play

void CLocalRecSearchDlg::SearchFiles() {
    m_pList->clear();
    m_btnPlay->setEnabled(false);
    std::vector<QByteArray> checked;
    // Skipping the "all" item keeps its empty name data from matching files whose names lack
    // "_CHAN".
    const int all = m_pFilter->SelectAllIndex();
    for (int i = 0; i < m_pFilter->count(); ++i)
        if (i != all && m_pFilter->IsChecked(i)) checked.push_back(m_pFilter->itemData(i, kNameRole).toByteArray());
    // Rows a little taller than the text: the default left the glyphs of
    // the first row under the header's edge. (The columns have widths of
    // their own; a width of -1 would make the hint invalid.)
    const QSize rowSize(0, m_pList->fontMetrics().height() + 6);
    for (const FoundFile& file : WalkFolder(ChosenFolder())) {
        // Exact byte comparison, case included; a device missing from the filter never matches.
        if (std::find(checked.begin(), checked.end(), DeviceNameOf(file.name)) == checked.end()) continue;
        auto* row = new QTreeWidgetItem(m_pList);  // owned by the list
        const QString name = QFile::decodeName(file.name);
        // Only the shown text changes for an incomplete file; the path stays the file's real one.
        row->setText(0, file.bIncomplete ? LangFormat(kIncompleteText, {name}) : name);
        row->setText(1, SizeText(file.qwSize));
        row->setText(2, QFile::decodeName(file.path));
        row->setData(0, kPathRole, file.path);
        row->setSizeHint(0, rowSize);
    }
}

void CLocalRecSearchDlg::PlaySelected() {
    QTreeWidgetItem* row = m_pList->currentItem();
    // The current item can exist without being selected, and such a row is not played.
    if (row == nullptr || !row->isSelected()) return;
    const QByteArray path = row->data(0, kPathRole).toByteArray();
    if (path.isEmpty()) return;
    if (QWidget* bar = ViewData()->GetWindow(kLocalPlaySlot))
        SendUserMessage(bar, UM_LOCAL_PLAY_FILE, reinterpret_cast<WPARAM>(path.constData()), 0);
    hide();
}
