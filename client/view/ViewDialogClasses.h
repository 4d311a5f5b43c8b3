#pragma once
// The dialog classes of the viewing windows, for the language checker (see
// CDialogClassRegistry).
class CDialogClassRegistry;

void RegisterViewDialogClasses(CDialogClassRegistry& registry);
