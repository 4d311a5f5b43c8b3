#pragma once
// The dialog classes of the main window's library, for the language
// checker (see CDialogClassRegistry).
class CDialogClassRegistry;

void RegisterMainDialogClasses(CDialogClassRegistry& registry);
