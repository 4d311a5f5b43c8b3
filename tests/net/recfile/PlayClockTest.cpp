// Pacing of a played file: when a frame is due and at which moment it is
// shown, at several speeds, after jumps of the time stamps, and the speed
// codes.
#include <gtest/gtest.h>

#include "recfile/CPlayClock.h"

namespace {
constexpr uint64_t kNow = 5000000000ull;
constexpr uint64_t kT = 1700000000000000ull;
}  // namespace

TEST(PlayClockTest, DueTimesAtSpeeds) {
    struct Step {
        uint64_t t;       // frame time stamp, from kT
        uint64_t now;     // wall clock, from kNow
        bool due;
        uint64_t shownAt;  // from kNow, when due
    };
    struct Case {
        const char* name;
        uint32_t speed;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"normal speed",
         2000,
         {{0, 0, true, 0}, {40000, 0, false, 0}, {40000, 19999, false, 0}, {40000, 20000, true, 40000},
          {80000, 60000, true, 80000}, {20000, 60000, true, 20000}}},
        {"twice as fast", 4000, {{0, 0, true, 0}, {40000, 0, true, 20000}, {80000, 0, false, 0}, {80000, 20000, true, 40000}}},
        {"half speed", 1000, {{0, 0, true, 0}, {40000, 59999, false, 0}, {40000, 60000, true, 80000}}},
        {"earlier than the base", 1000, {{100000, 0, true, 0}, {90000, 0, true, 0 - 20000ull}}},
        {"a jump of more than a second resyncs at normal speed",
         2000,
         {{0, 0, true, 0}, {1000001, 5, true, 5}, {1040001, 5, false, 0}}},
        {"a jump back too", 2000, {{5000000, 0, true, 0}, {0, 7, true, 7}}},
        {"a jump of exactly a second does not", 2000, {{0, 0, true, 0}, {1000000, 5, false, 0}}},
        {"no resync at other speeds", 4000, {{0, 0, true, 0}, {3000000, 5, false, 0}}},
    };
    for (const auto& c : cases) {
        CPlayClock clock;
        clock.SetSpeed(c.speed);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            uint64_t t = kT + s.t;
            EXPECT_EQ(clock.Map(&t, kNow + s.now), s.due) << c.name << " step " << i;
            if (s.due) {
                EXPECT_EQ(t, kNow + s.shownAt) << c.name << " step " << i;
            }
        }
    }
}

// A resync or a speed change makes the next frame due at once.
TEST(PlayClockTest, ResyncAndSpeedChange) {
    CPlayClock clock;
    uint64_t t = kT;
    ASSERT_TRUE(clock.Map(&t, kNow));
    t = kT + 500000;
    EXPECT_FALSE(clock.Map(&t, kNow));
    clock.Resync();
    EXPECT_TRUE(clock.Map(&t, kNow + 3));
    EXPECT_EQ(t, kNow + 3);
    t = kT + 900000;
    EXPECT_FALSE(clock.Map(&t, kNow + 3));
    clock.SetSpeed(8000);
    EXPECT_TRUE(clock.Map(&t, kNow + 4));
    EXPECT_EQ(clock.GetSpeed(), 8000u);
}

TEST(PlayClockTest, SpeedCodes) {
    const uint32_t values[] = {2000, 4000, 8000, 16000, 32000, 64000, 128000, 1000, 500, 250, 125, 62, 31};
    for (uint32_t code = 0; code < 13; ++code) {
        uint32_t speed = 0;
        ASSERT_TRUE(CPlayClock::SpeedOfCode(code, &speed));
        EXPECT_EQ(speed, values[code]);
        EXPECT_EQ(CPlayClock::CodeOfSpeed(speed), code);
    }
    uint32_t speed = 7;
    EXPECT_FALSE(CPlayClock::SpeedOfCode(13, &speed));
    EXPECT_EQ(speed, 7u);
    EXPECT_EQ(CPlayClock::CodeOfSpeed(3000), 0u);
}
