// Decoding and showing a stream in a window: the display belongs to the GUI
// thread, so a start made on another thread posts its making there and
// returns without waiting; the picture then still reaches the window.
// Real decoder and player libraries, an offscreen Qt application, and a
// solid-colour H.264 clip made by ffmpeg.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QImage>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "DecoderTestMedia.h"
#include "NetTestUtil.h"
#include "ORV_Net_SDK.h"
#include "StreamGuiUtil.h"
#include "StreamTestUtil.h"
#include "stream/CStreamRecv.h"

using namespace streamtest;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A clip of one colour, as device frames, and that colour as ffmpeg decodes it.
struct Clip {
    std::vector<uint8_t> frames;
    size_t secondHalf = 0;  // where the 26th frame starts
    QRgb colour = 0;
};

const Clip& SolidClip() {
    static const Clip clip = [] {
        Clip c;
        CTempDir dir;
        const std::string h264 = dir.Path("solid.h264");
        RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=0x2E8BC0:size=320x240:rate=25 "
                   "-frames:v 50 -c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -f h264 '" + h264 + "'");
        const std::string rgb = RunCommand("ffmpeg -hide_banner -loglevel error -i '" + h264 +
                                           "' -frames:v 1 -vf crop=2:2:159:119 -f rawvideo -pix_fmt rgb24 -");
        c.colour = qRgb(static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2]));
        uint8_t no = 1;
        uint64_t stamp = 1000000;
        for (const auto& unit : SplitAccessUnits(ReadFileBytes(h264))) {
            if (no == 26) c.secondHalf = c.frames.size();
            auto head = Head(FrameTypeOf(unit.pictType), no++, static_cast<uint32_t>(unit.data.size()), stamp);
            head.wWidth = kWidth;
            head.wHeight = kHeight;
            Append(c.frames, head, unit.data);
            stamp += 40000;
        }
        return c;
    }();
    return clip;
}

class StreamDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(ORV_Decoder_InitProtocol());
        ASSERT_TRUE(ORV_Player_InitProtocol());
        m_widget = std::make_unique<QWidget>();
        m_widget->resize(kWidth, kHeight);
        m_widget->show();
        Pump(20);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        m_device = pair[0];
        m_client = pair[1];
    }
    void TearDown() override {
        m_recv.reset();
        Pump(50);
        EXPECT_EQ(ORV_Player_GetVideoDisplayCount(), 0u);
        EXPECT_EQ(ORV_Player_GetAudioPlayCount(), 0u);
        EXPECT_EQ(ORV_Decoder_GetVideoDecoderCount(), 0u);
        EXPECT_EQ(ORV_Decoder_GetAudioDecoderCount(), 0u);
        m_widget.reset();
        if (m_device >= 0) close(m_device);
        if (m_client >= 0) close(m_client);
        ORV_Player_FreeProtocol();
        ORV_Decoder_FreeProtocol();
    }
    uint32_t StartOn(bool workerThread) {
        auto start = [this]() -> uint32_t {
            ORV_Net_RealPlayInfo_t info{};
            info.head[0] = 1;
            auto entry = m_recv->StartRealPlay(m_client, 0, m_widget.get(), &info, nullptr, nullptr, NET_CBMODE_FRAME);
            if (!entry) return 0;
            m_client = -1;
            return entry->Handle();
        };
        if (!workerThread) return start();
        // Joined without running the GUI thread's events: a start that
        // waited for the GUI thread would never return.
        uint32_t handle = 0;
        std::thread worker([&] { handle = start(); });
        worker.join();
        return handle;
    }
    QRgb Centre() { return m_widget->grab().toImage().pixel(kWidth / 2, kHeight / 2); }
    void SendClip() {
        const auto& frames = SolidClip().frames;
        ASSERT_EQ(send(m_device, frames.data(), frames.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frames.size()));
    }

    std::unique_ptr<QWidget> m_widget;
    std::unique_ptr<CStreamRecv> m_recv = std::make_unique<CStreamRecv>();
    int m_device = -1;
    int m_client = -1;
};

}  // namespace

// The log names what a start made in one line: both decoders, the sound
// output and the display.
constexpr const char* kCreateLine = "[TIP]CreateHandle(AD=";
constexpr const char* kNoDisplay = ",VP=0)";

TEST_F(StreamDisplayTest, StartOnTheGuiThreadShowsThePicture) {
    CLogCapture log;
    const uint32_t handle = StartOn(false);
    ASSERT_NE(handle, 0u);
    EXPECT_NE(m_recv->PreProc().GetVideoDisplay(handle), 0u) << "made at once on the GUI thread";
    EXPECT_EQ(log.Count(kCreateLine), 1);
    EXPECT_EQ(log.Count(kNoDisplay), 0);
    SendClip();
    EXPECT_TRUE(PumpUntil([&] { return NearColour(Centre(), SolidClip().colour); }, 5000))
        << std::hex << Centre() << " vs " << SolidClip().colour;
    EXPECT_TRUE(m_recv->StopStream(handle));
}

// Pictures decoded before the GUI thread has made the display are handed
// back; the ones after it reach the window.
TEST_F(StreamDisplayTest, StartOnAWorkerThreadShowsThePicture) {
    CLogCapture log;
    const uint32_t handle = StartOn(true);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(m_recv->PreProc().GetVideoDisplay(handle), 0u) << "the GUI thread has not run yet";
    EXPECT_EQ(log.Count(kCreateLine), 0) << "the line waits for the outputs";
    const auto& frames = SolidClip().frames;
    const size_t half = SolidClip().secondHalf;
    ASSERT_EQ(send(m_device, frames.data(), half, MSG_NOSIGNAL), static_cast<ssize_t>(half));
    auto channel = m_recv->PreProc().Find(handle);
    ASSERT_TRUE(channel);
    for (int i = 0; i < 600 && channel->PicturesNotShown() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(channel->PicturesNotShown(), 0u) << "pictures before the display are handed back";
    EXPECT_TRUE(PumpUntil([&] { return m_recv->PreProc().GetVideoDisplay(handle) != 0; }, 2000));
    EXPECT_EQ(log.Count(kCreateLine), 1);
    EXPECT_EQ(log.Count(kNoDisplay), 0);
    ASSERT_EQ(send(m_device, frames.data() + half, frames.size() - half, MSG_NOSIGNAL),
              static_cast<ssize_t>(frames.size() - half));
    EXPECT_TRUE(PumpUntil([&] { return NearColour(Centre(), SolidClip().colour); }, 5000))
        << std::hex << Centre() << " vs " << SolidClip().colour;
    EXPECT_TRUE(m_recv->StopStream(handle));
}

// The stream stops, or its window goes, before the GUI thread gets to make
// the display: nothing is made, or what was made goes again.
TEST_F(StreamDisplayTest, StopOrWindowGoneBeforeTheDisplayIsMade) {
    CLogCapture log;
    uint32_t handle = StartOn(true);
    ASSERT_NE(handle, 0u);
    EXPECT_TRUE(m_recv->StopStream(handle));
    Pump(50);
    EXPECT_EQ(ORV_Player_GetVideoDisplayCount(), 0u);

    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    close(m_device);
    m_device = pair[0];
    m_client = pair[1];
    handle = StartOn(true);
    ASSERT_NE(handle, 0u);
    m_widget.reset();
    Pump(50);
    EXPECT_EQ(m_recv->PreProc().GetVideoDisplay(handle), 0u);
    EXPECT_EQ(ORV_Player_GetVideoDisplayCount(), 0u);
    EXPECT_TRUE(m_recv->StopStream(handle));
    EXPECT_EQ(log.Count(kCreateLine), 2) << "each start says what it made";
    EXPECT_EQ(log.Count(kNoDisplay), 2);
}

// A pane's stream replaced: the new stream is made for the same window while
// the old one's stop is still on its way, and the player hands it the same
// display. The old stream's stop leaves the display to the new one, which
// goes on showing; the last stop deletes it.
TEST_F(StreamDisplayTest, AStreamReplacedInItsWindowKeepsTheDisplayPastTheOldOnesStop) {
    const uint32_t old = StartOn(false);
    ASSERT_NE(old, 0u);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const int oldDevice = std::exchange(m_device, pair[0]);
    m_client = pair[1];
    const uint32_t replacement = StartOn(false);
    ASSERT_NE(replacement, 0u);
    const ORV_Player_VideoHandle_t display = m_recv->PreProc().GetVideoDisplay(replacement);
    ASSERT_NE(display, 0u);
    EXPECT_EQ(m_recv->PreProc().GetVideoDisplay(old), display) << "one display per window";
    EXPECT_TRUE(m_recv->StopStream(old));
    close(oldDevice);
    Pump(50);
    EXPECT_EQ(ORV_Player_GetVideoDisplayCount(), 1u);
    SendClip();
    EXPECT_TRUE(PumpUntil([&] { return NearColour(Centre(), SolidClip().colour); }, 5000))
        << std::hex << Centre() << " vs " << SolidClip().colour;
    EXPECT_TRUE(m_recv->StopStream(replacement));
    Pump(50);
    EXPECT_EQ(ORV_Player_GetVideoDisplayCount(), 0u);
}
