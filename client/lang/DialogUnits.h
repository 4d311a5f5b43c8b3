#pragma once
// Dialog units of the templates (Tahoma 8) to pixels: x * 6 / 4 and
// y * 13 / 8, so that controls keep their designed places.
#include <QRect>

constexpr int DluToPxX(int x) { return x * 6 / 4; }
constexpr int DluToPxY(int y) { return y * 13 / 8; }

// A template rectangle (left, top, width, height in dialog units) in pixels.
inline QRect DluRect(int x, int y, int width, int height) {
    int left = DluToPxX(x);
    int top = DluToPxY(y);
    return QRect(left, top, DluToPxX(x + width) - left, DluToPxY(y + height) - top);
}
