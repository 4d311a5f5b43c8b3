#pragma once
// Gives a logged-in device a new name when its name equals another
// logged-in device's (template 148): the old name, and a new one proposed
// as "<name>_<tick>". OK writes the name into the device's general block
// (every other byte as the device sent it), then into the device record.
// An empty name is refused (it would free the slot of a logged-in device),
// as is one of 32 bytes or more; a failed read or write shows the error
// box. The dialog stays open after every refusal.
//
// Life: made on the stack and run modally by the device panel and the
// login dialog. GUI thread only.
#include <string>

#include "CLangDialog.h"
#include "DeviceFlow.h"

class QLineEdit;
class QPushButton;

class CRenameDeviceDlg : public CLangDialog {
    Q_OBJECT

public:
    static constexpr UINT IDD = 148;

    CRenameDeviceDlg(int iDevIndex, QWidget* pParent);
    ~CRenameDeviceDlg() override = default;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // After a login: TRUE when the device's name clashes with no other
    // logged-in device, or an administrator gave it a new one here.
    // Otherwise the device is logged out again (an operator first gets
    // text 997; the logout runs as a device task over pParent's window) and
    // the result is FALSE.
    static BOOL ResolveNameClash(int iDevIndex, QWidget* pParent);

private:
    // The name (GBK) into the device's general block, then the dialog ends.
    Action Rename(std::string gbk);

public:

    int m_iDevIndex;

private:
    QLineEdit* m_editOldName;
    QLineEdit* m_editNewName;
    QPushButton* m_btnOK;
};
