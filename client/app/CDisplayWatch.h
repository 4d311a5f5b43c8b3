#pragma once
// The display server going away. Qt then ends the process itself: it says
// so through its message handler ("The X11 connection broke ...") and calls
// exit(1) from inside its event processing, with the client's windows, the
// libraries' threads and every singleton still there, so that static
// destructors would run under those threads. The watch sees that message
// on the GUI thread and runs the client's own end first (streams stopped
// while their panes live, both files saved, the libraries cleaned up),
// then ends the process at once with status 1: nothing else runs after it.
//
// Life: Install once in main, before the QApplication; the application
// object sets the handler for its run (null: the process just ends). GUI
// thread; a message on any other thread passes on unchanged.
#include <QString>
#include <functional>

class CDisplayWatch {
public:
    static void Install();
    static void SetHandler(std::function<void()> onLost);
    // Whether a message of the display library says the display is gone.
    static bool IsDisplayLost(const QString& strMessage);
};
