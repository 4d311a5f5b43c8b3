// The moving test picture as drawn, before the encoder: what moves, what
// stays the channel's colour for everyone who probes it, and the loop's seam.
#include <gtest/gtest.h>

#include <vector>

#include "CSimTestPicture.h"

using namespace devsim;

namespace {

// One picture in memory, planes packed.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> y, cb, cr;

    Picture(int width, int height)
        : w(width), h(height), y(static_cast<size_t>(width * height)), cb(static_cast<size_t>(width * height / 4)),
          cr(cb.size()) {}
    CSimTestPicture::Planes Planes() {
        CSimTestPicture::Planes p;
        p.data[0] = y.data();
        p.data[1] = cb.data();
        p.data[2] = cr.data();
        p.linesize[0] = w;
        p.linesize[1] = p.linesize[2] = w / 2;
        return p;
    }
    bool operator==(const Picture&) const = default;
};

Picture Draw(const CSimTestPicture& drawing, const SimPicture& picture, int index) {
    Picture out(picture.wWidth, picture.wHeight);
    drawing.Draw(index, out.Planes());
    return out;
}

bool Inside(const CSimTestPicture::Rect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Whether the rectangle (in fractions of the picture) overlaps r.
bool Overlaps(const CSimTestPicture::Rect& r, const SimPicture& p, double x0, double y0, double x1, double y1) {
    return r.x < x1 * p.wWidth && r.x + r.w > x0 * p.wWidth && r.y < y1 * p.wHeight && r.y + r.h > y0 * p.wHeight;
}

// Whether a luma rectangle differs between two pictures.
bool Differs(const Picture& a, const Picture& b, const CSimTestPicture::Rect& r) {
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            if (a.y[static_cast<size_t>(y * a.w + x)] != b.y[static_cast<size_t>(y * b.w + x)]) return true;
    return false;
}

struct Size {
    uint16_t w, h;
};
constexpr Size kSizes[] = {{176, 144}, {352, 288}, {704, 576}, {1920, 1080}};

// Every part moves from each picture to the next, and the picture after the
// loop's last is its first again (the loop replays without a jump).
TEST(SimTestPicture, EveryPartMovesEachPictureAndTheLoopCloses) {
    for (const Size& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        SimPicture p;
        p.wWidth = size.w;
        p.wHeight = size.h;
        p.wLabel = 7;
        const int frames = 2 * p.byFrameRate;
        const CSimTestPicture drawing(p, frames);
        Picture previous = Draw(drawing, p, 0);
        for (int i = 1; i <= frames; ++i) {
            const Picture now = Draw(drawing, p, i % frames);
            EXPECT_TRUE(Differs(previous, now, drawing.TextArea())) << "text at " << i;
            EXPECT_TRUE(Differs(previous, now, drawing.Chequerboard())) << "chequerboard at " << i;
            EXPECT_TRUE(Differs(previous, now, drawing.Ramps())) << "ramps at " << i;
            previous = now;
        }
        EXPECT_TRUE(Draw(drawing, p, frames) == Draw(drawing, p, 0));
    }
}

// Outside the moving parts and the square every pixel is the channel's
// colour exactly, in every picture of the loop; the moving parts keep away
// from where the client and its tests probe a picture: the centre and the
// middle rows, the lower half and the upper left below the text line (a
// preview shows them stretched to 16:9).
TEST(SimTestPicture, TheChannelsColourStaysWhereThePictureIsProbed) {
    for (const Size& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        SimPicture p;
        p.wWidth = size.w;
        p.wHeight = size.h;
        p.dwRgb = 0x6A8039;
        p.squareRgb = 0x1E1E8C;
        p.wLabel = 12;
        const CSimTestPicture drawing(p, 50);
        uint8_t y = 0, cb = 0, cr = 0;
        CSimTestPicture::RgbToYuv(p.dwRgb, &y, &cb, &cr);
        const int sw = p.wWidth / 4 / 8 * 8, sh = p.wHeight / 4 / 8 * 8;
        const CSimTestPicture::Rect square{(p.wWidth - sw) / 2 / 8 * 8, (p.wHeight - sh) / 2 / 8 * 8, sw, sh};
        const CSimTestPicture::Rect moving[] = {drawing.TextArea(), drawing.Chequerboard(), drawing.Ramps()};
        for (const auto& r : moving) {
            EXPECT_GT(r.w, 0);
            EXPECT_GT(r.h, 0);
            EXPECT_FALSE(Overlaps(r, p, 0.0, 0.40, 1.0, 1.0)) << "middle rows and lower half";
            EXPECT_FALSE(Overlaps(r, p, 0.04, 0.11, 0.44, 0.40)) << "upper left";
            EXPECT_FALSE(Overlaps(r, p, square.x / double(p.wWidth), square.y / double(p.wHeight),
                                  (square.x + square.w) / double(p.wWidth), (square.y + square.h) / double(p.wHeight)))
                << "square";
        }
        for (int i = 0; i < 50; i += 7) {
            const Picture pic = Draw(drawing, p, i);
            int wrong = 0;
            for (int py = 0; py < p.wHeight; ++py)
                for (int px = 0; px < p.wWidth; ++px) {
                    bool covered = Inside(square, px, py);
                    for (const auto& r : moving) covered = covered || Inside(r, px, py);
                    if (covered) continue;
                    const size_t c = static_cast<size_t>(py / 2 * (p.wWidth / 2) + px / 2);
                    if (pic.y[static_cast<size_t>(py * p.wWidth + px)] != y || pic.cb[c] != cb || pic.cr[c] != cr)
                        ++wrong;
                }
            EXPECT_EQ(wrong, 0) << "picture " << i;
        }
    }
}

// The label is drawn: two channels' pictures differ in the text line alone.
TEST(SimTestPicture, TheChannelNumberIsDrawnInTheTextLine) {
    SimPicture one;
    one.wLabel = 1;
    SimPicture twelve = one;
    twelve.wLabel = 12;
    const CSimTestPicture a(one, 50), b(twelve, 50);
    const Picture pa = Draw(a, one, 9), pb = Draw(b, twelve, 9);
    EXPECT_TRUE(Differs(pa, pb, a.TextArea()));
    Picture outside = pb;
    const auto text = a.TextArea();
    for (int y = text.y; y < text.y + text.h; ++y)
        for (int x = text.x; x < text.x + text.w; ++x) outside.y[static_cast<size_t>(y * outside.w + x)] = pa.y[static_cast<size_t>(y * pa.w + x)];
    EXPECT_TRUE(outside.y == pa.y) << "nothing but the text line differs";
}

}  // namespace
