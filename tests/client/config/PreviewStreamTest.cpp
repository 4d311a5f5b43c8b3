// The preview over the simulator's live streams (decoder and player
// libraries running): the channel's sub-stream colour under the overlays,
// black again once the page is hidden, and no stream left behind after
// many show and hide cycles with channel changes and after closing.
#include <QTest>

#include "ConfigTest.h"
#include "arming/CVideoInPage.h"
#include "encoding/COsdPage.h"
#include "preview/CVideoPreviewCtrl.h"

using namespace clientkit;
using namespace configtest;

namespace {

// The grey that privacy masks are painted in over the picture.
const QColor kMask(0x32, 0x32, 0x32);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
// The decoded picture comes back within a few steps of the colour encoded.
constexpr int kTolerance = 24;

// Unpacks the simulator's default sub-stream colour for a channel from a 0xRRGGBB word: for
// example, 0x336699 gives red 0x33, green 0x66 and blue 0x99.
QColor SubColour(uint8_t channel) {
    const uint32_t rgb = devsim::CDeviceSimulator::DefaultChannelVideo(channel).sub.dwRgb;
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Reads the SDK's status and returns its count of open real-play streams; if the status call
// fails, the test fails and the zeroed struct yields 0.
uint32_t LiveStreams() {
    ORV_Net_SDKStatus_t status{};
    EXPECT_TRUE(ORV_Net_SDKStatusGet(&status));
    return status.dwRealPlays;
}

// Waits, with a limit of 15000, until the control has a picture and the SDK also reports video on
// its play handle.
bool ShowsPicture(CVideoPreviewCtrl* preview) {
    return WaitFor([preview] { return preview->HasPicture() && ORV_Net_RealPlayIsHaveVideo(preview->PlayHandle()); },
                   15000);
}

// Scans the box, right and bottom edges included, for an exact colour match; used for text, where
// the glyphs cover only part of the box.
bool AnyPixel(const QImage& image, const QRect& box, const QColor& colour) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

class PreviewStreamTest : public ConfigTest {
protected:
    // m_bMedia is set in the constructor, so it is already on when the fixture's setup runs.
    PreviewStreamTest() { m_bMedia = true; }
};

TEST_F(PreviewStreamTest, TheChannelsPictureLiesUnderTheOverlaysAndHiddenItIsBlackAgain) {
    Login();
    // A 69-byte privacy block: byte 0 is set to 1, and the first area's four 32-bit values, from
    // offset 5, are the rectangle checked as the mask below.
    std::vector<uint8_t> privacy(69, 0);
    privacy[0] = 1;
    const int32_t mask[4] = {200, 100, 64, 48};
    for (size_t i = 0; i < 4; ++i) PutU32(privacy, 5 + 4 * i, static_cast<uint32_t>(mask[i]));
    Sim().SetConfigBlock(0x0213, 1, privacy);
    // The OSD block gets byte 1 set to 1, the values 10 and 150 at offsets 2 and 6, and bytes 10
    // and 51 cleared.
    auto osd = Fixture(98, 31);
    osd[1] = 1;
    PutU32(osd, 2, 10);
    PutU32(osd, 6, 150);
    osd[10] = 0;
    osd[51] = 0;
    Sim().SetConfigBlock(0x020F, 1, osd);
    ASSERT_TRUE(Sim().SetNameBytes(devsim::SimNameKind::Channel, 1, "CAM 02"));
    OpenDialog();
    auto* page = static_cast<COsdPage*>(ShowPage(COsdPage::IDD));
    PickItem(page, 471, QStringLiteral("通道02"));
    CVideoPreviewCtrl* preview = page->Preview();
    ASSERT_TRUE(ShowsPicture(preview));
    const QImage image = Grab(preview);
    // A region away from the mask and the text shows channel 1's sub-stream colour, which is the
    // channel picked above.
    EXPECT_TRUE(RegionIs(image, {20, 20, 120, 60}, SubColour(1), kTolerance)) << "away from the overlays";
    EXPECT_TRUE(RegionIs(image, {200, 100, 64, 48}, kMask)) << "the mask on top";
    EXPECT_TRUE(AnyPixel(image, preview->OsdTextBox(0), kWhite)) << "the channel name on top";
    EXPECT_EQ(LiveStreams(), 1u);

    // Showing another page hides the OSD page: its play handle is cleared, the field is black
    // again, and the SDK holds no stream.
    ShowPage(547);
    EXPECT_EQ(preview->PlayHandle(), 0u);
    EXPECT_TRUE(RegionIs(Grab(preview), {20, 20, 120, 60}, kBlack));
    EXPECT_EQ(LiveStreams(), 0u);
}

TEST_F(PreviewStreamTest, MotionFramesStayOverThePicture) {
    Login();
    auto motion = Fixture(1012, 32);
    motion[0] = 1;
    // Clears the 512 bytes from offset 5, then writes only the first area, 40,40 and 48 by 32.
    std::fill(motion.begin() + 5, motion.begin() + 517, 0);
    const int32_t area[4] = {40, 40, 48, 32};
    for (size_t i = 0; i < 4; ++i) PutU32(motion, 5 + 4 * i, static_cast<uint32_t>(area[i]));
    Sim().SetConfigBlock(0x0A13, 0, motion);
    OpenDialog();
    auto* page = static_cast<CVideoInPage*>(ShowPage(CVideoInPage::IDD));
    ASSERT_TRUE(ShowsPicture(page->Preview()));
    const QImage image = Grab(page->Preview());
    // The top edge and the right edge of the frame (x 87 = 40 + 48 - 1) are white.
    EXPECT_TRUE(RegionIs(image, {40, 40, 48, 1}, kWhite));
    EXPECT_TRUE(RegionIs(image, {87, 40, 1, 32}, kWhite));
    // Inset by 4 pixels, the inside of the frame shows the picture, not white.
    EXPECT_TRUE(RegionIs(image, {44, 44, 40, 24}, SubColour(0), kTolerance)) << "inside the frame";
    EXPECT_TRUE(RegionIs(image, {200, 100, 100, 60}, SubColour(0), kTolerance));
}

TEST_F(PreviewStreamTest, HundredShowAndHideCyclesWithChannelChangesLeaveNoStream) {
    Login();
    OpenDialog();
    // Even cycles show the OSD page and odd ones the video-in page; the channel changes every two
    // cycles (cycle % 4 < 2 picks the first item).
    for (int cycle = 0; cycle < 100; ++cycle) {
        SCOPED_TRACE(cycle);
        const UINT idd = cycle % 2 == 0 ? COsdPage::IDD : CVideoInPage::IDD;
        CRemoteConfigPage* page = ShowPage(idd);
        // Both pages hold their preview under control id 559.
        auto* preview = PageCtrl<CVideoPreviewCtrl>(page, 559);
        ASSERT_NE(preview, nullptr);
        EXPECT_NE(preview->PlayHandle(), 0u);
        PickItem(page, 471, cycle % 4 < 2 ? QStringLiteral("通道02") : QStringLiteral("通道03"));
        // Pictures arrive meanwhile now and then; some callbacks are still
        // queued when the page goes.
        QTest::qWait(cycle % 10 == 0 ? 300 : 5);
        ShowPage(547);
        // ASSERT stops at the first cycle that leaves a stream open.
        ASSERT_EQ(LiveStreams(), 0u);
        EXPECT_EQ(preview->PlayHandle(), 0u);
    }
    // Closing the dialog after the last hide must not leave a stream either.
    CloseDialog();
    EXPECT_EQ(LiveStreams(), 0u);
}

}  // namespace
