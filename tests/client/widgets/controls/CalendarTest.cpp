// The calendar: dates set, stepped and shown, weekdays of every year, the
// held arrow's repeat, picking by double click, its size and colours.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <ctime>

#include "controls/CCalendarButton.h"
#include "CClientTest.h"
#include "ColorRef.h"
#include "UiProbe.h"

using namespace clientkit;

namespace {

using CalendarTest = CClientTest;

// Plain year, month and day, so that dates compare with == and print readably in failure messages
// through the operator below.
struct Ymd {
    int y, m, d;
    bool operator==(const Ymd&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Ymd& v) { return os << v.y << "-" << v.m << "-" << v.d; }

// Reads the shown date through GetDate and drops the weekday; the short values widen into Ymd's
// ints.
Ymd Shown(const CCalendarButton& cal) {
    short y = 0, m = 0, d = 0, wd = 0;
    cal.GetDate(&y, &m, &d, &wd);
    return {y, m, d};
}

// Weekdays count from 0 for Sunday: 1 January 2023 was a Sunday, 0, and 1 January 1970 a Thursday,
// 4. The rows cover dates on both sides of 1970 and 2038, and the century leap rules of 2100 and
// 2400.
TEST(CalendarMath, WeekdaysAndMonthLengths) {
    const struct {
        int y, m, d, weekday;
    } days[] = {
        {1970, 1, 1, 4},  {2023, 1, 1, 0},  {2023, 10, 1, 0}, {2036, 12, 31, 3}, {2037, 1, 1, 4},
        {2038, 1, 19, 2}, {2040, 3, 1, 4},  {2100, 1, 1, 5},  {2400, 2, 29, 2},  {1969, 12, 31, 3},
    };
    for (const auto& c : days)
        EXPECT_EQ(CCalendarButton::Weekday(c.y, c.m, c.d), c.weekday) << c.y << "-" << c.m << "-" << c.d;
    // DaysInMonth keeps the Gregorian leap rule, so February has 28 days in 1900 and 29 in 2000;
    // it answers -1 for month 0 or 13.
    const struct {
        int y, m, days;
    } months[] = {{2023, 1, 31}, {2023, 4, 30}, {2023, 2, 28}, {2024, 2, 29}, {1900, 2, 28},
                  {2000, 2, 29}, {2023, 12, 31}, {2023, 0, -1}, {2023, 13, -1}};
    for (const auto& c : months) EXPECT_EQ(CCalendarButton::DaysInMonth(c.y, c.m), c.days) << c.y << "-" << c.m;
}

// Each case first sets an unrelated date, so the second SetDate must also change the month, not
// only the day. The rows show the clamping: 1969 with zero month and day becomes 1 January 1970,
// month 13 becomes December, and a day past the month's end becomes its last day.
TEST_F(CalendarTest, SetDateClampsAndCompares) {
    const struct {
        const char* what;
        Ymd before;
        Ymd set;
        Ymd shown;
        int firstWeekday;
        int days;
    } cases[] = {
        {"the month is part of the comparison", {2023, 1, 31}, {2023, 10, 31}, {2023, 10, 31}, 0, 31},
        {"before 1970 and zeros", {2023, 5, 5}, {1969, 0, 0}, {1970, 1, 1}, 4, 31},
        {"day past the month's end", {2023, 5, 5}, {2024, 2, 31}, {2024, 2, 29}, 4, 29},
        {"month past December", {2023, 5, 5}, {2030, 13, 15}, {2030, 12, 15}, 0, 31},
        {"after 2036", {2023, 5, 5}, {2037, 1, 1}, {2037, 1, 1}, 4, 31},
        {"March 2040", {2023, 5, 5}, {2040, 3, 1}, {2040, 3, 1}, 4, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCalendarButton cal;
        cal.SetDate(c.before.y, c.before.m, c.before.d);
        cal.SetDate(c.set.y, c.set.m, c.set.d);
        EXPECT_EQ(Shown(cal), c.shown);
        EXPECT_EQ(cal.GetFirstWeekday(), c.firstWeekday);
        EXPECT_EQ(cal.GetShownDays(), c.days);
        // The grid fills row by row, seven cells to a row, from the month's first weekday; for 29
        // February 2024, cell 4 + 29 - 1 = 32 lands at row 4, column 4.
        int cell = c.firstWeekday + c.shown.d - 1;
        EXPECT_EQ(cal.GetSelectedRow(), cell / 7);
        EXPECT_EQ(cal.GetSelectedCol(), cell % 7);
        short weekday = -1;
        // Null pointers are taken for the parts not wanted; only the weekday is read here.
        cal.GetDate(nullptr, nullptr, nullptr, &weekday);
        EXPECT_EQ(weekday, CCalendarButton::Weekday(c.shown.y, c.shown.m, c.shown.d));
    }
}

// A step keeps the day where the new month has it and clamps it otherwise; a step below January
// 1970 leaves the date as it was.
TEST_F(CalendarTest, Stepping) {
    using K = CCalendarButton;
    const struct {
        const char* what;
        Ymd from;
        CCalendarButton::StepKind step;
        Ymd to;
    } cases[] = {
        {"month back from January 1970", {1970, 1, 10}, K::kMonthBack, {1970, 1, 10}},
        {"year back from 1970", {1970, 6, 10}, K::kYearBack, {1970, 6, 10}},
        {"month back keeps the day within the month", {2024, 3, 31}, K::kMonthBack, {2024, 2, 29}},
        {"month back over a year", {1971, 1, 5}, K::kMonthBack, {1970, 12, 5}},
        {"month forward over a year", {2023, 12, 31}, K::kMonthForward, {2024, 1, 31}},
        {"year forward past 2038", {2037, 12, 1}, K::kYearForward, {2038, 12, 1}},
        {"year back from a leap day", {2024, 2, 29}, K::kYearBack, {2023, 2, 28}},
    };
    for (const auto& c : cases) {
        CCalendarButton cal;
        cal.SetDate(c.from.y, c.from.m, c.from.d);
        cal.Step(c.step);
        EXPECT_EQ(Shown(cal), c.to) << c.what;
    }
}

TEST_F(CalendarTest, TodayIsTheLocalDate) {
    // Far east of Greenwich the local date runs up to 14 hours ahead of
    // the UTC date.
    const char* old = std::getenv("TZ");
    // setenv may invalidate getenv's pointer, so the old value is copied before the zone changes;
    // a null old value means TZ was unset.
    std::string saved = old != nullptr ? old : "";
    setenv("TZ", "Pacific/Kiritimati", 1);
    tzset();
    // The calendar reads today while the far-east zone is in force, and the expected date is taken
    // in the same zone before TZ is restored.
    CCalendarButton cal;
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // The zone is restored before the assertion, so that a failure cannot leave it changed for
    // later tests.
    tzset();
    EXPECT_EQ(Shown(cal), (Ymd{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}));
}

TEST_F(CalendarTest, SizeAndResizeShowToday) {
    QWidget parent;
    auto* cal = new CCalendarButton(&parent);
    // A new calendar is 200 by 200; a resize keeps the width at 200 and takes only the new height.
    EXPECT_EQ(cal->size(), QSize(200, 200));
    cal->SetDate(2001, 2, 3);
    parent.show();
    EXPECT_EQ(Shown(*cal), (Ymd{2001, 2, 3})) << "showing is no resize";
    cal->resize(150, 300);
    EXPECT_EQ(cal->size(), QSize(200, 300));
    // Any resize shows today again, replacing the 2001 date set above.
    QDate today = QDate::currentDate();
    EXPECT_EQ(Shown(*cal), (Ymd{today.year(), today.month(), today.day()})) << "a new size shows today";
}

TEST_F(CalendarTest, ClicksSelectAndADoubleClickPicksOnce) {
    QWidget parent;
    auto* cal = new CCalendarButton(&parent);
    cal->SetDate(2023, 10, 1);  // 1 October 2023 is a Sunday: row 0, column 0
    parent.show();
    QSignalSpy picked(cal, &CCalendarButton::DayPicked);
    // With 1 October on column 0, row 2 column 0 is cell 14, which is day 15.
    QPoint day15 = cal->CellRect(2, 0).center();
    QTest::mouseClick(cal, Qt::LeftButton, Qt::NoModifier, day15);
    EXPECT_EQ(Shown(*cal), (Ymd{2023, 10, 15}));
    EXPECT_EQ(picked.count(), 0);
    // The double click's own presses and releases must count as one pick, not two.
    QTest::mouseDClick(cal, Qt::LeftButton, Qt::NoModifier, day15);
    QTest::mouseRelease(cal, Qt::LeftButton, Qt::NoModifier, day15);
    EXPECT_EQ(picked.count(), 1);
    QTest::mouseClick(cal, Qt::LeftButton, Qt::NoModifier, day15);
    EXPECT_EQ(picked.count(), 1) << "a single click on the selected day picks nothing";

    // The last cells show November, dimmed: a click there shows it, the
    // selected day kept.
    QTest::mouseClick(cal, Qt::LeftButton, Qt::NoModifier, cal->CellRect(5, 6).center());
    // Cell 41 would be day 42, past October's 31 days, so it belongs to November; day 15 stays
    // selected.
    EXPECT_EQ(Shown(*cal), (Ymd{2023, 11, 15}));
    // A leading dimmed cell of November belongs to October, so clicking it moves the shown month
    // back.
    QTest::mouseClick(cal, Qt::LeftButton, Qt::NoModifier, cal->CellRect(0, 0).center());
    EXPECT_EQ(Shown(*cal), (Ymd{2023, 10, 15})) << "26 October is dimmed in November";
    // Two clicks in a row on the year arrow must step only once.
    QTest::mouseDClick(cal, Qt::LeftButton, Qt::NoModifier, cal->ArrowRect(CCalendarButton::kYearForward).center());
    EXPECT_EQ(Shown(*cal), (Ymd{2024, 10, 15})) << "a double click on an arrow steps once";
}

TEST_F(CalendarTest, ColoursOfTheSelectedDay) {
    QWidget parent;
    auto* cal = new CCalendarButton(&parent);
    cal->SetDate(2023, 10, 15);
    parent.show();
    // The selected cell's rectangle, found from the row and column the calendar reports.
    QRect cell = cal->CellRect(cal->GetSelectedRow(), cal->GetSelectedCol());
    QImage shot = Grab(cal);
    // The frame is checked as a one-pixel row along the cell's top and a one-pixel column down its
    // left side; the cell's fill starts one pixel inside them.
    EXPECT_TRUE(RegionIs(shot, QRect(cell.x(), cell.y(), cell.width(), 1), QColor(0, 148, 255))) << "frame";
    EXPECT_TRUE(RegionIs(shot, QRect(cell.x(), cell.y(), 1, cell.height()), QColor(0, 148, 255)));
    EXPECT_TRUE(RegionIs(shot, QRect(cell.x() + 1, cell.y() + 1, 3, 3), QColor(34, 34, 34))) << "cell";
    EXPECT_TRUE(RegionIs(shot, QRect(1, 1, 4, 4), QColor(34, 34, 34))) << "header band";
    EXPECT_TRUE(RegionIs(shot, QRect(0, 0, 200, 1), QColor(83, 83, 83))) << "border";
    EXPECT_TRUE(RegionIs(shot, QRect(1, 25, 3, 3), QColor(43, 43, 43))) << "background";
    // Once disabled, the same frame is drawn in grey.
    cal->setEnabled(false);
    shot = Grab(cal);
    EXPECT_TRUE(RegionIs(shot, QRect(cell.x(), cell.y(), cell.width(), 1), QColor(150, 150, 150))) << "disabled";
}

TEST_F(CalendarTest, HeldArrowStepsOncePerPeriod) {
    // In real time: the one test of this timer.
    QWidget parent;
    auto* cal = new CCalendarButton(&parent);
    cal->SetDate(2023, 1, 1);
    parent.show();
    // The arrow is pressed and held: it steps once at the press, then once each kRepeatMs.
    QPoint arrow = cal->ArrowRect(CCalendarButton::kMonthForward).center();
    QElapsedTimer clock;
    clock.start();
    QTest::mousePress(cal, Qt::LeftButton, Qt::NoModifier, arrow);
    EXPECT_EQ(Shown(*cal).m, 2) << "one step at the press";
    // Month 5 means three repeat steps after the press step, 2 to 5, so at least three periods
    // must have passed; the 9/10 allows for timer slack.
    ASSERT_TRUE(WaitFor([&] { return Shown(*cal).m >= 5; }, 5000));
    qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 3 * CCalendarButton::kRepeatMs * 9 / 10) << "three more steps took three periods";
    // After the release, waiting three more periods must leave the month unchanged.
    QTest::mouseRelease(cal, Qt::LeftButton, Qt::NoModifier, arrow);
    int month = Shown(*cal).m;
    QTest::qWait(3 * CCalendarButton::kRepeatMs);
    EXPECT_EQ(Shown(*cal).m, month) << "released: no more steps";
}

}  // namespace
