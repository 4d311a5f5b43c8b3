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

}  // namespace
