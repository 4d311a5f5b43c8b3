// The main window with its real panels against a recorder that has stopped
// answering (its requests left unanswered, the connections open): no
// window stands still. Live views and playbacks start without waiting for
// the device, their panes say that they connect and then why they failed;
// searches and the configuration's reads wait for the device while the
// window goes on serving its timers, and then say the failure in a box.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "CClientData.h"
#include "CClientTest.h"
#include "DeviceTaskProbe.h"
#include "CDevicePanel.h"
#include "CFakeMixer.h"
#include "CLangDialog.h"
#include "CLangManager.h"
#include "CMainDlg.h"
#include "CMainPanel.h"
#include "CRemoteConfigDlg.h"
#include "CSplitScreenPanel.h"
#include "CTextTable.h"
#include "CVideoPane.h"
#include "DeviceTaskProbe.h"
#include "CDeviceTask.h"
#include "CheckedFormat.h"
#include "UiProbe.h"
#include "controls/CSkinTreeCtrl.h"
#include "CRemoteConfigPage.h"
#include "live/CLiveViewPanel.h"
#include "logs/CLogSearchDlg.h"
#include "playback/CPlayBackPanel.h"
#include "playback/CRecSearchDlg.h"
#include "playback/CRecSearchPanel.h"
#include "playback/CTimeLinePanel.h"
#include "playback/PlayBackOps.h"

using namespace clientkit;

namespace {

constexpr int kPanes = 16;
// "Connecting…".
constexpr UINT kConnectingText = 2900;
// "The pane shows no picture yet: ...".
constexpr UINT kNoPictureText = 2901;
// The library's wait for a start's answer is 5.2 s; room for a loaded run.
constexpr int kAnswerWaitBoundMs = 20000;

class SilentDeviceTest : public CClientTest {
public:
    void SetUp() override {
        CClientTest::SetUp();
        m_mixer = CFakeMixer::Install();
        ASSERT_TRUE(ORV_Net_Init("libORV_Decoder_SDK.so", "libORV_Player_SDK.so"));
        m_sim = &AddSimulator();
        m_sim->SetCapacity(m_sim->Serial(), kPanes, m_sim->Firmware());
        m_sim->Sim().SetRecordings(0, {{LocalUs(9), LocalUs(10), 2}});
        StoreDevice(CClientData::GetInstance(), 0, *m_sim);
        m_dlg = std::make_unique<CMainDlg>();
        m_dlg->OnInitDialog();
        m_dlg->show();
        ASSERT_TRUE(clientkit::LoginNow(CClientData::GetInstance(), 0, TRUE));
        CDevicePanel* devices = Panel()->DevicePanel();
        devices->FillTree();
        devices->Tree()->setCurrentItem(devices->FindDeviceItem(0));
    }
    void TearDown() override {
        if (m_dlg && !m_dlg->IsClosed()) m_dlg->OnClose(false);
        m_dlg.reset();
        CClientTest::TearDown();
    }

    // Microseconds since 1970 of an hour of the searched day.
    static uint64_t LocalUs(int hour) {
        return static_cast<uint64_t>(QDateTime(QDate(2013, 12, 17), QTime(hour, 0)).toMSecsSinceEpoch()) * 1000;
    }
    CMainPanel* Panel() const { return m_dlg->MainPanel(); }
    CVideoPane* Pane(CViewBarPanel* bar, int n) const { return bar->GetGrid()->GetPane(n); }
    static QString ErrorText(uint32_t code) { return CTextTable::GetInstance()->ErrorText(code); }

    // The device leaves every request of the command unanswered.
    void Silence(uint16_t wCmd) {
        devsim::CommandScript silent;
        silent.wCmd = wCmd;
        silent.eMode = devsim::ReplyMode::Silent;
        m_sim->Sim().AddScript(silent);
    }

    // Remote playback of channel 0 from 9:00 to 10:00 in pane 0; its bar.
    CViewBarPanel* PlayNineOClock() {
        Panel()->SwitchView(1);
        ORV_Net_PlayBackInfo_t info{};
        info.StartTime = {2013, 12, 17, 0, 9, 0, 0, 0};
        info.StopTime = {2013, 12, 17, 0, 10, 0, 0, 0};
        EXPECT_NE(StartPlayBackInPane(0, 0, 0, info, Panel()), 0u);
        return Panel()->PlayBackPanel();
    }

    static CClientData& ViewData0() { return *CClientData::GetInstance(); }

    std::shared_ptr<CFakeMixerState> m_mixer;
    CSimDevice* m_sim = nullptr;
    std::unique_ptr<CMainDlg> m_dlg;
};

// Live views and playbacks: the start returns before the device has
// answered; the pane connects, then closes the stream and says the receive
// time-out, without a box.
TEST_F(SilentDeviceTest, StreamsStartWithoutWaitingAndThePaneSaysWhatCameOfIt) {
    struct Case {
        const char* what;
        uint16_t wCmd;
        std::function<CViewBarPanel*()> start;  // the bar whose pane 0 started
    } cases[] = {
        {"open all", devsim::CMD_REALPLAY_START,
         [this] {
             Panel()->LiveViewPanel()->OnOpenAll();
             return Panel()->LiveViewPanel();
         }},
        {"a playback", devsim::CMD_PLAYBACK_START,
         [this] { return PlayNineOClock(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Silence(c.wCmd);
        CViewBarPanel* bar = c.start();
        // Back at once, though the device has answered nothing.
        EXPECT_EQ(Pane(bar, 0)->Notice(), LangText(kConnectingText));
        EXPECT_NE(Pane(bar, 0)->CurrentHandle(), 0u);
        if (c.wCmd == devsim::CMD_REALPLAY_START) {
            for (int i = 0; i < kPanes; ++i) EXPECT_NE(Pane(bar, i)->CurrentHandle(), 0u) << i;
            EXPECT_TRUE(m_sim->Sim().WaitForCmd(c.wCmd, kPanes, 5000)) << "every start went out";
        }
        EXPECT_TRUE(WaitFor([&] { return Pane(bar, 0)->Notice() == ErrorText(NET_ERR_RECV_TIMEOUT); },
                            kAnswerWaitBoundMs))
            << Pane(bar, 0)->Notice().toStdString();
        EXPECT_EQ(Pane(bar, 0)->CurrentHandle(), 0u) << "a start that was never answered is closed";
        m_sim->Sim().ClearScripts();
    }
    EXPECT_TRUE(Boxes().Boxes().empty());
}

// A start the device refuses closes the pane, which says why; no box.
TEST_F(SilentDeviceTest, ARefusedStartSaysTheDevicesReasonInThePane) {
    devsim::CommandScript refuse;
    refuse.wCmd = devsim::CMD_REALPLAY_START;
    refuse.result = 4;
    m_sim->Sim().AddScript(refuse);
    CLiveViewPanel* live = Panel()->LiveViewPanel();
    ASSERT_TRUE(live->OpenChannel(Pane(live, 2), 0, 1));
    EXPECT_TRUE(WaitFor([&] { return Pane(live, 2)->Notice() == ErrorText(4); }, kAnswerWaitBoundMs))
        << Pane(live, 2)->Notice().toStdString();
    EXPECT_EQ(Pane(live, 2)->CurrentHandle(), 0u) << "the refused stream is closed";
    // Its stop runs on a device task.
    ASSERT_TRUE(WaitForDeviceTasks());
    ORV_Net_SDKStatus_t status{};
    ASSERT_TRUE(ORV_Net_SDKStatusGet(&status));
    EXPECT_EQ(status.dwRealPlays, 0u);
    EXPECT_TRUE(Boxes().Boxes().empty());
    // The next channel there starts afresh.
    m_sim->Sim().ClearScripts();
    ASSERT_TRUE(live->OpenChannel(Pane(live, 2), 0, 1));
    EXPECT_TRUE(WaitFor([&] { return Pane(live, 2)->Notice().isEmpty(); }, kAnswerWaitBoundMs));
    EXPECT_NE(Pane(live, 2)->CurrentHandle(), 0u);
}

// A start the device accepted whose first key frame comes 8 s later (long
// after the library's own wait for the answer): the pane keeps saying it
// waits for a picture and keeps the stream until the picture comes; a
// snapshot meanwhile says that there is no picture yet.
TEST_F(SilentDeviceTest, AnAcceptedStartWaitsForItsLateFirstPicture) {
    constexpr int kKeyFrameDelayMs = 8000;
    // Past the library's 5.2 s answer wait, before the key frame.
    constexpr int kStillWaitingAtMs = 6500;
    m_sim->Sim().SetFirstKeyFrameDelay(kKeyFrameDelayMs);
    struct Case {
        const char* what;
        uint16_t wStop;
        std::function<CViewBarPanel*()> start;  // the bar whose pane 0 started
        std::function<void()> snapshot;         // of pane 0
    } cases[] = {
        {"live view", devsim::CMD_REALPLAY_STOP,
         [this] {
             CLiveViewPanel* live = Panel()->LiveViewPanel();
             EXPECT_TRUE(live->OpenChannel(Pane(live, 0), 0, 0));
             return live;
         },
         [this] {
             ViewData0().iSelPane[0] = 0;
             Panel()->LiveViewPanel()->TakeSnapshot();
         }},
        {"playback", devsim::CMD_PLAYBACK_STOP,
         [this] { return PlayNineOClock(); },
         [this] {
             ViewData0().iSelPane[1] = 0;
             Panel()->PlayBackPanel()->TakeSnapshot();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer since;
        since.start();
        CViewBarPanel* bar = c.start();
        const uint32_t hPlay = Pane(bar, 0)->CurrentHandle();
        ASSERT_NE(hPlay, 0u);
        QTest::qWait(kStillWaitingAtMs - static_cast<int>(since.elapsed()));
        ASSERT_LT(since.elapsed(), kKeyFrameDelayMs);
        EXPECT_EQ(Pane(bar, 0)->Notice(), LangText(kConnectingText));
        EXPECT_EQ(Pane(bar, 0)->CurrentHandle(), hPlay) << "the accepted stream is kept";
        Boxes().ExpectText(LangText(kNoPictureText), IDOK);
        c.snapshot();
        ASSERT_TRUE(WaitForDeviceTasks());
        EXPECT_EQ(Boxes().Unanswered(), 0u);
        Boxes().Reset();
        EXPECT_TRUE(WaitFor([&] { return Pane(bar, 0)->Notice().isEmpty(); }, kAnswerWaitBoundMs))
            << Pane(bar, 0)->Notice().toStdString();
        EXPECT_GE(since.elapsed(), kKeyFrameDelayMs) << "no picture before the key frame";
        EXPECT_EQ(Pane(bar, 0)->CurrentHandle(), hPlay) << "the picture shows in the stream that waited for it";
        EXPECT_TRUE(m_sim->Sim().ReceivedCmd(c.wStop).empty()) << "nothing stopped the stream";
    }
}

// Searches and the configuration's reads: the window serves its timers
// while the device keeps it waiting (no stall over 0.3 s), then the box
// says the receive time-out while the dialog is still open.
TEST_F(SilentDeviceTest, SearchesAndTheConfigurationWaitWhileTheWindowServes) {
    constexpr int kStallMs = 300;
    const QString timeOut = ErrorText(NET_ERR_RECV_TIMEOUT);
    auto said = [this](const QString& text) {
        const std::vector<QString> texts = Boxes().Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    // The dialog stays open until its box has come, then the test closes it.
    auto closeWhenSaid = [this, said](UINT nIDD, const QString& text, std::function<void(CLangDialog*)> first = {}) {
        ExpectModal(nIDD, [said, text, first](CLangDialog* d) {
            if (first) first(d);
            WaitFor([&] { return said(text); }, kAnswerWaitBoundMs);
            d->EndDialog(IDCANCEL);
        });
    };
    struct Case {
        const char* what;
        uint16_t wCmd;
        QString strBox;
        std::function<void()> act;
        // The configuration builds its pages on the GUI thread before it
        // asks the device: that is not a wait for the device, and only
        // what comes after the request is counted.
        bool bFromRequest = false;
    } cases[] = {
        {"the record search", devsim::CMD_REC_SEARCH, LangFormat(2701, {timeOut}),
         [&] {
             closeWhenSaid(CRecSearchDlg::IDD, LangFormat(2701, {timeOut}));
             CRecSearchDlg dlg(static_cast<QWidget*>(Panel()->RecSearchPanel()));
             SYSTEMTIME day{};
             day.wYear = 2013;
             day.wMonth = 12;
             day.wDay = 17;
             dlg.SetSearchContext(0, 0, &day);
             dlg.DoModal();
         }},
        {"the device log search", devsim::CMD_LOG_SEARCH, timeOut,
         [&] {
             closeWhenSaid(CLogSearchDlg::IDD, timeOut,
                           [](CLangDialog* d) { Click(Ctrl<QPushButton>(d, CLogSearchDlg::IDC_SEARCH)); });
             Panel()->OnLogSearch();
         }},
        {"the configuration's opening", kCmdGeneralGet, timeOut,
         [&] {
             closeWhenSaid(CRemoteConfigDlg::IDD, timeOut);
             Panel()->OnRemoteConfig();
         },
         true},
        {"a day's segments", devsim::CMD_REC_SEGMENT_SEARCH, QString(),
         [this] {
             Panel()->SwitchView(1);
             ORV_Net_PlayBackInfo_t info{};
             info.StartTime = {2013, 12, 17, 0, 9, 0, 0, 0};
             ASSERT_NE(StartPlayBackInPane(0, 0, 0, info, Panel()), 0u);
             Panel()->TimeLinePanel()->LoadSegments(0, info.StartTime);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boxes().Reset();
        Silence(c.wCmd);
        if (!c.strBox.isEmpty()) Boxes().ExpectText(c.strBox, IDOK);
        const size_t asked = m_sim->Sim().ReceivedCmd(c.wCmd).size();
        std::function<bool()> requested;
        if (c.bFromRequest)
            requested = [this, &c, asked] { return m_sim->Sim().ReceivedCmd(c.wCmd).size() > asked; };
        const int stall = LongestStallMsAfter(
            requested, c.act, [&] { return c.strBox.isEmpty() ? CDeviceTask::Pending() == 0 : said(c.strBox); },
            kAnswerWaitBoundMs);
        EXPECT_GE(stall, 0) << "the outcome never came";
        EXPECT_LT(stall, kStallMs) << "the GUI thread stood still while the device kept it waiting";
        EXPECT_EQ(Boxes().Unanswered(), 0u);
        m_sim->Sim().ClearScripts();
        ASSERT_TRUE(WaitForDeviceTasks());
    }
}

// Every action that asks the device, against a device that leaves that
// request unanswered: the GUI thread serves its timers throughout (no
// stall over 0.3 s), and the outcome is said when it comes, where the
// window says it (the pane, a box).
TEST_F(SilentDeviceTest, NoActionHoldsTheWindowWhileTheDeviceDoesNotAnswer) {
    constexpr int kStallMs = 300;
    constexpr int kOutcomeMs = 20000;
    const QString timeOut = ErrorText(NET_ERR_RECV_TIMEOUT);
    CLiveViewPanel* live = Panel()->LiveViewPanel();
    CVideoPane* pane = Pane(live, 0);
    auto connecting = [&] {
        Silence(devsim::CMD_REALPLAY_START);
        ASSERT_TRUE(live->OpenChannel(pane, 0, 0));
        ASSERT_EQ(pane->Notice(), LangText(kConnectingText));
    };
    auto playing = [&] {
        live->OnOpenAll();
        ASSERT_TRUE(WaitFor(
            [&] {
                for (int i = 0; i < kPanes; ++i)
                    if (!Pane(live, i)->Notice().isEmpty()) return false;
                return true;
            },
            kOutcomeMs));
    };
    std::unique_ptr<CRemoteConfigDlg> config;
    auto configPage = [&](UINT nIDD) {
        config = std::make_unique<CRemoteConfigDlg>();
        config->m_iDevIndex = 0;
        config->Create();
        config->Tree()->setCurrentItem(config->PageItem(nIDD));
        ASSERT_TRUE(WaitForDeviceTasks());
    };
    auto boxSaid = [this](const QString& text) {
        return [this, text] {
            const std::vector<QString> texts = Boxes().Texts();
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        };
    };
    struct Case {
        const char* what;
        std::function<void()> prepare;  // what stands before the action
        std::function<void()> act;
        std::function<bool()> done;  // the outcome has been said
        QString strBox;              // the box that says it, if one does
    };
    const Case cases[] = {
        {"close a pane that is still connecting", connecting,
         [&] { pane->OnCommand(CVideoPane::ID_CLOSE_REALPLAY); }, [&] { return pane->CurrentHandle() == 0; }, {}},
        {"drag another channel onto a connecting pane", connecting, [&] { live->OpenChannel(pane, 0, 1); },
         [&] { return ViewData0().stPane[0][0].iChannel == 1 && pane->CurrentHandle() != 0; }, {}},
        {"switch a connecting pane to the main stream", connecting,
         [&] { pane->OnCommand(CVideoPane::ID_SWITCH_STREAM); },
         [&] { return ViewData0().stDevice[0].stLive[0].byStream == 0 && pane->CurrentHandle() != 0; }, {}},
        {"close all while sixteen panes play, the stops unanswered",
         [&] {
             playing();
             Silence(devsim::CMD_REALPLAY_STOP);
         },
         [&] { live->OnOpenAll(); }, [&] { return pane->CurrentHandle() == 0; }, {}},
        {"the configuration's Set",
         [&] {
             configPage(343);
             Silence(0x0303);
         },
         [&] { Click(Ctrl<QPushButton>(config->CurrentPage(), 382)); }, boxSaid(timeOut), timeOut},
        {"the configuration's Refresh",
         [&] {
             configPage(343);
             Silence(kCmdGeneralGet);
         },
         [&] { config->CurrentPage()->OnShown(); }, boxSaid(timeOut), timeOut},
        {"pause in remote playback",
         [&] {
             Panel()->SwitchView(1);
             ORV_Net_PlayBackInfo_t info{};
             info.StartTime = {2013, 12, 17, 0, 9, 0, 0, 0};
             info.StopTime = {2013, 12, 17, 0, 10, 0, 0, 0};
             ASSERT_NE(StartPlayBackInPane(0, 0, 0, info, Panel()), 0u);
             Silence(devsim::CMD_PLAYBACK_CONTROL);
         },
         [&] { Panel()->PlayBackPanel()->OnPlayPause(); }, boxSaid(timeOut), timeOut},
        {"the time line's day query",
         [&] {
             Panel()->SwitchView(1);
             ORV_Net_PlayBackInfo_t info{};
             info.StartTime = {2013, 12, 17, 0, 9, 0, 0, 0};
             ASSERT_NE(StartPlayBackInPane(0, 0, 0, info, Panel()), 0u);
             Silence(devsim::CMD_REC_SEGMENT_SEARCH);
         },
         [&] {
             Panel()->TimeLinePanel()->LoadSegments(0, {2013, 12, 17, 0, 9, 0, 0, 0});
             // Its second tick starts no other query meanwhile.
             Panel()->TimeLinePanel()->OnSecondTick();
         },
         [] { return CDeviceTask::Pending() == 0; }, {}},
        {"the manual alarm",
         [&] {
             playing();
             ViewData0().iSelPane[0] = 0;
             Silence(devsim::CMD_MANUAL_ALARM_SWITCH);
         },
         [&] { live->OnManualAlarm(); }, boxSaid(timeOut), timeOut},
        {"the user list",
         [&] {
             configPage(555);
             Silence(devsim::CMD_USER_LIST);
         },
         [&] { config->CurrentPage()->OnShown(); }, boxSaid(timeOut), timeOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        if (!c.strBox.isEmpty()) Boxes().ExpectText(c.strBox, IDOK);
        const int stall = LongestStallMs(c.act, c.done, kOutcomeMs);
        EXPECT_GE(stall, 0) << "the outcome never came";
        EXPECT_LT(stall, kStallMs) << "the GUI thread stood still";
        EXPECT_EQ(Boxes().Unanswered(), 0u);
        m_sim->Sim().ClearScripts();
        config.reset();
        live->CloseAll();
        Panel()->SwitchView(0);
        ASSERT_TRUE(WaitForDeviceTasks());
        Boxes().Reset();
    }
}

// A window that goes while its device still answers takes no result: the
// task's continuation is dropped, and nothing writes into what is gone.
TEST_F(SilentDeviceTest, AWindowThatGoesWhileItsDeviceAnswersTakesNoResult) {
    struct Case {
        const char* what;
        uint16_t wCmd;
        std::function<std::unique_ptr<QWidget>()> open;  // started its device work
    } cases[] = {
        {"the device log search", devsim::CMD_LOG_SEARCH,
         [this]() -> std::unique_ptr<QWidget> {
             auto dlg = std::make_unique<CLogSearchDlg>(nullptr);
             dlg->m_iDevIndex = 0;
             dlg->Create();
             dlg->OnSearch();
             return dlg;
         }},
        {"the record search", devsim::CMD_REC_SEARCH,
         [this]() -> std::unique_ptr<QWidget> {
             auto dlg = std::make_unique<CRecSearchDlg>(static_cast<QWidget*>(Panel()->RecSearchPanel()));
             SYSTEMTIME day{};
             day.wYear = 2013;
             day.wMonth = 12;
             day.wDay = 17;
             dlg->SetSearchContext(0, 0, &day);
             dlg->Create();
             return dlg;
         }},
        {"the configuration's first read", kCmdGeneralGet,
         [this]() -> std::unique_ptr<QWidget> {
             auto dlg = std::make_unique<CRemoteConfigDlg>();
             dlg->m_iDevIndex = 0;
             dlg->Create();
             return dlg;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Silence(c.wCmd);
        std::unique_ptr<QWidget> window = c.open();
        ASSERT_TRUE(m_sim->Sim().WaitForCmd(c.wCmd, 1, 5000));
        EXPECT_GT(CDeviceTask::Pending(), 0);
        window.reset();
        // The library's wait ends; its result finds no window.
        EXPECT_TRUE(WaitForDeviceTasks());
        EXPECT_TRUE(Boxes().Boxes().empty());
        m_sim->Sim().ClearScripts();
    }
}

}  // namespace
