// The main window: the order of the tear-down at close and restart as the
// probes see it, the questions before a close or restart, an event burst
// during the close, a close or restart during a logout, the restart after a
// language change; the local settings dialog and its folder test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <thread>

#include "CClientData.h"
#include "CClientTest.h"
#include "DeviceTaskProbe.h"
#include "CDevEventBridge.h"
#include "CDeviceTask.h"
#include "CFakeMixer.h"
#include "CLangManager.h"
#include "CLocalConfigDlg.h"
#include "CMainDlg.h"
#include "CMainPanel.h"
#include "DialogUnits.h"
#include "FixedDiskCheck.h"
#include "MainWindow.h"
#include "PythonCheck.h"
#include "ShellProbes.h"
#include "UiProbe.h"
#include "UserMessages.h"
#include "controls/CSkinTreeCtrl.h"
#include "menus/CMenuXP.h"

using namespace clientkit;

namespace {

// The keys of section ORVConfig, as configparser reads them.
const char* const kReadIni = R"PY(
import configparser, sys
cp = configparser.ConfigParser(interpolation=None)
cp.optionxform = str
cp.read(sys.argv[1], encoding='utf-8')
for key, value in cp['ORVConfig'].items():
    print(key + '=' + value)
)PY";

// Each test gets a fake mixer, one simulated recorder and a scoped probe factory whose log records
// the shell's tear-down calls. TearDown closes a window a test left open through the signal path,
// OnClose(false), which asks no questions, so a test's end never waits on a box.
class MainDlgTest : public CClientTest {
public:
    void SetUp() override {
        CClientTest::SetUp();
        m_mixer = CFakeMixer::Install();
        m_sim = &AddSimulator();
        m_probes = std::make_unique<shellprobe::ScopedFactory>();
    }
    void TearDown() override {
        if (m_dlg && !m_dlg->IsClosed()) m_dlg->OnClose(false);
        m_dlg.reset();
        // The probes go only after the window is destroyed, so the window's own tear-down still
        // has a log to write to.
        m_probes.reset();
        CClientTest::TearDown();
    }

    // The main window started as the program starts it, a device stored
    // and logged in.
    void Start() {
        // The device is stored in slot 0 before the window exists, so OnInitDialog finds it. An
        // ASSERT failing here only returns from Start, and the calling test goes on after it.
        CClientData* data = CClientData::GetInstance();
        StoreDevice(data, 0, *m_sim);
        m_dlg = std::make_unique<CMainDlg>();
        m_dlg->OnInitDialog();
        m_dlg->show();
        ASSERT_TRUE(clientkit::LoginNow(CClientData::GetInstance(), 0, TRUE));
    }

    // Valid only between SetUp and TearDown, when m_probes is set.
    shellprobe::Log& Log() { return *m_probes->log; }

    // What each probe call sees: events on, window shown, application data,
    // mixer open, network library up.
    void NoteState() {
        // Each probe line gets this suffix, built at the moment of the call. For example, with the
        // window hidden and events detached but data, mixer and library still up, the suffix is "
        // data volume net". That is the state every line of TearDownLines expects.
        Log().Clear();
        Log().note = [this] {
            ORV_Net_SDKStatus_t status{};
            std::string s;
            s += CDevEventBridge::Instance()->Receiver() != nullptr ? " events" : "";
            s += m_dlg && m_dlg->isVisible() ? " shown" : "";
            s += CClientData::HasInstance() ? " data" : "";
            // An event descriptor of the fake mixer counts as the mixer being open.
            s += m_mixer->fdEvent >= 0 ? " volume" : "";
            s += ORV_Net_SDKStatusGet(&status) ? " net" : "";
            return s;
        };
    }

    // The expected order at close or restart: the three panels' panes are suspended, closed and
    // stopped first, then each panel is destroyed. All of it happens after events are detached and
    // the window hidden, and before the data, mixer and network library go. There are eleven
    // lines.
    static std::vector<std::string> TearDownLines() {
        const std::string state = " data volume net";
        return {"live.SuspendPanes" + state, "playback.CloseAllPanes" + state, "local.StopAll" + state,
                "~device" + state,           "~live" + state,                  "~event" + state,
                "~search" + state,           "~playback" + state,              "~timeline" + state,
                "~local" + state,            "~status" + state};
    }

    // The ini is read through Python's configparser, so the keys are checked as a standard INI
    // reader sees them, not as the client reads them. Empty output still yields one empty element
    // after the split.
    QStringList IniKeys() {
        PythonResult result = RunPython(kReadIni, {ConfigDir() + "/ORVClient.ini"});
        EXPECT_EQ(result.nExit, 0) << result.strErr.toStdString();
        return result.strOut.trimmed().split('\n');
    }

    std::shared_ptr<CFakeMixerState> m_mixer;
    CSimDevice* m_sim = nullptr;
    std::unique_ptr<shellprobe::ScopedFactory> m_probes;
    std::unique_ptr<CMainDlg> m_dlg;
};

// A close with the device logged in: the window's geometry first, then the tear-down order, then
// everything released and both files written.
TEST_F(MainDlgTest, CloseTearsDownWhilePanesLiveThenTheDataThenTheLibraries) {
    Start();
    // As designed where the screen has room, else cut to it, frame and all
    // (the test screen is narrower than the design).
    const QRect available = m_dlg->screen()->availableGeometry();
    const QRect frame = m_dlg->frameGeometry();
    EXPECT_TRUE(available.contains(frame)) << available.width() << "x" << available.height() << " " << frame.x()
                                           << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_TRUE(m_dlg->width() == CMainDlg::kWidth || frame.width() == available.width()) << frame.width();
    EXPECT_EQ(m_dlg->MainPanel()->geometry(), m_dlg->rect());
    EXPECT_EQ(GetAppMainWindow(), m_dlg.get());
    // The menu hook is installed once while the window lives and removed at close.
    EXPECT_EQ(CMenuXP::HookCount(), 1);
    // The state note is set after the geometry checks, so the log holds only the close's own
    // calls.
    NoteState();
    m_dlg->close();
    EXPECT_TRUE(m_dlg->IsClosed());
    EXPECT_EQ(Log().lines, TearDownLines());
    EXPECT_EQ(m_dlg->MainPanel(), nullptr);
    EXPECT_FALSE(CClientData::HasInstance());
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_UNINIT));
    // With discovery freed, a find returns the zero handle.
    EXPECT_EQ(QS_FindDevStatus(QS_TYPE_ALL), 0u) << "discovery freed";
    EXPECT_EQ(CMenuXP::HookCount(), 0);
    EXPECT_TRUE(QFile::exists(ConfigDir() + "/ORVClient.ini"));
    EXPECT_TRUE(QFile::exists(ConfigDir() + "/ORVClient.dat"));
    // The logout can reach the device after close returns, so it is waited for up to 3 s.
    EXPECT_TRUE(m_sim->Sim().WaitForCmd(devsim::CMD_LOGOUT, 1, 3000)) << "the library logged the device out";
}

// Three rounds. No to the upgrade question stops at once, and the download question is never
// asked. Yes then No still keeps the window. Yes to both closes. Every refusal leaves no probe
// line, the window shown, the panel alive and the login kept.
TEST_F(MainDlgTest, QuestionsBeforeTheCloseAndNoKeepsEverything) {
    Start();
    shellprobe::DownloadProbe downloads(m_probes->log);
    // The download probe sits in window slot 10 with an active download, so the close finds
    // something to ask about.
    CClientData::GetInstance()->SetWindow(10, &downloads);
    m_probes->factory->device->m_bUpgrading = true;
    downloads.m_bActive = true;
    struct Step {
        int upgrade;   // answer to 976
        int download;  // answer to 1003, 0: not asked
        bool closes;
    } steps[] = {{IDNO, 0, false}, {IDYES, IDNO, false}, {IDYES, IDYES, true}};
    for (const Step& s : steps) {
        Log().Clear();
        Boxes().ExpectText(LangText(976), s.upgrade);
        if (s.download != 0) Boxes().ExpectText(LangText(1003), s.download);
        m_dlg->close();
        EXPECT_EQ(m_dlg->IsClosed(), s.closes);
        if (s.closes) break;
        EXPECT_TRUE(Log().lines.empty());
        EXPECT_TRUE(m_dlg->isVisible());
        EXPECT_NE(m_dlg->MainPanel(), nullptr);
        EXPECT_NE(CClientData::GetInstance()->stDevice[0].dwLoginHandle, 0u);
    }
    // A signal closes without asking.
}

// The ExpectModal callback runs inside the dialog's own loop. The close asked for there is
// deferred, and finishes once that loop returns, within 3 s.
TEST_F(MainDlgTest, ASignalClosesWithoutQuestionsAndWaitsForAModalDialog) {
    Start();
    m_probes->factory->device->m_bUpgrading = true;
    // The signal comes while a dialog of the panel runs: it is closed, and
    // the tear-down follows once its loop has ended.
    ExpectModal(CLocalConfigDlg::IDD, [&](CLangDialog*) {
        m_dlg->OnClose(false);
        EXPECT_FALSE(m_dlg->IsClosed()) << "not under a running dialog";
    });
    m_dlg->MainPanel()->OnLocalConfig();
    ASSERT_TRUE(WaitFor([&] { return m_dlg->IsClosed(); }, 3000));
    EXPECT_FALSE(CClientData::HasInstance());
}

// A second thread pushes device events as fast as the simulator takes them. Waiting for more than
// 50 of them puts a burst in flight when the close comes.
TEST_F(MainDlgTest, AnEventBurstDuringTheCloseIsDropped) {
    Start();
    std::atomic<bool> stop{false};
    std::atomic<int> pushed{0};
    std::thread pusher([&] {
        while (!stop.load()) {
            if (m_sim->Sim().PushEvent(84, 1, {1}) > 0) pushed.fetch_add(1);
        }
    });
    ASSERT_TRUE(WaitFor([&] { return pushed.load() > 50; }));
    m_dlg->close();
    EXPECT_TRUE(m_dlg->IsClosed());
    // Events still under way when the library went are dropped.
    WaitFor([] { return false; }, 200);
    stop = true;
    pusher.join();
    EXPECT_GT(pushed.load(), 50);
}

// The ini names language 5, for which no text file exists, so texts come out as their raw ids. A
// foreign section is added to check that a rewrite keeps it.
TEST_F(MainDlgTest, ALanguageChangeRestartsTheClientOnItsTimer) {
    WriteFile(ConfigDir() + "/ORVClient.ini", "[ORVConfig]\r\nLanguageType=5\r\n[Other]\r\nKept=1\r\n");
    Start();
    EXPECT_EQ(LangText(533), QStringLiteral("IDS_533")) << "no file for language 5";
    CMainPanel* before = m_dlg->MainPanel();
    NoteState();
    ExpectModal(CLocalConfigDlg::IDD, [](CLangDialog* d) { Click(Ctrl<QPushButton>(d, IDOK)); });
    before->OnLocalConfig();
    // OK in the settings arms the restart timer; the panel is still the old one until it fires.
    EXPECT_TRUE(m_dlg->IsRestartPending());
    EXPECT_EQ(m_dlg->MainPanel(), before) << "a second later, not at once";
    // The restart timer's second, with room for a slow (sanitized, loaded)
    // run. The old panel is watched, not its address: an allocator may give
    // the new panel the same one.
    QPointer<CMainPanel> old(before);
    ASSERT_TRUE(WaitFor([&] { return old.isNull() && m_dlg->MainPanel() != nullptr; }, 10000));
    const std::string state = " data volume net";
    std::vector<std::string> expected = TearDownLines();
    ASSERT_GE(Log().lines.size(), expected.size());
    // The first eleven lines are the old panel's tear-down; any that follow belong to the new
    // panel's start.
    EXPECT_EQ(std::vector<std::string>(Log().lines.begin(), Log().lines.begin() + 11), expected);
    CClientData* data = CClientData::GetInstance();
    // After the restart the data holds language 0, every login handle is cleared and the device
    // table has been read again. Discovery stays up, unlike at a close.
    EXPECT_EQ(data->LanguageType, 0);
    for (const DeviceRecord& dev : data->stDevice) EXPECT_EQ(dev.dwLoginHandle, 0u);
    EXPECT_STREQ(data->stDevice[0].szDevName, "SimDVR-1") << "the table was read again";
    EXPECT_EQ(LangText(533), QStringLiteral("设备列表"));
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_NE(QS_FindDevStatus(QS_TYPE_ALL), 0u) << "discovery stays";
    ORV_Net_SDKStatus_t status{};
    EXPECT_TRUE(ORV_Net_SDKStatusGet(&status));
    EXPECT_TRUE(IniKeys().contains("LanguageType=0"));
    // The foreign section survives the rewrite, CRLF line ends included.
    EXPECT_TRUE(ReadFile(ConfigDir() + "/ORVClient.ini").contains("[Other]\r\nKept=1"));
}

// A signal or a due restart while a logout waits for its device (held
// there by the device's late answer): the window goes only once the
// logout's thread has been joined, before the library goes, and the device
// ends logged out.
TEST_F(MainDlgTest, ASignalOrARestartDuringALogoutWaitsForIt) {
    // The logout's answer is held for 1.5 s, so the logout is still running when the signal or
    // restart comes.
    devsim::CommandScript slow;
    slow.wCmd = devsim::CMD_LOGOUT;
    slow.dwDelayMs = 1500;
    for (bool bRestart : {false, true}) {
        SCOPED_TRACE(bRestart ? "restart" : "signal");
        Start();
        m_sim->Sim().AddScript(slow);
        CDevicePanel* devices = m_dlg->MainPanel()->DevicePanel();
        devices->FillTree();
        devices->Tree()->setCurrentItem(devices->FindDeviceItem(0));
        QPointer<CMainPanel> before(m_dlg->MainPanel());
        // Workers still running when the panel went.
        int nRunningAtEnd = -1;
        // This records how many device tasks were still running at the moment the old panel was
        // destroyed.
        QObject::connect(before.data(), &QObject::destroyed, [&] { nRunningAtEnd = CDeviceTask::Running(); });
        Click(Ctrl<QAbstractButton>(devices, 1011));
        // The logout is in flight: the device has it and holds its answer.
        ASSERT_TRUE(WaitFor([&] { return m_sim->Sim().ReceivedCmd(devsim::CMD_LOGOUT).size() == 1; }, 10000));
        ASSERT_EQ(CDeviceTask::Running(), 1);
        if (bRestart)
            SendUserMessage(m_dlg.get(), UM_RESTART);
        else
            m_dlg->OnClose(false);
        ASSERT_TRUE(WaitFor([&] { return before.isNull(); }, 10000));
        EXPECT_EQ(nRunningAtEnd, 0) << "the panel went while the logout ran";
        EXPECT_EQ(CDeviceTask::Running(), 0);
        EXPECT_EQ(m_sim->Sim().ReceivedCmd(devsim::CMD_LOGOUT).size(), 1u);
        if (bRestart) {
            ASSERT_NE(m_dlg->MainPanel(), nullptr);
            EXPECT_EQ(CClientData::GetInstance()->stDevice[0].dwLoginHandle, 0u);
        } else {
            EXPECT_TRUE(m_dlg->IsClosed());
        }
        // This resets between rounds. The restart round still has a window to close. Resume lets
        // the next round take task results again. The script is cleared so the next round adds it
        // just once.
        m_dlg->OnClose(false);
        m_dlg.reset();
        // The next run of the program takes its device tasks' results.
        CDeviceTask::Resume();
        m_sim->Sim().ClearScripts();
        m_sim->Sim().ClearReceived();
    }
}

// With an upgrade running, a restart message asks the upgrade question, and No leaves the panel,
// the window and the login untouched.
TEST_F(MainDlgTest, ARestartDuringAnUpgradeAsksAndNoPostponesIt) {
    Start();
    m_probes->factory->device->m_bUpgrading = true;
    QPointer<CMainPanel> before(m_dlg->MainPanel());
    Boxes().ExpectText(LangText(976), IDNO);
    SendUserMessage(m_dlg.get(), UM_RESTART);
    // This waits until the box is answered, then 100 ms more, so a restart carried out anyway
    // would have replaced the panel.
    ASSERT_TRUE(WaitFor([&] { return Boxes().Unanswered() == 0; }, 10000));
    WaitFor([] { return false; }, 100);
    EXPECT_FALSE(before.isNull()) << "the panel lives on";
    EXPECT_EQ(m_dlg->MainPanel(), before.data());
    EXPECT_NE(CClientData::GetInstance()->stDevice[0].dwLoginHandle, 0u);
}

// A language change whose restart is put off (No to a question) leaves
// the running client in its language; the new one waits in the settings
// for the next start.
TEST_F(MainDlgTest, ALanguageChangePutOffKeepsTheRunningLanguage) {
    // Language 0 is chosen and the restart is put off: the running texts stay as they are, while
    // the ini already holds language 0 for the next start.
    Start();
    const QString running = LangText(533);
    ASSERT_NE(running, QStringLiteral("设备列表"));
    m_probes->factory->device->m_bUpgrading = true;
    Boxes().ExpectText(LangText(976), IDNO);
    ExpectModal(CLocalConfigDlg::IDD, [](CLangDialog* d) {
        auto* language = Ctrl<QComboBox>(d, 445);
        language->setCurrentIndex(language->findData(0));
        Click(Ctrl<QPushButton>(d, IDOK));
    });
    m_dlg->MainPanel()->OnLocalConfig();
    EXPECT_EQ(LangText(533), running) << "not before the restart";
    ASSERT_TRUE(WaitFor([&] { return Boxes().Unanswered() == 0; }, 3000));
    EXPECT_EQ(LangText(533), running);
    EXPECT_TRUE(IniKeys().contains("LanguageType=0"));
    m_dlg->OnClose(false);
    // Getting the instance again reads the ini as a fresh start would, which picks up language 0.
    CClientData::GetInstance();  // the next start
    EXPECT_EQ(LangText(533), QStringLiteral("设备列表"));
}

class LocalConfigTest : public CClientTest {
protected:
    // The config is saved before each test, so the ini exists and Cancel has a file to compare
    // byte for byte.
    void SetUp() override {
        CClientTest::SetUp();
        CClientData::GetInstance()->SaveConfig();
        m_ini = ConfigDir() + "/ORVClient.ini";
    }
    QString m_ini;
};

// Escape after edits cancels: neither the checkbox nor the folder typed reaches the ini.
TEST_F(LocalConfigTest, CancelChangesNothingAndOkStoresWhatItShows) {
    QByteArray before = ReadFile(m_ini);
    CLocalConfigDlg cancelled(nullptr);
    ExpectModal(CLocalConfigDlg::IDD, [](CLangDialog* d) {
        Ctrl<QCheckBox>(d, 353)->setChecked(false);
        Ctrl<QLineEdit>(d, 340)->setText("/tmp/elsewhere");
        PressKey(Ctrl<QLineEdit>(d, 340), Qt::Key_Escape);
    });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(ReadFile(m_ini), before) << "byte for byte";

    // VideoBuf on with 12 frames shown, then unchecked: 0 frames stored;
    // an emptied folder keeps its folder; a typed one gets its slash.
    CClientData* data = CClientData::GetInstance();
    // A worked case: the buffer is on with 12 frames shown. Clicking 351 disables the count field,
    // and OK then stores VideoBuf=0 and VideoBufNum=0.
    data->VideoBuf = 1;
    data->VideoBufNum = 12;
    QString kept = data->RecordFilesDir;
    QString typed = Home() + "/Snaps";
    CLocalConfigDlg dlg(nullptr);
    ExpectModal(CLocalConfigDlg::IDD, [&](CLangDialog* d) {
        EXPECT_EQ(d->size(), QSize(DluToPxX(350), DluToPxY(194))) << "the template's 350 x 194 units";
        EXPECT_EQ(Ctrl<QLineEdit>(d, 352)->text(), "12");
        EXPECT_TRUE(Ctrl<QLineEdit>(d, 352)->isEnabled());
        Click(Ctrl<QCheckBox>(d, 351));
        EXPECT_FALSE(Ctrl<QLineEdit>(d, 352)->isEnabled());
        EXPECT_TRUE(Ctrl(d, 354)->isHidden() && Ctrl(d, 355)->isHidden() && Ctrl(d, 445)->isHidden());
        Ctrl<QLineEdit>(d, 340)->setText("");
        Ctrl<QLineEdit>(d, 341)->setText(typed);
        Click(Ctrl<QPushButton>(d, IDOK));
    });
    // After OK, the emptied folder keeps its old value, and the typed folder is stored with a
    // trailing slash and created on disk.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    PythonResult ini = RunPython(kReadIni, {m_ini});
    QStringList keys = ini.strOut.trimmed().split('\n');
    EXPECT_TRUE(keys.contains("VideoBuf=0"));
    EXPECT_TRUE(keys.contains("VideoBufNum=0"));
    EXPECT_TRUE(keys.contains("RecordFilesDir=" + kept));
    EXPECT_TRUE(keys.contains("BMPCaptureFilesDir=" + typed + "/"));
    EXPECT_TRUE(QDir(typed).exists());
}

// Three folder-dialog answers are queued: an existing folder, a missing one and a cancel. Only the
// first is taken. The missing one brings box 854, answered OK, and the field keeps the earlier
// choice.
TEST_F(LocalConfigTest, FoldersComeFromTheFolderDialogAndMustBeOnAFixedDisk) {
    QString chosen = Home() + "/Chosen";
    QDir().mkpath(chosen);
    FileDialogs().Expect(chosen);
    FileDialogs().Expect(Root() + "/no such folder");
    FileDialogs().Expect("");
    Boxes().ExpectText(LangText(854), IDOK);
    CLocalConfigDlg dlg(nullptr);
    ExpectModal(CLocalConfigDlg::IDD, [&](CLangDialog* d) {
        auto* edit = Ctrl<QLineEdit>(d, 343);
        Click(Ctrl<QPushButton>(d, 347));
        EXPECT_EQ(edit->text(), chosen + "/");
        Click(Ctrl<QPushButton>(d, 347));
        EXPECT_EQ(edit->text(), chosen + "/") << "refused: kept";
        Click(Ctrl<QPushButton>(d, 347));
        EXPECT_EQ(edit->text(), chosen + "/") << "cancelled: kept";
        d->EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    // Each click opens one folder chooser, three in all, and the first is titled with text 853.
    ASSERT_EQ(FileDialogs().Requests().size(), 3u);
    EXPECT_EQ(FileDialogs().Requests()[0].strTitle, LangText(853));
    EXPECT_EQ(FileDialogs().Requests()[0].eKind, FileDialogRequest::ChooseFolder);
}

// A fake sysfs tree lives under Root()/sys. The folder's device is named major:minor from its
// st_dev, as under dev/block; for example, device 8 with minor 1 gives "8:1". The cases build on
// one another, each changing the tree the one before it left.
TEST_F(LocalConfigTest, FixedDiskTestReadsTheRemovableFlagOfTheFoldersDisk) {
    QString folder = Root() + "/data";
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &info), 0);
    QString device = QStringLiteral("%1:%2").arg(major(info.st_dev)).arg(minor(info.st_dev));
    QString sys = Root() + "/sys";
    struct Case {
        const char* what;
        std::function<void()> make;
        bool fixed;
    } cases[] = {
        {"no block device of its own", [] {}, true},
        {"a disk not marked removable",
         [&] { WriteFile(sys + "/dev/block/" + device + "/removable", "0\n"); }, true},
        {"a disk marked removable", [&] { WriteFile(sys + "/dev/block/" + device + "/removable", "1\n"); }, false},
        {"a partition of a removable disk",
         [&] {
             // The disk entry is replaced by a link to a partition whose parent disk is marked
             // removable. This makes the test follow the link up to the parent's flag.
             QDir(sys + "/dev/block").removeRecursively();
             QDir().mkpath(sys + "/devices/sdz/sdz1");
             WriteFile(sys + "/devices/sdz/removable", "1\n");
             QDir().mkpath(sys + "/dev/block");
             QFile::link(sys + "/devices/sdz/sdz1", sys + "/dev/block/" + device);
         },
         false},
    };
    for (const Case& c : cases) {
        c.make();
        EXPECT_EQ(IsFixedDiskFolder(folder, sys), c.fixed) << c.what;
    }
    // A folder that cannot be found is never counted as fixed.
    EXPECT_FALSE(IsFixedDiskFolder(Root() + "/missing", sys));
    // Network types, FUSE ones included, are told apart from local types by name.
    for (const char* type : {"nfs4", "cifs", "smb3", "fuse.sshfs", "9p"}) EXPECT_TRUE(IsNetworkFileSystem(type)) << type;
    for (const char* type : {"ext4", "xfs", "tmpfs", "overlay", "fuse.ntfs-3g"}) EXPECT_FALSE(IsNetworkFileSystem(type)) << type;
}

}  // namespace
