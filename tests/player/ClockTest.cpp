#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "CReferenceClock.h"
#include "DebugSink.h"

namespace {

std::atomic<uint64_t> g_now{0};
uint64_t FakeNow() { return g_now.load(); }

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 5'000'000'000ull;
        CReferenceClock::SetNowSourceForTest(&FakeNow);
        OrvSetDebugSinkForTest([this](const char* line) { m_log.emplace_back(line); });
    }
    void TearDown() override {
        CReferenceClock::SetNowSourceForTest(nullptr);
        OrvSetDebugSinkForTest({});
    }
    uint64_t Convert(CReferenceClock& clock, uint64_t t) {
        clock.Convert(t);
        return t;
    }
    size_t Jumps() const {
        size_t n = 0;
        for (const auto& line : m_log) n += line.find("重置参考时钟") != std::string::npos;
        return n;
    }
    std::vector<std::string> m_log;
};

TEST_F(ClockTest, StampsKeepTheirDistanceAfterAReset) {
    CReferenceClock clock;
    const uint64_t W = g_now;
    EXPECT_EQ(Convert(clock, 1'000'000'000'000ull), W);
    g_now += 7;  // later conversions do not re-read the clock
    EXPECT_EQ(Convert(clock, 1'000'000'040'000ull), W + 40'000);
    EXPECT_EQ(Convert(clock, 1'000'000'080'000ull), W + 80'000);
    EXPECT_EQ(Jumps(), 0u);
}

TEST_F(ClockTest, JumpsBeyondOneSecondReanchor) {
    struct Case {
        const char* name;
        int64_t step;
        bool reset;
    } cases[] = {
        {"exactly_one_second", 1'000'000, false},
        {"just_over_one_second", 1'000'001, true},
        {"backwards_over_one_second", -1'000'001, true},
        // A 32-bit difference would see only +40 ms here.
        {"wraps_32_bits", (int64_t{1} << 32) + 40'000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        CReferenceClock clock;
        const uint64_t first = 2'000'000'000'000ull;
        const uint64_t W = g_now;
        Convert(clock, first);
        g_now += 300;
        const uint64_t due = Convert(clock, first + static_cast<uint64_t>(c.step));
        EXPECT_EQ(due, c.reset ? W + 300 : W + static_cast<uint64_t>(c.step));
        EXPECT_EQ(Jumps(), c.reset ? 1u : 0u);
    }
}

TEST_F(ClockTest, DelayAndExplicitReset) {
    CReferenceClock clock;
    clock.SetDelay(200);
    const uint64_t W = g_now;
    EXPECT_EQ(Convert(clock, 10'000'000), W + 200'000);
    g_now += 1000;
    clock.Reset();
    EXPECT_EQ(Convert(clock, 10'040'000), W + 1000 + 200'000);
}

// A live stream's clock follows the stream: it re-anchors when a frame has
// left the time line by more than the delay plus one frame interval (the
// clock anchored at a slow first picture, or a stall), at once for a frame
// that early, for one that late only when the frame before it was late too.
// Within that the time line stays, unless every frame for a second came
// early: then it moves by their least lead. The interval is the stream's
// own.
TEST_F(ClockTest, FollowingTheStreamReanchorsBeyondTheDelayAndOneFrame) {
    struct Frame {
        uint64_t now;    // arrival, after the first frame's
        uint64_t stamp;  // after the first frame's
        uint64_t due;    // after the first frame's arrival, without the delay
    };
    // A backlog after a slow first picture: six frames within the delay and
    // one frame interval of their time line (the sixth just so), the seventh
    // beyond.
    std::vector<Frame> backlog;
    for (uint64_t k = 1; k <= 6; ++k) backlog.push_back({0, 40'000 * k, 40'000 * k});
    backlog.push_back({0, 280'000, 0});
    // The first frame came 30 ms late (the frames after it between 30 and
    // 35 ms early): after a second of that the time line moves by 30 ms.
    std::vector<Frame> leading;
    for (uint64_t k = 1; k <= 27; ++k) {
        const uint64_t stamp = 40'000 * k;
        leading.push_back({stamp - 30'000 - (k % 2) * 5'000, stamp, k < 26 ? stamp : stamp - 30'000});
    }
    // A frame on time within that second starts it anew.
    std::vector<Frame> onTime = leading;
    onTime[12].now = onTime[12].stamp;
    for (size_t i = 0; i < onTime.size(); ++i) onTime[i].due = onTime[i].stamp;
    struct Case {
        const char* name;
        bool follow;
        std::vector<Frame> frames;
    } cases[] = {
        {"in_step", true, {{40'000, 40'000, 40'000}, {80'000, 80'000, 80'000}}},
        {"early_beyond_after_a_slow_start", true, backlog},
        {"leading_for_a_second", true, leading},
        {"leading_with_a_frame_on_time", true, onTime},
        {"late_by_the_delay_and_a_frame", true, {{280'000, 40'000, 40'000}, {320'000, 80'000, 80'000}}},
        {"one_frame_late_beyond",
         true,
         {{300'000, 40'000, 40'000}, {300'000, 80'000, 80'000}, {300'000, 120'000, 120'000}}},
        {"late_beyond_after_a_stall",
         true,
         {{500'000, 40'000, 40'000}, {540'000, 80'000, 540'000}, {580'000, 120'000, 580'000}}},
        {"ten_frames_a_second",
         true,
         {{100'000, 100'000, 100'000}, {100'000, 200'000, 200'000}, {100'000, 300'000, 300'000},
          {100'000, 400'000, 400'000}}},
        {"playback_keeps_its_time_line", false, {{500'000, 40'000, 40'000}, {500'000, 80'000, 80'000}}},
        {"playback_fed_ahead", false, {{0, 40'000, 40'000}, {0, 80'000, 80'000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CReferenceClock clock;
        clock.SetFollowStream(c.follow);
        clock.SetDelay(200);
        const uint64_t W = g_now;
        const uint64_t first = 3'000'000'000'000ull;
        EXPECT_EQ(Convert(clock, first), W + 200'000);
        for (const Frame& f : c.frames) {
            g_now = W + f.now;
            EXPECT_EQ(Convert(clock, first + f.stamp), W + f.due + 200'000) << f.stamp;
        }
        EXPECT_EQ(Jumps(), 0u);
        g_now = W;
    }
}

// Device times that step within the bound, with the delay at 2000 ms and
// pictures that come as they are stamped: a step back (a lasting lag) and
// a step forward (a lasting lead) alike are taken up within a second and
// a frame of the step, after which every picture is held the whole delay
// again, and the clock never re-anchors (no picture is shown at once).
TEST_F(ClockTest, ALastingLagOrLeadWithinTheBoundIsTakenUp) {
    constexpr uint64_t kInterval = 40'000;
    constexpr int64_t kDelay = 2'000'000;
    for (const int64_t step : {-500'000, -900'000, 500'000, 900'000}) {
        SCOPED_TRACE(step);
        CReferenceClock clock;
        clock.SetFollowStream(true);
        clock.SetDelay(2000);
        const uint64_t start = g_now;
        const uint64_t first = 5'000'000'000'000ull;
        constexpr int kStepAt = 50, kPictures = 200;
        for (int i = 0; i < kPictures; ++i) {
            g_now = start + i * kInterval;
            const uint64_t stamp = first + i * kInterval + (i >= kStepAt ? static_cast<uint64_t>(step) : 0);
            const auto held = static_cast<int64_t>(Convert(clock, stamp) - g_now);
            if (i < kStepAt || i > kStepAt + 26) {
                EXPECT_EQ(held, kDelay) << "picture " << i;
            } else {
                EXPECT_GE(held, std::min(kDelay, kDelay + step)) << "picture " << i;
                EXPECT_LE(held, std::max(kDelay, kDelay + step)) << "picture " << i;
            }
        }
        EXPECT_EQ(Jumps(), 0u);
    }
}

// A jittery network and the operator's buffer: 25 pictures a second that
// come, in order, up to 60 ms after their time, with a delay of two frames
// (80 ms). The buffer takes up the spread: every picture is shown one frame
// interval after the one before (when it is due, or when it comes if that
// is later), and the time line is hardly ever moved.
TEST_F(ClockTest, BufferTakesUpTheArrivalSpread) {
    CReferenceClock clock;
    clock.SetFollowStream(true);
    clock.SetDelay(80);
    std::mt19937 random(45);
    constexpr uint64_t kInterval = 40'000;
    constexpr size_t kPictures = 2000;
    const uint64_t start = g_now;
    const uint64_t first = 4'000'000'000'000ull;
    uint64_t arrived = 0;
    uint64_t lastDue = 0;
    uint64_t lastShown = 0;
    size_t reanchors = 0;
    size_t uneven = 0;
    for (size_t i = 0; i < kPictures; ++i) {
        arrived = std::max(arrived, start + i * kInterval + random() % 60'001);
        g_now = arrived;
        const uint64_t due = Convert(clock, first + i * kInterval);
        const uint64_t shown = std::max({due, arrived, lastShown});
        if (i > 0) {
            reanchors += due - lastDue != kInterval;
            uneven += shown - lastShown != kInterval;
        }
        lastDue = due;
        lastShown = shown;
    }
    EXPECT_LT(reanchors, kPictures / 50);
    EXPECT_LE(uneven, reanchors);
    EXPECT_EQ(Jumps(), 0u);
}

}  // namespace
