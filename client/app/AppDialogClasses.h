#pragma once
// The dialog classes of the program's own windows, for the language
// checker (see CDialogClassRegistry).
class CDialogClassRegistry;

void RegisterAppDialogClasses(CDialogClassRegistry& registry);
