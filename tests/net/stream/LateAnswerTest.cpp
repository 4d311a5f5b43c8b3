// A device that answers late on the command connection: the stops and
// key-frame requests that wait only briefly leave answers behind them, and
// so does any request answered after its whole wait. Those answers must
// neither turn the device into a silent one nor be taken for the answers of
// later requests, above all not for those about another channel or index.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "DecoderTestMedia.h"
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
// which gets its own (the audio that is on there, a refused stop). The
// device has shown that it names channel 1 in the answers of both
// commands: an earlier stream of channel 1 was stopped, and its audio
// status read.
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
    const uint32_t earlier = StartLive(1, nullptr, nullptr, 2);
    ASSERT_NE(earlier, 0u);
    ASSERT_TRUE(ORV_Net_RealPlayStop(earlier));
    uint32_t h0 = 0, h1 = 0;
    ASSERT_NO_FATAL_FAILURE(StartSoundOffAndOn(&h0, &h1));
    uint8_t on = 7;
    ASSERT_TRUE(ORV_Net_RealPlayAudioStatusGet(h1, &on));

    m_sim->AddScript(twice(devsim::CMD_REALPLAY_AUDIO_STATUS, {0}));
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

// ------------------------------------------------------------ by channel or index

namespace {

devsim::SimMessage AudioAnswer(uint8_t channel, uint8_t on) {
    devsim::SimMessage answer;
    answer.SetCmd(devsim::CMD_REALPLAY_AUDIO_STATUS + 1);
    answer.byChannel = channel;
    answer.data = {on};
    return answer;
}

// The first read of item 1 (a channel's name, or its OSD block) is answered
// delayMs late, after its whole wait and the margin after it.
struct LateRead {
    const char* name;
    bool osd;
    uint32_t delayMs;
};

void PrintTo(const LateRead& read, std::ostream* out) { *out << read.name; }

class LateReadTest : public LiveTest, public ::testing::WithParamInterface<LateRead> {
protected:
    static constexpr uint16_t kOsdGet = 0x020F;
    static constexpr uint32_t kOsdSize = 98;

    uint16_t Cmd() const { return GetParam().osd ? kOsdGet : uint16_t{devsim::CMD_CHAN_NAME_GET}; }
    // What the device keeps for item i; every item differs.
    std::vector<uint8_t> Stored(uint8_t i) const {
        if (GetParam().osd) return std::vector<uint8_t>(kOsdSize, static_cast<uint8_t>(0x40 + i));
        const std::string name = "Camera " + std::to_string(i);
        return {name.begin(), name.end()};
    }
    void Store(uint8_t i) {
        const auto bytes = Stored(i);
        if (GetParam().osd)
            m_sim->SetConfigBlock(kOsdGet, i, bytes);
        else
            ASSERT_TRUE(m_sim->SetNameBytes(devsim::SimNameKind::Channel, i, std::string(bytes.begin(), bytes.end())));
    }
    // The item as the library reads it, or nothing when the read failed.
    std::optional<std::vector<uint8_t>> Read(uint8_t i) {
        if (GetParam().osd) {
            std::vector<uint8_t> block(kOsdSize);
            uint32_t got = 0;
            if (!ORV_Net_DevConfigGet(m_login, CFG_OSD, i, block.data(), kOsdSize, &got)) return std::nullopt;
            return block;
        }
        char name[32] = {};
        if (!ORV_Net_ChannelNameGet(m_login, i, name)) return std::nullopt;
        return std::vector<uint8_t>(name, name + strnlen(name, sizeof(name)));
    }
};

}  // namespace

// The late answer is never the answer of a read about another item: the
// late read fails with 173, and every read after it returns its own item.
TEST_P(LateReadTest, ALateAnswerIsNeverTakenForAnotherItemsRead) {
    for (uint8_t i = 0; i < 4; ++i) Store(i);
    m_sim->AddScript(Late(Cmd(), GetParam().delayMs, 1));
    SetLastError(0);
    EXPECT_EQ(Read(1), std::nullopt) << "the late one";
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_RECV_TIMEOUT));
    for (const uint8_t i : {2, 3, 0, 1, 2, 3})
        EXPECT_EQ(Read(i), Stored(i)) << "item " << +i << ", error " << ORV_Net_LastErrorGet();
}

INSTANTIATE_TEST_SUITE_P(Items, LateReadTest,
                         ::testing::Values(LateRead{"NameAfter5800ms", false, 5800},
                                           LateRead{"NameAfter9000ms", false, 9000},
                                           LateRead{"OsdBlockAfter6500ms", true, 6500}),
                         [](const auto& info) { return std::string(info.param.name); });

// The device answers channel 1's audio status before channel 0's late one:
// settling channel 1 leaves channel 0's request owed, so its late answer
// (here a stale "on") is drained and the next request about channel 0 gets
// its own. The device has shown that audio status answers name the channel.
TEST_F(LiveTest, AnAnswerAboutOneChannelLeavesAnotherChannelsLateOneOwed) {
    uint32_t h0 = 0, h1 = 0;
    ASSERT_NO_FATAL_FAILURE(StartSoundOffAndOn(&h0, &h1));
    uint8_t on = 7;
    ASSERT_TRUE(ORV_Net_RealPlayAudioStatusGet(h1, &on));
    devsim::CommandScript silent;
    silent.wCmd = devsim::CMD_REALPLAY_AUDIO_STATUS;
    silent.iTimes = 1;
    silent.eMode = devsim::ReplyMode::Silent;
    m_sim->AddScript(silent);
    devsim::CommandScript both;
    both.wCmd = devsim::CMD_REALPLAY_AUDIO_STATUS;
    both.iTimes = 1;
    both.packets = std::vector<devsim::SimMessage>{AudioAnswer(1, 1), AudioAnswer(0, 1)};
    m_sim->AddScript(both);

    SetLastError(0);
    EXPECT_FALSE(ORV_Net_RealPlayAudioStatusGet(h0, &on));
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_RECV_TIMEOUT));
    EXPECT_TRUE(ORV_Net_RealPlayAudioStatusGet(h1, &on)) << ORV_Net_LastErrorGet();
    EXPECT_EQ(on, 1);
    EXPECT_TRUE(ORV_Net_RealPlayAudioStatusGet(h0, &on)) << ORV_Net_LastErrorGet();
    EXPECT_EQ(on, 0) << "took channel 0's stale answer";
    EXPECT_TRUE(ORV_Net_RealPlayStop(h0));
    EXPECT_TRUE(ORV_Net_RealPlayStop(h1));
}

// A device that answers every request as channel 0, whatever it named:
// answers pair by command alone, and the requests about every channel and
// index get their answers.
TEST_F(LiveTest, ADeviceThatAnswersEverythingAsChannelZeroKeepsWorking) {
    m_sim->SetAnswerChannelZero(true);
    for (uint8_t i = 1; i < 4; ++i) {
        ASSERT_TRUE(m_sim->SetNameBytes(devsim::SimNameKind::Channel, i, "Gate " + std::to_string(i)));
        char name[32] = {};
        EXPECT_TRUE(ORV_Net_ChannelNameGet(m_login, i, name)) << +i << ": " << ORV_Net_LastErrorGet();
        EXPECT_EQ(std::string(name), "Gate " + std::to_string(i));
    }
    const std::vector<uint8_t> osd(98, 0x5A);
    m_sim->SetConfigBlock(0x020F, 2, osd);
    std::vector<uint8_t> block(osd.size());
    uint32_t got = 0;
    EXPECT_TRUE(ORV_Net_DevConfigGet(m_login, CFG_OSD, 2, block.data(), static_cast<uint32_t>(block.size()), &got));
    EXPECT_EQ(block, osd);

    const uint32_t h1 = StartLive(1, nullptr, nullptr, 2);
    const uint32_t h2 = StartLive(2, nullptr, nullptr, 2);
    ASSERT_NE(h1, 0u);
    ASSERT_NE(h2, 0u);
    ASSERT_TRUE(ORV_Net_RealPlayAudioSwitch(h1, true)) << ORV_Net_LastErrorGet();
    ASSERT_TRUE(ORV_Net_RealPlayAudioSwitch(h2, false)) << ORV_Net_LastErrorGet();
    uint8_t on = 7;
    EXPECT_TRUE(ORV_Net_RealPlayAudioStatusGet(h1, &on));
    EXPECT_EQ(on, 1);
    EXPECT_TRUE(ORV_Net_RealPlayAudioStatusGet(h2, &on));
    EXPECT_EQ(on, 0);
    EXPECT_TRUE(ORV_Net_RealPlayStop(h1)) << ORV_Net_LastErrorGet();
    EXPECT_TRUE(ORV_Net_RealPlayStop(h2)) << ORV_Net_LastErrorGet();
}

// A start without waiting sends its key-frame request and returns without
// reading the command connection for the answer: a device that leaves
// key-frame requests unanswered cost each such start half a second. Each
// key-frame request here brings one unasked message; only the next request
// that reads the connection comes across them.
TEST_F(LiveTest, AStartWithoutWaitingDoesNotWaitForItsKeyFrameAnswer) {
    devsim::CommandScript unanswered;
    unanswered.wCmd = devsim::CMD_IFRAME_MAKE;
    unanswered.eMode = devsim::ReplyMode::Silent;
    devsim::SimMessage unasked;
    unasked.SetCmd(devsim::CMD_USER_LIST + 1);
    unanswered.stray.push_back(unasked);
    m_sim->AddScript(unanswered);
    constexpr int kStarts = 8;
    std::vector<uint32_t> handles;
    CLogCapture log;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kStarts; ++i) {
        auto info = LiveInfo(2, 0);
        const auto channel = static_cast<uint8_t>(i % 4);
        handles.push_back(ORV_Net_RealPlayStart(m_login, channel, nullptr, &info, nullptr, nullptr, NET_CBMODE_FRAME));
        ASSERT_NE(handles.back(), 0u) << i;
    }
    RecordProperty("starts_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - start)
                                                     .count()));
    ASSERT_TRUE(m_sim->WaitForCmd(devsim::CMD_IFRAME_MAKE, kStarts, 3000));
    EXPECT_EQ(log.Count("Request(0x0405)"), 0) << "a start read the connection for its key-frame answer";
    for (const uint32_t handle : handles) EXPECT_TRUE(ORV_Net_RealPlayStop(handle)) << ORV_Net_LastErrorGet();
    EXPECT_EQ(Status().dwRealPlays, 0u);
}

// ------------------------------------------------------------ each command on its own answers

namespace {

constexpr uint16_t kOsdGet = 0x020F;

std::vector<uint8_t> OsdBlock(uint8_t index) { return std::vector<uint8_t>(98, static_cast<uint8_t>(0x60 + index)); }

}  // namespace

// Devices fill the channel byte of their answers command by command: what
// one command's answers show says nothing of another's. Every call here is
// answered at once; one whose answer were not paired with it would fail
// after its whole wait (173).
class CommandByCommandTest : public LiveTest {
protected:
    void StoreNamesAndBlocks() {
        for (uint8_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(m_sim->SetNameBytes(devsim::SimNameKind::Channel, i, "Gate " + std::to_string(i)));
            m_sim->SetConfigBlock(kOsdGet, i, OsdBlock(i));
        }
    }
    void ExpectName(uint8_t channel) {
        char name[32] = {};
        EXPECT_TRUE(ORV_Net_ChannelNameGet(m_login, channel, name)) << +channel << ": " << ORV_Net_LastErrorGet();
        EXPECT_EQ(std::string(name), "Gate " + std::to_string(channel));
    }
    void ExpectBlock(uint8_t index) {
        std::vector<uint8_t> block(OsdBlock(index).size());
        uint32_t got = 0;
        EXPECT_TRUE(ORV_Net_DevConfigGet(m_login, CFG_OSD, index, block.data(), static_cast<uint32_t>(block.size()),
                                         &got))
            << +index << ": " << ORV_Net_LastErrorGet();
        EXPECT_EQ(block, OsdBlock(index)) << +index;
    }
    // Audio switched on and read back, a key frame asked for and the stream
    // stopped, all of a live view of the channel.
    void ExpectStreamCalls(uint8_t channel) {
        const uint32_t handle = StartLive(channel, nullptr, nullptr, 2);
        ASSERT_NE(handle, 0u);
        EXPECT_TRUE(ORV_Net_RealPlayAudioSwitch(handle, true)) << ORV_Net_LastErrorGet();
        uint8_t on = 7;
        EXPECT_TRUE(ORV_Net_RealPlayAudioStatusGet(handle, &on)) << ORV_Net_LastErrorGet();
        EXPECT_EQ(on, 1);
        EXPECT_TRUE(ORV_Net_RealPlayIFrameMake(handle)) << ORV_Net_LastErrorGet();
        EXPECT_TRUE(ORV_Net_RealPlayStop(handle)) << ORV_Net_LastErrorGet();
    }
};

TEST_F(CommandByCommandTest, StreamCommandsNameTheChannelNamesAndBlocksDoNot) {
    ASSERT_NO_FATAL_FAILURE(StoreNamesAndBlocks());
    m_sim->SetAnswerChannelZero(devsim::CMD_CHAN_NAME_GET, true);
    m_sim->SetAnswerChannelZero(kOsdGet, true);
    ExpectStreamCalls(2);
    for (const uint8_t channel : {1, 2, 3}) ExpectName(channel);
    for (const uint8_t index : {0, 1, 2}) ExpectBlock(index);
}

TEST_F(CommandByCommandTest, BlocksAndNamesNameTheirIndexStreamCommandsDoNot) {
    ASSERT_NO_FATAL_FAILURE(StoreNamesAndBlocks());
    for (const uint16_t cmd : {devsim::CMD_REALPLAY_AUDIO_SWITCH, devsim::CMD_REALPLAY_AUDIO_STATUS,
                               devsim::CMD_IFRAME_MAKE, devsim::CMD_REALPLAY_STOP})
        m_sim->SetAnswerChannelZero(cmd, true);
    ExpectBlock(2);
    ExpectName(3);
    ExpectStreamCalls(1);
    ExpectStreamCalls(3);
}

// A command whose answers name some channels and give others as channel 0
// (a recorder whose channels are not all alike): an answer as channel 0
// that no request about channel 0 waits for is the answer of the request
// about a channel never named.
TEST_F(CommandByCommandTest, ACommandThatNamesSomeChannelsOnly) {
    ASSERT_NO_FATAL_FAILURE(StoreNamesAndBlocks());
    ExpectName(2);
    m_sim->SetAnswerChannelZero(devsim::CMD_CHAN_NAME_GET, true);
    ExpectName(1);
    ExpectName(3);
    ExpectName(0);
}

// ------------------------------------------------------------ skipped answers

namespace {

// The device leaves `skipped` reads of one item unanswered, then answers
// every request at once.
struct Skipped {
    const char* name;
    bool audio;  // a live view's audio status; else OSD block 1
    int skipped;
};

void PrintTo(const Skipped& skipped, std::ostream* out) { *out << skipped.name; }

class SkippedAnswersTest : public LiveTest, public ::testing::WithParamInterface<Skipped> {};

}  // namespace

// The reads given up stay owed (their late answers, should they come, are
// taken out of the way), but an answer goes to the read that still waits:
// every read the device answers succeeds, the first one included.
TEST_P(SkippedAnswersTest, EveryReadTheDeviceAnswersAfterwardsSucceeds) {
    const Skipped& p = GetParam();
    m_sim->SetConfigBlock(kOsdGet, 1, OsdBlock(1));
    uint32_t h0 = 0, h1 = 0;
    if (p.audio) {
        ASSERT_NO_FATAL_FAILURE(StartSoundOffAndOn(&h0, &h1));
    }
    auto read = [&]() -> bool {
        if (p.audio) {
            uint8_t on = 7;
            return ORV_Net_RealPlayAudioStatusGet(h1, &on) && on == 1;
        }
        std::vector<uint8_t> block(OsdBlock(1).size());
        uint32_t got = 0;
        return ORV_Net_DevConfigGet(m_login, CFG_OSD, 1, block.data(), static_cast<uint32_t>(block.size()), &got) &&
               block == OsdBlock(1);
    };
    ASSERT_TRUE(read()) << "the device names the channel in this command's answers";

    devsim::CommandScript silent;
    silent.wCmd = p.audio ? uint16_t{devsim::CMD_REALPLAY_AUDIO_STATUS} : kOsdGet;
    silent.iTimes = p.skipped;
    silent.eMode = devsim::ReplyMode::Silent;
    m_sim->AddScript(silent);
    for (int i = 0; i < p.skipped; ++i) {
        SetLastError(0);
        EXPECT_FALSE(read());
        EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_RECV_TIMEOUT));
    }
    for (int i = 0; i < 6; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(read()) << "read " << i << ", error " << ORV_Net_LastErrorGet();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "read " << i;
    }
    if (p.audio) {
        EXPECT_TRUE(ORV_Net_RealPlayStop(h0));
        EXPECT_TRUE(ORV_Net_RealPlayStop(h1));
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, SkippedAnswersTest,
                         ::testing::Values(Skipped{"OsdBlockAfter1", false, 1}, Skipped{"OsdBlockAfter2", false, 2},
                                           Skipped{"OsdBlockAfter3", false, 3}, Skipped{"AudioStatusAfter1", true, 1},
                                           Skipped{"AudioStatusAfter2", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });
