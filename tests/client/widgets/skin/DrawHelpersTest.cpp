// Drawing helpers: the HLS colour adjustment, the off-screen painters, the
// resource bitmap and the dark tree.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTreeWidgetItem>

#include "skin/CBufferDC.h"
#include "CClientTest.h"
#include "skin/CDibBitmap.h"
#include "skin/CMemoryDC.h"
#include "skin/CPenSelector.h"
#include "controls/CSkinTreeCtrl.h"
#include "skin/ColorHLS.h"
#include "ColorRef.h"
#include "UiProbe.h"

using namespace clientkit;

namespace {

using DrawHelpersTest = CClientTest;

int Channel(COLORREF cr, int n) { return static_cast<int>((cr >> (8 * n)) & 0xFF); }

TEST(AdjustColorHLS, GreysOfTheMenus) {
    const struct {
        int nLum;
        COLORREF expected;
    } cases[] = {{20, 0xABABAB}, {75, 0xE4E4E4}, {73, 0xE2E2E2}, {-18, 0x7B7B7B}, {-27, 0x6D6D6D}, {-73, 0x282828}};
    for (const auto& c : cases) EXPECT_EQ(AdjustColorHLS(0x969696, c.nLum, 0), c.expected) << c.nLum;
}

TEST(AdjustColorHLS, GreyStaysGreyAndTheEndsAreWhiteAndBlack) {
    // The client's own colours (arbitrary ones may lose more: hue, lightness
    // and saturation are each truncated to a byte).
    const COLORREF colours[] = {0x000000, 0x373737, 0x535353, 0x969696, 0xFFFFFF, 0xFF9400, 0x0E0E0E, 0x2C2C2C, 0x00FF00};
    for (COLORREF cr : colours) {
        SCOPED_TRACE(cr);
        EXPECT_EQ(AdjustColorHLS(cr, 100, 0), 0xFFFFFFu);
        EXPECT_EQ(AdjustColorHLS(cr, -100, 0), 0x000000u);
        // Unchanged percentages give the colour back up to the rounding of
        // the two conversions.
        COLORREF back = AdjustColorHLS(cr, 0, 0);
        for (int n = 0; n < 3; ++n) EXPECT_NEAR(Channel(back, n), Channel(cr, n), 1) << n;
    }
    for (int grey : {0, 1, 55, 128, 150, 254, 255}) {
        COLORREF cr = RGB(grey, grey, grey);
        for (int lum : {-80, -10, 10, 80}) {
            for (int sat : {-50, 0}) {
                COLORREF out = AdjustColorHLS(cr, lum, sat);
                EXPECT_TRUE(Channel(out, 0) == Channel(out, 1) && Channel(out, 1) == Channel(out, 2))
                    << grey << " " << lum << " " << sat;
            }
        }
    }
}

TEST(AdjustColorHLS, TheSelectionColourLightensTowardsWhiteKeepingItsHue) {
    COLORREF light = AdjustColorHLS(0xFF9400, 70, -57);
    // Blue stays the strongest channel, red the weakest.
    EXPECT_GT(Channel(light, 2), Channel(light, 1));
    EXPECT_GT(Channel(light, 1), Channel(light, 0));
    EXPECT_GT(Channel(light, 0), 0x80);
}

TEST_F(DrawHelpersTest, MemoryDCComposesAtTheTargetRectangle) {
    QImage target(40, 30, QImage::Format_ARGB32);
    target.fill(Qt::red);
    {
        QPainter painter(&target);
        CMemoryDC dc(&painter, QRect(10, 5, 20, 10));
        // The memory DC's own coordinates: (0, 0) is the rectangle's corner;
        // what it leaves transparent shows the target.
        dc.fillRect(QRect(0, 0, 10, 10), Qt::blue);
        dc.fillRect(QRect(100, 100, 5, 5), Qt::green);  // outside: clipped
    }
    EXPECT_TRUE(RegionIs(target, QRect(10, 5, 10, 10), Qt::blue));
    EXPECT_TRUE(RegionIs(target, QRect(20, 5, 10, 10), Qt::red));
    EXPECT_TRUE(RegionIs(target, QRect(0, 0, 10, 30), Qt::red));
}

TEST_F(DrawHelpersTest, BufferDCKeepsTargetCoordinatesAndItsRectangle) {
    QImage target(50, 40, QImage::Format_ARGB32);
    target.fill(Qt::red);
    {
        QPainter painter(&target);
        CBufferDC dc(&painter, QRect(10, 10, 20, 10));
        dc.fillRect(QRect(0, 0, 50, 40), Qt::blue);  // only the rectangle lands
    }
    EXPECT_TRUE(RegionIs(target, QRect(10, 10, 20, 10), Qt::blue));
    EXPECT_TRUE(RegionIs(target, QRect(0, 0, 50, 10), Qt::red));
    EXPECT_TRUE(RegionIs(target, QRect(30, 10, 20, 30), Qt::red));
    {
        // An empty rectangle buffers the target's clip box.
        QPainter painter(&target);
        painter.setClipRect(QRect(5, 25, 30, 10));
        CBufferDC dc(&painter, QRect());
        EXPECT_EQ(dc.BufferedRect(), QRect(5, 25, 30, 10));
        dc.fillRect(QRect(0, 0, 50, 40), Qt::green);
    }
    EXPECT_TRUE(RegionIs(target, QRect(5, 25, 30, 10), Qt::green));
    EXPECT_TRUE(RegionIs(target, QRect(0, 35, 50, 5), Qt::red));
    {
        QPainter painter(&target);
        CBufferDC dc(&painter, QRect());
        EXPECT_EQ(dc.BufferedRect(), target.rect());
    }
}

TEST_F(DrawHelpersTest, SelectorsPutThePainterBack) {
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setPen(Qt::red);
    {
        CPenSelector pen(&painter, 0xFF9400);
        EXPECT_EQ(painter.pen().color(), QColor(0, 148, 255));
        EXPECT_EQ(painter.pen().width(), 1);
    }
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
}

TEST_F(DrawHelpersTest, DibBitmapSizesAndUnsmoothedStretch) {
    CDibBitmap empty;
    EXPECT_FALSE(empty.IsLoaded());
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetRect(), QRect(0, 0, 0, 0));
    QImage target(60, 60, QImage::Format_ARGB32);
    target.fill(Qt::red);
    {
        QPainter painter(&target);
        EXPECT_TRUE(empty.Draw(&painter));
    }
    EXPECT_TRUE(RegionIs(target, target.rect(), Qt::red)) << "an empty bitmap draws nothing";

    CDibBitmap bitmap;
    EXPECT_FALSE(bitmap.LoadBitmap(99999)) << "a missing resource";
    ASSERT_TRUE(bitmap.LoadBitmap(202));
    EXPECT_EQ(bitmap.GetSize(), QSize(29, 9));
    EXPECT_EQ(bitmap.GetResourceId(), 202u);
    EXPECT_FALSE(bitmap.LoadBitmap(99999));
    EXPECT_EQ(bitmap.GetSize(), QSize(29, 9)) << "a failed load keeps the bitmap";
    // Stretched to three times its size, every source pixel becomes a 3 x 3
    // block of its own colour.
    QRect dst(0, 0, 87, 27);
    QImage big(87, 27, QImage::Format_ARGB32);
    {
        QPainter painter(&big);
        bitmap.Draw(&painter, &dst);
    }
    const QImage& src = bitmap.Image();
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            ASSERT_TRUE(RegionIs(big, QRect(3 * x, 3 * y, 3, 3), src.pixelColor(x, y))) << x << "," << y;
}

TEST_F(DrawHelpersTest, TreeTextsAreWhiteOnTheirBackgrounds) {
    CSkinTreeCtrl tree;
    tree.resize(200, 120);
    tree.setHeaderHidden(true);
    QPalette pal = tree.palette();
    pal.setColor(QPalette::Base, QColor(0x10, 0x10, 0x10));
    tree.setPalette(pal);
    auto* first = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("MMMMMMMM")));
    auto* second = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("MMMMMMMM")));
    tree.show();
    tree.setCurrentItem(second);
    QImage image = Grab(tree.viewport());
    QColor base(0x10, 0x10, 0x10);
    // The text's background starts where the row leaves the tree's own
    // colour (after the indentation); its top line carries no glyph.
    auto textBack = [&](const QRect& r) {
        int y = r.y() + 1;
        int x = 0;
        while (x < image.width() && image.pixelColor(x, y) == base) ++x;
        return QRect(x, y, 3, 1);
    };
    auto hasWhite = [&](const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(Qt::white)) return true;
        return false;
    };
    QRect r1 = tree.visualItemRect(first);
    QRect r2 = tree.visualItemRect(second);
    EXPECT_TRUE(RegionIs(image, textBack(r1), ColorFromColorRef(0x373737)));
    EXPECT_TRUE(RegionIs(image, textBack(r2), QColor(0, 148, 255)));
    EXPECT_LT(textBack(r2).x(), 60);
    EXPECT_TRUE(hasWhite(r1) && hasWhite(r2)) << "white text";
    // The rest of a row keeps the tree's own background.
    EXPECT_TRUE(RegionIs(image, QRect(r2.right() - 3, r2.y() + 1, 2, r2.height() - 2), base));
}

}  // namespace
