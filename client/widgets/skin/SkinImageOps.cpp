/*
 * Per-pixel colour operations and a clipped partial draw for skin images; the three colour
 * operations each pass a pixel function to MapPixels, which returns the mapped ARGB32 result.
 */
#include "SkinImageOps.h"

#include <QPainter>
#include <algorithm>

namespace {

template <typename Fn>
QImage MapPixels(const QImage& image, Fn&& fn) {
    if (image.isNull()) return {};
    // Non-premultiplied ARGB32 gives each pixel as one QRgb, with alpha kept apart from the
    // channels.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) line[x] = fn(line[x]);
    }
    return out;
}

int Clamp(int v) { return std::clamp(v, 0, 255); }

}  // namespace

QImage BrightenedImage(const QImage& image, int n) {
    return MapPixels(image, [n](QRgb p) {
        return qRgba(Clamp(qRed(p) + n), Clamp(qGreen(p) + n), Clamp(qBlue(p) + n), qAlpha(p));
    });
}

QImage GreyedImage(const QImage& image) {
    return MapPixels(image, [](QRgb p) {
        // The weights add up to 1024, so white (255, 255, 255) stays 255.
        int grey = (306 * qRed(p) + 601 * qGreen(p) + 117 * qBlue(p)) / 1024;
        return qRgba(grey, grey, grey, qAlpha(p));
    });
}

QImage MaskedImage(const QImage& image, QRgb key) {
    return MapPixels(image, [key](QRgb p) { return (p & 0xFFFFFF) == (key & 0xFFFFFF) ? qRgba(0, 0, 0, 0) : p; });
}

void DrawImagePart(const QImage* pImage, QPainter* pDC, int x, int y, int srcX, int srcY, int cx, int cy) {
    if (pImage == nullptr || pImage->isNull() || pDC == nullptr || cx <= 0 || cy <= 0) return;
    pDC->save();
    pDC->setClipRect(QRect(x, y, cx, cy), Qt::IntersectClip);
    // With srcX 10 and x 50, the image's left edge lands at 40, so image column 10 meets x 50.
    pDC->drawImage(QPoint(x - srcX, y - srcY), *pImage);
    pDC->restore();
}
