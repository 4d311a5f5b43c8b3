// Network video-on-demand through the exports, with the real decoder and
// player libraries and offscreen windows: H.264 + AAC transport streams
// made by ffmpeg (with and without B-frames) and sent by "ffmpeg -re" play
// with the frames and time stamps that ffprobe finds in the file, by
// unicast and (inside the private network namespace) by multicast; the
// display exports reach a VOD handle; the exported-call frame's cases.
#include <gtest/gtest.h>

#include <QWidget>
#include <atomic>
#include <mutex>
#include <sstream>
#include <thread>

#include "ManagerFixture.h"
#include "SearchTestUtil.h"
#include "StreamGuiUtil.h"
#include "TsBuild.h"
#include "VodTestUtil.h"
#include "core/NetLastError.h"

using namespace vodtest;
using namespace streamtest;

namespace {

constexpr uint32_t kColour = 0x3050C0;

QRgb Rgb(uint32_t rrggbb) { return qRgb((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF); }

struct ProbedPacket {
    int stream = 0;
    int64_t pts = 0;
    uint32_t size = 0;
};

// ffprobe's packets of the file, in file order.
std::vector<ProbedPacket> Probe(const std::string& path) {
    const std::string out =
        RunCommand("ffprobe -v error -show_entries packet=stream_index,pts,size -of csv=p=0 '" + path + "'");
    std::vector<ProbedPacket> packets;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        ProbedPacket p;
        char c1 = 0, c2 = 0;
        std::istringstream fields(line);
        if (fields >> p.stream >> c1 >> p.pts >> c2 >> p.size && c1 == ',' && c2 == ',') packets.push_back(p);
    }
    return packets;
}

// The PIDs of the file's video and audio streams.
std::pair<uint16_t, uint16_t> Pids(const std::string& path) {
    const std::string out = RunCommand("ffprobe -v error -show_entries stream=codec_type,id -of csv=p=0 '" + path + "'");
    uint16_t video = 0, audio = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        const auto pid = static_cast<uint16_t>(std::stoul(line.substr(comma + 1), nullptr, 16));
        (line.starts_with("video") ? video : audio) = pid;
    }
    return {video, audio};
}

// What the receiver demultiplexed, in order.
struct Tapped {
    std::mutex lock;
    std::vector<QVMX_FrameHead_t> heads;
    std::atomic<size_t> count{0};

    CVodDataRecv::FrameTap Tap() {
        return [this](uint32_t, const QVMX_FrameHead_t& head, const uint8_t*, uint32_t) {
            std::lock_guard<std::mutex> guard(lock);
            heads.push_back(head);
            ++count;
        };
    }
};

class VodExportsTest : public nettest::ManagerTest {
protected:
    void SetUp() override {
        App();
        nettest::ManagerTest::SetUp();
        m_threads = nettest::BaselineThreadCount();
        ASSERT_TRUE(ORV_Net_Init("libORV_Decoder_SDK.so", "libORV_Player_SDK.so"));
    }
    void TearDown() override {
        while (CNetSdkManage::Get()) ORV_Net_Cleanup();
        m_windows.clear();
        Pump(50);
        EXPECT_TRUE(nettest::WaitForThreadCount(m_threads)) << nettest::ThreadCount() << " threads, " << m_threads;
        nettest::ManagerTest::TearDown();
    }
    QWidget* NewWindow() {
        m_windows.push_back(std::make_unique<QWidget>());
        m_windows.back()->resize(352, 288);
        m_windows.back()->show();
        return m_windows.back().get();
    }
    static QRgb Sample(QWidget* window) { return window->grab().toImage().pixel(window->width() / 4, window->height() / 2); }
    // An H.264 + AAC clip of two seconds; one AAC frame a PES, so that
    // ffprobe's audio packets are the stream's PES packets.
    std::string MakeClip(int bFrames) {
        const std::string path = m_files.Path("clip" + std::to_string(bFrames) + ".ts");
        RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i 'color=c=0x" + Hex(kColour) +
                   ":s=352x288:r=25:d=2' -f lavfi -i 'sine=f=440:r=44100:d=2' -c:v libx264 -preset ultrafast -bf " +
                   std::to_string(bFrames) + " -g 25 -pix_fmt yuv420p -c:a aac -b:a 64k -pes_payload_size 0 -f mpegts '" +
                   path + "'");
        return path;
    }
    static std::string Hex(uint32_t rgb) {
        char text[8];
        std::snprintf(text, sizeof(text), "%06X", rgb);
        return text;
    }
    // Sends the clip with "ffmpeg -re" to host:port while the GUI thread
    // runs, then the unit starts that a continuing stream would bring next,
    // so that the last frame of each stream is handed on too.
    void Stream(const std::string& clip, const std::string& host, uint16_t port) {
        std::atomic<bool> done{false};
        std::string failure;
        std::thread sender([&] {
            try {
                RunCommand("ffmpeg -hide_banner -loglevel error -re -i '" + clip +
                           "' -map 0 -c copy -pes_payload_size 0 -f mpegts 'udp://" + host + ":" + std::to_string(port) +
                           "?pkt_size=1316&localaddr=127.0.0.1'");
            } catch (const std::exception& e) {
                failure = e.what();
            }
            done = true;
        });
        PumpUntil([&] { return done.load(); }, 30000);
        sender.join();
        ASSERT_EQ(failure, "");
        const auto [video, audio] = Pids(clip);
        std::vector<uint8_t> tail = Packet(video, 0, true, Pes(0xE0, std::nullopt, {}));
        Add(tail, Packet(audio, 0, true, Pes(0xC0, std::nullopt, {})));
        Add(tail, Packet(0x1FFF, 0, false, {}));
        ASSERT_TRUE(SendTs(tail, host, port));
    }
    // The clip plays: every PES of the file is a frame with ffprobe's time
    // stamp (90 kHz to microseconds), video as P frames and audio as AAC;
    // the window shows the clip's colour; the display exports act on the
    // handle; the stop frees it.
    void PlayClip(int bFrames, const std::string& host) { PlayClip(bFrames, host, host); }
    // urlHost: the host part of the address started (the stream is sent to
    // host).
    void PlayClip(int bFrames, const std::string& host, const std::string& urlHost) {
        const std::string clip = MakeClip(bFrames);
        const auto probed = Probe(clip);
        size_t videoCount = 0;
        bool reordered = false;
        for (size_t i = 0, last = 0; i < probed.size(); ++i) {
            if (probed[i].stream != 0) continue;
            reordered = reordered || (videoCount > 0 && probed[i].pts < probed[last].pts);
            last = i;
            ++videoCount;
        }
        ASSERT_EQ(videoCount, 50u);
        EXPECT_EQ(reordered, bFrames > 0) << "B-frames put presentation out of decoding order";

        auto receiver = CNetSdkManage::Get()->VodReceiver(true);
        Tapped tapped;
        receiver->SetFrameTap(tapped.Tap());
        QWidget* window = NewWindow();
        const uint16_t port = FreeUdpPort();
        const uint32_t h = ORV_Net_NetVodStart(window, ("udp://" + urlHost + ":" + std::to_string(port)).c_str(), false);
        ASSERT_NE(h, 0u) << ORV_Net_LastErrorGet();
        Stream(clip, host, port);
        ASSERT_TRUE(PumpUntil([&] { return tapped.count >= probed.size(); }, 10000))
            << tapped.count << " of " << probed.size();
        EXPECT_TRUE(PumpUntil([&] { return NearColour(Sample(window), Rgb(kColour)); }, 10000)) << std::hex
                                                                                                << Sample(window);
        {
            std::lock_guard<std::mutex> guard(tapped.lock);
            ASSERT_EQ(tapped.heads.size(), probed.size());
            for (int stream : {0, 1}) {
                size_t k = 0;
                for (const auto& p : probed) {
                    if (p.stream != stream) continue;
                    while (k < tapped.heads.size() && (tapped.heads[k].byFrameType == QVMX_FRAME_AUDIO) != (stream == 1))
                        ++k;
                    ASSERT_LT(k, tapped.heads.size());
                    const QVMX_FrameHead_t& head = tapped.heads[k++];
                    EXPECT_EQ(uint64_t{head.qwTimeStamp}, static_cast<uint64_t>(p.pts) * 100 / 9);
                    EXPECT_EQ(uint32_t{head.dwPayloadLen}, p.size);
                    EXPECT_EQ(head.byFrameType, stream == 0 ? QVMX_FRAME_P : QVMX_FRAME_AUDIO);
                    if (stream == 1) {
                        EXPECT_EQ(head.byAudioCodec, ACODEC_AAC);
                    }
                }
            }
        }
        receiver->SetFrameTap({});

        EXPECT_TRUE(ORV_Net_VideoCtrl_ZoomIn(h));
        EXPECT_TRUE(ORV_Net_VideoCtrl_ZoomRevert(h));
        EXPECT_TRUE(ORV_Net_PlayBackRefresh(h));
        EXPECT_TRUE(ORV_Net_RealPlayIsHaveVideo(h));
        EXPECT_TRUE(ORV_Net_RealPlayBFrameThrow(h, false));
        ORV_Player_DebugConf_t conf{};
        EXPECT_TRUE(ORV_Net_VideoDebugConfGet(h, &conf));
        EXPECT_TRUE(ORV_Net_Shot(h, m_files.Path("shot.bmp").c_str()));
        EXPECT_TRUE(ORV_Net_NetVodStop(h));
        SetLastError(0);
        EXPECT_FALSE(ORV_Net_VideoCtrl_ZoomIn(h));
        EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_NO_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(ORV_Net_NetVodStop(h));
        EXPECT_EQ(ORV_Net_LastErrorGet(), 0u);
    }

    int m_threads = 0;
    CTempDir m_files;
    std::vector<std::unique_ptr<QWidget>> m_windows;
};

TEST_F(VodExportsTest, ForeignStreamWithoutBFrames) { PlayClip(0, "127.0.0.1"); }

TEST_F(VodExportsTest, ForeignStreamWithBFrames) { PlayClip(2, "127.0.0.1"); }

// Addresses that name no sender, or this machine by name, listen on their
// port: each plays what ffmpeg sends to 127.0.0.1.
TEST_F(VodExportsTest, AddressesWithoutADottedHost) {
    for (const char* urlHost : {"@", "", "localhost"}) {
        SCOPED_TRACE(urlHost);
        PlayClip(0, "127.0.0.1", urlHost);
    }
}

// The same over multicast, only inside the private network namespace of
// scripts/test.
TEST_F(VodExportsTest, ForeignStreamByMulticast) {
    SEARCH_REQUIRE_PRIVATE_NETNS();
    PlayClip(2, "239.255.43.9");
}

// The exported-call frame: nothing before initialisation or before the
// first start, no error for a handle that is not open, 163 for an address
// that cannot be played, 162 from a display export given a closed handle.
TEST_F(VodExportsTest, CallFrame) {
    ORV_Net_Cleanup();
    SetLastError(0);
    EXPECT_EQ(ORV_Net_NetVodStart(nullptr, "udp://127.0.0.1:5000", false), 0u);
    EXPECT_FALSE(ORV_Net_NetVodStop(0x08000001));
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_UNINIT));
    ASSERT_TRUE(ORV_Net_Init("libORV_Decoder_SDK.so", "libORV_Player_SDK.so"));
    SetLastError(0);
    EXPECT_FALSE(ORV_Net_NetVodStop(0x08000001)) << "before the first start";
    EXPECT_EQ(ORV_Net_LastErrorGet(), 0u);
    EXPECT_EQ(ORV_Net_NetVodStart(nullptr, "http://127.0.0.1/a.ts", false), 0u);
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_ILLEGAL_PARAM));
    EXPECT_EQ(ORV_Net_NetVodStart(nullptr, nullptr, false), 0u);
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_ILLEGAL_PARAM));
    const uint32_t h = ORV_Net_NetVodStart(nullptr, ("udp://:" + std::to_string(FreeUdpPort())).c_str(), false);
    ASSERT_NE(h, 0u);
    SetLastError(0);
    EXPECT_FALSE(ORV_Net_VideoCtrl_ZoomIn(h)) << "no window, no display";
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_ILLEGAL_PARAM));
    SetLastError(0);
    EXPECT_FALSE(ORV_Net_NetVodStop(h + 1));
    EXPECT_EQ(ORV_Net_LastErrorGet(), 0u);
    EXPECT_FALSE(ORV_Net_PlayBackRefresh(h + 1));
    EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_NO_HANDLE));
    uint32_t type = 0, login = 0;
    uint8_t channel = 0;
    EXPECT_FALSE(ORV_Net_HandleInfoGet(h, &type, &login, &channel)) << "VOD handles are not in the device map";
    EXPECT_TRUE(ORV_Net_NetVodStop(h));
}

}  // namespace
