// Live views and playbacks started without waiting for the device's answer:
// the stream's state tells what became of the start, so that a caller keeps
// no copy of the library's answer wait.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>

#include "CByteReader.h"
#include "LiveFixture.h"
#include "SysTime.h"
#include "WaitBounds.h"
#include "core/NetLastError.h"

using namespace streamtest;

namespace {

using Clock = std::chrono::steady_clock;

// The library's answer wait of a start.
constexpr int kAnswerWaitMs = static_cast<int>(WaitBounds::kAnswerWait.count());
// What a loaded machine may add to a bound, and how much sooner the other
// clock may see a wait end.
constexpr int kLoadMarginMs = static_cast<int>(nettest::kLoadMargin.count());
constexpr int kClockSlackMs = static_cast<int>(nettest::kClockSlack.count());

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
    // A live view (sub stream) or a playback, started without waiting;
    // *socket: the socket its requests name.
    uint32_t Start(bool live, uint8_t channel, QWidget* window, Delivered* got, uint32_t* socket = nullptr) {
        uint32_t handle = 0;
        uint32_t sock = 0;
        if (live) {
            auto info = LiveInfo(2, 0);
            handle = ORV_Net_RealPlayStart(m_login, channel, window, &info, got ? &Delivered::Callback : nullptr, got,
                                           NET_CBMODE_FRAME);
            sock = info.sock;
        } else {
            auto info = PlayBackInfo(600);
            info.block = 0;
            handle = ORV_Net_PlayBackStart(m_login, channel, window, &info, got ? &Delivered::Callback : nullptr, got);
            sock = info.sock;
        }
        if (socket != nullptr) *socket = sock;
        return handle;
    }
    // When the device received the stop of the stream on that socket (its
    // OrvTickMs), or 0 when it did not.
    uint64_t StopReceived(bool live, uint32_t socket) {
        for (const auto& m : m_sim->ReceivedCmd(live ? devsim::CMD_REALPLAY_STOP : devsim::CMD_PLAYBACK_STOP)) {
            if (m.msg.data.size() == 4 && CByteReader(m.msg.data.data(), 4).U32() == socket) return m.qwTickMs;
        }
        return 0;
    }
    // When the device received the start of the stream on that socket.
    uint64_t StartReceived(bool live, uint32_t socket) {
        const size_t at = live ? 6 : 29;
        for (const auto& m : m_sim->ReceivedCmd(live ? devsim::CMD_REALPLAY_START : devsim::CMD_PLAYBACK_START)) {
            if (m.msg.data.size() >= at + 4 && CByteReader(m.msg.data.data() + at, 4).U32() == socket)
                return m.qwTickMs;
        }
        return 0;
    }
    size_t OpenDataConnections() {
        size_t n = 0;
        for (const auto& conn : m_sim->Connections()) n += conn.bOpen && conn.eRole == devsim::ConnRole::Data;
        return n;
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
        uint32_t socket = 0;
        int startedAtMs = 0;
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
        c.startedAtMs = MsSince(started);
        c.handle = Start(c.live, c.channel, NewWindow(176, 144), &c.got, &c.socket);
        ASSERT_NE(c.handle, 0u) << c.name;
    }
    auto settled = [&] {
        bool done = true;
        const int now = MsSince(started);
        for (auto& c : cases) {
            const uint32_t failure = Failure(c.live, c.handle);
            if (failure != 0 && c.failedAtMs < 0) c.failedAtMs = now;
            const bool beforeItsTime =
                c.fate == NET_ERR_RECV_TIMEOUT && now < c.startedAtMs + kAnswerWaitMs - kClockSlackMs;
            if (failure != 0 ? failure != c.fate || beforeItsTime : c.failedAtMs >= 0) c.failedOtherwise = true;
            const bool picture = now > c.startedAtMs + static_cast<int>(kLateMs) && HasVideo(c.live, c.handle);
            done = done && (c.fate != 0 ? c.failedAtMs >= 0 : picture);
        }
        return done;
    };
    EXPECT_TRUE(PumpUntil(settled, 15000));
    // The late answers have come meanwhile: the failed starts stay failed.
    const int lastStartMs = cases[std::size(cases) - 1].startedAtMs;
    PumpUntil([&] { return settled() && MsSince(started) > lastStartMs + static_cast<int>(kLateMs) + 800; }, 5000);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.failedOtherwise);
        EXPECT_EQ(Failure(c.live, c.handle), c.fate);
        if (c.fate == NET_ERR_RECV_TIMEOUT) {
            EXPECT_LT(c.failedAtMs - c.startedAtMs, kAnswerWaitMs + kLoadMarginMs) << "not told when the wait was over";
        }
        if (c.fate != 0) {
            EXPECT_EQ(c.got.count, 0u) << "a failed start passed media on";
        }
        // The library has ended an unanswered start: the device was told
        // to stop it before its caller did.
        if (c.fate == NET_ERR_RECV_TIMEOUT) {
            EXPECT_NE(StopReceived(c.live, c.socket), 0u);
        }
        EXPECT_TRUE(Stop(c.live, c.handle));
    }
    EXPECT_EQ(Status().dwRealPlays + Status().dwPlayBacks, 0u);
}

// A stop of a start whose answer has not come returns at once; the library
// ends the start itself: once the device answers it is told to stop the
// stream (answer 1.5 s after the start), and once the start's wait is over
// without an answer it is told too and the connection closes (no answer;
// an answer after the wait, which then starts nothing that lasts). Nothing
// is called back after the stop, and nothing of the stream is left.
TEST_F(StartFateTest, AStopOfAStartInFlightReturnsAtOnceAndTheLibraryEndsIt) {
    struct Case {
        const char* name;
        bool live;
        uint8_t channel;
        devsim::CommandScript script;
        Delivered got;
        uint32_t handle = 0;
        uint32_t socket = 0;
        uint64_t startTick = 0;  // OrvTickMs, the device's clock too
        int stopMs = 0;
    };
    auto late = [](uint16_t cmd, uint32_t ms) {
        auto script = StartScript(cmd);
        script.dwDelayMs = ms;
        return script;
    };
    auto silent = [](uint16_t cmd) {
        auto script = StartScript(cmd);
        script.eMode = devsim::ReplyMode::Silent;
        return script;
    };
    constexpr uint16_t kLive = devsim::CMD_REALPLAY_START;
    constexpr uint16_t kBack = devsim::CMD_PLAYBACK_START;
    Case cases[] = {
        {"live answered after 1.5 s", true, 0, late(kLive, 1500), {}},
        {"live never answered", true, 1, silent(kLive), {}},
        {"live answered after the wait", true, 2, late(kLive, 6500), {}},
        {"playback answered after 1.5 s", false, 0, late(kBack, 1500), {}},
        {"playback never answered", false, 1, silent(kBack), {}},
        {"playback answered after the wait", false, 2, late(kBack, 6500), {}},
    };
    for (auto& c : cases) m_sim->AddScript(c.script);
    for (auto& c : cases) {
        c.startTick = OrvTickMs();
        c.handle = Start(c.live, c.channel, nullptr, &c.got, &c.socket);
        ASSERT_NE(c.handle, 0u) << c.name;
        const auto before = Clock::now();
        EXPECT_TRUE(Stop(c.live, c.handle)) << c.name;
        c.stopMs = MsSince(before);
        RecordProperty(std::string("stop_ms_") + (c.live ? "live_" : "playback_") + std::to_string(c.channel),
                       c.stopMs);
    }
    EXPECT_EQ(Status().dwRealPlays + Status().dwPlayBacks, 0u);
    // The answers after the wait come 6.5 s after their starts.
    const bool ended = PumpUntil(
        [&] {
            bool all = m_sim->RunningStreamCount() == 0 && OpenDataConnections() == 0;
            for (auto& c : cases) all = all && StopReceived(c.live, c.socket) != 0;
            return all;
        },
        12000);
    EXPECT_TRUE(ended) << m_sim->RunningStreamCount() << " streams run, " << OpenDataConnections()
                       << " stream connections open";
    Pump(300);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // At once: not even a stop's wait for the device.
        EXPECT_LT(std::chrono::milliseconds(c.stopMs),
                  WaitBounds::kUnansweredStartStop + WaitBounds::kStopAnswerWait)
            << "the stop waited for the start";
        EXPECT_EQ(c.got.count, 0u) << "called back after its stop";
        uint32_t type = 0, owner = 0;
        uint8_t channel = 0;
        EXPECT_FALSE(ORV_Net_HandleInfoGet(c.handle, &type, &owner, &channel));
        const uint64_t stopped = StopReceived(c.live, c.socket);
        // Told once the device had the stream, not before.
        if (c.script.dwDelayMs == 1500) {
            EXPECT_GE(stopped, StartReceived(c.live, c.socket) + 1500);
        }
        // Never answered: told when the start's wait is over (from its
        // call, which a loaded device receives late), and ended within the
        // library's bound for it.
        if (c.script.eMode == devsim::ReplyMode::Silent) {
            const uint64_t started = c.startTick;
            EXPECT_GE(stopped + kClockSlackMs, started + kAnswerWaitMs) << "told before the start's wait was over";
            const auto bound = WaitBounds::kStartWatchEnd + nettest::kLoadMargin;
            EXPECT_LE(stopped, started + static_cast<uint64_t>(bound.count()));
        }
    }
    EXPECT_EQ(m_sim->RunningStreamCount(), 0u);
}

// The library's start watch ends with its session: a cleanup right after
// stopping starts it still has to end returns without waiting for them,
// and leaves no thread or socket behind (the fixture counts both).
TEST_F(StartFateTest, CleanupDoesNotWaitForTheStartsTheLibraryStillHasToEnd) {
    for (const uint16_t cmd : {devsim::CMD_REALPLAY_START, devsim::CMD_PLAYBACK_START}) {
        auto silent = StartScript(cmd);
        silent.iTimes = 2;
        silent.eMode = devsim::ReplyMode::Silent;
        m_sim->AddScript(silent);
    }
    for (const bool live : {true, false}) {
        for (uint8_t channel = 0; channel < 2; ++channel) {
            const uint32_t handle = Start(live, channel, nullptr, nullptr);
            ASSERT_NE(handle, 0u);
            EXPECT_TRUE(Stop(live, handle));
        }
    }
    const auto before = Clock::now();
    EXPECT_TRUE(ORV_Net_Cleanup());
    RecordProperty("cleanup_ms", MsSince(before));
    EXPECT_LT(MsSince(before), 2000);
}
