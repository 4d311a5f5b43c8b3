#include "SplitterLimits.h"

#include <algorithm>

SplitterLimits ComputeSplitterLimits(int nParentStart, int nParentEnd, const std::vector<int>& firstStarts,
                                     const std::vector<int>& secondEnds, int nMinFirst, int nMinSecond,
                                     int nBarSize) {
    int lowest = nParentStart + nMinFirst;
    for (int start : firstStarts) lowest = std::max(lowest, start + nMinFirst);
    int highest = nParentEnd - nMinSecond;
    for (int end : secondEnds) highest = std::min(highest, end - nMinSecond);
    SplitterLimits limits;
    if (lowest >= highest) return limits;
    limits.bCanDrag = true;
    limits.nMinPos = lowest;
    // The bar's trailing edge stops at b: the neighbour behind keeps its
    // minimum. A bar wider than the room stays where it starts.
    limits.nMaxPos = std::max(lowest, highest - nBarSize);
    return limits;
}

int SplitterDragDistance(const SplitterLimits& limits, int nBarPos, int nPress, int nPointer) {
    if (!limits.bCanDrag) return 0;
    int offset = nPress - nBarPos;
    int pointer = std::clamp(nPointer, limits.nMinPos + offset, limits.nMaxPos + offset);
    return pointer - nPress;
}
