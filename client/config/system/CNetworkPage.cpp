/*
 * Builds the network page's controls and moves the network block between the device and them. Load
 * reads the block, sets both radio pairs, the port, the MAC label and the five address controls,
 * and clears each address's edited flag. The four radio handlers enable or disable the matching
 * labels and address controls. OnSet reads the block again and lays the page's fields over that
 * copy. It asks first when a change would cut the connection, then sends the copy and keeps it as
 * m_network.
 */
#include "CNetworkPage.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>

#include "CGbkCodec.h"
#include "CLangManager.h"
#include "controls/CIPAddressCtrl.h"
#include "controls/CNumEdit.h"

namespace {
// Offsets in the network block; texts are 32-byte fields.
constexpr size_t kDhcp = 0, kMac = 97, kPort = 129, kDnsAuto = 133, kTextSize = 32;
// The three arrays share an index: index 3 is DNS 1, at offset 134, with control 1005 in row 201.
// The constructor, Load and OnSet all walk them together.
constexpr size_t kAddressOffsets[5] = {1, 33, 65, 134, 166};  // IP, mask, gateway, DNS 1, DNS 2
constexpr int kAddressIds[5] = {1021, 1003, 1004, 1005, 1006};
constexpr int kAddressRows[5] = {84, 106, 127, 201, 222};

// The text of a 32-byte field, up to its NUL.
std::string FieldText(const CBlockImage& image, size_t offset) {
    // strnlen bounds the copy, so a field with no NUL yields all 32 bytes and no more.
    const char* field = image.Field(offset, kTextSize);
    return std::string(field, strnlen(field, kTextSize));
}
}  // namespace

CNetworkPage::CNetworkPage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    AddLabel(263, QStringLiteral("MAC地址："), 21, 8, 64);
    m_pMac = AddLabel(1020, QString(), 87, 7, 100);
    AddLabel(262, QStringLiteral("服务端口号："), 21, 28, 64);
    m_pPort = Add<CNumEdit>(205, 87, 25, 100, 14);

    AddGroup(0, QString(), 7, 71, 201, 80);
    AddGroup(0, QString(), 7, 186, 201, 60);
    m_pDhcpAuto = AddRadio(1013, QStringLiteral("自动获取IP地址"), 21, 50, 137);
    m_pDhcpFixed = AddRadio(1014, QStringLiteral("使用下面的IP地址："), 14, 66, 100);
    m_pDnsAuto = AddRadio(1015, QStringLiteral("自动获取DNS服务器地址"), 21, 164, 172);
    m_pDnsFixed = AddRadio(1016, QStringLiteral("使用下面的DNS服务器地址："), 14, 180, 124);
    for (QRadioButton* radio : {m_pDhcpFixed, m_pDnsFixed}) radio->setAutoFillBackground(true);
    // Each pair gets its own group, so each pair is exclusive within itself and picking a DNS mode
    // leaves the addressing choice alone.
    auto* dhcp = new QButtonGroup(this);
    dhcp->addButton(m_pDhcpAuto);
    dhcp->addButton(m_pDhcpFixed);
    auto* dns = new QButtonGroup(this);
    dns->addButton(m_pDnsAuto);
    dns->addButton(m_pDnsFixed);

    const int labelIds[5] = {209, 1022, 1023, 1024, 1025};
    const QString labels[5] = {QStringLiteral("IP地址："), QStringLiteral("子网掩码："), QStringLiteral("默认网关："),
                               QStringLiteral("首选DNS服务器："), QStringLiteral("备用DNS服务器：")};
    for (size_t i = 0; i < 5; ++i) {
        AddLabel(labelIds[i], labels[i], 21, kAddressRows[i] + 3, 64);
        m_addresses[i] = Add<CIPAddressCtrl>(kAddressIds[i], 87, kAddressRows[i], 100, 15);
        // Only a user edit sets the flag. Load clears it after filling the control, so OnSet sends
        // the loaded text for any address left untouched.
        connect(m_addresses[i], &CIPAddressCtrl::addressEdited, this, [this, i] { m_edited[i] = true; });
    }
    m_pRefresh = AddActionButton(1019, QStringLiteral("更新"), 453);
    m_pSet = AddActionButton(3, QStringLiteral("设置"), 511);

    connect(m_pRefresh, &QPushButton::clicked, this, [this] { Reload(); });
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
    connect(m_pDhcpAuto, &QRadioButton::clicked, this, [this] { OnDhcpAuto(); });
    connect(m_pDhcpFixed, &QRadioButton::clicked, this, [this] { OnDhcpFixed(); });
    connect(m_pDnsAuto, &QRadioButton::clicked, this, [this] { OnDnsAuto(); });
    connect(m_pDnsFixed, &QRadioButton::clicked, this, [this] { OnDnsFixed(); });
}

void CNetworkPage::InitPage() {
    m_pPort->SetRange(0, 65535);
    AddSender(m_pSet, {&m_network});
}

void CNetworkPage::OnDhcpAuto() {
    // The IP, mask and gateway labels and controls go idle. Automatic DNS stays selectable only
    // under automatic addressing.
    for (int id : {209, 1022, 1023, 1021, 1003, 1004}) GetDlgItem(id)->setEnabled(false);
    m_pDnsAuto->setEnabled(true);
}

void CNetworkPage::OnDhcpFixed() {
    for (int id : {209, 1022, 1023, 1021, 1003, 1004}) GetDlgItem(id)->setEnabled(true);
    m_pDnsAuto->setEnabled(false);
    // setChecked does not emit clicked, so the DNS handler is called by hand. A fixed address
    // always forces fixed DNS.
    m_pDnsFixed->setChecked(true);
    OnDnsFixed();
}

void CNetworkPage::OnDnsAuto() {
    for (int id : {1024, 1025, 1005, 1006}) GetDlgItem(id)->setEnabled(false);
}

void CNetworkPage::OnDnsFixed() {
    for (int id : {1024, 1025, 1005, 1006}) GetDlgItem(id)->setEnabled(true);
}

Flow<> CNetworkPage::Load() {
    const bool bLoaded = co_await LoadBlock(m_network, CFG_NETWORK, 0);
    if (!bLoaded) co_return ShowLastError();
    m_pMac->setText(CGbkCodec::ToUnicode(m_network.Field(kMac, kTextSize), kTextSize));
    // The port is read as a signed 32-bit value at offset 129.
    m_pPort->setText(QString::number(m_network.I32(kPort)));
    if (m_network.U8(kDhcp) != 0) {
        m_pDhcpAuto->setChecked(true);
        OnDhcpAuto();
    } else {
        m_pDhcpFixed->setChecked(true);
        OnDhcpFixed();
    }
    // This runs after the addressing branch, so the block's DNS mode replaces the fixed DNS that
    // OnDhcpFixed forces.
    if (m_network.U8(kDnsAuto) != 0) {
        m_pDnsAuto->setChecked(true);
        OnDnsAuto();
    } else {
        m_pDnsFixed->setChecked(true);
        OnDnsFixed();
    }
    for (size_t i = 0; i < 5; ++i) {
        // Address fields are shown as Latin-1 text up to their NUL.
        m_addresses[i]->SetAddress(QString::fromLatin1(FieldText(m_network, kAddressOffsets[i])));
        m_edited[i] = false;
    }
}

Action CNetworkPage::OnSet() {
    if (!MaySend(m_pSet)) co_return;
    // fresh has the size of the loaded block, so both images cover the same offsets.
    CBlockImage fresh(m_network.Size());
    const bool bLoaded2 = co_await LoadBlock(fresh, CFG_NETWORK, 0);
    if (!bLoaded2) co_return ShowLastError();
    // The page's fields over the device's present block: an address the
    // user did not touch goes back as it was loaded.
    CBlockImage out = fresh;
    out.PutU8(kDhcp, m_pDhcpAuto->isChecked() ? 1 : 0);
    out.PutU8(kDnsAuto, m_pDnsAuto->isChecked() ? 1 : 0);
    out.PutU32(kPort, static_cast<uint32_t>(CNumEdit::ReadNumber(m_pPort->text())));
    for (size_t i = 0; i < 5; ++i) {
        char* field = out.Field(kAddressOffsets[i], kTextSize);
        // An edited address is encoded into the 32-byte field. An untouched one is copied from
        // m_network, the block as last loaded or sent, not from fresh.
        if (m_edited[i])
            CGbkCodec::FromUnicode(m_addresses[i]->GetAddress(), field, kTextSize);
        else
            std::memcpy(field, m_network.Field(kAddressOffsets[i], kTextSize), kTextSize);
    }
    // Only the addressing mode, the port, or the IP text under fixed addressing asks first. For
    // example, moving the port from 8000 to 8001 asks, while changing only the mask or a DNS
    // server does not.
    bool cuts = out.U8(kDhcp) != fresh.U8(kDhcp) || out.U32(kPort) != fresh.U32(kPort) ||
                (out.U8(kDhcp) == 0 && FieldText(out, kAddressOffsets[0]) != FieldText(fresh, kAddressOffsets[0]));
    // A No reloads the device's block into the page and refreshes the senders, so nothing is sent.
    if (cuts && !Confirm(LangText(1006))) {
        co_await Load();
        co_return UpdateSenders();
    }
    const bool bSent = co_await SendBlock(out, CFG_NETWORK, 0);
    if (!bSent) co_return ShowLastError();
    // After a successful send, the next Set takes untouched addresses from what was just sent.
    m_network = out;
    ShowDone();
}
