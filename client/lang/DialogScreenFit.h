#pragma once
// Dialogs that fit the screen. The templates were drawn for 1024 x 768 at
// 96 dpi; a scale factor (QT_SCALE_FACTOR, a desktop's scaling) makes the
// screen smaller in the device-independent pixels the controls are placed
// in: 1024 x 768 at 2x holds 512 x 384 of them. A dialog that would not fit
// the available area of its screen is made as small as its content allows,
// and where even that is too large its content scrolls inside it, so that
// every control (OK and Cancel too) stays reachable.
//
// GUI thread only.
#include <QMargins>
#include <QRect>
#include <QSize>

class QDialog;
class QScreen;

struct DialogFit {
    QSize size;            // the dialog's size, frame excluded
    bool bScroll = false;  // its content goes into a scroll area
};

// The size of a dialog of designed size `designed`, whose content cannot be
// smaller than `minimum`, in `room` (the available area less the window
// frame). The content scrolls when its minimum does not fit; each scroll
// bar then takes nScrollBar pixels of the other direction.
DialogFit FitDialogSize(QSize designed, QSize minimum, QSize room, int nScrollBar);

// Fits a top-level dialog about to show into the available area of its
// screen (its parent's when it has none yet). A dialog whose content must
// scroll gets a scroll area holding its controls (and its layout, if it has
// one) once; later calls only size it. Nothing happens to a dialog that
// fits.
void FitDialogToScreen(QDialog* pDlg);
// The available area of a screen where a window lies inside it in device
// pixels too. Qt keeps a screen's area in its pixels rounded from the
// device's and places a window at its position and size each times the
// scale factor, rounded: at 1.5 a screen 1024 pixels wide is 683 of Qt's,
// and a window 683 wide takes 1025. The area is less by what rounding may
// add (a pixel, at a factor that is not 1).
QRect WholePixelArea(const QScreen* pScreen);
// The room a dialog has on its screen: the whole-pixel area less its frame
// (DialogFrameMargins); an empty size when there is no screen.
QSize DialogRoom(const QDialog* pDlg);
// Moves a dialog as little as needed for it to lie, with its frame, inside
// the available area of its screen.
void KeepDialogOnScreen(QDialog* pDlg);

// The frame the window system puts round a dialog: none when it asks for
// none, its own once it is framed, else that of a framed window of the application (a window
// manager frames its windows alike, and frames a new one only after it
// shows), else none.
QMargins DialogFrameMargins(const QDialog* pDlg);
