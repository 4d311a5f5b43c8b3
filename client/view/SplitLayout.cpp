/*
 * Computes where every pane sits in each of the eight layouts for a given client size. Each helper
 * fills one layout from integer divisions of the width and height. ComputeSplitLayouts calls the
 * helpers in layout order, then shrinks every shown cell by one pixel on each side. Panes that a
 * layout does not use keep the zeroed, unshown cell of the value-initialised table.
 */
#include "SplitLayout.h"

namespace {

// Every cell made here is shown (bShown 1); a cell that is never assigned stays unshown.
SplitCell Cell(int left, int top, int right, int bottom) { return SplitCell{1, left, top, right, bottom}; }

// Pane i of a uniform n x n grid; the last column and row end at W and H.
void Uniform(SplitLayout& layout, int n, int nWidth, int nHeight) {
    // Example: with a width of 1001 and n 2, w is 500, so pane 0 spans 0..500 and pane 1 spans
    // 500..1001; the last column takes the extra pixel.
    const int w = nWidth / n;
    const int h = nHeight / n;
    for (int i = 0; i < n * n; ++i) {
        const int col = i % n;
        const int row = i / n;
        layout[i] = Cell(col * w, row * h, col == n - 1 ? nWidth : (col + 1) * w,
                         row == n - 1 ? nHeight : (row + 1) * h);
    }
}

// A cell of the 4 x 4 grid at (col, row), spanning cols x rows cells; the
// last column and row end at W and H.
SplitCell Quarter(int col, int row, int cols, int rows, int nWidth, int nHeight) {
    const int w = nWidth / 4;
    const int h = nHeight / 4;
    // The right edge snaps to the width only when the span reaches column 4, so a two-wide cell
    // starting at column 2 ends at nWidth.
    const int right = col + cols == 4 ? nWidth : (col + cols) * w;
    const int bottom = row + rows == 4 ? nHeight : (row + rows) * h;
    return Cell(col * w, row * h, right, bottom);
}

void SixPanes(SplitLayout& layout, int nWidth, int nHeight) {
    const int w = nWidth / 3;
    const int h = nHeight / 3;
    // Pane 0 takes the top-left 2 x 2 thirds, panes 1 and 2 stack on its right, and panes 3..5
    // fill the bottom row.
    layout[0] = Cell(0, 0, 2 * w, 2 * h);
    layout[1] = Cell(2 * w, 0, nWidth, h);
    layout[2] = Cell(2 * w, h, nWidth, 2 * h);
    for (int k = 0; k < 3; ++k) layout[3 + k] = Cell(k * w, 2 * h, k == 2 ? nWidth : (k + 1) * w, nHeight);
}

// The one layout that stops at whole quarters on the right and bottom.
void SevenPanes(SplitLayout& layout, int nWidth, int nHeight) {
    const int w = nWidth / 4;
    const int h = nHeight / 4;
    // Example: with a width of 803, w is 200, so the right edge stops at 800 and three columns
    // stay uncovered.
    layout[0] = Cell(0, 0, 2 * w, 2 * h);
    layout[1] = Cell(2 * w, 0, 4 * w, 2 * h);
    layout[2] = Cell(0, 2 * h, 2 * w, 4 * h);
    layout[3] = Cell(2 * w, 2 * h, 3 * w, 3 * h);
    layout[4] = Cell(3 * w, 2 * h, 4 * w, 3 * h);
    layout[5] = Cell(2 * w, 3 * h, 3 * w, 4 * h);
    layout[6] = Cell(3 * w, 3 * h, 4 * w, 4 * h);
}

void TenPanes(SplitLayout& layout, int nWidth, int nHeight) {
    layout[0] = Quarter(0, 0, 2, 2, nWidth, nHeight);
    layout[1] = Quarter(2, 0, 2, 2, nWidth, nHeight);
    // k 0..3 fill row 2 and k 4..7 fill row 3, from left to right.
    for (int k = 0; k < 8; ++k) layout[2 + k] = Quarter(k % 4, 2 + k / 4, 1, 1, nWidth, nHeight);
}

void ThirteenPanes(SplitLayout& layout, int nWidth, int nHeight) {
    for (int k = 0; k < 4; ++k) layout[k] = Quarter(k, 0, 1, 1, nWidth, nHeight);
    layout[4] = Quarter(0, 1, 1, 1, nWidth, nHeight);
    layout[5] = Quarter(0, 2, 1, 1, nWidth, nHeight);
    // Pane 6 is the 2 x 2 centre; panes 4 and 5 flank it on the left, and panes 7 and 8 on the
    // right.
    layout[6] = Quarter(1, 1, 2, 2, nWidth, nHeight);
    layout[7] = Quarter(3, 1, 1, 1, nWidth, nHeight);
    layout[8] = Quarter(3, 2, 1, 1, nWidth, nHeight);
    for (int k = 0; k < 4; ++k) layout[9 + k] = Quarter(k, 3, 1, 1, nWidth, nHeight);
}

}  // namespace

SplitLayoutTable ComputeSplitLayouts(int nWidth, int nHeight) {
    SplitLayoutTable table{};
    table[0][0] = Cell(0, 0, nWidth, nHeight);
    Uniform(table[1], 2, nWidth, nHeight);
    SixPanes(table[2], nWidth, nHeight);
    Uniform(table[3], 3, nWidth, nHeight);
    SevenPanes(table[4], nWidth, nHeight);
    TenPanes(table[5], nWidth, nHeight);
    ThirteenPanes(table[6], nWidth, nHeight);
    Uniform(table[7], 4, nWidth, nHeight);
    // Unshown cells are skipped, so they stay all zero. Example: layout 0 at 800 x 600 becomes
    // left 1, top 1, right 799, bottom 599.
    for (SplitLayout& layout : table) {
        for (SplitCell& cell : layout) {
            if (!cell.bShown) continue;
            ++cell.left;
            ++cell.top;
            --cell.right;
            --cell.bottom;
        }
    }
    return table;
}

// This is the same one-pixel inset as the grid cells: 800 x 600 gives x 1, y 1, with a size of 798
// x 598.
QRect MaximisedPaneRect(int nWidth, int nHeight) { return QRect(1, 1, nWidth - 2, nHeight - 2); }
