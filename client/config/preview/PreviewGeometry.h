#pragma once
// The arithmetic of the preview control, pure: its 320 x 180 pixel space
// (also the space of the device's OSD, privacy-mask and motion blocks), the
// grid that mask and motion rectangles snap to, and where a dragged text
// may go. No widget, no library: the control only draws and stores what
// these give.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>

#pragma pack(push, 1)
// An area of the privacy-mask and motion blocks: left, top, width, height.
struct ORV_Net_Rect_t {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};
// A channel's video-size record: width, height, cell width, cell height, in
// one unit of the device's choosing.
struct ORV_Net_VideoSizeCfg_t {
    int32_t iWidth;
    int32_t iHeight;
    int32_t iCellWidth;
    int32_t iCellHeight;
};
#pragma pack(pop)
static_assert(sizeof(ORV_Net_Rect_t) == 16, "area record is 16 bytes");
static_assert(sizeof(ORV_Net_VideoSizeCfg_t) == 16, "video-size record is 16 bytes");

namespace preview {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
// A dragged text's point stops this far from the right and bottom edges.
constexpr int kTextMaxX = 310;
constexpr int kTextMaxY = 170;

struct Grid {
    int nColumns = 40;
    int nRows = 22;
    int CellWidth() const { return kWidth / nColumns; }
    int CellHeight() const { return kHeight / nRows; }
    bool operator==(const Grid&) const = default;
};

// The grid of a video-size record: width / cell width columns, height /
// cell height rows. Nothing for a record without cells, or one that gives
// other than 1..320 columns or 1..180 rows (cells under a pixel).
std::optional<Grid> GridOf(const ORV_Net_VideoSizeCfg_t& record);

// A point held inside the picture: 0..320, 0..180 (the far edges included,
// so a rectangle may end on them).
QPoint ClampToPicture(QPoint p);
// Where a press starts a rectangle: rounded down to the grid.
QPoint SnapDown(const Grid& grid, QPoint p);
// Where a drag's moving corner goes: to the far side of its cell from the
// start point (the near side where it lies left of or above it), then held
// at the picture's right and bottom edges.
QPoint SnapAway(const Grid& grid, QPoint start, QPoint p);
// The rectangle two corners span, normalised.
QRect DragRect(QPoint a, QPoint b);
// A dragged text's new position for a point p and the grab offset (press
// point minus the text's box as shown): the point held at 310, 170, then
// each coordinate that is not positive made 0.
QPoint TextPosition(QPoint p, QPoint grab);
// The box a text occupies: from its position, its extent in the overlay
// font, moved left and up as far as it would run past the right and bottom
// edges (not past the left and top ones); empty for one placed more than
// the picture's size outside it.
QRect TextBox(QPoint position, QSize extent);

// A slot holds an area when it is at least 2 x 2 pixels; any other slot is
// free and not drawn.
bool IsInUse(const ORV_Net_Rect_t& area);
ORV_Net_Rect_t AreaOf(const QRect& rect);
// The part of an area that can show: held a pixel beyond the picture's
// edges.
QRect RectOf(const ORV_Net_Rect_t& area);

}  // namespace preview
