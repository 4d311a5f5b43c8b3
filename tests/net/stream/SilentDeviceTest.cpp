// A device that stops answering (a stand-alone simulator held with
// SIGSTOP): stopping its sixteen live views costs one answer wait (0.5 s),
// not one per stream (8 s), and every stream has ended here.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "DevsimProcess.h"
#include "LiveFixture.h"

using namespace streamtest;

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
    // About 0.6 s here; the rest of the bound is for the streams' own ends,
    // which a loaded machine under a sanitizer stretches to near 3 s.
    EXPECT_LT(took, std::chrono::seconds(4)) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                             << " ms";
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
