// The preview control on its own: its geometry as a table of the pure
// functions, then the control driven with the mouse and looked at through
// grab(), without a stream (a black field with the overlays).
#include <QSignalSpy>
#include <QTest>

#include "ConfigTest.h"
#include "preview/CVideoPreviewCtrl.h"
#include "preview/PreviewGeometry.h"

using namespace clientkit;

namespace {

const QColor kBlack(0, 0, 0);
const QColor kMask(0x32, 0x32, 0x32);
const QColor kWhite(255, 255, 255);

TEST(PreviewGeometry, TheTable) {
    using namespace preview;
    const Grid grid;  // 40 x 22: 8 x 8 cells
    struct Case {
        const char* what;
        QPoint got;
        QPoint expected;
    };
    // A press at (13,21) snaps down to its cell's corner (8,16): 13 / 8 floors to 1 and 21 / 8
    // floors to 2.
    const QPoint start = SnapDown(grid, {13, 21});
    // TextPosition subtracts the grab offset and holds the result within 0..290 and 0..170: 60 - 4
    // gives 56, and 179 is held at 170.
    const Case cases[] = {
        {"a press starts on the cell's corner", start, {8, 16}},
        {"a move snaps away from the start", SnapAway(grid, start, {30, 5}), {32, 0}},
        {"inside the start cell, one cell to the right", SnapAway(grid, start, {14, 22}), {16, 24}},
        {"x stops at 320", SnapAway(grid, start, ClampToPicture({400, 50})), {320, 56}},
        {"y stops at 180", SnapAway(grid, start, ClampToPicture({50, 999})), {56, 180}},
        {"a text grabbed 20 px right stops at 290", TextPosition(ClampToPicture({400, 60}), {20, 4}), {290, 56}},
        {"a text past the left edge stops at 0", TextPosition(ClampToPicture({-30, 60}), {20, 4}), {0, 56}},
        {"a text held above 170", TextPosition(ClampToPicture({100, 179}), {0, 0}), {100, 170}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    // DragRect spans the start (8,16) and the move's corner (32,0): left 8, top 0, width 24,
    // height 16.
    EXPECT_EQ(DragRect(start, {32, 0}), QRect(8, 0, 24, 16));
    EXPECT_EQ(DragRect(start, start).width(), 0) << "a release without a move";

    struct GridCase {
        ORV_Net_VideoSizeCfg_t record;
        std::optional<Grid> grid;
    };
    // A grid is the record's width and height divided by its cell size, for example 704 / 16 = 44
    // columns and 576 / 32 = 18 rows; cell sizes of zero or below, a zero width, or more columns
    // or rows than the 320 by 180 picture has pixels give no grid.
    const GridCase grids[] = {
        {{704, 576, 16, 32}, Grid{44, 18}},  // 44 columns: 7-pixel cells
        {{704, 576, 32, 32}, Grid{22, 18}},
        {{320, 180, 1, 1}, Grid{320, 180}},
        {{704, 576, 0, 32}, std::nullopt},   // no cells
        {{704, 576, 32, -8}, std::nullopt},
        {{0, 576, 32, 32}, std::nullopt},    // no columns
        {{321, 180, 1, 1}, std::nullopt},    // cells under a pixel
        {{320, 181, 1, 1}, std::nullopt},
    };
    for (const GridCase& g : grids) EXPECT_EQ(GridOf(g.record), g.grid) << g.record.iWidth << "/" << g.record.iCellWidth;
    EXPECT_EQ(GridOf({704, 576, 16, 32})->CellWidth(), 7);
    // An area only one pixel wide is not in use; an area of 2 by 2 is.
    EXPECT_FALSE(IsInUse({10, 10, 1, 50}));
    EXPECT_TRUE(IsInUse({10, 10, 2, 2}));
    // An area of the device may lie anywhere in 32 bits; what shows of it
    // is held a pixel beyond the picture.
    EXPECT_EQ(RectOf({2000000000, 5, 2000000000, 5}), QRect(321, 5, 0, 5));
}

// The control is parented to m_parent; the member order constructs the parent first and destroys
// it last.
class PreviewCtrlTest : public ::testing::Test {
protected:
    PreviewCtrlTest() : m_ctrl(&m_parent) {}

    // Presses, moves through each point, then releases at the last move, or at the press point
    // when there are no moves.
    void Drag(QPoint from, std::initializer_list<QPoint> moves) {
        QTest::mousePress(&m_ctrl, Qt::LeftButton, {}, from);
        for (QPoint to : moves) QTest::mouseMove(&m_ctrl, to);
        QTest::mouseRelease(&m_ctrl, Qt::LeftButton, {}, moves.size() > 0 ? *(moves.end() - 1) : from);
    }
    // Copies out all four mask slots and returns slot i; Motion does the same over the 32 motion
    // slots.
    ORV_Net_Rect_t Mask(int i) {
        ORV_Net_Rect_t areas[4];
        m_ctrl.GetMaskAreas(areas);
        return areas[i];
    }
    ORV_Net_Rect_t Motion(int i) {
        ORV_Net_Rect_t areas[32];
        m_ctrl.GetMotionAreas(areas);
        return areas[i];
    }

    QWidget m_parent;
    CVideoPreviewCtrl m_ctrl;
};

// Compares field by field, so two areas match only when all four values are equal.
bool Same(const ORV_Net_Rect_t& a, const ORV_Net_Rect_t& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

TEST_F(PreviewCtrlTest, MaskDragsStoreSnappedAreasAndDropTheRest) {
    m_ctrl.SetDrawFlags(CVideoPreviewCtrl::PREVIEW_DRAW_MASK);
    m_ctrl.EnableMaskEdit(TRUE);
    EXPECT_EQ(m_ctrl.size(), QSize(320, 180));
    // Control id 559 is the one the pages use to find their preview.
    EXPECT_EQ(CtrlId(&m_ctrl), 559);
    QSignalSpy drawn(&m_ctrl, &CVideoPreviewCtrl::MaskAreaDrawn);
    // The same press and move as the table: start (8,16), move (32,0), stored as 8,0,24,16 in the
    // first slot.
    Drag({13, 21}, {{30, 5}});
    EXPECT_TRUE(Same(Mask(0), {8, 0, 24, 16}));
    EXPECT_EQ(drawn.count(), 1);
    // A release without a move is dropped without a signal.
    Drag({100, 100}, {});
    // Slot 1 stays empty, so the next drag fills it.
    EXPECT_TRUE(Same(Mask(1), {0, 0, 0, 0}));
    EXPECT_EQ(drawn.count(), 1);
    // Beyond the right and bottom edges: held there.
    Drag({300, 170}, {{400, 300}});
    // The press (300,170) snaps to (296,168); the move is held at (320,180), which gives 24 by 12.
    EXPECT_TRUE(Same(Mask(1), {296, 168, 24, 12}));
    // Drawing is allowed only while asked for.
    m_ctrl.EnableMaskEdit(FALSE);
    Drag({40, 40}, {{80, 80}});
    EXPECT_TRUE(Same(Mask(2), {0, 0, 0, 0}));
}

TEST_F(PreviewCtrlTest, AFullSetStartsNothingAndANarrowAreaIsFree) {
    m_ctrl.SetDrawFlags(CVideoPreviewCtrl::PREVIEW_DRAW_MASK);
    m_ctrl.EnableMaskEdit(TRUE);
    const ORV_Net_Rect_t full[4] = {{0, 0, 8, 8}, {16, 0, 8, 8}, {32, 0, 8, 8}, {48, 0, 8, 8}};
    m_ctrl.SetMaskAreas(full);
    QSignalSpy masks(&m_ctrl, &CVideoPreviewCtrl::MaskAreaDrawn);
    // All four slots are in use, so no drag starts.
    Drag({100, 100}, {{140, 140}});
    EXPECT_EQ(masks.count(), 0) << "a fifth mask";
    // Width 1: free, and not drawn.
    const ORV_Net_Rect_t narrow[4] = {{100, 100, 1, 40}, {16, 0, 8, 8}, {32, 0, 8, 8}, {48, 0, 8, 8}};
    m_ctrl.SetMaskAreas(narrow);
    // The width-1 area is not drawn; the middle of where it lies stays black.
    EXPECT_EQ(PixelAt(&m_ctrl, {100, 120}), kBlack);
    Drag({200, 100}, {{230, 130}});
    // The drag takes slot 0, the free one: the press (200,100) snaps to (200,96), and the move
    // (230,130) snaps away to (232,136), giving 32 by 40.
    EXPECT_TRUE(Same(Mask(0), {200, 96, 32, 40}));

    m_ctrl.SetDrawFlags(CVideoPreviewCtrl::PREVIEW_DRAW_MOTION);
    m_ctrl.EnableMotionEdit(TRUE);
    ORV_Net_Rect_t motion[32];
    // Fills all 32 motion slots with 8 by 8 cells.
    for (int i = 0; i < 32; ++i) motion[i] = {8 * (i % 8), 8 * (i / 8), 8, 8};
    m_ctrl.SetMotionAreas(motion);
    QSignalSpy moved(&m_ctrl, &CVideoPreviewCtrl::MotionAreaDrawn);
    Drag({200, 100}, {{230, 130}});
    EXPECT_EQ(moved.count(), 0) << "a 33rd motion area";
    // Freeing slot 5 lets the next drag land in it.
    m_ctrl.ClearMotionArea(5);
    Drag({200, 100}, {{230, 130}});
    EXPECT_EQ(moved.count(), 1);
    EXPECT_TRUE(Same(Motion(5), {200, 96, 32, 40}));
}

TEST_F(PreviewCtrlTest, ClearingOutsideTheSlotsClearsThemAll) {
    const ORV_Net_Rect_t masks[4] = {{0, 0, 8, 8}, {16, 0, 8, 8}, {32, 0, 8, 8}, {48, 0, 8, 8}};
    ORV_Net_Rect_t motion[32];
    for (int i = 0; i < 32; ++i) motion[i] = {8 * i, 0, 8, 8};
    // Indexes -1 and 4 lie outside the four slots, and each clears all of them; a valid index
    // clears only its own slot.
    for (int index : {-1, 4}) {
        m_ctrl.SetMaskAreas(masks);
        m_ctrl.ClearMaskArea(index);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(Same(Mask(i), {0, 0, 0, 0})) << index;
    }
    m_ctrl.SetMaskAreas(masks);
    m_ctrl.ClearMaskArea(1);
    EXPECT_TRUE(Same(Mask(0), masks[0]));
    EXPECT_TRUE(Same(Mask(1), {0, 0, 0, 0}));
    m_ctrl.SetMotionAreas(motion);
    // Index 32 lies outside the motion slots, so all 32 are cleared.
    m_ctrl.ClearMotionArea(32);
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(Same(Motion(i), {0, 0, 0, 0}));
}

TEST_F(PreviewCtrlTest, TextsDragWithinTheirBoundsAndAnEmptyOneIsNeverHit) {
    m_ctrl.SetDrawFlags(CVideoPreviewCtrl::PREVIEW_DRAW_OSD | CVideoPreviewCtrl::PREVIEW_DRAW_MASK);
    m_ctrl.EnableMaskEdit(TRUE);
    m_ctrl.SetOsdText(0, "CAM 01");
    m_ctrl.SetOsdTextPos(0, 100, 50);
    m_ctrl.SetOsdText(3, "ignored");
    const QRect box = m_ctrl.OsdTextBox(0);
    ASSERT_GT(box.width(), 20);
    QSignalSpy moved(&m_ctrl, &CVideoPreviewCtrl::OsdTextMoved);
    // Grabbed 20 px right of its position.
    Drag({120, 54}, {{400, 54}});
    int x = -1, y = -1;
    m_ctrl.GetOsdTextPos(0, &x, &y);
    EXPECT_EQ(QPoint(x, y), QPoint(290, 50));
    ASSERT_GE(moved.count(), 1);
    // The signal's first argument is the index of the moved text.
    EXPECT_EQ(moved.last().at(0).toInt(), 0);
    // A drag past the left edge holds the text at x 0.
    Drag({300, 54}, {{-40, 54}});
    m_ctrl.GetOsdTextPos(0, &x, &y);
    EXPECT_EQ(QPoint(x, y), QPoint(0, 50));
    // Emptied, it is neither drawn nor hit: the press draws a mask there.
    m_ctrl.SetOsdText(0, "");
    EXPECT_TRUE(m_ctrl.OsdTextBox(0).isEmpty());
    QSignalSpy masks(&m_ctrl, &CVideoPreviewCtrl::MaskAreaDrawn);
    // The press at (4,54) falls inside the box the text had at (0,50); with the text empty, it
    // starts a mask instead.
    Drag({4, 54}, {{30, 70}});
    EXPECT_EQ(masks.count(), 1);
}

// A date the device places near the right and bottom edges (its own font
// is smaller against the picture) shows whole, ending on the edges, while
// its position stays the device's; a drag takes it from where it is seen.
TEST_F(PreviewCtrlTest, ATextPlacedNearTheEdgesShowsWhole) {
    m_ctrl.SetDrawFlags(CVideoPreviewCtrl::PREVIEW_DRAW_OSD);
    m_ctrl.SetOsdText(2, "2024-03-05 Tuesday PM 02:07:09");
    m_ctrl.SetOsdTextPos(2, 200, 170);
    const QRect box = m_ctrl.OsdTextBox(2);
    ASSERT_GT(box.width(), 120);
    EXPECT_TRUE(m_ctrl.rect().contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    EXPECT_EQ(box.right(), m_ctrl.width() - 1);
    EXPECT_EQ(box.bottom(), m_ctrl.height() - 1);
    int x = -1, y = -1;
    m_ctrl.GetOsdTextPos(2, &x, &y);
    EXPECT_EQ(QPoint(x, y), QPoint(200, 170));
    const QPoint press = box.center();
    Drag(press, {press + QPoint(-10, -20)});
    m_ctrl.GetOsdTextPos(2, &x, &y);
    // The drag moves the text from its shown box, not from its stored position, so the new
    // position is the box's corner plus the move.
    EXPECT_EQ(QPoint(x, y), box.topLeft() + QPoint(-10, -20));
}

TEST_F(PreviewCtrlTest, WithoutAStreamABlackFieldCarriesTheOverlays) {
    m_ctrl.SetDrawFlags(CVideoPreviewCtrl::PREVIEW_DRAW_OSD | CVideoPreviewCtrl::PREVIEW_DRAW_MASK |
                        CVideoPreviewCtrl::PREVIEW_DRAW_MOTION);
    const ORV_Net_Rect_t masks[4] = {{8, 0, 24, 16}, {}, {}, {}};
    m_ctrl.SetMaskAreas(masks);
    ORV_Net_Rect_t motion[32] = {{40, 40, 32, 24}};
    m_ctrl.SetMotionAreas(motion);
    m_ctrl.SetOsdText(0, "CAM 01");
    m_ctrl.SetOsdTextPos(0, 10, 120);
    m_ctrl.SetOsdText(2, "2024-03-05 14:07:09");
    m_ctrl.SetOsdTextPos(2, 150, 150);
    const QImage image = Grab(&m_ctrl);
    // A spot away from every overlay is plain black.
    EXPECT_TRUE(RegionIs(image, {200, 20, 40, 20}, kBlack));
    EXPECT_TRUE(RegionIs(image, {8, 0, 24, 16}, kMask));
    // One-pixel white frames inside the area, the inside left alone.
    EXPECT_TRUE(RegionIs(image, {40, 40, 32, 1}, kWhite));
    EXPECT_TRUE(RegionIs(image, {40, 63, 32, 1}, kWhite));
    EXPECT_TRUE(RegionIs(image, {40, 40, 1, 24}, kWhite));
    EXPECT_TRUE(RegionIs(image, {71, 40, 1, 24}, kWhite));
    EXPECT_TRUE(RegionIs(image, {41, 41, 30, 22}, kBlack));
    // Each text box holds at least one white pixel.
    for (int text : {0, 2}) {
        const QRect box = m_ctrl.OsdTextBox(text);
        bool white = false;
        for (int y = box.top(); y <= box.bottom() && !white; ++y)
            for (int x = box.left(); x <= box.right() && !white; ++x) white = image.pixelColor(x, y) == kWhite;
        EXPECT_TRUE(white) << "text " << text;
    }
    // Without the flags nothing is drawn over the black.
    m_ctrl.SetDrawFlags(0);
    EXPECT_TRUE(RegionIs(Grab(&m_ctrl), m_ctrl.rect(), kBlack));
}

}  // namespace
