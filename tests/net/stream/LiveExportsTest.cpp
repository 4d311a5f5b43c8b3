// Live view and remote playback end to end through the exports, against the
// simulated recorder: what the data callback delivers, what the window
// shows, the playback controls, many streams at once, starts and stops in
// a loop, damaged streams, and the call frame's errors.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DecoderTestMedia.h"
#include "LiveFixture.h"
#include "StreamTestUtil.h"
#include "core/NetLastError.h"

using namespace streamtest;

namespace {

bool WaitFor(const std::function<bool()>& cond, int ms) {
    for (int i = 0; i < ms / 10 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return cond();
}

const devsim::SimStreamInfo* StreamOf(const std::vector<devsim::SimStreamInfo>& streams, uint32_t socketValue) {
    for (const auto& s : streams)
        if (s.dwClientSocket == socketValue) return &s;
    return nullptr;
}

std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

// The payloads delivered, in order, are the simulator's encoded loop (from
// its key frame, restarting where a key frame was asked for), decode to the
// same pictures as that source, and the window shows the channel's colour.
TEST_F(LiveTest, LiveViewPayloadsAndPicture) {
    Delivered got;
    got.mode = NET_CBMODE_PAYLOAD;
    QWidget* window = NewWindow();
    const uint32_t handle = StartLive(0, window, &got);
    ASSERT_NE(handle, 0u);
    const QRgb colour = Rgb(devsim::CDeviceSimulator::DefaultChannelVideo(0).main.dwRgb);
    EXPECT_TRUE(PumpUntil([&] { return got.Video().size() >= 60 && NearColour(Sample(window), colour); }, 10000))
        << std::hex << Sample(window) << " vs " << colour;
    // A live stream's display paces by a clock that follows the stream.
    ORV_Player_DebugConf_t conf{};
    EXPECT_TRUE(ORV_Net_VideoDebugConfGet(handle, &conf));
    EXPECT_EQ(conf.bSync, 2);
    // The display exports reach this stream's display.
    CTempDir shots;
    EXPECT_TRUE(ORV_Net_Shot(handle, shots.Path("shot.bmp").c_str()));
    EXPECT_GT(ReadFileBytes(shots.Path("shot.bmp")).size(), 54u);
    EXPECT_TRUE(ORV_Net_VideoCtrl_ZoomIn(handle));
    EXPECT_TRUE(ORV_Net_VideoCtrl_ZoomRevert(handle));
    EXPECT_TRUE(ORV_Net_RealPlayRefresh(handle));
    EXPECT_TRUE(ORV_Net_RealPlayBFrameThrow(handle, false));
    EXPECT_TRUE(ORV_Net_RealPlayStop(handle));

    const auto clip = m_sim->StreamClip(0, 1);
    ASSERT_TRUE(clip);
    // Each payload is the loop's next frame, or its key frame again (a
    // static picture repeats some P frames byte for byte, so the position
    // in the loop is followed, not looked up).
    const auto video = got.Video();
    ASSERT_FALSE(video.empty());
    std::vector<std::vector<uint8_t>> source;
    size_t at = 0;
    for (size_t n = 0; n < video.size(); ++n) {
        const size_t next = n == 0 ? 0 : (at + 1) % clip->video.size();
        if (video[n] == clip->video[next]) {
            at = next;
        } else {
            ASSERT_EQ(video[n], clip->video[0])
                << "payload " << n << " is neither the loop's next frame nor its key frame";
            at = 0;
        }
        source.push_back(clip->video[at]);
    }
    CTempDir dir;
    WriteFileBytes(dir.Path("delivered.h264"), Join(video));
    WriteFileBytes(dir.Path("source.h264"), Join(source));
    const auto md5 = FfmpegFrameMd5(dir.Path("delivered.h264"));
    EXPECT_EQ(md5.size(), video.size());
    EXPECT_EQ(md5, FfmpegFrameMd5(dir.Path("source.h264")));
}

// A playback shows the channel, knows where it is in the recording, and its
// end arrives as event 128 naming the playback's handle.
TEST_F(LiveTest, PlaybackToTheEndOfTheRange) {
    Delivered got;
    QWidget* window = NewWindow();
    uint64_t startUs = 0;
    auto info = PlayBackInfo(2, &startUs);
    const uint32_t handle = ORV_Net_PlayBackStart(m_login, 1, window, &info, &Delivered::Callback, &got);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(handle >> 24, static_cast<uint32_t>(NET_OP_PLAYBACK)) << "playback handles have a range of their own";
    QVMX_Time_t now{};
    const QRgb colour = Rgb(devsim::CDeviceSimulator::DefaultChannelVideo(1).main.dwRgb);
    EXPECT_TRUE(PumpUntil([&] { return m_events.Count() >= 1 && NearColour(Sample(window), colour); }, 10000))
        << std::hex << Sample(window) << " vs " << colour;
    {
        std::lock_guard<std::mutex> guard(m_events.lock);
        ASSERT_EQ(m_events.events.size(), 1u);
        const auto& event = m_events.events[0];
        const uint32_t code = event.dwEvent, login = event.dwHandle, length = event.dwDataLen;
        EXPECT_EQ(code, static_cast<uint32_t>(NET_EVT_PLAYBACK_END));
        EXPECT_EQ(login, m_login);
        ASSERT_EQ(length, 4u);
        uint32_t named = 0;
        std::memcpy(&named, event.szData, 4);
        EXPECT_EQ(named, handle);
    }
    ASSERT_TRUE(ORV_Net_PlayBackCurrentTimeGet(handle, &now));
    EXPECT_EQ(now.wYear, info.StartTime.wYear);
    EXPECT_EQ(now.byHour, info.StopTime.byHour);
    const auto numbers = got.Numbers();
    ASSERT_FALSE(numbers.empty());
    {
        std::lock_guard<std::mutex> guard(got.lock);
        EXPECT_EQ(got.kinds.front(), static_cast<uint32_t>(NET_FRAME_I));
        const uint64_t first = got.heads.front().qwTimeStamp, last = got.heads.back().qwTimeStamp;
        EXPECT_GE(first, startUs);
        EXPECT_LE(last, startUs + 2000000);
    }
    EXPECT_TRUE(ORV_Net_PlayBackStop(handle));
    EXPECT_FALSE(ORV_Net_PlayBackCurrentTimeGet(handle, &now));
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_NO_HANDLE));
}

// A range that ends at once (here one picture long): the device sends the
// end on the command connection as soon as it has answered the start, while
// the start may not have returned yet; the event still names the playback.
TEST_F(LiveTest, APlaybackThatEndsAtOnceIsNamedByItsEnd) {
    constexpr int kStarts = 30;
    std::vector<uint32_t> handles;
    for (int i = 0; i < kStarts; ++i) {
        auto info = PlayBackInfo(0);
        info.block = i % 2;  // the start waits for the device's answer, or not
        handles.push_back(ORV_Net_PlayBackStart(m_login, static_cast<uint8_t>(i % 16), nullptr, &info, nullptr, nullptr));
        ASSERT_NE(handles.back(), 0u) << i;
        ASSERT_TRUE(m_events.WaitFor(handles.size(), 5000)) << i;
    }
    std::vector<uint32_t> named;
    {
        std::lock_guard<std::mutex> guard(m_events.lock);
        for (const auto& event : m_events.events) {
            const uint32_t code = event.dwEvent, length = event.dwDataLen;  // packed fields
            ASSERT_EQ(code, static_cast<uint32_t>(NET_EVT_PLAYBACK_END));
            ASSERT_EQ(length, 4u);
            uint32_t handle = 0;
            std::memcpy(&handle, event.szData, 4);
            named.push_back(handle);
        }
    }
    EXPECT_EQ(named, handles);
    for (uint32_t handle : handles) EXPECT_TRUE(ORV_Net_PlayBackStop(handle));
}

// SLOW and FAST step the speed through the codes and stop at 1/64 and 64x
// without a request; a speed code other than normal shows pictures as they
// come, normal speed at their time stamps. Other commands pass unchanged.
TEST_F(LiveTest, PlaybackSpeedCodes) {
    QWidget* window = NewWindow();
    auto info = PlayBackInfo(600);
    const uint32_t handle = ORV_Net_PlayBackStart(m_login, 2, window, &info, nullptr, nullptr);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(PumpUntil([&] { return ORV_Net_PlayBackIsHaveVideo(handle); }, 5000));
    auto controls = [&] {
        const auto streams = m_sim->Streams();
        const auto* s = StreamOf(streams, info.sock);
        return s != nullptr ? s->controls : std::vector<std::pair<uint32_t, uint32_t>>{};
    };
    auto sync = [&] {
        ORV_Player_DebugConf_t conf{};
        EXPECT_TRUE(ORV_Net_VideoDebugConfGet(handle, &conf));
        return conf.bSync;
    };
    using Control = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(sync(), 1) << "a playback keeps its time line";
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ORV_Net_PlayBackControl(handle, NET_PLAY_FAST, 0));
    EXPECT_TRUE(ORV_Net_PlayBackControl(handle, NET_PLAY_SLOW, 0));
    EXPECT_EQ(controls(), (std::vector<Control>{{7, 1}, {7, 2}, {7, 3}, {7, 2}}));
    EXPECT_EQ(sync(), 0);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(ORV_Net_PlayBackControl(handle, NET_PLAY_FAST, 0));
    EXPECT_EQ(controls().size(), 8u) << "64x is reached with the fourth, the fifth sends nothing";
    EXPECT_EQ(controls().back(), (Control{7, 6}));
    for (int i = 0; i < 13; ++i) EXPECT_TRUE(ORV_Net_PlayBackControl(handle, NET_PLAY_SLOW, 0));
    const auto all = controls();
    ASSERT_EQ(all.size(), 20u);
    std::vector<uint32_t> down;
    for (size_t i = 8; i < all.size(); ++i) down.push_back(all[i].second);
    EXPECT_EQ(down, (std::vector<uint32_t>{5, 4, 3, 2, 1, 0, 7, 8, 9, 10, 11, 12}));
    EXPECT_TRUE(ORV_Net_PlayBackControl(handle, NET_PLAY_SPEED, NET_SPEED_NORMAL));
    EXPECT_EQ(sync(), 1);
    EXPECT_TRUE(ORV_Net_PlayBackControl(handle, NET_PLAY_PAUSE, 9));
    EXPECT_EQ(controls().back(), (Control{3, 9}));
    EXPECT_EQ(sync(), 1) << "only speed codes change the display";
    EXPECT_TRUE(ORV_Net_PlayBackStop(handle));
}

// Sixteen live views of one device at once, each in its window; a stop of
// one leaves the others running.
TEST_F(LiveTest, SixteenLiveStreamsOfOneDevice) {
    std::vector<std::unique_ptr<Delivered>> got;
    std::vector<uint32_t> handles;
    for (uint8_t ch = 0; ch < 16; ++ch) {
        got.push_back(std::make_unique<Delivered>());
        handles.push_back(StartLive(ch, NewWindow(176, 144), got.back().get(), 2));
        ASSERT_NE(handles.back(), 0u) << int(ch);
    }
    EXPECT_EQ(Status().dwRealPlays, 16u);
    // Each of the other fifteen has at least `more` frames past its count in `from`.
    auto all = [&](const std::vector<uint32_t>& from, uint32_t more) {
        for (size_t i = 1; i < got.size(); ++i)
            if (got[i]->count < from[i] + more) return false;
        return true;
    };
    const std::vector<uint32_t> none(got.size(), 0);
    ASSERT_TRUE(PumpUntil([&] { return all(none, 10) && got[0]->count >= 10; }, 10000));
    EXPECT_TRUE(ORV_Net_RealPlayStop(handles[0]));
    const uint32_t first = got[0]->count;
    // Counts of their own: a slow machine starts the last streams long
    // after the first.
    std::vector<uint32_t> atStop;
    for (const auto& one : got) atStop.push_back(one->count);
    EXPECT_TRUE(PumpUntil([&] { return all(atStop, 20); }, 10000)) << "the other fifteen go on";
    EXPECT_EQ(got[0]->count, first);
    for (uint8_t ch = 1; ch < 16; ++ch) {
        const QRgb colour = Rgb(devsim::CDeviceSimulator::DefaultChannelVideo(ch).sub.dwRgb);
        EXPECT_TRUE(PumpUntil([&] { return NearColour(Sample(m_windows[ch].get()), colour); }, 3000)) << int(ch);
    }
    for (size_t i = 1; i < handles.size(); ++i) EXPECT_TRUE(ORV_Net_RealPlayStop(handles[i]));
    EXPECT_EQ(Status().dwRealPlays, 0u);
    EXPECT_TRUE(m_sim->WaitForStreams(
        [](const auto& streams) {
            for (const auto& s : streams)
                if (s.bRunning || !s.bStopRequested) return false;
            return streams.size() == 16;
        },
        3000));
}

TEST_F(LiveTest, TwoHundredStartsAndStops) {
    QWidget* window = NewWindow(176, 144);
    for (int i = 0; i < 200; ++i) {
        Delivered got;
        const bool shown = i % 20 == 0;
        const uint32_t handle = StartLive(static_cast<uint8_t>(i % 4), shown ? window : nullptr, &got, 2);
        ASSERT_NE(handle, 0u) << i;
        if (i % 10 == 0) {
            ASSERT_TRUE(PumpUntil([&] { return got.count >= 2; }, 5000)) << i;
        }
        ASSERT_TRUE(ORV_Net_RealPlayStop(handle)) << i;
    }
    EXPECT_EQ(Status().dwRealPlays, 0u);
    EXPECT_TRUE(m_sim->WaitForStreams([](const auto& s) { return s.size() == 200; }, 3000));
    // The device ends a stream when it sees its connection close, a moment
    // after the stop returned here.
    EXPECT_TRUE(PumpUntil([&] { return m_sim->RunningStreamCount() == 0; }, 3000)) << m_sim->RunningStreamCount();
}

// The call frame of the family: wrong handle kinds, closed handles, what a
// start writes back and what the device refuses.
TEST_F(LiveTest, HandlesKindsAndErrors) {
    Delivered got;
    auto info = LiveInfo(1);
    const uint32_t live =
        ORV_Net_RealPlayStart(m_login, 5, nullptr, &info, &Delivered::Callback, &got, NET_CBMODE_FRAME);
    ASSERT_NE(live, 0u);
    EXPECT_EQ(live >> 24, static_cast<uint32_t>(NET_OP_REALPLAY));
    ASSERT_TRUE(m_sim->WaitForStreams([&](const auto& s) { return StreamOf(s, info.sock) != nullptr; }, 3000))
        << "the start named its connection by the socket written into info";
    uint32_t type = 9, login = 0;
    uint8_t channel = 0;
    ASSERT_TRUE(ORV_Net_HandleInfoGet(live, &type, &login, &channel));
    EXPECT_EQ(type, static_cast<uint32_t>(NET_OP_REALPLAY));
    EXPECT_EQ(login, m_login);
    EXPECT_EQ(channel, 5);

    // Another kind's exports refuse the handle without an error.
    SetLastError(0);
    EXPECT_FALSE(ORV_Net_PlayBackControl(live, NET_PLAY_FAST, 0));
    EXPECT_FALSE(ORV_Net_PlayBackStop(live));
    QVMX_Time_t t{};
    EXPECT_FALSE(ORV_Net_PlayBackCurrentTimeGet(live, &t));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 0u);
    EXPECT_EQ(Status().dwRealPlays, 1u) << "the entry stays";

    // Requests about the stream reach the device with its socket.
    EXPECT_TRUE(ORV_Net_RealPlayIFrameMake(live));
    EXPECT_TRUE(ORV_Net_RealPlayAudioSwitch(live, false));
    uint8_t on = 7;
    EXPECT_TRUE(ORV_Net_RealPlayAudioStatusGet(live, &on));
    EXPECT_EQ(on, 0);
    const auto streams = m_sim->Streams();
    const auto* stream = StreamOf(streams, info.sock);
    ASSERT_NE(stream, nullptr);
    EXPECT_GE(stream->dwKeyFrameRequests, 2u) << "one asked by the start, one here";
    EXPECT_EQ(stream->audioSwitches, (std::vector<uint8_t>{0}));
    EXPECT_TRUE(ORV_Net_RealPlayBFrameThrow(0, false));
    EXPECT_FALSE(ORV_Net_RealPlayBFrameThrow(live, true)) << "no decoder without a window";
    EXPECT_FALSE(ORV_Net_RealPlayDataSaveStart(live, "/tmp/never-made.dat", static_cast<ORV_Net_SaveFormat_e>(4)));
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_ILLEGAL_PARAM)) << "no such save format";

    ASSERT_TRUE(ORV_Net_RealPlayStop(live));
    for (auto call : {+[](uint32_t h) { return ORV_Net_RealPlayStop(h); },
                      +[](uint32_t h) { return ORV_Net_VideoCtrl_ZoomIn(h); },
                      +[](uint32_t h) { return ORV_Net_RealPlayIFrameMake(h); },
                      +[](uint32_t h) { return ORV_Net_Shot(h, "/tmp/never-made.bmp"); }}) {
        SetLastError(0);
        EXPECT_FALSE(call(live));
        EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_NO_HANDLE));
    }
    EXPECT_FALSE(ORV_Net_HandleInfoGet(live, &type, &login, &channel));
}

TEST_F(LiveTest, BlockingStartRefusedAndStartWithoutWaiting) {
    devsim::CommandScript refuse;
    refuse.wCmd = devsim::CMD_REALPLAY_START;
    refuse.iTimes = 1;
    refuse.result = devsim::RES_NO_PERMISSION;
    m_sim->AddScript(refuse);
    // Counted by role: the session's own connections (heartbeats) come and go.
    auto openDataConnections = [&] {
        size_t n = 0;
        for (const auto& conn : m_sim->Connections()) n += conn.bOpen && conn.eRole == devsim::ConnRole::Data;
        return n;
    };
    auto info = LiveInfo(1, 1);
    EXPECT_EQ(ORV_Net_RealPlayStart(m_login, 0, nullptr, &info, nullptr, nullptr, NET_CBMODE_FRAME), 0u);
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_NO_PERMISSION));
    EXPECT_TRUE(WaitFor([&] { return openDataConnections() == 0; }, 2000)) << "its connection was closed";
    EXPECT_EQ(Status().dwRealPlays, 0u);

    // Without block the start goes on while the device keeps silent; its
    // stop returns at once, and the library tells the device, which knows
    // no such stream, once the start's wait is over.
    devsim::CommandScript silent;
    silent.wCmd = devsim::CMD_REALPLAY_START;
    silent.iTimes = 1;
    silent.eMode = devsim::ReplyMode::Silent;
    m_sim->AddScript(silent);
    info = LiveInfo(1, 0);
    const uint32_t handle = ORV_Net_RealPlayStart(m_login, 0, nullptr, &info, nullptr, nullptr, NET_CBMODE_FRAME);
    EXPECT_NE(handle, 0u);
    const uint32_t sock = info.sock;
    EXPECT_NE(sock, 0u);
    EXPECT_TRUE(ORV_Net_RealPlayStop(handle));
    EXPECT_EQ(Status().dwRealPlays, 0u);
    EXPECT_TRUE(m_sim->WaitForCmd(devsim::CMD_REALPLAY_STOP, 1, 8000));
    EXPECT_TRUE(WaitFor([&] { return openDataConnections() == 0; }, 2000)) << "its connection was closed";
}

// A start without waiting returns before the device has the stream: a stop
// right after it returns at once, and the library tells the device to stop
// the stream once the start is answered, so that the device knows the
// stream it is told to stop: every stream the device began ends as stopped,
// for live views and playbacks alike.
TEST_F(LiveTest, AStopRightAfterAStartWithoutWaitingIsAcknowledged) {
    for (int i = 0; i < 40; ++i) {
        const bool live = i % 2 == 0;
        const auto channel = static_cast<uint8_t>(i % 4);
        uint32_t handle = 0;
        if (live) {
            auto info = LiveInfo(2, 0);
            handle = ORV_Net_RealPlayStart(m_login, channel, nullptr, &info, nullptr, nullptr, NET_CBMODE_FRAME);
        } else {
            auto info = PlayBackInfo(600);
            info.block = 0;
            handle = ORV_Net_PlayBackStart(m_login, channel, nullptr, &info, nullptr, nullptr);
        }
        ASSERT_NE(handle, 0u) << i;
        SetLastError(0);
        EXPECT_TRUE(live ? ORV_Net_RealPlayStop(handle) : ORV_Net_PlayBackStop(handle))
            << i << ": " << ORV_Net_LastErrorGet();
    }
    EXPECT_EQ(Status().dwRealPlays + Status().dwPlayBacks, 0u);
    EXPECT_TRUE(m_sim->WaitForStreams(
        [](const auto& streams) {
            bool all = streams.size() == 40;
            for (const auto& s : streams) all = all && !s.bRunning && s.bStopRequested;
            return all;
        },
        5000));
}

// A start without waiting that the device refuses leaves a handle that
// plays nothing and says why: its IsHaveVideo fails with the device's
// result. Its stop frees it and succeeds without asking the device.
TEST_F(LiveTest, AStartWithoutWaitingThatTheDeviceRefusesSaysSo) {
    for (const uint16_t cmd : {devsim::CMD_REALPLAY_START, devsim::CMD_PLAYBACK_START}) {
        SCOPED_TRACE(cmd);
        const bool live = cmd == devsim::CMD_REALPLAY_START;
        devsim::CommandScript refuse;
        refuse.wCmd = cmd;
        refuse.iTimes = 1;
        refuse.result = devsim::RES_NO_PERMISSION;
        m_sim->AddScript(refuse);
        Delivered got;
        uint32_t handle = 0;
        if (live) {
            auto info = LiveInfo(2, 0);
            handle = ORV_Net_RealPlayStart(m_login, 1, nullptr, &info, &Delivered::Callback, &got, NET_CBMODE_FRAME);
        } else {
            auto info = PlayBackInfo(600);
            info.block = 0;
            handle = ORV_Net_PlayBackStart(m_login, 1, nullptr, &info, &Delivered::Callback, &got);
        }
        ASSERT_NE(handle, 0u);
        auto refusedSeen = [&] {
            SetLastError(0);
            const bool video = live ? ORV_Net_RealPlayIsHaveVideo(handle) : ORV_Net_PlayBackIsHaveVideo(handle);
            return !video && ORV_Net_LastErrorGet() == static_cast<uint32_t>(NET_ERR_NO_PERMISSION);
        };
        EXPECT_TRUE(PumpUntil(refusedSeen, 6000));
        Pump(300);
        EXPECT_EQ(got.count, 0u);
        EXPECT_EQ(live ? Status().dwRealPlays : Status().dwPlayBacks, 1u) << "the handle is the caller's to stop";
        EXPECT_TRUE(live ? ORV_Net_RealPlayStop(handle) : ORV_Net_PlayBackStop(handle));
        EXPECT_EQ(live ? Status().dwRealPlays : Status().dwPlayBacks, 0u);
    }
    EXPECT_TRUE(m_sim->ReceivedCmd(devsim::CMD_REALPLAY_STOP).empty());
    EXPECT_TRUE(m_sim->ReceivedCmd(devsim::CMD_PLAYBACK_STOP).empty());
}

// A stop that the device refuses still ends the stream here: its handle is
// gone from the map, so nothing could reach it any more.
TEST_F(LiveTest, RefusedStopEndsTheStreamHere) {
    Delivered got;
    QWidget* window = NewWindow(176, 144);
    const uint32_t handle = StartLive(1, window, &got, 2);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(PumpUntil([&] { return got.count >= 5; }, 5000));
    devsim::CommandScript refuse;
    refuse.wCmd = devsim::CMD_REALPLAY_STOP;
    refuse.result = devsim::RES_OPERATE;
    m_sim->AddScript(refuse);
    EXPECT_FALSE(ORV_Net_RealPlayStop(handle));
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_OPERATE));
    const uint32_t atStop = got.count;
    Pump(200);
    EXPECT_EQ(got.count, atStop);
    EXPECT_EQ(Status().dwRealPlays, 0u);
    EXPECT_EQ(ORV_Player_GetVideoDisplayCount(), 0u);
    EXPECT_TRUE(m_sim->WaitForStreams([](const auto& s) { return s.size() == 1 && !s[0].bRunning; }, 3000))
        << "the device sees the connection closed";
}

// Damaged streams, each on a channel of its own: a frame-number gap and a
// frame typed 0xA3 lose frames until the next key frame; junk between two
// frames of a paced stream is skipped without a loss (each frame was taken
// as it ended the bytes received: the device pauses half a second before
// the junk, so that the frame before it is taken however late this
// machine's threads run, and not judged by the junk behind it); numbers wrap from 255 to 0 without a
// loss; a connection closed mid-frame keeps its handle until it is stopped.
TEST_F(LiveTest, DamagedStreams) {
    auto script = [&](uint8_t channel, std::optional<uint8_t> first, std::vector<devsim::StreamFaultAt> faults) {
        devsim::StreamScript s;
        s.kind = devsim::StreamKind::Live;
        s.channel = channel;
        s.firstFrameNo = first;
        s.faults = std::move(faults);
        m_sim->AddStreamScript(s);
    };
    script(0, 250, {});
    script(1, std::nullopt, {{12, devsim::StreamFault::FrameNoGap, 1}});
    script(2, std::nullopt, {{12, devsim::StreamFault::Silence, 500}, {12, devsim::StreamFault::Junk, 300}});
    script(3, std::nullopt, {{12, devsim::StreamFault::A3Successor, 0}});
    script(4, std::nullopt, {{12, devsim::StreamFault::Close, 20}});
    Delivered got[5];
    uint32_t handles[5];
    for (uint8_t ch = 0; ch < 5; ++ch) {
        handles[ch] = StartLive(ch, nullptr, &got[ch], 2);
        ASSERT_NE(handles[ch], 0u);
    }
    // A key frame follows two seconds of loop after the damage.
    ASSERT_TRUE(WaitFor(
        [&] { return got[0].count >= 120 && got[1].count >= 120 && got[2].count >= 120 && got[3].count >= 120; },
        10000));

    for (uint8_t ch : {0, 2}) {
        const auto numbers = got[ch].Numbers();
        for (size_t i = 1; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], static_cast<uint8_t>(numbers[i - 1] + 1)) << int(ch) << " at " << i;
        EXPECT_EQ(numbers.front(), ch == 0 ? 250 : 1);
    }
    for (uint8_t ch : {1, 3}) {
        SCOPED_TRACE(int(ch));
        std::lock_guard<std::mutex> guard(got[ch].lock);
        const auto& heads = got[ch].heads;
        size_t jump = 0;
        for (size_t i = 1; i < heads.size() && jump == 0; ++i)
            if (heads[i].byFrameNo != static_cast<uint8_t>(heads[i - 1].byFrameNo + 1)) jump = i;
        ASSERT_NE(jump, 0u) << "frames were lost";
        EXPECT_EQ(heads[jump].byFrameType, QVMX_FRAME_I) << "delivery resumes at a key frame";
        EXPECT_LE(heads[jump - 1].byFrameNo, 12) << "nothing after the damage before the key frame";
    }

    EXPECT_TRUE(WaitFor([&] { return m_sim->WaitForStreams([](const auto& s) { return s.size() == 5; }, 10); }, 2000));
    const uint32_t closed = got[4].count;
    EXPECT_LE(closed, 12u);
    EXPECT_EQ(Status().dwRealPlays, 5u) << "a closed connection keeps its handle";
    for (uint8_t ch = 0; ch < 4; ++ch) EXPECT_TRUE(ORV_Net_RealPlayStop(handles[ch]));
    EXPECT_FALSE(ORV_Net_RealPlayStop(handles[4])) << "the device has ended that stream already";
    EXPECT_EQ(Status().dwRealPlays, 0u);
}
