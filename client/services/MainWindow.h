#pragma once
// The application's main window (the main dialog): the one window that
// UM_RESTART goes to, and UM_REFRESH_VIEW from the main panel. Set by the
// main dialog for its life; tests put a probe there. Null when there is
// none. GUI thread only.
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

QWidget* GetAppMainWindow();
void SetAppMainWindow(QWidget* pWnd);

// The first place of a main window larger than the screen's available area
// (a scale factor of 1.5 makes 1024 x 768 larger than a 1280 x 1024
// screen): its designed size cut to the area less the window's frame, its
// frame at the area's top left. Sizes are Qt's device-independent pixels.
QRect MainWindowRect(QSize designed, const QRect& available, const QMargins& frame);
// Gives the window its designed size where the available area of its
// screen (the primary one until it has its own) holds it, else the place
// above.
void PlaceMainWindow(QWidget* pWnd, QSize designed);
