#pragma once
// Pixel operations of the skinned controls on 32-bit images. Pure; any
// thread.
#include <QImage>

// Every colour channel plus n, clamped to 0..255; alpha kept.
QImage BrightenedImage(const QImage& image, int n);
// Every pixel the grey level (306 R + 601 G + 117 B) / 1024; alpha kept.
QImage GreyedImage(const QImage& image);

// Pixels of the key colour become transparent (a bitmap drawn with a
// mask colour).
QImage MaskedImage(const QImage& image, QRgb key);

// Draws the whole image at natural size at (x - srcX, y - srcY), clipped to
// (x, y, cx, cy): the part of the image that starts at (srcX, srcY).
// Nothing for a null image.
class QPainter;
void DrawImagePart(const QImage* pImage, QPainter* pDC, int x, int y, int srcX, int srcY, int cx, int cy);
