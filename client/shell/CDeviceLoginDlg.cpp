/*
 * Shows one stored device's record for logging in and starts the login with the typed address,
 * port, user and password. OnInitDialog fills the fields through ShowDevice, which for a
 * logged-out device with a serial also searches the discovery library and, if that serial is
 * online, shows the found name, address, port and MAC in place of the stored ones, with a note
 * when the address or port differs. OK writes the fields into the record and starts the login; its
 * completion ends the dialog, logs out again if the dialog was closed meanwhile, or leaves it
 * open.
 */
#include "CDeviceLoginDlg.h"

#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "CClientData.h"
#include "CGbkCodec.h"
#include "controls/CIPAddressCtrl.h"
#include "CLangManager.h"
#include "CMsgBox.h"
#include "controls/CNumEdit.h"
#include "CRenameDeviceDlg.h"
#include "CTextTable.h"
#include "CWaitCursor.h"
#include "CheckedFormat.h"
#include "DeviceAddress.h"
#include "DeviceDialogFields.h"
#include "controls/DialogControls.h"
#include "DialogUnits.h"

namespace {
// The labels of the fields: ids 2131.. in row order.
constexpr int IDC_NAME_LABEL = 2131;
constexpr int kTextBytes = 31;
constexpr UINT kMovedText = 2000;
constexpr UINT kPortText = 2620;

// Bounded by the field's size, so a field with no terminating zero is still read only within it.
QString FieldText(const char* field, size_t size) { return CGbkCodec::ToUnicode(field, size); }
}  // namespace

CDeviceLoginDlg::CDeviceLoginDlg(QWidget* pParent) : CLangDialog(IDD, pParent) {
    setWindowTitle(QStringLiteral("设备登录"));
    setFixedSize(DluToPxX(236), DluToPxY(200));
    AddDeviceFieldLabels(this, IDC_NAME_LABEL, 8, true);
    m_editName = AddReadOnlyEdit(this, 272, 70, DeviceFieldRowY(0), 158, 12);
    m_ipAddress = new CIPAddressCtrl(this);
    PlaceCtrl(m_ipAddress, 280, 70, DeviceFieldRowY(1), 158, 12);
    m_editPort = new CNumEdit(this);
    PlaceCtrl(m_editPort, 273, 70, DeviceFieldRowY(2), 158, 12);
    m_editUser = AddEdit(this, 274, 70, DeviceFieldRowY(3), 158, 12, kTextBytes);
    m_editPassword = AddEdit(this, 275, 70, DeviceFieldRowY(4), 158, 12, kTextBytes);
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_editMAC = AddReadOnlyEdit(this, 276, 70, DeviceFieldRowY(5), 158, 12);
    m_editSerial = AddReadOnlyEdit(this, 277, 70, DeviceFieldRowY(6), 158, 12);
    m_editSoftVersion = AddReadOnlyEdit(this, 278, 70, DeviceFieldRowY(7), 158, 12);
    m_editFirmware = AddReadOnlyEdit(this, 279, 70, DeviceFieldRowY(8), 158, 12);
    m_editVersionCheck = AddReadOnlyEdit(this, 281, 70, DeviceFieldRowY(9), 158, 12);
    // Hidden until ShowDevice finds the device at another address; it sits in row 10, below the
    // fields.
    m_staticNote = AddStatic(this, IDC_NOTE, QString(), 8, DeviceFieldRowY(10), 220, 24);
    m_staticNote->setWordWrap(true);
    m_staticNote->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_staticNote->hide();
    m_btnOK = AddOkButton(this, QStringLiteral("登录"), 124, 180);
    m_btnCancel = AddCancelButton(this, QStringLiteral("取消"), 178, 180);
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
        // Serials are compared as whole strings within the record's field: A1 does not match A12;
        // offline and serial-less records are skipped.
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
    // An index outside the table leaves every field empty.
    if (m_iDevIndex < 0 || m_iDevIndex >= kDeviceCount) return TRUE;
    ShowDevice();
    const DeviceRecord& dev = CClientData::GetInstance()->stDevice[m_iDevIndex];
    if (dev.dwLoginHandle != 0) {
        setWindowTitle(LangText(957));
        // A logged-in device is view-only: address, port, user and password are disabled, and OK
        // becomes the exit button (959), which OnOK turns into IDOK.
        for (QWidget* w : {static_cast<QWidget*>(m_ipAddress), static_cast<QWidget*>(m_editPort),
                           static_cast<QWidget*>(m_editUser), static_cast<QWidget*>(m_editPassword)})
            w->setEnabled(false);
        m_btnOK->setText(LangText(959));
        return TRUE;
    }
    // The stored user is already filled in, so the password is what is left to type.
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
    // No search for a logged-in device or for one without a serial.
    if (dev.dwLoginHandle != 0 || dev.stCapacity.szSerial[0] == '\0') return;
    if (!FindBySerial(dev.stCapacity.szSerial, &found)) return;
    DiscoveryTexts texts = ReadDiscoveryRecord(found);
    // Remembered so that OK stores the discovered MAC; otherwise the stored MAC stays.
    m_bFound = true;
    m_strFoundMAC = texts.strMAC;
    ShowReadOnlyText(m_editName, texts.strName);
    m_ipAddress->SetAddress(texts.strIP);
    m_editPort->setText(QString::number(texts.wPort));
    ShowReadOnlyText(m_editMAC, texts.strMAC);
    if (texts.strIP == storedIP && texts.wPort == storedPort) return;
    m_staticNote->setText(
        LangFormat(kMovedText, {texts.strIP, static_cast<int>(texts.wPort), storedIP, static_cast<int>(storedPort)}));
    // The note takes a place of its own above the buttons.
    m_staticNote->show();
    // 226 instead of 200 dialog units: the buttons move down to 206, below the note that starts at
    // row 10.
    setFixedSize(DluToPxX(236), DluToPxY(226));
    for (QPushButton* button : {m_btnOK, m_btnCancel}) button->move(button->x(), DluToPxY(206));
}

void CDeviceLoginDlg::OnOK() {
    // A logged-in device's OK only ends the view-only dialog.
    if (m_iDevIndex < 0 || m_iDevIndex >= kDeviceCount) return;
    CClientData* data = CClientData::GetInstance();
    DeviceRecord& dev = data->stDevice[m_iDevIndex];
    if (dev.dwLoginHandle != 0) {
        EndDialog(IDOK);
        return;
    }
    data->FlushArpCache();
    // Only the user is required here; an empty password is passed on as typed.
    if (m_editUser->text().isEmpty()) {
        CMsgBox::ShowText(this, 207, MB_ICONINFORMATION);
        return;
    }
    // What is stored here must be what the table's next load takes back.
    const uint16_t port = PortFromText(m_editPort->text());
    if (!IsDevicePort(port)) {
        CMsgBox::ShowText(this, kPortText, MB_ICONINFORMATION);
        return;
    }
    CGbkCodec::FromUnicode(m_editName->text(), dev.szDevName);
    // The reserved bytes are zeroed each time the record is written here.
    std::memset(dev.szReserved, 0, sizeof(dev.szReserved));
    CGbkCodec::FromUnicode(m_ipAddress->GetAddress(), dev.szIP);
    dev.wPort = port;
    CGbkCodec::FromUnicode(m_editUser->text(), dev.szUserName);
    CGbkCodec::FromUnicode(m_editPassword->text(), dev.szPassword);
    // Without a discovery match the MAC already in the record is kept.
    if (m_bFound) CGbkCodec::FromUnicode(m_strFoundMAC, dev.szMAC);
    // The login runs on a device task; the dialog takes no input meanwhile,
    // and one closed by then takes no result (the session is ended).
    data->StartLogin(m_iDevIndex, TRUE, this, this, [this](BOOL loggedIn) {
        // A failed login returns here, leaving the dialog open for another try.
        if (!loggedIn) return;
        CClientData* now = CClientData::GetInstance();
        if (!isVisible()) {
            // Closed meanwhile: the login is not wanted any more.
            now->StartLogout(m_iDevIndex, FALSE, this, nullptr, {});
            return;
        }
        // An unresolved name clash leaves the dialog open.
        if (!CRenameDeviceDlg::ResolveNameClash(m_iDevIndex, this)) return;
        // Only after a completed login is the password wiped from both the record and the edit.
        SecureZero(now->stDevice[m_iDevIndex].szPassword, sizeof(now->stDevice[m_iDevIndex].szPassword));
        m_editPassword->clear();
        EndDialog(IDOK);
    });
}
