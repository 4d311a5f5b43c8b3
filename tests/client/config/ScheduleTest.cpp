// The week schedule editor on the schedule page: validation before Set as
// a table, days edited in turn (chosen by a click and by a wheel turn on
// the unfocused list) reaching one Set, the day copy, the copy-to-days
// summary and button, and both blocks per copy-to target.
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

#include "ConfigTest.h"

using namespace clientkit;
using namespace configtest;

namespace {

// The box text the page shows when the schedule fails validation.
const QString kBadSchedule = QStringLiteral("时间设置有问题，请保证结束时间大于开始时间，并且时间段不允许重叠！");
// Each schedule block's read and write command.
constexpr uint16_t kRecordGet = 0x0A0B, kRecordSet = 0x0A0D, kSnapshotGet = 0x0A0F, kSnapshotSet = 0x0A11;
// Offsets of the week timetable in the recording block and in the snapshot block.
constexpr size_t kRecordWeek = 1, kSnapshotWeek = 5;
constexpr int kSunday = 0, kMonday = 1, kTuesday = 2, kWednesday = 3;

// A period: its day, its slot within the day, its on flag, then its start hour and minute and its
// end hour and minute.
struct Period {
    int nDay, nPeriod;
    uint8_t on, sh, sm, eh, em;
};

// The timetable is 7 days of 64 bytes, each day holding 8 periods of 8 bytes: for example,
// Monday's slot 1 in the recording block is at 1 + 64 + 8 = 73.
uint8_t* PeriodAt(std::vector<uint8_t>& block, size_t week, int day, int period) {
    return block.data() + week + 64 * static_cast<size_t>(day) + 8 * static_cast<size_t>(period);
}

// Writes only bytes 0 to 4 of the period; bytes 5 to 7 keep whatever the block held.
void Put(std::vector<uint8_t>& block, size_t week, const Period& p) {
    uint8_t* at = PeriodAt(block, week, p.nDay, p.nPeriod);
    at[0] = p.on;
    at[1] = p.sh;
    at[2] = p.sm;
    at[3] = p.eh;
    at[4] = p.em;
}

// A block of that size whose timetable is empty (every period off, all its
// bytes 0) and whose other bytes are none of them zero.
std::vector<uint8_t> Empty(size_t size, size_t week, uint8_t flag, uint32_t seed) {
    auto block = Fixture(size, seed);
    // 448 bytes are the 7 days of 64.
    std::fill(block.begin() + static_cast<long>(week), block.begin() + static_cast<long>(week + 448), 0);
    block[0] = flag;
    return block;
}

class ScheduleTest : public ConfigTest {
protected:
    // Showing 546 and then 547 makes the schedule page read the blocks just loaded; the journal is
    // cleared, so Writes() then holds only what follows.
    CRemoteConfigPage* Reopen() {
        ShowPage(546);
        CRemoteConfigPage* page = ShowPage(547);
        ClearJournal();
        return page;
    }
    void Load(const std::vector<uint8_t>& record, const std::vector<uint8_t>& snapshot, uint8_t channel = 0) {
        Sim().SetConfigBlock(kRecordGet, channel, record);
        Sim().SetConfigBlock(kSnapshotGet, channel, snapshot);
    }
};

TEST_F(ScheduleTest, ValidationBeforeSet) {
    Login();
    OpenDialog();
    struct Case {
        const char* what;
        uint8_t byRecordFlag, bySnapshotFlag;
        std::vector<Period> periods;  // of the recording schedule, or the snapshot one when only it is on
        bool bSent;
    };
    const Case cases[] = {
        {"an empty period", 1, 0, {{kMonday, 0, 1, 8, 0, 8, 0}}, true},
        {"an end before the start", 1, 0, {{kMonday, 0, 1, 8, 0, 7, 59}}, false},
        {"periods that touch", 1, 0, {{kMonday, 0, 1, 8, 0, 12, 0}, {kMonday, 1, 1, 12, 0, 18, 0}}, true},
        {"periods that overlap", 1, 0, {{kMonday, 0, 1, 8, 0, 12, 1}, {kMonday, 1, 1, 12, 0, 18, 0}}, false},
        {"a period switched off", 1, 0, {{kMonday, 0, 0, 12, 0, 8, 0}}, true},
        {"an overlap in a period no row shows", 1, 0, {{kMonday, 0, 1, 8, 0, 12, 0}, {kMonday, 6, 1, 11, 0, 13, 0}},
         false},
        {"an overlap on a Sunday", 1, 0, {{kSunday, 2, 1, 8, 0, 12, 0}, {kSunday, 4, 1, 11, 0, 13, 0}}, false},
        {"an overlap in a schedule that is off", 0, 0, {{kMonday, 0, 1, 8, 0, 12, 1}, {kMonday, 1, 1, 12, 0, 18, 0}},
         true},
        {"an overlap in the snapshot schedule", 0, 1, {{kMonday, 0, 1, 8, 0, 12, 1}, {kMonday, 1, 1, 12, 0, 18, 0}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = Empty(462, kRecordWeek, c.byRecordFlag, 41);
        auto snapshot = Empty(453, kSnapshotWeek, c.bySnapshotFlag, 42);
        for (const Period& p : c.periods) {
            // When the snapshot schedule is on, the periods go into it; otherwise they go into the
            // recording schedule.
            if (c.bySnapshotFlag != 0)
                Put(snapshot, kSnapshotWeek, p);
            else
                Put(record, kRecordWeek, p);
        }
        Load(record, snapshot);
        CRemoteConfigPage* page = Reopen();
        Boxes().ExpectText(c.bSent ? kDone : kBadSchedule, IDOK);
        ClickCtrl(page, 574);
        // A sent Set writes both blocks, so it makes two writes.
        EXPECT_EQ(Writes().size(), c.bSent ? 2u : 0u);
    }
}

TEST_F(ScheduleTest, DaysEditedInTurnReachOneSetWithBothBlocksPerTarget) {
    Login();
    const auto record = Empty(462, kRecordWeek, 1, 43);
    const auto snapshot = Empty(453, kSnapshotWeek, 0, 44);
    // The blocks are loaded on channel 1, which is then picked in list 471.
    Load(record, snapshot, 1);
    CRemoteConfigPage* page = OpenAt(547);
    PickItem(page, 471, QStringLiteral("通道02"));
    // Adds channel 3 as a copy-to target, alongside the picked channel 1.
    CheckItem(page, 373, QStringLiteral("通道04"));
    ExpectShown(page, {{1197, "[x]"}, {473, QStringLiteral("星期一")}, {1199, "[ ]"}});
    EXPECT_FALSE(PageCtrl(page, 1116)->isEnabled()) << "a row's times follow its box";

    // Monday, row 0, with its stream profile and audio.
    ClickCtrl(page, 1199);
    EXPECT_TRUE(PageCtrl(page, 1116)->isEnabled());
    TypeInto(page, 1116, "8");
    TypeInto(page, 1120, "12");
    TypeInto(page, 1122, "30");
    PickItem(page, 1085, QStringLiteral("主码流配置二"));
    PickItem(page, 1086, QStringLiteral("录音频"));
    // Tuesday by a click in the list, row 1.
    PickItem(page, 473, QStringLiteral("星期二"));
    ExpectShown(page, {{1199, "[ ]"}, {1116, "0"}});
    ClickCtrl(page, 1200);
    TypeInto(page, 1125, "13");
    TypeInto(page, 1129, "14");
    // Wednesday by a wheel turn over the list, which has no focus.
    auto* weekday = PageCtrl<QComboBox>(page, 473);
    ASSERT_FALSE(weekday->hasFocus());
    // One notch down (angle delta -120) on the unfocused list moves it from Tuesday to Wednesday.
    QWheelEvent wheel(QPointF(5, 5), weekday->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(weekday, &wheel);
    ExpectShown(page, {{473, QStringLiteral("星期三")}, {1200, "[ ]"}});
    ClickCtrl(page, 1199);
    TypeInto(page, 1116, "20");
    TypeInto(page, 1120, "21");

    Send(page, 574);
    auto recordOut = record;
    Put(recordOut, kRecordWeek, {kMonday, 0, 1, 8, 0, 12, 30});
    // Bytes 6 and 7 of Monday's slot 0 become 1 from the stream profile and audio picks.
    PeriodAt(recordOut, kRecordWeek, kMonday, 0)[6] = 1;
    PeriodAt(recordOut, kRecordWeek, kMonday, 0)[7] = 1;
    Put(recordOut, kRecordWeek, {kTuesday, 1, 1, 13, 0, 14, 0});
    Put(recordOut, kRecordWeek, {kWednesday, 0, 1, 20, 0, 21, 0});
    // Each target gets the recording block and then the snapshot block: channel 1 first, then
    // channel 3.
    ExpectWrites({{kRecordSet, 1, recordOut}, {kSnapshotSet, 1, snapshot}, {kRecordSet, 3, recordOut},
                  {kSnapshotSet, 3, snapshot}});
}

TEST_F(ScheduleTest, TheShownDayCopiedToEveryDayCarriesAllItsPeriods) {
    Login();
    auto record = Empty(462, kRecordWeek, 1, 45);
    Put(record, kRecordWeek, {kMonday, 0, 1, 8, 0, 9, 0});
    Put(record, kRecordWeek, {kMonday, 7, 1, 22, 0, 23, 0});  // no row shows it
    // Byte 5 of a slot that no row shows must travel with the copy too.
    PeriodAt(record, kRecordWeek, kMonday, 7)[5] = 0x77;
    const auto snapshot = Empty(453, kSnapshotWeek, 0, 46);
    Load(record, snapshot);
    CRemoteConfigPage* page = OpenAt(547);
    ExpectShown(page, {{1115, QStringLiteral("未选")}});
    EXPECT_FALSE(PageCtrl(page, 382)->isEnabled());
    CheckItem(page, 1115, QStringLiteral("星期一"));
    CheckItem(page, 1115, QStringLiteral("星期三"));
    ExpectShown(page, {{1115, QStringLiteral("星期:一,三,")}});
    EXPECT_TRUE(PageCtrl(page, 382)->isEnabled());
    CheckItem(page, 1115, QStringLiteral("全选"));
    ExpectShown(page, {{1115, QStringLiteral("全选")}});
    TypeInto(page, 1122, "15");  // Monday's first period now ends at 09:15
    ClickCtrl(page, 382);
    Send(page, 574);
    auto recordOut = record;
    PeriodAt(recordOut, kRecordWeek, kMonday, 0)[4] = 15;
    // Monday's 64 bytes, including slot 7 and its byte 5, replace every day, Monday included.
    for (int day = 0; day < 7; ++day)
        std::copy_n(PeriodAt(recordOut, kRecordWeek, kMonday, 0), 64, PeriodAt(recordOut, kRecordWeek, day, 0));
    ExpectWrites({{kRecordSet, 0, recordOut}, {kSnapshotSet, 0, snapshot}});
    // Unchecked, the list leaves the copy button disabled, also while the
    // schedule is off.
    CheckItem(page, 1115, QStringLiteral("全选"), false);
    // Turning the schedule off disables the day list; the copy button stays disabled while no day
    // is checked, and checking one enables it even while the schedule is off.
    ClickCtrl(page, 1197);
    EXPECT_FALSE(PageCtrl(page, 473)->isEnabled());
    EXPECT_FALSE(PageCtrl(page, 382)->isEnabled());
    CheckItem(page, 1115, QStringLiteral("星期五"));
    EXPECT_TRUE(PageCtrl(page, 382)->isEnabled());
}

TEST_F(ScheduleTest, AStreamProfileNoListOffersGoesBackAsItCame) {
    Login();
    auto record = Empty(462, kRecordWeek, 1, 47);
    Put(record, kRecordWeek, {kMonday, 2, 1, 8, 0, 9, 0});
    // Values no profile or audio list offers are shown as the numbers 7 and 9, and they go back
    // unchanged.
    PeriodAt(record, kRecordWeek, kMonday, 2)[6] = 7;
    PeriodAt(record, kRecordWeek, kMonday, 2)[7] = 9;
    Load(record, Empty(453, kSnapshotWeek, 0, 48));
    CRemoteConfigPage* page = OpenAt(547);
    ExpectShown(page, {{1090, "7"}, {1091, "9"}});
    Send(page, 574);
    ASSERT_EQ(Writes().size(), 2u);
    EXPECT_EQ(Writes()[0].data, record);
}

// With no channels the Set button is disabled, and calling its handler directly still writes
// nothing.
TEST_F(ScheduleTest, ADeviceWithoutChannelsHasNothingToWrite) {
    auto capacity = Sim().Capacity();
    capacity[63] = 0;
    capacity[69] = 0;
    Sim().SetCapacity(capacity);
    Login();
    CRemoteConfigPage* page = OpenAt(547);
    EXPECT_FALSE(PageCtrl(page, 574)->isEnabled());
    InvokeHandler(page, 574);
    EXPECT_TRUE(Writes().empty());
}

}  // namespace
