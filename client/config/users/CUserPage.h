#pragma once
// Users (template 555): the device's accounts, the details of the current
// row, and adding, modifying (or changing the own password), deleting and
// kicking an account. Adding and modifying run the user dialog
// (CUserEditDlg) over the configuration dialog.
//
// Which buttons work depends on the rights of the session (read when the
// page initialises, so they hold before any account was shown), on whether
// the account is the one the client logged in with, on the built-in names
// "admin" and "netuser" and on the account's state; details and buttons
// follow the current row, moved by mouse or keyboard. Account names go back
// to the device as it sent them. The list the device sends carries every
// password: the page wipes each as soon as it arrives and keeps none.
#include <array>
#include <string>
#include <vector>

#include "CRemoteConfigPage.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CUserPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    CUserPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 555;

    // One account as the page keeps it: the device's 140-byte record with
    // its password wiped.
    using Account = std::array<uint8_t, 140>;
    // What the buttons may do for an account (null: none shown).
    struct Gate {
        bool bAdd = false, bModify = false, bDelete = false, bKick = false;
    };
    Gate GateFor(const Account* pAccount) const;

    Action Refresh();
    Action ShowSelection();
    Flow<> LoadSelection();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnKick();

    // What the page holds (for tests): the accounts of the last refresh and
    // the one last shown.
    const std::vector<Account>& Accounts() const { return m_accounts; }
    const Account& ShownAccount() const { return m_shown; }

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    // Reads the device's list with every password wiped; false on failure
    // (error box shown).
    Flow<bool> ReadAccounts(std::vector<Account>* pAccounts);
    const Account* CurrentAccount() const;
    bool IsOwn(const Account& account) const;
    void ApplyGate(const Account* pAccount);
    // Runs the user dialog; true when the device took the account.
    bool RunUserDialog(int nMode, Account* pAccount);
    // Deletes or kicks the account of that name (the device's bytes), then
    // reads the list again.
    // call: the library's command with the account's name, on a device
    // task's worker; the list read again when it succeeded.
    Action SendName(bool (*call)(uint32_t, const char*), std::string strName);

    std::vector<Account> m_accounts;
    Account m_shown{};
    bool m_bShownFresh = false;  // the shown account was found in a fresh list

    QTreeWidget* m_pList = nullptr;   // 214
    QPushButton* m_pAdd = nullptr;    // 1012
    QPushButton* m_pModify = nullptr; // 1013
    QPushButton* m_pDelete = nullptr; // 1014
    QPushButton* m_pKick = nullptr;   // 1015
    QLineEdit* m_pName = nullptr;     // 203
    QComboBox* m_pLevel = nullptr;    // 1343
    QLineEdit* m_pRemark = nullptr;   // 1344
    QLabel* m_pState = nullptr;       // 1060
};
