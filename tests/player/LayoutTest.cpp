#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <vector>

#include "CPictureRenderer.h"

namespace {

PictureRect R(int32_t l, int32_t t, int32_t r, int32_t b) { return {l, t, r, b}; }

struct LayoutCase {
    const char* name;
    PictureRect display;
    PictureRect window;
    int32_t w, h;
    bool keepAspect;
    PictureRect srcBlit, dest, border1, border2, picture;
    int32_t originX, originY;
};

// Letterboxing, stretching and zoom; the expected rectangles are worked out
// by hand from the window, the zoom margins and the picture size.
const LayoutCase kCases[] = {
    // 704x576 in 800x450: m = (800 - 450*704/576)/2 = (800 - 550)/2 = 125.
    {"d1_letterboxed", R(0, 0, 800, 450), R(0, 0, 800, 450), 704, 576, true,
     R(0, 0, 704, 576), R(125, 0, 675, 450), R(0, 0, 125, 450), R(675, 0, 800, 450), R(125, 0, 675, 450), 125, 0},
    {"d1_stretched", R(0, 0, 800, 450), R(0, 0, 800, 450), 704, 576, false,
     R(0, 0, 704, 576), R(0, 0, 800, 450), {}, {}, R(0, 0, 800, 450), 0, 0},
    // 1920x1080 in 400x400: r = (400 - 400*1080/1920)/2 = (400 - 225)/2 = 87.
    {"hd_bars_above_below", R(0, 0, 400, 400), R(0, 0, 400, 400), 1920, 1080, true,
     R(0, 0, 1920, 1080), R(0, 87, 400, 313), R(0, 0, 400, 87), R(0, 313, 400, 400), R(0, 87, 400, 313), 0, 87},
    // Zoomed 100 px on each side: D = (-100,-100,900,550), m = (1000 - 650*704/576)/2 = (1000-794)/2 = 103,
    // so the picture spans x 3..797 and covers the window's height; s = 576/650.
    {"d1_zoomed_letterboxed", R(-100, -100, 900, 550), R(0, 0, 800, 450), 704, 576, true,
     R(0, 88, 703, 487), R(3, 0, 797, 450), R(0, 0, 3, 450), R(797, 0, 800, 450), R(3, -100, 797, 550), 3, -100},
    // Zoomed without aspect: the window shows the middle of the picture.
    {"d1_zoomed_stretched", R(-100, -100, 900, 550), R(0, 0, 800, 450), 704, 576, false,
     R(70, 88, 633, 487), R(0, 0, 800, 450), {}, {}, R(-100, -100, 900, 550), -100, -100},
    // Zoomed so far that the picture's sides leave the window: no bars.
    // m = (1600 - 1250*704/576)/2 = 36, s = 576/1250.
    {"d1_zoomed_past_bars", R(-400, -400, 1200, 850), R(0, 0, 800, 450), 704, 576, true,
     R(167, 184, 536, 391), R(0, 0, 800, 450), {}, {}, R(-364, -400, 1164, 850), -364, -400},
};

TEST(PictureLayout, TableOfWindowsPicturesAndZooms) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto layout = CPictureRenderer::ComputeLayout(c.display, c.window, c.w, c.h, c.keepAspect);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->srcBlit, c.srcBlit);
        EXPECT_EQ(layout->dest, c.dest);
        EXPECT_EQ(layout->border1, c.border1);
        EXPECT_EQ(layout->border2, c.border2);
        EXPECT_EQ(layout->picture, c.picture);
        EXPECT_EQ(layout->originX, c.originX);
        EXPECT_EQ(layout->originY, c.originY);
        // Bars and picture together cover exactly the window's width/height.
        if (c.keepAspect) {
            const auto& L = *layout;
            const int32_t covered = L.dest.Width() * L.dest.Height() + L.border1.Width() * L.border1.Height() +
                                    L.border2.Width() * L.border2.Height();
            EXPECT_EQ(covered, c.window.Width() * c.window.Height());
        }
    }
}

TEST(PictureLayout, NothingToComputeWithoutAreaOrPicture) {
    const PictureRect win = R(0, 0, 800, 450);
    EXPECT_FALSE(CPictureRenderer::ComputeLayout(R(0, 0, 0, 450), R(0, 0, 0, 450), 704, 576, true));
    EXPECT_FALSE(CPictureRenderer::ComputeLayout(R(0, 0, 800, 0), R(0, 0, 800, 0), 704, 576, true));
    EXPECT_FALSE(CPictureRenderer::ComputeLayout(win, win, 0, 576, true));
    EXPECT_FALSE(CPictureRenderer::ComputeLayout(win, win, 704, 0, false));
}

TEST(PictureRenderer, ZeroSizedWindowKeepsTheLastRectangles) {
    CPictureRenderer renderer;
    renderer.SetSourceSize(704, 576);
    renderer.UpdateLayout(R(0, 0, 800, 450), R(0, 0, 800, 450));
    ASSERT_TRUE(renderer.HasLayout());
    const PictureLayout before = renderer.Layout();
    renderer.UpdateLayout(R(0, 0, 0, 0), R(0, 0, 0, 0));
    EXPECT_EQ(renderer.Layout().dest, before.dest);
    EXPECT_EQ(renderer.Layout().window, before.window);

    // A changed aspect mode recomputes with the same window.
    renderer.SetKeepAspect(false);
    renderer.UpdateLayout(R(0, 0, 800, 450), R(0, 0, 800, 450));
    EXPECT_EQ(renderer.Layout().dest, R(0, 0, 800, 450));
    EXPECT_TRUE(renderer.Layout().border1.IsNone());
}

// Zoomed and moved so far that the window sees only a bar: the window is
// drawn black, and that is a drawn picture, not a failure.
TEST(PictureRenderer, WindowOnABarIsDrawnBlack) {
    CPictureRenderer renderer;
    renderer.SetSourceSize(16, 16);
    // The square picture sits at x 450..550 of the zoomed display.
    renderer.UpdateLayout(R(0, 0, 1000, 100), R(0, 0, 100, 100));
    ASSERT_TRUE(renderer.HasLayout());
    ASSERT_TRUE(renderer.Layout().dest.IsNone());

    std::vector<uint8_t> luma(16 * 16, 235);
    std::vector<uint8_t> chroma(8 * 8, 128);
    ORV_Decoder_YUVFrame_t picture{};
    picture.iWidth = 16;
    picture.iHeight = 16;
    picture.iStrideY = 16;
    picture.iStrideU = 8;
    picture.iStrideV = 8;
    picture.pY = luma.data();
    picture.pU = chroma.data();
    picture.pV = chroma.data();
    PictureCanvas canvas = CPictureRenderer::MakeCanvas(100, 100);
    ASSERT_FALSE(canvas.IsNull());
    canvas.Image().fill(Qt::white);
    EXPECT_TRUE(renderer.Draw(picture, canvas));
    for (int xy : {0, 50, 99}) EXPECT_EQ(canvas.Image().pixel(xy, xy), 0xFF000000u) << xy;
}

// A uniform white picture with planes of its own.
struct WhitePicture {
    WhitePicture(int32_t w, int32_t h) : luma(static_cast<size_t>(w) * h, 235), chroma(static_cast<size_t>(w) * h / 4, 128) {
        record.iWidth = w;
        record.iHeight = h;
        record.iStrideY = w;
        record.iStrideU = w / 2;
        record.iStrideV = w / 2;
        record.pY = luma.data();
        record.pU = chroma.data();
        record.pV = chroma.data();
    }
    std::vector<uint8_t> luma;
    std::vector<uint8_t> chroma;
    ORV_Decoder_YUVFrame_t record{};
};

bool Black(QRgb c) { return c == 0xFF000000u; }

// Every pixel of the canvas outside the rectangle is black.
int NotBlackOutside(const QImage& image, const PictureRect& r) {
    int bad = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((x < r.left || x >= r.right || y < r.top || y >= r.bottom) && !Black(image.pixel(x, y))) ++bad;
    return bad;
}

// libswscale scales to an odd width on a path several times dearer: the
// scaled rectangle is narrowed to an even width at the same place, and the
// column it gives up is black like a bar.
TEST(PictureRenderer, OddDestinationsAreScaledToAnEvenWidth) {
    struct Case {
        const char* name;
        int32_t winW, winH;
        bool keepAspect;
        PictureRect dest;    // the layout's, as computed for the window
        PictureRect scaled;  // what the scaler fills
    } cases[] = {
        // The client's full-screen pane: 247*704/576 = 301 columns.
        {"letterboxed_301", 477, 247, true, R(88, 0, 389, 247), R(88, 0, 388, 247)},
        {"stretched_477", 477, 247, false, R(0, 0, 477, 247), R(0, 0, 476, 247)},
        {"even_stays", 480, 270, true, R(75, 0, 405, 270), R(75, 0, 405, 270)},
        {"bars_above_and_below_481", 481, 600, true, R(0, 103, 481, 497), R(0, 103, 480, 497)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPictureRenderer renderer;
        renderer.SetKeepAspect(c.keepAspect);
        renderer.SetSourceSize(704, 576);
        renderer.UpdateLayout(R(0, 0, c.winW, c.winH), R(0, 0, c.winW, c.winH));
        ASSERT_TRUE(renderer.HasLayout());
        EXPECT_EQ(renderer.Layout().dest, c.dest);
        EXPECT_EQ(renderer.ScaledRect(), c.scaled);

        WhitePicture picture(704, 576);
        PictureCanvas canvas = CPictureRenderer::MakeCanvas(c.winW, c.winH);
        canvas.Image().fill(Qt::red);
        ASSERT_TRUE(renderer.Draw(picture.record, canvas));
        const QImage& image = canvas.Image();
        EXPECT_EQ(NotBlackOutside(image, c.scaled), 0);
        for (int y : {c.scaled.top, c.scaled.bottom - 1})
            for (int x : {c.scaled.left, c.scaled.right - 1}) EXPECT_GT(qRed(image.pixel(x, y)), 240) << x << "," << y;
    }
}

// The bars are filled once per canvas and layout; what the scaler spills
// past its rows into them (it stores whole blocks of pixels) is made black
// again with every picture, and a new layout or a canvas painted over gets
// its bars anew.
TEST(PictureRenderer, BarsStayBlackWhenNotFilledForEveryPicture) {
    CPictureRenderer renderer;
    renderer.SetSourceSize(704, 576);
    WhitePicture picture(704, 576);
    // 300 scaled columns (not a multiple of 8 or 16) beside bars of 88 and
    // 89; then a window whose picture reaches its right edge, so that the
    // spill runs on into the next row, and a new layout on the same canvas.
    struct Step {
        int32_t winW, winH;
        bool paintOver;
    } steps[] = {{477, 247, false}, {477, 247, false}, {477, 247, true}, {477, 247, false}, {302, 600, false},
                 {302, 600, false}};
    PictureCanvas canvas;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.winW);
        renderer.UpdateLayout(R(0, 0, step.winW, step.winH), R(0, 0, step.winW, step.winH));
        if (canvas.Image().size() != QSize(step.winW, step.winH)) {
            canvas = CPictureRenderer::MakeCanvas(step.winW, step.winH);
            canvas.Image().fill(Qt::red);
        }
        ASSERT_TRUE(renderer.Draw(picture.record, canvas));
        EXPECT_EQ(NotBlackOutside(canvas.Image(), renderer.ScaledRect()), 0);
        if (step.paintOver) {
            canvas.Image().fill(Qt::green);
            canvas.BarsPaintedOver();
        }
    }
}

}  // namespace
