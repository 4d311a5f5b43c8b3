/*
 * Registers the About dialog's class name, template id and factory with the given registry.
 */
#include "AppDialogClasses.h"

#include "CAboutDlg.h"
#include "CDialogClassRegistry.h"

void RegisterAppDialogClasses(CDialogClassRegistry& registry) {
    registry.Add(QStringLiteral("CAboutDlg"), CAboutDlg::IDD, [](QWidget* p) { return std::make_unique<CAboutDlg>(p); });
}
