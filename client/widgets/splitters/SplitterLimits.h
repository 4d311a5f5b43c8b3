#pragma once
// Where a splitter bar may be dragged, along its axis (x for the vertical
// bar, y for the horizontal one), in its parent's coordinates; ends are
// exclusive (a window from 10 of width 5 ends at 15). No widget: a table
// test each.
#include <vector>

struct SplitterLimits {
    bool bCanDrag = false;
    int nMinPos = 0;  // lowest leading edge of the bar
    int nMaxPos = 0;  // highest leading edge of the bar
};

// The parent's area runs from nParentStart to nParentEnd; each neighbour on
// the first side starts at an entry of firstStarts, each on the second
// side ends at an entry of secondEnds. Every one of them, and the parent's
// area on either side, keeps its minimum: the bar's leading edge may go
// down to a = the largest start + nMinFirst, its trailing edge up to b =
// the smallest end - nMinSecond. No room (a >= b): no drag.
SplitterLimits ComputeSplitterLimits(int nParentStart, int nParentEnd, const std::vector<int>& firstStarts,
                                     const std::vector<int>& secondEnds, int nMinFirst, int nMinSecond,
                                     int nBarSize);

// How far the bar moves for the pointer at nPointer after a press at
// nPress on a bar whose leading edge was at nBarPos: the pointer is held
// within the limits as a confined cursor would be.
int SplitterDragDistance(const SplitterLimits& limits, int nBarPos, int nPress, int nPointer);
