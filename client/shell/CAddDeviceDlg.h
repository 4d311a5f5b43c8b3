#pragma once
// Adds a device to the table (template 225): the recorders the discovery
// library knows (a snapshot taken when the dialog opens and at each click
// on the list's button), whose details fill the fields when one is picked,
// and the fields for a device typed by hand. OK stores name, address,
// port, user, password, MAC and serial into a slot of CClientData: the
// slot of the same device when the user agrees to replace its entry
// (2630), else the first free one; m_iDevIndex names it. The same device is
// the one of the same serial, or, where either serial is unknown, of the
// same address and port. The device panel logs in afterwards.
//
// Refused, the dialog staying open: an empty name (965), user (207) or
// password (208); a port outside 1..65535 (2620); a device of the table
// that is logged in (956); a full table (2001); a No to the replacement.
// Nothing happens without an address.
//
// It opens with the focus in the name, the first field one types in; the
// read-only fields are left out of the Tab order. A screen too small for
// the template makes the list narrower.
//
// Life: made on the stack and run modally by the device panel. GUI thread.
#include <cstdint>
#include <vector>

#include "CLangDialog.h"
#include "ORV_Search_SDK.h"

class CIPAddressCtrl;
class CNumEdit;
class QLineEdit;
class QPushButton;
class CSkinTreeCtrl;

class CAddDeviceDlg : public CLangDialog {
    Q_OBJECT

public:
    static constexpr UINT IDD = 225;

    explicit CAddDeviceDlg(QWidget* pParent);
    ~CAddDeviceDlg() override = default;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // Takes a new snapshot of the discovered recorders into the list.
    void SearchDevices();
    // Fills the fields from the selected list item's record.
    void ShowSelectedRecord();
    const std::vector<QS_DevStatus_t>& Records() const { return m_records; }

    int m_iDevIndex = -1;  // the slot written by OK

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QSize DesignedSize();
    // The slot of the same device (-1: none).
    static int FindSlot(const QString& strSerial, const QString& strIP, uint16_t wPort);
    // Asks whether the entry of the same device in nSlot may be replaced.
    bool MayReplace(int nSlot);
    static int FindFreeSlot();
    // All four numbers of the address are given; otherwise the user is
    // told what is missing, the first empty part takes the focus, false.
    bool CheckAddress();

    CSkinTreeCtrl* m_tree;
    QPushButton* m_btnSearch;
    QLineEdit* m_editName;
    CIPAddressCtrl* m_ipAddress;
    CNumEdit* m_editPort;
    QLineEdit* m_editUser;
    QLineEdit* m_editPassword;
    QLineEdit* m_editMAC;
    QLineEdit* m_editSerial;
    QLineEdit* m_editSoftVersion;
    QLineEdit* m_editHardVersion;
    QLineEdit* m_editVersionCheck;
    // Copies of the discovery records behind the list items (item data:
    // the index here); replaced by each search.
    std::vector<QS_DevStatus_t> m_records;
    // How much narrower than designed the list is now.
    int m_nListShift = 0;
};
