// Login and logout of stored devices against two simulators, and the
// device look-ups of the application data.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <functional>
#include <iterator>

#include "CClientData.h"
#include "CClientTest.h"
#include "DeviceTaskProbe.h"
#include "CGbkCodec.h"
#include "CDeviceLoginDlg.h"
#include "CLangManager.h"
#include "CDeviceTask.h"
#include "CTextTable.h"
#include "CheckedFormat.h"
#include "UiProbe.h"
#include "CMessageProbe.h"
#include "UserMessages.h"

using namespace clientkit;

namespace {

// Fixture that starts the network library and stores two simulators in slots 0 and 1 of the shared
// data; each test logs them in as it needs.
class LoginTest : public CClientTest {
protected:
    void SetUp() override {
        CClientTest::SetUp();
        InitNet();
        m_first = &AddSimulator();
        m_second = &AddSimulator();
        m_data = CClientData::GetInstance();
        StoreDevice(m_data, 0, *m_first);
        StoreDevice(m_data, 1, *m_second);
    }

    // Messages of the session, heartbeats aside (they come on their own).
    size_t Received(CSimDevice& sim) {
        // Heartbeats arrive on their own timing, so only other commands count when a test checks
        // that nothing was sent.
        size_t n = 0;
        for (const auto& m : sim.Sim().Received()) n += m.msg.Cmd() != devsim::CMD_HEARTBEAT ? 1 : 0;
        return n;
    }

    CSimDevice* m_first = nullptr;
    CSimDevice* m_second = nullptr;
    CClientData* m_data = nullptr;
};

std::vector<uint8_t> NameFields(const std::vector<std::string>& names) {
    // Lays out 16 fixed 32-byte name fields. Names past the sixteenth are dropped, and a name of
    // 32 bytes or more fills its field with no terminator.
    std::vector<uint8_t> out(16 * 32, 0);
    for (size_t i = 0; i < names.size() && i < 16; ++i)
        std::memcpy(out.data() + i * 32, names[i].data(), std::min<size_t>(names[i].size(), 32));
    return out;
}

TEST_F(LoginTest, LoginTakesNameMacChannelNamesAndCapacityFromTheDevice) {
    // The scripted reply to CMD_CHAN_NAME_GET supplies four channel names; the channels after them
    // keep their defaults.
    m_second->SetName("Yard");
    m_second->SetCapacity("SN-YARD-77", 8, 0x03000102);
    std::string back = *CGbkCodec::ToGbk(QStringLiteral("后门"));
    devsim::CommandScript names;
    names.wCmd = devsim::CMD_CHAN_NAME_GET;
    // Channel 1 comes back empty: it keeps its old name; channel 3 fills its
    // field without a terminator.
    names.data = NameFields({"Gate", "", back, std::string(32, 'Z')});
    m_second->Sim().AddScript(names);
    std::strcpy(m_data->stDevice[1].szChannelName[1], "Kept");
    // The typed name must give way to the name the device reports.
    std::strcpy(m_data->stDevice[1].szDevName, "Typed name");

    ASSERT_TRUE(clientkit::LoginNow(m_data, 1, TRUE));
    const DeviceRecord& dev = m_data->stDevice[1];
    EXPECT_NE(dev.dwLoginHandle, 0u);
    EXPECT_STREQ(dev.szDevName, "Yard");
    EXPECT_EQ(std::string(dev.szMAC), m_second->Mac());
    EXPECT_STREQ(dev.szChannelName[0], "Gate");
    EXPECT_STREQ(dev.szChannelName[1], "Kept");
    EXPECT_EQ(CGbkCodec::ToUnicode(dev.szChannelName[2]), QStringLiteral("后门"));
    // A 32-byte name without a terminator is cut to 31 characters to fit the 32-byte field.
    EXPECT_EQ(std::string(dev.szChannelName[3]), std::string(31, 'Z'));
    // Default names count from one: index 4 is Channel05 and index 16 is Channel17.
    EXPECT_STREQ(dev.szChannelName[4], "Channel05");
    EXPECT_STREQ(dev.szChannelName[16], "Channel17");
    EXPECT_STREQ(dev.stCapacity.szSerial, "SN-YARD-77");
    // Copied to a local because EXPECT_EQ takes its arguments by reference, which a packed field
    // cannot bind to.
    uint32_t firmware = dev.stCapacity.dwFirmwareVersion;  // a packed field
    EXPECT_EQ(firmware, 0x03000102u);
    EXPECT_EQ(dev.stCapacity.byRes2[63 - 57], 8);
    // After a login, the password field is back to a fresh record's, so the next login needs the
    // password typed again.
    EXPECT_EQ(std::memcmp(dev.szPassword, DeviceRecord().szPassword, kNameField), 0) << "password kept after login";
    // The other device is untouched.
    EXPECT_EQ(m_data->stDevice[0].dwLoginHandle, 0u);
}

TEST_F(LoginTest, SecondLoginOfALoggedInDeviceSendsNothing) {
    ASSERT_TRUE(clientkit::LoginNow(m_data, 0, TRUE));
    uint32_t handle = m_data->stDevice[0].dwLoginHandle;
    // A second login of a logged-in slot returns FALSE, sends no command and keeps the handle.
    // Indices -1 and 16 lie outside the 16 slots.
    size_t before = Received(*m_first);
    EXPECT_FALSE(clientkit::LoginNow(m_data, 0, TRUE));
    EXPECT_EQ(Received(*m_first), before);
    EXPECT_EQ(m_data->stDevice[0].dwLoginHandle, handle);
    EXPECT_FALSE(clientkit::LoginNow(m_data, -1, TRUE));
    EXPECT_FALSE(clientkit::LoginNow(m_data, 16, TRUE));
}

TEST_F(LoginTest, LogoutEmptiesTheDevicesPanesAndTellsTheMainPanel) {
    CMessageProbe probe;
    // The probe stands in for window 1 and counts the messages posted to it.
    m_data->SetWindow(1, &probe);
    QWidget paneWindow;
    // Runs once without and once with the logout command; the local clean-up must be the same
    // either way, and only the command sent differs.
    for (bool send : {false, true}) {
        SCOPED_TRACE(send ? "with the logout command" : "without it");
        // A login takes the typed password away: type it again.
        StoreDevice(m_data, 0, *m_first);
        StoreDevice(m_data, 1, *m_second);
        ASSERT_TRUE(clientkit::LoginNow(m_data, 0, TRUE));
        ASSERT_TRUE(clientkit::LoginNow(m_data, 1, TRUE));
        m_first->Sim().ClearReceived();
        // Two panes show device 0 (live pane 3 and playback pane 5) and one shows device 1; only
        // the first two may be emptied.
        PaneRecord& live = m_data->stPane[0][3];
        live.iDevIndex = 0;
        live.iChannel = 2;
        live.hPlay = 55;
        live.byStream = 0;
        live.pPane = &paneWindow;
        PaneRecord& playback = m_data->stPane[1][5];
        playback.iDevIndex = 0;
        playback.iChannel = 1;
        playback.hPlay = 66;
        PaneRecord& otherDevice = m_data->stPane[0][4];
        otherDevice.iDevIndex = 1;
        otherDevice.iChannel = 0;
        otherDevice.hPlay = 77;
        m_data->stDevice[0].stLive[3] = {55, 2, 0, 0, 1, {}};
        size_t refreshes = probe.Count(UM_REFRESH_VIEW);

        // LogoutNow must clear the handle and the device's live entries and reset each pane
        // showing it to channel -1, handle 0, device 0 and stream 1. It must also post one
        // UM_REFRESH_VIEW.
        EXPECT_TRUE(clientkit::LogoutNow(m_data, 0, TRUE, send ? TRUE : FALSE));
        if (send) {
            EXPECT_TRUE(m_first->Sim().WaitForCmd(devsim::CMD_LOGOUT, 1, 3000));
        }
        EXPECT_EQ(m_first->Sim().ReceivedCmd(devsim::CMD_LOGOUT).size(), send ? 1u : 0u);
        EXPECT_EQ(m_data->stDevice[0].dwLoginHandle, 0u);
        EXPECT_EQ(m_data->stDevice[0].stLive[3].hRealPlay, 0u);
        EXPECT_EQ(m_data->stDevice[0].stLive[3].byChannel, 0xFF);
        for (const PaneRecord* pane : {&live, &playback}) {
            EXPECT_EQ(pane->iChannel, -1);
            EXPECT_EQ(pane->hPlay, 0u);
            EXPECT_EQ(pane->iDevIndex, 0);
            EXPECT_EQ(pane->byStream, 1);
        }
        EXPECT_EQ(otherDevice.hPlay, 77u);
        EXPECT_EQ(probe.Count(UM_REFRESH_VIEW), refreshes + 1);
        // Cleared by hand before device 1 logs out, so the next pass starts with that pane empty.
        otherDevice.Reset();
        EXPECT_TRUE(clientkit::LogoutNow(m_data, 1, TRUE, TRUE));
    }
    // A device that is not logged in: nothing to do, nothing sent.
    size_t refreshes = probe.Count(UM_REFRESH_VIEW);
    // A device that is not logged in gives TRUE without a refresh; slot 16 is out of range and
    // gives FALSE.
    EXPECT_TRUE(clientkit::LogoutNow(m_data, 0, TRUE, TRUE));
    EXPECT_EQ(probe.Count(UM_REFRESH_VIEW), refreshes);
    EXPECT_FALSE(clientkit::LogoutNow(m_data, 16, TRUE, TRUE));
    m_data->SetWindow(1, nullptr);
}

TEST_F(LoginTest, WrongPasswordShowsTheErrorTextOnce) {
    std::strcpy(m_data->stDevice[0].szPassword, "wrong");
    // Exactly one box is expected, with that language text, an error icon and the caption Client.
    Boxes().ExpectText(LangText(926), IDOK);
    EXPECT_FALSE(clientkit::LoginNow(m_data, 0, TRUE));
    ASSERT_EQ(Boxes().Boxes().size(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].uFlags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(Boxes().Boxes()[0].strCaption, QStringLiteral("Client"));
    EXPECT_EQ(m_data->stDevice[0].dwLoginHandle, 0u);
    // Without bShowError the failure is silent.
    EXPECT_FALSE(clientkit::LoginNow(m_data, 0, FALSE));
    EXPECT_EQ(Boxes().Boxes().size(), 1u);
}

TEST_F(LoginTest, ALoginWithoutAValidKeySaysWhichFileAndWhatIsWrong) {
    const QString key = ConfigDir() + "/device.key";
    const QByteArray good = QByteArray::fromStdString(kTestKey + "\n");
    struct Case {
        const char* what;
        std::function<void()> spoil;  // before the library starts
        std::function<void()> mend;   // after it started: the file as it is now
        UINT state;
    } cases[] = {
        {"no file", [&] { QFile::remove(key); }, [] {}, 2800},
        {"readable by others", [&] { chmod(QFile::encodeName(key).constData(), 0644); }, [] {}, 2801},
        {"too short", [&] { WriteFile(key, "12345\n"); }, [] {}, 2802},
        {"a folder", [&] { QFile::remove(key); QDir().mkpath(key); }, [] {}, 2803},
        {"put in place since", [&] { QFile::remove(key); },
         [&] {
             WriteFile(key, good);
             chmod(QFile::encodeName(key).constData(), 0600);
         },
         2804},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (ORV_Net_LastErrorGet() != NET_ERR_UNINIT) ORV_Net_Cleanup();
        // A folder left by the "a folder" case is removed before the good key is written again
        // with mode 0600.
        QDir(key).removeRecursively();
        WriteFile(key, good);
        chmod(QFile::encodeName(key).constData(), 0600);
        c.spoil();
        InitNet();
        // In the last case the key is missing at start and put back afterwards. The login still
        // fails with that case's state, so the key as found at start decides.
        c.mend();
        StoreDevice(m_data, 0, *m_first);
        // The box text is a heading, the state's text naming the key path, a blank line, and a
        // closing text, each taken from the language table.
        const QString expected = LangText(2807) + "\n" + LangFormat(c.state, {key}) + "\n\n" + LangText(2806);
        // A missing entry comes back as its IDS_ name; this check stops the test from passing by
        // comparing two such names.
        ASSERT_NE(LangText(2807), QStringLiteral("IDS_2807")) << "the language file is read";
        Boxes().ExpectText(expected, IDOK);
        EXPECT_FALSE(clientkit::LoginNow(m_data, 0, TRUE));
        EXPECT_TRUE(Boxes().Boxes().back().strText.contains(key)) << Boxes().Boxes().back().strText.toStdString();
        EXPECT_EQ(Boxes().Boxes().back().uFlags & MB_ICONMASK, MB_ICONERROR);
    }
    // One box per case, and none besides.
    EXPECT_EQ(Boxes().Boxes().size(), std::size(cases));
}

TEST_F(LoginTest, ALoginToAFrozenDeviceKeepsTheWindowServed) {
    devsim::CommandScript frozen;
    frozen.wCmd = devsim::CMD_LOGIN;
    // Silent makes the simulator never answer the login, so the attempt ends in the receive
    // timeout whose text the box must show.
    frozen.eMode = devsim::ReplyMode::Silent;
    m_first->Sim().AddScript(frozen);
    StoreDevice(m_data, 0, *m_first, "admin", "");
    Boxes().ExpectText(CTextTable::GetInstance()->ErrorText(NET_ERR_RECV_TIMEOUT), IDOK);
    int stall = -1;
    bool waitCursor = false;
    ExpectModal(CDeviceLoginDlg::IDD, [&](CLangDialog* d) {
        Ctrl<QLineEdit>(d, 275)->setText("admin123");
        // LongestStallMs performs the click, then measures the longest gap in which the GUI thread
        // served no timers. It measures until no device task is pending, waiting at most 30000 ms.
        stall = clientkit::LongestStallMs(
            [&] {
                Click(Ctrl<QPushButton>(d, IDOK));
                // The dialog takes no input while the device answers.
                waitCursor = d->cursor().shape() == Qt::WaitCursor;
            },
            [] { return CDeviceTask::Pending() == 0; }, 30000);
        // After the timeout the dialog stays open with its normal cursor; it is closed with
        // IDCANCEL so that DoModal returns.
        EXPECT_TRUE(d->isVisible()) << "a failed login keeps the dialog open";
        EXPECT_NE(d->cursor().shape(), Qt::WaitCursor);
        d->EndDialog(IDCANCEL);
    });
    CDeviceLoginDlg dlg(nullptr);
    dlg.m_iDevIndex = 0;
    dlg.DoModal();
    EXPECT_GE(stall, 0) << "the login's outcome came";
    // A stall under 300 ms shows that the GUI thread kept serving its timers while the login
    // waited for the device.
    EXPECT_LT(stall, 300) << "the GUI thread served its timers during the login";
    EXPECT_TRUE(waitCursor);
    EXPECT_EQ(m_data->stDevice[0].dwLoginHandle, 0u);
}

TEST_F(LoginTest, ALoginWhoseWindowWentMeanwhileEndsItsSession) {
    devsim::CommandScript slow;
    slow.wCmd = devsim::CMD_LOGIN;
    // The reply is delayed 1000 ms and the window is deleted after 100 ms, so the login completes
    // with no window left.
    slow.dwDelayMs = 1000;
    m_first->Sim().AddScript(slow);
    auto* window = new QWidget;
    QTimer::singleShot(100, [window] { delete window; });
    // LoginNow returns FALSE and leaves the slot logged out.
    EXPECT_FALSE(clientkit::LoginNow(m_data, 0, TRUE, window));
    EXPECT_EQ(m_data->stDevice[0].dwLoginHandle, 0u);
    // The worker logs the device in after the window went, then out again.
    CDeviceTask::WaitAll();
    EXPECT_EQ(CDeviceTask::Running(), 0);
    EXPECT_TRUE(m_first->Sim().WaitForCmd(devsim::CMD_LOGOUT, 1, 5000));
    EXPECT_TRUE(Boxes().Boxes().empty());
    // The slot can log in again at once.
    StoreDevice(m_data, 0, *m_first);
    QWidget shown;
    EXPECT_TRUE(clientkit::LoginNow(m_data, 0, TRUE, &shown));
    EXPECT_NE(m_data->stDevice[0].dwLoginHandle, 0u);
}

TEST_F(LoginTest, AdministratorTestUsesTheRightsOfTheLogin) {
    // Slot 1 logs in as an operator, so IsAdminUser must follow the rights of each login.
    StoreDevice(m_data, 1, *m_second, "operator", "op123");
    ASSERT_TRUE(clientkit::LoginNow(m_data, 0, TRUE));
    ASSERT_TRUE(clientkit::LoginNow(m_data, 1, TRUE));
    EXPECT_TRUE(m_data->IsAdminUser(0));
    EXPECT_FALSE(m_data->IsAdminUser(1));
    EXPECT_FALSE(m_data->IsAdminUser(2));  // not logged in
    EXPECT_FALSE(m_data->IsAdminUser(16));
}

TEST_F(LoginTest, NameUniquenessCountsOtherLoggedInDevicesOnly) {
    struct Case {
        const char* what;
        const char* names[3];
        uint32_t handles[3];
        int index;
        BOOL unique;
    } cases[] = {
        {"same name, both logged in", {"Gate", "Gate", ""}, {1, 2, 0}, 0, FALSE},
        {"the other is logged out", {"Gate", "Gate", ""}, {1, 0, 0}, 0, TRUE},
        {"names differ in case", {"Gate", "gate", ""}, {1, 2, 0}, 0, TRUE},
        {"itself logged out", {"Gate", "Gate", ""}, {0, 2, 0}, 0, FALSE},
        {"a third device matches", {"Gate", "Yard", "Gate"}, {1, 2, 3}, 0, FALSE},
        {"no other device has it", {"Gate", "Yard", "Dock"}, {1, 2, 3}, 1, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; ++i) {
            std::strcpy(m_data->stDevice[i].szDevName, c.names[i]);
            m_data->stDevice[i].dwLoginHandle = c.handles[i];
        }
        // The name is compared case-sensitively with every other slot whose handle is nonzero; the
        // slot's own handle does not matter.
        EXPECT_EQ(m_data->IsNameUnique(c.index), c.unique);
    }
    // The made-up handles are cleared so that no slot looks logged in afterwards.
    for (int i = 0; i < 3; ++i) m_data->stDevice[i].dwLoginHandle = 0;
}

TEST_F(LoginTest, LookUpsFindHandlesAndNeverMatchZero) {
    m_data->stDevice[4].dwLoginHandle = 41;
    m_data->stPane[1][6].hPlay = 61;
    m_data->stDevice[4].stPlayBack[2].hPlayBack = 61;
    // Handle 0 marks a free or logged-out entry, so every look-up rejects it.
    EXPECT_EQ(m_data->FindDeviceByLogin(41), 4);
    EXPECT_EQ(m_data->FindDeviceByLogin(42), -1);
    EXPECT_EQ(m_data->FindDeviceByLogin(0), -1) << "a logged-out slot is no match";
    // FindPlayBackPane searches the playback row stPane[1] and returns the pane index, here 6.
    EXPECT_EQ(m_data->FindPlayBackPane(61), 6);
    EXPECT_EQ(m_data->FindPlayBackPane(0), -1);
    EXPECT_EQ(m_data->FindPlayBackEntry(4, 61), &m_data->stDevice[4].stPlayBack[2]);
    EXPECT_EQ(m_data->FindPlayBackEntry(4, 0), nullptr);
    EXPECT_EQ(m_data->FindPlayBackEntry(16, 61), nullptr);
    // The values set above are cleared again.
    m_data->stDevice[4].dwLoginHandle = 0;
    m_data->stDevice[4].stPlayBack[2].hPlayBack = 0;
    m_data->stPane[1][6].hPlay = 0;
}

}  // namespace
