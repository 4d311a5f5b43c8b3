// The user dialog against a simulator: what each mode sends, the password
// checks, a refused request, and the passwords wiped after the call.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "CClientData.h"
#include "CClientTest.h"
#include "DeviceTaskProbe.h"
#include "CLangManager.h"
#include "users/CUserEditDlg.h"
#include "UiProbe.h"

using namespace clientkit;

namespace {

// Each test logs in to one simulator through the shared client data, then runs CUserEditDlg
// through RunDialog. RunDialog sets the mode and the handed-in record, and ExpectModal's callback
// fills the fields, presses OK and waits for device tasks. It then keeps the last record the
// simulator received for the given command. Account reads the device's list and wipes the password
// before a record is handed to the dialog. Field and Level slice that 140-byte record (name from
// byte 0, password from 32, remark from 64, a 32-bit level at 128). The expected records are built
// by patching those offsets in a copy of the handed-in record.
class UserEditTest : public CClientTest {
protected:
    // The network layer is set up before the simulator is added; AddSimulator returns a reference,
    // and its address is kept for reading what the device received.
    void SetUp() override {
        CClientTest::SetUp();
        InitNet();
        m_sim = &AddSimulator();
        m_data = CClientData::GetInstance();
    }

    // Stores the device in slot 0 with these credentials, then logs in at once. A failed login
    // records a fatal failure and returns from this helper.
    void LogIn(const char* user, const char* password) {
        StoreDevice(m_data, 0, *m_sim, user, password);
        ASSERT_TRUE(clientkit::LoginNow(m_data, 0, TRUE));
    }

    // The account as the user page hands it over: the device's record with
    // its password wiped.
    ORV_Net_UserInfo_t Account(const char* name) {
        // Room for 32 records, zeroed so unused entries have empty names and cannot match a
        // non-empty name.
        ORV_Net_UserInfo_t list[32] = {};
        EXPECT_TRUE(ORV_Net_UserListGet(m_data->stDevice[0].dwLoginHandle, list));
        for (ORV_Net_UserInfo_t& user : list) {
            if (std::strcmp(user.szUserName, name) != 0) continue;
            std::memset(user.szPassword, 0, sizeof(user.szPassword));
            return user;
        }
        // No account of that name: the test fails and a zeroed record comes back.
        ADD_FAILURE() << "no account " << name;
        return {};
    }

    // Runs the dialog: fill types into its fields, then presses OK; returns
    // what DoModal gave and the fields' texts after the press.
    struct Run {
        // DoModal's return value, IDOK or IDCANCEL in these tests.
        int result = 0;
        // The password and confirmation fields, read after OK and the device's answer; both empty
        // means the dialog wiped them.
        QString password, confirm;
        std::vector<uint8_t> sent;  // the last user record the device received
    };
    // cmd picks which received command's payload to return. closeAfter ends a dialog that stayed
    // open with IDCANCEL, which lets DoModal return after a refused check or a refused request.
    Run RunDialog(int mode, ORV_Net_UserInfo_t* user, const std::function<void(CLangDialog*)>& fill,
                  uint16_t cmd, bool closeAfter = false) {
        Run run;
        // Mode and record are set before DoModal; the callback registered next does its work while
        // the dialog is modal.
        CUserEditDlg dlg(0, nullptr);
        dlg.SetMode(mode, user);
        ExpectModal(CUserEditDlg::IDD, [&](CLangDialog* d) {
            fill(d);
            Click(Ctrl<QPushButton>(d, IDOK));
            // The device answers on a device task; the dialog ends then.
            EXPECT_TRUE(clientkit::WaitForDeviceTasks());
            run.password = Ctrl<QLineEdit>(d, 275)->text();
            run.confirm = Ctrl<QLineEdit>(d, 1349)->text();
            if (closeAfter && d->isVisible()) d->EndDialog(IDCANCEL);
        });
        run.result = dlg.DoModal();
        // Only the last message received for the command counts; if none arrived, sent stays
        // empty, which is how the check tests show nothing went out.
        auto got = m_sim->Sim().ReceivedCmd(cmd);
        if (!got.empty()) run.sent = got.back().msg.data;
        return run;
    }

    // Sets the text directly, without key events.
    static void Type(CLangDialog* d, int id, const QString& text) { Ctrl<QLineEdit>(d, id)->setText(text); }

    CSimDevice* m_sim = nullptr;
    CClientData* m_data = nullptr;
};

std::string Field(const std::vector<uint8_t>& rec, size_t offset, size_t size) {
    // A record too short for the field gives a marker no real name equals, so the comparison fails
    // visibly instead of reading past the end.
    if (rec.size() < offset + size) return "<short>";
    // The text ends at the first NUL or after size bytes, whichever comes first.
    return std::string(reinterpret_cast<const char*>(rec.data() + offset), strnlen(reinterpret_cast<const char*>(rec.data() + offset), size));
}

uint32_t Level(const std::vector<uint8_t>& rec) {
    uint32_t v = 0;
    // memcpy avoids an unaligned read; the value is taken in host byte order, and a record under
    // 132 bytes reads as 0.
    if (rec.size() >= 132) std::memcpy(&v, rec.data() + 128, 4);
    return v;
}

TEST_F(UserEditTest, EachModeSendsItsRecordAndWipesThePasswords) {
    LogIn("admin", "admin123");

    // Mode 0: a new operator.
    Run add = RunDialog(0, nullptr, [](CLangDialog* d) {
        EXPECT_EQ(d->windowTitle(), LangText(913));
        // The fields map onto the record: 203 to the name, 1343's item data to the level, 1344 to
        // the remark and 275 to the password; 1349 must repeat the password.
        Type(d, 203, "guard");
        auto* level = Ctrl<QComboBox>(d, 1343);
        // The level is picked by item data rather than by position, so the combo's item order does
        // not matter.
        level->setCurrentIndex(level->findData(1));
        Type(d, 1344, "night shift");
        Type(d, 275, "watch1");
        Type(d, 1349, "watch1");
    }, devsim::CMD_USER_ADD);
    EXPECT_EQ(add.result, IDOK);
    // 140 bytes, the size of one user record.
    ASSERT_EQ(add.sent.size(), 140u);
    EXPECT_EQ(Field(add.sent, 0, 32), "guard");
    EXPECT_EQ(Field(add.sent, 32, 32), "watch1");
    EXPECT_EQ(Field(add.sent, 64, 64), "night shift");
    EXPECT_EQ(Level(add.sent), 1u);
    // After a successful add, both password fields are wiped.
    EXPECT_TRUE(add.password.isEmpty() && add.confirm.isEmpty());

    // Mode 1: the level, remark and password change; the rest goes back.
    ORV_Net_UserInfo_t guard = Account("guard");
    Run modify = RunDialog(1, &guard, [](CLangDialog* d) {
        EXPECT_EQ(d->windowTitle(), LangText(914));
        // In modify mode the name cannot be edited.
        EXPECT_FALSE(Ctrl<QLineEdit>(d, 203)->isEnabled());
        EXPECT_EQ(Ctrl<QLineEdit>(d, 1344)->text(), "night shift");
        auto* level = Ctrl<QComboBox>(d, 1343);
        EXPECT_EQ(level->currentData().toInt(), 1);
        level->setCurrentIndex(level->findData(0));
        Type(d, 1344, "day shift");
        Type(d, 275, "watch2");
        Type(d, 1349, "watch2");
    }, devsim::CMD_USER_MODIFY);
    EXPECT_EQ(modify.result, IDOK);
    // The expected payload starts from the handed-in record, whose password is already zero. The
    // remark field is cleared to 64 zeros and refilled, the new password goes into the zeroed
    // password field, and the four level bytes become 0. Bytes 132 to 139 go back unchanged.
    std::vector<uint8_t> expected(reinterpret_cast<uint8_t*>(&guard), reinterpret_cast<uint8_t*>(&guard) + 140);
    std::memset(expected.data() + 64, 0, 64);
    std::memcpy(expected.data() + 64, "day shift", 9);
    std::memcpy(expected.data() + 32, "watch2", 6);
    std::memset(expected.data() + 128, 0, 4);
    EXPECT_EQ(modify.sent, expected);

    // Mode 2: nothing but the password differs from the record handed in.
    ORV_Net_UserInfo_t before = Account("guard");
    Run password = RunDialog(2, &before, [](CLangDialog* d) {
        EXPECT_EQ(d->windowTitle(), LangText(915));
        // Name, level and remark are all greyed in password mode.
        for (int id : {203, 1343, 1344}) EXPECT_FALSE(Ctrl(d, id)->isEnabled()) << id;
        Type(d, 275, "watch3");
        Type(d, 1349, "watch3");
    }, devsim::CMD_USER_MODIFY);
    EXPECT_EQ(password.result, IDOK);
    // This record was read after the modify, so it already holds the new remark and level 0; only
    // the six password bytes change.
    expected.assign(reinterpret_cast<uint8_t*>(&before), reinterpret_cast<uint8_t*>(&before) + 140);
    std::memcpy(expected.data() + 32, "watch3", 6);
    EXPECT_EQ(password.sent, expected);
    EXPECT_TRUE(password.password.isEmpty() && password.confirm.isEmpty());
    bool found = false;
    // The simulator's stored account shows all three dialogs took effect: the last password, plus
    // the remark and level from the modify.
    for (const devsim::Account& a : m_sim->Sim().Accounts()) {
        if (a.strName != "guard") continue;
        found = true;
        EXPECT_EQ(a.strPassword, "watch3");
        EXPECT_EQ(a.strRemark, "day shift");
        EXPECT_EQ(a.dwLevel, 0u);
    }
    EXPECT_TRUE(found);
}

TEST_F(UserEditTest, PasswordChecksSendNothingAndARefusalKeepsTheDialogOpen) {
    LogIn("admin", "admin123");
    struct Case {
        const char* what;
        const char* password;
        const char* confirm;
        // Language text id of the box the check must raise.
        UINT text;
    } cases[] = {
        {"both fields are needed", "abc", "", 208},
        {"the fields must agree", "abc", "abd", 916},
    };
    // Each case has its box queued before the run; closeAfter is set because a refused check
    // leaves the dialog open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boxes().ExpectText(LangText(c.text), IDOK);
        Run run = RunDialog(0, nullptr, [&](CLangDialog* d) {
            Type(d, 203, "someone");
            Type(d, 275, c.password);
            Type(d, 1349, c.confirm);
        }, devsim::CMD_USER_ADD, true);
        // IDCANCEL comes from the callback's EndDialog, which shows the dialog was still open
        // after OK.
        EXPECT_EQ(run.result, IDCANCEL);
        // Nothing reached the simulator.
        EXPECT_TRUE(run.sent.empty());
        EXPECT_EQ(run.password, c.password) << "a refused check keeps what was typed";
    }

    // The device refuses an account it has already: the error box, the
    // dialog stays open, the passwords are gone.
    Boxes().Expect(IDOK);
    // The box queued just above takes any text; its icon is checked at the end.
    Run twice = RunDialog(0, nullptr, [](CLangDialog* d) {
        Type(d, 203, "operator");
        Type(d, 275, "x1");
        Type(d, 1349, "x1");
        EXPECT_TRUE(d->isVisible());
    }, devsim::CMD_USER_ADD, true);
    EXPECT_EQ(twice.result, IDCANCEL);
    // The request did reach the device; the refusal came back from it.
    EXPECT_FALSE(twice.sent.empty());
    EXPECT_TRUE(twice.password.isEmpty() && twice.confirm.isEmpty());
    // Three boxes in all: one per password check, then the device's refusal. MB_ICONMASK keeps
    // only the icon bits, which must be the error icon.
    ASSERT_EQ(Boxes().Boxes().size(), 3u);
    EXPECT_EQ(Boxes().Boxes().back().uFlags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

}  // namespace
