// The live view inside the real main panel, against a simulated recorder:
// a channel dragged from the device tree onto a pane plays there, a double
// click opens one in the selected pane, leaving and re-entering live view
// stops and restarts the streams, the main panel's end stops them all, and
// recordings the library ends on a write error are said through its event.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "CDevicePanel.h"
#include "CEventPanel.h"
#include "CFakeMixer.h"
#include "CLangManager.h"
#include "DeviceTaskProbe.h"
#include "controls/CSkinButton.h"
#include "CheckedFormat.h"
#include "FileSizeLimit.h"
#include "live/CLiveViewPanel.h"
#include "CMainPanel.h"
#include "controls/CSkinTreeCtrl.h"
#include "LiveViewFixture.h"
#include "SmallDisk.h"
#include "UiProbe.h"

using namespace clientkit;
using namespace viewtest;

namespace {

class ShellLiveTest : public CLiveViewTest {
protected:
    void SetUp() override {
        CLiveViewTest::SetUp();
        m_mixer = CFakeMixer::Install();
        m_sim = &AddLoggedIn(0, 4, &m_journal);
        m_panel = std::make_unique<CMainPanel>(nullptr);
        m_panel->resize(1024, 768);
        m_panel->move(0, 0);
        m_panel->Create();
        m_panel->show();
        ASSERT_TRUE(WaitFor([this] { return m_panel->isVisible(); }));
        m_bar = m_panel->LiveViewPanel();
    }
    void TearDown() override {
        m_bar = nullptr;  // the main panel's
        m_panel.reset();
        CLiveViewTest::TearDown();
    }

    CSkinTreeCtrl* Tree() const { return m_panel->DevicePanel()->Tree(); }
    QTreeWidgetItem* ChannelItem(int channel) const { return Tree()->topLevelItem(0)->child(channel); }

    // Presses on the channel's item, moves past the drag distance and lets
    // go over the pane, as a hand would.
    void DragChannel(int channel, QWidget* pane) {
        QWidget* viewport = Tree()->viewport();
        const QPoint from = viewport->mapToGlobal(Tree()->visualItemRect(ChannelItem(channel)).center());
        const QPoint to = pane->mapToGlobal(pane->rect().center());
        Send(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Send(viewport, QEvent::MouseMove, from + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
        CDevicePanel* devices = m_panel->DevicePanel();
        Send(devices, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Send(devices, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    static void Send(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button,
                     Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }

    std::shared_ptr<CFakeMixerState> m_mixer;
    std::unique_ptr<CMainPanel> m_panel;
    CSimDevice* m_sim = nullptr;
};

TEST_F(ShellLiveTest, TreeDropsAndDoubleClicksPlayInThePanesUntilTheViewIsLeft) {
    DragChannel(2, Pane(5));
    ASSERT_TRUE(m_journal.WaitFor("live-start", 1));
    ASSERT_EQ(m_journal.Count("live-start"), 1u);
    EXPECT_NE(m_journal.Of("live-start")[0].find(" ch=2 "), std::string::npos);
    EXPECT_TRUE(ShowsColour(5, kSubColour[2])) << Centre(5).name().toStdString();
    EXPECT_EQ(Record(5).iChannel, 2);
    EXPECT_EQ(m_data->iSelPane[0], 5);

    // A drop beside the grid opens nothing.
    m_journal.Clear();
    DragChannel(1, m_panel->EventPanel());
    EXPECT_EQ(m_journal.Count("live-start"), 0u);

    // A double click opens the channel in the selected pane, in place of
    // what played there.
    emit Tree()->itemDoubleClicked(ChannelItem(0), 0);
    ASSERT_TRUE(m_journal.WaitFor("live-start", 1));
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("live-stop"), 1u);
    ASSERT_EQ(m_journal.Count("live-start"), 1u);
    EXPECT_NE(m_journal.Of("live-start")[0].find(" ch=0 "), std::string::npos);
    EXPECT_TRUE(ShowsColour(5, kSubColour[0])) << Centre(5).name().toStdString();

    // Remote playback and back: the stream stops and plays again.
    m_journal.Clear();
    m_panel->SwitchView(1);
    EXPECT_FALSE(m_bar->isVisible());
    // The stop runs on a device task.
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("live-stop"), 1u);
    m_panel->SwitchView(0);
    ASSERT_TRUE(m_journal.WaitFor("live-start", 1));
    ASSERT_EQ(m_journal.Count("live-start"), 1u);
    EXPECT_NE(m_journal.Of("live-start")[0].find(" ch=0 "), std::string::npos);
    EXPECT_TRUE(ShowsColour(5, kSubColour[0])) << Centre(5).name().toStdString();

    // The main panel's end stops every stream before the panes go.
    m_journal.Clear();
    m_bar = nullptr;
    m_panel.reset();
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("live-stop"), 1u);
    EXPECT_EQ(Status().dwRealPlays, 0u);
}

// Local recordings that the library ends on a write error (a file size
// limit, as on a full disk): the library's own event turns each pane's
// recording off at once, in the buttons and the tree; one box names the
// files and the system's reason, each once, those that ended together in
// it; further failures on that disk moments later add no box. An event
// matches the recording by the file it names: a late one about a file no
// pane records any more (its recording stopped) is logged, and the pane's
// new recording on the same stream goes on. Stops that succeed show nothing.
TEST_F(ShellLiveTest, RecordingsEndedByAWriteErrorAreSaidOnceAndEventsGoToTheFileTheyName) {
    for (int p = 0; p < 4; ++p) ASSERT_TRUE(m_bar->OpenChannel(Pane(p), 0, p));
    if (!RecordingBuilt(Entry(0, 0).hRealPlay))
        GTEST_SKIP() << "the network library's local recording is not built yet";
    m_data->iSelPane[0] = 0;
    m_bar->UpdateButtons();
    const QString folder = m_data->RecordFilesDir;
    const auto recordings = [&] {
        std::vector<QString> paths;
        for (int p = 0; p < 4; ++p) {
            const QStringList names = QDir(folder).entryList(
                {QStringLiteral("*_CHAN%1_*").arg(p + 1, 2, 10, QLatin1Char('0'))}, QDir::Files, QDir::Time);
            paths.push_back(names.isEmpty() ? QString() : folder + names[0]);
        }
        return paths;
    };
    const auto said = [&](const QString& path) {
        return LangFormat(2700, {path, QString::fromLocal8Bit(std::strerror(EFBIG))});
    };
    const auto icon = [&](int channel) { return ChannelItem(channel)->icon(0).cacheKey(); };
    const qint64 idleIcon = icon(0);

    std::vector<QString> paths;
    {
        CFileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.Ok());
        for (int p = 0; p < 4; ++p) Boxes().Expect(IDOK);
        Click(Ctrl<CSkinButton>(m_bar, CLiveViewPanel::IDC_RECORD_ALL));
        paths = recordings();
        for (int p = 0; p < 4; ++p) {
            ASSERT_EQ(Entry(0, p).bRecording, 1) << p;
            ASSERT_FALSE(paths[p].isEmpty()) << p;
        }
        EXPECT_NE(icon(0), idleIcon);
        ASSERT_TRUE(WaitFor([&] {
            for (int p = 0; p < 4; ++p)
                if (Entry(0, p).bRecording != 0) return false;
            return true;
        }, 120000)) << "the library's events never turned the recordings off";
        EXPECT_EQ(Ctrl<CSkinButton>(m_bar, CLiveViewPanel::IDC_RECORD)->toolTip(), LangText(584));
        for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(icon(channel), idleIcon) << channel;
        const auto told = [&] {
            QStringList parts;
            for (const QString& text : Boxes().Texts()) parts += text.split(QStringLiteral("\n\n"));
            return parts;
        };
        ASSERT_TRUE(WaitFor([&] { return !told().isEmpty(); }, 10000));
        QTest::qWait(500);
        const QStringList parts = told();
        EXPECT_EQ(Boxes().Boxes().size(), 1u) << parts.join('|').toStdString();
        for (int p = 0; p < 4; ++p) EXPECT_LE(parts.count(said(paths[p])), 1) << p;
        for (const QString& part : parts)
            EXPECT_TRUE(
                std::any_of(paths.begin(), paths.end(), [&](const QString& path) { return part == said(path); }))
                << part.toStdString();
        Boxes().Reset();
    }

    // Recording again, stopped by the user: the stops show nothing. Pane 2
    // then records a new file on the same stream; late events about the
    // files no pane records any more change nothing and show nothing.
    std::vector<uint64_t> keys;
    for (int p = 0; p < 4; ++p) keys.push_back(KeyFramesSent(*m_sim, p));
    Click(Ctrl<CSkinButton>(m_bar, CLiveViewPanel::IDC_RECORD_ALL));
    for (int p = 0; p < 4; ++p) ASSERT_EQ(Entry(0, p).bRecording, 1) << p;
    paths = recordings();
    for (int p = 0; p < 4; ++p) ASSERT_TRUE(KeyFrameRecorded(*m_sim, p, keys[static_cast<size_t>(p)])) << p;
    Click(Ctrl<CSkinButton>(m_bar, CLiveViewPanel::IDC_RECORD_ALL));
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Entry(0, p).bRecording, 0) << p;
    EXPECT_TRUE(Boxes().Boxes().empty());
    const uint64_t key2 = KeyFramesSent(*m_sim, 2);
    ASSERT_TRUE(m_bar->SetPaneRecording(2, TRUE));
    ASSERT_NE(Entry(0, 2).strRecordFile, paths[2]);

    const uint32_t login = m_data->stDevice[0].dwLoginHandle;
    const auto failed = [&](int p) {
        ORV_Net_SaveFailed_t failure{};
        failure.dwPlayHandle = Entry(0, p).hRealPlay;
        failure.iSysError = EFBIG;
        const QByteArray path = QFile::encodeName(paths[p]);
        std::memcpy(failure.szPath, path.constData(), static_cast<size_t>(path.size()));
        ORV_Net_DevNotify_t event{};
        event.dwEvent = NET_EVT_SAVE_FAILED;
        event.dwHandle = login;
        event.byChannel = static_cast<uint8_t>(p);
        event.dwDataLen = sizeof(failure);
        std::memcpy(event.szData, &failure, sizeof(failure));
        return event;
    };
    m_panel->OnDevNotify(failed(2));
    m_panel->OnDevNotify(failed(3));
    QTest::qWait(500);
    EXPECT_TRUE(Boxes().Boxes().empty());
    EXPECT_EQ(Entry(0, 2).bRecording, 1) << "the new recording goes on";
    for (int p : {0, 1, 3}) EXPECT_EQ(Entry(0, p).bRecording, 0) << p;
    ASSERT_TRUE(KeyFrameRecorded(*m_sim, 2, key2));
    EXPECT_TRUE(m_bar->SetPaneRecording(2, FALSE));
    QTest::qWait(500);
    EXPECT_TRUE(Boxes().Boxes().empty());
}

// A full disk (a small file system of its own, where the test may mount
// one: inside scripts/netns, filled up): a snapshot says which file and the
// system's reason and leaves none; recording clicks leave no empty file,
// and after the first box further failures on that disk add none.
TEST_F(ShellLiveTest, AFullDiskIsSaidWithTheFileAndWhyOnceAndLeavesNoEmptyFile) {
    const QString small = Root() + QStringLiteral("/small");
    CSmallDisk disk(small, 256 * 1024);
    if (!disk.Ok()) GTEST_SKIP() << CSmallDisk::kSkipReason;
    m_data->RecordFilesDir = small + QStringLiteral("/records/");
    m_data->BMPCaptureFilesDir = small + QStringLiteral("/shots/");
    for (const QString& folder : {m_data->RecordFilesDir, m_data->BMPCaptureFilesDir})
        ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile filler(small + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    ASSERT_TRUE(m_bar->OpenChannel(Pane(5), 0, 2));
    ASSERT_TRUE(ShowsColour(5, kSubColour[2]));
    m_bar->UpdateButtons();
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));

    // What a box says of a file of the folder, named as the stem's pattern.
    const auto says = [&](const QString& text, UINT id, const QString& folder, const QString& name) {
        QString pattern = QRegularExpression::escape(LangFormat(id, {QStringLiteral("@file@"), noSpace}));
        pattern.replace(QRegularExpression::escape(QStringLiteral("@file@")),
                        QRegularExpression::escape(folder) + name);
        return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")).match(text).hasMatch();
    };

    Boxes().Expect(IDOK);
    Click(Ctrl<CSkinButton>(m_bar, CLiveViewPanel::IDC_SNAPSHOT));
    // The picture is written on a worker; its outcome comes after.
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    ASSERT_EQ(Boxes().Boxes().size(), 1u);
    EXPECT_TRUE(says(Boxes().Texts()[0], 2723, m_data->BMPCaptureFilesDir,
                     QStringLiteral("Monitor_SimDVR-1_CHAN03_TIME\\d{14}\\.bmp")))
        << Boxes().Texts()[0].toStdString();
    EXPECT_TRUE(QDir(m_data->BMPCaptureFilesDir).isEmpty());
    Boxes().Reset();

    Boxes().Expect(IDOK);
    for (int click = 0; click < 3; ++click) {
        SCOPED_TRACE(click);
        Click(Ctrl<CSkinButton>(m_bar, CLiveViewPanel::IDC_RECORD));
        ASSERT_EQ(Entry(0, 5).bRecording, 1);
        ASSERT_TRUE(WaitFor([&] { return Entry(0, 5).bRecording == 0; }, 60000)) << "the disk took the recording";
        EXPECT_TRUE(QDir(m_data->RecordFilesDir).isEmpty());
    }
    EXPECT_TRUE(WaitFor([&] { return Boxes().Boxes().size() == 1; }));
    QTest::qWait(600);
    ASSERT_EQ(Boxes().Boxes().size(), 1u) << "one box for the disk";
    EXPECT_TRUE(says(Boxes().Texts()[0], 2700, m_data->RecordFilesDir,
                     QStringLiteral("SimDVR-1_CHAN03_TIME\\d{14}(-\\d+)?\\.H264")))
        << Boxes().Texts()[0].toStdString();
}

}  // namespace
