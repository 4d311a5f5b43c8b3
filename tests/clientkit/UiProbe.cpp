/*
 * Thin wrappers over QTest input and QWidget::grab that ignore a null widget, plus a pixel check
 * over part of a grabbed image.
 */
#include "UiProbe.h"

#include <QPixmap>
#include <QTest>
#include <cstdlib>

namespace clientkit {

void Click(QWidget* widget) {
    if (widget != nullptr) QTest::mouseClick(widget, Qt::LeftButton);
}

void PressKey(QWidget* widget, Qt::Key key) {
    if (widget != nullptr) QTest::keyClick(widget, key);
}

void TypeText(QWidget* widget, const QString& text) {
    if (widget != nullptr) QTest::keyClicks(widget, text);
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) { return QTest::qWaitFor(pred, timeoutMs); }

QImage Grab(QWidget* widget) { return widget == nullptr ? QImage() : widget->grab().toImage(); }

QColor PixelAt(QWidget* widget, QPoint point) { return Grab(widget).pixelColor(point); }

bool RegionIs(const QImage& image, const QRect& rect, const QColor& colour, int tolerance) {
    // The rectangle is clipped to the image, so one wholly outside it gives false rather than a
    // vacuous true.
    QRect area = rect.intersected(image.rect());
    if (area.isEmpty()) return false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            QColor c = image.pixelColor(x, y);
            // Red, green and blue are compared separately and alpha is ignored; the first pixel
            // off by more than tolerance ends the scan.
            if (std::abs(c.red() - colour.red()) > tolerance || std::abs(c.green() - colour.green()) > tolerance ||
                std::abs(c.blue() - colour.blue()) > tolerance)
                return false;
        }
    }
    return true;
}

}  // namespace clientkit
