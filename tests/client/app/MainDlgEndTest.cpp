// The main window's end with the real viewing windows and sixteen live
// panes of a simulated recorder: a recorder that no longer answers its
// stream stops holds no way out up (close, signal, restart, display lost:
// no box, the failed stops logged, one wait for them all, both files
// saved), and a bar in full screen comes back under the main panel before
// anything is deleted (a pane that had the focus).
#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CClientData.h"
#include "CClientTest.h"
#include "CDeviceTask.h"
#include "CFakeMixer.h"
#include "CMainDlg.h"
#include "CMainPanel.h"
#include "CSplitScreenPanel.h"
#include "CVideoPane.h"
#include "SearchTestUtil.h"
#include "live/CLiveViewPanel.h"
#include "playback/CPlayBackPanel.h"

using namespace clientkit;

namespace {

constexpr int kPanes = 16;
// A record of ORVClient.dat and where its MAC text lies.
constexpr qsizetype kRecordBytes = 18520;
constexpr qsizetype kMacOffset = 56;

// How many of the client's log lines hold the text.
size_t CountLines(const searchtest::LogCapture& log, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : log.Lines()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

class MainDlgEndTest : public CClientTest {
public:
    void SetUp() override {
        CClientTest::SetUp();
        m_mixer = CFakeMixer::Install();
        InitMedia();
        m_sim = &AddSimulator();
        m_sim->SetCapacity(m_sim->Serial(), kPanes, m_sim->Firmware());
    }
    void TearDown() override {
        if (m_dlg && !m_dlg->IsClosed()) m_dlg->OnClose(false);
        m_dlg.reset();
        CClientTest::TearDown();
    }

    // The main window as the program starts it, the recorder logged in and
    // its sixteen channels playing.
    void StartPlaying() {
        StoreDevice(CClientData::GetInstance(), 0, *m_sim);
        m_dlg = std::make_unique<CMainDlg>();
        m_dlg->OnInitDialog();
        m_dlg->show();
        ASSERT_TRUE(CClientData::GetInstance()->Login(0, TRUE));
        m_dlg->MainPanel()->LiveViewPanel()->OnOpenAll();
        ASSERT_EQ(Playing(), kPanes);
    }

    // What the end left goes, and the next case starts afresh: the library
    // up again (this test's own reference), the recorder's record cleared.
    void Restart() {
        if (!m_dlg->IsClosed()) m_dlg->OnClose(false);
        m_dlg.reset();
        CDeviceTask::WaitAll();
        while (ORV_Net_LastErrorGet() != NET_ERR_UNINIT) ORV_Net_Cleanup();
        InitMedia();
        m_sim->Sim().ClearReceived();
    }

    // The library with the decoder and player (a live stream needs its
    // display), held by the test as well as by the main window.
    static void InitMedia() { ASSERT_TRUE(ORV_Net_Init("libORV_Decoder_SDK.so", "libORV_Player_SDK.so")); }

    // What the device was asked on its command connection from the first
    // stop of a stream to the last, other than those stops: a request that
    // waits for an answer between them would cost a whole wait of its own
    // (the library waits once for a device that left a stop unanswered,
    // and not again until it hears from it).
    std::vector<uint16_t> AskedBetweenStops() {
        std::vector<uint16_t> asked;
        bool stopping = false;
        size_t stopsLeft = m_sim->Sim().ReceivedCmd(devsim::CMD_REALPLAY_STOP).size();
        for (const devsim::ReceivedMessage& m : m_sim->Sim().Received()) {
            if (m.eRole != devsim::ConnRole::Command) continue;
            const bool stop = m.msg.Cmd() == devsim::CMD_REALPLAY_STOP;
            stopping = stopping || stop;
            if (stop) --stopsLeft;
            if (stopping && !stop && stopsLeft > 0) asked.push_back(m.msg.Cmd());
        }
        return asked;
    }

    static int Playing() {
        ORV_Net_SDKStatus_t status{};
        return ORV_Net_SDKStatusGet(&status) ? static_cast<int>(status.dwRealPlays) : -1;
    }

    // The files the end saved: the device with the MAC its login fetched.
    void ExpectSaved() {
        EXPECT_TRUE(QFile::exists(ConfigDir() + "/ORVClient.ini"));
        const QByteArray table = ReadFile(ConfigDir() + "/ORVClient.dat");
        ASSERT_EQ(table.size(), 16 * kRecordBytes);
        EXPECT_EQ(std::string(table.constData() + kMacOffset), m_sim->Mac());
    }

    std::shared_ptr<CFakeMixerState> m_mixer;
    CSimDevice* m_sim = nullptr;
    std::unique_ptr<CMainDlg> m_dlg;
};

TEST_F(MainDlgEndTest, StopsTheRecorderDoesNotAnswerHoldNoWayOutUp) {
    struct Way {
        const char* what;
        std::function<void(CMainDlg*)> end;
    } ways[] = {
        {"the close box", [](CMainDlg* dlg) { dlg->close(); }},
        {"a signal", [](CMainDlg* dlg) { dlg->OnClose(false); }},
        {"a restart", [](CMainDlg* dlg) { dlg->OnRestartTimer(); }},
        {"the display lost", [](CMainDlg* dlg) { dlg->EndWithoutDisplay(); }},
    };
    devsim::CommandScript silent;
    silent.wCmd = devsim::CMD_REALPLAY_STOP;
    silent.eMode = devsim::ReplyMode::Silent;
    m_sim->Sim().AddScript(silent);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        StartPlaying();
        QFile::remove(ConfigDir() + "/ORVClient.dat");
        searchtest::LogCapture log;
        way.end(m_dlg.get());
        EXPECT_TRUE(Boxes().Boxes().empty()) << "no box on the way out";
        EXPECT_GE(CountLines(log, "(a box not shown on the way out)"), 1u) << "the failed stops are logged";
        // The device answers none of the sixteen, and is asked nothing else
        // meanwhile that could wait: one wait for them all, the library's.
        ASSERT_TRUE(m_sim->Sim().WaitForCmd(devsim::CMD_REALPLAY_STOP, kPanes, 3000));
        EXPECT_EQ(AskedBetweenStops(), std::vector<uint16_t>{});
        ExpectSaved();
        if (!m_dlg->IsClosed()) {
            EXPECT_EQ(CClientData::GetInstance()->stDevice[0].dwLoginHandle, 0u) << "restarted logged out";
            EXPECT_EQ(Playing(), 0);
        }
        Restart();
    }
}

TEST_F(MainDlgEndTest, ABarInFullScreenComesBackBeforeItsPanesGo) {
    struct Case {
        const char* what;
        int nMode;
        bool bRestart;
    } cases[] = {
        {"live view, close", 0, false},
        {"live view, restart", 0, true},
        {"playback, close", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartPlaying();
        CMainPanel* panel = m_dlg->MainPanel();
        CViewBarPanel* bar = panel->LiveViewPanel();
        if (c.nMode == 1) {
            panel->SwitchView(1);
            bar = panel->PlayBackPanel();
        }
        // A pane clicked: the main window's focus is in the bar.
        CVideoPane* pane = bar->GetGrid()->GetPane(0);
        pane->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(m_dlg->focusWidget(), pane);
        bar->ToggleFullScreen();
        ASSERT_TRUE(bar->IsFullScreen());
        ASSERT_FALSE(m_dlg->isVisible());

        if (c.bRestart) {
            m_dlg->OnRestartTimer();
            ASSERT_NE(m_dlg->MainPanel(), nullptr);
            EXPECT_TRUE(m_dlg->isVisible());
            EXPECT_FALSE(m_dlg->MainPanel()->LiveViewPanel()->IsFullScreen());
        }
        m_dlg->OnClose(false);
        EXPECT_TRUE(m_dlg->IsClosed());
        ExpectSaved();
        Restart();
    }
}

}  // namespace
