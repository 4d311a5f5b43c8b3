#pragma once
// Holds off the user's input to a widget and everything in it while device
// work it started runs, with the wait cursor over it: mouse, wheel, keys,
// shortcuts, context menus and drops meant for it are dropped. The widget
// keeps its look and its controls their enabled states, which the widget's
// own logic goes on setting meanwhile. Holds count: the input comes back
// with the last release. One filter on the application does it, so that no
// control inside can be forgotten. GUI thread only.
#include <QPointer>
#include <QWidget>

class CInputHold {
public:
    static void Hold(QWidget* pWidget);
    // A widget that has gone meanwhile is forgotten.
    static void Release(const QPointer<QWidget>& widget);
    // Whether pWidget or one of its parents is held.
    static bool IsHeld(const QWidget* pWidget);
};
