// The time line as it paints and keeps its rows: type colours on the
// current and the thin rows, the pointer line, the ruler's end labels, and
// days that the clock change makes 23 or 25 hours long.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "CClientTest.h"
#include "playback/CTimeLineCtrl.h"
#include "skin/ColorHLS.h"
#include "ColorRef.h"
#include "PlayBackFixture.h"
#include "playback/PlayBackOps.h"
#include "UiProbe.h"
#include "ViewTime.h"

using namespace clientkit;

namespace {

using viewtest::Local;
using viewtest::Near;

// Some pixel of the colour inside the rectangle.
bool Shows(const QImage& image, const QRect& rc, const QColor& colour) {
    for (int y = rc.top(); y <= rc.bottom(); ++y)
        for (int x = rc.left(); x <= rc.right(); ++x)
            if (image.valid(x, y) && Near(image.pixelColor(x, y), colour, 10)) return true;
    return false;
}

class TimeLineCtrlTest : public CClientTest {};

TEST_F(TimeLineCtrlTest, TypesColourTheCurrentAndThinRowsPointerAndRulerEnds) {
    QWidget holder;
    auto* line = new CTimeLineCtrl(&holder);  // owned by the holder
    line->setGeometry(0, 0, 722, 200);
    holder.resize(722, 200);
    holder.show();
    line->SetRowCount(4);
    line->SetCurrentRow(1);
    const int64_t day = Local(2013, 12, 17);
    for (int type = 0; type < 5; ++type)
        line->AddSegment(1, type, day + (2 + 4 * type) * 3600, day + (4 + 4 * type) * 3600, FALSE);
    line->AddSegment(0, 1, day + 2 * 3600, day + 4 * 3600, TRUE);
    const QRect bar = line->CurrentBarRect();
    const QRect thin = line->ThinRowRect(0);
    ASSERT_FALSE(bar.isEmpty());
    ASSERT_FALSE(thin.isEmpty());
    QImage image = Grab(line);
    for (int type = 0; type < 5; ++type) {
        const int x = line->XOf((3 + 4 * type) * 3600);
        EXPECT_TRUE(Near(image.pixelColor(x, bar.top() + bar.height() / 2),
                         ColorFromColorRef(CTimeLineCtrl::TypeColor(type)), 3))
            << "type " << type;
    }
    const int x1 = line->XOf(3 * 3600);
    EXPECT_TRUE(Near(image.pixelColor(x1, thin.top() + thin.height() / 2),
                     ColorFromColorRef(AdjustColorHLS(CTimeLineCtrl::TypeColor(1), -60, -40)), 3));
    // The ruler: "00:00" from the area's left edge, "24:00" up to its right.
    const QRect area = line->GetArea();
    const QColor ruler = ColorFromColorRef(CTimeLineCtrl::kRulerColor);
    const int labelTop = bar.top() - 16;
    EXPECT_TRUE(Shows(image, QRect(area.left(), labelTop, 12, 9), ruler));
    EXPECT_TRUE(Shows(image, QRect(area.left() + area.width() - 12, labelTop, 12, 9), ruler));
    EXPECT_FALSE(Shows(image, QRect(area.left() + area.width() + 1, labelTop, 722 - area.width() - area.left() - 1, 9), ruler));

    // The pointer line follows the mouse in green.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 50), line->mapToGlobal(QPointF(300, 50)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(line, &move);
    image = Grab(line);
    EXPECT_EQ(line->GetPointerX(), 300);
    EXPECT_TRUE(Near(image.pixelColor(300, bar.top() + 2), QColor(0, 255, 0), 3));
}

TEST_F(TimeLineCtrlTest, DaysOfTheClockChangeEndAtTheNextMidnight) {
    const QByteArray old = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Summer time: 12:00 local is 10:00 UTC (daylight saving 0 would say 11:00).
    QVMX_Time_t summer{};
    summer.wYear = 2013;
    summer.byMonth = 7;
    summer.byDay = 1;
    summer.byHour = 12;
    EXPECT_EQ(DevTimeToTime64(summer), std::optional<int64_t>(1372672800));
    EXPECT_EQ(LocalDevTime(1372672800)->byHour, 12);

    QWidget holder;
    auto* line = new CTimeLineCtrl(&holder);  // owned by the holder
    line->resize(722, 100);
    // 27 October 2013 has 25 hours: 23:30 is still that day.
    const int64_t autumn = Local(2013, 10, 27);
    EXPECT_EQ(LocalDayStart(Local(2013, 10, 27, 23, 30)), autumn);
    EXPECT_EQ(LocalNextDayStart(autumn) - autumn, 25 * 3600);
    line->AddSegment(0, 1, Local(2013, 10, 27, 10), Local(2013, 10, 27, 11), FALSE);
    EXPECT_EQ(line->GetDayStart(0), autumn);
    EXPECT_TRUE(line->SetCurrentTime(0, Local(2013, 10, 27, 23, 30)));
    EXPECT_EQ(line->GetCurrentSecond(0), 24u * 3600 + 1800);
    EXPECT_FALSE(line->SetCurrentTime(0, Local(2013, 10, 28, 0, 0)));
    // 31 March 2013 has 23 hours: its midnight, and the next day at 23:00 UTC.
    const int64_t spring = Local(2013, 3, 31);
    EXPECT_EQ(LocalNextDayStart(spring) - spring, 23 * 3600);
    line->ClearRow(-1);
    line->AddSegment(0, 0, Local(2013, 3, 31, 12), Local(2013, 3, 31, 13), FALSE);
    EXPECT_EQ(line->GetDayStart(0), spring);
    EXPECT_TRUE(line->SetCurrentTime(0, Local(2013, 3, 31, 23, 59)));
    EXPECT_FALSE(line->SetCurrentTime(0, Local(2013, 4, 1, 0, 0)));

    if (old.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", old);
    tzset();
}

}  // namespace
