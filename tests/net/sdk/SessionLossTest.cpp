// Sessions that the heartbeat logs out and later removes, and devices that
// stop answering while others keep working: nothing of a lost session plays
// on unseen, and no call about a healthy device waits for a silent one.
// Slow periods are divided by 10 (heartbeat every 500 ms, a logged-out
// session removed about 5.5 s later); the heartbeat's own wait of 1.2 s is
// not.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "DecoderTestMedia.h"
#include "ManagerFixture.h"

namespace {

const bool g_scaled = [] { return setenv("ORV_TEST_TIME_DIVISOR", "10", 1) == 0; }();

using namespace nettest;

struct FrameCount {
    std::atomic<uint32_t> count{0};
    static uint32_t Callback(uint32_t, uint32_t, void*, uint32_t, void* user) {
        ++static_cast<FrameCount*>(user)->count;
        return 0;
    }
};

// Makes the device refuse every heartbeat and waits for the disconnect
// event of the login.
void LoseHeartbeat(devsim::CDeviceSimulator& sim, EventLog& events) {
    devsim::CommandScript miss;
    miss.wCmd = devsim::CMD_HEARTBEAT;
    miss.result = 1;
    sim.AddScript(miss);
    ASSERT_TRUE(events.WaitFor(1, 10000));
}

devsim::CommandScript Silent(uint16_t cmd) {
    devsim::CommandScript script;
    script.wCmd = cmd;
    script.eMode = devsim::ReplyMode::Silent;
    return script;
}

TEST_F(ManagerTest, StartsOnALoginTheHeartbeatLoggedOutFailWith161) {
    ASSERT_TRUE(g_scaled);
    EventLog events;
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&EventLog::Callback, &events));
    const ORV_Net_LoginHandle_t login = Login();
    ASSERT_NE(login, 0u);
    LoseHeartbeat(*m_sim, events);

    const std::vector<std::pair<const char*, std::function<uint32_t()>>> starts = {
        {"live view", [&] {
             auto info = LiveInfo(2);
             return ORV_Net_RealPlayStart(login, 0, nullptr, &info, nullptr, nullptr, NET_CBMODE_FRAME);
         }},
        {"playback", [&] {
             ORV_Net_PlayBackInfo_t info{};
             info.StartTime.wYear = info.StopTime.wYear = 2024;
             info.StartTime.byMonth = info.StopTime.byMonth = 1;
             info.StartTime.byDay = info.StopTime.byDay = 1;
             info.StopTime.byHour = 1;
             info.block = 1;
             return ORV_Net_PlayBackStart(login, 0, nullptr, &info, nullptr, nullptr);
         }},
    };
    for (const auto& [name, start] : starts) {
        SCOPED_TRACE(name);
        SetLastError(0);
        EXPECT_EQ(start(), 0u);
        EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_NOT_LOGIN));
    }
    EXPECT_EQ(Status().dwRealPlays, 0u);
    EXPECT_EQ(Status().dwPlayBacks, 0u);
    EXPECT_TRUE(m_sim->ReceivedCmd(devsim::CMD_REALPLAY_START).empty());
    EXPECT_TRUE(m_sim->ReceivedCmd(devsim::CMD_PLAYBACK_START).empty());
}

// A stream still running on a session when the session is removed (one
// whose start raced the logout) ends as a stop would end it: its frames
// stop, its handle is freed and says 162, and the log says so.
TEST_F(ManagerTest, RemovingALoggedOutSessionEndsWhatStillRunsOnIt) {
    ASSERT_TRUE(g_scaled);
    EventLog events;
    ASSERT_TRUE(ORV_Net_Init("", ""));
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&EventLog::Callback, &events));
    const ORV_Net_LoginHandle_t login = Login();
    ASSERT_NE(login, 0u);
    CLogCapture log;
    LoseHeartbeat(*m_sim, events);

    // What a start that ran while the heartbeat logged the device out leaves.
    auto manager = CNetSdkManage::Get();
    auto session = manager->FindLoginSession(login);
    ASSERT_TRUE(session);
    FrameCount frames;
    auto info = LiveInfo(2);
    const uint32_t handle = session->StartRealPlay(1, nullptr, &info, &FrameCount::Callback, &frames, NET_CBMODE_FRAME);
    ASSERT_NE(handle, 0u);
    manager->AddDevChanMap(handle, NET_OP_REALPLAY, login, 1);
    ASSERT_EQ(manager->FindLoginSession(login), session) << "removed before the stream started";
    session.reset();
    manager.reset();
    ASSERT_TRUE(WaitFor([&] { return frames.count >= 3; }, 5000));

    // The sweep takes the session out of the registry first and ends its
    // operations after: its log line says both are done.
    const std::string removed = "RemoveSession(" + std::to_string(login) + ")";
    ASSERT_TRUE(WaitFor([&] { return log.Count(removed) > 0; }, 15000));
    EXPECT_EQ(Status().dwSessions, 0u);
    EXPECT_EQ(Status().dwRealPlays, 0u);
    EXPECT_TRUE(m_sim->WaitForStreams([](const auto& s) { return s.size() == 1 && !s[0].bRunning; }, 3000))
        << "the device sees the stream's connection closed";
    const uint32_t atRemoval = frames.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(frames.count, atRemoval);
    SetLastError(0);
    EXPECT_FALSE(ORV_Net_RealPlayStop(handle));
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_NO_HANDLE));
    EXPECT_EQ(log.Count(removed), 1);
    EXPECT_EQ(log.Count("1 of its operations ended"), 1);
}

// Four devices that stop answering beside four healthy ones: status calls,
// logins and logouts of the healthy ones run while the heartbeat or a logout
// waits for a silent device, not after it. Each check is an order: the call
// returned before the wait it might have queued behind was over.
TEST_F(ManagerTest, HealthyDevicesDoNotWaitBehindFrozenOnes) {
    ASSERT_TRUE(g_scaled);
    devsim::CDeviceSimulator frozen(kKeyText);
    ASSERT_TRUE(frozen.Start());
    ASSERT_TRUE(ORV_Net_Init("", ""));
    std::vector<ORV_Net_LoginHandle_t> frozenLogins, healthyLogins;
    for (int i = 0; i < 4; ++i) {
        frozenLogins.push_back(ORV_Net_Login("127.0.0.1", frozen.Port(), "admin", "admin123"));
        healthyLogins.push_back(Login());
        ASSERT_NE(frozenLogins.back(), 0u);
        ASSERT_NE(healthyLogins.back(), 0u);
    }
    using Clock = std::chrono::steady_clock;
    std::vector<long> costUs[2];  // none frozen, four frozen
    // A status call, then a login and its logout of the healthy device.
    auto healthyCalls = [&](int phase) {
        auto t0 = Clock::now();
        ORV_Net_SDKStatus_t status{};
        EXPECT_TRUE(ORV_Net_SDKStatusGet(&status));
        auto t1 = Clock::now();
        const ORV_Net_LoginHandle_t login = Login();
        EXPECT_NE(login, 0u);
        auto t2 = Clock::now();
        EXPECT_TRUE(ORV_Net_Logout(login));
        auto t3 = Clock::now();
        for (auto [a, b] : {std::pair{t0, t1}, std::pair{t1, t2}, std::pair{t2, t3}})
            costUs[phase].push_back(std::chrono::duration_cast<std::chrono::microseconds>(b - a).count());
    };
    for (int i = 0; i < 3; ++i) healthyCalls(0);

    // A logout of a frozen device waits about 5 s for its answer.
    frozen.AddScript(Silent(devsim::CMD_LOGOUT));
    std::atomic<bool> loggedOut{false};
    std::thread logout([&] {
        ORV_Net_Logout(frozenLogins[3]);
        loggedOut = true;
    });
    ASSERT_TRUE(frozen.WaitForCmd(devsim::CMD_LOGOUT, 1, 5000));
    healthyCalls(1);
    EXPECT_FALSE(loggedOut) << "healthy calls waited for the frozen device's logout";
    logout.join();

    // Each heartbeat of a frozen device waits 1.2 s for its answer.
    CLogCapture log;
    frozen.AddScript(Silent(devsim::CMD_HEARTBEAT));
    for (int round = 0; round < 3; ++round) {
        const size_t sent = frozen.ReceivedCmd(devsim::CMD_HEARTBEAT).size();
        ASSERT_TRUE(frozen.WaitForCmd(devsim::CMD_HEARTBEAT, sent + 1, 10000));
        const int missed = log.Count("KeepHeard abnormity");
        healthyCalls(1);
        EXPECT_EQ(log.Count("KeepHeard abnormity"), missed) << "healthy calls waited for a frozen heartbeat";
    }
    for (int phase : {0, 1}) {
        long worst = 0;
        for (long us : costUs[phase]) worst = std::max(worst, us);
        RecordProperty(phase == 0 ? "worst_call_us_none_frozen" : "worst_call_us_four_frozen", static_cast<int>(worst));
    }
    frozen.Stop();  // the waits still running end at once
    for (auto login : healthyLogins) EXPECT_TRUE(ORV_Net_Logout(login));
}

}  // namespace
