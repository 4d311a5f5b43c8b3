// The skinned slider (geometry, drag and its scroll signals, empty ranges)
// and the bitmap slider (keys, clamps, queued signals, disabled look).
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "controls/CBitmapSlider.h"
#include "CClientTest.h"
#include "skin/CDibBitmap.h"
#include "controls/CSkinSlider.h"
#include "controls/SkinSliderGeometry.h"
#include "UiProbe.h"

using namespace clientkit;
using SkinSliderGeometry::Range;

namespace {

using SliderTest = CClientTest;

// One-colour ARGB32 image used for channels and fills.
QImage Solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Four thumb frames: normal red, hover green, pressed blue, disabled grey.
QImage ThumbStrip(QSize frame) {
    // Frame i starts at x i * width; each frame is a solid colour, so a grabbed pixel tells which
    // frame is drawn.
    QImage strip(frame.width() * 4, frame.height(), QImage::Format_ARGB32);
    const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::gray};
    for (int i = 0; i < 4; ++i)
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) strip.setPixelColor(i * frame.width() + x, y, colours[i]);
    return strip;
}

TEST(SkinSliderGeometry, ThumbRectangles) {
    // Horizontal channel: a 10-wide thumb leaves 90 pixels of travel, so 50 in 0..100 puts the
    // left edge at 45. The 5 spare rows around a 9-high thumb in the 14-high channel put it at y
    // 3.
    const QRect horizontal(0, 0, 100, 14);
    // Vertical channel: 58 - 9 = 49 pixels of travel, counted up from the bottom. Position 0 gives
    // y 49, position 50 gives 24 (24.5 cut down), and 32768 of 0..65536 also gives 24.
    const QRect vertical(0, 0, 14, 58);
    const struct {
        const char* what;
        bool horizontal;
        int pos;
        Range range;
        QSize thumb;
        QPoint topLeft;
    } cases[] = {
        {"minimum", true, 0, {0, 100}, {10, 9}, {0, 3}},
        {"middle", true, 50, {0, 100}, {10, 9}, {45, 3}},
        {"maximum", true, 100, {0, 100}, {10, 9}, {90, 3}},
        {"200 in 0..100 at the end", true, 200, {0, 100}, {10, 9}, {90, 3}},
        {"below the range at the start", true, -50, {0, 100}, {10, 9}, {0, 3}},
        {"-1..-1: no travel", true, 5, {-1, -1}, {10, 9}, {0, 3}},
        {"0..0: no travel", true, 0, {0, 0}, {10, 9}, {0, 3}},
        {"reversed range: no travel", true, 50, {100, 0}, {10, 9}, {0, 3}},
        {"thumb as long as the channel", true, 50, {0, 100}, {100, 9}, {0, 3}},
        {"vertical minimum at the bottom", false, 0, {0, 100}, {14, 9}, {0, 49}},
        {"vertical middle", false, 50, {0, 100}, {14, 9}, {0, 24}},
        {"vertical maximum at the top", false, 100, {0, 100}, {14, 9}, {0, 0}},
        {"vertical -1..-1", false, 0, {-1, -1}, {14, 9}, {0, 49}},
        {"vertical mixer range", false, 32768, {0, 65536}, {14, 9}, {0, 24}},
    };
    // Positions outside the range clamp to its ends. Ranges of one value, empty ranges, reversed
    // ranges and a thumb as long as the channel have no travel, so the thumb sits at the minimum
    // end.
    for (const auto& c : cases) {
        QRect channel = c.horizontal ? horizontal : vertical;
        // Only the top left moves; the thumb keeps its own size in every case.
        QRect thumb = SkinSliderGeometry::ThumbRect(channel, c.thumb, c.pos, c.range, c.horizontal);
        EXPECT_EQ(thumb.topLeft(), c.topLeft) << c.what;
        EXPECT_EQ(thumb.size(), c.thumb) << c.what;
    }
}

// PointToPos measures from the thumb centre: horizontally pos = (x - 5) * 100 / 90. So x 5 gives
// 0, x 50 gives 50 and x 95 gives 100, and x 50 over -100..100 gives 0.
TEST(SkinSliderGeometry, PointsToPositions) {
    const QRect horizontal(0, 0, 100, 14);
    const QRect vertical(0, 0, 14, 58);
    const struct {
        const char* what;
        bool horizontal;
        QPoint pt;
        Range range;
        int pos;
    } cases[] = {
        {"thumb centre at the start", true, {5, 7}, {0, 100}, 0},
        {"middle", true, {50, 7}, {0, 100}, 50},
        {"end", true, {95, 7}, {0, 100}, 100},
        {"past the end: clamped", true, {140, 7}, {0, 100}, 100},
        {"before the start: clamped", true, {-20, 7}, {0, 100}, 0},
        {"offset range", true, {50, 7}, {-100, 100}, 0},
        {"-1..-1: the minimum", true, {80, 7}, {-1, -1}, -1},
        {"vertical bottom is the minimum", false, {7, 54}, {0, 100}, 0},
        {"vertical top is the maximum", false, {7, 5}, {0, 100}, 100},
        {"vertical below the channel", false, {7, 70}, {0, 100}, 0},
    };
    for (const auto& c : cases) {
        QRect channel = c.horizontal ? horizontal : vertical;
        // Vertically the centre sits 4.5 pixels from each end, so y 54 maps to 0 and y 5 to 100.
        // Points outside the channel clamp.
        QSize thumb = c.horizontal ? QSize(10, 9) : QSize(14, 9);
        EXPECT_EQ(SkinSliderGeometry::PointToPos(channel, thumb, c.pt, c.range, c.horizontal), c.pos) << c.what;
    }
}

// Fixture: a 100 x 14 slider with a black channel, a white fill and a 10 x 9 thumb strip over
// 0..100. It records each Scroll (code, pos) in order.
class SkinSliderFixture : public CClientTest {
protected:
    void SetUp() override {
        CClientTest::SetUp();
        m_channel = Solid(QSize(100, 14), Qt::black);
        m_fill = Solid(QSize(100, 14), Qt::white);
        m_thumb = ThumbStrip(QSize(10, 9));
        m_slider = new CSkinSlider(&m_parent);
        // SetImages sizes the slider to the channel image, 100 x 14.
        m_slider->SetImages(&m_channel, &m_fill, &m_thumb);
        m_slider->SetRange(0, 100, TRUE);
        m_parent.show();
        QObject::connect(m_slider, &CSkinSlider::Scroll, [this](int code, int pos) { m_scrolls.push_back({code, pos}); });
    }
    // Grabs the slider and reads the pixel at the current thumb's centre, which tells which of the
    // four frames is drawn.
    QColor ThumbColour() {
        QRect thumb;
        m_slider->GetThumbRect(&thumb);
        return Grab(m_slider).pixelColor(thumb.center());
    }

    QImage m_channel, m_fill, m_thumb;
    QWidget m_parent;
    CSkinSlider* m_slider = nullptr;
    std::vector<std::pair<int, int>> m_scrolls;
};

TEST_F(SkinSliderFixture, ChannelPressSignalsOnlyOnMoveOrRelease) {
    EXPECT_EQ(m_slider->size(), QSize(100, 14));
    // A channel press at x 70 moves the thumb to (70 - 5) * 100 / 90 = 72 at once, but sends no
    // Scroll yet.
    QTest::mousePress(m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(70, 7));
    EXPECT_EQ(m_slider->GetPos(), 72) << "the thumb jumps under the point";
    EXPECT_TRUE(m_scrolls.empty());
    EXPECT_EQ(ThumbColour(), QColor(Qt::blue)) << "dragging";
    // The move to x 80 gives (80 - 5) * 100 / 90 = 83, which is reported as SB_THUMBTRACK.
    QTest::mouseMove(m_slider, QPoint(80, 7));
    ASSERT_EQ(m_scrolls.size(), 1u);
    EXPECT_EQ(m_scrolls[0], std::make_pair(int(SB_THUMBTRACK), 83));
    // The release far outside does not move the thumb to 100. Two more Scrolls follow, and the
    // state returns to 0 because the pointer is off the thumb.
    QTest::mouseRelease(m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(200, 7));
    ASSERT_EQ(m_scrolls.size(), 3u);
    EXPECT_EQ(m_scrolls[1], std::make_pair(int(SB_THUMBPOSITION), 83)) << "the release reports where the drag left it";
    EXPECT_EQ(m_scrolls[2], std::make_pair(int(SB_ENDSCROLL), 0));
    EXPECT_EQ(m_slider->GetState(), 0);

    // A press and release without a move: the position, then the end.
    m_scrolls.clear();
    // (50 - 5) * 100 / 90 = 50, and the thumb then lies under the pointer.
    QTest::mousePress(m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(50, 7));
    QTest::mouseRelease(m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(50, 7));
    ASSERT_EQ(m_scrolls.size(), 2u);
    EXPECT_EQ(m_scrolls[0], std::make_pair(int(SB_THUMBPOSITION), 50));
    EXPECT_EQ(m_slider->GetState(), 2) << "released on the thumb: hover";
}

TEST_F(SkinSliderFixture, StatesAndThumbFrames) {
    // At 0 the thumb spans x 0 to 9, so (5, 7) is on it and (60, 7) is not.
    m_slider->SetPos(0);
    EXPECT_EQ(ThumbColour(), QColor(Qt::red));
    QTest::mouseMove(m_slider, QPoint(5, 7));
    EXPECT_EQ(m_slider->GetState(), 2);
    EXPECT_EQ(ThumbColour(), QColor(Qt::green));
    QTest::mouseMove(m_slider, QPoint(60, 7));
    EXPECT_EQ(m_slider->GetState(), 0);
    // Disabling gives state 3 and the grey frame; enabling again with the pointer off the thumb
    // gives 0.
    m_slider->setEnabled(false);
    EXPECT_EQ(m_slider->GetState(), 3);
    EXPECT_EQ(ThumbColour(), QColor(Qt::gray));
    m_slider->setEnabled(true);
    EXPECT_EQ(m_slider->GetState(), 0);
    // The fill covers the channel from the minimum end to just inside the
    // thumb.
    m_slider->SetPos(50);
    // At 50 the thumb spans x 45 to 54, so white runs over x 0 to 44 and black is checked from x
    // 56 on.
    QImage shot = Grab(m_slider);
    EXPECT_TRUE(RegionIs(shot, QRect(0, 0, 45, 14), Qt::white));
    EXPECT_TRUE(RegionIs(shot, QRect(56, 0, 44, 14), Qt::black));
}

TEST_F(SkinSliderFixture, PositionsBeyondTheRangeAndEmptyRanges) {
    // GetPos keeps 200 while the thumb is drawn at the clamped end, x 90.
    m_slider->SetPos(200);
    EXPECT_EQ(m_slider->GetPos(), 200) << "SetPos does not clamp";
    QRect thumb;
    m_slider->GetThumbRect(&thumb);
    EXPECT_EQ(thumb.x(), 90);
    // Neither range has any travel. The slider draws disabled, sends no Scroll for a press, move
    // and release, and keeps pos -1.
    for (auto range : {std::make_pair(-1, -1), std::make_pair(0, 0)}) {
        SCOPED_TRACE(range.first);
        m_scrolls.clear();
        m_slider->SetRange(range.first, range.second, TRUE);
        m_slider->SetPos(-1);
        EXPECT_EQ(m_slider->GetState(), 3) << "nothing to move: drawn disabled";
        EXPECT_EQ(ThumbColour(), QColor(Qt::gray));
        QTest::mousePress(m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(70, 7));
        QTest::mouseMove(m_slider, QPoint(80, 7));
        QTest::mouseRelease(m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(80, 7));
        EXPECT_TRUE(m_scrolls.empty());
        EXPECT_EQ(m_slider->GetPos(), -1);
    }
}

TEST_F(SliderTest, VerticalSliderHasItsMinimumAtTheBottom) {
    QImage channel = Solid(QSize(14, 58), Qt::black);
    QImage fill = Solid(QSize(14, 58), Qt::white);
    QImage thumb = ThumbStrip(QSize(14, 9));
    QWidget parent;
    auto* slider = new CSkinSlider(&parent);
    // The orientation is switched on the member directly, before the images and the range are set.
    slider->m_bHorizontal = FALSE;
    slider->SetImages(&channel, &fill, &thumb);
    slider->SetRange(0, 100, FALSE);
    parent.show();
    std::vector<std::pair<int, int>> scrolls;
    QObject::connect(slider, &CSkinSlider::Scroll, [&](int code, int pos) { scrolls.push_back({code, pos}); });
    // The drag ends at y 57, below the lowest thumb centre at 53.5, so it clamps to 0, and the
    // first Scroll is SB_THUMBTRACK with 0.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(7, 20));
    QTest::mouseMove(slider, QPoint(7, 57));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(7, 57));
    ASSERT_FALSE(scrolls.empty());
    EXPECT_EQ(scrolls.front(), std::make_pair(int(SB_THUMBTRACK), 0));
    EXPECT_EQ(slider->GetPos(), 0);
    QRect rc;
    slider->GetThumbRect(&rc);
    // At 0 the thumb's bottom row is the channel's last row, 57.
    EXPECT_EQ(rc.bottom(), 57);
    slider->SetPos(100);
    // At 100 the thumb spans y 0 to 8; the pointer at y 30 is off it, so the normal red frame is
    // drawn.
    QTest::mouseMove(slider, QPoint(7, 30));  // off the thumb: normal look
    QImage shot = Grab(slider);
    EXPECT_TRUE(RegionIs(shot, QRect(0, 0, 14, 9), Qt::red));
    EXPECT_TRUE(RegionIs(shot, QRect(0, 12, 14, 40), Qt::white)) << "filled from the bottom up to the thumb";
}

// ---- bitmap slider

class BitmapSliderFixture : public CClientTest {
protected:
    // Fixture: a 200 x 30 bitmap slider over 0..100, recording each Tracking and PosChanged value.
    void SetUp() override {
        CClientTest::SetUp();
        m_slider = new CBitmapSlider(&m_parent);
        m_slider->resize(200, 30);
        // After SetBitmaps the width stays 200 and the height becomes the thumb's 9.
        m_slider->SetBitmaps(143, 138, 139, 140, 141, 142);
        m_slider->SetRange(0, 100, FALSE);
        m_parent.resize(240, 40);
        m_parent.show();
        QObject::connect(m_slider, &CBitmapSlider::Tracking, [this](int pos) { m_tracking.push_back(pos); });
        QObject::connect(m_slider, &CBitmapSlider::PosChanged, [this](int pos) { m_changed.push_back(pos); });
    }
    // Loads a resource bitmap through CDibBitmap so grabs can be compared with it.
    static QImage Bitmap(UINT id) {
        CDibBitmap bmp;
        bmp.LoadBitmap(id);
        return bmp.Image();
    }
    // What the slider shows at x, as large as the thumb.
    QImage At(int x) { return Grab(m_slider).copy(x, 0, 16, 9).convertToFormat(QImage::Format_RGB32); }

    QWidget m_parent;
    CBitmapSlider* m_slider = nullptr;
    std::vector<int> m_tracking;
    std::vector<int> m_changed;
};

TEST_F(BitmapSliderFixture, ClampsAndSizes) {
    EXPECT_EQ(m_slider->size(), QSize(200, 9)) << "width kept, the thumb's height";
    // SetPos clamps into 0..100 and sends neither signal, even after queued events are delivered.
    m_slider->SetPos(150);
    EXPECT_EQ(m_slider->GetPos(), 100);
    m_slider->SetPos(-5);
    EXPECT_EQ(m_slider->GetPos(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_changed.empty() && m_tracking.empty()) << "SetPos signals nothing";
    // A 200-wide slider with a 16-wide thumb has 184 pixels of travel, so 50 of 100 puts the left
    // edge at 92. A maximum of 0, or a slider narrower than the thumb, puts it at 0.
    EXPECT_EQ(CBitmapSlider::ThumbLeft(200, 16, 50, 100), 92);
    EXPECT_EQ(CBitmapSlider::ThumbLeft(200, 16, 50, 0), 0) << "maximum 0";
    EXPECT_EQ(CBitmapSlider::ThumbLeft(10, 16, 50, 100), 0) << "narrower than the thumb";
    // PointToPos gives 0 when the maximum is 0 and when the slider is no wider than the thumb.
    EXPECT_EQ(CBitmapSlider::PointToPos(200, 16, 150, 0), 0);
    EXPECT_EQ(CBitmapSlider::PointToPos(16, 16, 150, 100), 0);
    // Over 0..0 the thumb is drawn at x 0 whatever position is set.
    m_slider->SetRange(0, 0, TRUE);
    m_slider->SetPos(7);
    EXPECT_EQ(At(0), Bitmap(141)) << "maximum 0 draws the thumb at the left";
}

TEST_F(BitmapSliderFixture, KeysMoveClampAndSignalAfterTheHandler) {
    m_slider->setFocus();
    m_slider->SetPos(50);
    // Page keys step by 20 and arrow keys by 1, with Left and Up lowering and Right and Down
    // raising. Home and End jump to the ends, and every step clamps into 0..100.
    const struct {
        Qt::Key key;
        int pos;
    } keys[] = {{Qt::Key_PageDown, 70}, {Qt::Key_PageDown, 90}, {Qt::Key_PageDown, 100}, {Qt::Key_Left, 99},
                {Qt::Key_Up, 98},       {Qt::Key_Right, 99},    {Qt::Key_Down, 100},     {Qt::Key_Home, 0},
                {Qt::Key_PageUp, 0},    {Qt::Key_End, 100}};
    for (const auto& k : keys) {
        size_t before = m_changed.size();
        // The position changes inside the key handler, but PosChanged is queued and arrives only
        // when events are processed.
        QTest::keyClick(m_slider, k.key);
        EXPECT_EQ(m_slider->GetPos(), k.pos) << k.key;
        EXPECT_EQ(m_changed.size(), before) << "posted, not yet delivered";
        QCoreApplication::processEvents();
        ASSERT_EQ(m_changed.size(), before + 1) << k.key;
        EXPECT_EQ(m_changed.back(), k.pos);
    }
    // A key the slider does not handle changes nothing and queues nothing.
    QTest::keyClick(m_slider, Qt::Key_A);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_changed.size(), std::size(keys)) << "other keys send nothing";
}

TEST_F(BitmapSliderFixture, DragFollowsTheThumbCentre) {
    // Positions follow the thumb centre, 8 pixels in, so x 0 clamps to 0; the Tracking signal is
    // queued.
    QTest::mousePress(m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(0, 4));
    EXPECT_EQ(m_slider->GetPos(), 0);
    EXPECT_TRUE(m_tracking.empty()) << "posted";
    QCoreApplication::processEvents();
    EXPECT_EQ(m_tracking, std::vector<int>{0});
    // (100 - 8) * 100 / 184 = 50, and x 199 gives more than 100, which clamps to 100.
    QTest::mouseMove(m_slider, QPoint(100, 4));
    EXPECT_EQ(m_slider->GetPos(), 50);
    QTest::mouseMove(m_slider, QPoint(199, 4));
    EXPECT_EQ(m_slider->GetPos(), 100) << "the very right is the maximum";
    // Tracking came once for the press and once per move; the release adds one PosChanged with
    // 100, and the thumb sits at 200 - 16 = 184.
    QTest::mouseRelease(m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(199, 4));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_tracking, (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(m_changed, std::vector<int>{100});
    EXPECT_EQ(At(184), Bitmap(141));
}

TEST_F(BitmapSliderFixture, DisabledIgnoresInputAndShowsTheDisabledThumbAtTheLeft) {
    m_slider->SetPos(60);
    // Once disabled, mouse and keys change nothing, and the thumb is drawn at x 0 with the
    // disabled bitmap even though the position is 60.
    m_slider->setEnabled(false);
    QTest::mousePress(m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(20, 4));
    QTest::mouseRelease(m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(20, 4));
    QTest::keyClick(m_slider, Qt::Key_Home);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_slider->GetPos(), 60);
    EXPECT_TRUE(m_changed.empty() && m_tracking.empty());
    EXPECT_EQ(At(0), Bitmap(142));
}

}  // namespace
