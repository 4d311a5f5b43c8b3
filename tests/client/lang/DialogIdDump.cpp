// Lists, for the language checker, what the client's code takes from the
// language files: every registered dialog class's template id and the ids
// of its controls that show texts from the files, and every text id of the
// code-to-text tables. One line each: "IDD <id> <class>", "CID <idd> <id>",
// "IDS <id>".
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "AppDialogClasses.h"
#include "CDialogClassRegistry.h"
#include "CLangDialog.h"
#include "CTextTable.h"
#include "CtrlId.h"
#include "ConfigPageClasses.h"
#include "ShellDialogClasses.h"
#include "ViewDialogClasses.h"

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    CDialogClassRegistry& registry = CDialogClassRegistry::Instance();
    RegisterAppDialogClasses(registry);
    RegisterShellDialogClasses(registry);
    RegisterViewDialogClasses(registry);
    RegisterConfigDialogClasses(registry);
    for (const CDialogClassRegistry::Entry& entry : registry.Entries()) {
        std::unique_ptr<CLangDialog> dlg = entry.make(nullptr);
        std::printf("IDD %u %s\n", entry.nIDD, qPrintable(entry.strClass));
        ForEachOwnCtrl(dlg.get(), [&entry](QWidget* ctrl) {
            if (IsTextCtrl(ctrl)) std::printf("CID %u %d\n", entry.nIDD, CtrlId(ctrl));
        });
    }
    for (UINT id : CTextTable::AllTextIds()) std::printf("IDS %u\n", id);
    return 0;
}
