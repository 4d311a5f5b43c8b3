// Periods under ORV_TEST_TIME_DIVISOR (this program runs with 10).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "CClientTest.h"
#include "ScaledTimer.h"
#include "UiProbe.h"

using namespace clientkit;

namespace {

using ScaledTimerTest = CClientTest;

// With divisor 10, 1000 ms becomes 100 and 3000 becomes 300, and 5 becomes 1 because a period
// never drops below one millisecond. A single shot of 2000 ms scaled to 200 has to fire well
// inside the 1500 ms limit, which it could not do unscaled.
TEST_F(ScaledTimerTest, PeriodsShrinkByTheDivisor) {
    EXPECT_EQ(ScaledInterval(1000), 100);
    EXPECT_EQ(ScaledInterval(5), 1) << "never below a millisecond";
    QTimer timer;
    StartScaledTimer(timer, 3000);
    EXPECT_EQ(timer.interval(), 300);
    QElapsedTimer clock;
    clock.start();
    bool fired = false;
    QObject context;
    ScaledSingleShot(2000, &context, [&fired] { fired = true; });
    ASSERT_TRUE(WaitFor([&fired] { return fired; }, 1500));
    EXPECT_LT(clock.elapsed(), 1500);
}

}  // namespace
