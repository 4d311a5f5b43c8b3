/*
 * Keeps one process-wide responder in a function-local static. Track uses it while it is set, and
 * otherwise runs the menu modally with QMenu::exec.
 */
#include "CMenuTracker.h"

#include <QMenu>

namespace {
CMenuTracker::Responder& TheResponder() {
    static CMenuTracker::Responder responder;
    return responder;
}
}  // namespace

QAction* CMenuTracker::Track(QMenu* pMenu, QPoint ptScreen) {
    if (pMenu == nullptr) return nullptr;
    if (TheResponder()) return TheResponder()(pMenu, ptScreen);
    return pMenu->exec(ptScreen);
}

void CMenuTracker::SetResponder(Responder responder) { TheResponder() = std::move(responder); }
