/*
 * Lays out the remote-access page and ties its controls to two blocks through two bindings: the
 * check box and UID field to the 22-byte remote-access block, the port field to the 4-byte
 * HTTP-port block. Load shows each block in turn. Set stores both bindings and then sends both
 * blocks.
 */
#include "CRemoteAccessPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "CBlockBinding.h"
#include "controls/CNumEdit.h"

namespace {
constexpr size_t kEnable = 0, kUid = 1, kUidSize = 21;
constexpr int kUidBytes = 20;
}  // namespace

CRemoteAccessPage::CRemoteAccessPage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    m_pEnable = AddCheck(1054, QStringLiteral("启用P2P远程监控"), 21, 14, 200);
    AddLabel(1059, QStringLiteral("请输入UID："), 35, 34, 62);
    m_pUid = Add<QLineEdit>(541, 100, 31, 131, 14);
    AddGroup(262, QStringLiteral("HTTP远程监控"), 7, 60, 260, 42);
    AddLabel(1063, QStringLiteral("HTTP端口："), 21, 80, 62);
    m_pPort = Add<CNumEdit>(542, 100, 77, 80, 14);
    m_pSet = AddActionButton(3, QStringLiteral("设置"), 511);

    m_pAccessFields = new CBlockBinding(m_access, this);
    m_pAccessFields->Check(m_pEnable, kEnable);
    m_pAccessFields->Text(m_pUid, kUid, kUidSize, kUidBytes);
    m_pPortFields = new CBlockBinding(m_httpPort, this);
    m_pPortFields->Number(m_pPort, 0);

    connect(m_pEnable, &QCheckBox::clicked, this, [this] { OnUidEnable(); });
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
}

void CRemoteAccessPage::InitPage() {
    m_pPort->SetRange(0, 65535);
    // Matches the UID controls to the check box before any block is loaded.
    OnUidEnable();
    AddSender(m_pSet, {&m_access, &m_httpPort});
}

void CRemoteAccessPage::OnUidEnable() {
    for (int id : {1059, 541}) GetDlgItem(id)->setEnabled(m_pEnable->isChecked());
}

Flow<> CRemoteAccessPage::Load() {
    // Each block is shown on its own: one failing does not keep the other.
    const bool bShown = co_await ShowBlock(m_access, *m_pAccessFields, CFG_REMOTE_ACCESS);
    // The UID controls follow the check box only when the device's value was actually shown.
    if (bShown) OnUidEnable();
    co_await ShowBlock(m_httpPort, *m_pPortFields, CFG_HTTP_PORT);
}

Action CRemoteAccessPage::OnSet() {
    // Both bindings must store before anything is sent. A failing access store skips the port
    // store, because the conditions short-circuit.
    if (!MaySend(m_pSet) || !m_pAccessFields->Store() || !m_pPortFields->Store()) co_return;
    co_await SendBlocks(&m_access, CFG_REMOTE_ACCESS, &m_httpPort, CFG_HTTP_PORT);
}
