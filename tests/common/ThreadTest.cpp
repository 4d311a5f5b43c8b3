#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CThread.h"
#include "DebugSink.h"
#include "CTimerThread.h"
#include "SysTime.h"

namespace {

using namespace std::chrono;

unsigned BlockUntilCleared(void* ctx) {
    auto* flag = static_cast<std::atomic<bool>*>(ctx);
    while (*flag) std::this_thread::sleep_for(milliseconds(1));
    return 0;
}

TEST(Thread, SecondStartWhileRunningIsRefused) {
    CThread thread;
    std::atomic<bool> run{true};
    ASSERT_TRUE(thread.StartThread(&BlockUntilCleared, &run));
    EXPECT_TRUE(thread.IsThreadRunning());
    EXPECT_FALSE(thread.StartThread(&BlockUntilCleared, &run));
    run = false;
    EXPECT_TRUE(thread.WaitForExit(300));
    EXPECT_FALSE(thread.IsThreadRunning());
    run = true;
    ASSERT_TRUE(thread.StartThread(&BlockUntilCleared, &run));  // restart after the end
    run = false;
    thread.WaitForExit(300);
}

// Past the bound the wait reports the overrun, then still joins: the thread's
// data is never freed under it.
TEST(Thread, BoundedWaitReportsOverrunThenJoins) {
    CThread thread;
    std::atomic<bool> run{true};
    ASSERT_TRUE(thread.StartThread(&BlockUntilCleared, &run));
    std::thread releaser([&] {
        std::this_thread::sleep_for(milliseconds(200));
        run = false;
    });
    EXPECT_FALSE(thread.WaitForExit(3, nullptr));
    EXPECT_FALSE(thread.IsThreadRunning());
    releaser.join();
}

TEST(Timer, NullCallbacksAreRefused) {
    CTimerThread timer;
    EXPECT_FALSE(timer.StartTimer(100, static_cast<CTimerThread::PlainCallback>(nullptr), 0));
    struct Owner {
        void Tick(uintptr_t) {}
    };
    EXPECT_FALSE(timer.StartTimer<Owner>(100, nullptr, &Owner::Tick, 0));
    EXPECT_FALSE(timer.IsRunning());
}

// Real time, as the original: the first event of a 1 s timer comes after more
// than one period and within one step after it.
TEST(Timer, FirstEventBetweenPeriodAndPeriodPlusOneStep) {
    static std::atomic<int64_t> firedAt{0};
    firedAt = 0;
    CTimerThread timer;
    auto start = steady_clock::now();
    static steady_clock::time_point s_start;
    s_start = start;
    ASSERT_TRUE(timer.StartTimer(1000, [](uintptr_t) {
        if (firedAt == 0) firedAt = duration_cast<milliseconds>(steady_clock::now() - s_start).count();
    }, 0));
    while (firedAt == 0 && steady_clock::now() - start < seconds(4)) std::this_thread::sleep_for(milliseconds(20));
    auto stopAt = steady_clock::now();
    timer.StopTimer();
    EXPECT_LT(steady_clock::now() - stopAt, milliseconds(500)) << "stop must wake the idle step";
    // Whole milliseconds: an event 1000.4 ms after the start reads 1000.
    EXPECT_GE(firedAt.load(), 1000);
    EXPECT_LE(firedAt.load(), 2100);
}

std::atomic<uint64_t> g_fakeTick{0};
uint64_t FakeTick() { return g_fakeTick.load(); }

// With a tick injected just below 2^32 the timer keeps firing across the
// point where a 32-bit tick would wrap.
TEST(Timer, NoStallAcrossThirtyTwoBitWrap) {
    g_fakeTick = 0xFFFFFFFFull - 50;
    OrvSetTickSourceForTest(&FakeTick);
    static std::atomic<int> events{0};
    events = 0;
    CTimerThread timer;
    timer.SetStepMs(1);
    ASSERT_TRUE(timer.StartTimer(100, [](uintptr_t) { ++events; }, 0));
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(milliseconds(20));
        g_fakeTick += 101;
        int want = i + 1;
        auto until = steady_clock::now() + seconds(2);
        while (events < want && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
    }
    timer.StopTimer();
    OrvSetTickSourceForTest(nullptr);
    EXPECT_GE(events.load(), 10);
}

TEST(Timer, StopFromInsideTheCallbackDoesNotWaitForItself) {
    CTimerThread timer;
    timer.SetStepMs(5);
    static CTimerThread* s_timer;
    static std::atomic<int64_t> stopMs{-1};
    s_timer = &timer;
    stopMs = -1;
    ASSERT_TRUE(timer.StartTimer(10, [](uintptr_t) {
        auto t0 = steady_clock::now();
        s_timer->StopTimer();
        stopMs = duration_cast<milliseconds>(steady_clock::now() - t0).count();
    }, 0));
    auto until = steady_clock::now() + seconds(3);
    while (stopMs < 0 && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_GE(stopMs.load(), 0);
    EXPECT_LT(stopMs.load(), 100);
    timer.StopTimer();
    EXPECT_FALSE(timer.IsRunning());
}

// A stop that outlasts its bound (the callback still runs after 5 s) waits
// for the callback and says nothing: the timer has no warning of its own.
TEST(Timer, StopPastItsBoundWritesNoLine) {
    static std::atomic<bool> s_block{true};
    static std::atomic<bool> s_entered{false};
    CTimerThread timer;
    timer.SetStepMs(5);
    ASSERT_TRUE(timer.StartTimer(10, [](uintptr_t) {
        s_entered = true;
        while (s_block) std::this_thread::sleep_for(milliseconds(5));
    }, 0));
    while (!s_entered) std::this_thread::sleep_for(milliseconds(5));
    std::vector<std::string> lines;
    OrvSetDebugSinkForTest([&](const char* text) { lines.emplace_back(text); });
    std::thread releaser([] {
        std::this_thread::sleep_for(milliseconds(5300));
        s_block = false;
    });
    timer.StopTimer();
    releaser.join();
    OrvSetDebugSinkForTest({});
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST(Clock, WallClockIsWholeMilliseconds) {
    for (int i = 0; i < 20; ++i) EXPECT_EQ(MyGetSysUTime() % 1000, 0);
    int64_t a = MyGetSysUTime();
    MySleep(5);
    EXPECT_GE(MyGetSysUTime() - a, 4000);
}

}  // namespace
