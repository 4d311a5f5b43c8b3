// The main window's end with the real viewing windows and sixteen live
// panes of a simulated recorder: a recorder that no longer answers its
// stream stops holds no way out up (close, signal, restart, display lost:
// no box, the failed stops logged, one wait for them all, both files
// saved), a bar in full screen comes back under the main panel before
// anything is deleted (a pane that had the focus), and whatever is open
// when the end comes (a menu, a dialog, a box, a device's wait) is closed
// by the end itself, run as the program runs it (its event loop, real
// signals).
#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CAddDeviceDlg.h"
#include "CClientApp.h"
#include "CClientData.h"
#include "CClientTest.h"
#include "CDeviceLoginDlg.h"
#include "CDevicePanel.h"
#include "CDeviceTask.h"
#include "CFakeMixer.h"
#include "CMainDlg.h"
#include "CMainPanel.h"
#include "CMsgBox.h"
#include "CRemoteConfigDlg.h"
#include "CRemoteConfigPage.h"
#include "CSignalWatcher.h"
#include "CSplitScreenPanel.h"
#include "CVideoPane.h"
#include "FileSizeLimit.h"
#include "RecFileGen.h"
#include "SearchTestUtil.h"
#include "UiProbe.h"
#include "controls/CSkinTreeCtrl.h"
#include "live/CLiveViewPanel.h"
#include "local/CLocalPlayPanel.h"
#include "logs/CLogSearchDlg.h"
#include "DeviceTaskProbe.h"
#include "playback/CPlayBackPanel.h"
#include "playback/CRecDownloadDlg.h"
#include "playback/CRecSearchDlg.h"
#include "playback/CRecSearchPanel.h"
#include "playback/PlayBackOps.h"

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
        if (m_bSignalsBlocked) pthread_sigmask(SIG_UNBLOCK, &m_signals, nullptr);
    }

    // SIGINT and SIGTERM raised on this thread come to a watcher, as the
    // program's come to its watcher.
    void BlockSignals() {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        CSignalWatcher::BlockSignals();
        m_bSignalsBlocked = true;
    }

    // The program's run of the main window (its event loop, signals to the
    // application object) with something opened from that loop: the way
    // out comes once it shows, and a second SIGTERM, when asked for, while
    // the end is under way. False when the end did not close it and the
    // test had to (it stood open for half a minute).
    bool EndWhileOpen(const std::function<void()>& open, const std::function<bool()>& isOpen,
                      const std::function<void()>& end, bool bSecondSignal = false, qint64* pEndMs = nullptr) {
        CClientApp app;
        app.WatchSignals();
        int nStep = 0;
        QElapsedTimer ending;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (nStep == 0 && isOpen()) {
                nStep = 1;
                ending.start();
                end();
            } else if (nStep == 1 && bSecondSignal) {
                nStep = 2;
                raise(SIGTERM);
            }
        });
        bool bRescued = false;
        QTimer rescue;
        QObject::connect(&rescue, &QTimer::timeout, [&] {
            bRescued = true;
            if (nStep == 0) {
                ADD_FAILURE() << "what the case opens never showed";
                nStep = 1;
                end();
            }
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->done(QDialog::Rejected);
        });
        QTimer::singleShot(0, m_dlg.get(), open);
        poll.start(10);
        rescue.start(30000);
        app.RunMainWindow(*m_dlg);
        if (pEndMs != nullptr) *pEndMs = ending.isValid() ? ending.elapsed() : -1;
        return !bRescued;
    }

    // The main window as the program starts it, the recorder logged in and
    // its sixteen channels playing.
    void StartPlaying() {
        StoreDevice(CClientData::GetInstance(), 0, *m_sim);
        m_dlg = std::make_unique<CMainDlg>();
        m_dlg->OnInitDialog();
        m_dlg->show();
        ASSERT_TRUE(clientkit::LoginNow(CClientData::GetInstance(), 0, TRUE));
        CLiveViewPanel* live = m_dlg->MainPanel()->LiveViewPanel();
        live->OnOpenAll();
        ASSERT_EQ(Playing(), kPanes);
        // Each pane has its picture (its start was answered).
        ASSERT_TRUE(WaitFor([live] {
            for (int i = 0; i < kPanes; ++i)
                if (!live->GetGrid()->GetPane(i)->Notice().isEmpty()) return false;
            return true;
        }, 20000));
    }

    // What the end left goes, and the next case starts afresh: the library
    // up again (this test's own reference), the recorder's record cleared.
    void Restart() {
        if (!m_dlg->IsClosed()) m_dlg->OnClose(false);
        m_dlg.reset();
        CDeviceTask::WaitAll();
        while (ORV_Net_LastErrorGet() != NET_ERR_UNINIT) ORV_Net_Cleanup();
        // A new run of the program: its device tasks' results are taken.
        CDeviceTask::Resume();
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
    sigset_t m_signals{};
    bool m_bSignalsBlocked = false;
};

// Microseconds since 1970 of a local time.
uint64_t LocalUs(int year, int month, int day, int hour) {
    return static_cast<uint64_t>(QDateTime(QDate(year, month, day), QTime(hour, 0)).toMSecsSinceEpoch()) * 1000;
}

bool MenuOpen() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }

bool ModalOpen(UINT nIDD) {
    auto* dialog = dynamic_cast<CLangDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->GetTemplateId() == nIDD && dialog->isVisible();
}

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
        EXPECT_GE(CountLines(log, "the stop of live view"), 1u) << "the failed stops are logged";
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

// Every way out ends whatever is open when it comes, with both files saved
// and no box: the end closes menus, dialogs and boxes itself and does not
// wait for a device's answer (a logout or login of a device that has
// stopped answering), nor shows the box of a save that fails.
TEST_F(MainDlgEndTest, EveryWayOutEndsWhateverIsOpen) {
    BlockSignals();
    const QString localFile = Root() + "/local.H264";
    ASSERT_TRUE(recfilegen::Generate(QFile::encodeName(localFile).toStdString(), recfilegen::Options{}));
    auto pane = [this](int n) { return m_dlg->MainPanel()->LiveViewPanel()->GetGrid()->GetPane(n); };
    auto devices = [this] { return m_dlg->MainPanel()->DevicePanel(); };
    auto selectDevice = [&] {
        devices()->FillTree();
        devices()->Tree()->setCurrentItem(devices()->FindDeviceItem(0));
    };
    auto signal = [](int sig) { return [sig] { raise(sig); }; };
    auto closeBox = [this] { m_dlg->close(); };
    auto modal = [this](UINT nIDD, std::function<void()> run) {
        // Left open for the end to close.
        ExpectModal(nIDD, [](CLangDialog* d) {
            QPointer<CLangDialog> dialog(d);
            WaitFor([&] { return dialog.isNull() || !dialog->isVisible(); }, 60000);
        });
        return run;
    };
    devsim::CommandScript silent;
    silent.eMode = devsim::ReplyMode::Silent;
    auto silence = [&](uint16_t wCmd) {
        devsim::CommandScript script = silent;
        script.wCmd = wCmd;
        m_sim->Sim().AddScript(script);
    };
    // Whether the device was asked that at least 2 s ago (a call in flight).
    QElapsedTimer sinceAsked;
    auto asked = [&](uint16_t wCmd) {
        if (m_sim->Sim().ReceivedCmd(wCmd).empty()) return false;
        if (!sinceAsked.isValid()) sinceAsked.start();
        return sinceAsked.elapsed() >= 2000;
    };
    // The log search's own button, once its dialog shows.
    bool bSearched = false;
    auto searchOnce = [&] {
        if (!bSearched) {
            bSearched = true;
            auto* dlg = dynamic_cast<CLogSearchDlg*>(QApplication::activeModalWidget());
            if (dlg != nullptr) dlg->OnSearch();
        }
        return true;
    };

    struct Case {
        const char* what;
        std::function<std::function<void()>()> prepare;  // what to open
        std::function<bool()> isOpen;
        std::function<void()> end;
        bool bSecondSignal = false;
        bool bDiskFull = false;
        bool bTimed = false;  // the end is due within 5 s of the signal
    };
    const Case cases[] = {
        {"a pane's menu, SIGTERM",
         [&] { return [&] { QTest::mouseClick(pane(0), Qt::RightButton, {}, QPoint(20, 20)); }; }, MenuOpen,
         signal(SIGTERM)},
        {"the banner's menu, SIGINT",
         [&] {
             return [this] {
                 QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(300, 20), m_dlg->mapToGlobal(QPoint(300, 20)));
                 QApplication::sendEvent(m_dlg.get(), &event);
             };
         },
         MenuOpen, signal(SIGINT)},
        {"a pane's menu, the close box",
         [&] { return [&] { QTest::mouseClick(pane(3), Qt::RightButton, {}, QPoint(20, 20)); }; }, MenuOpen, closeBox},
        {"a pane's menu, SIGTERM twice",
         [&] { return [&] { QTest::mouseClick(pane(5), Qt::RightButton, {}, QPoint(20, 20)); }; }, MenuOpen,
         signal(SIGTERM), true},
        {"the configuration, SIGTERM",
         [&] {
             return modal(CRemoteConfigDlg::IDD, [] {
                 CRemoteConfigDlg dlg(nullptr);
                 dlg.m_iDevIndex = 0;
                 dlg.DoModal();
             });
         },
         [] { return ModalOpen(CRemoteConfigDlg::IDD); }, signal(SIGTERM)},
        {"the record search, SIGTERM",
         [&] {
             return modal(CRecSearchDlg::IDD, [this] {
                 CRecSearchDlg dlg(m_dlg->MainPanel()->RecSearchPanel());
                 SYSTEMTIME day{};
                 day.wYear = 2013;
                 day.wMonth = 12;
                 day.wDay = 17;
                 dlg.SetSearchContext(0, 0, &day);
                 dlg.DoModal();
             });
         },
         [] { return ModalOpen(CRecSearchDlg::IDD); }, signal(SIGTERM)},
        {"a message box, SIGTERM",
         [&] {
             // A real box: no responder answers it (no device selected).
             CMsgBox::SetResponder(nullptr);
             return [&] {
                 devices()->Tree()->setCurrentItem(nullptr);
                 m_dlg->MainPanel()->OnLogSearch();
             };
         },
         [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }, signal(SIGTERM)},
        {"the add dialog, the close box",
         [&] { return modal(CAddDeviceDlg::IDD, [&] { devices()->OnAdd(); }); },
         [] { return ModalOpen(CAddDeviceDlg::IDD); }, closeBox},
        {"remote playback in full screen, SIGTERM",
         [&] {
             m_sim->Sim().SetRecordings(0, {{LocalUs(2013, 12, 17, 9), LocalUs(2013, 12, 17, 10), 2}});
             return [this] {
                 CMainPanel* panel = m_dlg->MainPanel();
                 panel->SwitchView(1);
                 ORV_Net_PlayBackInfo_t info{};
                 info.StartTime = {2013, 12, 17, 0, 9, 0, 0, 0};
                 info.StopTime = {2013, 12, 17, 0, 10, 0, 0, 0};
                 StartPlayBackInPane(0, 0, 0, info, panel);
                 panel->PlayBackPanel()->ToggleFullScreen();
             };
         },
         [this] { return m_dlg->MainPanel()->PlayBackPanel()->IsFullScreen(); }, signal(SIGTERM)},
        {"local playback in full screen, SIGTERM",
         [&] {
             return [&] {
                 CMainPanel* panel = m_dlg->MainPanel();
                 panel->SwitchView(2);
                 panel->LocalPlayPanel()->PlayFile(QFile::encodeName(localFile).constData());
                 panel->LocalPlayPanel()->ToggleFullScreen();
             };
         },
         [this] { return m_dlg->MainPanel()->LocalPlayPanel()->IsFullScreen(); }, signal(SIGTERM)},
        {"a download, SIGTERM",
         [&] {
             devsim::DownloadScript slow;
             slow.generatedSize = 100 * 1024 * 1024;
             slow.chunkSize = 4096;
             slow.dwChunkGapMs = 5;
             m_sim->Sim().SetDownloadScript(slow);
             return [this] {
                 ORV_Net_RecFile_t rec{};
                 rec.ullStartTime = LocalUs(2013, 12, 17, 9);
                 rec.ullEndTime = LocalUs(2013, 12, 17, 10);
                 rec.ullFileSize = 100 * 1024 * 1024;
                 EXPECT_TRUE(CRecDownloadDlg::Ensure()->StartDownload(0, &rec));
             };
         },
         [] {
             ORV_Net_SDKStatus_t status{};
             return ORV_Net_SDKStatusGet(&status) && status.dwDownloads == 1;
         },
         signal(SIGTERM)},
        {"a logout the device does not answer, SIGTERM twice",
         [&] {
             devsim::CommandScript logout = silent;
             logout.wCmd = devsim::CMD_LOGOUT;
             m_sim->Sim().AddScript(logout);
             return [&] {
                 selectDevice();
                 devices()->OnLogin();
             };
         },
         [] { return CDeviceTask::Pending() > 0; }, signal(SIGTERM), true},
        {"a login the device does not answer, SIGTERM",
         [&] {
             StoreDevice(CClientData::GetInstance(), 1, *m_sim);
             devsim::CommandScript login = silent;
             login.wCmd = devsim::CMD_LOGIN;
             m_sim->Sim().AddScript(login);
             // The dialog waits for the login's outcome; the end closes it.
             ExpectModal(CDeviceLoginDlg::IDD, [](CLangDialog* d) {
                 QPointer<CLangDialog> dialog(d);
                 Ctrl<QLineEdit>(d, 275)->setText("admin123");
                 Click(Ctrl<QPushButton>(d, IDOK));
                 WaitFor([&] { return dialog.isNull() || !dialog->isVisible(); }, 60000);
             });
             return [&] {
                 devices()->FillTree();
                 devices()->Tree()->setCurrentItem(devices()->FindDeviceItem(1));
                 devices()->OnLogin();
             };
         },
         [] { return CDeviceTask::Pending() > 0; }, signal(SIGTERM)},
        {"a full disk, the close box",
         [&] { return [] {}; }, [] { return true; }, closeBox, false, true},
        // A device that went silent while a task asked it: the end waits
        // for no more than the one call in flight (sent 2 s before the
        // signal here), never for a second one after it.
        {"a log search the device does not answer, SIGTERM",
         [&] {
             silence(devsim::CMD_LOG_SEARCH);
             return modal(CLogSearchDlg::IDD, [&] {
                 selectDevice();
                 m_dlg->MainPanel()->OnLogSearch();
             });
         },
         [&] { return ModalOpen(CLogSearchDlg::IDD) && searchOnce() && asked(devsim::CMD_LOG_SEARCH); },
         signal(SIGTERM), false, false, true},
        {"the configuration's first read the device does not answer, SIGTERM",
         [&] {
             silence(kCmdGeneralGet);
             return modal(CRemoteConfigDlg::IDD, [] {
                 CRemoteConfigDlg dlg(nullptr);
                 dlg.m_iDevIndex = 0;
                 dlg.DoModal();
             });
         },
         [&] { return asked(kCmdGeneralGet); }, signal(SIGTERM), false, false, true},
        {"a configuration Set the device does not answer, SIGTERM",
         [&] {
             silence(0x0303);
             ExpectModal(CRemoteConfigDlg::IDD, [](CLangDialog* d) {
                 QPointer<CLangDialog> dialog(d);
                 WaitForDeviceTasks();
                 Click(Ctrl<QPushButton>(static_cast<CRemoteConfigDlg*>(d)->CurrentPage(), 382));
                 WaitFor([&] { return dialog.isNull() || !dialog->isVisible(); }, 60000);
             });
             return [] {
                 CRemoteConfigDlg dlg(nullptr);
                 dlg.m_iDevIndex = 0;
                 dlg.DoModal();
             };
         },
         [&] { return asked(0x0303); }, signal(SIGTERM), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartPlaying();
        const std::function<void()> open = c.prepare();
        searchtest::LogCapture log;
        std::unique_ptr<CFileSizeLimit> full;
        if (c.bDiskFull) full = std::make_unique<CFileSizeLimit>(4096);
        sinceAsked.invalidate();
        bSearched = false;
        qint64 endMs = -1;
        EXPECT_TRUE(EndWhileOpen(open, c.isOpen, c.end, c.bSecondSignal, &endMs)) << "the end left it open";
        if (c.bTimed) {
            EXPECT_LT(endMs, 5000) << "from the signal to the end";
        }
        full.reset();
        EXPECT_TRUE(m_dlg->IsClosed());
        EXPECT_TRUE(Boxes().Boxes().empty()) << "no box on the way out: " << Boxes().Boxes().front().strText.toStdString();
        EXPECT_EQ(CDeviceTask::Running(), 0) << "every device task joined";
        if (c.bDiskFull)
            EXPECT_GE(CountLines(log, "not written"), 1u) << "the failed save is logged";
        else
            ExpectSaved();
        CMsgBox::SetResponder([this](const MsgBoxRequest& r) { return Boxes().Answer(r); });
        Boxes().Reset();
        CClientData::ResetSaveBoxes();
        m_sim->Sim().ClearScripts();
        Restart();
    }
}

}  // namespace
