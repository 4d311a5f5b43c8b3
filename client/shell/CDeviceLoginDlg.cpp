#include "CDeviceLoginDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "CClientData.h"
#include "CGbkCodec.h"
#include "CIPAddressCtrl.h"
#include "CLangManager.h"
#include "CMsgBox.h"
#include "CNumEdit.h"
#include "CRenameDeviceDlg.h"
#include "CTextTable.h"
#include "CWaitCursor.h"
#include "CheckedFormat.h"
#include "DeviceDialogFields.h"
#include "DialogControls.h"
#include "DialogUnits.h"

namespace {
enum : int {
    IDC_NAME_LABEL = 2131,
    IDC_IP_LABEL,
    IDC_PORT_LABEL,
    IDC_USER_LABEL,
    IDC_PASSWORD_LABEL,
    IDC_MAC_LABEL,
    IDC_SERIAL_LABEL,
    IDC_SOFT_LABEL,
    IDC_FIRMWARE_LABEL,
    IDC_CHECK_LABEL,
};
constexpr int kTextBytes = 31;
constexpr UINT kMovedText = 2000;
constexpr int RowY(int n) { return 7 + n * 17; }

QString FieldText(const char* field, size_t size) { return CGbkCodec::ToUnicode(field, size); }
}  // namespace

CDeviceLoginDlg::CDeviceLoginDlg(QWidget* pParent) : CLangDialog(IDD, pParent) {
    setWindowTitle(QStringLiteral("设备登录"));
    setFixedSize(DluToPxX(236), DluToPxY(222));
    struct Row {
        int nLabel;
        const char* text;
    };
    const Row rows[] = {{IDC_NAME_LABEL, "设备名称："}, {IDC_IP_LABEL, "IP地址："},     {IDC_PORT_LABEL, "端口："},
                        {IDC_USER_LABEL, "用户名："},   {IDC_PASSWORD_LABEL, "密码："}, {IDC_MAC_LABEL, "MAC地址："},
                        {IDC_SERIAL_LABEL, "序列号："}, {IDC_SOFT_LABEL, "软件版本："}, {IDC_FIRMWARE_LABEL, "固件版本："},
                        {IDC_CHECK_LABEL, "版本检查："}};
    for (int n = 0; n < 10; ++n) AddStatic(this, rows[n].nLabel, QString::fromUtf8(rows[n].text), 8, RowY(n), 60, 12);
    m_editName = AddReadOnlyEdit(this, 272, 70, RowY(0), 158, 12);
    m_ipAddress = new CIPAddressCtrl(this);
    PlaceCtrl(m_ipAddress, 280, 70, RowY(1), 158, 12);
    m_editPort = new CNumEdit(this);
    PlaceCtrl(m_editPort, 273, 70, RowY(2), 158, 12);
    m_editUser = AddEdit(this, 274, 70, RowY(3), 158, 12, kTextBytes);
    m_editPassword = AddEdit(this, 275, 70, RowY(4), 158, 12, kTextBytes);
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_editMAC = AddReadOnlyEdit(this, 276, 70, RowY(5), 158, 12);
    m_editSerial = AddReadOnlyEdit(this, 277, 70, RowY(6), 158, 12);
    m_editSoftVersion = AddReadOnlyEdit(this, 278, 70, RowY(7), 158, 12);
    m_editFirmware = AddReadOnlyEdit(this, 279, 70, RowY(8), 158, 12);
    m_editVersionCheck = AddReadOnlyEdit(this, 281, 70, RowY(9), 158, 12);
    m_staticNote = AddStatic(this, IDC_NOTE, QString(), 8, RowY(10), 220, 24);
    m_staticNote->setWordWrap(true);
    m_staticNote->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_staticNote->hide();
    m_btnOK = AddButton(this, IDOK, QStringLiteral("登录"), 124, 202, 50, 14);
    m_btnOK->setDefault(true);
    m_btnCancel = AddButton(this, IDCANCEL, QStringLiteral("取消"), 178, 202, 50, 14);
    connect(m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // The password comes first in the tab order.
    setTabOrder(m_editPassword, m_btnOK);
}

bool CDeviceLoginDlg::FindBySerial(const char* szSerial, QS_DevStatus_t* pFound) const {
    if (!QS_DevSearch(false, 3000)) return false;
    bool found = false;
    QS_FindHandle_t find = QS_FindDevStatus(QS_TYPE_DVR);
    QS_DevStatus_t record{};
    while (QS_FindDevStatusNext(find, &record)) {
        const char* serial = record.unTypePart.stDvr.szSerialNo;
        size_t length = strnlen(serial, sizeof(record.unTypePart.stDvr.szSerialNo));
        if (record.bOnline == 0 || length == 0) continue;
        if (length != std::strlen(szSerial) || std::memcmp(serial, szSerial, length) != 0) continue;
        *pFound = record;
        found = true;
    }
    QS_FindDevStatusClose(find);
    return found;
}

BOOL CDeviceLoginDlg::OnInitDialog() {
    CLangDialog::OnInitDialog();
    if (m_iDevIndex < 0 || m_iDevIndex >= kDeviceCount) return TRUE;
    ShowDevice();
    const DeviceRecord& dev = CClientData::GetInstance()->stDevice[m_iDevIndex];
    if (dev.dwLoginHandle != 0) {
        setWindowTitle(LangText(957));
        for (QWidget* w : {static_cast<QWidget*>(m_ipAddress), static_cast<QWidget*>(m_editPort),
                           static_cast<QWidget*>(m_editUser), static_cast<QWidget*>(m_editPassword)})
            w->setEnabled(false);
        m_btnOK->setText(LangText(959));
        return TRUE;
    }
    m_editPassword->setFocus();
    return TRUE;
}

void CDeviceLoginDlg::ShowDevice() {
    CClientData* data = CClientData::GetInstance();
    const DeviceRecord& dev = data->stDevice[m_iDevIndex];
    QString storedIP = FieldText(dev.szIP, sizeof(dev.szIP));
    uint16_t storedPort = dev.wPort;
    ShowReadOnlyText(m_editName, CGbkCodec::ToUnicode(dev.szDevName));
    m_ipAddress->SetAddress(storedIP);
    m_editPort->SetRange(0, 65535);
    m_editPort->setText(QString::number(storedPort));
    m_editUser->setText(CGbkCodec::ToUnicode(dev.szUserName));
    ShowReadOnlyText(m_editSerial, CGbkCodec::ToUnicode(dev.stCapacity.szSerial));
    ShowReadOnlyText(m_editMAC, FieldText(dev.szMAC, sizeof(dev.szMAC)));
    ShowReadOnlyText(m_editFirmware, VersionText(dev.stCapacity.dwFirmwareVersion));
    ShowReadOnlyText(m_editSoftVersion, VersionText(dev.stCapacity.dwAppVersion));
    QString check;
    ShowReadOnlyText(m_editVersionCheck, CTextTable::GetInstance()->VersionCheckText(
                                             check, static_cast<DWORD>(data->CompareVersion(m_iDevIndex))));

    QS_DevStatus_t found{};
    if (dev.dwLoginHandle != 0 || dev.stCapacity.szSerial[0] == '\0') return;
    if (!FindBySerial(dev.stCapacity.szSerial, &found)) return;
    DiscoveryTexts texts = ReadDiscoveryRecord(found);
    m_bFound = true;
    m_strFoundMAC = texts.strMAC;
    ShowReadOnlyText(m_editName, texts.strName);
    m_ipAddress->SetAddress(texts.strIP);
    m_editPort->setText(QString::number(texts.wPort));
    ShowReadOnlyText(m_editMAC, texts.strMAC);
    if (texts.strIP == storedIP && texts.wPort == storedPort) return;
    m_staticNote->setText(
        LangFormat(kMovedText, {texts.strIP, static_cast<int>(texts.wPort), storedIP, static_cast<int>(storedPort)}));
    m_staticNote->show();
}

void CDeviceLoginDlg::OnOK() {
    if (m_iDevIndex < 0 || m_iDevIndex >= kDeviceCount) return;
    CClientData* data = CClientData::GetInstance();
    DeviceRecord& dev = data->stDevice[m_iDevIndex];
    if (dev.dwLoginHandle != 0) {
        EndDialog(IDOK);
        return;
    }
    data->FlushArpCache();
    if (m_editUser->text().isEmpty()) {
        CMsgBox::ShowText(this, 207, MB_ICONINFORMATION);
        return;
    }
    CGbkCodec::FromUnicode(m_editName->text(), dev.szDevName);
    std::memset(dev.szReserved, 0, sizeof(dev.szReserved));
    CGbkCodec::FromUnicode(m_ipAddress->GetAddress(), dev.szIP);
    dev.wPort = PortFromText(m_editPort->text());
    CGbkCodec::FromUnicode(m_editUser->text(), dev.szUserName);
    CGbkCodec::FromUnicode(m_editPassword->text(), dev.szPassword);
    if (m_bFound) CGbkCodec::FromUnicode(m_strFoundMAC, dev.szMAC);
    if (!data->Login(m_iDevIndex, TRUE)) return;
    if (!CRenameDeviceDlg::ResolveNameClash(m_iDevIndex, this)) return;
    SecureZero(dev.szPassword, sizeof(dev.szPassword));
    m_editPassword->clear();
    EndDialog(IDOK);
}
