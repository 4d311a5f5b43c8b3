// Local recordings end to end, against the simulated recorder, with the
// real decoder and player libraries and offscreen windows: live views saved
// in the four formats and the MPEG-TS form of the data callback, refereed
// by ffprobe, ffmpeg and tshark; recordings and generated files played back
// through the local-playback exports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "DecoderTestMedia.h"
#include "LiveFixture.h"
#include "MediaReferee.h"
#include "RecFileGen.h"
#include "TsParse.h"
#include "core/NetLastError.h"

using namespace streamtest;

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The frames of a recording file in the frame format: header and payload
// bytes each.
std::vector<std::vector<uint8_t>> FramesOf(const std::vector<uint8_t>& file) {
    std::vector<std::vector<uint8_t>> out;
    for (size_t at = 0; at + QVMX_FRAMEHEAD_SIZE <= file.size();) {
        QVMX_FrameHead_t h{};
        std::memcpy(&h, &file[at], sizeof(h));
        const size_t end = at + QVMX_FRAMEHEAD_SIZE + h.dwPayloadLen;
        if (end > file.size()) break;
        out.emplace_back(file.begin() + at, file.begin() + end);
        at = end;
    }
    return out;
}

std::vector<std::vector<uint8_t>> FramesOf(Delivered& got) {
    std::lock_guard<std::mutex> guard(got.lock);
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < got.heads.size(); ++i) {
        const auto* h = reinterpret_cast<const uint8_t*>(&got.heads[i]);
        out.emplace_back(h, h + QVMX_FRAMEHEAD_SIZE);
        out.back().insert(out.back().end(), got.payloads[i].begin(), got.payloads[i].end());
    }
    return out;
}

std::vector<uint8_t> Joined(Delivered& got) {
    std::lock_guard<std::mutex> guard(got.lock);
    std::vector<uint8_t> out;
    for (const auto& p : got.payloads) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class RecFileExportsTest : public LiveTest {
protected:
    // A live view of the channel's sub stream with a data callback.
    uint32_t Live(uint8_t channel, Delivered* got, uint32_t mode = NET_CBMODE_FRAME) {
        got->mode = mode;
        const uint32_t h = StartLive(channel, nullptr, got, 2);
        EXPECT_NE(h, 0u);
        return h;
    }
    static bool WaitFrames(Delivered& got, uint32_t n) {
        return PumpUntil([&] { return got.count >= n; }, 15000);
    }
    // Until the frames delivered from index `from` on (frame form) hold a
    // key frame and `n` video frames from it: a recording started at `from`
    // begins at that key frame, however late a busy machine lets it come.
    static bool WaitRecordable(Delivered& got, size_t from, size_t n) {
        return PumpUntil(
            [&] {
                std::lock_guard<std::mutex> guard(got.lock);
                size_t video = 0;
                bool keyed = false;
                for (size_t i = from; i < got.heads.size() && video < n; ++i) {
                    keyed = keyed || got.heads[i].byFrameType == QVMX_FRAME_I;
                    if (keyed && got.heads[i].byFrameType != QVMX_FRAME_AUDIO) ++video;
                }
                return video >= n;
            },
            15000);
    }
    static uint32_t State(uint32_t h) {
        uint32_t code = 0, state = 0;
        EXPECT_TRUE(ORV_Net_RecPlayCurInfoGet(h, nullptr, &code, &state));
        return state;
    }
    // Plays the file in a window to its end: the window shows rgb, and the
    // played time is the total.
    void PlayToTheEnd(const std::string& path, uint32_t rgb, uint32_t expectedTotal) {
        QWidget* window = NewWindow(352, 288);
        const uint32_t h = ORV_Net_RecPlayStart(window, path.c_str());
        ASSERT_NE(h, 0u) << ORV_Net_LastErrorGet();
        EXPECT_TRUE(PumpUntil([&] { return NearColour(Sample(window), Rgb(rgb)); }, 10000))
            << std::hex << Sample(window) << " vs " << rgb;
        EXPECT_TRUE(ORV_Net_VideoCtrl_ZoomIn(h)) << "the display exports reach a local file's display";
        EXPECT_TRUE(ORV_Net_VideoCtrl_ZoomRevert(h));
        EXPECT_TRUE(ORV_Net_RecPlayRefresh(h));
        EXPECT_TRUE(ORV_Net_RealPlayBFrameThrow(h, false));
        CTempDir shots;
        EXPECT_TRUE(ORV_Net_Shot(h, shots.Path("shot.bmp").c_str()));
        ASSERT_TRUE(PumpUntil([&] { return State(h) == NET_RECPLAY_STOPPED; }, 20000));
        uint32_t total = 0, played = 0;
        EXPECT_TRUE(ORV_Net_RecPlayTotleTimeGet(h, &total));
        EXPECT_TRUE(ORV_Net_RecPlayPlayedTimeGet(h, &played));
        EXPECT_EQ(total, expectedTotal);
        EXPECT_EQ(played, total);
        EXPECT_TRUE(ORV_Net_RecPlayStop(h));
        SetLastError(0);
        EXPECT_FALSE(ORV_Net_VideoCtrl_ZoomIn(h));
        EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_NO_HANDLE));
        EXPECT_FALSE(ORV_Net_RecPlayStop(h));
    }

    CTempDir m_files;
};

}  // namespace

// The frame format holds the delivered frames from a key frame on, the
// payload format their payloads; the frame format then plays back through
// the local-playback exports with the channel's picture and its times.
TEST_F(RecFileExportsTest, FrameAndPayloadRecordingsAndTheirPlayback) {
    Delivered frames, payloads;
    const uint32_t a = Live(0, &frames), b = Live(1, &payloads, NET_CBMODE_FRAME);
    const std::string framePath = m_files.Path("ch0.dat"), payloadPath = m_files.Path("ch1.h264");
    const size_t framesFrom = frames.count, payloadsFrom = payloads.count;
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(a, framePath.c_str(), NET_SAVE_FRAME));
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(b, payloadPath.c_str(), NET_SAVE_PAYLOAD));
    ASSERT_TRUE(WaitFrames(frames, 150) && WaitFrames(payloads, 150));
    ASSERT_TRUE(WaitRecordable(frames, framesFrom, 30) && WaitRecordable(payloads, payloadsFrom, 30));
    EXPECT_TRUE(ORV_Net_RealPlayDataSaveStop(a));
    EXPECT_TRUE(ORV_Net_RealPlayDataSaveStop(b));
    EXPECT_TRUE(ORV_Net_RealPlayDataSaveStop(b)) << "nothing recording: true";
    EXPECT_TRUE(ORV_Net_RealPlayStop(a));
    EXPECT_TRUE(ORV_Net_RealPlayStop(b));

    const auto saved = FramesOf(ReadFileBytes(framePath));
    ASSERT_GE(saved.size(), 25u);
    EXPECT_EQ(saved.front()[3], QVMX_FRAME_I);
    const auto delivered = FramesOf(frames);
    const auto first = std::find(delivered.begin(), delivered.end(), saved.front());
    ASSERT_NE(first, delivered.end());
    ASSERT_LE(static_cast<size_t>(delivered.end() - first), delivered.size());
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), first)) << "a run of the delivered frames";

    const auto payloadFile = ReadFileBytes(payloadPath);
    const auto all = FramesOf(payloads);
    bool found = false;
    for (size_t i = 0; i < all.size() && !found; ++i) {
        if (all[i][3] != QVMX_FRAME_I) continue;
        std::vector<uint8_t> run;
        for (size_t j = i; j < all.size() && run.size() < payloadFile.size(); ++j)
            run.insert(run.end(), all[j].begin() + QVMX_FRAMEHEAD_SIZE, all[j].end());
        found = run == payloadFile;
    }
    EXPECT_TRUE(found) << "the payloads of a run from a key frame";

    QVMX_FrameHead_t firstHead{}, lastHead{};
    std::memcpy(&firstHead, saved.front().data(), 44);
    std::memcpy(&lastHead, saved.back().data(), 44);
    const auto total = static_cast<uint32_t>((lastHead.qwTimeStamp - firstHead.qwTimeStamp) / 1000000);
    PlayToTheEnd(framePath, devsim::CDeviceSimulator::DefaultChannelVideo(0).sub.dwRgb, total);
}

// MPEG-TS from a recording and from the data callback: ffprobe finds the
// H.264 stream with PTS 3,600 ticks ahead of DTS on every packet and decodes
// every picture, ffmpeg reads the whole file without an error, tshark finds
// good CRCs and no counter gaps. The simulator's G.711 audio is declared as
// the A-law data stream it is, not as AAC; a channel without audio has no
// audio stream.
TEST_F(RecFileExportsTest, TransportStreamsRefereed) {
    auto silent = devsim::CDeviceSimulator::DefaultChannelVideo(3);
    silent.bAudio = false;
    m_sim->SetChannelVideo(3, silent);
    Delivered saved, callback, quiet;
    const uint32_t a = Live(2, &saved), b = Live(2, &callback, NET_CBMODE_TS), c = Live(3, &quiet);
    const std::string withAudio = m_files.Path("ch2.ts"), noAudio = m_files.Path("ch3.ts");
    const size_t savedFrom = saved.count, quietFrom = quiet.count;
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(a, withAudio.c_str(), NET_SAVE_TS));
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(c, noAudio.c_str(), NET_SAVE_TS));
    ASSERT_TRUE(WaitFrames(saved, 150) && WaitFrames(callback, 150) && WaitFrames(quiet, 75));
    ASSERT_TRUE(WaitRecordable(saved, savedFrom, 30) && WaitRecordable(quiet, quietFrom, 30));
    EXPECT_TRUE(ORV_Net_RealPlayDataSaveStop(a));
    EXPECT_TRUE(ORV_Net_RealPlayDataSaveStop(c));
    for (uint32_t h : {a, b, c}) EXPECT_TRUE(ORV_Net_RealPlayStop(h));
    const std::string fromCallback = m_files.Path("callback.ts");
    WriteFileBytes(fromCallback, Joined(callback));

    for (const auto& path : {withAudio, fromCallback, noAudio}) {
        SCOPED_TRACE(path);
        const auto bytes = ReadFileBytes(path);
        ASSERT_EQ(bytes.size() % 188, 0u);
        const auto packets = tsparse::Packets(bytes);
        ASSERT_GE(packets.size(), 3u);
        const size_t tablesAt = packets[0].pid == 0 ? 0 : 1;
        EXPECT_EQ(packets[tablesAt].pid, 0) << "the file starts with the PAT";
        const auto streams = referee::Streams(path);
        ASSERT_FALSE(streams.empty());
        EXPECT_EQ(streams[0].codecName, "h264");
        const auto video = referee::Packets(path);
        ASSERT_GE(video.size(), 25u);
        for (const auto& p : video) ASSERT_EQ(p.pts - p.dts, 3600);
        EXPECT_TRUE(video.front().key);
        EXPECT_EQ(referee::DecodedPictures(path), static_cast<int>(video.size()));
        EXPECT_EQ(referee::DecodeErrors(path), "");
        if (path != noAudio) {
            ASSERT_EQ(streams.size(), 2u);
            EXPECT_EQ(streams[1].codecType, "data");
            EXPECT_EQ(streams[1].fields.at("codec_tag_string"), "ALAW");
        }
        const auto tshark = referee::Tshark(path);
        EXPECT_GE(tshark.sections, 2u);
        EXPECT_EQ(tshark.badCrcs, 0u);
        EXPECT_EQ(tshark.ccDrops, 0u);
    }
    EXPECT_EQ(referee::Streams(noAudio).size(), 1u) << "no audio stream is declared that never comes";
}

// AVI recordings of the simulator, whose pictures announce its G.711
// audio: 5 s of pictures and of pcm_alaw at 8000 Hz that last as long as
// each other; a recording still running at cleanup is finished there.
TEST_F(RecFileExportsTest, AviRecordingsRefereedAndFinishedAtCleanup) {
    Delivered got, other;
    const uint32_t a = Live(4, &got), b = Live(5, &other);
    const std::string stopped = m_files.Path("ch4.avi"), atCleanup = m_files.Path("ch5.avi");
    const size_t gotFrom = got.count, otherFrom = other.count;
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(a, stopped.c_str(), NET_SAVE_AVI));
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(b, atCleanup.c_str(), NET_SAVE_AVI));
    ASSERT_TRUE(WaitFrames(got, 150) && WaitFrames(other, 150));
    ASSERT_TRUE(WaitRecordable(got, gotFrom, 125) && WaitRecordable(other, otherFrom, 30));
    EXPECT_TRUE(ORV_Net_RealPlayDataSaveStop(a));
    EXPECT_TRUE(ORV_Net_RealPlayStop(a));
    while (CNetSdkManage::Get()) ORV_Net_Cleanup();
    for (const auto& path : {stopped, atCleanup}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Exists(path + ".idx"));
        const auto streams = referee::Streams(path);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0].codecName, "h264");
        EXPECT_EQ(streams[1].codecName, "pcm_alaw");
        EXPECT_EQ(streams[1].Number("sample_rate"), 8000);
        std::vector<bool> indexKeys;
        size_t audio = 0;
        for (const auto& e : referee::AviIndex(ReadFileBytes(path))) {
            if (e.id == "01wb") {
                ++audio;
                continue;
            }
            EXPECT_EQ(e.id, "00dc");
            indexKeys.push_back(e.flags == 0x10);
        }
        ASSERT_GE(indexKeys.size(), 25u);
        EXPECT_GE(audio + 1, indexKeys.size()) << "an audio frame after each picture";
        EXPECT_TRUE(indexKeys.front());
        std::vector<bool> probeKeys;
        for (const auto& p : referee::Packets(path)) probeKeys.push_back(p.key);
        EXPECT_EQ(probeKeys, indexKeys);
        EXPECT_EQ(referee::DecodedPictures(path), static_cast<int>(indexKeys.size()));
        EXPECT_EQ(referee::DecodeErrors(path), "");
        const double video = referee::PacketSeconds(path, "v");
        EXPECT_NEAR(video, indexKeys.size() / 25.0, 0.05);
        EXPECT_NEAR(referee::PacketSeconds(path, "a"), video, 0.1);
        if (path == stopped) {
            EXPECT_GE(video, 5.0);
        }
    }
}

// A generated recording with foreign bytes in front, a damaged frame in the
// middle and a download's end marker plays to its end; at 64 times normal
// speed (key frames only) it ends within a second or so.
TEST_F(RecFileExportsTest, DamagedFilesPlayAndFastSpeedsRunThrough) {
    recfilegen::Options o;
    o.seconds = 4;
    o.dwRgb = 0xD97336;
    o.foreignPrefix = 100;
    o.bDamagedMiddle = true;
    o.bEndMarker = true;
    recfilegen::Generated g;
    const std::string path = m_files.Path("damaged.dat");
    ASSERT_TRUE(recfilegen::Generate(path, o, &g));
    PlayToTheEnd(path, o.dwRgb, static_cast<uint32_t>((g.qwLastUs - g.qwFirstKeyUs) / 1000000));

    o.seconds = 20;
    ASSERT_TRUE(recfilegen::Generate(path, o, &g));
    const uint32_t h = ORV_Net_RecPlayStart(NewWindow(), path.c_str());
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(ORV_Net_RecPlayCtrl(h, NET_PLAY_SPEED, NET_SPEED_64X));
    EXPECT_TRUE(PumpUntil([&] { return State(h) == NET_RECPLAY_STOPPED; }, 5000));
    EXPECT_TRUE(ORV_Net_RecPlayStop(h));
}
