#include "PreviewGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace preview {

std::optional<Grid> GridOf(const ORV_Net_VideoSizeCfg_t& record) {
    if (record.iCellWidth <= 0 || record.iCellHeight <= 0) return std::nullopt;
    Grid grid{record.iWidth / record.iCellWidth, record.iHeight / record.iCellHeight};
    if (grid.nColumns < 1 || grid.nColumns > kWidth || grid.nRows < 1 || grid.nRows > kHeight) return std::nullopt;
    return grid;
}

QPoint ClampToPicture(QPoint p) { return {std::clamp(p.x(), 0, kWidth), std::clamp(p.y(), 0, kHeight)}; }

QPoint SnapDown(const Grid& grid, QPoint p) {
    const int cw = grid.CellWidth(), ch = grid.CellHeight();
    return {cw * (p.x() / cw), ch * (p.y() / ch)};
}

QPoint SnapAway(const Grid& grid, QPoint start, QPoint p) {
    const int cw = grid.CellWidth(), ch = grid.CellHeight();
    int x = p.x() > start.x() ? cw * (p.x() / cw + 1) : cw * (p.x() / cw);
    int y = p.y() > start.y() ? ch * (p.y() / ch + 1) : ch * (p.y() / ch);
    return {std::min(x, kWidth), std::min(y, kHeight)};
}

QRect DragRect(QPoint a, QPoint b) {
    const int left = std::min(a.x(), b.x()), top = std::min(a.y(), b.y());
    return {left, top, std::max(a.x(), b.x()) - left, std::max(a.y(), b.y()) - top};
}

QPoint TextPosition(QPoint p, QPoint grab) {
    const int x = std::min(p.x(), kTextMaxX) - grab.x();
    const int y = std::min(p.y(), kTextMaxY) - grab.y();
    return {std::max(x, 0), std::max(y, 0)};
}

QRect TextBox(QPoint position, QSize extent) {
    // A text placed far outside shows nowhere (and its box would not fit an
    // int).
    if (std::abs(position.x()) > kWidth || std::abs(position.y()) > kHeight) return {};
    // One that would run past the right or bottom edge shows ending on it:
    // the overlay font is larger than the device's own against the picture,
    // so a date the device shows whole would run off the preview. Its
    // position stays as the device has it.
    const int x = std::max(0, std::min(position.x(), kWidth - extent.width()));
    const int y = std::max(0, std::min(position.y(), kHeight - extent.height()));
    return {QPoint(x, y), extent};
}

bool IsInUse(const ORV_Net_Rect_t& area) { return area.width >= 2 && area.height >= 2; }

ORV_Net_Rect_t AreaOf(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

QRect RectOf(const ORV_Net_Rect_t& area) {
    // Held a pixel beyond the picture, where nothing shows: an area of the
    // device may lie anywhere in 32 bits.
    auto hold = [](int64_t v, int limit) { return static_cast<int>(std::clamp<int64_t>(v, -1, limit + 1)); };
    const int left = hold(area.left, kWidth), top = hold(area.top, kHeight);
    const int right = hold(int64_t{area.left} + area.width, kWidth);
    const int bottom = hold(int64_t{area.top} + area.height, kHeight);
    return {left, top, right - left, bottom - top};
}

}  // namespace preview
