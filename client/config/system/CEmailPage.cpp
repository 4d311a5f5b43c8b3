/*
 * Binds the 453-byte e-mail block to the page. Server, port, account and the three recipients go
 * through one CBlockBinding; the SSL check uses it too, while the password is handled by hand.
 * Load shows the block, copies the password into its masked edit and zeroes it in the image. It
 * then sets each recipient's check box from its address. Set stores the fields, blanks unchecked
 * recipients, and writes the password into the image only for the send, wiping it afterwards.
 */
#include "CEmailPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "CBlockBinding.h"
#include "CGbkCodec.h"
#include "CGbkValidator.h"
#include "DeviceRecord.h"
#include "controls/CNumEdit.h"

namespace {
// Layout: server in 128 bytes at 0, port at 128 and the account in 48 bytes at 132. The password
// takes 32 bytes at 180 and the SSL byte is at 452, the block's last byte.
constexpr size_t kServer = 0, kServerSize = 128, kPort = 128, kAccount = 132, kPassword = 180, kPasswordSize = 32,
                 kSsl = 452, kAddressSize = 48;
// Each recipient address takes 48 bytes, one after another from 212 to 355.
constexpr size_t kReceivers[3] = {212, 260, 308};
constexpr int kReceiverChecks[3] = {1065, 1066, 1067};
constexpr int kReceiverEdits[3] = {369, 370, 372};
}  // namespace

CEmailPage::CEmailPage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    AddGroup(263, QStringLiteral("E-Mail"), 7, 7, 300, 170);
    AddLabel(429, QStringLiteral("smtp服务器："), 21, 27, 70);
    m_pServer = Add<QLineEdit>(374, 95, 25, 190, 14);
    AddLabel(434, QStringLiteral("端口："), 21, 47, 70);
    m_pPort = Add<CNumEdit>(376, 95, 45, 60, 14);
    m_pSsl = AddCheck(1360, QStringLiteral("启用SSL"), 170, 47, 80);
    AddLabel(262, QStringLiteral("帐户名："), 21, 67, 70);
    m_pAccount = Add<QLineEdit>(368, 95, 65, 190, 14);
    AddLabel(427, QStringLiteral("帐户密码："), 21, 87, 70);
    m_pPassword = Add<QLineEdit>(371, 95, 85, 190, 14);
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pPassword->setValidator(new CGbkValidator(31, m_pPassword));
    for (size_t i = 0; i < 3; ++i) {
        int y = 107 + 20 * static_cast<int>(i);
        m_receiverOn[i] = AddCheck(kReceiverChecks[i], QStringLiteral("接收方EMail："), 21, y + 2, 72);
        m_receivers[i] = Add<QLineEdit>(kReceiverEdits[i], 95, y, 190, 14);
        connect(m_receiverOn[i], &QCheckBox::clicked, this, [this] { OnReceiverEnable(); });
    }
    m_pSet = AddActionButton(3, QStringLiteral("设置"), 511);

    m_pFields = new CBlockBinding(m_email, this);
    m_pFields->Text(m_pServer, kServer, kServerSize, 127);
    m_pFields->Number(m_pPort, kPort);
    m_pFields->Text(m_pAccount, kAccount, kAddressSize, 47);
    for (size_t i = 0; i < 3; ++i) m_pFields->Text(m_receivers[i], kReceivers[i], kAddressSize, 47);
    m_pFields->Check(m_pSsl, kSsl);

    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
}

void CEmailPage::InitPage() {
    m_pPort->SetRange(0, 65535);
    m_pPort->setText(QStringLiteral("0"));
    OnReceiverEnable();
    AddSender(m_pSet, {&m_email});
}

void CEmailPage::OnReceiverEnable() {
    for (size_t i = 0; i < 3; ++i) m_receivers[i]->setEnabled(m_receiverOn[i]->isChecked());
}

Flow<> CEmailPage::Load() {
    const bool bShown = co_await ShowBlock(m_email, *m_pFields, CFG_EMAIL);
    if (!bShown) co_return;
    m_pPassword->setText(CGbkCodec::ToUnicode(m_email.Field(kPassword, kPasswordSize), kPasswordSize));
    SecureZero(m_email.Field(kPassword, kPasswordSize), kPasswordSize);
    for (size_t i = 0; i < 3; ++i) {
        // A recipient counts as checked when the first byte of its address is nonzero, that is,
        // when the address is not empty.
        m_loadedOn[i] = m_email.U8(kReceivers[i]) != 0;
        m_receiverOn[i]->setChecked(m_loadedOn[i]);
    }
    OnReceiverEnable();
}

Action CEmailPage::OnSet() {
    if (!MaySend(m_pSet) || !m_pFields->Store()) co_return;
    for (size_t i = 0; i < 3; ++i) {
        // An unchecked recipient goes out empty, unless it was empty and
        // untouched since the load (then its bytes go back as they came).
        if (m_receiverOn[i]->isChecked()) continue;
        // For example, an address loaded non-empty and then unchecked has its 48 bytes zeroed. One
        // loaded empty and never edited keeps its bytes.
        if (m_loadedOn[i] || m_pFields->IsEdited(m_receivers[i]))
            std::memset(m_email.Field(kReceivers[i], kAddressSize), 0, kAddressSize);
    }
    char* password = m_email.Field(kPassword, kPasswordSize);
    CGbkCodec::FromUnicode(m_pPassword->text(), password, kPasswordSize);
    // The send takes its copy of the bytes when it starts.
    const bool ok = co_await SendBlock(m_email, CFG_EMAIL, 0);
    // The password is wiped whether or not the send succeeded.
    SecureZero(m_email.Field(kPassword, kPasswordSize), kPasswordSize);
    if (!ok) co_return ShowLastError();
    ShowDone();
}
