#pragma once
// What a modal CLangDialog does before its loop runs, for tests: a hook
// expected for a template id runs inside the next modal run of that
// template (from within its event loop, after OnInitDialog), and must end
// the dialog; with a guard installed, a modal dialog that nothing expects
// does not run at all: the guard is told and the dialog gives IDCANCEL.
// Without hooks and guard (the program) dialogs run as usual. GUI thread.
#include <functional>

#include "WinTypes.h"

class CLangDialog;

class CModalHook {
public:
    using Fn = std::function<void(CLangDialog*)>;

    static void Expect(UINT nIDD, Fn fn);
    static void SetGuard(Fn guard);
    // Drops every hook and the guard; returns how many hooks were left.
    static size_t Clear();
    static size_t Pending();

    // For CLangDialog::DoModal: the hook of the template, if one is queued.
    static bool Take(UINT nIDD, Fn* fn);
    // For CLangDialog::DoModal: true when a guard refused the dialog.
    static bool Refuse(CLangDialog* dlg);
};
