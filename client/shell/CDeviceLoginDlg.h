#pragma once
// Logs a stored device in (template 226): the device's details, and the
// user and password to type. For a device that is logged in it only shows
// them (caption 957, an exit button).
//
// When the dialog opens for a device with a serial number, the discovery
// library's recorders are searched for that serial; the one found fills
// the name, address, port and MAC fields, and an address or port that
// differs from the stored one is pointed out in a note above the buttons.
// Nothing is stored before OK: a reply that merely claims the serial
// cannot send the password elsewhere unseen.
//
// OK stores the fields into the record and logs in (CClientData::Login,
// which shows its own error box and leaves the dialog open on failure);
// a name that clashes with another logged-in device's is resolved as
// CRenameDeviceDlg::ResolveNameClash says. IDOK after a login or after
// closing the information view.
//
// Life: made on the stack and run modally by the device panel (caller sets
// m_iDevIndex first). GUI thread only.
#include "CLangDialog.h"
#include "ORV_Search_SDK.h"

class CIPAddressCtrl;
class CNumEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class CDeviceLoginDlg : public CLangDialog {
    Q_OBJECT

public:
    static constexpr UINT IDD = 226;
    static constexpr int IDC_NOTE = 2141;

    explicit CDeviceLoginDlg(QWidget* pParent);
    ~CDeviceLoginDlg() override = default;

    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_iDevIndex = 0;

private:
    // The online recorder with the stored serial, if the discovery library
    // knows one.
    bool FindBySerial(const char* szSerial, QS_DevStatus_t* pFound) const;
    void ShowDevice();

    QLineEdit* m_editName;
    CIPAddressCtrl* m_ipAddress;
    CNumEdit* m_editPort;
    QLineEdit* m_editUser;
    QLineEdit* m_editPassword;
    QLineEdit* m_editMAC;
    QLineEdit* m_editSerial;
    QLineEdit* m_editSoftVersion;
    QLineEdit* m_editFirmware;
    QLineEdit* m_editVersionCheck;
    QLabel* m_staticNote;
    QPushButton* m_btnOK;
    QPushButton* m_btnCancel;
    // The MAC text the discovery reported (stored by OK).
    QString m_strFoundMAC;
    bool m_bFound = false;
};
