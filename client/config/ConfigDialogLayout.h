#pragma once
// Where the configuration dialog's controls lie for a size of its client
// area, as a pure function. At the designed size (the template's 684 x 374
// dialog units) they lie as the template has them. A smaller dialog (a
// screen that does not hold it, a scale factor) first narrows the tree, down
// to the width its names need (never below kConfigTreeMinWidth), then the
// page area, where the page scrolls all but its buttons; the title and the
// page area keep their places above and the tree keeps the dialog's
// height, so the tree and the title stay in view.
#include <QRect>
#include <QSize>

struct ConfigDialogPlaces {
    QRect rcTreeFrame;  // 370 (the tree inside it)
    QRect rcTitle;      // 356
    QRect rcPageFrame;  // 358 (the page's viewport inside it)
};

constexpr int kConfigTreeMinWidth = 110;

QSize ConfigDialogDesignedSize();
// The smallest client area that still shows the tree (nTreeLeast wide),
// the title and some of the page.
QSize ConfigDialogMinimumSize(int nTreeLeast = kConfigTreeMinWidth);
ConfigDialogPlaces ConfigDialogLayout(QSize client, int nTreeLeast = kConfigTreeMinWidth);
