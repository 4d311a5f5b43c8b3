// Remote playback in the real main panel against a simulated recorder:
// starts from the calendar, the locate button and the time line, the time
// line's segment loads, the bar's controls, snapshots and the end of a
// playback's range (event 128 through the main panel's dispatcher).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTest>

#include "controls/CCJFlatComboBox.h"
#include "DeviceTaskProbe.h"
#include "controls/CCalendarButton.h"
#include "CLangManager.h"
#include "playback/CPlayBackPanel.h"
#include "playback/CRecSearchPanel.h"
#include "controls/CSkinButton.h"
#include "controls/CSkinTreeCtrl.h"
#include "CSplitScreenPanel.h"
#include "playback/CTimeLineCtrl.h"
#include "playback/CTimeLinePanel.h"
#include "CVideoPane.h"
#include "CtrlId.h"
#include "PlayBackFixture.h"
#include "PythonCheck.h"
#include "UiProbe.h"

using namespace clientkit;

namespace viewtest {
namespace {

constexpr uint16_t kCmdSegmentSearch = 0x052F;

// The device date-time at offset `at` of a request as "Y-M-D h:m:s".
std::string TimeAt(const std::vector<uint8_t>& d, size_t at) {
    if (d.size() < at + 12) return "short";
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", d[at] | d[at + 1] << 8, d[at + 2], d[at + 3],
                  d[at + 5], d[at + 6], d[at + 7]);
    return text;
}

uint32_t U32At(const std::vector<uint8_t>& d, size_t at) {
    return d.size() < at + 4 ? 0 : d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

std::string Hex(const std::vector<uint8_t>& d) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : d) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

// A segment record as the device answers it.
std::vector<uint8_t> Segment(uint32_t type, int64_t start, int64_t end) {
    std::vector<uint8_t> out;
    for (uint32_t v : {type, static_cast<uint32_t>(start), static_cast<uint32_t>(end)})
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

class PlayBackTest : public CPlayBackTest {
protected:
    // Channel 1 recorded 00:00-06:00 (timed), 09:00-10:00 (manual) and
    // 20:00-21:00 (alarm) on 2013-12-17.
    void RecordDay() {
        m_sim->Sim().SetRecordings(1, {{LocalUs(2013, 12, 17, 0), LocalUs(2013, 12, 17, 6), 2},
                                       {LocalUs(2013, 12, 17, 9), LocalUs(2013, 12, 17, 10), 1},
                                       {LocalUs(2013, 12, 17, 20), LocalUs(2013, 12, 17, 21), 4}});
    }
    // The played day's segments are loaded once the playback reported a
    // time (the tick clears the pane's load flag).
    void PlayDayAndTick() {
        RecordDay();
        MakeMainPanel();
        SelectChannel(0, 1);
        PickDay(2013, 12, 17);
        ASSERT_NE(Record(0).hPlay, 0u);
        ASSERT_TRUE(WaitPlayedTo(Local(2013, 12, 17)));
        // A tick while the timer's own load still waits for the device
        // leaves the flag: ticked until one has loaded.
        ASSERT_TRUE(WaitFor([&] {
            TimeLinePanel()->OnSecondTick();
            clientkit::WaitForDeviceTasks();
            return Record(0).byStream == 0;
        }, 10000));
    }
    CSkinButton* BarButton(int id) { return Bar()->Button(id); }
    // Commands as the device saw them; a speed as "7:code" (the library
    // turns slower and faster into the speed they give).
    std::vector<std::string> Controls() {
        std::vector<std::string> out;
        for (const auto& d : DataOf("playback-control")) {
            const uint32_t cmd = U32At(d, 4);
            out.push_back(std::to_string(cmd) + (cmd == 7 ? ":" + std::to_string(U32At(d, 8)) : ""));
        }
        return out;
    }
};

TEST_F(PlayBackTest, CalendarPickPlaysTheDayAndLoadsItsSegmentsAtOnceAndOnTheNextSecond) {
    RecordDay();
    MakeMainPanel();
    SelectChannel(0, 1);
    PickDay(2013, 12, 17);
    ASSERT_NE(Record(0).hPlay, 0u);
    EXPECT_EQ(Record(0).iDevIndex, 0);
    EXPECT_EQ(Record(0).iChannel, 1);
    EXPECT_EQ(Entry(0, 0).nState, 1);

    // The start goes out without waiting for its answer, on a connection
    // of its own: the device may take it in after the search.
    ASSERT_TRUE(WaitFor([&] { return DataOf("playback-start").size() == 1; }));
    const auto starts = DataOf("playback-start");
    EXPECT_EQ(TimeAt(starts[0], 4), "2013-12-17 00:00:00");
    // The first segment search went out with the start, before any tick.
    const auto searches = DataOf("segment-search");
    ASSERT_GE(searches.size(), 1u);
    const PythonResult fields = RunPython(QStringLiteral(R"(
import struct, sys
d = bytes.fromhex(sys.argv[1])
assert len(d) == 50, len(d)
n = d[0]; chans = list(d[1:1 + n]); res, mask, lock = struct.unpack_from('<IIB', d, 17)
def t(at):
    y, mo, da, _, h, mi, s, ms = struct.unpack_from('<HBBBBBBI', d, at)
    return '%04d-%02d-%02d %02d:%02d:%02d %d' % (y, mo, da, h, mi, s, ms)
print(n, chans, res, mask, lock, t(26), t(38), d[1 + n:17] == bytes(16 - n))
)"),
                                         {QString::fromStdString(Hex(searches[0]))});
    EXPECT_EQ(fields.nExit, 0) << fields.strErr.toStdString();
    EXPECT_EQ(fields.strOut.trimmed().toStdString(),
              "1 [1] 0 7 2 2013-12-17 00:00:00 0 2013-12-18 00:00:00 0 True");

    // The next second: the day again, the search panel on the channel and
    // date, the marker at the played second.
    ASSERT_TRUE(WaitPlayedTo(Local(2013, 12, 17)));
    TimeLinePanel()->OnSecondTick();
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    const auto again = DataOf("segment-search");
    ASSERT_GE(again.size(), 2u);
    for (const auto& d : again) EXPECT_EQ(d, searches[0]);
    EXPECT_EQ(Record(0).byStream, 0);
    ASSERT_TRUE(TimeLine()->HasRow(0));
    EXPECT_EQ(TimeLine()->GetDayStart(0), Local(2013, 12, 17));
    EXPECT_LT(TimeLine()->GetCurrentSecond(0), 10u);
    const QTreeWidgetItem* current = Search()->GetTree()->currentItem();
    ASSERT_NE(current, nullptr);
    ASSERT_NE(current->parent(), nullptr);
    EXPECT_EQ(current->data(0, Qt::UserRole).toInt(), 1);
    short y = 0, mo = 0, d = 0, wd = 0;
    Search()->GetCalendar()->GetDate(&y, &mo, &d, &wd);
    EXPECT_EQ(QDate(y, mo, d), QDate(2013, 12, 17));

    // Inside the loaded day and before its last segment's end nothing more
    // is searched.
    const size_t loaded = m_journal.Count("segment-search");
    TimeLinePanel()->OnSecondTick();
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    TimeLinePanel()->OnSecondTick();
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("segment-search"), loaded);
}

TEST_F(PlayBackTest, LocateAtTwoSecondsBeforeMidnightLoadsTheNextDayAfterMidnight) {
    m_sim->Sim().SetRecordings(0, {{LocalUs(2013, 12, 17, 23), LocalUs(2013, 12, 18, 1), 2}});
    MakeMainPanel();
    SelectChannel(0, 0);
    Search()->GetCalendar()->SetDate(2013, 12, 17);
    Ctrl<CCJFlatComboBox>(Search(), CRecSearchPanel::IDC_HOUR)->setCurrentIndex(23);
    Ctrl<CCJFlatComboBox>(Search(), CRecSearchPanel::IDC_MINUTE)->setCurrentIndex(59);
    Ctrl<CCJFlatComboBox>(Search(), CRecSearchPanel::IDC_SECOND)->setCurrentIndex(58);
    Click(Ctrl<CSkinButton>(Search(), CRecSearchPanel::IDC_LOCATE));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    ASSERT_TRUE(WaitFor([&] { return DataOf("playback-start").size() == 1; }));
    const auto starts = DataOf("playback-start");
    EXPECT_EQ(TimeAt(starts[0], 4), "2013-12-17 23:59:58");
    ASSERT_TRUE(WaitPlayedTo(Local(2013, 12, 17, 23, 59, 58)));
    TimeLinePanel()->OnSecondTick();
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    ASSERT_TRUE(WaitPlayedTo(Local(2013, 12, 18, 0, 0, 1)));
    TimeLinePanel()->OnSecondTick();
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    std::vector<std::string> days;
    for (const auto& d : DataOf("segment-search")) days.push_back(TimeAt(d, 26) + " .. " + TimeAt(d, 38));
    ASSERT_FALSE(days.empty());
    EXPECT_EQ(days.front(), "2013-12-17 00:00:00 .. 2013-12-18 00:00:00");
    EXPECT_EQ(days.back(), "2013-12-18 00:00:00 .. 2013-12-19 00:00:00");
    EXPECT_EQ(TimeLine()->GetDayStart(0), Local(2013, 12, 18));
}

TEST_F(PlayBackTest, PastTheLastSegmentTheDayIsSearchedEverySecond) {
    m_sim->Sim().SetRecordings(0, {{LocalUs(2013, 12, 17, 0), LocalUs(2013, 12, 17, 23), 2}});
    // The device lists a segment that ended a second after midnight.
    m_sim->Sim().SetSearchRecords(kCmdSegmentSearch, {Segment(2, Local(2013, 12, 17), Local(2013, 12, 17, 0, 0, 1))});
    MakeMainPanel();
    SelectChannel(0, 0);
    PickDay(2013, 12, 17);
    ASSERT_TRUE(WaitPlayedTo(Local(2013, 12, 17, 0, 0, 2)));
    TimeLinePanel()->OnSecondTick();
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_TRUE(TimeLine()->HasPassedEnd(0));
    for (int i = 0; i < 3; ++i) {
        const size_t before = m_journal.Count("segment-search");
        TimeLinePanel()->OnSecondTick();
        EXPECT_TRUE(clientkit::WaitForDeviceTasks());
        EXPECT_GT(m_journal.Count("segment-search"), before) << "tick " << i;
    }
}

TEST_F(PlayBackTest, DoubleClickOnTheTimeLineRestartsAtTheClickedSecondAndWithoutADayDoesNothing) {
    PlayDayAndTick();
    CTimeLineCtrl* line = TimeLine();
    const QRect bar = line->CurrentBarRect();
    ASSERT_FALSE(bar.isEmpty());
    const int x = line->XOf(9 * 3600 + 30 * 60);
    const int64_t expected = Local(2013, 12, 17) + line->TimeAt(x);
    const size_t searchesBefore = m_journal.Count("segment-search");
    QTest::mouseDClick(line, Qt::LeftButton, {}, QPoint(x, bar.center().y()));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    ASSERT_TRUE(WaitFor([&] { return DataOf("playback-start").size() == 2; }));
    const auto starts = DataOf("playback-start");
    const QDateTime at = QDateTime::fromSecsSinceEpoch(expected);
    EXPECT_EQ(TimeAt(starts[1], 4), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
    EXPECT_EQ(TimeAt(starts[1], 16), "2037-12-31 00:00:00");
    EXPECT_EQ(m_journal.Count("playback-stop"), 1u);
    EXPECT_NE(Record(0).hPlay, 0u);
    // The row is reloaded at the next second: the timer's, which a loaded
    // machine may have ticked already, or one ticked here.
    EXPECT_TRUE(WaitFor([&] {
        TimeLinePanel()->OnSecondTick();
        clientkit::WaitForDeviceTasks();
        return m_journal.Count("segment-search") > searchesBefore;
    }, 10000)) << "the row was not reloaded";
    EXPECT_EQ(Record(0).byStream, 0);

    // A day without segments leaves the row empty: a click there has no
    // date to play.
    m_sim->Sim().SetSearchRecords(kCmdSegmentSearch, {});
    QVMX_Time_t day{};
    day.wYear = 2013;
    day.byMonth = 12;
    day.byDay = 17;
    TimeLinePanel()->LoadSegments(0, day);
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    ASSERT_FALSE(line->HasRow(0));
    QTest::mouseDClick(line, Qt::LeftButton, {}, QPoint(x, bar.center().y()));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(m_journal.Count("playback-start"), 2u);
    EXPECT_EQ(m_journal.Count("playback-stop"), 1u);
}

TEST_F(PlayBackTest, BarPausesResumesStepsAndChangesSpeedWithinItsRange) {
    PlayDayAndTick();
    CSkinButton* play = BarButton(CPlayBackPanel::IDC_PLAY);
    ASSERT_TRUE(play->isEnabled());
    EXPECT_TRUE(Bar()->ShowsPause());
    // Each command runs on a device task; the bar says its outcome once
    // the task is done.
    auto press = [&](CSkinButton* button) {
        Click(button);
        ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    };
    press(play);  // pause
    EXPECT_EQ(Entry(0, 0).nState, 3);
    EXPECT_FALSE(Bar()->ShowsPause());
    press(play);  // resume
    EXPECT_EQ(Entry(0, 0).nState, 1);
    press(play);  // pause, then a step resumes first
    press(BarButton(CPlayBackPanel::IDC_STEP));
    EXPECT_EQ(Entry(0, 0).nState, 10);
    EXPECT_FALSE(Bar()->ShowsPause());
    press(play);  // from stepping: resume
    EXPECT_EQ(Entry(0, 0).nState, 1);
    EXPECT_EQ(Controls(), (std::vector<std::string>{"3", "4", "3", "4", "10", "4"}));

    for (int i = 0; i < 5; ++i) press(BarButton(CPlayBackPanel::IDC_FASTER));
    EXPECT_EQ(Entry(0, 0).nSpeed, 4);
    EXPECT_EQ(Bar()->GetSpeedText(), LangText(234));
    press(BarButton(CPlayBackPanel::IDC_SLOWER));
    EXPECT_EQ(Entry(0, 0).nSpeed, 3);
    EXPECT_EQ(Bar()->GetSpeedText(), LangText(233));
    // The fifth faster was refused by the bar: four fast commands went out.
    EXPECT_EQ(Controls(),
              (std::vector<std::string>{"3", "4", "3", "4", "10", "4", "7:1", "7:2", "7:3", "7:4", "7:3"}));
    for (int i = 0; i < 3; ++i) press(BarButton(CPlayBackPanel::IDC_SLOWER));
    EXPECT_EQ(Entry(0, 0).nSpeed, 0);
    EXPECT_EQ(Bar()->GetSpeedText(), QString());

    press(BarButton(CPlayBackPanel::IDC_STOP));
    EXPECT_EQ(Record(0).hPlay, 0u);
    EXPECT_EQ(Entry(0, 0).hPlayBack, 0u);
    EXPECT_EQ(Status().dwPlayBacks, 0u);
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(BarButton(CPlayBackPanel::IDC_SNAPSHOT)->isEnabled());
    EXPECT_FALSE(TimeLine()->HasRow(0));
}

TEST_F(PlayBackTest, SnapshotOfThePlayingPaneIsTheChannelsPicture) {
    PlayDayAndTick();
    CVideoPane* pane = Bar()->GetGrid()->GetPane(0);
    ASSERT_TRUE(WaitFor([&] {
        const QImage image = Grab(pane);
        return Near(image.pixelColor(image.width() / 2, image.height() / 2), Rgb(0xD97336));
    }));
    Click(BarButton(CPlayBackPanel::IDC_SNAPSHOT));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    const QDir dir(m_data->PlaybackPicFilesDir);
    const QStringList shots = dir.entryList({QStringLiteral("PlayBack_DVR1_CHAN02_TIME*.bmp")}, QDir::Files);
    ASSERT_EQ(shots.size(), 1) << dir.path().toStdString();
    QProcess identify;
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %z %[channels]"), dir.filePath(shots[0])});
    ASSERT_TRUE(identify.waitForFinished(20000));
    EXPECT_EQ(identify.readAllStandardOutput().trimmed().toStdString(), "BMP3 8 srgb");
    const QImage shot(dir.filePath(shots[0]), "BMP");
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(Near(shot.pixelColor(shot.width() / 2, shot.height() / 2), Rgb(0xD97336)));
    ASSERT_EQ(FileDialogs().OpenedFolders().size(), 1u);
}

TEST_F(PlayBackTest, EndOfTheRangeEmptiesThePaneAndGreysTheButtons) {
    m_sim->Sim().SetRecordings(0, {{LocalUs(2013, 12, 17, 9), LocalUs(2013, 12, 17, 9, 0, 2), 1}});
    MakeMainPanel();
    SelectChannel(0, 0);
    Search()->GetCalendar()->SetDate(2013, 12, 17);
    Ctrl<CCJFlatComboBox>(Search(), CRecSearchPanel::IDC_HOUR)->setCurrentIndex(9);
    Click(Ctrl<CSkinButton>(Search(), CRecSearchPanel::IDC_LOCATE));
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    ASSERT_NE(Record(0).hPlay, 0u);
    ASSERT_TRUE(BarButton(CPlayBackPanel::IDC_PLAY)->isEnabled());
    // The device announces the end; the main panel's dispatcher ends the pane.
    ASSERT_TRUE(WaitFor([&] { return Record(0).hPlay == 0; }, 10000));
    EXPECT_EQ(Entry(0, 0).hPlayBack, 0u);
    EXPECT_FALSE(BarButton(CPlayBackPanel::IDC_PLAY)->isEnabled());
    EXPECT_FALSE(BarButton(CPlayBackPanel::IDC_STOP)->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return Status().dwPlayBacks == 0; }));
}

TEST_F(PlayBackTest, AnotherDeviceInThePaneLeavesNoDeadEntryBehind) {
    CSimDevice& second = AddSimulator();
    StoreDevice(m_data, 1, second);
    ASSERT_TRUE(clientkit::LoginNow(m_data, 1, FALSE));
    PlayDayAndTick();
    const uint32_t first = Entry(0, 0).hPlayBack;
    ASSERT_NE(first, 0u);
    Search()->RebuildTree();
    SelectChannel(1, 0);
    PickDay(2013, 12, 17);
    EXPECT_EQ(Record(0).iDevIndex, 1);
    EXPECT_NE(Entry(1, 0).hPlayBack, 0u);
    EXPECT_EQ(Entry(0, 0).hPlayBack, 0u);
    EXPECT_EQ(Entry(0, 0).nState, 3);
    // The first device's playback stops on a device task.
    ASSERT_TRUE(clientkit::WaitForDeviceTasks());
    EXPECT_EQ(Status().dwPlayBacks, 1u);
}

}  // namespace
}  // namespace viewtest
