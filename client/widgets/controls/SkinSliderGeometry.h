#pragma once
// The skinned slider's geometry: channel and thumb rectangles and the
// position under a point, pure integer and floating-point arithmetic (no
// widget), horizontal or vertical (minimum at the bottom). Any thread.
//
// A range with maximum <= minimum, or a channel no longer than the thumb,
// has no travel: the thumb sits at the minimum end and every point maps to
// the minimum.
#include <QRect>
#include <QSize>

namespace SkinSliderGeometry {

struct Range {
    int nMin;
    int nMax;
};

// The channel in the client rectangle: full length, centred across.
QRect ChannelRect(const QRect& rcClient, QSize channel, bool bHorizontal);
// The thumb for a position (not clamped; the thumb stays within the
// channel).
QRect ThumbRect(const QRect& rcChannel, QSize thumb, int nPos, Range range, bool bHorizontal);
// The position whose thumb centre lies under the point, clamped into the
// range.
int PointToPos(const QRect& rcChannel, QSize thumb, QPoint pt, Range range, bool bHorizontal);

}  // namespace SkinSliderGeometry
