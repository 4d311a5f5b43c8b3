#include "CExceptionInPage.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>

#include "CAutoWidthComboBox.h"
#include "CBlockBinding.h"
#include "CCheckComboBox.h"
#include "CLangManager.h"
#include "CTextTable.h"
#include "CheckListSummary.h"
#include "CheckedFormat.h"
#include "LinkageLists.h"

namespace {
// The block: sound 449, sound mode 450, record channels 467 (16),
// snapshot channels 483 (16), e-mail 499, flash 500, outputs 501 (8).
constexpr size_t kSound = 449, kSoundMode = 450, kRecordChans = 467, kSnapChans = 483, kEmail = 499, kFlash = 500,
                 kOutputs = 501;
// Disks full or failing have no channel to record or snap.
bool HasChannelLinkage(int type) { return type != 2 && type != 3; }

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
    m_pSound = AddCheck(1217, QStringLiteral("联动声音告警"), 140, 30, 90);
    m_pSoundMode = Add<CAutoWidthComboBox>(1220, 235, 28, 80, 14);
    AddLabel(428, QStringLiteral("联动录像："), 140, 50, 72);
    m_pRecord = Add<CCheckComboBox>(1221, 215, 48, 150, 14);
    AddLabel(429, QStringLiteral("联动截图："), 140, 70, 72);
    m_pSnapshot = Add<CCheckComboBox>(1222, 215, 68, 150, 14);
    AddLabel(430, QStringLiteral("联动GPIO输出："), 140, 90, 72);
    m_pOutputs = Add<CCheckComboBox>(1223, 215, 88, 150, 14);
    QCheckBox* email = AddCheck(1218, QStringLiteral("联动E-Mail"), 140, 110, 80);
    QCheckBox* flash = AddCheck(1219, QStringLiteral("联动屏闪"), 225, 110, 80);
    AddLabel(432, QStringLiteral("配置复制到："), 140, 136, 72);
    m_pCopyTo = Add<CCheckComboBox>(1329, 215, 134, 150, 14);
    m_pSet = AddButton(3, QStringLiteral("设置"), 511, 326);

    m_pFields = new CBlockBinding(m_block, this);
    m_pFields->Check(m_pSound, kSound);
    m_pFields->Combo(m_pSoundMode, kSoundMode, 4);
    m_pFields->CheckList(m_pRecord, kRecordChans, kLinkChannels);
    m_pFields->CheckList(m_pSnapshot, kSnapChans, kLinkChannels);
    m_pFields->Check(email, kEmail);
    m_pFields->Check(flash, kFlash);
    m_pFields->CheckList(m_pOutputs, kOutputs, kLinkOutputs);

    // The list follows its current row, moved by mouse or keyboard.
    connect(m_pList, &QTreeWidget::currentItemChanged, this, [this] { Reload(); });
    connect(m_pSound, &QCheckBox::clicked, this, [this] { UpdateSoundMode(); });
    for (CCheckComboBox* list : {m_pRecord, m_pSnapshot, m_pOutputs, m_pCopyTo})
        connect(list, &CCheckComboBox::CheckChanged, this, [this] { UpdateSummaries(); });
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
}

void CExceptionInPage::InitPage() {
    m_pList->setHeaderLabels({LangText(874)});
    {
        const QSignalBlocker block(m_pList);
        for (int type = 0; type < kTypes; ++type) {
            auto* item = new QTreeWidgetItem(m_pList, QStringList(TypeText(type)));
            item->setData(0, Qt::UserRole, type);
        }
        m_pList->setCurrentItem(m_pList->topLevelItem(0));
    }
    FillSoundModes(m_pSoundMode);
    const DeviceRecord& dev = Device();
    FillCheckList(m_pRecord, LinkChannelCount(dev), [](int i) { return LangFormat(804, {i + 1}); });
    FillCheckList(m_pSnapshot, LinkChannelCount(dev), [](int i) { return LangFormat(804, {i + 1}); });
    FillCheckList(m_pOutputs, LinkOutputCount(dev), [](int i) { return LangFormat(872, {i + 1}); });
    FillCheckList(m_pCopyTo, kTypes, TypeText);
    UpdateSoundMode();
    UpdateSummaries();
    AddSender(m_pSet, {&m_block});
}

void CExceptionInPage::UpdateSoundMode() { m_pSoundMode->setEnabled(m_pSound->isChecked()); }

void CExceptionInPage::UpdateSummaries() {
    UpdateCheckListSummary(m_pRecord, 896, [this](int row) { return NumberLabel(*m_pRecord, row); });
    UpdateCheckListSummary(m_pSnapshot, 896, [this](int row) { return NumberLabel(*m_pSnapshot, row); });
    UpdateCheckListSummary(m_pOutputs, 895, [this](int row) { return NumberLabel(*m_pOutputs, row); });
    UpdateCheckListSummary(m_pCopyTo, 0, [this](int row) { return TextLabel(*m_pCopyTo, row); });
}

void CExceptionInPage::Load() {
    m_block.Invalidate();
    QTreeWidgetItem* item = m_pList->currentItem();
    if (item == nullptr) return;
    m_nType = item->data(0, Qt::UserRole).toInt();
    const bool channels = HasChannelLinkage(m_nType);
    for (int id : {428, 429, 1221, 1222}) GetDlgItem(id)->setEnabled(channels);
    if (!ShowBlock(m_block, *m_pFields, CFG_EXCEPTION_IN, m_nType)) return;
    m_pTypeName->setText(TypeText(m_nType));
    UpdateSoundMode();
    UpdateSummaries();
}

void CExceptionInPage::OnSet() {
    if (!MaySend(m_pSet) || !m_pFields->Store()) return;
    if (WriteCopyTo(m_pCopyTo, m_nType, [this](int type) { return SendBlock(m_block, CFG_EXCEPTION_IN, type); }))
        ShowDone();
}
