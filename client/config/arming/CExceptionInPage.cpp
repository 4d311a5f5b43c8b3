/*
 * Shows and sets the linkage for each exception type. The list holds the five types, its current
 * row picks the type, and Load reads that type's block into the alarm-linkage controls bound at
 * the block offsets below. The constructor binds the fields before any load, and InitPage fills
 * the list with its signals blocked, then fills the linkage and copy-to lists. Set stores the
 * controls into the block and writes it to the shown type and to each checked type.
 */
#include "CExceptionInPage.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>

#include "CAlarmLinkage.h"
#include "CBlockBinding.h"
#include "CLangManager.h"
#include "CTextTable.h"
#include "controls/CCheckComboBox.h"
#include "controls/CheckListSummary.h"

namespace {
// The block: sound 449, sound mode 450, record channels 467 (16),
// snapshot channels 483 (16), e-mail 499, flash 500, outputs 501 (8).
constexpr size_t kSound = 449, kSoundMode = 450, kRecordChans = 467, kSnapChans = 483, kEmail = 499, kFlash = 500,
                 kOutputs = 501;
// Disks full or failing have no channel to record or snap.
bool HasChannelLinkage(int type) { return type != 2 && type != 3; }

// Asks the text table for the type's name through a local buffer and returns what it gives back,
// so the list rows, the copy-to entries and the type label all use the same text for a type.
QString TypeText(int type) {
    QString text;
    return CTextTable::GetInstance()->ExceptionTypeText(text, static_cast<DWORD>(type));
}
}  // namespace

CExceptionInPage::CExceptionInPage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    m_pList = Add<QTreeWidget>(214, 7, 7, 120, 100);
    m_pList->setRootIsDecorated(false);
    m_pList->setColumnCount(1);
    m_pTypeName = AddLabel(1328, QString(), 140, 10, 150);
    // The linkage group sits at x 140, y 30, with rows 20 apart, a sound box 90 wide, and a mode
    // list 95 right of x and 80 wide.
    m_pLinkage = new CAlarmLinkage(this, {140, 30, 20, 90, 95, 80});
    AddLabel(432, QStringLiteral("配置复制到："), 140, 136, 72);
    m_pCopyTo = Add<CCheckComboBox>(1329, 215, 134, 150, 14);
    m_pSet = AddActionButton(3, QStringLiteral("设置"), 511);

    m_pFields = new CBlockBinding(m_block, this);
    // The binding is made after the block binding exists and before any Load, because ShowBlock
    // fills the controls through m_pFields.
    m_pLinkage->Bind(*m_pFields, {kSound, kSoundMode, kRecordChans, kSnapChans, kEmail, kFlash, kOutputs});

    // The list follows its current row, moved by mouse or keyboard.
    connect(m_pList, &QTreeWidget::currentItemChanged, this, [this] { Reload(); });
    connect(m_pCopyTo, &CCheckComboBox::CheckChanged, this, [this] { UpdateSummary(); });
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
}

void CExceptionInPage::InitPage() {
    m_pList->setHeaderLabels({LangText(874)});
    {
        // Signals are blocked so that adding rows and making the first one current do not start a
        // Reload during InitPage; Load later reads the current row itself.
        const QSignalBlocker block(m_pList);
        for (int type = 0; type < kTypes; ++type) {
            auto* item = new QTreeWidgetItem(m_pList, QStringList(TypeText(type)));
            // Each row keeps its type index as data, and Load reads that back instead of the row
            // position.
            item->setData(0, Qt::UserRole, type);
        }
        m_pList->setCurrentItem(m_pList->topLevelItem(0));
    }
    m_pLinkage->Fill(Device());
    FillCheckList(m_pCopyTo, kTypes, TypeText);
    UpdateSummary();
    // Set is tied to the one block only.
    AddSender(m_pSet, {&m_block});
}

void CExceptionInPage::UpdateSummary() {
    UpdateCheckListSummary(m_pCopyTo, 0, TextLabel);
}

Flow<> CExceptionInPage::Load() {
    // The block is invalidated first, so it stays invalid when there is no current row or the read
    // fails.
    m_block.Invalidate();
    QTreeWidgetItem* item = m_pList->currentItem();
    if (item == nullptr) co_return;
    m_nType = item->data(0, Qt::UserRole).toInt();
    const bool channels = HasChannelLinkage(m_nType);
    // For types 2 and 3 these four controls, among them the record and snapshot lists, are
    // disabled; every other type enables them again.
    for (int id : {428, 429, 1221, 1222}) GetDlgItem(id)->setEnabled(channels);
    // The type is passed as the index of the block to read.
    const bool bShown = co_await ShowBlock(m_block, *m_pFields, CFG_EXCEPTION_IN, m_nType);
    if (!bShown) co_return;
    m_pTypeName->setText(TypeText(m_nType));
    m_pLinkage->Update();
    UpdateSummary();
}

Action CExceptionInPage::OnSet() {
    // Store runs only once MaySend allows it, and a failed store ends Set without writing.
    if (!MaySend(m_pSet) || !m_pFields->Store()) co_return;
    auto work = [this](int type) { return SendBlock(m_block, CFG_EXCEPTION_IN, type); };
    // Writes the whole block to the shown type and to each checked type, with one SendBlock per
    // type.
    const bool bWritten = co_await WriteCopyTo(m_pCopyTo, m_nType,
                             std::move(work));
    if (bWritten)
        ShowDone();
}
