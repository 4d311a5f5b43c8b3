// The skinned image button: its looks by state over solid-colour fixture
// images, the order of its signals, check mode, sizes.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "CClientTest.h"
#include "controls/CSkinButton.h"
#include "ColorRef.h"
#include "UiProbe.h"

using namespace clientkit;

namespace {

using SkinButtonTest = CClientTest;

// Background colour that a pressed face leaves showing where it no longer covers the button.
const QColor kBack = ColorFromColorRef(0x373737);

// Builds an ARGB32 image filled with one colour; every face in these tests is made this way.
QImage Solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Eight 12 x 12 frames, frame i of grey 20 * (i + 1).
QImage CheckStrip() {
    // Eight frames of 12 pixels side by side make 96 pixels, so frame i covers x 12 * i to 12 * i
    // + 11.
    QImage strip(96, 12, QImage::Format_ARGB32);
    for (int i = 0; i < 8; ++i)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) strip.setPixelColor(12 * i + x, y, QColor::fromRgb(20 * (i + 1), 20 * (i + 1), 20 * (i + 1)));
    return strip;
}

// Same grey that CheckStrip paints into frame i, so frame 4 is grey 100 and frame 7 is grey 160.
QColor FrameColour(int frame) { return QColor::fromRgb(20 * (frame + 1), 20 * (frame + 1), 20 * (frame + 1)); }

// All three helpers default to (5, 5), a point inside every face these tests use.
void Hover(QWidget* w, QPoint pt = QPoint(5, 5)) { QTest::mouseMove(w, pt); }
void Press(QWidget* w, QPoint pt = QPoint(5, 5)) { QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, pt); }
void Release(QWidget* w, QPoint pt = QPoint(5, 5)) { QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, pt); }

TEST_F(SkinButtonTest, LooksByState) {
    // Source (200, 100, 50): hover +20, pressed -20 one pixel right and
    // down, disabled grey (306 R + 601 G + 117 B) / 1024 = 124, then -15.
    QImage source = Solid(QSize(20, 20), QColor(200, 100, 50));
    QImage strip = CheckStrip();
    // Each case builds a new button, runs act on it and then expects every pixel of region to be
    // colour.
    struct Case {
        const char* what;
        bool checkMode;
        std::function<void(CSkinButton*)> act;
        QRect region;
        QColor colour;
    } cases[] = {
        {"normal", false, [](CSkinButton*) {}, QRect(0, 0, 20, 20), QColor(200, 100, 50)},
        {"hover", false, [](CSkinButton* b) { Hover(b); }, QRect(0, 0, 20, 20), QColor(220, 120, 70)},
        {"pressed: the copy moves by (1, 1)", false, [](CSkinButton* b) { Press(b); }, QRect(1, 1, 19, 19),
         QColor(180, 80, 30)},
        {"pressed: background left uncovered", false, [](CSkinButton* b) { Press(b); }, QRect(0, 0, 20, 1), kBack},
        {"disabled", false, [](CSkinButton* b) { b->setEnabled(false); }, QRect(0, 0, 20, 20), QColor(109, 109, 109)},
        {"check strip: normal", true, [](CSkinButton*) {}, QRect(0, 4, 12, 12), FrameColour(0)},
        {"check strip: hover", true, [](CSkinButton* b) { Hover(b); }, QRect(0, 4, 12, 12), FrameColour(1)},
        {"check strip: disabled", true, [](CSkinButton* b) { b->setEnabled(false); }, QRect(0, 4, 12, 12),
         FrameColour(3)},
        {"check strip: checked", true, [](CSkinButton* b) { b->SetCheck(TRUE); }, QRect(0, 4, 12, 12), FrameColour(4)},
        {"check strip: pressed checks first", true, [](CSkinButton* b) { Press(b); }, QRect(0, 4, 12, 12),
         FrameColour(6)},
        {"check strip: checked and disabled", true,
         [](CSkinButton* b) {
             // Checking moves the frame up by four, so checked plus disabled (3) gives frame 7.
             b->SetCheck(TRUE);
             b->setEnabled(false);
         },
         QRect(0, 4, 12, 12), FrameColour(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget parent;
        auto* button = new CSkinButton(&parent, c.checkMode);
        // In check mode the 60 x 20 button draws one 12 x 12 frame at x 0, y (20 - 12) / 2 = 4.
        // The cases read frame 0 for normal, 1 for hover, 3 for disabled and 4 for checked. A
        // press gives frame 6: the press checks the button first, then the pressed look adds 2 to
        // 4.
        if (c.checkMode) {
            button->resize(60, 20);
            ASSERT_TRUE(button->SetCheckImage(&strip));
        } else {
            // With centring TRUE the button takes the 20 x 20 source's size. Hover is 220, 120, 70
            // and disabled is 124 - 15 = 109 in every channel.
            ASSERT_TRUE(button->SetImage(&source, 20, -20, -15, TRUE));
            EXPECT_EQ(button->size(), QSize(20, 20));
        }
        // The parent is shown before act, so the simulated mouse events land on a visible widget.
        parent.show();
        c.act(button);
        // On failure the message gives the colour actually found at the region's centre.
        EXPECT_TRUE(RegionIs(Grab(button), c.region, c.colour)) << Grab(button).pixelColor(c.region.center()).name().toStdString();
    }
}

TEST_F(SkinButtonTest, FacesStretchedAndThePressedFaceAtItsOwnSize) {
    QImage normal = Solid(QSize(30, 20), Qt::red);
    QImage hover = Solid(QSize(30, 20), Qt::green);
    QImage pressed = Solid(QSize(10, 10), Qt::blue);
    QImage disabled = Solid(QSize(30, 20), Qt::yellow);
    QWidget parent;
    auto* button = new CSkinButton(&parent);
    // The pressed face is smaller than the others, and the button takes the last valid face's
    // size: the disabled face's 30 x 20.
    button->SetImages(&normal, &hover, &pressed, &disabled);
    EXPECT_EQ(button->size(), QSize(30, 20)) << "the last valid face's size";
    // At 40 x 30 the normal, hover and disabled faces are stretched to cover the whole button.
    button->resize(40, 30);
    parent.show();
    EXPECT_TRUE(RegionIs(Grab(button), QRect(0, 0, 40, 30), Qt::red));
    Hover(button);
    EXPECT_TRUE(RegionIs(Grab(button), QRect(0, 0, 40, 30), Qt::green));
    Press(button);
    QImage shot = Grab(button);
    // The pressed face keeps its own 10 x 10 at the top left, and the rest of the button shows the
    // background.
    EXPECT_TRUE(RegionIs(shot, QRect(0, 0, 10, 10), Qt::blue));
    EXPECT_TRUE(RegionIs(shot, QRect(10, 0, 30, 30), kBack));
    Release(button);
    button->setEnabled(false);
    EXPECT_TRUE(RegionIs(Grab(button), QRect(0, 0, 40, 30), Qt::yellow));
}

TEST_F(SkinButtonTest, SizesFromImages) {
    CSkinButton button;
    button.resize(10, 10);
    // Four null faces are accepted and shrink the earlier 10 x 10 button to 0 x 0.
    EXPECT_TRUE(button.SetImages(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(button.size(), QSize(0, 0)) << "four null faces";
    QImage wide = Solid(QSize(24, 16), Qt::red);
    QImage null;
    // Both a null QImage and a null pointer are refused.
    EXPECT_FALSE(button.SetImage(&null, 20, -20, -15, TRUE));
    EXPECT_FALSE(button.SetImage(nullptr, 20, -20, -15, TRUE));
    button.resize(80, 30);
    // With centring off, the button keeps the 80 width set just before and takes the image's 16
    // height.
    EXPECT_TRUE(button.SetImage(&wide, 20, -20, -15, FALSE));
    EXPECT_EQ(button.size(), QSize(80, 16)) << "not centred: its width, the image's height";
    EXPECT_TRUE(button.SetImage(&wide, 20, -20, -15, TRUE));
    EXPECT_EQ(button.size(), QSize(24, 16));
    CSkinButton plain;
    // SetCheckImage fails on a button built without check mode.
    EXPECT_FALSE(plain.SetCheckImage(&wide)) << "not in check mode";
}

TEST_F(SkinButtonTest, SignalOrder) {
    QImage source = Solid(QSize(20, 20), Qt::red);
    struct Case {
        const char* what;
        bool checkMode;
        std::function<void(CSkinButton*)> act;
        std::string expected;
    } cases[] = {
        {"click", false,
         [](CSkinButton* b) {
             Hover(b);
             Press(b);
             Release(b);
         },
         "down click up"},
        {"press, leave, return, release: still a click", false,
         [](CSkinButton* b) {
             // Leaving while held sends released at once. Coming back sends no second pressed, and
             // the release inside still sends clicked and then released.
             Press(b);
             Hover(b, QPoint(40, 40));
             Hover(b, QPoint(6, 6));
             Release(b, QPoint(6, 6));
         },
         "down up click up"},
        {"press, leave, release outside", false,
         [](CSkinButton* b) {
             // After the leave's released, a release outside sends neither clicked nor a second
             // released.
             Press(b);
             Hover(b, QPoint(40, 40));
             Release(b, QPoint(40, 40));
         },
         "down up"},
        {"double click: two presses", false,
         [](CSkinButton* b) {
             // Each press and release pair gives down, click, up, and the double click counts as
             // the second press.
             Press(b);
             Release(b);
             // Qt sends the second press as a double click, then its release.
             QTest::mouseDClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
             Release(b);
         },
         "down click up down click up"},
        {"check mode: the state turns before the click", true,
         [](CSkinButton* b) {
             // The clicked slot already reads GetCheck as 1, so the state turns before clicked is
             // sent.
             Press(b);
             Release(b);
         },
         "down click:1 up"},
        {"SetCheck sends nothing", true, [](CSkinButton* b) { b->SetCheck(TRUE); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget parent;
        auto* button = new CSkinButton(&parent, c.checkMode);
        button->SetImage(&source, 20, -20, -15, TRUE);
        parent.show();
        std::vector<std::string> seen;
        QObject::connect(button, &CSkinButton::pressed, [&] { seen.push_back("down"); });
        QObject::connect(button, &CSkinButton::released, [&] { seen.push_back("up"); });
        // The button pointer is captured by value, so the slot reads the check state at the moment
        // clicked arrives.
        QObject::connect(button, &CSkinButton::clicked, [&, button] {
            seen.push_back(button->IsCheckMode() ? "click:" + std::to_string(button->GetCheck()) : "click");
        });
        c.act(button);
        std::string joined;
        // Joins the recorded names with single spaces; with no signals the result stays empty.
        for (const std::string& s : seen) joined += (joined.empty() ? "" : " ") + s;
        EXPECT_EQ(joined, c.expected);
    }
}

}  // namespace
