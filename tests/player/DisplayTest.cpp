#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "CPlayerSdkManage.h"
#include "CReferenceClock.h"
#include "DebugSink.h"
#include "ORV_Player_SDK.h"
#include "SysTime.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;

// What the draw callback saw, written on the display thread.
struct DrawProbe {
    std::atomic<int> calls{0};
    std::atomic<bool> offGuiThread{true};
    std::atomic<int> deviceWidth{0};
    std::atomic<int> deviceHeight{0};
    std::thread::id gui = std::this_thread::get_id();
    bool paintMark = false;

    static void OnDraw(HWND, HDC dc, void* user) {
        auto* self = static_cast<DrawProbe*>(user);
        auto* painter = static_cast<QPainter*>(dc);
        if (std::this_thread::get_id() == self->gui) self->offGuiThread = false;
        self->deviceWidth = painter->device()->width();
        self->deviceHeight = painter->device()->height();
        if (self->paintMark) painter->fillRect(390, 215, 20, 20, Qt::red);
        ++self->calls;
    }
};

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(ORV_Player_InitProtocol());
        ORV_Player_RigisterReleaseYUVFun(&PicturePool::Release, &m_pool);
        m_widget = std::make_unique<QWidget>();
        m_widget->resize(800, 450);
        m_widget->show();
        PumpEvents(5);
    }
    void TearDown() override {
        ORV_Player_FreeProtocol();
        PumpEvents(5);
        m_widget.reset();
        EXPECT_EQ(m_pool.Outstanding(), 0u);
        EXPECT_EQ(m_pool.BadReleases(), 0u);
    }
    bool Push(ORV_Player_VideoHandle_t h, ORV_Decoder_YUVFrame_t picture) {
        if (ORV_Player_VideoDisplay(h, &picture)) return true;
        m_pool.FreeRefused(picture);
        return false;
    }
    QImage Grab() {
        PumpEvents(20);
        return m_widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    PicturePool m_pool;
    std::unique_ptr<QWidget> m_widget;
};

bool IsBlack(QRgb c) { return qRed(c) < 8 && qGreen(c) < 8 && qBlue(c) < 8; }
bool IsWhite(QRgb c) { return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240; }

// A D1 picture in a 16:9 window: black bars of 125 columns, the picture
// between, the draw callback's painting on top, once per picture.
TEST_F(DisplayTest, LetterboxedPictureAndOneDrawPerPicture) {
    const auto h = ORV_Player_CreateVideoDisplay(m_widget.get());
    ASSERT_NE(h, 0u);
    DrawProbe probe;
    probe.paintMark = true;
    ASSERT_TRUE(ORV_Player_RigisterDrawFun(h, &DrawProbe::OnDraw, &probe));
    ASSERT_TRUE(Push(h, m_pool.Make(704, 576, 235, 128, 128)));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 1; }, 3000));

    const QImage shot = Grab();
    ASSERT_EQ(shot.size(), QSize(800, 450));
    for (int y : {0, 100, 449}) {
        for (int x : {0, 60, 124, 675, 740, 799}) EXPECT_TRUE(IsBlack(shot.pixel(x, y))) << x << "," << y;
        for (int x : {125, 300, 674}) EXPECT_TRUE(IsWhite(shot.pixel(x, y))) << x << "," << y;
    }
    const QRgb mark = shot.pixel(400, 225);
    EXPECT_GT(qRed(mark), 240);
    EXPECT_LT(qGreen(mark), 16);

    EXPECT_TRUE(probe.offGuiThread);
    EXPECT_EQ(probe.deviceWidth, 800);
    EXPECT_EQ(probe.deviceHeight, 450);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Push(h, m_pool.Make(704, 576, 16, 128, 128)));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 5; }, 3000));
    PumpEvents(100);
    EXPECT_EQ(probe.calls, 5);

    // Stretched: the picture (now black) fills the window, no bars left over.
    ORV_Player_DebugConf_t conf{};
    ASSERT_TRUE(ORV_Player_GetDebugConf(h, &conf));
    conf.bKeepAspect = 0;
    ASSERT_TRUE(ORV_Player_SetDebugConf(h, &conf));
    probe.paintMark = false;
    ASSERT_TRUE(Push(h, m_pool.Make(704, 576, 235, 128, 128)));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 6; }, 3000));
    const QImage full = Grab();
    for (int x : {0, 124, 675, 799}) EXPECT_TRUE(IsWhite(full.pixel(x, 200))) << x;
}

// With no new pictures (paused playback) the kept picture is fitted again
// when the window changes size.
TEST_F(DisplayTest, StillPictureFollowsAResize) {
    const auto h = ORV_Player_CreateVideoDisplay(m_widget.get());
    DrawProbe probe;
    ORV_Player_RigisterDrawFun(h, &DrawProbe::OnDraw, &probe);
    ASSERT_TRUE(Push(h, m_pool.Make(704, 576, 235, 128, 128)));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 1; }, 3000));
    m_widget->resize(400, 600);  // now bars above and below: r = (600 - 400*576/704)/2 = 136
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 2; }, 3000));
    const QImage shot = Grab();
    ASSERT_EQ(shot.size(), QSize(400, 600));
    for (int y : {0, 135, 464, 599}) EXPECT_TRUE(IsBlack(shot.pixel(200, y))) << y;
    for (int y : {136, 300, 463}) EXPECT_TRUE(IsWhite(shot.pixel(200, y))) << y;
    for (int y : {136, 463}) EXPECT_TRUE(IsWhite(shot.pixel(0, y))) << y;
}

TEST_F(DisplayTest, OneDisplayPerWindowAndCreationOnlyOnTheGuiThread) {
    std::vector<std::string> log;
    std::mutex logLock;
    OrvSetDebugSinkForTest([&](const char* line) {
        std::lock_guard<std::mutex> guard(logLock);
        log.emplace_back(line);
    });
    const auto h = ORV_Player_CreateVideoDisplay(m_widget.get());
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ORV_Player_CreateVideoDisplay(m_widget.get()), h);
    EXPECT_EQ(ORV_Player_GetVideoDisplayCount(), 1u);

    QWidget other;
    ORV_Player_VideoHandle_t fromWorker = 1;
    std::thread([&] { fromWorker = ORV_Player_CreateVideoDisplay(&other); }).join();
    EXPECT_EQ(fromWorker, 0u);
    EXPECT_EQ(ORV_Player_CreateVideoDisplay(nullptr), 0u);
    EXPECT_EQ(ORV_Player_GetVideoDisplayCount(), 1u);
    OrvSetDebugSinkForTest({});
    bool sawExisting = false;
    for (const auto& line : log) sawExisting |= line.find("[TIP]已存在句柄") == 0;
    EXPECT_TRUE(sawExisting);

    EXPECT_TRUE(ORV_Player_DeleteVideoDisplay(h));
    EXPECT_FALSE(ORV_Player_DeleteVideoDisplay(h));
    EXPECT_FALSE(ORV_Player_IsHaveVideo(h));
}

// A pane widget dies and a new one is made at the same address (layouts are
// rebuilt that way): the display of that address shows in the new widget.
TEST_F(DisplayTest, NewWidgetAtADeadWidgetsAddressGetsThePictures) {
    alignas(QWidget) unsigned char storage[sizeof(QWidget)];
    auto* first = new (storage) QWidget;
    first->resize(320, 240);
    const auto h = ORV_Player_CreateVideoDisplay(first);
    ASSERT_NE(h, 0u);
    first->~QWidget();
    auto* second = new (storage) QWidget;
    second->resize(320, 240);
    second->show();
    EXPECT_EQ(ORV_Player_CreateVideoDisplay(second), h);
    DrawProbe probe;
    ORV_Player_RigisterDrawFun(h, &DrawProbe::OnDraw, &probe);
    ASSERT_TRUE(Push(h, m_pool.Make(320, 240, 81, 90, 240)));  // red
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 1; }, 3000));
    PumpEvents(20);
    const QRgb c = second->grab().toImage().pixel(160, 120);
    EXPECT_GT(qRed(c), 200);
    EXPECT_LT(qGreen(c), 60);
    ORV_Player_DeleteVideoDisplay(h);
    PumpEvents(5);
    second->~QWidget();
}

std::atomic<uint64_t> g_tick{0};
uint64_t FakeTick() { return g_tick.load(); }

TEST_F(DisplayTest, HasVideoForTwoSecondsAfterTheLastPicture) {
    g_tick = 1'000'000;
    OrvSetTickSourceForTest(&FakeTick);
    const auto h = ORV_Player_CreateVideoDisplay(m_widget.get());
    ASSERT_NE(h, 0u);
    g_tick += 2000;
    EXPECT_TRUE(ORV_Player_IsHaveVideo(h));
    g_tick += 1;
    EXPECT_FALSE(ORV_Player_IsHaveVideo(h));
    DrawProbe probe;
    ORV_Player_RigisterDrawFun(h, &DrawProbe::OnDraw, &probe);
    ASSERT_TRUE(Push(h, m_pool.Make(64, 48, 128, 128, 128)));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 1; }, 3000));
    EXPECT_TRUE(ORV_Player_IsHaveVideo(h));
    OrvSetTickSourceForTest(nullptr);
}

// A pane squeezed to no height (a splitter) shows nothing, but its owner's
// drawing runs for every picture and the display still has video; once the
// pane has an area again the still picture is fitted into it.
TEST_F(DisplayTest, WindowWithoutAreaStillDrawsAndHasVideo) {
    g_tick = 3'000'000;
    OrvSetTickSourceForTest(&FakeTick);
    QWidget pane(m_widget.get());
    pane.resize(300, 0);
    pane.show();
    const auto h = ORV_Player_CreateVideoDisplay(&pane);
    ASSERT_NE(h, 0u);
    DrawProbe probe;
    ORV_Player_RigisterDrawFun(h, &DrawProbe::OnDraw, &probe);
    for (int i = 1; i <= 3; ++i) {
        g_tick += 2500;
        EXPECT_FALSE(ORV_Player_IsHaveVideo(h));
        ASSERT_TRUE(Push(h, m_pool.Make(352, 288, 235, 128, 128)));
        ASSERT_TRUE(WaitUntil([&] { return probe.calls == i; }, 3000)) << i;
        EXPECT_TRUE(ORV_Player_IsHaveVideo(h));
    }
    EXPECT_EQ(probe.deviceWidth * probe.deviceHeight, 0);

    pane.resize(320, 240);
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 4; }, 3000));
    PumpEvents(20);
    EXPECT_TRUE(IsWhite(pane.grab().toImage().pixel(160, 120)));
    ORV_Player_DeleteVideoDisplay(h);
    OrvSetTickSourceForTest(nullptr);
}

size_t CountLines(const std::vector<std::string>& log, const std::string& line) {
    return static_cast<size_t>(std::count(log.begin(), log.end(), line));
}

// A 2 x 2 picture stretched over 8192 rows is more than the scaler takes:
// the failure is logged, the window stays black, and the picture still
// counts as shown.
TEST_F(DisplayTest, PictureTheScalerCannotDrawStillCountsAsShown) {
    SwsContext* sws = sws_getContext(2, 2, AV_PIX_FMT_YUV420P, 16, 8192, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    if (sws != nullptr) {
        sws_freeContext(sws);
        GTEST_SKIP() << "this libswscale scales 2 x 2 to 16 x 8192";
    }
    QWidget tall(m_widget.get());
    tall.resize(16, 8192);
    tall.show();
    const auto h = ORV_Player_CreateVideoDisplay(&tall);
    ASSERT_NE(h, 0u);
    ORV_Player_DebugConf_t conf{};
    ASSERT_TRUE(ORV_Player_GetDebugConf(h, &conf));
    conf.bKeepAspect = 0;
    ASSERT_TRUE(ORV_Player_SetDebugConf(h, &conf));
    DrawProbe probe;
    ORV_Player_RigisterDrawFun(h, &DrawProbe::OnDraw, &probe);
    const auto log = CaptureLog([&] {
        ASSERT_TRUE(Push(h, m_pool.Make(2, 2, 235, 128, 128)));
        ASSERT_TRUE(WaitUntil([&] { return probe.calls == 1; }, 3000));
    });
    EXPECT_EQ(CountLines(log, "[ERROR]VideoBlitting() return false\n"), 1u);
    EXPECT_TRUE(ORV_Player_IsHaveVideo(h));
    PumpEvents(20);
    const QImage shot = tall.grab().toImage();
    for (int y : {0, 4000, 8191}) EXPECT_TRUE(IsBlack(shot.pixel(8, y))) << y;
    ORV_Player_DeleteVideoDisplay(h);
}

// A window wider than any canvas the display makes: the failure is logged
// once, not once per picture, and nothing is drawn.
TEST_F(DisplayTest, CanvasThatCannotBeMadeIsLoggedOnce) {
    QWidget huge(m_widget.get());
    huge.resize(20000, 8);
    const auto h = ORV_Player_CreateVideoDisplay(&huge);
    ASSERT_NE(h, 0u);
    DrawProbe probe;
    ORV_Player_RigisterDrawFun(h, &DrawProbe::OnDraw, &probe);
    const auto log = CaptureLog([&] {
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Push(h, m_pool.Make(64, 48, 128, 128, 128)));
        // Two handed back: all three have been through the display.
        ASSERT_TRUE(WaitUntil([&] { return m_pool.Released() == 2; }, 3000));
    });
    EXPECT_EQ(CountLines(log, "[ALARM]创建离屏表面失败, 可能是本机硬件不支持DirectDraw\n"), 1u);
    EXPECT_EQ(probe.calls, 0);
    ORV_Player_DeleteVideoDisplay(h);
}

TEST_F(DisplayTest, RefreshAndShotLastNeedAKeptPicture) {
    const std::string path = std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_last.bmp");
    {
        // Without a release callback nothing is kept.
        ORV_Player_RigisterReleaseYUVFun(nullptr, nullptr);
        QWidget bare;
        bare.resize(320, 240);
        const auto h = ORV_Player_CreateVideoDisplay(&bare);
        ASSERT_NE(h, 0u);
        DrawProbe probe;
        ORV_Player_RigisterDrawFun(h, &DrawProbe::OnDraw, &probe);
        ORV_Decoder_YUVFrame_t picture = m_pool.Make(352, 288, 128, 128, 128);
        ORV_Decoder_YUVFrame_t copy = picture;
        ASSERT_TRUE(ORV_Player_VideoDisplay(h, &picture));
        ASSERT_TRUE(WaitUntil([&] { return probe.calls == 1; }, 3000));
        EXPECT_FALSE(ORV_Player_RefreshPlay(h));
        EXPECT_FALSE(ORV_Player_VideoShotLast(h, path.c_str()));
        ORV_Player_DeleteVideoDisplay(h);
        m_pool.FreeRefused(copy);  // nobody handed it back: it is still ours
        ORV_Player_RigisterReleaseYUVFun(&PicturePool::Release, &m_pool);
    }
    const auto h = ORV_Player_CreateVideoDisplay(m_widget.get());
    DrawProbe probe;
    ORV_Player_RigisterDrawFun(h, &DrawProbe::OnDraw, &probe);
    ASSERT_TRUE(Push(h, m_pool.Make(352, 288, 128, 128, 128)));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 1; }, 3000));
    EXPECT_TRUE(ORV_Player_RefreshPlay(h));
    EXPECT_EQ(probe.calls, 2);
    ASSERT_TRUE(ORV_Player_VideoShotLast(h, path.c_str()));
    EXPECT_EQ(std::filesystem::file_size(path), 54u + 352u * 288u * 3u);
    std::filesystem::remove(path);
    EXPECT_EQ(m_pool.Released(), 0u);  // the kept picture is still held
}

// The statistics text sits right-aligned at the top, in crInfoText (blue by
// default); a draw callback cannot delete its own display.
TEST_F(DisplayTest, StatisticsTextAndNoSelfDeleteFromTheDrawCallback) {
    ORV_Player_DebugConf_t conf{};
    ASSERT_TRUE(ORV_Player_GetDebugConf(0, &conf));
    conf.bShowInfo = 1;
    ASSERT_TRUE(ORV_Player_SetDebugConf(0, &conf));
    const auto h = ORV_Player_CreateVideoDisplay(m_widget.get());
    struct SelfDelete {
        ORV_Player_VideoHandle_t handle;
        std::atomic<int> calls{0};
        std::atomic<bool> deleted{false};
        static void OnDraw(HWND, HDC, void* user) {
            auto* self = static_cast<SelfDelete*>(user);
            self->deleted = self->deleted || ORV_Player_DeleteVideoDisplay(self->handle);
            ++self->calls;
        }
    } probe{h};
    ORV_Player_RigisterDrawFun(h, &SelfDelete::OnDraw, &probe);
    ASSERT_TRUE(Push(h, m_pool.Make(800, 450, 235, 128, 128)));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 1; }, 3000));
    EXPECT_FALSE(probe.deleted);
    EXPECT_EQ(ORV_Player_GetVideoDisplayCount(), 1u);

    const QImage shot = Grab();
    auto bluePixels = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const QRgb c = shot.pixel(x, y);
                n += qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100;
            }
        return n;
    };
    EXPECT_GT(bluePixels(560, 796, 2, 130), 50);
    EXPECT_EQ(bluePixels(0, 300, 0, 450), 0);
    EXPECT_EQ(bluePixels(300, 800, 200, 450), 0);
}

// Pictures due far in the future pile up; the queue holds 1024 and every
// accepted one comes back once when the display goes.
TEST_F(DisplayTest, QueueRefusesThe1025thAndReleasesAllOnDelete) {
    ORV_Player_DebugConf_t conf{};
    ASSERT_TRUE(ORV_Player_GetDebugConf(0, &conf));
    conf.dwDelayFrames = 2500;  // 100 s
    ASSERT_TRUE(ORV_Player_SetDebugConf(0, &conf));
    const auto h = ORV_Player_CreateVideoDisplay(m_widget.get());
    ASSERT_NE(h, 0u);
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(Push(h, m_pool.Make(16, 16, 100, 128, 128, 40'000ull * i))) << i;
    EXPECT_FALSE(Push(h, m_pool.Make(16, 16, 100, 128, 128, 40'000ull * 1024)));
    EXPECT_EQ(m_pool.Released(), 0u);
    ASSERT_TRUE(ORV_Player_DeleteVideoDisplay(h));
    EXPECT_EQ(m_pool.Released(), 1024u);
    EXPECT_EQ(m_pool.Outstanding(), 0u);
}

std::atomic<uint64_t> g_nowUs{0};
uint64_t FakeNowUs() { return g_nowUs.load(); }

// Time stamps are converted in the caller's record; a fourth picture pushed
// while three wait re-anchors the clock at "now" before its conversion.
TEST_F(DisplayTest, PileUpReanchorsTheClock) {
    g_nowUs = 9'000'000'000ull;
    CReferenceClock::SetNowSourceForTest(&FakeNowUs);
    ORV_Player_DebugConf_t conf{};
    ASSERT_TRUE(ORV_Player_GetDebugConf(0, &conf));
    conf.dwDelayFrames = 2500;  // 100 s: nothing leaves the queue meanwhile
    ASSERT_TRUE(ORV_Player_SetDebugConf(0, &conf));
    const auto h = ORV_Player_CreateVideoDisplay(m_widget.get());
    const uint64_t start = g_nowUs;
    std::vector<uint64_t> due;
    for (uint64_t i = 0; i < 4; ++i) {
        if (i == 3) g_nowUs += 5'000'000;
        ORV_Decoder_YUVFrame_t picture = m_pool.Make(16, 16, 100, 128, 128, 1'000'000'000ull + 40'000 * i);
        ASSERT_TRUE(ORV_Player_VideoDisplay(h, &picture));
        due.push_back(picture.i64TimeStamp);
    }
    EXPECT_EQ(due[0], start + 100'000'000);
    EXPECT_EQ(due[2], start + 100'000'000 + 80'000);
    EXPECT_EQ(due[3], start + 5'000'000 + 100'000'000);
    ORV_Player_DeleteVideoDisplay(h);
    CReferenceClock::SetNowSourceForTest(nullptr);
}

// A display marked live (bSync 2, which the network library sets for live
// view) re-anchors its clock at "now" when pictures keep coming later than
// the delay and a frame allow after a stall (the first such picture is shown
// as it comes), also after its owner set bSync 1 again; an unmarked display
// keeps the time line (playback pacing).
TEST_F(DisplayTest, LiveDisplayClockFollowsTheStreamAfterAStall) {
    g_nowUs = 9'000'000'000ull;
    CReferenceClock::SetNowSourceForTest(&FakeNowUs);
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "playback");
        const auto h = ORV_Player_CreateVideoDisplay(m_widget.get());
        ORV_Player_DebugConf_t conf{};
        ASSERT_TRUE(ORV_Player_GetDebugConf(h, &conf));
        conf.dwDelayFrames = 25;  // 1 s
        conf.bSync = live ? 2 : 1;
        ASSERT_TRUE(ORV_Player_SetDebugConf(h, &conf));
        conf.bSync = 1;
        ASSERT_TRUE(ORV_Player_SetDebugConf(h, &conf));
        const uint64_t start = g_nowUs;
        const uint64_t arrival[] = {0, 1'500'000, 1'540'000};
        std::vector<uint64_t> due;
        for (uint64_t i = 0; i < 3; ++i) {
            g_nowUs = start + arrival[i];
            ORV_Decoder_YUVFrame_t picture = m_pool.Make(16, 16, 100, 128, 128, 1'000'000'000ull + 40'000 * i);
            ASSERT_TRUE(ORV_Player_VideoDisplay(h, &picture));
            due.push_back(picture.i64TimeStamp);
        }
        EXPECT_EQ(due[0], start + 1'000'000);
        EXPECT_EQ(due[1], start + 40'000 + 1'000'000);
        EXPECT_EQ(due[2], (live ? start + 1'540'000 : start + 80'000) + 1'000'000);
        ORV_Player_DeleteVideoDisplay(h);
        g_nowUs = start;
    }
    CReferenceClock::SetNowSourceForTest(nullptr);
}

// The pictures that a live display's delay holds back are its buffer, not a
// pile-up: with a delay of 50 frames, 40 waiting pictures keep their time
// line (every other one comes 30 ms early, which a re-anchor at it would
// show). A display that is not live starts its clock again at three
// (PileUpReanchorsTheClock).
TEST_F(DisplayTest, LiveDisplayDelayIsNoPileUp) {
    g_nowUs = 9'000'000'000ull;
    CReferenceClock::SetNowSourceForTest(&FakeNowUs);
    const auto h = ORV_Player_CreateVideoDisplay(m_widget.get());
    ORV_Player_DebugConf_t conf{};
    ASSERT_TRUE(ORV_Player_GetDebugConf(h, &conf));
    conf.dwDelayFrames = 50;  // 2 s: nothing is due within the test
    conf.bSync = 2;
    ASSERT_TRUE(ORV_Player_SetDebugConf(h, &conf));
    const uint64_t start = g_nowUs;
    for (uint64_t i = 0; i < 40; ++i) {
        g_nowUs = start + 40'000 * i - (i % 2) * 30'000;
        ORV_Decoder_YUVFrame_t picture = m_pool.Make(16, 16, 100, 128, 128, 1'000'000'000ull + 40'000 * i);
        ASSERT_TRUE(ORV_Player_VideoDisplay(h, &picture));
        EXPECT_EQ(picture.i64TimeStamp, start + 40'000 * i + 2'000'000) << i;
    }
    ORV_Player_DeleteVideoDisplay(h);
    CReferenceClock::SetNowSourceForTest(nullptr);
}

// Pictures are composed into a few canvases in turn, while the GUI thread
// paints them: none is made per picture, and the window shows the last one.
TEST_F(DisplayTest, ComposingReusesItsCanvases) {
    const auto h = ORV_Player_CreateVideoDisplay(m_widget.get());
    auto display = CPlayerSdkManage::Instance()->FindDisplay(h);
    ASSERT_TRUE(display);
    ORV_Player_DebugConf_t conf{};
    ASSERT_TRUE(ORV_Player_GetDebugConf(h, &conf));
    conf.bSync = 0;
    ASSERT_TRUE(ORV_Player_SetDebugConf(h, &conf));
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(Push(h, m_pool.Make(704, 576, i % 2 == 0 ? 16 : 235, 128, 128)));
        if (i % 3 == 0) m_widget->repaint();  // the GUI thread paints while pictures are composed
        ASSERT_TRUE(WaitUntil([&] { return display->RenderedCount() == static_cast<uint32_t>(i + 1); }, 3000));
    }
    EXPECT_LE(display->CanvasesMade(), 3u);
    EXPECT_TRUE(IsWhite(Grab().pixel(400, 225)));
    ORV_Player_DeleteVideoDisplay(h);
}

TEST_F(DisplayTest, HiddenVideoIsTakenOffWithoutDrawing) {
    ORV_Player_DebugConf_t conf{};
    ASSERT_TRUE(ORV_Player_GetDebugConf(0, &conf));
    conf.bShowVideo = 0;
    conf.bSync = 0;
    ASSERT_TRUE(ORV_Player_SetDebugConf(0, &conf));
    const auto h = ORV_Player_CreateVideoDisplay(m_widget.get());
    DrawProbe probe;
    ORV_Player_RigisterDrawFun(h, &DrawProbe::OnDraw, &probe);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Push(h, m_pool.Make(32, 32, 100, 128, 128)));
    ASSERT_TRUE(WaitUntil([&] { return m_pool.Released() == 9; }, 3000));  // the last one is kept
    EXPECT_EQ(probe.calls, 0);
}

// Motion areas are framed on the letterboxed picture, in grid units; the
// cover frame runs round the picture.
TEST_F(DisplayTest, MotionAndCoverFramesFollowThePicture) {
    ORV_Player_DebugConf_t conf{};
    ASSERT_TRUE(ORV_Player_GetDebugConf(0, &conf));
    conf.bShowMotion = 1;
    conf.bShowCover = 1;
    ASSERT_TRUE(ORV_Player_SetDebugConf(0, &conf));
    const auto h = ORV_Player_CreateVideoDisplay(m_widget.get());
    DrawProbe probe;
    ORV_Player_RigisterDrawFun(h, &DrawProbe::OnDraw, &probe);
    ORV_Player_DConf_t motion{};
    motion.bEnable = 1;
    motion.wCols = 22;
    motion.wRows = 18;
    motion.stArea[1] = {0, 0, 11, 9};  // top-left quarter of the picture
    ASSERT_TRUE(ORV_Player_SetMotionDConf(h, &motion));
    ORV_Player_DConf_t cover{};
    cover.bEnable = 1;
    ASSERT_TRUE(ORV_Player_SetCoverDConf(h, &cover));

    ORV_Decoder_YUVFrame_t moving = m_pool.Make(704, 576, 235, 128, 128);
    moving.dwMotionMask = 1u << 1;
    ASSERT_TRUE(Push(h, moving));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 1; }, 3000));
    QImage shot = Grab();
    // Picture at x 125..674, y 0..449 (550 x 450): the area spans x 125..399, y 0..224.
    const QColor green(0, 255, 0);
    EXPECT_EQ(shot.pixelColor(125, 100), green);
    EXPECT_EQ(shot.pixelColor(399, 100), green);
    EXPECT_EQ(shot.pixelColor(250, 224), green);
    EXPECT_TRUE(IsWhite(shot.pixel(250, 100)));
    EXPECT_TRUE(IsWhite(shot.pixel(400, 100)));

    ORV_Decoder_YUVFrame_t covered = m_pool.Make(704, 576, 235, 128, 128);
    covered.dwCoverAlarm = 1;
    ASSERT_TRUE(Push(h, covered));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 2; }, 3000));
    shot = Grab();
    const QColor cyan(0, 255, 255);  // 0xFFFF00 as 0x00BBGGRR
    EXPECT_EQ(shot.pixelColor(125, 300), cyan);
    EXPECT_EQ(shot.pixelColor(674, 300), cyan);
    EXPECT_EQ(shot.pixelColor(400, 0), cyan);
    EXPECT_EQ(shot.pixelColor(400, 449), cyan);
    EXPECT_TRUE(IsWhite(shot.pixel(400, 300)));

    // A grid without rows frames nothing (and divides by nothing).
    motion.wRows = 0;
    ASSERT_TRUE(ORV_Player_SetMotionDConf(h, &motion));
    ORV_Decoder_YUVFrame_t again = m_pool.Make(704, 576, 235, 128, 128);
    again.dwMotionMask = 1u << 1;
    ASSERT_TRUE(Push(h, again));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 3; }, 3000));
    EXPECT_TRUE(IsWhite(Grab().pixel(125, 100)));
}

// Two threads feed and delete displays at once; every picture comes back
// exactly once, either refused at the door or through the release callback.
TEST_F(DisplayTest, PushesAndDeletesFromTwoThreadsReleaseEveryPictureOnce) {
    ORV_Player_DebugConf_t conf{};
    ASSERT_TRUE(ORV_Player_GetDebugConf(0, &conf));
    conf.bSync = 0;
    ASSERT_TRUE(ORV_Player_SetDebugConf(0, &conf));
    std::vector<std::unique_ptr<QWidget>> widgets;
    std::vector<ORV_Player_VideoHandle_t> handles;
    for (int i = 0; i < 6; ++i) {
        widgets.push_back(std::make_unique<QWidget>());
        widgets.back()->resize(160, 120);
        handles.push_back(ORV_Player_CreateVideoDisplay(widgets.back().get()));
        ASSERT_NE(handles.back(), 0u);
    }
    auto feed = [&](bool deleter) {
        for (int round = 0; round < 60; ++round) {
            for (size_t i = 0; i < handles.size(); ++i) Push(handles[i], m_pool.Make(32, 32, 90, 128, 128));
            if (deleter && round % 10 == 9) ORV_Player_DeleteVideoDisplay(handles[round / 10]);
            std::this_thread::sleep_for(1ms);
        }
    };
    std::thread a(feed, false);
    std::thread b(feed, true);
    // Keep the GUI thread serving the posted updates meanwhile.
    WaitUntil([] { return false; }, 300);
    a.join();
    b.join();
    for (auto h : handles) ORV_Player_DeleteVideoDisplay(h);
    PumpEvents(20);
    EXPECT_EQ(m_pool.Outstanding(), 0u);
    EXPECT_EQ(m_pool.BadReleases(), 0u);
}

// The GUI thread is stuck in something long; a worker deletes a display that
// has updates posted to it. The delete must finish on its own, and the GUI
// thread must cope when it comes back.
TEST_F(DisplayTest, DeleteFromAWorkerWhileTheGuiThreadIsBusy) {
    ORV_Player_DebugConf_t conf{};
    ASSERT_TRUE(ORV_Player_GetDebugConf(0, &conf));
    conf.bSync = 0;
    ASSERT_TRUE(ORV_Player_SetDebugConf(0, &conf));
    const auto h = ORV_Player_CreateVideoDisplay(m_widget.get());
    DrawProbe probe;
    ORV_Player_RigisterDrawFun(h, &DrawProbe::OnDraw, &probe);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(Push(h, m_pool.Make(352, 288, 200, 128, 128)));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 20; }, 5000, false));  // no event served
    auto deleted = std::async(std::launch::async, [h] { return ORV_Player_DeleteVideoDisplay(h); });
    ASSERT_EQ(deleted.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(deleted.get());
    PumpEvents(50);
    (void)Grab();
    EXPECT_EQ(ORV_Player_GetVideoDisplayCount(), 0u);
}

}  // namespace
