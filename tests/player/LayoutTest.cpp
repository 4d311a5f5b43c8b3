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
    QImage image = CPictureRenderer::MakeCanvas(100, 100);
    ASSERT_FALSE(image.isNull());
    image.fill(Qt::white);
    EXPECT_TRUE(renderer.Draw(picture, image));
    for (int xy : {0, 50, 99}) EXPECT_EQ(image.pixel(xy, xy), 0xFF000000u) << xy;
}

}  // namespace
