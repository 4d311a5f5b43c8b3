// Frame assembly: the header tests, the byte ring and the cutting of frames
// out of a stream that may be split, damaged or padded with junk.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ORV_Net_SDK.h"
#include "StreamTestUtil.h"
#include "stream/CFrameBuffer.h"
#include "stream/FrameHeadCheck.h"

using namespace streamtest;

namespace {

struct Taken {
    uint8_t type;
    uint8_t frameNo;
    uint32_t len;
};

std::vector<Taken> TakeAll(CFrameBuffer& ring) {
    std::vector<Taken> out;
    CMediaFrame frame;
    while (ring.GetFrame(&frame)) out.push_back({frame.Head().byFrameType, frame.Head().byFrameNo, frame.PayloadLen()});
    return out;
}

}  // namespace

TEST(FrameHead, KindsAndTests) {
    struct Case {
        uint8_t type;
        uint32_t kind;
        bool sync;
        bool keyVideo;
        bool keyOrAudio;
    };
    const Case cases[] = {
        {0xA0, NET_FRAME_P, true, false, false},     {0xA1, NET_FRAME_I, true, true, true},
        {0xA2, NET_FRAME_B, true, false, false},     {0xA3, NET_FRAME_P, false, false, false},
        {0xA4, NET_FRAME_AUDIO, true, false, true},  {0xA5, 0, false, false, false},
        {0x9F, 0, false, false, false},
    };
    for (const auto& c : cases) {
        auto h = Head(c.type, 1, 0);
        const auto* p = reinterpret_cast<const uint8_t*>(&h);
        EXPECT_EQ(GetFrameKind(p), c.kind) << std::hex << int(c.type);
        EXPECT_EQ(IsSyncStart(p), c.sync) << std::hex << int(c.type);
        EXPECT_EQ(IsKeyOrAudioFrame(p, true), c.keyVideo) << std::hex << int(c.type);
        EXPECT_EQ(IsKeyOrAudioFrame(p, false), c.keyOrAudio) << std::hex << int(c.type);
        EXPECT_EQ(IsAudioFrame(p), c.type == 0xA4);
    }
    auto bad = Head(0xA1, 1, 0);
    bad.abyStartCode[2] = 2;
    EXPECT_EQ(GetFrameKind(reinterpret_cast<const uint8_t*>(&bad)), 0u);
    EXPECT_EQ(GetFrameKind(nullptr), 0u);
    EXPECT_FALSE(IsFrameHead(nullptr));
}

TEST(FrameHead, AudioAttribute) {
    struct Case {
        uint8_t attr;
        bool valid;
        uint32_t rate, bits, channels;
    };
    const Case cases[] = {
        {0x62, true, 16000, 16, 1}, {0xA1, true, 8000, 16, 2},  {0x56, true, 48000, 8, 1},
        {0x75, true, 44100, 24, 1}, {0x22, false, 0, 0, 0},     {0x67, false, 0, 0, 0},
        {0x60, false, 0, 0, 0},     {0x42, false, 0, 0, 0},     {0xE2, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t rate = 0, bits = 0, channels = 0;
        ASSERT_EQ(ParseAudioAttr(c.attr, &rate, &bits, &channels), c.valid) << std::hex << int(c.attr);
        if (!c.valid) continue;
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(channels, c.channels);
    }
}

TEST(RingBuffer, FullCapacityOverflowAndWrap) {
    CRingBuffer ring(CFrameBuffer::kDefaultCapacity);
    std::vector<uint8_t> all(CFrameBuffer::kDefaultCapacity, 0x5A);
    EXPECT_TRUE(ring.Write(all.data(), static_cast<uint32_t>(all.size())));
    EXPECT_EQ(ring.GetDataLen(), all.size());
    const uint8_t one = 1;
    EXPECT_FALSE(ring.Write(&one, 1));
    EXPECT_EQ(ring.GetDataLen(), 0u) << "an overflowing write empties the ring";

    // Bytes that wrap round the end come back in order.
    CRingBuffer small(10);
    const uint8_t a[] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(small.Write(a, 7));
    small.Consume(5);
    const uint8_t b[] = {8, 9, 10, 11, 12, 13};
    ASSERT_TRUE(small.Write(b, 6));
    uint8_t out[16] = {};
    uint32_t n = sizeof(out);
    ASSERT_TRUE(small.Peek(out, &n, 1));
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 13}));
    n = 4;
    EXPECT_FALSE(small.Peek(out, &n, 8)) << "nothing lies at an offset past the stored bytes";
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(small.Write(nullptr, 3));
}

// A reader that keeps up keeps the stream at the ring's beginning: once
// emptied, the ring stores the next bytes from its start again, so that a
// stream does not walk through the whole buffer (10 MiB a handle, each
// page touched for the first time on the way).
TEST(RingBuffer, AnEmptiedRingStartsOverAtItsBeginning) {
    CRingBuffer ring(64);
    const uint8_t bytes[40] = {1, 2, 3};
    ASSERT_TRUE(ring.Write(bytes, 40));
    const uint8_t* start = nullptr;
    ASSERT_EQ(ring.GetReadPtr(&start), 40u);
    ring.Consume(30);
    ring.Consume(10);
    ASSERT_TRUE(ring.Write(bytes, 40));
    const uint8_t* again = nullptr;
    EXPECT_EQ(ring.GetReadPtr(&again), 40u) << "40 bytes that did not have to wrap";
    EXPECT_EQ(again, start);
    uint8_t out[3] = {};
    uint32_t n = sizeof(out);
    ASSERT_TRUE(ring.Peek(out, &n, 0));
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), (std::vector<uint8_t>{1, 2, 3}));
}

// Each case: the bytes stored, the frames GetFrame then yields, and the
// bytes left behind.
TEST(FrameBuffer, EdgeCases) {
    const auto junk = [](size_t n) { return std::vector<uint8_t>(n, 0x77); };
    const auto prefix = [](const std::vector<uint8_t>& v, size_t n) {
        return std::vector<uint8_t>(v.begin(), v.begin() + static_cast<ptrdiff_t>(n));
    };
    auto hugeHead = Head(kI, 1, 0xFFFFFFF0u);  // 44 + length would wrap a 32-bit sum
    std::vector<uint8_t> huge;
    Append(huge, hugeHead, {});
    auto tooBig = Head(kI, 1, CFrameBuffer::kDefaultCapacity - 43);
    std::vector<uint8_t> tooBigHead;
    Append(tooBigHead, tooBig, {});
    const auto a3 = Frame(kA3, 2, 20);
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> frames;  // frame numbers taken
        uint32_t left;
    };
    const Case cases[] = {
        {"43 bytes are not a header yet", prefix(Frame(kI, 1, 10), 43), {}, 43},
        {"88 bytes of junk: 45 consumed, 43 kept", junk(88), {}, 43},
        {"junk in front is skipped", Cat({junk(100), Frame(kI, 1, 30)}), {1}, 0},
        {"a frame ending at the end is taken", Frame(kP, 5, 1000), {5}, 0},
        {"a frame whose successor header is incomplete waits", Cat({Frame(kP, 5, 10), junk(3)}), {}, 54 + 3},
        {"A3 successor: the frame and the A3 frame are dropped", Cat({Frame(kP, 1, 40), a3, Frame(kI, 3, 10)}), {3}, 0},
        {"a broken successor drops the frame", Cat({Frame(kP, 1, 40), junk(50), Frame(kI, 2, 16)}), {2}, 0},
        {"wrapping length never completes", Cat({huge, Frame(kI, 4, 8)}), {4}, 0},
        {"a frame too big for the ring is passed over", Cat({tooBigHead, Frame(kI, 6, 8)}), {6}, 0},
        {"audio, B and key frames in a row",
         Cat({Frame(kAudio, 1, 3), Frame(kB, 2, 0), Frame(kI, 3, 5)}),
         {1, 2, 3},
         0},
    };
    for (const auto& c : cases) {
        CFrameBuffer ring;
        ASSERT_TRUE(ring.InputData(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))) << c.name;
        std::vector<uint8_t> numbers;
        for (const auto& f : TakeAll(ring)) numbers.push_back(f.frameNo);
        EXPECT_EQ(numbers, c.frames) << c.name;
        EXPECT_EQ(ring.GetDataLen(), c.left) << c.name;
    }
}

// Once the input has ended, a header that has only begun can no longer
// complete: the frame in front of it goes on when what follows could be the
// start of a frame, and is dropped as before when it could not.
TEST(FrameBuffer, EndedInput) {
    const auto head = [](size_t n) {
        const auto f = Frame(kP, 9, 500);
        return std::vector<uint8_t>(f.begin(), f.begin() + static_cast<ptrdiff_t>(n));
    };
    const auto a3 = Frame(kA3, 9, 10);
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> before;  // frame numbers taken while more may come
        std::vector<uint8_t> after;   // and once the input has ended
        uint32_t left;
    };
    const Case cases[] = {
        {"20 bytes of the next header", Cat({Frame(kI, 1, 300), Frame(kP, 2, 100), head(20)}), {1}, {2}, 20},
        {"two bytes of a start code", Cat({Frame(kP, 2, 100), head(2)}), {}, {2}, 2},
        {"43 bytes of the next header", Cat({Frame(kP, 2, 100), head(43)}), {}, {2}, 43},
        {"a whole header whose payload is missing", Cat({Frame(kP, 2, 100), head(60)}), {2}, {}, 60},
        {"junk behind the frame drops it", Cat({Frame(kP, 2, 100), std::vector<uint8_t>(3, 0x77)}), {}, {}, 43},
        {"an A3 header behind the frame drops it",
         Cat({Frame(kP, 2, 10), std::vector<uint8_t>(a3.begin(), a3.begin() + 14)}),
         {},
         {},
         43},
    };
    for (const auto& c : cases) {
        CFrameBuffer ring;
        ASSERT_TRUE(ring.InputData(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))) << c.name;
        std::vector<uint8_t> before, after;
        for (const auto& f : TakeAll(ring)) before.push_back(f.frameNo);
        ring.InputEnded();
        for (const auto& f : TakeAll(ring)) after.push_back(f.frameNo);
        EXPECT_EQ(before, c.before) << c.name;
        EXPECT_EQ(after, c.after) << c.name;
        EXPECT_EQ(ring.GetDataLen(), c.left) << c.name;
    }
}

TEST(FrameBuffer, PayloadBuffersAndBytes) {
    CFrameBuffer ring;
    const auto video = Frame(kP, 1, 100);
    const auto audio = Frame(kAudio, 2, 37);
    const auto both = Cat({video, audio});
    ASSERT_TRUE(ring.InputData(both.data(), static_cast<uint32_t>(both.size())));
    CMediaFrame frame;
    ASSERT_TRUE(ring.GetFrame(&frame));
    EXPECT_EQ(frame.BufferSize(), 128u);
    EXPECT_EQ(frame.Record().pPayload, frame.Payload());
    EXPECT_EQ(std::vector<uint8_t>(frame.Payload(), frame.Payload() + 100), Payload(100, 1));
    for (size_t i = 100; i < 128; ++i) EXPECT_EQ(frame.Payload()[i], 0) << i;
    EXPECT_EQ(frame.FrameLen(), 144u);
    ASSERT_TRUE(ring.GetFrame(&frame));
    EXPECT_EQ(frame.BufferSize(), 38u) << "audio: n + 1 bytes";
    EXPECT_EQ(std::vector<uint8_t>(frame.Payload(), frame.Payload() + 37), Payload(37, 2));
    EXPECT_EQ(frame.Payload()[37], 0) << "no byte handed on is left unwritten";
    EXPECT_FALSE(ring.GetFrame(&frame));

    CMediaFrame moved(std::move(frame));
    EXPECT_EQ(frame.Record().pPayload, nullptr);
    EXPECT_EQ(moved.Record().pPayload, moved.Payload());
}

// The same frames come out however the stream is cut into reads, also when
// the ring wraps round its end many times.
TEST(FrameBuffer, SplitReadsAndWrapAround) {
    std::vector<uint8_t> stream;
    std::vector<uint8_t> expected;
    for (int i = 0; i < 400; ++i) {
        const uint8_t no = static_cast<uint8_t>(i);
        const uint8_t type = i % 25 == 0 ? kI : (i % 3 == 0 ? kAudio : kP);
        const auto frame = Frame(type, no, static_cast<uint32_t>((i * 7919) % 3000));
        stream.insert(stream.end(), frame.begin(), frame.end());
        expected.push_back(no);
    }
    std::mt19937 rng(7);
    CFrameBuffer ring(64 * 1024);
    std::vector<uint8_t> got;
    for (size_t at = 0; at < stream.size();) {
        const size_t n = std::min<size_t>(1 + rng() % 5000, stream.size() - at);
        ASSERT_TRUE(ring.InputData(stream.data() + at, static_cast<uint32_t>(n)));
        at += n;
        for (const auto& f : TakeAll(ring)) got.push_back(f.frameNo);
    }
    // The last frame has no successor; it ends the stored data and is taken.
    EXPECT_EQ(got, expected);
}
