#pragma once
// Shows a context menu at a screen point and returns the item chosen (null
// when none): QMenu::exec, or in tests a responder that sees the menu as it
// would show and answers in place of the user. GUI thread.
#include <QPoint>
#include <functional>

class QAction;
class QMenu;

class CMenuTracker {
public:
    using Responder = std::function<QAction*(QMenu* pMenu, QPoint ptScreen)>;

    static QAction* Track(QMenu* pMenu, QPoint ptScreen);
    // Null restores QMenu::exec.
    static void SetResponder(Responder responder);
};
