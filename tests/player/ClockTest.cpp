#include <gtest/gtest.h>

#include <atomic>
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

// A live stream's clock follows the stream: a frame that would wait more
// than one frame interval (the clock anchored at a slow first picture), or
// that came more than one frame interval after it was due (a stall),
// re-anchors it; within one interval the time line stays. The interval is
// the stream's own, and the delay is kept, not taken for lag.
TEST_F(ClockTest, FollowingTheStreamReanchorsBeyondOneFrame) {
    struct Frame {
        uint64_t now;    // arrival, after the first frame's
        uint64_t stamp;  // after the first frame's
        uint64_t due;    // after the first frame's arrival, without the delay
    };
    struct Case {
        const char* name;
        bool follow;
        std::vector<Frame> frames;
    } cases[] = {
        {"in_step", true, {{40'000, 40'000, 40'000}, {80'000, 80'000, 80'000}}},
        {"early_by_one_frame", true, {{0, 40'000, 40'000}}},
        {"early_by_more_after_a_slow_start", true, {{0, 40'000, 40'000}, {10'000, 80'000, 10'000}}},
        {"late_by_one_frame", true, {{80'000, 40'000, 40'000}}},
        {"late_after_a_stall", true, {{500'000, 40'000, 500'000}, {540'000, 80'000, 540'000}}},
        {"ten_frames_a_second", true, {{100'000, 100'000, 100'000}, {110'000, 200'000, 200'000}}},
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

}  // namespace
