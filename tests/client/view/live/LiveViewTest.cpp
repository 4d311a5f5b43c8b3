// The live view bar against simulated recorders, through the real network
// library with its decoder and player: pictures in the panes, what the
// devices receive (their journals), the records of the application data,
// alarms, open and close all, suspend and resume, the panes' menus, zoom,
// remote playback panes, and the end of the bar with streams running.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <set>

#include "CLangManager.h"
#include "DeviceTaskProbe.h"
#include "CheckedFormat.h"
#include "live/CLiveViewPanel.h"
#include "CMenuTracker.h"
#include "menus/CMenuXP.h"
#include "CMsgBox.h"
#include "controls/CSkinButton.h"
#include "CSplitScreenPanel.h"
#include "CTextTable.h"
#include "CVideoPane.h"
#include "MessageDelivery.h"
#include "playback/PlayBackOps.h"
#include "PythonCheck.h"
#include "StorageFileName.h"
#include "UiProbe.h"
#include "UserMessages.h"
#include "LiveViewFixture.h"
#include "ViewFixture.h"

using namespace clientkit;
using namespace viewtest;

namespace {

using LiveViewTest = CLiveViewTest;

// ---------------------------------------------------------------- opening

TEST_F(LiveViewTest, OpenChannelShowsItAndMovesAChannelShownElsewhere) {
    AddLoggedIn(0, 16, &m_journal);
    MakeBar();
    ASSERT_TRUE(m_bar->OpenChannel(Pane(5), 0, 2));
    ASSERT_TRUE(m_journal.WaitFor("live-start", 1));
    const auto starts = m_journal.Of("live-start");
    ASSERT_EQ(starts.size(), 1u);
    // The spaces on both sides keep " ch=2 " from matching inside a longer channel number such as
    // " ch=20 ".
    EXPECT_NE(starts[0].find(" ch=2 "), std::string::npos) << starts[0];
    EXPECT_TRUE(StartsWith(CJournal::DataOf(starts[0]), "0201")) << "sub stream, head[1] 1: " << starts[0];
    // The colour is looked up by channel, so a pane showing another channel's stream fails here.
    // The message prints the colour that was actually found.
    EXPECT_TRUE(ShowsColour(5, kSubColour[2])) << Centre(5).name().toStdString();

    // Entry is the device's live record for the pane and Record is the application's pane record.
    // Both must carry the same play handle, which ties the pane to its running stream.
    const LiveEntry& entry = Entry(0, 5);
    EXPECT_NE(entry.hRealPlay, 0u);
    EXPECT_EQ(entry.byChannel, 2);
    EXPECT_EQ(entry.byTransMode, 0);
    // byStream 1 agrees with the sub stream that the journal line showed.
    EXPECT_EQ(entry.byStream, 1);
    EXPECT_EQ(entry.bRecording, 0);
    EXPECT_EQ(Record(5).iDevIndex, 0);
    EXPECT_EQ(Record(5).iChannel, 2);
    EXPECT_EQ(Record(5).hPlay, entry.hRealPlay);
    // Opening a pane also selects it in view 0.
    EXPECT_EQ(m_data->iSelPane[0], 5);
    // Exactly one refresh follows a successful open; the refused cases below rely on the count
    // staying at zero.
    EXPECT_EQ(Refreshes(), 1u);
    m_bar->UpdateButtons();
    // Buttons 228 through 232 are checked as a run, each reported by its id when it stays
    // disabled.
    for (int id = 228; id <= 232; ++id) EXPECT_TRUE(Ctrl<CSkinButton>(m_bar, id)->isEnabled()) << id;

    // The same channel dropped on pane 0 leaves pane 5.
    m_journal.Clear();
    // Opening channel 2 of device 0 again elsewhere must not give it two streams: the old pane's
    // stream is stopped and only one new start is sent.
    ASSERT_TRUE(m_bar->OpenChannel(Pane(0), 0, 2));
    ASSERT_TRUE(m_journal.WaitFor("live-start", 1));
    // The stop of pane 5's stream runs on a device task.
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("live-stop"), 1u);
    EXPECT_EQ(m_journal.Count("live-start"), 1u);
    // A channel of -1 marks the pane record as empty.
    EXPECT_EQ(Record(5).hPlay, 0u);
    EXPECT_EQ(Record(5).iChannel, -1);
    EXPECT_EQ(Entry(0, 5).hRealPlay, 0u);
    EXPECT_TRUE(ShowsColour(0, kSubColour[2]));
    // The whole rectangle must show the background, not just the centre. WaitFor is used because
    // the repaint comes after the stop.
    EXPECT_TRUE(WaitFor([this] { return RegionIs(Grab(Pane(5)), Pane(5)->rect(), Rgb(kPaneBack)); }))
        << "pane 5 shows its background, not " << Centre(5).name().toStdString();
}

TEST_F(LiveViewTest, OpenChannelRefusesWhatIsNoVisiblePane) {
    AddLoggedIn(0, 16, &m_journal);
    MakeBar();
    // Layout 1 hides pane 5, which the refused list relies on.
    SendUserMessage(m_bar, UM_SET_LAYOUT, 0, 1);
    const struct {
        QWidget* pane;
        int dev;
        int channel;
    } refused[] = {{nullptr, 0, 0}, {Pane(5), 0, 0}, {Pane(1), 16, 0}, {Pane(1), -1, 0}, {Pane(1), 0, 32}, {m_bar, 0, 0}};
    for (const auto& r : refused) EXPECT_FALSE(m_bar->OpenChannel(r.pane, r.dev, r.channel)) << r.dev << " " << r.channel;
    EXPECT_FALSE(m_bar->IsLivePane(Pane(5))) << "hidden in layout 1";
    EXPECT_TRUE(m_bar->IsLivePane(Pane(1)));
    EXPECT_EQ(m_journal.Count("live-start"), 0u);
    // No refused call may touch the device or the refresh count.
    EXPECT_EQ(Refreshes(), 0u);
    // A start the device refuses: a refresh, then the pane closed with the
    // device's reason in it (no box).
    EXPECT_TRUE(m_bar->OpenChannel(Pane(1), 0, 20)) << "channel beyond the device's";
    EXPECT_EQ(Refreshes(), 1u);
    // The pane shows the error text for the device's code; the message prints what it shows
    // instead.
    EXPECT_TRUE(WaitFor([&] { return Pane(1)->Notice() == CTextTable::GetInstance()->ErrorText(4); }))
        << Pane(1)->Notice().toStdString();
    EXPECT_EQ(Record(1).hPlay, 0u);
    // The second refresh comes from the pane being closed after the refusal.
    EXPECT_EQ(Refreshes(), 2u);
    // Setting the selection directly in the data shows that OpenInSelectedPane reads it from
    // there.
    m_data->iSelPane[0] = 3;
    EXPECT_TRUE(m_bar->OpenInSelectedPane(0, 1));
    EXPECT_NE(Record(3).hPlay, 0u);
    // With view mode 1 the selected-pane open is refused.
    m_data->nViewMode = 1;
    EXPECT_FALSE(m_bar->OpenInSelectedPane(0, 2));
}

// ---------------------------------------------------------------- maximise

TEST_F(LiveViewTest, MaximiseSwitchesToTheMainStreamAndBack) {
    // The switch setting is made before the bar is built, and the maximise test depends on it.
    m_data->VideoSwitch = 1;
    AddLoggedIn(0, 16, &m_journal);
    MakeBar();
    ASSERT_TRUE(m_bar->OpenChannel(Pane(5), 0, 2));
    ASSERT_TRUE(m_journal.WaitFor("live-start", 1));
    m_journal.Clear();
    // The double click maximises pane 5. With the switch on, its sub stream is replaced by the
    // main stream.
    QTest::mouseDClick(Pane(5), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_TRUE(m_journal.WaitFor("live-start", 1));
    // The switch's stop and start run on device tasks.
    ASSERT_TRUE(WaitForDeviceTasks());
    EXPECT_TRUE(Grid()->IsMaximised());
    // The maximised pane fills the rectangle that MaximisedPaneRect computes from the grid's size.
    EXPECT_EQ(Pane(5)->geometry(), MaximisedPaneRect(Grid()->width(), Grid()->height()));
    ASSERT_EQ(m_journal.Count("live-stop"), 1u);
    auto starts = m_journal.Of("live-start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(StartsWith(CJournal::DataOf(starts[0]), "0101")) << starts[0];
    EXPECT_EQ(Entry(0, 5).byStream, 0);
    EXPECT_EQ(Record(5).hPlay, Entry(0, 5).hRealPlay);
    EXPECT_TRUE(ShowsColour(5, kMainColour2));

    QTest::mouseDClick(Pane(5), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // The journal was not cleared after the first switch, so the restore's start is the second
    // one.
    ASSERT_TRUE(m_journal.WaitFor("live-start", 2));
    ASSERT_TRUE(WaitForDeviceTasks());
    EXPECT_FALSE(Grid()->IsMaximised());
    starts = m_journal.Of("live-start");
    ASSERT_EQ(starts.size(), 2u);
    // After the restore the pane is back on the sub stream, with the same prefix the first open
    // had.
    EXPECT_TRUE(StartsWith(CJournal::DataOf(starts[1]), "0201")) << starts[1];
    EXPECT_EQ(Entry(0, 5).byStream, 1);

    // In layout 0 nothing switches.
    SendUserMessage(m_bar, UM_SET_LAYOUT, 0, 0);
    ASSERT_TRUE(m_bar->OpenChannel(Pane(0), 0, 1));
    // Three starts, because the journal still holds the two from the switch above.
    ASSERT_TRUE(m_journal.WaitFor("live-start", 3));
    m_journal.Clear();
    QTest::mouseDClick(Pane(0), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(Grid()->IsMaximised());
    QTest::mouseDClick(Pane(0), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(Grid()->IsMaximised());
    ASSERT_TRUE(WaitForDeviceTasks());
    // Stops and starts are summed so that any stray command of either kind fails.
    EXPECT_EQ(m_journal.Count("live-start") + m_journal.Count("live-stop"), 0u);
}

// A painter before the pane's own, as a display is that lets go of its pane
// only after the stream ended (its deletion posted from a library thread).
class CLingeringPicture : public QObject {
protected:
    // The filter paints red on every paint event and returns false, so the pane's own paint still
    // runs afterwards. Red survives only where the pane leaves its surface unpainted.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* pane = static_cast<QWidget*>(watched);
            QPainter(pane).fillRect(pane->rect(), Qt::red);
        }
        return false;
    }
};

TEST_F(LiveViewTest, ALostDevicesPanesShowTheirBackgroundAtOnce) {
    AddLoggedIn(0, 16, &m_journal);
    AddLoggedIn(1, 16, &m_second);
    MakeBar();
    CLingeringPicture lingering;
    for (int p = 0; p < 4; ++p) {
        // Panes 0 and 1 play channels 0 and 1 of device 0; panes 2 and 3 play channels 2 and 3 of
        // device 1.
        ASSERT_TRUE(m_bar->OpenChannel(Pane(p), p < 2 ? 0 : 1, p));
        Pane(p)->installEventFilter(&lingering);
    }
    // The second device is lost (a disconnect event's local logout).
    ASSERT_TRUE(clientkit::LogoutNow(m_data, 1, FALSE, FALSE));
    for (int p : {2, 3}) {
        EXPECT_EQ(Record(p).hPlay, 0u) << p;
        // The centre is checked immediately, with no wait. The background must already cover the
        // red that the filter paints.
        EXPECT_TRUE(Near(Centre(p), Rgb(kPaneBack))) << "pane " << p << " shows " << Centre(p).name().toStdString();
    }
    for (int p : {0, 1}) EXPECT_NE(Record(p).hPlay, 0u) << p;
    // The filter is removed before it goes out of scope, while the panes live on.
    for (int p = 0; p < 4; ++p) Pane(p)->removeEventFilter(&lingering);
}

// ---------------------------------------------------------------- recording and snapshots

TEST_F(LiveViewTest, ARecordingThatCannotBeMadeShowsTheReason) {
    AddLoggedIn(0, 16, &m_journal);
    MakeBar();
    ASSERT_TRUE(m_bar->OpenChannel(Pane(5), 0, 2));
    // A plain file called "plain" makes the records folder below it impossible to create, so
    // starting a recording fails.
    WriteFile(Root() + QStringLiteral("/plain"), "x");
    m_data->RecordFilesDir = Root() + QStringLiteral("/plain/records/");
    // The box must name the unusable folder; it is answered with OK.
    Boxes().ExpectText(LangFormat(2100, {m_data->RecordFilesDir}), IDOK);
    // Pane 5 is selected from its open, so the click acts on it.
    Click(Ctrl<CSkinButton>(m_bar, 228));
    EXPECT_EQ(Entry(0, 5).bRecording, 0);
    // After the failure no folder is opened for the user.
    EXPECT_TRUE(FileDialogs().OpenedFolders().empty());

    // Recording all: one box, not one per pane.
    for (int p = 0; p < 4; ++p) ASSERT_TRUE(m_bar->OpenChannel(Pane(p), 0, p));
    m_bar->UpdateButtons();
    Boxes().ExpectText(LangFormat(2100, {m_data->RecordFilesDir}), IDOK);
    // The box list was not reset, so the recording-all attempt may add only one box to the earlier
    // one.
    Click(Ctrl<CSkinButton>(m_bar, 235));
    EXPECT_EQ(Boxes().Boxes().size(), 2u);
    for (int p : {0, 1, 2, 3, 5}) EXPECT_EQ(Entry(0, p).bRecording, 0) << p;
}

// ---------------------------------------------------------------- device commands

TEST_F(LiveViewTest, AlarmCommandsAndTheirLooks) {
    // The simulator is kept so that its own alarm and arming state can be compared with the
    // application's flags.
    CSimDevice& sim = AddLoggedIn(0, 16, &m_journal);
    MakeBar();
    ASSERT_TRUE(m_bar->OpenChannel(Pane(5), 0, 2));
    m_bar->UpdateButtons();
    DeviceRecord& dev = m_data->stDevice[0];
    // Every tooltip is prefixed with the device's name in brackets.
    const QString prefix = QStringLiteral("[SimDVR-1] ");
    CSkinButton* clear = Ctrl<CSkinButton>(m_bar, 230);
    CSkinButton* alarm = Ctrl<CSkinButton>(m_bar, 231);
    CSkinButton* arm = Ctrl<CSkinButton>(m_bar, 232);
    EXPECT_EQ(clear->toolTip(), prefix + LangText(576));
    // The alarm and arming tooltips depend on the current state, so each is checked against the
    // flag it reads.
    EXPECT_EQ(alarm->toolTip(), prefix + LangText(dev.bManualAlarm ? 578 : 577));
    EXPECT_EQ(arm->toolTip(), prefix + LangText(dev.bArmed ? 580 : 579));

    Click(clear);
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("alarm-clear"), 1u);
    // The flags are captured before each click, so the check is that the state toggled rather than
    // that it reached a fixed value.
    const uint8_t alarmBefore = dev.bManualAlarm;
    Click(alarm);
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("manual-alarm"), 1u);
    EXPECT_NE(dev.bManualAlarm, alarmBefore);
    // The simulated device and the application's record must agree after the toggle.
    EXPECT_EQ(sim.Sim().ManualAlarm(), dev.bManualAlarm != 0);
    EXPECT_EQ(alarm->toolTip(), prefix + LangText(dev.bManualAlarm ? 578 : 577));
    const uint8_t armedBefore = dev.bArmed;
    Click(arm);
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("arming"), 1u);
    EXPECT_NE(dev.bArmed, armedBefore);
    EXPECT_EQ(sim.Sim().Armed(), dev.bArmed != 0);
    EXPECT_EQ(arm->toolTip(), prefix + LangText(dev.bArmed ? 580 : 579));

    // A refusal: one error box, the controls kept meanwhile.
    devsim::CommandScript refuse;
    refuse.wCmd = devsim::CMD_ALARM_CLEAR;
    refuse.iTimes = 1;
    refuse.result = 5;
    sim.Sim().AddScript(refuse);
    bool bOpenDuringBox = false;
    // The responder records whether the bar reports its box as open while the box is up, then
    // answers through the expected boxes.
    CMsgBox::SetResponder([&](const MsgBoxRequest& request) {
        bOpenDuringBox = CLiveViewPanel::IsMsgBoxOpen();
        return Boxes().Answer(request);
    });
    Boxes().ExpectText(CTextTable::GetInstance()->ErrorText(5), IDOK);
    Click(clear);
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(Boxes().Boxes().size(), 1u);
    EXPECT_TRUE(bOpenDuringBox);
    // Once the box has been answered, the bar no longer reports a box as open.
    EXPECT_FALSE(CLiveViewPanel::IsMsgBoxOpen());
}

// ---------------------------------------------------------------- all panes

TEST_F(LiveViewTest, OpenAllFillsThePanesFromTheFirstDevice) {
    AddLoggedIn(0, 16, &m_journal);
    AddLoggedIn(1, 16, &m_second);
    MakeBar();
    m_bar->UpdateButtons();
    // With two devices logged in, the open-all button is enabled and shows its open tooltip before
    // any pane plays.
    CSkinButton* all = Ctrl<CSkinButton>(m_bar, 233);
    ASSERT_TRUE(all->isEnabled());
    EXPECT_EQ(all->toolTip(), LangText(991));
    Click(all);
    // All sixteen starts go to the first device; the second device's journal stays empty.
    ASSERT_TRUE(m_journal.WaitFor("live-start", 16));
    const auto starts = m_journal.Of("live-start");
    EXPECT_EQ(starts.size(), 16u);
    for (const std::string& line : starts) EXPECT_TRUE(StartsWith(CJournal::DataOf(line), "0201")) << line;
    EXPECT_EQ(m_second.Count("live-start"), 0u);
    // Pane p gets channel p of device 0, so the fill follows pane order.
    for (int p = 0; p < kPaneCount; ++p) {
        EXPECT_NE(Record(p).hPlay, 0u) << p;
        EXPECT_EQ(Record(p).iChannel, p);
        EXPECT_EQ(Record(p).iDevIndex, 0);
    }
    EXPECT_EQ(Status().dwRealPlays, 16u);
    // The picture check passes if either pane shows what is expected.
    EXPECT_TRUE(ShowsColour(3, kSquare) || ShowsColour(1, kSubColour[1]));
    m_bar->UpdateButtons();
    // Once panes play, the same button shows its close-all tooltip.
    EXPECT_EQ(all->toolTip(), LangText(992));
    EXPECT_TRUE(Ctrl<CSkinButton>(m_bar, 235)->isEnabled());

    // The second click on the same button closes every pane.
    Click(all);
    // Close all stops the streams on device tasks.
    ASSERT_TRUE(WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("live-stop"), 16u);
    for (int p = 0; p < kPaneCount; ++p) EXPECT_EQ(Record(p).hPlay, 0u) << p;
    EXPECT_EQ(Status().dwRealPlays, 0u);
}

TEST_F(LiveViewTest, SuspendAndResumeKeepTheStreamsButNotTheRecordings) {
    CSimDevice& sim = AddLoggedIn(0, 16, &m_journal);
    MakeBar();
    for (int p = 0; p < 4; ++p) ASSERT_TRUE(m_bar->OpenChannel(Pane(p), 0, p));
    // Pane 1 is moved to the main stream, so the resume below can show it comes back on that
    // stream.
    Pane(1)->SwitchStream(TRUE, 0);
    ASSERT_EQ(Entry(0, 1).byStream, 0);
    // A running recording (without the library's recording, the flag as a
    // start sets it).
    if (RecordingBuilt(Entry(0, 2).hRealPlay)) {
        // The key frame count before the start lets KeyFrameRecorded wait for a later key frame to
        // reach the file.
        const uint64_t keys = KeyFramesSent(sim, 2);
        ASSERT_TRUE(m_bar->SetPaneRecording(2, TRUE));
        // Whole when it ends: no box.
        ASSERT_TRUE(KeyFrameRecorded(sim, 2, keys));
    } else {
        Entry(0, 2).bRecording = 1;
    }
    EXPECT_TRUE(m_bar->IsAnyRecording());
    // The four opened, and the main stream of the one switched.
    ASSERT_TRUE(m_journal.WaitFor("live-start", 5));
    m_journal.Clear();

    // Suspending stops all four streams and ends the recording.
    m_bar->SuspendPanes();
    ASSERT_TRUE(WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("live-stop"), 4u);
    EXPECT_FALSE(m_bar->IsAnyRecording());
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Record(p).hPlay, 0u) << p;
    EXPECT_EQ(Status().dwRealPlays, 0u);

    // View mode is set to 1 so the resume can be seen resetting it to 0.
    m_data->nViewMode = 1;
    m_bar->ResumePanes();
    EXPECT_EQ(m_data->nViewMode, 0);
    ASSERT_TRUE(m_journal.WaitFor("live-start", 4));
    ASSERT_TRUE(WaitForDeviceTasks());
    const auto starts = m_journal.Of("live-start");
    ASSERT_EQ(starts.size(), 4u);
    for (const std::string& line : starts) {
        const bool bChannel1 = line.find(" ch=1 ") != std::string::npos;
        // Pane 1, on channel 1, returns on the main stream and the others on the sub stream, so
        // each pane's stream choice survives the suspend.
        EXPECT_TRUE(StartsWith(CJournal::DataOf(line), bChannel1 ? "0101" : "0201")) << line;
    }
    for (int p = 0; p < 4; ++p) {
        EXPECT_NE(Record(p).hPlay, 0u) << p;
        EXPECT_EQ(Record(p).iChannel, p);
        // Streams come back but recordings do not restart.
        EXPECT_EQ(Entry(0, p).bRecording, 0) << p;
    }
    EXPECT_EQ(Entry(0, 1).byStream, 0);
    EXPECT_FALSE(m_bar->IsAnyRecording());
}

// ---------------------------------------------------------------- the pane's menu

std::vector<QString> MenuTexts(QMenu* menu) {
    // Separators are skipped, so expected lists name only the items.
    std::vector<QString> texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts.push_back(action->text());
    return texts;
}

// Finds the action by its CMenuXP command id and returns null when no item carries that id.
QAction* MenuItem(QMenu* menu, UINT nID) {
    for (QAction* action : menu->actions())
        if (CMenuXP::CommandId(action) == nID) return action;
    return nullptr;
}

TEST_F(LiveViewTest, ThePanesMenuSwitchesAndCloses) {
    AddLoggedIn(0, 16, &m_journal);
    MakeBar();
    ASSERT_TRUE(m_bar->OpenChannel(Pane(5), 0, 2));
    std::vector<QString> texts;
    UINT choose = 0;
    // The responder stands in for the popup: it records the item texts and returns the item with
    // the current id.
    CMenuTracker::SetResponder([&](QMenu* menu, QPoint) {
        texts = MenuTexts(menu);
        return MenuItem(menu, choose);
    });
    QTest::mouseClick(Pane(5), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    // The five items shown for a live pane on the sub stream.
    const std::vector<QString> expected = {LangText(686), LangText(689), LangText(691), LangText(690), LangText(693)};
    EXPECT_EQ(texts, expected);

    // The switch ends a local recording with its stream.
    Entry(0, 5).bRecording = 1;
    // The first open's start is awaited before clearing, so it cannot land after the clear and be
    // counted as the switch's start.
    ASSERT_TRUE(m_journal.WaitFor("live-start", 1));
    m_journal.Clear();
    choose = CVideoPane::ID_SWITCH_STREAM;
    QTest::mouseClick(Pane(5), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_TRUE(m_journal.WaitFor("live-start", 1));
    // The old stream's stop runs on a device task, not waited for by the start.
    ASSERT_TRUE(WaitForDeviceTasks());
    EXPECT_EQ(Entry(0, 5).bRecording, 0);
    EXPECT_EQ(Entry(0, 5).byStream, 0);
    EXPECT_EQ(m_journal.Count("live-stop"), 1u);
    auto starts = m_journal.Of("live-start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(StartsWith(CJournal::DataOf(starts[0]), "0101")) << starts[0];
    EXPECT_EQ(Record(5).hPlay, Entry(0, 5).hRealPlay);
    EXPECT_TRUE(ShowsColour(5, kMainColour2));

    choose = CVideoPane::ID_CLOSE_REALPLAY;
    QTest::mouseClick(Pane(5), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    // On the main stream the last item's text changes to 692, where the sub-stream pane showed
    // 693.
    EXPECT_EQ(texts.back(), LangText(692));
    EXPECT_EQ(Record(5).hPlay, 0u);
    EXPECT_EQ(Entry(0, 5).hRealPlay, 0u);
    // Closing clears the handles but leaves the channel in both the entry and the pane record.
    EXPECT_EQ(Entry(0, 5).byChannel, 2) << "a closed entry keeps its channel";
    EXPECT_EQ(Record(5).iChannel, 2);
    CMenuTracker::SetResponder(nullptr);
}

// ---------------------------------------------------------------- recordings that are not whole

// A recording whose stop fails is said once, which file and why, whichever
// way it ends: here a stream that sends nothing, so that the recording gets
// no key frame and the library makes no file.
TEST_F(LiveViewTest, ARecordingThatDoesNotEndWholeIsSaidOnceWhicheverWayItEnds) {
    CSimDevice& sim = AddLoggedIn(0, 16, &m_journal);
    MakeBar();
    UINT choose = 0;
    // Each menu case right-clicks pane 3 and picks the item with the chosen id.
    CMenuTracker::SetResponder([&](QMenu* menu, QPoint) { return MenuItem(menu, choose); });
    const auto menu = [&](UINT nID) {
        choose = nID;
        QTest::mouseClick(Pane(3), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    };
    // Each case is a different way the same silent recording can end. Every case must give exactly
    // one box.
    struct Case {
        const char* what;
        std::function<void()> stop;
    } cases[] = {
        {"the record button", [&] { Click(Ctrl<CSkinButton>(m_bar, CLiveViewPanel::IDC_RECORD)); }},
        {"stop all recordings", [&] { Click(Ctrl<CSkinButton>(m_bar, CLiveViewPanel::IDC_RECORD_ALL)); }},
        {"the pane's menu: close", [&] { menu(CVideoPane::ID_CLOSE_REALPLAY); }},
        {"the pane's menu: the other stream", [&] { menu(CVideoPane::ID_SWITCH_STREAM); }},
        {"close all", [&] { Click(Ctrl<CSkinButton>(m_bar, CLiveViewPanel::IDC_OPEN_ALL)); }},
        {"leaving live view", [&] { m_bar->SuspendPanes(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new silent script for channel 2's live stream is added before each open, so each
        // case's stream sends nothing.
        devsim::StreamScript silent;
        silent.kind = devsim::StreamKind::Live;
        silent.channel = 2;
        silent.faults.push_back({0, devsim::StreamFault::Silence, 0});
        sim.Sim().AddStreamScript(silent);
        ASSERT_TRUE(m_bar->OpenChannel(Pane(3), 0, 2));
        m_bar->UpdateButtons();
        // The recording starts on a stream that sends no data, so it never gets a key frame.
        ASSERT_TRUE(m_bar->SetPaneRecording(3, TRUE));
        m_bar->UpdateButtons();
        // The file name is read before the stop, because the box text and the absence check both
        // need it.
        const QString path = Entry(0, 3).strRecordFile;
        ASSERT_FALSE(path.isEmpty());
        Boxes().ExpectText(LangFormat(2721, {path}), IDOK);
        c.stop();
        EXPECT_EQ(Entry(0, 3).bRecording, 0);
        // The box arrives after the stop, so it is waited for.
        EXPECT_TRUE(WaitFor([&] { return Boxes().Boxes().size() == 1; })) << "the stop was said";
        // The pause gives a second box time to appear before the count is checked again.
        QTest::qWait(600);
        EXPECT_EQ(Boxes().Boxes().size(), 1u) << "and said once";
        EXPECT_FALSE(QFileInfo::exists(path));
        Boxes().Reset();
        // Resetting the boxes and closing all gives the next case an empty pane 3 and an empty box
        // list.
        m_bar->CloseAll();
    }
    CMenuTracker::SetResponder(nullptr);
}

// ---------------------------------------------------------------- zoom

// The span of the centre square along the picture's middle row: left edge
// and width (0 when none shows).
std::pair<int, int> SquareSpan(const QImage& image) {
    // Only the middle row is scanned. The span runs from the first matching pixel to the last,
    // within a tolerance of 24.
    const int y = image.height() / 2;
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (!Near(image.pixelColor(x, y), Rgb(kSquare), 24)) continue;
        if (left < 0) left = x;
        right = x;
    }
    // For example, left 10 and right 19 give (10, 10).
    return left < 0 ? std::make_pair(0, 0) : std::make_pair(left, right - left + 1);
}

void Wheel(QWidget* pane, int delta) {
    // The wheel event is sent at the pane's centre with a vertical angle delta; 120 is one
    // standard notch.
    const QPointF at(pane->width() / 2.0, pane->height() / 2.0);
    QWheelEvent wheel(at, pane->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pane, &wheel);
}

void Drag(QWidget* pane, QPoint from, QPoint by) {
    QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, from);
    const QPoint to = from + by;
    // A single move with the left button held makes the drag distance exactly `by`.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(pane->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(pane, &move);
    QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, to);
}

TEST_F(LiveViewTest, WheelAndDragZoomThePicture) {
    AddLoggedIn(0, 16, &m_journal);
    MakeBar();
    SendUserMessage(m_bar, UM_SET_LAYOUT, 0, 0);
    ASSERT_TRUE(m_bar->OpenChannel(Pane(0), 0, 3));
    ASSERT_TRUE(WaitFor([this] { return SquareSpan(Grab(Pane(0))).second > 0; }));
    // The extra wait lets the picture settle before the baseline width is taken.
    QTest::qWait(200);
    const auto before = SquareSpan(Grab(Pane(0)));

    // Not in full screen.
    m_bar->ToggleFullScreen();
    Wheel(Pane(0), 120);
    QTest::qWait(300);
    m_bar->ToggleFullScreen();
    // Waits until the pane shows the square again after leaving full screen.
    ASSERT_TRUE(WaitFor([&] { return SquareSpan(Grab(Pane(0))).first > 0; }));
    EXPECT_EQ(SquareSpan(Grab(Pane(0))).second, before.second);

    Wheel(Pane(0), 120);
    // The zoomed square must be more than 4 pixels wider than the baseline.
    ASSERT_TRUE(WaitFor([&] { return SquareSpan(Grab(Pane(0))).second > before.second + 4; }))
        << "width " << before.second << " -> " << SquareSpan(Grab(Pane(0))).second;
    QTest::qWait(200);
    const auto zoomed = SquareSpan(Grab(Pane(0)));
    const QPoint centre(Pane(0)->width() / 2, Pane(0)->height() / 2);

    // A 5-pixel drag must leave the picture in place, within 1 pixel.
    Drag(Pane(0), centre, QPoint(5, 0));
    QTest::qWait(300);
    EXPECT_LE(std::abs(SquareSpan(Grab(Pane(0))).first - zoomed.first), 1) << "a 5-pixel drag moves nothing";

    // A 6-pixel drag must pan it by at least 3 pixels, so the threshold lies between 5 and 6.
    Drag(Pane(0), centre, QPoint(6, 0));
    EXPECT_TRUE(WaitFor([&] { return std::abs(SquareSpan(Grab(Pane(0))).first - zoomed.first) >= 3; }))
        << zoomed.first << " -> " << SquareSpan(Grab(Pane(0))).first;
}

// ---------------------------------------------------------------- life

TEST_F(LiveViewTest, ManyOpenAndCloseCycles) {
    AddLoggedIn(0, 16);
    MakeBar();
    int failed = 0;
    // Iteration k uses pane k mod kPaneCount and channel 7k mod kPaneCount. For example, k = 3
    // gives pane 3 and channel 21 mod kPaneCount.
    for (int k = 0; k < 200; ++k) {
        const int p = k % kPaneCount;
        m_bar->OpenChannel(Pane(p), 0, (k * 7) % kPaneCount);
        // Failed opens are counted rather than asserted, so all 200 cycles run.
        failed += Record(p).hPlay == 0 ? 1 : 0;
        // Posted work from the open runs before the pane's close message.
        QCoreApplication::processEvents();
        SendUserMessage(Pane(p), UM_PANE_CLOSE);
    }
    EXPECT_EQ(failed, 0);
    // The closes' stops run on device tasks.
    ASSERT_TRUE(WaitForDeviceTasks());
    EXPECT_EQ(Status().dwRealPlays, 0u);
}

TEST_F(LiveViewTest, TheBarEndsItsStreamsBeforeItsPanes) {
    AddLoggedIn(0, 16, &m_journal);
    MakeBar();
    m_bar->UpdateButtons();
    Click(Ctrl<CSkinButton>(m_bar, 233));
    ASSERT_EQ(Status().dwRealPlays, 16u);
    ASSERT_TRUE(ShowsColour(0, kSubColour[0]));
    // The QPointers become null once the panes are deleted, which shows that the bar's destruction
    // removed them.
    QPointer<CVideoPane> first = Pane(0);
    QPointer<CVideoPane> last = Pane(15);
    DestroyBar();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(last.isNull());
    // The stops run on device tasks that outlive the bar.
    ASSERT_TRUE(WaitForDeviceTasks());
    EXPECT_EQ(Status().dwRealPlays, 0u);
    EXPECT_EQ(m_journal.Count("live-stop"), 16u);
    // Whatever the display threads had under way meets no pane.
    QTest::qWait(300);
}

}  // namespace

namespace {

// A grid of remote playback panes on its own (the playback bar is not
// built here): the maximise rule's restart, the menu and the close.
TEST_F(LiveViewTest, APlaybackRestartsOnlyWhereItStands) {
    CSimDevice& sim = AddLoggedIn(0, 4, &m_journal);
    // A grid of playback panes is built without the playback bar.
    CVideoPane* pane = MakeLoneGrid(1, 0)->GetPane(0);

    // The first frame keeps the playback waiting: it has no position yet.
    devsim::StreamScript late;
    late.kind = devsim::StreamKind::Playback;
    late.faults.push_back({0, devsim::StreamFault::Silence, 1500});
    sim.Sim().AddStreamScript(late);
    // The playback covers the last hour.
    ORV_Net_PlayBackInfo_t info{};
    info.StartTime = *LocalDevTime(time(nullptr) - 3600);
    info.StopTime = *LocalDevTime(time(nullptr));
    info.HighQuality = 1;
    info.block = 1;
    const uint32_t first = ORV_Net_PlayBackStart(m_data->stDevice[0].dwLoginHandle, 1, pane, &info, nullptr, nullptr);
    ASSERT_NE(first, 0u);
    // The entry and the pane record of view 1 are filled by hand, as the playback bar would fill
    // them. Speed 3 and flag 1 let the restart be seen resetting them.
    PlayBackEntry& entry = m_data->stDevice[0].stPlayBack[0];
    entry.byChannel = 1;
    entry.hPlayBack = first;
    entry.nState = 1;
    entry.hPaneWnd = pane;
    entry.nSpeed = 3;
    entry.byFlag = 1;
    PaneRecord& record = m_data->stPane[1][0];
    record.iDevIndex = 0;
    record.iChannel = 1;
    record.hPlay = first;
    m_journal.Clear();

    // Because the first frame is late, the playback has no position yet, so the switch must not
    // restart it.
    pane->SwitchStream(FALSE, 0);
    ASSERT_TRUE(WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("playback-stop") + m_journal.Count("playback-start"), 0u) << "no position, no restart";
    EXPECT_EQ(entry.hPlayBack, first);
    EXPECT_EQ(entry.nSpeed, 3);

    // The playback has a position once its current time reports a non-zero year.
    ASSERT_TRUE(WaitFor([first] {
        QVMX_Time_t at{};
        return ORV_Net_PlayBackCurrentTimeGet(first, &at) && at.wYear != 0;
    }));
    pane->SwitchStream(FALSE, 0);
    // The restart's stop and start run on device tasks.
    ASSERT_TRUE(WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("playback-stop"), 1u);
    EXPECT_EQ(m_journal.Count("playback-start"), 1u);
    EXPECT_NE(entry.hPlayBack, 0u);
    EXPECT_NE(entry.hPlayBack, first);
    EXPECT_EQ(record.hPlay, entry.hPlayBack);
    EXPECT_EQ(entry.nState, 1);
    EXPECT_EQ(entry.nSpeed, 0) << "the new playback runs at normal speed";
    EXPECT_EQ(entry.byFlag, 0);
    // A third switch finds the playback already restarted and sends nothing more.
    pane->SwitchStream(FALSE, 0);
    ASSERT_TRUE(WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("playback-start"), 1u) << "already restarted";

    std::vector<QString> texts;
    // The responder returns null, so the menu is only read and no command runs.
    CMenuTracker::SetResponder([&texts](QMenu* menu, QPoint) {
        texts = MenuTexts(menu);
        return nullptr;
    });
    QTest::mouseClick(pane, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    CMenuTracker::SetResponder(nullptr);
    const std::vector<QString> expected = {LangText(696), LangText(689), LangText(691), LangText(690)};
    EXPECT_EQ(texts, expected);

    // Closing stops the playback. The state becomes 3 and the entry lets go of its pane.
    SendUserMessage(pane, UM_PANE_CLOSE);
    ASSERT_TRUE(WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("playback-stop"), 2u);
    EXPECT_EQ(record.hPlay, 0u);
    EXPECT_EQ(entry.hPlayBack, 0u);
    EXPECT_EQ(entry.nState, 3);
    EXPECT_TRUE(entry.hPaneWnd.isNull());
    EXPECT_EQ(Status().dwPlayBacks, 0u);
}

}  // namespace
