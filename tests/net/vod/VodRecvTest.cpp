// The video-on-demand receiver through a stand-in for the decoder and
// player libraries: transport streams sent by UDP, to a multicast group or
// by an RTSP server reach decoding as the frames that were muxed;
// datagrams from other senders do not; encrypted key frames decrypt back;
// refused starts leave nothing open; streams stop while data flows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <mutex>
#include <thread>

#include "DecoderTestMedia.h"
#include "FakeMedia.h"
#include "PipelineTestApp.h"
#include "NetTestUtil.h"
#include "ScriptedRtspServer.h"
#include "SearchTestUtil.h"
#include "TsBuild.h"
#include "VodTestUtil.h"
#include "core/CStreamDecrypt.h"
#include "core/NetLastError.h"
#include "vod/CVodDataRecv.h"

using namespace vodtest;
using namespace streamtest;

namespace {

// What reached decoding, in order.
struct Decoded {
    std::mutex lock;
    std::vector<Frame> frames;

    void Hook() {
        Fake().onDecode = [this](const ORV_Decoder_Frame_t& f) {
            std::lock_guard<std::mutex> guard(lock);
            frames.push_back({f.stFrameHead, std::vector<uint8_t>(f.pPayload, f.pPayload + f.stFrameHead.dwPayloadLen)});
        };
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return frames.size();
    }
    std::vector<Frame> Take() {
        std::lock_guard<std::mutex> guard(lock);
        return std::move(frames);
    }
};

using nettest::WaitFor;

// Frames of one stream (video or audio) in their order.
std::vector<const Frame*> OfKind(const std::vector<Frame>& frames, bool audio) {
    std::vector<const Frame*> out;
    for (const auto& f : frames)
        if ((f.head.byFrameType == QVMX_FRAME_AUDIO) == audio) out.push_back(&f);
    return out;
}

// Every frame of sent before the sentinels at its end arrived, header and
// payload, each stream in its order.
void ExpectSameFrames(const std::vector<Frame>& sent, size_t compared, const std::vector<Frame>& got) {
    const std::vector<Frame> head(sent.begin(), sent.begin() + static_cast<long>(compared));
    for (const bool audio : {false, true}) {
        const auto want = OfKind(head, audio), have = OfKind(got, audio);
        ASSERT_GE(have.size(), want.size()) << (audio ? "audio" : "video");  // a sentinel may follow
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(HeadBytes(have[i]->head), HeadBytes(want[i]->head)) << i;
            ASSERT_EQ(have[i]->payload, want[i]->payload) << i;
        }
    }
}

// A stream of muxed frames that ends with sentinels, a key frame, a P
// frame and an audio frame, and a null packet, so that every frame before
// them and the sentinel key frame are handed on, and nothing after that.
struct Stream {
    std::vector<Frame> frames;
    size_t compared = 0;
    std::vector<uint8_t> ts;
    std::vector<size_t> ends;  // where each frame's packets end in ts

    // The frames handed on by the time the whole stream was received.
    size_t HandedOn() const { return compared + 1; }
    void Mux(uint32_t key) {
        ends.clear();
        ts = MuxFrames(key, frames, &ends);
        Add(ts, Packet(0x1FFF, 0, false, {}));
    }
};

Stream MakeStream(uint32_t seed, size_t videoFrames = 30) {
    Stream s;
    s.frames = MakeFrames(videoFrames, seed, 3000);
    s.compared = s.frames.size();
    auto tail = MakeFrames(2, seed + 1, 10);
    s.frames.insert(s.frames.end(), tail.begin(), tail.end());
    s.Mux(0x08000000 + seed);
    return s;
}

class VodRecvTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        Fake().Reset();
        CStreamDecrypt::SetKey(nettest::TestKey());
        m_fds = nettest::OpenFdCount();
        m_threads = nettest::BaselineThreadCount();
        m_decoded.Hook();
        m_recv = std::make_unique<CVodDataRecv>(FakeApi());
    }
    void TearDown() override {
        m_recv.reset();
        Fake().onDecode = nullptr;
        EXPECT_TRUE(Fake().Balanced());
        Fake().Reset();
        EXPECT_TRUE(nettest::WaitForThreadCount(m_threads)) << "a thread outlived the test";
        EXPECT_TRUE(nettest::WaitForFdCount(m_fds)) << "a socket outlived the test";
    }
    uint32_t Start(const std::string& url, bool encrypt = false) {
        SetLastError(0);
        return m_recv->NetVod(FakeWindow(), url.c_str(), encrypt);
    }
    // Sends the stream as a source sending in real time would, never far
    // ahead of decoding: a frame goes only once decoding is at most kAhead
    // frames behind it. A burst of seconds of video sent at once outruns a
    // receiver that a busy machine does not schedule for a while, and its
    // decode queue rightly skips to the next key frame to catch up. Returns
    // once every frame that the stream hands on has reached decoding.
    void Play(const Stream& s, uint16_t port, const std::string& to = "127.0.0.1") {
        TsSender sender(to, port);
        size_t at = 0;
        for (size_t k = 0; k < s.ends.size(); at = s.ends[k++]) {
            ASSERT_TRUE(WaitFor([&] { return m_decoded.Count() + kAhead >= k; }, 10000))
                << m_decoded.Count() << " decoded before frame " << k;
            ASSERT_TRUE(sender.Send(s.ts.data() + at, s.ends[k] - at));
        }
        ASSERT_TRUE(sender.Send(s.ts.data() + at, s.ts.size() - at));
        ASSERT_TRUE(WaitFor([&] { return m_decoded.Count() >= s.HandedOn(); }, 10000)) << m_decoded.Count();
    }

    // Frames in flight between the sender and decoding: a few are held
    // until the next unit start of their stream.
    static constexpr size_t kAhead = 8;

    int m_fds = 0;
    int m_threads = 0;
    Decoded m_decoded;
    std::unique_ptr<CVodDataRecv> m_recv;
};

// A unicast stream: every frame that was muxed reaches decoding as it
// was; the handle has the video-on-demand range, a display and a decoder;
// the stop frees the port.
TEST_F(VodRecvTest, UnicastFramesReachDecodingAsMuxed) {
    const uint16_t port = FreeUdpPort();
    const uint32_t h = Start("udp://127.0.0.1:" + std::to_string(port));
    ASSERT_NE(h, 0u) << GetLastError();
    EXPECT_EQ(h >> 24, 8u);
    EXPECT_TRUE(m_recv->Has(h));
    EXPECT_NE(m_recv->GetVideoDisplay(h), 0u);
    EXPECT_NE(m_recv->GetVideoDecoder(h), 0u);
    const Stream s = MakeStream(11);
    Play(s, port);
    ExpectSameFrames(s.frames, s.compared, m_decoded.Take());
    EXPECT_TRUE(m_recv->StopVod(h));
    EXPECT_FALSE(m_recv->StopVod(h));
    EXPECT_FALSE(m_recv->Has(h));
    EXPECT_EQ(m_recv->GetVideoDisplay(h), 0u);
    const uint32_t again = Start("udp://:" + std::to_string(port));
    EXPECT_NE(again, 0u) << "the port is free again";
    EXPECT_NE(again, h);
}

// A sender that moves to another program (another PMT, other PIDs) is
// followed there: the frames of the second program reach decoding as they
// were muxed, after those of the first.
TEST_F(VodRecvTest, ASenderThatMovesToAnotherProgramIsFollowed) {
    const uint16_t port = FreeUdpPort();
    const uint32_t h = Start("udp://127.0.0.1:" + std::to_string(port));
    ASSERT_NE(h, 0u) << GetLastError();
    const Stream first = MakeStream(51, 20), second = MakeStream(52, 20);
    Play(first, port);
    ExpectSameFrames(first.frames, first.compared, m_decoded.Take());
    Play(second, port);
    ExpectSameFrames(second.frames, second.compared, m_decoded.Take());
    EXPECT_TRUE(m_recv->StopVod(h));
}

// Key frames encrypted with openssl over their first tenth (whole blocks)
// come back as they were before encryption; without bEncrypt they stay
// encrypted, and other frames are never touched.
TEST_F(VodRecvTest, EncryptedKeyFramesDecryptBack) {
    Stream plain = MakeStream(21, 40);
    Stream encrypted = plain;
    std::vector<uint8_t> prefixes;
    for (const auto& f : plain.frames)
        if (f.head.byFrameType == QVMX_FRAME_I)
            prefixes.insert(prefixes.end(), f.payload.begin(), f.payload.begin() + f.payload.size() / 160 * 16);
    ASSERT_GE(prefixes.size(), 32u) << "key frames long enough to carry encrypted blocks";
    const std::vector<uint8_t> cipher = OpensslEncrypt(prefixes);
    ASSERT_EQ(cipher.size(), prefixes.size());
    size_t at = 0;
    for (auto& f : encrypted.frames) {
        if (f.head.byFrameType != QVMX_FRAME_I) continue;
        const size_t n = f.payload.size() / 160 * 16;
        std::copy(cipher.begin() + static_cast<long>(at), cipher.begin() + static_cast<long>(at + n), f.payload.begin());
        at += n;
    }
    encrypted.Mux(0x08000777);

    const struct {
        bool bEncrypt;
        const std::vector<Frame>* expected;
    } cases[] = {{true, &plain.frames}, {false, &encrypted.frames}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bEncrypt);
        const uint16_t port = FreeUdpPort();
        const uint32_t h = Start("udp://127.0.0.1:" + std::to_string(port), c.bEncrypt);
        ASSERT_NE(h, 0u);
        Play(encrypted, port);
        ExpectSameFrames(*c.expected, encrypted.compared, m_decoded.Take());
        EXPECT_TRUE(m_recv->StopVod(h));
    }
}

// A unicast address listens on its port whatever its host says: no host,
// the "@" of a listening address, a name of this machine, or a name that
// does not resolve (said in the log) all take the stream from any sender.
TEST_F(VodRecvTest, AnyHostListensOnThePort) {
    CLogCapture log;
    const char* hosts[] = {"", "@", "localhost", "@localhost", "no-such-host.invalid"};
    uint32_t seed = 40;
    for (const char* host : hosts) {
        SCOPED_TRACE(host);
        const uint16_t port = FreeUdpPort();
        const uint32_t h = Start(std::string("udp://") + host + ":" + std::to_string(port));
        ASSERT_NE(h, 0u) << GetLastError();
        const Stream s = MakeStream(++seed, 10);
        Play(s, port);
        ExpectSameFrames(s.frames, s.compared, m_decoded.Take());
        EXPECT_TRUE(m_recv->StopVod(h));
    }
    EXPECT_GT(log.Count("no-such-host.invalid has no address: datagrams from any sender are taken"), 0);
}

// A unicast source named by a host that is not this machine takes nothing
// from loopback; an RTSP source takes datagrams only from its server.
TEST_F(VodRecvTest, OnlyTheSourceIsHeard) {
    CLogCapture log;
    auto logged = [&](const std::string& text) { return log.Count(text) > 0; };
    const uint16_t port = FreeUdpPort();
    const uint32_t remote = Start("udp://192.0.2.7:" + std::to_string(port));
    ASSERT_NE(remote, 0u);
    const Stream s = MakeStream(31, 10);
    ASSERT_TRUE(SendTs(s.ts, "127.0.0.1", port));
    EXPECT_TRUE(WaitFor([&] { return logged("datagrams from 127.0.0.1 refused"); }, 10000));
    EXPECT_TRUE(m_recv->StopVod(remote));
    EXPECT_EQ(m_decoded.Count(), 0u);

    CScriptedRtspServer server([](const RtspRequest& r, size_t) { return Answer(r, 200, "Session: 6\r\n"); });
    const uint32_t h = Start(server.Url());
    ASSERT_NE(h, 0u) << GetLastError();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "PLAY");
    const std::string transport = requests[0].Header("Transport");
    const size_t portAt = transport.find("client_port=");
    ASSERT_NE(portAt, std::string::npos) << transport;
    const auto clientPort = static_cast<uint16_t>(std::stoi(transport.substr(portAt + 12)));
    // Another stream from another sender, queued ahead of the server's: a
    // frame of it taken would come first.
    ASSERT_TRUE(SendTs(MakeStream(32, 10).ts, "127.0.0.1", clientPort, "127.0.0.2"));
    EXPECT_TRUE(WaitFor([&] { return logged("datagrams from 127.0.0.2 refused"); }, 10000));
    EXPECT_EQ(m_decoded.Count(), 0u) << "not from the server";
    Play(s, clientPort);
    ExpectSameFrames(s.frames, s.compared, m_decoded.Take());
    EXPECT_TRUE(m_recv->StopVod(h));
    ASSERT_TRUE(server.WaitRequests(3, 2000));
    EXPECT_EQ(server.Requests()[2].method, "TEARDOWN");
    EXPECT_TRUE(server.WaitClosed(1, 2000));
}

// Starts that fail leave nothing open and say why.
TEST_F(VodRecvTest, RefusedStarts) {
    searchtest::LogCapture log;
    CScriptedRtspServer server([](const RtspRequest& r, size_t) {
        if (r.method == "PLAY") return Answer(r, 454);
        if (r.url.ends_with("/missing")) return Answer(r, 404);
        return Answer(r, 200, "Session: 6\r\n");
    });
    uint16_t closedPort = 0;
    {
        CScriptedRtspServer gone([](const RtspRequest& r, size_t) { return Answer(r, 200); });
        closedPort = gone.Port();
    }
    const int taken = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    socklen_t size = sizeof(addr);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &size);
    const struct {
        std::string url;
        uint32_t error;
    } cases[] = {
        {"http://user:secret@10.0.0.1/a.ts", NET_ERR_ILLEGAL_PARAM},
        {"", NET_ERR_ILLEGAL_PARAM},
        {"rtp://10.0.0.1:5000", NET_ERR_ILLEGAL_PARAM},
        {"udp://127.0.0.1:65536", NET_ERR_ILLEGAL_PARAM},
        // Ports that are not 1 to 65535 in digits alone, no port, IPv6
        // hosts: nothing would ever arrive where they listen.
        {"udp://:abc", NET_ERR_ILLEGAL_PARAM},
        {"udp://:-1", NET_ERR_ILLEGAL_PARAM},
        {"udp://:+25006", NET_ERR_ILLEGAL_PARAM},
        {"udp://: 25007", NET_ERR_ILLEGAL_PARAM},
        {"udp://127.0.0.1", NET_ERR_ILLEGAL_PARAM},
        {"udp://:", NET_ERR_ILLEGAL_PARAM},
        {"udp://:0", NET_ERR_ILLEGAL_PARAM},
        {"udp://:25005abc", NET_ERR_ILLEGAL_PARAM},
        {"udp://[::1]:25008", NET_ERR_ILLEGAL_PARAM},
        {"udp://::1:25008", NET_ERR_ILLEGAL_PARAM},
        {"udp://@[ff02::1]:25008", NET_ERR_ILLEGAL_PARAM},
        {"rtsp://[::1]:554/a", NET_ERR_ILLEGAL_PARAM},
        {"rtsp://[::1]/a", NET_ERR_ILLEGAL_PARAM},
        {"rtsp://127.0.0.1:+554/a", NET_ERR_ILLEGAL_PARAM},
        {"rtsp://127.0.0.1:0/a", NET_ERR_ILLEGAL_PARAM},
        {"rtsp://127.0.0.1:/a", NET_ERR_ILLEGAL_PARAM},
        {"udp://" + std::string(256, 'h') + ":5000", NET_ERR_ILLEGAL_PARAM},
        {"udp://127.0.0.1:" + std::string(1020, '1'), NET_ERR_ILLEGAL_PARAM},
        {"udp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)), NET_ERR_SOCKET_BIND},
        {server.Url("/play-refused"), NET_ERR_CONNECT},
        {server.Url("/missing"), NET_ERR_CONNECT},
        {server.Url("/a b"), NET_ERR_ILLEGAL_PARAM},
        {"rtsp://127.0.0.1:" + std::to_string(closedPort) + "/x", NET_ERR_CONNECT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        EXPECT_EQ(Start(c.url), 0u);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(m_recv->NetVod(nullptr, nullptr, false), 0u);
    EXPECT_EQ(m_recv->Count(), 0u);
    close(taken);
    bool masked = false;
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        masked = masked || line.find("[ERROR]http://***@10.0.0.1/a.ts is not supported") != std::string::npos;
    }
    EXPECT_TRUE(masked);
    ASSERT_TRUE(server.WaitClosed(2, 2000));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].method, "PLAY");
    EXPECT_EQ(requests[2].method, "TEARDOWN") << "a refused play ends the session";
    EXPECT_EQ(requests[3].method, "SETUP");
}

// Several streams at once, stopped one by one while datagrams keep coming;
// the receiver's destruction ends the rest.
TEST_F(VodRecvTest, StopsWhileDataFlows) {
    const Stream s = MakeStream(41, 12);
    std::vector<uint16_t> ports;
    std::vector<uint32_t> handles;
    for (int i = 0; i < 4; ++i) {
        ports.push_back(FreeUdpPort());
        handles.push_back(Start("udp://127.0.0.1:" + std::to_string(ports.back())));
        ASSERT_NE(handles.back(), 0u);
    }
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        while (sending)
            for (uint16_t port : ports) SendTs(s.ts, "127.0.0.1", port);
    });
    ASSERT_TRUE(WaitFor([&] { return m_decoded.Count() > 50; }, 10000));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(m_recv->StopVod(handles[i]));
        const size_t before = m_decoded.Count();
        EXPECT_TRUE(WaitFor([&] { return m_decoded.Count() > before + 10; }, 10000)) << "the others play on";
    }
    EXPECT_EQ(m_recv->Count(), 1u);
    m_recv.reset();
    sending = false;
    sender.join();
}

// A multicast group joined on lo. Only inside the private network
// namespace of scripts/test.
TEST_F(VodRecvTest, MulticastGroup) {
    SEARCH_REQUIRE_PRIVATE_NETNS();
    const uint16_t port = FreeUdpPort();
    const uint32_t h = Start("udp://239.255.42.7:" + std::to_string(port));
    ASSERT_NE(h, 0u) << GetLastError();
    const Stream s = MakeStream(51);
    Play(s, port, "239.255.42.7");
    ExpectSameFrames(s.frames, s.compared, m_decoded.Take());
    EXPECT_TRUE(m_recv->StopVod(h));
}

}  // namespace
