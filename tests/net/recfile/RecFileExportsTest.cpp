// Local recordings end to end, against the simulated recorder, with the
// real decoder and player libraries and offscreen windows: live views saved
// in the four formats and the MPEG-TS form of the data callback, refereed
// by ffprobe, ffmpeg and tshark; recordings and generated files played back
// through the local-playback exports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "DecoderTestMedia.h"
#include "LiveFixture.h"
#include "MediaReferee.h"
#include "RecFileGen.h"
#include "StalledPipe.h"
#include "TsParse.h"
#include "WaitBounds.h"
#include "core/NetLastError.h"
#include "stream/StreamTime.h"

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

// Counts what a stream's data callback receives, optionally taking `cost`
// per frame as a slow callback would.
struct Counted {
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> bytes{0};
    std::chrono::milliseconds cost{0};
    static uint32_t Callback(uint32_t, uint32_t, void* data, uint32_t length, void* user) {
        auto* self = static_cast<Counted*>(user);
        if (self->cost.count() > 0) std::this_thread::sleep_for(self->cost);
        ++self->frames;
        self->bytes += data != nullptr ? length : 0;
        return 0;
    }
};

// The notify callback's NET_EVT_SAVE_FAILED events and the threads they
// came on.
struct SaveFailures {
    std::mutex lock;
    std::vector<ORV_Net_DevNotify_t> events;
    std::vector<std::thread::id> threads;
    static void Callback(const ORV_Net_DevNotify_t* event, void* user) {
        if (event->dwEvent != NET_EVT_SAVE_FAILED) return;
        auto* self = static_cast<SaveFailures*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->events.push_back(*event);
        self->threads.push_back(std::this_thread::get_id());
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return events.size();
    }
};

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
    // key frame and `n` video frames from it: a recording whose start
    // returned when `from` frames had come begins at that key frame, however
    // late a busy machine lets it come.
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
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(a, framePath.c_str(), NET_SAVE_FRAME));
    const size_t framesFrom = frames.count;
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(b, payloadPath.c_str(), NET_SAVE_PAYLOAD));
    const size_t payloadsFrom = payloads.count;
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
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(a, withAudio.c_str(), NET_SAVE_TS));
    const size_t savedFrom = saved.count;
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(c, noAudio.c_str(), NET_SAVE_TS));
    const size_t quietFrom = quiet.count;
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
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(a, stopped.c_str(), NET_SAVE_AVI));
    const size_t gotFrom = got.count;
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(b, atCleanup.c_str(), NET_SAVE_AVI));
    const size_t otherFrom = other.count;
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

// A recording downloaded from the device plays in local playback: the
// download ends done at 100 percent with the size its record gave; local
// playback indexes the file with the record's length as its total time and
// shows the channel's picture; the pictures' payloads alone, as a payload
// recording would hold them, are the H.264 that ffprobe reads at the
// picture's size.
TEST_F(RecFileExportsTest, ARecordingDownloadedFromTheDevicePlaysLocally) {
    const uint64_t start = (static_cast<uint64_t>(time(nullptr)) - 7200) * 1000000;
    const uint8_t channel = 6;
    m_sim->SetRecordings(channel, {{start, start + 20 * 1000000ull, 2}});
    // Encoded now, not within the search's wait for its answer.
    ASSERT_TRUE(m_sim->StreamClip(channel, 1));
    ORV_Net_RecSearchCond_t cond{};
    cond.byChanNum = 1;
    cond.byChannels[0] = channel;
    cond.dwRecType = 7;
    cond.byLockFilter = 2;
    MyMKSysUTime(start - 3600 * 1000000ull, &cond.stStart);
    MyMKSysUTime(start + 3600 * 1000000ull, &cond.stEnd);
    const ORV_Net_SearchHandle_t search = ORV_Net_RecSearch(m_login, &cond);
    ASSERT_NE(search, 0u) << ORV_Net_LastErrorGet();
    ORV_Net_RecFile_t record{};
    ASSERT_TRUE(ORV_Net_RecSearchNext(search, &record));
    EXPECT_TRUE(ORV_Net_RecSearchClose(search));
    const uint64_t recordSize = record.ullFileSize;

    const std::string path = m_files.Path("download.H264");
    const ORV_Net_DownloadHandle_t download = ORV_Net_RecDownloadStart(m_login, &record, path.c_str());
    ASSERT_NE(download, 0u) << ORV_Net_LastErrorGet();
    uint32_t percent = 0, state = 0;
    EXPECT_TRUE(PumpUntil(
        [&] { return ORV_Net_RecDownloadProgressGet(download, &percent, &state) && state != 0 && state != 2; }, 30000));
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(percent, 100u);
    EXPECT_TRUE(ORV_Net_RecDownloadStop(download));
    const std::vector<uint8_t> file = ReadFileBytes(path);
    EXPECT_EQ(file.size(), recordSize);

    QWidget* window = NewWindow();
    const uint32_t h = ORV_Net_RecPlayStart(window, path.c_str());
    ASSERT_NE(h, 0u) << "local playback indexes the download";
    uint32_t total = 0;
    EXPECT_TRUE(ORV_Net_RecPlayTotleTimeGet(h, &total));
    EXPECT_NEAR(total, 20, 1);
    const uint32_t rgb = devsim::CDeviceSimulator::DefaultChannelVideo(channel).main.dwRgb;
    EXPECT_TRUE(PumpUntil([&] { return NearColour(Sample(window), Rgb(rgb)); }, 10000))
        << std::hex << Sample(window) << " vs " << rgb;
    EXPECT_TRUE(ORV_Net_RecPlayStop(h));

    std::vector<uint8_t> pictures;
    int count = 0;
    for (const auto& frame : FramesOf(file)) {
        if (frame[3] == QVMX_FRAME_AUDIO) continue;
        pictures.insert(pictures.end(), frame.begin() + QVMX_FRAMEHEAD_SIZE, frame.end());
        ++count;
    }
    EXPECT_EQ(count, 500);
    const std::string payloads = m_files.Path("pictures.h264");
    WriteFileBytes(payloads, pictures);
    const auto streams = referee::Streams(payloads);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codecName, "h264");
    EXPECT_EQ(streams[0].Number("width"), 704);
    EXPECT_EQ(streams[0].Number("height"), 576);
    EXPECT_EQ(referee::DecodedPictures(payloads), count);
}

// A recording into a file whose writes block (a stalled mount; here a pipe
// that no one reads, fed by a fast playback): the recorded stream and the
// device's other stream go on, and the recording's stop returns within a
// second, true (nothing was dropped). Its writer goes on: once the pipe is
// read it writes every frame it was handed, whole.
TEST_F(RecFileExportsTest, AStalledDiskStallsNoStream) {
    CStalledPipe pipe(m_files.Path("stalled.dat"));
    ASSERT_TRUE(pipe.Ok());
    Counted recorded, other;
    auto info = PlayBackInfo(3600);
    const uint32_t a = ORV_Net_PlayBackStart(m_login, 0, nullptr, &info, &Counted::Callback, &recorded);
    ASSERT_NE(a, 0u);
    ASSERT_TRUE(ORV_Net_PlayBackControl(a, NET_PLAY_SPEED, NET_SPEED_64X));
    auto liveInfo = LiveInfo(2);
    const uint32_t b = ORV_Net_RealPlayStart(m_login, 1, nullptr, &liveInfo, &Counted::Callback, &other,
                                             NET_CBMODE_FRAME);
    ASSERT_NE(b, 0u);
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(a, pipe.Path().c_str(), NET_SAVE_FRAME));
    // Far more than the pipe and the file's buffer take.
    const uint64_t from = recorded.bytes;
    const bool flowed = PumpUntil([&] { return recorded.bytes >= from + 2 * 1024 * 1024; }, 30000);
    const uint64_t otherAt = other.frames;
    const bool otherFlowed = flowed && PumpUntil([&] { return other.frames >= otherAt + 25; }, 10000);
    auto stop = std::async(std::launch::async, [&] {
        const bool ok = ORV_Net_RealPlayDataSaveStop(a);
        return std::make_pair(ok, ORV_Net_LastErrorGet());
    });
    const auto bound = WaitBounds::kRecordingStopBound + nettest::kLoadMargin;
    const bool inTime = stop.wait_for(bound) == std::future_status::ready;
    if (!inTime) pipe.Drain();  // a blocked stop (or the stream thread) goes on once the pipe is read
    const auto [ok, error] = stop.get();
    EXPECT_TRUE(flowed) << recorded.bytes - from << " bytes came while the disk stalled";
    EXPECT_TRUE(otherFlowed) << "the device's other stream went on";
    EXPECT_TRUE(inTime) << "the stop waited for the disk";
    EXPECT_TRUE(ok) << error;
    EXPECT_TRUE(ORV_Net_PlayBackStop(a));
    EXPECT_TRUE(ORV_Net_RealPlayStop(b));
    const auto saved = pipe.Drain();  // the writer ends (the fixture counts the threads)
    const auto frames = FramesOf(saved);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front()[3], QVMX_FRAME_I);
    size_t whole = 0;
    for (const auto& f : frames) whole += f.size();
    EXPECT_EQ(whole, saved.size()) << "whole frames only";
    EXPECT_GT(saved.size(), 1024u * 1024) << "more than a pipe and a file buffer hold: what was queued at the stop";
}

// A recording that the library ends on a write error raises
// NET_EVT_SAVE_FAILED once, on a library thread, with the stream's login,
// channel, handle, error and file; the stop then fails with 174.
TEST_F(RecFileExportsTest, AWriteErrorRaisesSaveFailedOnce) {
    SaveFailures failures;
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&SaveFailures::Callback, &failures));
    Counted recorded;
    auto info = PlayBackInfo(3600);
    const uint32_t a = ORV_Net_PlayBackStart(m_login, 3, nullptr, &info, &Counted::Callback, &recorded);
    ASSERT_NE(a, 0u);
    ASSERT_TRUE(ORV_Net_PlayBackControl(a, NET_PLAY_SPEED, NET_SPEED_64X));
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(a, "/dev/full", NET_SAVE_FRAME));
    ASSERT_TRUE(PumpUntil([&] { return failures.Count() > 0; }, 30000)) << recorded.bytes << " bytes recorded";
    Pump(500);
    SetLastError(0);
    EXPECT_FALSE(ORV_Net_RealPlayDataSaveStop(a));
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_FILE_OPEN));
    EXPECT_TRUE(ORV_Net_PlayBackStop(a));
    std::lock_guard<std::mutex> guard(failures.lock);
    ASSERT_EQ(failures.events.size(), 1u);
    EXPECT_NE(failures.threads[0], std::this_thread::get_id());
    const ORV_Net_DevNotify_t& event = failures.events[0];
    const uint32_t login = event.dwHandle, length = event.dwDataLen;  // packed fields
    EXPECT_EQ(login, m_login);
    EXPECT_EQ(event.byChannel, 3);
    EXPECT_EQ(event.byValue, 0);
    ASSERT_EQ(length, sizeof(ORV_Net_SaveFailed_t));
    ORV_Net_SaveFailed_t record{};
    std::memcpy(&record, event.szData, sizeof(record));
    const uint32_t handle = record.dwPlayHandle;
    const int32_t sysError = record.iSysError;
    EXPECT_EQ(handle, a);
    EXPECT_EQ(sysError, ENOSPC);
    EXPECT_STREQ(record.szPath, "/dev/full");
}

// A data callback that costs more than its frames allow holds the device's
// stream thread: the device's other streams get nothing, and a recording
// of one of them, which got no frame, has no file and says so at its stop.
TEST_F(RecFileExportsTest, ARecordingStarvedByASlowCallbackFailsItsStop) {
    Counted slow, starved;
    slow.cost = std::chrono::milliseconds(40);
    auto info = LiveInfo(2);
    const uint32_t a = ORV_Net_RealPlayStart(m_login, 0, nullptr, &info, &Counted::Callback, &slow, NET_CBMODE_FRAME);
    ASSERT_NE(a, 0u);
    ASSERT_TRUE(PumpUntil([&] { return slow.frames >= 5; }, 10000));
    const uint32_t b = ORV_Net_RealPlayStart(m_login, 1, nullptr, &info, &Counted::Callback, &starved,
                                             NET_CBMODE_FRAME);
    ASSERT_NE(b, 0u);
    const std::string path = m_files.Path("starved.dat");
    ASSERT_TRUE(ORV_Net_RealPlayDataSaveStart(b, path.c_str(), NET_SAVE_FRAME));
    Pump(4000);
    SetLastError(0);
    const bool ok = ORV_Net_RealPlayDataSaveStop(b);
    const uint32_t error = ORV_Net_LastErrorGet();
    const bool kept = Exists(path) && FramesOf(ReadFileBytes(path)).size() > 0;
    EXPECT_EQ(starved.frames, 0u) << "the slow callback's stream left the other one nothing";
    EXPECT_FALSE(kept);
    EXPECT_EQ(ok, kept) << "a recording without a frame does not report success";
    if (!kept) {
        EXPECT_EQ(error, static_cast<uint32_t>(NET_ERR_FILE_OPEN));
    }
    EXPECT_TRUE(ORV_Net_RealPlayStop(b));
    EXPECT_TRUE(ORV_Net_RealPlayStop(a));
}
