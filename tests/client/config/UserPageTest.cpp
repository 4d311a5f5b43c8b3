// The user page: which buttons work for which account, details and buttons
// following the current row (keyboard too), names going back to the device
// as it sent them, and no password kept from the list the device sends.
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "CClientData.h"
#include "DeviceTaskProbe.h"
#include "ConfigTest.h"
#include "users/CUserPage.h"

using namespace clientkit;
using namespace configtest;

namespace {

// Each test logs in, scripts the device's user-list reply with SetList and opens the page through
// Open, which clears the journal so only later commands are checked. UserList packs each Account's
// name, level and state into a 140-byte record with a distinct password per name. This lets the
// last test search for any of those passwords on the page. Down moves the current row with a real
// key press and waits for device tasks, so details and buttons are read after the page has
// reacted. Buttons reduces buttons 1012 to 1015 to a string of 1 and 0 for comparison with the
// tables.
struct Account {
    std::string strName;
    uint32_t dwLevel;
    uint32_t dwState;
};

// Distinct per name, with a prefix the list scan can search for in any column.
std::string Password(const std::string& name) { return "pw-" + name + "-9f3"; }

// The device's list as it sends it: every record carries its password.
std::vector<uint8_t> UserList(const std::vector<Account>& accounts) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < accounts.size(); ++i) {
        // Each record comes from Fixture with a different second argument, 100 plus its index.
        auto record = Fixture(140, static_cast<uint32_t>(100 + i));
        // Layout: name at 0, password at 32, remark at 64 for 64 bytes, level at 128 and state at
        // 136.
        PutText(record, 0, 32, accounts[i].strName);
        PutText(record, 32, 32, Password(accounts[i].strName));
        PutText(record, 64, 64, "remark of " + accounts[i].strName);
        PutU32(record, 128, accounts[i].dwLevel);
        PutU32(record, 136, accounts[i].dwState);
        // Records are concatenated with no count or separator.
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

class UserPageTest : public ConfigTest {
protected:
    void SetList(const std::vector<Account>& accounts) {
        // Clearing first leaves the list reply as the only script; a test that needs other replies
        // adds them after this call.
        Sim().ClearScripts();
        devsim::CommandScript list;
        list.wCmd = devsim::CMD_USER_LIST;
        list.data = UserList(accounts);
        Sim().AddScript(list);
    }
    CUserPage* Open() {
        OpenDialog();
        auto* page = static_cast<CUserPage*>(ShowPage(555));
        ClearJournal();
        return page;
    }
    std::string Buttons(const CRemoteConfigPage* page) {
        std::string out;
        // One character per button in this order, '1' when enabled.
        for (int id : {1012, 1013, 1014, 1015}) out += PageCtrl(page, id)->isEnabled() ? '1' : '0';
        return out;
    }
    void Down(const CRemoteConfigPage* page) {
        auto* list = PageCtrl<QTreeWidget>(page, 214);
        list->setFocus();
        // The list must have focus for the key to reach it.
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    }
};

TEST_F(UserPageTest, ButtonsFollowTheAccountAndTheSessionsRights) {
    // Add, Modify, Delete, Kick for the second row; the first is the
    // session's own account.
    struct Row {
        Account account;
        // Expected buttons on the second row, first for the root session, then for the operator
        // session.
        const char* admin;
        const char* op;
    };
    // Example: with root logged in, a level-1 account in state 0 (dave) gives 1110, meaning Add,
    // Modify and Delete but no Kick. The same level in state 1 (bob) gives 1001, meaning Add and
    // Kick only.
    const Row rows[] = {
        {{"netuser", 0, 0}, "1000", "0000"}, {{"netuser", 0, 1}, "1101", "0000"}, {{"netuser", 1, 2}, "1100", "0000"},
        {{"admin", 0, 1}, "1101", "0000"},   {{"bob", 1, 1}, "1001", "0000"},     {{"carol", 1, 2}, "1000", "0000"},
        {{"dave", 1, 0}, "1110", "0000"},    {{"erin", 0, 5}, "1110", "0000"},
    };
    for (const char* self : {"root", "operator"}) {
        SCOPED_TRACE(self);
        // root is the administrator: its own row is listed at level 0, the operator's at level 1.
        bool admin = std::string(self) == "root";
        // The login reads the device's own list for the session's rights.
        Sim().ClearScripts();
        // Both accounts exist so either can log in; root has level 0 and operator level 1.
        Sim().SetAccounts({{"root", "root123", "", 0, {0, 0, 0, 0}}, {"operator", "op123", "", 1, {0, 0, 0, 0}}});
        Login(self, admin ? "root123" : "op123");
        for (const Row& row : rows) {
            SCOPED_TRACE(row.account.strName + " in state " + std::to_string(row.account.dwState));
            // The session's own account comes first, in state 2; the account under test comes
            // second.
            SetList({{self, admin ? 0u : 1u, 2}, row.account});
            CUserPage* page = Open();
            // On its own row the admin session has Add and Modify, an operator only Modify.
            EXPECT_EQ(Buttons(page), admin ? "1100" : "0100") << "the own account";
            Down(page);
            ExpectShown(page, {{203, QString::fromStdString(row.account.strName)}});
            EXPECT_EQ(Buttons(page), admin ? row.admin : row.op);
            // The dialog is closed so the next row's list is seen by a newly opened page.
            CloseDialog();
        }
        // Each session is ended before the next login.
        clientkit::LogoutNow(m_data, 0, FALSE, TRUE);
    }
}

TEST_F(UserPageTest, TheArrowKeyOntoAdminTakesDeleteAway) {
    Sim().SetAccounts({{"root", "root123", "", 0, {0, 0, 0, 0}}});
    Login("root", "root123");
    SetList({{"dave", 1, 0}, {"admin", 0, 0}});
    CUserPage* page = Open();
    // Dave, on the first row, can be deleted.
    EXPECT_TRUE(PageCtrl(page, 1014)->isEnabled());
    Down(page);
    // Moving onto admin shows its name and leaves field 1060 empty.
    ExpectShown(page, {{203, "admin"}, {1060, ""}});
    EXPECT_FALSE(PageCtrl(page, 1014)->isEnabled());
    // Calling the handler directly, past the greyed button, still sends nothing.
    InvokeHandler(page, 1014);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(UserPageTest, DeleteAndKickSendTheNameAsTheDeviceSentIt) {
    // Each name starts with bytes the page must pass on unchanged, so any conversion of the name
    // alters what is sent.
    const std::string zed = std::string("\xFF\xFE", 2) + "zed", kim = std::string("\xFF\xFD", 2) + "kim";
    Login();
    SetList({{"admin", 0, 2}, {zed, 1, 0}, {kim, 1, 1}});
    // Success replies for delete and kick, added after SetList so its clear does not drop them.
    for (uint16_t cmd : {devsim::CMD_USER_DELETE, devsim::CMD_USER_KICK}) {
        devsim::CommandScript ok;
        ok.wCmd = cmd;
        ok.result = 0;
        Sim().AddScript(ok);
    }
    CUserPage* page = Open();
    // The first move lands on zed, the second row.
    Down(page);
    Boxes().ExpectText(QStringLiteral("确定删除该用户？"), IDYES);
    // Delete is confirmed through the box queued above; Kick below is clicked with no box queued.
    ClickCtrl(page, 1014);
    // The refresh after the delete starts at the first row again (the
    // scripted list still holds zed).
    Down(page);
    Down(page);
    ClickCtrl(page, 1015);
    // Expected payloads: the raw name bytes followed by one NUL, each on channel 0.
    std::vector<uint8_t> zedBytes(zed.begin(), zed.end()), kimBytes(kim.begin(), kim.end());
    zedBytes.push_back(0);
    kimBytes.push_back(0);
    ExpectWrites({{devsim::CMD_USER_DELETE, 0, zedBytes}, {devsim::CMD_USER_KICK, 0, kimBytes}});
}

TEST_F(UserPageTest, AddAndModifyRunTheUserDialogOverTheConfigurationDialog) {
#ifndef ORV_HAVE_USER_EDIT_DLG
    // When the dialog is not built in, the test is skipped.
    GTEST_SKIP() << "the user dialog is not part of this build";
#endif
    Login();
    SetList({{"admin", 0, 2}, {"dave", 1, 0}});
    CUserPage* page = Open();
    struct Case {
        int nButton;
        bool bDown;
        QString strTitle;
        int nResult;
    };
    // Add and Modify on the first row, the session's own account, are cancelled; Modify after
    // moving to dave is accepted.
    const Case cases[] = {{1012, false, QStringLiteral("添加新用户"), IDCANCEL},
                          {1013, false, QStringLiteral("修改密码"), IDCANCEL},
                          {1013, true, QStringLiteral("修改用户"), IDOK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strTitle.toStdString());
        if (c.bDown) Down(page);
        size_t reads = Count(devsim::CMD_USER_LIST);
        // The hook for dialog 134 checks the title and the parent, then ends the dialog with the
        // case's result.
        ExpectModal(134, [&](CLangDialog* dlg) {
            EXPECT_EQ(dlg->windowTitle(), c.strTitle);
            EXPECT_EQ(dlg->parentWidget(), Dialog()) << "over the configuration dialog";
            dlg->EndDialog(c.nResult);
        });
        ClickCtrl(page, c.nButton);
        // The device took the account: the list is read again.
        EXPECT_EQ(Count(devsim::CMD_USER_LIST) > reads, c.nResult == IDOK);
    }
}

TEST_F(UserPageTest, NoPasswordOfTheListIsKept) {
    Login();
    const std::vector<Account> accounts = {{"admin", 0, 2}, {"guard", 1, 1}, {"clerk", 1, 0}};
    SetList(accounts);
    CUserPage* page = Open();
    // Two moves visit every row, so each record has passed through the details.
    Down(page);
    Down(page);
    ASSERT_EQ(page->Accounts().size(), 3u);
    // Bytes 32 to 63 are the password field of each 140-byte record.
    auto noPassword = [](const CUserPage::Account& record) {
        return std::all_of(record.begin() + 32, record.begin() + 64, [](uint8_t b) { return b == 0; });
    };
    for (const auto& record : page->Accounts()) EXPECT_TRUE(noPassword(record));
    EXPECT_TRUE(noPassword(page->ShownAccount()));
    // No line edit on the page may hold any listed password.
    for (QLineEdit* edit : page->findChildren<QLineEdit*>())
        for (const Account& a : accounts) EXPECT_FALSE(edit->text().contains(QString::fromStdString(Password(a.strName))));
    auto* list = PageCtrl<QTreeWidget>(page, 214);
    // Nor may the first three columns of any row.
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        for (int c = 0; c < 3; ++c) EXPECT_FALSE(list->topLevelItem(r)->text(c).contains(QStringLiteral("pw-")));
}

}  // namespace
