// Local playback of recording files through a stand-in for the decoder and
// player libraries: the frames that reach decoding, in order, at each speed;
// the controls, seeking and times; damaged files; and the start's refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>

#include "DecoderTestMedia.h"
#include "FakeMedia.h"
#include "PipelineTestApp.h"
#include "NetTestUtil.h"
#include "RecFileGen.h"
#include "core/NetLastError.h"
#include "recfile/CFileDataRecv.h"

using namespace streamtest;

namespace {

// What reached decoding: type and payload of each frame, in order.
struct Decoded {
    std::mutex lock;
    std::vector<uint8_t> types;
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<uint64_t> sizes;

    void Hook() {
        Fake().onDecode = [this](const ORV_Decoder_Frame_t& f) {
            std::lock_guard<std::mutex> guard(lock);
            types.push_back(f.stFrameHead.byFrameType);
            payloads.emplace_back(f.pPayload, f.pPayload + f.stFrameHead.dwPayloadLen);
        };
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return types.size();
    }
    size_t Video() {
        std::lock_guard<std::mutex> guard(lock);
        size_t n = 0;
        for (uint8_t t : types) n += t != QVMX_FRAME_AUDIO;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock);
        types.clear();
        payloads.clear();
    }
};

using nettest::WaitFor;

class FileDataRecvTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        Fake().Reset();
        m_threads = nettest::BaselineThreadCount();
        m_decoded.Hook();
    }
    void TearDown() override {
        m_recv.reset();
        Fake().Reset();
        EXPECT_TRUE(Fake().Balanced());
        EXPECT_TRUE(nettest::WaitForThreadCount(m_threads));
    }
    std::string Make(recfilegen::Options o, recfilegen::Generated* g) {
        const std::string path = m_dir.Path("r" + std::to_string(m_count++) + ".dat");
        o.fillerBytes = o.fillerBytes.value_or(600);
        EXPECT_TRUE(recfilegen::Generate(path, o, g, true));
        return path;
    }
    CFileDataRecv& Recv() {
        if (!m_recv) m_recv = std::make_unique<CFileDataRecv>(FakeApi());
        return *m_recv;
    }
    uint32_t State(uint32_t h) {
        uint32_t code = 99, state = 99;
        EXPECT_TRUE(Recv().RecPlayCurInfoGet(h, nullptr, &code, &state));
        return state;
    }
    uint32_t Code(uint32_t h) {
        uint32_t code = 99, state = 99;
        EXPECT_TRUE(Recv().RecPlayCurInfoGet(h, nullptr, &code, &state));
        return code;
    }
    bool WaitEnd(uint32_t h, int ms) {
        return WaitFor([&] { return State(h) == CFileDataRecv::kStateStopped; }, ms);
    }
    // Lets decoding catch up with what the reader handed on.
    void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

    CTempDir m_dir;
    int m_count = 0;
    int m_threads = 0;
    Decoded m_decoded;
    std::unique_ptr<CFileDataRecv> m_recv;
};

std::vector<std::vector<uint8_t>> IntactPayloads(const recfilegen::Generated& g) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& f : g.frames)
        if (!f.bDamaged) out.push_back(f.payload);
    return out;
}

}  // namespace

// At normal speed every frame reaches decoding, in file order, paced by its
// time stamp; foreign bytes in front, a damaged header in the middle and a
// download's end marker are passed over. At the end the state is 2 and the
// played time is the total.
TEST_F(FileDataRecvTest, PlaysEveryIntactFrameInOrder) {
    recfilegen::Options o;
    o.seconds = 2;
    o.foreignPrefix = 100;
    o.bDamagedMiddle = true;
    o.bEndMarker = true;
    recfilegen::Generated g;
    const std::string path = Make(o, &g);
    const auto started = std::chrono::steady_clock::now();
    const uint32_t h = Recv().RecPlayStart(FakeWindow(), path.c_str());
    ASSERT_NE(h, 0u);
    EXPECT_EQ(h >> 24, 7u) << "local files have a handle range of their own";
    ASSERT_TRUE(WaitEnd(h, 10000));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(1500)) << "paced by the time stamps";
    const auto expected = IntactPayloads(g);
    ASSERT_TRUE(WaitFor([&] { return m_decoded.Count() == expected.size(); }, 3000)) << m_decoded.Count();
    {
        std::lock_guard<std::mutex> guard(m_decoded.lock);
        EXPECT_EQ(m_decoded.payloads, expected);
    }
    uint32_t total = 0, played = 0;
    ASSERT_TRUE(Recv().RecPlayTotleTimeGet(h, &total));
    ASSERT_TRUE(Recv().RecPlayPlayedTimeGet(h, &played));
    EXPECT_EQ(total, static_cast<uint32_t>((g.qwLastUs - g.qwFirstKeyUs) / 1000000));
    EXPECT_EQ(played, total);
    char name[1024] = {};
    uint32_t code = 9, state = 9;
    ASSERT_TRUE(Recv().RecPlayCurInfoGet(h, name, &code, &state));
    EXPECT_EQ(path, name);
    EXPECT_EQ(code, 0u);
    EXPECT_NE(Recv().GetDisplayHandle(h), 0u);
    EXPECT_NE(Recv().GetVideoDecoderHandle(h), 0u);
    EXPECT_TRUE(Recv().RecPlayStop(h));
    EXPECT_FALSE(Recv().RecPlayStop(h));
    EXPECT_EQ(Recv().GetDisplayHandle(h), 0u);
}

// SLOW halves the speed down to 1/16, FAST doubles it up to 16 times, SPEED
// sets any of the 13 codes; everything else is refused.
TEST_F(FileDataRecvTest, SpeedLadder) {
    recfilegen::Generated g;
    const uint32_t h = Recv().RecPlayStart(nullptr, Make({}, &g).c_str());
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_PAUSE, 0));
    std::vector<uint32_t> codes;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_SLOW, 0));
        codes.push_back(Code(h));
    }
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_FAST, 0));
        codes.push_back(Code(h));
    }
    EXPECT_EQ(codes, (std::vector<uint32_t>{7, 8, 9, 10, 10, 9, 8, 7, 0, 1, 2, 3, 4, 4}));
    for (uint32_t code = 0; code < 13; ++code) {
        ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_SPEED, code));
        EXPECT_EQ(Code(h), code);
    }
    EXPECT_FALSE(Recv().RecPlayCtrl(h, NET_PLAY_SPEED, 13));
    EXPECT_FALSE(Recv().RecPlayCtrl(h, 11, 0));
    EXPECT_FALSE(Recv().RecPlayCtrl(h, 0, 0));
    EXPECT_FALSE(Recv().RecPlayCtrl(h + 1, NET_PLAY_START, 0));
    EXPECT_EQ(Code(h), 12u);
}

// From twice normal speed on only key frames reach decoding; below normal
// speed every picture does, but no audio.
TEST_F(FileDataRecvTest, FastSpeedsShowKeyFramesOnlyAndAudioPlaysAtNormalSpeedOnly) {
    recfilegen::Options o;
    o.seconds = 8;
    recfilegen::Generated g;
    const std::string path = Make(o, &g);
    const uint32_t fast = Recv().RecPlayStart(FakeWindow(), path.c_str());
    ASSERT_NE(fast, 0u);
    ASSERT_TRUE(Recv().RecPlayCtrl(fast, NET_PLAY_SPEED, NET_SPEED_2X));
    ASSERT_TRUE(WaitEnd(fast, 10000));
    Settle();
    {
        // The first key frame, and the audio beside it, may go before the
        // speed is set.
        std::lock_guard<std::mutex> guard(m_decoded.lock);
        std::vector<uint8_t> video;
        for (uint8_t t : m_decoded.types)
            if (t != QVMX_FRAME_AUDIO) video.push_back(t);
        EXPECT_EQ(video, std::vector<uint8_t>(4, QVMX_FRAME_I)) << "a key frame every two seconds";
        EXPECT_LE(m_decoded.types.size() - video.size(), 1u);
    }
    ASSERT_TRUE(Recv().RecPlayStop(fast));

    m_decoded.Clear();
    const uint32_t slow = Recv().RecPlayStart(FakeWindow(), path.c_str());
    ASSERT_TRUE(Recv().RecPlayCtrl(slow, NET_PLAY_SPEED, NET_SPEED_1_2));
    ASSERT_TRUE(WaitFor([&] { return m_decoded.Video() >= 10; }, 5000));
    ASSERT_TRUE(Recv().RecPlayCtrl(slow, NET_PLAY_PAUSE, 0));
    Settle();
    std::lock_guard<std::mutex> guard(m_decoded.lock);
    size_t audio = 0;
    for (uint8_t t : m_decoded.types) audio += t == QVMX_FRAME_AUDIO;
    EXPECT_LE(audio, 1u) << "at most the one handed on before the speed was set";
}

// Pause holds the file; a step shows one more picture and stays paused;
// NEXT and PREV show the key frames around the position; STOP goes back to
// the first frame, behind the foreign bytes, and START plays from there.
TEST_F(FileDataRecvTest, PauseStepKeyFramesAndStop) {
    recfilegen::Options o;
    o.seconds = 6;
    o.foreignPrefix = 64;
    recfilegen::Generated g;
    const uint32_t h = Recv().RecPlayStart(FakeWindow(), Make(o, &g).c_str());
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(WaitFor([&] { return m_decoded.Video() >= 5; }, 5000));
    ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_PAUSE, 0));
    Settle();
    EXPECT_EQ(State(h), CFileDataRecv::kStatePaused);
    const size_t paused = m_decoded.Video();
    Settle();
    EXPECT_EQ(m_decoded.Video(), paused);

    ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_STEP, 0));
    ASSERT_TRUE(WaitFor([&] { return m_decoded.Video() == paused + 1; }, 2000));
    Settle();
    EXPECT_EQ(m_decoded.Video(), paused + 1);
    EXPECT_EQ(State(h), CFileDataRecv::kStatePaused);

    auto lastVideo = [&] {
        std::lock_guard<std::mutex> guard(m_decoded.lock);
        for (size_t i = m_decoded.types.size(); i-- > 0;)
            if (m_decoded.types[i] != QVMX_FRAME_AUDIO) return std::make_pair(m_decoded.types[i], m_decoded.payloads[i]);
        return std::make_pair(uint8_t{0}, std::vector<uint8_t>{});
    };
    std::vector<const recfilegen::FrameInfo*> keys;
    for (const auto& f : g.frames)
        if (f.byType == QVMX_FRAME_I) keys.push_back(&f);
    ASSERT_EQ(keys.size(), 3u);
    ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_NEXT_IFRAME, 0));
    ASSERT_TRUE(WaitFor([&] { return m_decoded.Video() == paused + 2; }, 2000));
    EXPECT_EQ(lastVideo().first, QVMX_FRAME_I);
    float pos = 0;
    ASSERT_TRUE(Recv().RecPlayPosGet(h, &pos));
    EXPECT_GT(pos * g.qwFileSize, keys[1]->qwOffset - 1.0f) << "the second key frame was shown";
    ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_PREV_IFRAME, 0));
    ASSERT_TRUE(WaitFor([&] { return m_decoded.Video() == paused + 3; }, 2000));
    ASSERT_TRUE(Recv().RecPlayPosGet(h, &pos));
    EXPECT_LT(pos * g.qwFileSize, keys[1]->qwOffset + 1.0f) << "back at the first key frame";
    EXPECT_EQ(State(h), CFileDataRecv::kStatePaused);

    ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_FAST, 0));
    ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_STOP, 0));
    EXPECT_EQ(State(h), CFileDataRecv::kStateStopped);
    EXPECT_EQ(Code(h), 0u) << "stop goes back to normal speed";
    ASSERT_TRUE(Recv().RecPlayPosGet(h, &pos));
    EXPECT_FLOAT_EQ(pos, 64.0f / g.qwFileSize);
    Settle();
    m_decoded.Clear();
    ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_START, 0));
    ASSERT_TRUE(WaitFor([&] { return m_decoded.Count() >= 2; }, 2000));
    std::lock_guard<std::mutex> guard(m_decoded.lock);
    EXPECT_EQ(m_decoded.payloads[0], g.frames[0].payload) << "from the first frame again";
}

// A position goes to the first key frame at or after it; beyond the last
// key frame playing ends; positions outside 0..1 are held to it and NaN is
// refused.
TEST_F(FileDataRecvTest, Seeking) {
    recfilegen::Options o;
    o.seconds = 6;
    recfilegen::Generated g;
    const uint32_t h = Recv().RecPlayStart(FakeWindow(), Make(o, &g).c_str());
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_PAUSE, 0));
    std::vector<uint64_t> keys;
    for (const auto& f : g.frames)
        if (f.byType == QVMX_FRAME_I) keys.push_back(f.qwOffset);
    struct Case {
        float position;
        uint64_t expected;  // read offset after the key frame was handed on; 0: the end
    };
    const double size = static_cast<double>(g.qwFileSize);
    auto after = [&](size_t key) {
        for (const auto& f : g.frames)
            if (f.qwOffset == keys[key]) return f.qwOffset + 44 + f.dwPayloadLen;
        return uint64_t{0};
    };
    const Case cases[] = {
        {0.5f, after(2)},  // the middle lies after the second key frame: the third
        {static_cast<float>(keys[1] / size), after(1)},
        {-3.0f, after(0)},
        {0.9f, 0},
        {7.0f, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_PAUSE, 0));
        ASSERT_TRUE(Recv().RecPlayPosSet(h, c.position)) << c.position;
        float pos = 0;
        ASSERT_TRUE(Recv().RecPlayPosGet(h, &pos));
        if (c.expected == 0) {
            EXPECT_EQ(State(h), CFileDataRecv::kStateStopped) << c.position;
            EXPECT_FLOAT_EQ(pos, 1.0f) << c.position;
        } else {
            EXPECT_FLOAT_EQ(pos, static_cast<float>(c.expected / size)) << c.position;
        }
    }
    SetLastError(0);
    EXPECT_FALSE(Recv().RecPlayPosSet(h, std::nanf("")));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NET_ERR_ILLEGAL_PARAM));
    SetLastError(0);
    EXPECT_FALSE(Recv().RecPlayPosSet(h + 1, 0.5f));
    EXPECT_EQ(GetLastError(), 0u) << "a handle that is not open sets no error";
}

// Damage does not stop a file: after a header that announces more than a
// frame may hold, and after megabytes of bytes that hold no frame, playing
// goes on at the next frame header.
TEST_F(FileDataRecvTest, DamageIsPassedOver) {
    recfilegen::Options o;
    o.seconds = 1;
    o.bAudio = false;
    recfilegen::Generated g;
    const std::string path = Make(o, &g);
    auto bytes = ReadFileBytes(path);
    const auto& victim = g.frames[g.frames.size() / 3];
    const uint32_t huge = 3110401;
    std::memcpy(&bytes[victim.qwOffset + 16], &huge, 4);
    const auto& before = g.frames[2 * g.frames.size() / 3];
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(before.qwOffset), 10 * 1024 * 1024, 0x00);
    WriteFileBytes(path, bytes);
    const uint32_t h = Recv().RecPlayStart(FakeWindow(), path.c_str());
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(WaitEnd(h, 5000));
    ASSERT_TRUE(WaitFor([&] { return m_decoded.Count() == g.frames.size() - 1; }, 3000)) << m_decoded.Count();
}

// An impossible length in the middle of a file (one byte more than a frame
// may hold, or near 4 GiB) does not end the file there: the total time is
// the file's span, a seek beyond the damage plays from the next key frame to
// the end, and fast playback shows every key frame.
TEST_F(FileDataRecvTest, ImpossibleLengthInTheMiddle) {
    for (uint32_t bad : {CRecFileReader::kMaxPayload + 1, 0xFFFFFFF0u}) {
        SCOPED_TRACE(bad);
        recfilegen::Options o;
        o.seconds = 6.2;  // key frames at 0, 2, 4 and 6 s; the damage at 3 s
        o.badLength = bad;
        recfilegen::Generated g;
        const std::string path = Make(o, &g);
        size_t keys = 0;
        uint64_t lastKey = 0;
        for (const auto& f : g.frames)
            if (f.byType == QVMX_FRAME_I) ++keys, lastKey = f.qwOffset;
        ASSERT_EQ(keys, 4u);
        ASSERT_GT(lastKey, 0.9 * static_cast<double>(g.qwFileSize)) << "a key frame lies beyond 0.9";
        auto decodedKeys = [&] {
            std::lock_guard<std::mutex> guard(m_decoded.lock);
            return static_cast<size_t>(std::count(m_decoded.types.begin(), m_decoded.types.end(), QVMX_FRAME_I));
        };

        const uint32_t h = Recv().RecPlayStart(FakeWindow(), path.c_str());
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_PAUSE, 0));
        uint32_t total = 0;
        ASSERT_TRUE(Recv().RecPlayTotleTimeGet(h, &total));
        const double span = static_cast<double>(g.qwLastUs - g.qwFirstKeyUs) / 1e6;
        EXPECT_LE(std::fabs(total - span), 1.0) << total << " s of " << span;

        Settle();
        const size_t keysBefore = decodedKeys();
        const size_t videoBefore = m_decoded.Video();
        ASSERT_TRUE(Recv().RecPlayPosSet(h, 0.9f));
        ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_START, 0));
        ASSERT_TRUE(WaitEnd(h, 10000));
        EXPECT_TRUE(WaitFor([&] { return decodedKeys() == keysBefore + 1 && m_decoded.Video() >= videoBefore + 5; }))
            << "the last key frame and the four pictures after it";

        for (uint32_t speed : {NET_SPEED_2X, NET_SPEED_16X}) {
            SCOPED_TRACE(speed);
            ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_STOP, 0));
            Settle();
            const size_t from = decodedKeys();
            ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_SPEED, speed));
            ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_START, 0));
            ASSERT_TRUE(WaitEnd(h, 10000));
            EXPECT_TRUE(WaitFor([&] { return decodedKeys() == from + keys; })) << decodedKeys() - from << " key frames";
        }
        ASSERT_TRUE(Recv().RecPlayStop(h));
    }
}

// Key frames too large to play (one byte over the limit) are damage: a
// file whose key frames all are is timed from its first intact frame to
// its last, and a seek goes on from the frames at the position instead of
// ending; every intact frame after it plays, none of the key frames.
TEST_F(FileDataRecvTest, KeyFramesTooLargeAreDamage) {
    recfilegen::Options o;
    o.seconds = 4.2;  // key frames at 0, 2 and 4 s
    o.keyFillerBytes = CRecFileReader::kMaxPayload + 1;
    recfilegen::Generated g;
    const std::string path = Make(o, &g);
    ASSERT_EQ(g.frames[1].byType, QVMX_FRAME_AUDIO) << "the first intact frame";
    const uint32_t h = Recv().RecPlayStart(FakeWindow(), path.c_str());
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_PAUSE, 0));
    uint32_t total = 0;
    ASSERT_TRUE(Recv().RecPlayTotleTimeGet(h, &total));
    EXPECT_EQ(total, (g.qwLastUs - g.frames[1].qwTimeStamp) / 1000000);

    Settle();
    m_decoded.Clear();
    ASSERT_TRUE(Recv().RecPlayPosSet(h, 0.5f));
    EXPECT_EQ(State(h), CFileDataRecv::kStatePaused) << "the seek did not end the file";
    // The middle lies inside the second key frame: the frames after it.
    size_t after = 0;
    for (const auto& f : g.frames) after += f.qwOffset > g.qwFileSize / 2 && f.byType != QVMX_FRAME_I;
    ASSERT_TRUE(Recv().RecPlayCtrl(h, NET_PLAY_START, 0));
    ASSERT_TRUE(WaitEnd(h, 10000));
    EXPECT_TRUE(WaitFor([&] { return m_decoded.Count() == after; }, 3000)) << m_decoded.Count() << " of " << after;
    std::lock_guard<std::mutex> guard(m_decoded.lock);
    EXPECT_EQ(std::count(m_decoded.types.begin(), m_decoded.types.end(), QVMX_FRAME_I), 0);
}

TEST_F(FileDataRecvTest, StartsThatAreRefused) {
    CLogCapture log;
    WriteFileBytes(m_dir.Path("empty.dat"), {});
    WriteFileBytes(m_dir.Path("text.txt"), std::vector<uint8_t>(2000, 'x'));
    WriteFileBytes(m_dir.Path("header.dat"), recfilegen::FrameHeader(QVMX_FRAME_I, 1, 5000, 7, {}));
    const std::string longPath(1024, 'a');
    struct Case {
        std::string path;
        bool null;
        uint32_t error;
    };
    const Case cases[] = {
        {"", true, NET_ERR_ILLEGAL_PARAM},
        {"", false, NET_ERR_ILLEGAL_PARAM},
        {longPath, false, NET_ERR_ILLEGAL_PARAM},
        {m_dir.Path("missing.dat"), false, NET_ERR_FILE_OPEN},
        {m_dir.Path("empty.dat"), false, NET_ERR_FILE_OPEN},
        {m_dir.Path("text.txt"), false, NET_ERR_FILE_OPEN},
        {m_dir.Path("header.dat"), false, NET_ERR_FILE_OPEN},
        {m_dir.Path(""), false, NET_ERR_FILE_OPEN},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(Recv().RecPlayStart(FakeWindow(), c.null ? nullptr : c.path.c_str()), 0u) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    EXPECT_EQ(log.Count(m_dir.Path("empty.dat") + " FileLen=0"), 1);
    EXPECT_EQ(Recv().Count(), 0u);
    EXPECT_EQ(Fake().displays.load(), 0);
}

// A named pipe is refused at once: nothing waits for a writer to come.
TEST_F(FileDataRecvTest, NamedPipeIsRefusedWithoutWaiting) {
    const std::string fifo = m_dir.Path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto start = std::async(std::launch::async, [&] {
        SetLastError(0);
        const uint32_t h = Recv().RecPlayStart(FakeWindow(), fifo.c_str());
        return std::make_pair(h, GetLastError());
    });
    // Bounded only so that a start that blocks ends the test instead of
    // hanging it: a writer lets the open go on.
    if (start.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the start waited for a writer";
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        start.wait();
        if (writer >= 0) close(writer);
    }
    const auto [h, error] = start.get();
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(error, static_cast<uint32_t>(NET_ERR_FILE_OPEN));
}

// Files left open end with the source: its reader thread, their
// pipelines, their descriptors.
TEST_F(FileDataRecvTest, DestroyedWithFilesOpen) {
    const int fds = nettest::OpenFdCount();
    recfilegen::Generated g;
    const std::string path = Make({}, &g);
    for (int i = 0; i < 4; ++i) ASSERT_NE(Recv().RecPlayStart(i % 2 ? FakeWindow() : nullptr, path.c_str()), 0u);
    ASSERT_TRUE(WaitFor([&] { return m_decoded.Count() >= 10; }, 3000));
    m_recv.reset();
    EXPECT_TRUE(nettest::WaitForFdCount(fds));
}
