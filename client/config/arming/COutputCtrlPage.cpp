/*
 * Binds two check boxes to a two-byte output-control block, flash at byte 0 and buzzer at byte 1;
 * Load shows the block, and Set stores the boxes and sends it.
 */
#include "COutputCtrlPage.h"

#include <QCheckBox>
#include <QPushButton>

#include "CBlockBinding.h"

COutputCtrlPage::COutputCtrlPage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    QCheckBox* flash = AddCheck(1219, QStringLiteral("屏闪"), 21, 17, 100);
    QCheckBox* buzzer = AddCheck(1217, QStringLiteral("蜂鸣器"), 21, 37, 100);
    m_pSet = AddActionButton(3, QStringLiteral("设置"), 511);
    m_pFields = new CBlockBinding(m_outputs, this);
    m_pFields->Check(flash, 0);
    m_pFields->Check(buzzer, 1);
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
}

// Set is tied to the one block.
void COutputCtrlPage::InitPage() { AddSender(m_pSet, {&m_outputs}); }

Flow<> COutputCtrlPage::Load() { co_await ShowBlock(m_outputs, *m_pFields, CFG_OUTPUT_CONTROL); }

Action COutputCtrlPage::OnSet() {
    // Nothing is sent unless MaySend allows it and the boxes were stored.
    if (!MaySend(m_pSet) || !m_pFields->Store()) co_return;
    co_await SendBlocks(&m_outputs, CFG_OUTPUT_CONTROL);
}
