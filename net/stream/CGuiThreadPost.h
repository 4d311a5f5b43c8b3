#pragma once
// Work for the GUI thread (the thread of the Qt application object), which
// alone may make displays. Posting never waits for that thread.
#include <functional>

#include "ORV_Player_SDK.h"

class CGuiThreadPost {
public:
    // True on the application's thread; false also when there is no
    // application.
    static bool OnGuiThread();
    // Queues fn to run on the GUI thread's event loop and returns at once.
    // window (a QWidget*, alive during this call) is watched from now on: fn
    // gets it back, or null when the widget has been destroyed meanwhile.
    // False (fn dropped) when there is no application; fn is also dropped
    // without running when the application ends first.
    static bool PostForWindow(HWND window, std::function<void(HWND live)> fn);
};
