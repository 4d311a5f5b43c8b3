// A device that answers stream commands late on the command connection:
// the stops and key-frame requests that wait only briefly leave answers
// behind them, and those answers must neither turn the device into a
// silent one nor be taken for the answers of later requests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LiveFixture.h"
#include "core/NetLastError.h"

using namespace streamtest;

namespace {

devsim::CommandScript Late(uint16_t cmd, uint32_t delayMs, int times = -1) {
    devsim::CommandScript script;
    script.wCmd = cmd;
    script.iTimes = times;
    script.dwDelayMs = delayMs;
    return script;
}

devsim::CommandScript Refused(uint16_t cmd) {
    devsim::CommandScript script;
    script.wCmd = cmd;
    script.iTimes = 1;
    script.result = devsim::RES_OPERATE;
    return script;
}

}  // namespace

// Every stream command is answered 20 ms late and the first key-frame answer
// 800 ms late: the stops queued behind it are acknowledged all the same,
// whether they follow the first start at once or after more starts.
TEST_F(LiveTest, LateDeviceAcknowledgesEveryStartAndStop) {
    // Streams 0 to 3 are live views, later ones live views and playbacks in
    // turn; a step is a start (n) or the stop of stream n (~n).
    const std::vector<std::pair<const char*, std::vector<int>>> sequences = {
        {"4 starts, their 4 stops, 6 start/stop cycles",
         {0, 1, 2, 3, ~0, ~1, ~2, ~3, 4, ~4, 5, ~5, 6, ~6, 7, ~7, 8, ~8, 9, ~9}},
        {"10 start/stop cycles", {0, ~0, 1, ~1, 2, ~2, 3, ~3, 4, ~4, 5, ~5, 6, ~6, 7, ~7, 8, ~8, 9, ~9}},
    };
    auto live = [](int i) { return i < 4 || i % 2 == 0; };
    for (const auto& [name, steps] : sequences) {
        SCOPED_TRACE(name);
        m_sim->ClearScripts();
        m_sim->AddScript(Late(devsim::CMD_IFRAME_MAKE, 800, 1));
        for (uint16_t cmd : {devsim::CMD_REALPLAY_START, devsim::CMD_REALPLAY_STOP, devsim::CMD_IFRAME_MAKE,
                             devsim::CMD_PLAYBACK_START, devsim::CMD_PLAYBACK_STOP})
            m_sim->AddScript(Late(cmd, 20));
        std::vector<uint32_t> handles(10, 0);
        for (int step : steps) {
            const int i = step < 0 ? ~step : step;
            const uint8_t channel = static_cast<uint8_t>(i % 4);
            if (step >= 0) {
                auto info = PlayBackInfo(600);
                handles[i] = live(i) ? StartLive(channel, nullptr, nullptr, 2)
                                     : ORV_Net_PlayBackStart(m_login, channel, nullptr, &info, nullptr, nullptr);
                EXPECT_NE(handles[i], 0u) << "start " << i;
            } else {
                const bool stopped = live(i) ? ORV_Net_RealPlayStop(handles[i]) : ORV_Net_PlayBackStop(handles[i]);
                EXPECT_TRUE(stopped) << "stop " << i << ", error " << ORV_Net_LastErrorGet();
            }
        }
        EXPECT_EQ(Status().dwRealPlays, 0u);
        EXPECT_EQ(Status().dwPlayBacks, 0u);
    }
}

// An answer that came after its request stopped waiting is drained before
// the next request's own answer is read: that request gets the device's
// verdict on itself (here a refusal), not the late acknowledgement. The
// late one is the key-frame request of a start, answered 700 ms late.
TEST_F(LiveTest, ALateAnswerIsNotTakenForALaterOne) {
    struct Case {
        const char* name;
        uint16_t refused;  // the command whose next request the device refuses
        std::function<bool(uint32_t)> newer;
    };
    const std::vector<Case> cases = {
        {"a key-frame request asked for", devsim::CMD_IFRAME_MAKE,
         [](uint32_t h) { return ORV_Net_RealPlayIFrameMake(h); }},
        {"the stop", devsim::CMD_REALPLAY_STOP, [](uint32_t h) { return ORV_Net_RealPlayStop(h); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim->ClearScripts();
        m_sim->AddScript(Late(devsim::CMD_IFRAME_MAKE, 700, 1));
        m_sim->AddScript(Refused(c.refused));
        const uint32_t handle = StartLive(0, nullptr, nullptr, 2);
        ASSERT_NE(handle, 0u);
        SetLastError(0);
        EXPECT_FALSE(c.newer(handle));
        EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(devsim::RES_OPERATE));
        ORV_Net_RealPlayStop(handle);
        // In step again: later requests get their own acknowledgements.
        const uint32_t fresh = StartLive(5, nullptr, nullptr, 2);
        EXPECT_NE(fresh, 0u);
        EXPECT_TRUE(ORV_Net_RealPlayIFrameMake(fresh)) << ORV_Net_LastErrorGet();
        EXPECT_TRUE(ORV_Net_RealPlayStop(fresh)) << ORV_Net_LastErrorGet();
        EXPECT_EQ(Status().dwRealPlays, 0u);
    }
}

// A device that answers a request about channel 0 twice: the extra answer
// names channel 0 and is never taken for a later request about channel 1,
// which gets its own (the audio that is on there, a refused stop).
TEST_F(LiveTest, AnAnswerAboutAnotherChannelIsNotTakenForAStreamsOwn) {
    auto twice = [](uint16_t cmd, std::vector<uint8_t> data) {
        devsim::CommandScript script;
        script.wCmd = cmd;
        script.iTimes = 1;
        devsim::SimMessage extra;
        extra.SetCmd(static_cast<uint16_t>(cmd + 1));
        extra.byChannel = 0;
        extra.data = std::move(data);
        script.stray.push_back(extra);
        return script;
    };
    const uint32_t h0 = StartLive(0, nullptr, nullptr, 2);
    const uint32_t h1 = StartLive(1, nullptr, nullptr, 2);
    ASSERT_NE(h0, 0u);
    ASSERT_NE(h1, 0u);
    ASSERT_TRUE(ORV_Net_RealPlayAudioSwitch(h0, false));
    ASSERT_TRUE(ORV_Net_RealPlayAudioSwitch(h1, true));

    m_sim->AddScript(twice(devsim::CMD_REALPLAY_AUDIO_STATUS, {0}));
    uint8_t on = 7;
    EXPECT_TRUE(ORV_Net_RealPlayAudioStatusGet(h0, &on));
    EXPECT_EQ(on, 0);
    EXPECT_TRUE(ORV_Net_RealPlayAudioStatusGet(h1, &on)) << ORV_Net_LastErrorGet();
    EXPECT_EQ(on, 1);

    m_sim->AddScript(twice(devsim::CMD_REALPLAY_STOP, {}));
    m_sim->AddScript(Refused(devsim::CMD_REALPLAY_STOP));
    EXPECT_TRUE(ORV_Net_RealPlayStop(h0));
    SetLastError(0);
    EXPECT_FALSE(ORV_Net_RealPlayStop(h1));
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(devsim::RES_OPERATE));
    EXPECT_EQ(Status().dwRealPlays, 0u);
}
