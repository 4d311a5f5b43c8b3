// The bounded decode queue and the pure helpers of the playback commands.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>

#include "StreamTestUtil.h"
#include "stream/CDecodeQueue.h"
#include "stream/PlaySpeed.h"
#include "stream/StreamTime.h"

using namespace streamtest;

namespace {

CMediaFrame Make(uint8_t type, uint8_t no) {
    CMediaFrame frame;
    EXPECT_TRUE(frame.Allocate(Head(type, no, 8)));
    return frame;
}

}  // namespace

// A decoder that falls behind makes the queue skip to the next key frame:
// everything queued goes, video waits for the key frame, audio goes on.
TEST(DecodeQueue, FullQueueSkipsToTheNextKeyFrame) {
    CDecodeQueue queue;
    for (size_t i = 0; i < CDecodeQueue::kMaxFrames; ++i)
        ASSERT_TRUE(queue.Push(Make(kP, static_cast<uint8_t>(i))));
    EXPECT_EQ(queue.Count(), CDecodeQueue::kMaxFrames);
    EXPECT_FALSE(queue.Push(Make(kP, 100))) << "the frame that finds the queue full";
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(queue.Skips(), 1u);
    EXPECT_FALSE(queue.Push(Make(kB, 101)));
    EXPECT_TRUE(queue.Push(Make(kAudio, 102)));
    EXPECT_TRUE(queue.Push(Make(kI, 103)));
    EXPECT_TRUE(queue.Push(Make(kP, 104)));

    std::atomic<bool> run{true};
    std::vector<uint8_t> order;
    CMediaFrame frame;
    while (queue.Count() > 0 && queue.Pop(&frame, run)) order.push_back(frame.Head().byFrameNo);
    EXPECT_EQ(order, (std::vector<uint8_t>{102, 103, 104}));

    // A key frame that finds the queue full starts the new run itself.
    for (size_t i = 0; i < CDecodeQueue::kMaxFrames; ++i) queue.Push(Make(kP, static_cast<uint8_t>(i)));
    EXPECT_TRUE(queue.Push(Make(kI, 200)));
    EXPECT_TRUE(queue.Push(Make(kP, 201)));
    EXPECT_EQ(queue.Count(), 2u);

    run = false;
    EXPECT_FALSE(queue.Pop(&frame, run)) << "a stopped thread does not drain the queue";
}

TEST(PlaySpeed, Codes) {
    const std::pair<uint32_t, uint32_t> table[] = {{64, 0},  {128, 1}, {256, 2}, {512, 3}, {1024, 4},
                                                   {2048, 5}, {4096, 6}, {32, 7},  {16, 8},  {8, 9},
                                                   {4, 10},  {2, 11},   {1, 12},  {3, 0},   {8192, 0}};
    for (const auto& [speed, code] : table) EXPECT_EQ(PlaySpeedCode(speed), code) << speed;
}

TEST(StreamTime, LocalDateOfATimeStamp) {
    setenv("TZ", "UTC", 1);
    tzset();
    QVMX_Time_t t{};
    t.byRes = 0x5A;
    t.dwMillisec = 77;
    // 2024-02-29 13:14:15 UTC, and a time past 2038.
    ASSERT_TRUE(MyMKSysUTime(1709212455ull * 1000000 + 999999, &t));
    EXPECT_EQ(t.wYear, 2024);
    EXPECT_EQ(t.byMonth, 2);
    EXPECT_EQ(t.byDay, 29);
    EXPECT_EQ(t.byHour, 13);
    EXPECT_EQ(t.byMinute, 14);
    EXPECT_EQ(t.bySecond, 15);
    EXPECT_EQ(t.byRes, 0x5A) << "byte 4 is left alone";
    EXPECT_EQ(t.dwMillisec, 0u);
    ASSERT_TRUE(MyMKSysUTime(4102444800ull * 1000000, &t));
    EXPECT_EQ(t.wYear, 2100);
    EXPECT_EQ(t.byMonth, 1);
    EXPECT_FALSE(MyMKSysUTime(UINT64_MAX, &t));
    unsetenv("TZ");
    tzset();
}
