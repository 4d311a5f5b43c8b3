#pragma once
// Looking at and driving widgets in tests: controls by their template id,
// mouse and key input, waiting while events are served, and pixel colours
// of what a widget paints (QWidget::grab). Screenshots of whole windows
// under Xvfb are taken by xshot.py.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

#include "CtrlId.h"

namespace clientkit {

// The control of that id below root (nested dialogs included); fails the
// test when there is none or it is of another class.
template <typename T = QWidget>
T* Ctrl(const QWidget* root, int id) {
    QWidget* found = FindCtrl(root, id, true);
    T* typed = dynamic_cast<T*>(found);
    if (typed == nullptr)
        ADD_FAILURE() << "no control " << id << (found != nullptr ? " of the expected class" : "");
    return typed;
}

void Click(QWidget* widget);
void PressKey(QWidget* widget, Qt::Key key);
void TypeText(QWidget* widget, const QString& text);

// Serves events until pred holds or the time is up.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

// What the widget paints, as an image of its own size.
QImage Grab(QWidget* widget);
QColor PixelAt(QWidget* widget, QPoint point);
// True when every pixel of the rectangle is within tolerance of colour in
// each channel.
bool RegionIs(const QImage& image, const QRect& rect, const QColor& colour, int tolerance = 0);

}  // namespace clientkit
