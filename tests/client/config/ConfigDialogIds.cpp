// Lists, for the language checker, the template and text-control ids of the
// configuration dialog and its pages, and the text ids of their fixed lists:
// "IDD <id> <class>", "CID <idd> <id>", "IDS <id>" (the checker's format).
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "CDialogClassRegistry.h"
#include "CLangDialog.h"
#include "ConfigPageClasses.h"
#include "CtrlId.h"

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    CDialogClassRegistry& registry = CDialogClassRegistry::Instance();
    RegisterConfigDialogClasses(registry);
    for (const CDialogClassRegistry::Entry& entry : registry.Entries()) {
        std::unique_ptr<CLangDialog> dlg = entry.make(nullptr);
        std::printf("IDD %u %s\n", entry.nIDD, qPrintable(entry.strClass));
        ForEachOwnCtrl(dlg.get(), [&entry](QWidget* ctrl) {
            if (IsTextCtrl(ctrl)) std::printf("CID %u %d\n", entry.nIDD, CtrlId(ctrl));
        });
    }
    for (UINT id : ConfigTextIds()) std::printf("IDS %u\n", id);
    return 0;
}
