/*
 * Computes the main panel's rectangles from its own rectangle. The left column comes first, then
 * the bottom and top panels to its right, and the splitter bars fill the 9-pixel gaps between
 * them. The local playback and status areas span both columns.
 */
#include "MainPanelLayout.h"

namespace {
// A rectangle from its left, top and the first column and row beyond it.
QRect Ltrb(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }
}  // namespace

MainPanelLayout ComputeMainPanelLayout(const QRect& rcPanel, int nLeftWidth, int nBottomHeight) {
    const int left = rcPanel.x();
    const int top = rcPanel.y();
    const int right = rcPanel.x() + rcPanel.width();
    const int bottom = rcPanel.y() + rcPanel.height();
    MainPanelLayout out;
    out.rcLeft = Ltrb(left + 10, top + 80, left + 10 + nLeftWidth, bottom - 21);
    const int leftRight = out.rcLeft.x() + out.rcLeft.width();
    out.rcBottom = Ltrb(leftRight + 9, bottom - nBottomHeight - 21, right - 10, bottom - 21);
    // The top panel ends 9 pixels above the bottom one. For a 1000×700 panel at 0,0 with width 200
    // and height 150, the bottom panel spans y 529 to 679 and the top panel y 80 to 520, with the
    // bar at 520 to 529.
    out.rcTop = Ltrb(leftRight + 9, out.rcLeft.y(), right - 10, out.rcBottom.y() - 9);
    const int bottomBottom = out.rcBottom.y() + out.rcBottom.height();
    out.rcLocalPlay = Ltrb(out.rcLeft.x(), out.rcTop.y(), right - 10, bottomBottom);
    // The status strip runs from the bottom panels' lower edge to one pixel short of the panel's
    // bottom, 20 pixels high.
    out.rcStatus = Ltrb(out.rcLeft.x(), bottomBottom, right - 10, bottom - 1);
    out.rcVertBar = QRect(leftRight, out.rcLeft.y(), 9, out.rcLeft.height());
    out.rcHorzBar = QRect(out.rcBottom.x(), out.rcTop.y() + out.rcTop.height(), out.rcBottom.width(), 9);
    return out;
}
