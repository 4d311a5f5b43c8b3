// Pre-processing of one play handle: frame-number checks, the data
// callback's forms, and decoding and playing through a stand-in for the
// decoder and player libraries.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "FakeMedia.h"
#include "PipelineTestApp.h"
#include "NetTestUtil.h"
#include "StreamTestUtil.h"
#include "core/NetLastError.h"
#include "stream/CStreamPreProc.h"

using namespace streamtest;

namespace {

// What the data callback received; a frame record is kept as its header
// bytes followed by its payload.
struct Capture {
    uint32_t mode = NET_CBMODE_FRAME;
    std::mutex lock;
    std::vector<uint8_t> numbers;
    std::vector<uint32_t> kinds;
    std::vector<std::vector<uint8_t>> data;
    std::vector<uint32_t> lengths;
    std::function<void(uint32_t handle)> onFrame;

    static uint32_t Callback(uint32_t handle, uint32_t kind, void* data, uint32_t length, void* user) {
        auto* self = static_cast<Capture*>(user);
        {
            std::lock_guard<std::mutex> guard(self->lock);
            self->kinds.push_back(kind);
            self->lengths.push_back(length);
            const auto* bytes = static_cast<const uint8_t*>(data);
            if (self->mode == NET_CBMODE_FRAME && data != nullptr) {
                const auto* frame = static_cast<const ORV_Decoder_Frame_t*>(data);
                self->numbers.push_back(frame->stFrameHead.byFrameNo);
                std::vector<uint8_t> copy(bytes, bytes + QVMX_FRAMEHEAD_SIZE);
                copy.insert(copy.end(), frame->pPayload, frame->pPayload + frame->stFrameHead.dwPayloadLen);
                self->data.push_back(copy);
            } else {
                self->data.emplace_back(bytes, bytes == nullptr ? bytes : bytes + length);
            }
        }
        if (self->onFrame) self->onFrame(handle);
        return 0;
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return kinds.size();
    }
};

class PreProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        Fake().Reset();
        m_threads = nettest::BaselineThreadCount();
    }
    void TearDown() override {
        EXPECT_TRUE(Fake().Balanced()) << "pictures " << Fake().pictures << ", sounds " << Fake().sounds
                                       << ", displays " << Fake().displays << ", decoders " << Fake().videoDecoders;
        EXPECT_TRUE(nettest::WaitForThreadCount(m_threads));
    }
    static std::shared_ptr<CPreProcChannel> Make(bool live, HWND window, uint32_t mode, Capture* capture,
                                                 uint32_t handle = 7) {
        PreProcConfig config;
        config.dwHandle = handle;
        config.hWnd = window;
        config.bLive = live;
        config.dwMode = mode;
        config.pfnData = capture != nullptr ? &Capture::Callback : nullptr;
        config.pDataUser = capture;
        config.dwRingSize = 4 * 1024 * 1024;
        return CPreProcChannel::Create(config, FakeApi());
    }
    static void Feed(CPreProcChannel& channel, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(channel.InputData(bytes.data(), static_cast<uint32_t>(bytes.size())));
        channel.TakeFrames();
    }

    int m_threads = 0;
};

struct Numbered {
    uint8_t type;
    uint8_t no;
};

std::vector<uint8_t> Stream(const std::vector<Numbered>& frames) {
    std::vector<uint8_t> out;
    for (const auto& f : frames) out = Cat({out, Frame(f.type, f.no, 12)});
    return out;
}

}  // namespace

// Which frames of a live view pass the frame-number check: after a gap
// everything waits for a key frame, or for a frame that carries the
// expected number again.
TEST_F(PreProcTest, FrameNumberContinuity) {
    std::vector<Numbered> resume = {{kI, 1}, {kP, 2}};
    std::vector<uint8_t> resumeAccepted = {1, 2};
    for (int n = 4; n <= 3 + 256 + 1; ++n) resume.push_back({kP, static_cast<uint8_t>(n)});
    resumeAccepted.push_back(3);  // 256 frames after the lost one
    resumeAccepted.push_back(4);
    struct Case {
        std::string name;
        bool live;
        std::vector<Numbered> frames;
        std::vector<uint8_t> accepted;
    };
    const Case cases[] = {
        {"a first key frame with any number", true, {{kP, 5}, {kP, 6}, {kI, 7}, {kP, 8}, {kAudio, 9}}, {7, 8, 9}},
        {"a first frame numbered 1", true, {{kP, 1}, {kP, 2}}, {1, 2}},
        {"numbers wrap from 255 to 0", true, {{kI, 254}, {kP, 255}, {kP, 0}, {kP, 1}}, {254, 255, 0, 1}},
        {"a gap waits for the key frame, audio too",
         true,
         {{kI, 1}, {kP, 2}, {kP, 4}, {kAudio, 5}, {kB, 6}, {kI, 7}, {kAudio, 8}},
         {1, 2, 7, 8}},
        {"a repeated number is a gap", true, {{kI, 1}, {kP, 2}, {kP, 2}, {kP, 3}}, {1, 2, 3}},
        {"the expected number again resumes", true, resume, resumeAccepted},
        {"playback frames are not checked", false, {{kP, 9}, {kP, 3}, {kAudio, 200}}, {9, 3, 200}},
    };
    for (const auto& c : cases) {
        Capture capture;
        auto channel = Make(c.live, nullptr, NET_CBMODE_FRAME, &capture);
        ASSERT_TRUE(channel);
        Feed(*channel, Stream(c.frames));
        EXPECT_EQ(capture.numbers, c.accepted) << c.name;
        EXPECT_EQ(channel->FramesTaken(), c.frames.size()) << c.name;
        channel->Close();
    }
}

TEST_F(PreProcTest, DataCallbackForms) {
    const auto bytes = Cat({Frame(kI, 1, 100, 1000), Frame(kAudio, 2, 33, 2000)});
    for (uint32_t mode : {NET_CBMODE_FRAME, NET_CBMODE_PAYLOAD, NET_CBMODE_TS}) {
        Capture capture;
        capture.mode = mode;
        auto channel = Make(true, nullptr, mode, &capture);
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->LastTimeStamp(), 0u);
        Feed(*channel, bytes);
        ASSERT_EQ(capture.Count(), 2u) << mode;
        EXPECT_EQ(capture.kinds, (std::vector<uint32_t>{NET_FRAME_I, NET_FRAME_AUDIO}));
        EXPECT_EQ(channel->LastTimeStamp(), 2000u);
        if (mode == NET_CBMODE_FRAME) {
            EXPECT_EQ(capture.lengths, (std::vector<uint32_t>{144, 77}));
            EXPECT_EQ(capture.data[0], Frame(kI, 1, 100, 1000));
            EXPECT_EQ(capture.data[1], Frame(kAudio, 2, 33, 2000));
        } else if (mode == NET_CBMODE_PAYLOAD) {
            EXPECT_EQ(capture.lengths, (std::vector<uint32_t>{100, 33}));
            EXPECT_EQ(capture.data[0], Payload(100, 1));
            EXPECT_EQ(capture.data[1], Payload(33, 2));
        } else {
            // Transport-stream packets: the stream's first frame behind a PCR
            // packet, the PAT and the PMT; the first audio frame in one
            // packet behind the tables that now declare its stream.
            EXPECT_EQ(capture.lengths, (std::vector<uint32_t>{4 * 188, 3 * 188}));
            for (const auto& ts : capture.data)
                for (size_t at = 0; at < ts.size(); at += 188) EXPECT_EQ(ts[at], 0x47) << at;
        }
        channel->Close();
    }
}

// A frame dropped by the check still moves the time of the last frame on.
TEST_F(PreProcTest, LastTimeStampAlsoOfDroppedFrames) {
    Capture capture;
    auto channel = Make(true, nullptr, NET_CBMODE_FRAME, &capture);
    Feed(*channel, Cat({Frame(kI, 1, 10, 5000), Frame(kP, 9, 10, 6000)}));
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(channel->LastTimeStamp(), 6000u);
    channel->Close();
}

TEST_F(PreProcTest, WithoutAWindowNothingIsDecoded) {
    Capture capture;
    auto channel = Make(true, nullptr, NET_CBMODE_FRAME, &capture);
    EXPECT_LE(nettest::ThreadCount(), m_threads) << "no decode or play thread without a window";
    Feed(*channel, Cat({Frame(kI, 1, 10), Frame(kP, 2, 10), Frame(kAudio, 3, 10)}));
    EXPECT_EQ(capture.Count(), 3u);
    EXPECT_EQ(Fake().decoded, 0);
    EXPECT_EQ(Fake().videoDecoders, 0);
    EXPECT_EQ(channel->VideoDecoder(), 0u);
    channel->Close();
}

TEST_F(PreProcTest, PicturesAndSoundsReachTheOutputs) {
    auto channel = Make(true, FakeWindow(), NET_CBMODE_FRAME, nullptr);
    ASSERT_TRUE(channel);
    EXPECT_NE(channel->VideoDisplay(), 0u) << "made at once on the GUI thread";
    EXPECT_NE(channel->VideoDecoder(), 0u);
    std::vector<Numbered> frames;
    for (int i = 1; i <= 30; ++i) frames.push_back({i % 10 == 1 ? kI : (i % 2 ? kAudio : kP), static_cast<uint8_t>(i)});
    Feed(*channel, Stream(frames));
    for (int i = 0; i < 300 && Fake().shown + Fake().played < 30; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Fake().played, 12);
    EXPECT_EQ(Fake().shown, 18);
    channel->Close();
    EXPECT_EQ(channel->VideoDisplay(), 0u);
}

// The frames of one pass go to the decode thread together, and what the
// decode thread has ready goes to the outputs together: nothing is lost or
// reordered on the way (decoding in stream order, pictures and sound blocks
// each in stream order at their outputs).
TEST_F(PreProcTest, BatchHandOffsKeepEveryFrameInOrder) {
    std::mutex lock;
    std::vector<uint8_t> decoded;
    Fake().onDecode = [&](const ORV_Decoder_Frame_t& frame) {
        std::lock_guard<std::mutex> guard(lock);
        decoded.push_back(frame.stFrameHead.byFrameNo);
    };
    auto channel = Make(true, FakeWindow(), NET_CBMODE_FRAME, nullptr);
    ASSERT_TRUE(channel);
    std::vector<uint8_t> bytes, numbers;
    std::vector<uint64_t> pictures, sounds;
    for (uint8_t i = 1; i <= 40; ++i) {
        const uint8_t type = i % 10 == 1 ? kI : (i % 2 ? kAudio : kP);
        bytes = Cat({bytes, Frame(type, i, 12, i * 1000ull)});
        numbers.push_back(i);
        (type == kAudio ? sounds : pictures).push_back(i * 1000ull);
    }
    // Decoding held back, so that its results pile up for the play thread.
    Fake().ShutGate();
    Feed(*channel, bytes);
    Fake().OpenGate();
    for (int i = 0; i < 300 && Fake().shown + Fake().played < 40; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    channel->Close();
    Fake().onDecode = nullptr;
    EXPECT_EQ(decoded, numbers);
    std::lock_guard<std::mutex> guard(Fake().outputLock);
    EXPECT_EQ(Fake().shownStamps, pictures);
    EXPECT_EQ(Fake().playedStamps, sounds);
}

// Without a sound output (no sound card) the sound is not decoded at all:
// neither the decode thread nor the play thread is woken for blocks that
// could only be handed back. The data callback still sees it.
TEST_F(PreProcTest, SoundWithoutAnOutputIsNotDecoded) {
    Fake().noSoundCard = true;
    Capture capture;
    auto channel = Make(true, FakeWindow(), NET_CBMODE_FRAME, &capture);
    ASSERT_TRUE(channel);
    Feed(*channel, Stream({{kI, 1}, {kAudio, 2}, {kP, 3}, {kAudio, 4}}));
    for (int i = 0; i < 300 && Fake().shown < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Fake().shown, 2);
    EXPECT_EQ(Fake().decoded, 2) << "only the pictures were decoded";
    EXPECT_EQ(Fake().played, 0);
    EXPECT_EQ(Fake().soundsBackFromDecode, 0);
    EXPECT_EQ(capture.Count(), 4u);
    channel->Close();
}

// Decoding runs outside the queue's lock: a decoder that hangs never holds
// up the frame step; the queue then fills, skips to the next key frame, and
// everything decoded meanwhile still goes back to the decoder library.
TEST_F(PreProcTest, SlowDecodingSkipsToTheNextKeyFrame) {
    Capture capture;
    auto channel = Make(true, FakeWindow(), NET_CBMODE_FRAME, &capture);
    ASSERT_TRUE(channel);
    Fake().ShutGate();
    Feed(*channel, Stream({{kI, 1}}));
    for (int i = 0; i < 300 && Fake().waitingInDecode == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Fake().waitingInDecode, 1);
    std::vector<Numbered> frames;
    for (int i = 2; i <= 120; ++i) frames.push_back({i == 100 ? kI : kP, static_cast<uint8_t>(i)});
    const auto started = std::chrono::steady_clock::now();
    Feed(*channel, Stream(frames));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(capture.Count(), 120u) << "the callback saw every frame while decoding was stuck";
    EXPECT_GE(channel->DecodeSkips(), 1u);
    Fake().OpenGate();
    for (int i = 0; i < 300 && Fake().shown < 22; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The frame in the decoder, then the key frame 100 and what followed it.
    EXPECT_EQ(Fake().shown, 1 + 21);
    channel->Close();
}

TEST_F(PreProcTest, CloseWhileDecodingIsBehindReleasesEverything) {
    auto channel = Make(true, FakeWindow(), NET_CBMODE_FRAME, nullptr);
    ASSERT_TRUE(channel);
    Fake().ShutGate();
    std::vector<Numbered> frames;
    for (int i = 1; i <= 40; ++i) frames.push_back({i == 1 ? kI : kP, static_cast<uint8_t>(i)});
    Feed(*channel, Stream(frames));
    std::thread opener([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Fake().OpenGate();
    });
    channel->Close();
    opener.join();
}

TEST_F(PreProcTest, MissingDecoderLeavesNothingBehind) {
    Fake().failDecoders = true;
    SetLastError(0);
    auto channel = Make(true, FakeWindow(), NET_CBMODE_FRAME, nullptr);
    EXPECT_FALSE(channel);
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NET_ERR_LOAD_DECODER));
}

// The pre-processing thread delivers every channel's frames; a callback that
// stops its own stream ends the deliveries of that stream only.
TEST_F(PreProcTest, StopFromInsideTheDataCallback) {
    CStreamPreProc preProc(FakeApi());
    Capture a, b;
    PreProcConfig config;
    config.dwHandle = 11;
    config.bLive = true;
    config.pfnData = &Capture::Callback;
    config.pDataUser = &a;
    config.dwRingSize = 1024 * 1024;
    ASSERT_TRUE(preProc.CreateHandle(config));
    config.dwHandle = 12;
    config.pDataUser = &b;
    ASSERT_TRUE(preProc.CreateHandle(config));
    EXPECT_EQ(preProc.CreateHandle(config), preProc.Find(12)) << "a handle made twice keeps its channel";
    a.onFrame = [&](uint32_t handle) {
        if (a.Count() == 3) preProc.DeleteHandle(handle);
    };
    std::vector<Numbered> frames;
    for (int i = 1; i <= 10; ++i) frames.push_back({i == 1 ? kI : kP, static_cast<uint8_t>(i)});
    const auto bytes = Stream(frames);
    EXPECT_TRUE(preProc.InputData(11, bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_TRUE(preProc.InputData(12, bytes.data(), static_cast<int32_t>(bytes.size())));
    for (int i = 0; i < 300 && b.Count() < 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(b.Count(), 10u);
    EXPECT_EQ(a.Count(), 3u);
    EXPECT_FALSE(preProc.Find(11));
    EXPECT_FALSE(preProc.InputData(11, bytes.data(), 10));
    EXPECT_EQ(preProc.GetLastTimeStamp(11), UINT64_MAX);
}
