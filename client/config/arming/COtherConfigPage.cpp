/*
 * Edits two device blocks on one page, an 11-byte one-key-clear block and a 16-byte one-key-arm
 * block, each with its own binding. Load reads the clear block, and reads the arm block only if
 * the clear one was shown. Set stores both bindings and sends both blocks in one call. The check
 * lists are bound one byte per entry, and their summaries are rebuilt on every check change and
 * after each load.
 */
#include "COtherConfigPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <algorithm>

#include "CBlockBinding.h"
#include "CTextTable.h"
#include "controls/CCheckComboBox.h"
#include "controls/CheckListSummary.h"

namespace {
// The one-key-clear block: sound 0, reserved 1, flash 2, outputs 3..10.
constexpr size_t kClearSound = 0, kClearFlash = 2, kClearOutputs = 3;
// The one-key-arm block: inputs 0..7, exception types 8..12, motion 13,
// occlusion 14, video loss 15.
constexpr size_t kArmInputs = 0, kArmExceptions = 8, kArmMotion = 13, kArmOcclusion = 14, kArmVideoLoss = 15;
// Eight outputs or inputs fit in each block, and the five exception types follow the inputs.
constexpr int kEntries = 8, kExceptionTypes = 5;
}  // namespace

COtherConfigPage::COtherConfigPage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    AddGroup(263, QStringLiteral("一键消警"), 7, 7, 260, 80);
    QCheckBox* sound = AddCheck(1217, QStringLiteral("声音告警"), 21, 24, 100);
    QCheckBox* flash = AddCheck(1219, QStringLiteral("屏闪"), 130, 24, 100);
    AddLabel(262, QStringLiteral("GPIO输出："), 21, 46, 60);
    m_pOutputs = Add<CCheckComboBox>(1223, 85, 44, 160, 14);
    AddGroup(264, QStringLiteral("一键布防"), 7, 95, 260, 110);
    AddLabel(265, QStringLiteral("GPIO输入："), 21, 114, 60);
    m_pInputs = Add<CCheckComboBox>(1336, 85, 112, 160, 14);
    AddLabel(266, QStringLiteral("其他异常："), 21, 134, 60);
    m_pExceptions = Add<CCheckComboBox>(1337, 85, 132, 160, 14);
    QCheckBox* motion = AddCheck(1327, QStringLiteral("移动侦测"), 21, 156, 70);
    QCheckBox* occlusion = AddCheck(253, QStringLiteral("遮挡侦测"), 95, 156, 70);
    QCheckBox* loss = AddCheck(254, QStringLiteral("视频丢失"), 169, 156, 70);
    m_pSet = AddActionButton(3, QStringLiteral("设置"), 511);

    m_pClearFields = new CBlockBinding(m_clear, this);
    m_pClearFields->Check(sound, kClearSound);
    m_pClearFields->Check(flash, kClearFlash);
    m_pClearFields->CheckList(m_pOutputs, kClearOutputs, kEntries);
    m_pArmFields = new CBlockBinding(m_arm, this);
    m_pArmFields->CheckList(m_pInputs, kArmInputs, kEntries);
    m_pArmFields->CheckList(m_pExceptions, kArmExceptions, kExceptionTypes);
    m_pArmFields->Check(motion, kArmMotion);
    m_pArmFields->Check(occlusion, kArmOcclusion);
    m_pArmFields->Check(loss, kArmVideoLoss);

    for (CCheckComboBox* list : {m_pOutputs, m_pInputs, m_pExceptions})
        connect(list, &CCheckComboBox::CheckChanged, this, [this] { UpdateSummaries(); });
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
}

void COtherConfigPage::InitPage() {
    // Only the lesser of 8 and the device's count appears; a device with 4 outputs shows entries 1
    // to 4.
    FillCheckList(m_pOutputs, std::min(kEntries, AlarmOutCount(Device())), 872);
    FillCheckList(m_pInputs, std::min(kEntries, AlarmInCount(Device())), 871);
    FillCheckList(m_pExceptions, kExceptionTypes, [](int i) {
        QString text;
        return CTextTable::GetInstance()->ExceptionTypeText(text, static_cast<DWORD>(i));
    });
    UpdateSummaries();
    AddSender(m_pSet, {&m_clear, &m_arm});
}

void COtherConfigPage::UpdateSummaries() {
    UpdateCheckListSummary(m_pOutputs, 895);
    UpdateCheckListSummary(m_pInputs, 894);
    // Exceptions have no numbered prefix, so their summary uses the entry texts.
    UpdateCheckListSummary(m_pExceptions, 0, TextLabel);
}

Flow<> COtherConfigPage::Load() {
    // The arming block is read only after the clear block.
    m_arm.Invalidate();
    const bool bShown = co_await ShowBlock(m_clear, *m_pClearFields, CFG_ONE_KEY_CLEAR);
    if (bShown)
        co_await ShowBlock(m_arm, *m_pArmFields, CFG_ONE_KEY_ARM);
    // The summaries are rebuilt whether or not the reads succeeded.
    UpdateSummaries();
}

Action COtherConfigPage::OnSet() {
    // Each Store runs only if every check before it passed, and any failure ends Set before
    // sending.
    if (!MaySend(m_pSet) || !m_pClearFields->Store() || !m_pArmFields->Store()) co_return;
    co_await SendBlocks(&m_clear, CFG_ONE_KEY_CLEAR, &m_arm, CFG_ONE_KEY_ARM);
}
