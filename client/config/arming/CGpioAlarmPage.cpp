/*
 * Runs the page shared by GPIO inputs and outputs. The Kind supplies the command, block size,
 * timetable offset and texts, plus two functions: one reads every name at once and one counts the
 * items. Load reads the name list and then the current item's block, while a change of current row
 * loads only that item's block. The name field and the week editor are bound to m_block, and
 * m_names keeps the names as read so that Set can write each copy-to target with its own name. Set
 * stores the editor and fields, writes every target, restores the typed name and reloads the whole
 * page.
 */
#include "CGpioAlarmPage.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <array>
#include <cstring>
#include <memory>

#include "CBlockBinding.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "CWeekScheduleEditor.h"
#include "LinkageLists.h"
#include "controls/CAutoWidthComboBox.h"
#include "controls/CCheckComboBox.h"
#include "controls/CheckListSummary.h"

namespace {
// The block: time strategy 0, name 1 (32 bytes); the setting follows.
constexpr size_t kStrategy = 0, kName = 1, kNameSize = 32;
constexpr int kNameBytes = 31;
constexpr int kRows = 8;
// Enable-box ids of the eight schedule rows, in row order.
constexpr int kRowEnable[kRows] = {1229, 1230, 1231, 1232, 1233, 1209, 1210, 1214};
constexpr int kRowStep = 18;

// Rows 0..4: edits 1234 + 4r + k with arrows 20 higher; rows 5..7: edits
// 1173 + 8 (r - 5) + 2k with arrows one higher.
CWeekScheduleEditor::RowIds RowIdsOf(int r) {
    CWeekScheduleEditor::RowIds ids{kRowEnable[r], {}, {}};
    for (int k = 0; k < 4; ++k) {
        // For r 1 the edits are 1238 to 1241 with arrows 1258 to 1261; for r 6 the edits are 1181,
        // 1183, 1185, 1187 with arrows 1182, 1184, 1186, 1188.
        ids.edits[k] = r < 5 ? 1234 + 4 * r + k : 1173 + 8 * (r - 5) + 2 * k;
        ids.spins[k] = r < 5 ? ids.edits[k] + 20 : ids.edits[k] + 1;
    }
    return ids;
}
}  // namespace

CGpioAlarmPage::CGpioAlarmPage(UINT nIDTemplate, BYTE byDevIndex, QWidget* pParent, const Kind& kind)
    : CRemoteConfigPage(nIDTemplate, byDevIndex, pParent), m_kind(kind), m_block(kind.nBlockSize) {
    m_pList = Add<QTreeWidget>(214, 7, 7, 130, 316);
    m_pList->setRootIsDecorated(false);
    m_pList->setColumnCount(2);
    AddLabel(262, QStringLiteral("序号："), 145, 12, 42);
    m_pNumber = AddLabel(1215, QString(), 190, 12, 40);
    AddLabel(265, QStringLiteral("名称："), 145, 30, 42);
    m_pName = Add<QLineEdit>(1213, 190, 28, 120, 14);
    AddLabel(263, QString::fromUtf8(kind.pszSetting), 145, 48, 42);
    m_pSetting = Add<CAutoWidthComboBox>(1216, 190, 46, 80, 14);

    CWeekScheduleEditor::Controls schedule;
    schedule.pGroup = AddCheck(1224, QStringLiteral("时间策略"), 145, 108, 70);
    schedule.pWeekday = Add<CAutoWidthComboBox>(1225, 220, 106, 70, 14);
    // Rows start at y 126 and step by 18, so the eighth row sits at 252, above the copy-days line
    // at 274.
    for (int r = 0; r < kRows; ++r)
        schedule.rows.push_back(
            CWeekScheduleEditor::MakeRow(this, RowIdsOf(r), QStringLiteral("时段%1").arg(r + 1), 155, 126 + kRowStep * r));
    schedule.pCopyLabel = AddLabel(264, QStringLiteral("时间复制到："), 155, 276, 56);
    schedule.pCopyDays = Add<CCheckComboBox>(1226, 213, 274, 130, 14);
    schedule.pCopy = AddButton(1227, QStringLiteral("复制"), 349, 274, 44);
    schedule.bSummaryOnGroup = kind.bSummaryOnGroup;
    AddLabel(432, QStringLiteral("GPIO配置复制到："), 145, 302, 75);
    m_pCopyTo = Add<CCheckComboBox>(1228, 222, 300, 150, 14);
    m_pSet = AddActionButton(3, QStringLiteral("设置"), 511);

    // The editor reads and writes the strategy flag at offset 0 and the timetable at kind.nWeek,
    // in the same block that holds the name.
    m_pEditor = new CWeekScheduleEditor(m_block, kStrategy, kind.nWeek, std::move(schedule), this);
    m_pFields = new CBlockBinding(m_block, this);
    // The name edit is bound to the 32-byte field at offset 1, with 31 passed as the byte count.
    m_pFields->Text(m_pName, kName, kNameSize, kNameBytes);

    // The list follows its current row, moved by mouse or keyboard.
    connect(m_pList, &QTreeWidget::currentItemChanged, this, [this] { ShowItem(); });
    connect(m_pCopyTo, &CCheckComboBox::CheckChanged, this, [this] { UpdateSummary(); });
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
}

void CGpioAlarmPage::InitPage() {
    m_pList->setHeaderLabels({LangText(873), LangText(874)});
    m_pList->setColumnWidth(0, 80);
    m_pList->header()->setStretchLastSection(true);
    // The copy-to list offers as many items as the kind counts for this device.
    const int items = m_kind.count(Device());
    FillCheckList(m_pCopyTo, items, m_kind.nItemText);
    m_pEditor->Init();
    UpdateSummary();
    // Set depends on both the item block and the name list, and also on the predicate over the
    // copy-to list.
    AddSender(m_pSet, {&m_block, &m_names}, [this] { return HasTargets(m_pCopyTo); });
}

void CGpioAlarmPage::UpdateSummary() {
    UpdateCheckListSummary(m_pCopyTo, m_kind.nItemPrefix);
}

Flow<> CGpioAlarmPage::Load() {
    co_await LoadNameList();
    co_await LoadItem();
}

Action CGpioAlarmPage::ShowItem() {
    co_await LoadItem();
    UpdateSenders();
}

Flow<> CGpioAlarmPage::LoadNameList() {
    // The list is cleared with its signals off, so emptying it does not fire ShowItem.
    m_pList->blockSignals(true);
    m_pList->clear();
    m_pList->blockSignals(false);
    // The names are invalidated before the call, so a failed read leaves them invalid.
    m_names.Invalidate();
    // The buffer is shared with the work lambda so that it outlives the awaited call; the lambda
    // copies the function and login handle instead of reading members later.
    auto read = std::make_shared<std::array<char[32], kLinkNames>>();
    const uint32_t hLogin = LoginHandle();
    auto work = [getNames = m_kind.getNames, hLogin, read] { return Outcome(getNames(hLogin, read->data())); };
    const bool bCalled = co_await Call(std::move(work));
    if (!bCalled)
        co_return ShowLastError();
    const auto& names = *read;
    // m_names keeps the raw bytes as the device sent them, and WriteTo reads each target's name
    // from here.
    m_names.Accept(reinterpret_cast<const uint8_t*>(names.data()), 0);
    // Signals stay blocked while rows are added and the first is made current, so only Load goes
    // on to LoadItem.
    const QSignalBlocker block(m_pList);
    const int items = m_kind.count(Device());
    for (int i = 0; i < items; ++i) {
        // Row i shows its number counted from 1 in two digits (i 0 gives "01"), next to its name
        // converted from GBK.
        auto* item = new QTreeWidgetItem(m_pList, {QString::asprintf("%02d", i + 1), CGbkCodec::ToUnicode(names[i])});
        item->setData(0, Qt::UserRole, i);
    }
    m_pList->setCurrentItem(m_pList->topLevelItem(0));
}

Flow<> CGpioAlarmPage::LoadItem() {
    // The block stays invalid until this item's read succeeds.
    m_block.Invalidate();
    QTreeWidgetItem* item = m_pList->currentItem();
    if (item == nullptr) co_return;
    m_nItem = item->data(0, Qt::UserRole).toInt();
    const bool bLoaded = co_await LoadBlock(m_block, m_kind.eCmd, m_nItem);
    // On failure the error is reported and the fields are not refilled.
    if (!bLoaded) co_return ShowLastError();
    m_pNumber->setText(QString::asprintf("%02d", m_nItem + 1));
    m_pFields->Show();
    // The hook for derived pages runs after the fields are shown and before the week editor loads.
    OnItemLoaded();
    m_pEditor->Load();
}

Flow<bool> CGpioAlarmPage::WriteTo(int nItem, std::vector<uint8_t> ownName) {
    // Every target keeps its own name: the others' as the device sent them.
    const char* name = nItem == m_nItem ? reinterpret_cast<const char*>(ownName.data())
                                        : m_names.Field(kNameSize * static_cast<size_t>(nItem), kNameSize);
    // When there is no name field, the target counts as failed and nothing is sent.
    if (name == nullptr) co_return false;
    // The name is written into the shared block, so each target overwrites the name left by the
    // one before.
    std::memcpy(m_block.Field(kName, kNameSize), name, kNameSize);
    co_return co_await SendBlock(m_block, m_kind.eCmd, nItem);
}

Action CGpioAlarmPage::OnSet() {
    if (!MaySend(m_pSet)) co_return;
    // A schedule that fails the editor's checks shows message 919, and nothing is written.
    if (!m_pEditor->StoreForSet()) co_return ShowMessage(919, MB_ICONERROR);
    if (!m_pFields->Store()) co_return;
    // Copied after Store, so it holds the name as typed, before WriteTo overwrites the field.
    const std::vector<uint8_t> own(m_block.Data() + kName, m_block.Data() + kName + kNameSize);
    auto work2 = [this, own](int item) { return WriteTo(item, own); };
    const bool done = co_await WriteCopyTo(m_pCopyTo, m_nItem, std::move(work2));
    // Puts the typed name back whether or not every write succeeded, so the block matches the edit
    // again.
    std::memcpy(m_block.Field(kName, kNameSize), own.data(), kNameSize);
    if (!done) co_return;
    // Rereads the names and, because LoadNameList makes row 0 current, the first item.
    co_await Load();
    UpdateSenders();
    ShowDone();
}
