#pragma once
// The modal dialog that adds a user account to a logged-in device, modifies
// one, or changes an account's password (template 134). The remote
// configuration's user page opens it:
//
//     CUserEditDlg dlg(iDevIndex, this);        // mode 0, no account
//     dlg.SetMode(1, &account);                 // before DoModal
//     if (dlg.DoModal() == IDOK) ...            // the device took it
//
// Modes:
//   0  add: name, level, remark and password from the dialog go to
//      ORV_Net_UserAdd in a record zeroed before (pUser may be null);
//   1  modify pUser: a copy of *pUser with the level, remark and password of
//      the dialog goes to ORV_Net_UserModify; the name cannot be edited;
//   2  change pUser's password: a copy of *pUser with only the password of
//      the dialog; name, level and remark cannot be edited.
// The caption is text 913, 914 or 915 by mode; the state line shows
// pUser's dwState (online, logged in, else nothing).
//
// The account record is the caller's and only read (never written, never
// kept past DoModal); its password field is never used: passwords come
// from the dialog's two password fields, which must both be filled (else
// text 208) and equal (else text 916). Mode 0 also wants a user name (else
// text 207). After the device's answer the password is wiped from the
// record that was sent and from both fields, whatever the answer. A refused
// request shows the library's error box and keeps the dialog open; Cancel
// closes it with IDCANCEL and sends nothing.
//
// The device is reached through the login handle of device slot iDevIndex
// of CClientData at the moment of OK. GUI thread only.
#include "CLangDialog.h"
#include "DeviceFlow.h"
#include "ORV_Net_SDK.h"

class CAutoWidthComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CUserEditDlg : public CLangDialog {
    Q_OBJECT

public:
    static constexpr UINT IDD = 134;

    CUserEditDlg(int iDevIndex, QWidget* pParent);
    ~CUserEditDlg() override;

    void SetMode(int iMode, ORV_Net_UserInfo_t* pUser);

    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_iDevIndex;
    int m_iMode = 0;                       // 0 add, 1 modify, 2 change the password
    ORV_Net_UserInfo_t* m_pUser = nullptr;  // not owned; null when adding

private:
    // Fills the record to send by mode; false when the dialog lacks what
    // the mode needs (no level chosen, no account to start from).
    bool BuildRecord(ORV_Net_UserInfo_t* pRecord) const;
    void WipePasswords();
    // Adds or modifies the account on a device task; the dialog ends when
    // the device took it, else the error box.
    Action Send(uint32_t hLogin, ORV_Net_UserInfo_t record);

    QLineEdit* m_editName;
    CAutoWidthComboBox* m_comboLevel;
    QLineEdit* m_editRemark;
    QLineEdit* m_editPassword;
    QLineEdit* m_editConfirm;
    QLabel* m_staticState;
    QPushButton* m_btnOK;
    QPushButton* m_btnCancel;
};
