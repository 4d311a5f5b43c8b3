// A device that stops answering (a stand-alone simulator held with
// SIGSTOP): stopping its sixteen live views costs one stop's wait for the
// device, not one per stream, and every stream has ended here.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "DevsimProcess.h"
#include "LiveFixture.h"
#include "StalledPipe.h"
#include "WaitBounds.h"

using namespace streamtest;

namespace {

using Clock = std::chrono::steady_clock;

// The device's logouts go unanswered from now on; it answers the rest.
void SilentLogouts(devsim::CDeviceSimulator& sim) {
    devsim::CommandScript silent;
    silent.wCmd = devsim::CMD_LOGOUT;
    silent.eMode = devsim::ReplyMode::Silent;
    sim.AddScript(silent);
}

int MsOf(Clock::duration d) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

std::string Ms(Clock::duration d) { return std::to_string(MsOf(d)) + " ms"; }

}  // namespace

TEST_F(LiveTest, SilentDeviceSixteenStopsShareOneWait) {
    const std::string accounts = m_dir + "/accounts";
    std::ofstream(accounts) << "admin:admin123:0\n";
    nettest::CDevsimProcess device(m_dir + "/device.key", accounts, {"--channels", "16"});
    ASSERT_NE(device.Port(), 0u);
    const ORV_Net_LoginHandle_t login = ORV_Net_Login("127.0.0.1", device.Port(), "admin", "admin123");
    ASSERT_NE(login, 0u);
    std::vector<std::unique_ptr<Delivered>> got;
    std::vector<uint32_t> handles;
    for (uint8_t ch = 0; ch < 16; ++ch) {
        got.push_back(std::make_unique<Delivered>());
        auto info = LiveInfo(2);
        handles.push_back(
            ORV_Net_RealPlayStart(login, ch, nullptr, &info, &Delivered::Callback, got.back().get(), NET_CBMODE_FRAME));
        ASSERT_NE(handles.back(), 0u) << int(ch);
    }
    for (int i = 0; i < 500; ++i) {
        bool all = true;
        for (auto& g : got) all = all && g->count >= 3;
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    device.Freeze();
    const auto started = std::chrono::steady_clock::now();
    for (uint32_t handle : handles) ORV_Net_RealPlayStop(handle);
    const auto took = std::chrono::steady_clock::now() - started;
    RecordProperty("stop_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // About 0.6 s here. The first stop waits its whole wait for the device;
    // the sixteen streams' own ends, which a loaded machine under a
    // sanitizer stretches to near 3 s, take a load margin each of two.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    EXPECT_GE(took, WaitBounds::kStreamStopDeviceWait - nettest::kClockSlack)
        << ms << " ms: the device was not waited for";
    EXPECT_LT(took, WaitBounds::kStreamStopDeviceWait + 2 * nettest::kLoadMargin) << ms << " ms";
    EXPECT_EQ(Status().dwRealPlays, 0u);
    uint32_t type = 0, owner = 0;
    uint8_t channel = 0;
    for (uint32_t handle : handles) EXPECT_FALSE(ORV_Net_HandleInfoGet(handle, &type, &owner, &channel));
    std::vector<uint32_t> counts;
    for (auto& g : got) counts.push_back(g->count);
    device.Thaw();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i]->count, counts[i]) << "stream " << i << " ended here";
    EXPECT_TRUE(ORV_Net_Logout(login));
}

// A logout the device does not answer (and nothing it missed before) is
// waited for its whole bound, not longer.
TEST_F(LiveTest, ALogoutOfASilentDeviceEndsWithinItsBound) {
    SilentLogouts(*m_sim);
    const auto started = Clock::now();
    ORV_Net_Logout(m_login);
    const auto took = Clock::now() - started;
    RecordProperty("logout_ms", MsOf(took));
    EXPECT_GE(took, WaitBounds::kLogoutBound - nettest::kClockSlack) << Ms(took) << ": the logout was not waited for";
    EXPECT_LE(took, WaitBounds::kLogoutBound + nettest::kLoadMargin) << Ms(took);
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_LOGOUT).size(), 1u);
}

// The last cleanup with two devices that do not answer their logouts and a
// recording whose disk has stalled (a pipe no one reads): the logouts are
// waited for together, then the writer its while, and no longer: the
// cleanup's bound is their sum, where two logouts waited one after the
// other would exceed it.
TEST_F(LiveTest, CleanupWithSilentDevicesAndAStalledWriterEndsWithinItsBound) {
    devsim::CDeviceSimulator second(nettest::kKeyText);
    ASSERT_TRUE(second.Start());
    const ORV_Net_LoginHandle_t other = ORV_Net_Login("127.0.0.1", second.Port(), "admin", "admin123");
    ASSERT_NE(other, 0u);
    CStalledPipe pipe(m_dir + "/stalled.dat");
    ASSERT_TRUE(pipe.Ok());
    Delivered got;
    auto info = LiveInfo(1);
    const uint32_t live = ORV_Net_RealPlayStart(m_login, 0, nullptr, &info, &Delivered::Callback, &got,
                                                NET_CBMODE_FRAME);
    ASSERT_NE(live, 0u);
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(live, pipe.Path().c_str(), NET_SAVE_FRAME));
    // More than the pipe takes: the writer blocks with frames queued.
    ASSERT_TRUE(PumpUntil([&] { return got.count >= 100; }, 20000)) << got.count << " frames";
    SilentLogouts(*m_sim);
    SilentLogouts(second);
    const auto started = Clock::now();
    EXPECT_TRUE(ORV_Net_Cleanup());
    const auto took = Clock::now() - started;
    RecordProperty("cleanup_ms", MsOf(took));
    constexpr auto waited = WaitBounds::kLogoutBound + WaitBounds::kCleanupWriterWait;
    static_assert(waited == WaitBounds::kCleanupBound);
    EXPECT_GE(took, waited - nettest::kClockSlack) << Ms(took) << ": a wait of the cleanup was cut short";
    EXPECT_LE(took, WaitBounds::kCleanupBound + nettest::kLoadMargin) << Ms(took);
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_LOGOUT).size(), 1u);
    EXPECT_EQ(second.ReceivedCmd(devsim::CMD_LOGOUT).size(), 1u);
    EXPECT_FALSE(pipe.Drain().empty());  // the writer goes on once the disk takes its writes, and ends
    second.Stop();
}
