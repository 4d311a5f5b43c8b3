// Live views and playbacks started without waiting for the device's answer:
// the stream's state tells what became of the start, so that a caller keeps
// no copy of the library's answer wait.
#include <gtest/gtest.h>

#include <chrono>

#include "LiveFixture.h"
#include "core/NetLastError.h"

using namespace streamtest;

namespace {

using Clock = std::chrono::steady_clock;

// The library's answer wait of a start (5 s as a socket wait).
constexpr int kAnswerWaitMs = 5200;

devsim::CommandScript StartScript(uint16_t cmd) {
    devsim::CommandScript script;
    script.wCmd = cmd;
    script.iTimes = 1;
    return script;
}

int MsSince(Clock::time_point from) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

class StartFateTest : public LiveTest {
protected:
    // A live view (sub stream) or a playback, started without waiting.
    uint32_t Start(bool live, uint8_t channel, QWidget* window, Delivered* got) {
        if (live) {
            auto info = LiveInfo(2, 0);
            return ORV_Net_RealPlayStart(m_login, channel, window, &info, &Delivered::Callback, got, NET_CBMODE_FRAME);
        }
        auto info = PlayBackInfo(600);
        info.block = 0;
        return ORV_Net_PlayBackStart(m_login, channel, window, &info, &Delivered::Callback, got);
    }
    static bool Stop(bool live, uint32_t handle) {
        return live ? ORV_Net_RealPlayStop(handle) : ORV_Net_PlayBackStop(handle);
    }
    static bool HasVideo(bool live, uint32_t handle) {
        return live ? ORV_Net_RealPlayIsHaveVideo(handle) : ORV_Net_PlayBackIsHaveVideo(handle);
    }
    // What the stream's state says, read as a caller reads it: the last
    // error seeded with a code no failed start has (163: no display yet);
    // 0 while the start may still show a picture, else why it failed.
    static uint32_t Failure(bool live, uint32_t handle) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        if (HasVideo(live, handle)) return 0;
        const uint32_t error = ORV_Net_LastErrorGet();
        return error == NET_ERR_ILLEGAL_PARAM ? 0 : error;
    }
};

}  // namespace

// Three starts of each kind: one the device answers only after the
// library's wait (it fails with 173 once the wait is over, and stays failed
// when the answer comes), one it refuses (its result), and one it accepts
// at once but sends its first key frame only after the library's wait (it
// never fails, and shows its picture when it comes).
TEST_F(StartFateTest, TheStreamsStateTellsTheStartsFate) {
    constexpr uint32_t kLateMs = 6500;
    m_sim->SetFirstKeyFrameDelay(kLateMs);
    struct Case {
        const char* name;
        bool live;
        uint8_t channel;
        uint32_t fate;  // the failure in the end, 0 for a picture
        Delivered got;
        uint32_t handle = 0;
        int failedAtMs = -1;
        bool failedOtherwise = false;  // a failure before its time, or another one
    };
    Case cases[] = {
        {"live answered late", true, 0, NET_ERR_RECV_TIMEOUT, {}},
        {"live refused", true, 1, NET_ERR_NO_PERMISSION, {}},
        {"live with a late key frame", true, 2, 0, {}},
        {"playback answered late", false, 0, NET_ERR_RECV_TIMEOUT, {}},
        {"playback refused", false, 1, NET_ERR_NO_PERMISSION, {}},
        {"playback with a late key frame", false, 2, 0, {}},
    };
    for (const uint16_t cmd : {devsim::CMD_REALPLAY_START, devsim::CMD_PLAYBACK_START}) {
        auto late = StartScript(cmd);
        late.dwDelayMs = kLateMs;
        m_sim->AddScript(late);
        auto refused = StartScript(cmd);
        refused.result = devsim::RES_NO_PERMISSION;
        m_sim->AddScript(refused);
    }
    const auto started = Clock::now();
    for (auto& c : cases) {
        c.handle = Start(c.live, c.channel, NewWindow(176, 144), &c.got);
        ASSERT_NE(c.handle, 0u) << c.name;
    }
    auto settled = [&] {
        bool done = true;
        const int now = MsSince(started);
        for (auto& c : cases) {
            const uint32_t failure = Failure(c.live, c.handle);
            if (failure != 0 && c.failedAtMs < 0) c.failedAtMs = now;
            const bool beforeItsTime = c.fate == NET_ERR_RECV_TIMEOUT && now < kAnswerWaitMs - 200;
            if (failure != 0 ? failure != c.fate || beforeItsTime : c.failedAtMs >= 0) c.failedOtherwise = true;
            const bool picture = now > static_cast<int>(kLateMs) && HasVideo(c.live, c.handle);
            done = done && (c.fate != 0 ? c.failedAtMs >= 0 : picture);
        }
        return done;
    };
    EXPECT_TRUE(PumpUntil(settled, 12000));
    // The late answers have come meanwhile: the failed starts stay failed.
    PumpUntil([&] { return settled() && MsSince(started) > static_cast<int>(kLateMs) + 800; }, 3000);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.failedOtherwise);
        EXPECT_EQ(Failure(c.live, c.handle), c.fate);
        if (c.fate == NET_ERR_RECV_TIMEOUT) {
            EXPECT_LT(c.failedAtMs, kAnswerWaitMs + 1200) << "not told when the wait was over";
        }
        if (c.fate != 0) {
            EXPECT_EQ(c.got.count, 0u) << "a failed start passed media on";
        }
        EXPECT_TRUE(Stop(c.live, c.handle));
    }
    EXPECT_EQ(Status().dwRealPlays + Status().dwPlayBacks, 0u);
}
