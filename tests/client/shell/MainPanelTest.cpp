// The main panel against two simulators: the event lines and what each
// device event does, the view switches and the tool buttons, with probes
// in place of the viewing windows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "CClientData.h"
#include "CClientTest.h"
#include "DeviceTaskProbe.h"
#include "CDevEventBridge.h"
#include "CDevicePanel.h"
#include "CEventPanel.h"
#include "CFakeMixer.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "logs/CLogSearchDlg.h"
#include "CMainPanel.h"
#include "CRemoteConfigDlg.h"
#include "controls/CSkinButton.h"
#include "controls/CSkinTreeCtrl.h"
#include "ShellProbes.h"
#include "UiProbe.h"
#include "UserMessages.h"

using namespace clientkit;

namespace {

// Tests the main panel against two logged-in simulators. Probe objects stand in for the live,
// playback, local, search, timeline and download windows and record their calls in a shared log.
// Events are pushed from a simulator, or fed straight to the panel or the event bridge, and each
// test checks the resulting event-list line against the language text. It also checks the client
// data fields the event changed and the probe calls it caused. Other tests cover view switching,
// layout and timeline messages, the log and configuration buttons, and the legibility of disabled
// buttons. Devices sit in slots 0 and 1.
class MainPanelTest : public CClientTest {
public:
    void SetUp() override {
        CClientTest::SetUp();
        // Setup order matters. Network init comes first, and the mixer is installed before the
        // client data instance. Both devices are stored and logged in before the panel is built.
        // The probe factory is created before the panel so the panel picks up the probes.
        InitNet();
        m_mixer = CFakeMixer::Install();
        m_first = &AddSimulator();
        m_second = &AddSimulator();
        m_data = CClientData::GetInstance();
        StoreDevice(m_data, 0, *m_first);
        StoreDevice(m_data, 1, *m_second);
        ASSERT_TRUE(clientkit::LoginNow(m_data, 0, TRUE));
        ASSERT_TRUE(clientkit::LoginNow(m_data, 1, TRUE));
        m_probes = std::make_unique<shellprobe::ScopedFactory>();
        m_panel = shellprobe::MakeShownMainPanel();
        m_downloads = std::make_unique<shellprobe::DownloadProbe>(m_probes->log);
        // The download probe is registered as window 10, so the client data reaches it for device
        // download calls.
        m_data->SetWindow(10, m_downloads.get());
    }
    void TearDown() override {
        // Teardown runs in reverse: the download probe and the panel go before the factory whose
        // log they write to.
        m_downloads.reset();
        m_panel.reset();
        m_probes.reset();
        CClientTest::TearDown();
    }

    shellprobe::Log& Log() { return *m_probes->log; }
    QListWidget* Lines() { return m_panel->EventPanel()->List(); }
    CSkinTreeCtrl* Tree() { return m_panel->DevicePanel()->Tree(); }

    // Pushes an event from the simulator and waits for the panel to have
    // handled it (a new line, or the condition).
    bool Push(CSimDevice& sim, uint8_t code, uint8_t channel, const std::vector<uint8_t>& data,
              const std::function<bool()>& done = {}) {
        int before = Lines()->count();
        // A PushEvent result of zero or less means the event was not sent, and nothing is waited
        // for.
        if (sim.Sim().PushEvent(code, channel, data) <= 0) return false;
        // Without a condition, waiting ends when the list has more lines than before the push.
        return WaitFor(done ? done : [&] { return Lines()->count() > before; });
    }

    static std::vector<uint8_t> Name(const std::string& name) {
        std::vector<uint8_t> bytes(name.begin(), name.end());
        // The name is sent with its terminating NUL byte.
        bytes.push_back(0);
        return bytes;
    }

    // The language text with its conversions filled in order, by hand.
    static QString Fill(QString text, const std::vector<QString>& args) {
        // Replaces each %s or %d from left to right with the next argument. It stops when the text
        // has no conversion left, so extra arguments are dropped and extra conversions stay. For
        // example, "%s disk %d" with {"H", "1"} gives "H disk 1".
        QRegularExpression conversion(QStringLiteral("%[sd]"));
        for (const QString& arg : args) {
            QRegularExpressionMatch m = conversion.match(text);
            if (!m.hasMatch()) break;
            text.replace(m.capturedStart(), m.capturedLength(), arg);
        }
        return text;
    }

    // "<time>  [<name>]" with the time the line itself shows.
    static QString Head(const QString& line, const QString& name) {
        // Takes 19 characters from the first "20", the length of a yyyy-MM-dd hh:mm:ss timestamp,
        // then appends two spaces and the bracketed device name.
        return line.mid(line.indexOf(QLatin1String("20")), 19) + QStringLiteral("  [") + name + QStringLiteral("]");
    }

    std::shared_ptr<CFakeMixerState> m_mixer;
    CSimDevice* m_first = nullptr;
    CSimDevice* m_second = nullptr;
    CClientData* m_data = nullptr;
    std::unique_ptr<shellprobe::ScopedFactory> m_probes;
    std::unique_ptr<CMainPanel> m_panel;
    std::unique_ptr<shellprobe::DownloadProbe> m_downloads;
};

// The glyph of a button as a user can make it out: the pixels of its
// middle whose grey is at least 40 away from the face's (the grey most
// pixels of the middle have).
int GlyphArea(QWidget* button) {
    // Only the middle half of the image in each dimension is counted, which keeps out the button's
    // border.
    const QImage image = Grab(button);
    std::map<int, int> counts;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) ++counts[qGray(image.pixel(x, y))];
    int face = 0;
    int most = 0;
    for (const auto& [grey, n] : counts) {
        // The strict comparison keeps the first of equally common greys. The map iterates in
        // ascending grey order, so a tie goes to the darker grey.
        if (n <= most) continue;
        most = n;
        face = grey;
    }
    int area = 0;
    for (const auto& [grey, n] : counts) area += std::abs(grey - face) >= 40 ? n : 0;
    return area;
}

TEST_F(MainPanelTest, DisabledDeviceButtonsStayLegible) {
    CDevicePanel* devices = m_panel->DevicePanel();
    devices->Tree()->setCurrentItem(nullptr);
    devices->UpdateButtonsForSelection();
    for (int id : {1011, 1013, 1014}) {
        auto* button = Ctrl<CSkinButton>(devices, id);
        ASSERT_FALSE(button->isEnabled()) << id;
        const int disabled = GlyphArea(button);
        button->setEnabled(true);
        const int enabled = GlyphArea(button);
        button->setEnabled(false);
        // A disabled glyph must keep at least three quarters of the enabled glyph's pixels. With
        // 200 enabled pixels, 150 or more must stay.
        EXPECT_GE(disabled * 4, enabled * 3)
            << id << ": dimmed, not gone (" << disabled << " of " << enabled << " pixels)";
    }
}

TEST_F(MainPanelTest, EachEventAddsItsLineAndDoesWhatItSays) {
    struct Case {
        const char* what;
        uint8_t code;
        uint8_t channel;
        std::vector<uint8_t> data;
        UINT text;                     // 0: no line
        std::vector<QString> args;     // after the head
        std::function<void(MainPanelTest*)> check;
    } cases[] = {
        {"motion, channel from 1", 84, 2, {1}, 570, {"3"}, {}},
        {"motion ended", 84, 2, {0}, 256, {"3"}, {}},
        {"disk error: the disk as sent", 80, 1, {1}, 566, {"1"}, {}},
        {"disk back", 80, 1, {0}, 253, {"1"}, {}},
        {"disk full", 81, 0, {1}, 567, {}, {}},
        {"disk full, overwriting", 81, 0, {0}, 254, {}, {}},
        {"alarm input", 83, 0, {1}, 569, {"1"}, {}},
        {"cover ended", 85, 3, {0}, 257, {"4"}, {}},
        {"video loss", 86, 5, {1}, 572, {"6"}, {}},
        {"illegal access", 82, 0, {}, 568, {}, {}},
        {"ip conflict", 88, 0, {1}, 574, {}, {}},
        {"ip conflict resolved", 88, 0, {0}, 260, {}, {}},
        {"alarm clear", 89, 0, {}, 262, {}, [](MainPanelTest* t) { EXPECT_EQ(t->Log().Count("live.UpdateButtons"), 1u); }},
        {"upgrading", 7, 0, {1}, 267, {}, {}},
        {"upgraded", 7, 0, {0}, 268, {}, {}},
        {"time changed", 8, 0, {}, 563, {}, {}},
        {"congestion", 10, 0, {1}, 265, {}, {}},
        {"congestion over", 10, 0, {0}, 266, {}, {}},
        {"manual alarm on", 87, 0, {1}, 573, {},
         [](MainPanelTest* t) {
             // The manual alarm flag is stored on the device record, and the live view bar
             // refreshes its buttons once.
             EXPECT_EQ(t->m_data->stDevice[0].bManualAlarm, 1);
             EXPECT_EQ(t->Log().Count("live.UpdateButtons"), 1u);
         }},
        {"manual alarm off", 87, 0, {0}, 259, {}, [](MainPanelTest* t) { EXPECT_EQ(t->m_data->stDevice[0].bManualAlarm, 0); }},
        {"channel renamed", 12, 1, Name("Gate"), 996, {"2", "Gate"},
         [](MainPanelTest* t) {
             // The rename reaches the client data, the tree's second channel item and the search
             // bar's probe.
             EXPECT_STREQ(t->m_data->stDevice[0].szChannelName[1], "Gate");
             EXPECT_EQ(t->Tree()->topLevelItem(0)->child(1)->text(0), QStringLiteral("Gate"));
             EXPECT_EQ(t->Log().Count("search.SetChannelName 0 1 Gate"), 1u);
         }},
        {"channel 32 is only a line", 12, 32, Name("Far"), 996, {"33", "Far"},
         [](MainPanelTest* t) { EXPECT_EQ(t->Log().Count("search.SetChannelName"), 0u); }},
        {"device renamed, name unique", 11, 0, Name("Yard"), 995, {"Yard"},
         [](MainPanelTest* t) {
             EXPECT_STREQ(t->m_data->stDevice[0].szDevName, "Yard");
             EXPECT_EQ(t->Tree()->topLevelItem(0)->text(0), QStringLiteral("Yard"));
             EXPECT_EQ(t->Log().Count("search.SetDeviceName 0 Yard"), 1u);
             // A unique new name leaves the device logged in, unlike a rename to another device's
             // name.
             EXPECT_NE(t->m_data->stDevice[0].dwLoginHandle, 0u);
         }},
        {"a code without a text", 50, 0, {1}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log().Clear();
        QString name = CGbkCodec::ToUnicode(m_data->stDevice[0].szDevName);
        if (c.text == 0) {
            // Events come in order: after the one without a line, one with a
            // line is the only new line.
            int before = Lines()->count();
            ASSERT_GT(m_first->Sim().PushEvent(c.code, c.channel, c.data), 0);
            // An alarm clear, which always adds a line, follows the event without text. Exactly
            // one new line means the first event added none.
            ASSERT_TRUE(Push(*m_first, 89, 0, {}));
            EXPECT_EQ(Lines()->count(), before + 1);
            continue;
        }
        int before = Lines()->count();
        ASSERT_TRUE(Push(*m_first, c.code, c.channel, c.data));
        EXPECT_EQ(Lines()->count(), before + 1);
        // The newest line is item 0. Its time is read back from the line itself to build the
        // expected head.
        QString line = Lines()->item(0)->text();
        std::vector<QString> args = {Head(line, name)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(line, Fill(LangText(c.text), args));
        EXPECT_EQ(Lines()->item(0)->sizeHint().height(), CEventPanel::kRowHeight);
        if (c.check) c.check(this);
    }
}

TEST_F(MainPanelTest, ArmingAndDisarmingOnTheDevice) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "armed" : "disarmed");
        Log().Clear();
        int before = Lines()->count();
        ASSERT_GT(m_first->Sim().ArmOnDevice(on), 0);
        ASSERT_TRUE(WaitFor([&] { return Lines()->count() > before; }));
        QString line = Lines()->item(0)->text();
        EXPECT_EQ(line, Fill(LangText(on ? 263 : 264), {Head(line, "SimDVR-1")}));
        EXPECT_EQ(m_data->stDevice[0].bArmed, on ? 1 : 0);
        EXPECT_EQ(Log().Count("live.UpdateButtons"), 1u);
    }
}

TEST_F(MainPanelTest, EventsThatEndTheSessionLogTheDeviceOutHere) {
    // The download probe reports an active download on device 0, so each session-ending event must
    // stop it.
    m_downloads->m_bActive = true;
    m_downloads->m_iDevice = 0;
    const uint8_t codes[] = {1, 2, 3, 4, 5, 6, 9};
    const UINT texts[] = {558, 559, 564, 565, 560, 561, 261};
    for (size_t i = 0; i < std::size(codes); ++i) {
        SCOPED_TRACE(testing::Message() << "event " << int(codes[i]));
        // The previous event left device 0 logged out, so it is stored and logged in again, and
        // its tree item is refreshed before the next event.
        if (m_data->stDevice[0].dwLoginHandle == 0) {
            StoreDevice(m_data, 0, *m_first);
            ASSERT_TRUE(clientkit::LoginNow(m_data, 0, TRUE));
            m_panel->DevicePanel()->UpdateDevice(0);
        }
        Log().Clear();
        size_t logouts = m_first->Sim().ReceivedCmd(devsim::CMD_LOGOUT).size();
        // Waiting ends when the local login handle is cleared rather than when a line arrives.
        ASSERT_TRUE(Push(*m_first, codes[i], 0, {1}, [&] { return m_data->stDevice[0].dwLoginHandle == 0; }));
        QString line = Lines()->item(0)->text();
        EXPECT_EQ(line, Fill(LangText(texts[i]), {Head(line, "SimDVR-1")}));
        EXPECT_EQ(Log().Count("download.StopDeviceDownloads 0"), 1u);
        EXPECT_EQ(Log().Count("search.RebuildTree"), 1u);
        EXPECT_GE(Log().Count("live.UpdateButtons"), 1u) << "the view refreshed";
        EXPECT_EQ(m_data->stDevice[1].dwLoginHandle != 0, true) << "the other device stays";
        // The session is dropped locally without sending a logout command, unlike a rename that
        // clashes with another device's name.
        EXPECT_EQ(m_first->Sim().ReceivedCmd(devsim::CMD_LOGOUT).size(), logouts) << "no logout is sent";
        EXPECT_EQ(Tree()->topLevelItem(0)->child(0)->icon(0).cacheKey() ==
                      Tree()->topLevelItem(1)->child(0)->icon(0).cacheKey(),
                  false)
            << "channels show the logged-out device";
    }
}

TEST_F(MainPanelTest, ARenameToAnotherDevicesNameLogsThatDeviceOut) {
    size_t logouts = m_second->Sim().ReceivedCmd(devsim::CMD_LOGOUT).size();
    // Device 1 takes device 0's name. Device 1 is then logged out, with a logout sent to the
    // simulator, while device 0 stays logged in.
    ASSERT_GT(m_second->Sim().RenameOnDevice("SimDVR-1"), 0);
    ASSERT_TRUE(WaitFor([&] { return m_data->stDevice[1].dwLoginHandle == 0; }));
    EXPECT_STREQ(m_data->stDevice[1].szDevName, "SimDVR-1");
    EXPECT_TRUE(m_second->Sim().WaitForCmd(devsim::CMD_LOGOUT, logouts + 1, 3000)) << "the session ends on the device";
    EXPECT_NE(m_data->stDevice[0].dwLoginHandle, 0u);
    EXPECT_EQ(Log().Count("search.RebuildTree"), 1u);
    // A name longer than the field keeps 31 bytes.
    ASSERT_GT(m_first->Sim().RenameOnDevice(std::string(40, 'N')), 0);
    ASSERT_TRUE(WaitFor([&] { return m_data->stDevice[0].szDevName[0] == 'N'; }));
    EXPECT_EQ(std::string(m_data->stDevice[0].szDevName), std::string(31, 'N'));
}

TEST_F(MainPanelTest, PlaybackEndOnlyInRemotePlaybackWithItsHandle) {
    const uint32_t handle = 0x51;
    auto event = [&](uint32_t length, uint32_t login) {
        ORV_Net_DevNotify_t e{};
        e.dwEvent = NET_EVT_PLAYBACK_END;
        e.dwHandle = login;
        e.dwDataLen = length;
        // The playback handle is carried in the first four bytes of the event data.
        std::memcpy(e.szData, &handle, 4);
        return e;
    };
    // Re-arms playback slot 3 of device 0 and pane 3 of playback view 1 before each case, since
    // the ending case clears them.
    auto arm = [&] {
        m_data->stDevice[0].stPlayBack[3].hPlayBack = handle;
        m_data->stDevice[0].stPlayBack[3].byChannel = 2;
        m_data->stDevice[0].stPlayBack[3].nState = 1;
        m_data->stPane[1][3].hPlay = handle;
        m_data->stPane[1][3].iDevIndex = 0;
    };
    uint32_t login = m_data->stDevice[0].dwLoginHandle;
    struct Case {
        const char* what;
        int mode;
        uint32_t length;
        uint32_t login;
        bool ends;
    } cases[] = {
        {"live view", 0, 4, login, false},
        {"five bytes", 1, 5, login, false},
        {"a handle of no device", 1, 4, 0x7777, false},
        {"remote playback, four bytes", 1, 4, login, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_panel->SwitchView(c.mode);
        arm();
        Log().Clear();
        int lines = Lines()->count();
        m_panel->OnDevNotify(event(c.length, c.login));
        EXPECT_EQ(Lines()->count(), lines) << "no line for a playback's end";
        const PlayBackEntry& entry = m_data->stDevice[0].stPlayBack[3];
        EXPECT_EQ(entry.hPlayBack == 0, c.ends);
        EXPECT_EQ(m_data->stPane[1][3].hPlay == 0, c.ends);
        if (c.ends) {
            EXPECT_EQ(entry.nState, 3);
            EXPECT_EQ(entry.byChannel, 0);
            EXPECT_EQ(entry.byFlag, 1);
            EXPECT_EQ(Log().Count("playback.UpdateButtons"), 1u) << "UM_REFRESH_VIEW";
        }
    }
}

// A local recording the library ended on a write error: its record (play
// handle, errno, path) comes through the bridge to the live view bar, as
// far as the event's data holds it.
TEST_F(MainPanelTest, ASaveFailureReachesTheLiveViewWithItsRecord) {
    ORV_Net_SaveFailed_t failure{};
    failure.dwPlayHandle = 0x0100002A;
    failure.iSysError = ENOSPC;
    const QByteArray path = QFile::encodeName(QStringLiteral("/records/Hof_CHAN03_TIME20131217090000.H264"));
    std::memcpy(failure.szPath, path.constData(), static_cast<size_t>(path.size()));
    const uint32_t login = m_data->stDevice[1].dwLoginHandle;
    // The expected probe call is the device index 1, the play handle and the errno in decimal,
    // then the path as far as the data length covers it.
    const std::string handleAndError = " " + std::to_string(0x0100002A) + " " + std::to_string(ENOSPC) + " ";
    struct Case {
        const char* what;
        uint32_t length;
        uint32_t login;
        std::vector<std::string> calls;
    } cases[] = {
        {"the whole record", sizeof(failure), login, {"live.SaveFailed 1" + handleAndError + path.toStdString()}},
        {"handle and errno alone", 8, login, {"live.SaveFailed 1" + handleAndError}},
        {"less than handle and errno", 7, login, {}},
        {"a handle of no device", sizeof(failure), 0x7777, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ORV_Net_DevNotify_t event{};
        event.dwEvent = NET_EVT_SAVE_FAILED;
        event.dwHandle = c.login;
        event.byChannel = 2;
        event.dwDataLen = c.length;
        std::memcpy(event.szData, &failure, sizeof(failure));
        Log().Clear();
        CDevEventBridge::DevNotifyCB(&event, CDevEventBridge::Instance());
        // Events posted to the bridge are flushed here, so its call to the live view bar is in the
        // log before the check.
        QCoreApplication::sendPostedEvents(CDevEventBridge::Instance());
        EXPECT_EQ(Log().lines, c.calls);
    }
}

TEST_F(MainPanelTest, ViewSwitchesCallTheBarsInOrder) {
    struct Step {
        int mode;
        int answer;  // to text 1000, 0: no box
        std::vector<std::string> calls;
    } steps[] = {
        {1, 0, {"live.SuspendPanes", "timeline.SetCurrentRow 0", "playback.UpdateButtons"}},
        {2, 0, {"playback.CloseAllPanes", "local.UpdateButtons"}},
        {0, 0, {"local.StopAll", "live.ResumePanes", "live.UpdateButtons"}},
        {0, 0, {}},
    };
    for (const Step& s : steps) {
        Log().Clear();
        m_panel->SwitchView(s.mode);
        EXPECT_EQ(Log().lines, s.calls) << "to mode " << s.mode;
        EXPECT_EQ(m_data->nViewMode, s.mode);
        EXPECT_TRUE(m_panel->isEnabled());
    }
    // Leaving live view while a channel records asks text 1000; No stays.
    m_probes->factory->live->m_bRecording = true;
    Boxes().ExpectText(LangText(1000), IDNO);
    Log().Clear();
    m_panel->SwitchView(1);
    EXPECT_EQ(m_data->nViewMode, 0);
    EXPECT_TRUE(Log().lines.empty());
    Boxes().ExpectText(LangText(1000), IDYES);
    m_panel->SwitchView(2);
    EXPECT_EQ(m_data->nViewMode, 2);
    EXPECT_EQ(Log().lines.front(), "live.SuspendPanes");
    m_probes->factory->live->m_bRecording = false;
}

TEST_F(MainPanelTest, LayoutAndTimeLineMessages) {
    // Layout 8 lies beyond the eight handled layouts, 0 to 7, and the message returns 0.
    EXPECT_EQ(SendUserMessage(m_panel.get(), UM_SET_LAYOUT, 0, 8), 0);
    struct Layout {
        LPARAM layout;
        int rows;
    } layouts[] = {{0, 1}, {1, 4}, {2, 6}, {3, 9}, {4, 7}, {5, 10}, {6, 13}, {7, 16}};
    for (const Layout& l : layouts) {
        Log().Clear();
        EXPECT_EQ(SendUserMessage(m_panel.get(), UM_SET_LAYOUT, 0, l.layout), 1);
        EXPECT_EQ(Log().lines, std::vector<std::string>{"timeline.SetRowCount " + std::to_string(l.rows)});
    }
    Log().Clear();
    // The message is accepted in live view but changes no playback pane selection there.
    EXPECT_EQ(SendUserMessage(m_panel.get(), UM_TIMELINE_ROW_SELECTED, 0, 5), 1);
    EXPECT_EQ(m_data->iSelPane[1], 0) << "only in remote playback";
    m_panel->SwitchView(1);
    Log().Clear();
    EXPECT_EQ(SendUserMessage(m_panel.get(), UM_TIMELINE_ROW_SELECTED, 0, 5), 1);
    EXPECT_EQ(m_data->iSelPane[1], 5);
    EXPECT_EQ(Log().lines, std::vector<std::string>{"playback.RedrawGrid"});
}

TEST_F(MainPanelTest, LogAndConfigurationButtonsTakeTheSelectedLoggedInDevice) {
    auto* logButton = Ctrl<QAbstractButton>(m_panel.get(), 202);
    auto* configButton = Ctrl<QAbstractButton>(m_panel.get(), 204);
    // Nothing selected, then a logged-out device: text 716.
    Tree()->setCurrentItem(nullptr);
    Boxes().ExpectText(LangText(716), IDOK);
    Click(logButton);
    clientkit::LogoutNow(m_data, 1, TRUE, TRUE);
    Tree()->setCurrentItem(Tree()->topLevelItem(1));
    Boxes().ExpectText(LangText(716), IDOK);
    Click(configButton);
    // A channel counts as its device.
    Tree()->setCurrentItem(Tree()->topLevelItem(0)->child(2));
    int logDevice = -1, configDevice = -1;
    ExpectModal(CLogSearchDlg::IDD, [&](CLangDialog* d) {
        logDevice = static_cast<CLogSearchDlg*>(d)->m_iDevIndex;
        // The log search dialog is opened without a parent widget.
        EXPECT_EQ(d->parentWidget(), nullptr);
        d->EndDialog(IDCANCEL);
    });
    Click(logButton);
    ExpectModal(CRemoteConfigDlg::IDD, [&](CLangDialog* d) {
        configDevice = static_cast<CRemoteConfigDlg*>(d)->m_iDevIndex;
        d->EndDialog(IDCANCEL);
    });
    Click(configButton);
    EXPECT_EQ(logDevice, 0);
    EXPECT_EQ(configDevice, 0);
}

}  // namespace
