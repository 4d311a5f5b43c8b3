/*
 * Keeps the test hooks of modal dialogs in process-wide state: a first-in, first-out queue of
 * per-template hooks and one optional guard. Tests fill it with Expect and SetGuard, a modal run
 * asks Take for its template's hook, and Clear empties both.
 */
#include "CModalHook.h"

#include <deque>
#include <utility>

namespace {
struct Hook {
    UINT nIDD;
    CModalHook::Fn fn;
};
std::deque<Hook>& Hooks() {
    static std::deque<Hook> hooks;
    return hooks;
}
CModalHook::Fn& Guard() {
    static CModalHook::Fn guard;
    return guard;
}
}  // namespace

void CModalHook::Expect(UINT nIDD, Fn fn) { Hooks().push_back({nIDD, std::move(fn)}); }

void CModalHook::SetGuard(Fn guard) { Guard() = std::move(guard); }

size_t CModalHook::Clear() {
    size_t left = Hooks().size();
    Hooks().clear();
    Guard() = nullptr;
    return left;
}

size_t CModalHook::Pending() { return Hooks().size(); }

bool CModalHook::Take(UINT nIDD, Fn* fn) {
    auto& hooks = Hooks();
    // The oldest matching hook wins, so two hooks expected for one template run in the order of
    // their Expect calls.
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (it->nIDD != nIDD) continue;
        *fn = std::move(it->fn);
        hooks.erase(it);
        return true;
    }
    return false;
}

bool CModalHook::Refuse(CLangDialog* dlg) {
    if (!Guard()) return false;
    // A copy is called, so the guard may replace or clear itself through SetGuard or Clear while
    // it runs.
    Fn guard = Guard();
    guard(dlg);
    return true;
}
