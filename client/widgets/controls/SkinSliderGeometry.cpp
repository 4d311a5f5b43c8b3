/*
 * Maps slider positions to thumb rectangles and points back to positions. Offset scales a position
 * into pixels of travel, the channel's length minus the thumb's. ThumbRect adds that offset to the
 * thumb centre at the minimum end and clamps the centre into the channel. PointToPos inverts the
 * same scaling. Horizontal sliders run from left to right, vertical ones from the bottom up.
 */
#include "SkinSliderGeometry.h"

#include <algorithm>
#include <cstdint>

namespace SkinSliderGeometry {

namespace {

// Edges as the drawing code uses them: right and bottom exclusive.
int Right(const QRect& rc) { return rc.x() + rc.width(); }
int Bottom(const QRect& rc) { return rc.y() + rc.height(); }

int Travel(const QRect& rcChannel, QSize thumb, bool bHorizontal) {
    return bHorizontal ? rcChannel.width() - thumb.width() : rcChannel.height() - thumb.height();
}

bool HasTravel(const QRect& rcChannel, QSize thumb, Range range, bool bHorizontal) {
    return range.nMax > range.nMin && Travel(rcChannel, thumb, bHorizontal) > 0;
}

// (nPos - nMin) * travel / (nMax - nMin): the product in integers, the
// division in floating point.
double Offset(int nPos, Range range, int nTravel) {
    // The product is taken in 64 bits so that a wide range times the travel cannot overflow int;
    // e.g. nPos 50 in 0..100 with travel 80 gives 4000 / 100 = 40.0.
    int64_t product = (static_cast<int64_t>(nPos) - range.nMin) * nTravel;
    return static_cast<double>(product) / (static_cast<int64_t>(range.nMax) - range.nMin);
}

// Toward zero, kept within int.
int Truncate(double v) {
    // The value is clamped before the cast, because converting a double outside int's range to int
    // is undefined.
    return static_cast<int>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

int Lower(Range range) { return std::min(range.nMin, range.nMax); }
int Upper(Range range) { return std::max(range.nMin, range.nMax); }

}  // namespace

QRect ChannelRect(const QRect& rcClient, QSize channel, bool bHorizontal) {
    if (bHorizontal) {
        int top = rcClient.y() + (rcClient.height() - channel.height()) / 2;
        return QRect(rcClient.x(), top, rcClient.width(), channel.height());
    }
    int left = rcClient.x() + (rcClient.width() - channel.width()) / 2;
    int right = rcClient.x() + channel.width();
    return QRect(left, rcClient.y(), right - left, rcClient.height());
}

QRect ThumbRect(const QRect& rcChannel, QSize thumb, int nPos, Range range, bool bHorizontal) {
    int tw = thumb.width();
    int th = thumb.height();
    bool travel = HasTravel(rcChannel, thumb, range, bHorizontal);
    int nTravel = Travel(rcChannel, thumb, bHorizontal);
    if (bHorizontal) {
        int top = (rcChannel.y() + Bottom(rcChannel)) / 2 - th / 2;
        if (!travel) return QRect(rcChannel.x(), top, tw, th);
        // This is the thumb centre; e.g. channel x 10, thumb width 12 and offset 40 give 40 + 10 +
        // 6 = 56, so the thumb's left edge is at 50.
        int c = Truncate(Offset(nPos, range, nTravel) + rcChannel.x() + tw / 2);
        c = std::max(c, rcChannel.x() + tw / 2);
        c = std::min(c, Right(rcChannel) - tw / 2);
        return QRect(c - tw / 2, top, tw, th);
    }
    int left = (rcChannel.x() + Right(rcChannel)) / 2 - tw / 2;
    // This is the thumb centre at the minimum, half a thumb above the bottom edge; positions move
    // it up by their offset.
    int bottomCentre = Bottom(rcChannel) - th / 2;
    if (!travel) return QRect(left, bottomCentre - th / 2 - 1, tw, th);
    int c = Truncate(bottomCentre - Offset(nPos, range, nTravel));
    c = std::max(c, rcChannel.y() + th / 2);
    c = std::min(c, Bottom(rcChannel) - th / 2);
    return QRect(left, c - th / 2 - 1, tw, th);
}

int PointToPos(const QRect& rcChannel, QSize thumb, QPoint pt, Range range, bool bHorizontal) {
    // Without travel the span or the travel below would be zero or negative, so the minimum is
    // returned instead.
    if (!HasTravel(rcChannel, thumb, range, bHorizontal)) return range.nMin;
    double along = bHorizontal ? pt.x() - thumb.width() / 2 - rcChannel.x()
                               : Bottom(rcChannel) - thumb.height() / 2 - pt.y();
    double span = static_cast<double>(range.nMax) - range.nMin;
    // Example: channel x 0, width 100, thumb 20 (travel 80), point x 50: along = 50 - 10 - 0 = 40,
    // and in range 0..100 the result is 40 / 80 * 100 = 50.
    double pos = range.nMin + along / Travel(rcChannel, thumb, bHorizontal) * span;
    pos = std::clamp(pos, static_cast<double>(Lower(range)), static_cast<double>(Upper(range)));
    // The cast truncates toward zero, so a point between two positions gives the lower one.
    return static_cast<int>(pos);
}

}  // namespace SkinSliderGeometry
