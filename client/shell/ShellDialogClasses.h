#pragma once
// The dialog classes of the shell (the main panel, its child panels and the
// dialogs it opens), for the language checker (see CDialogClassRegistry).
class CDialogClassRegistry;

void RegisterShellDialogClasses(CDialogClassRegistry& registry);
