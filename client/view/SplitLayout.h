#pragma once
// The eight split layouts of a video grid as one pure function of the grid's
// client size: for each layout, which of the 16 panes it shows and where.
//
// Layouts 0..7 show 1, 4, 6, 9, 7, 10, 13 and 16 panes. Cells follow the
// integer divisions of the width and height by 2, 3 or 4; the last column
// and row take the remainder (layout 4 excepted: it ends at 4 * (W / 4) and
// 4 * (H / 4), leaving up to three columns and rows uncovered). Every cell
// is then shrunk by one pixel on each side: the band around a pane is where
// its frame is drawn.
#include <QRect>
#include <array>

constexpr int kLayoutCount = 8;
constexpr int kGridPaneCount = 16;
// The default layout (16 panes), used when a stored one is out of range.
constexpr int kDefaultLayout = 7;

// Panes of each layout, by index.
constexpr std::array<int, kLayoutCount> kLayoutPanes = {1, 4, 6, 9, 7, 10, 13, 16};

// One pane's place in a layout: shown or not, and its rectangle as left,
// top, right, bottom (right and bottom exclusive).
struct SplitCell {
    int bShown = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    QRect Rect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const SplitCell&) const = default;
};

using SplitLayout = std::array<SplitCell, kGridPaneCount>;
using SplitLayoutTable = std::array<SplitLayout, kLayoutCount>;

SplitLayoutTable ComputeSplitLayouts(int nWidth, int nHeight);

// The target of a maximised pane: the client rectangle shrunk by one pixel.
QRect MaximisedPaneRect(int nWidth, int nHeight);
