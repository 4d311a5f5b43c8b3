#pragma once
// The page classes of the remote-configuration dialog by template id: how
// the dialog makes each page, and what the language checker registers.
#include <vector>

#include "WinTypes.h"

class CDialogClassRegistry;
class CRemoteConfigPage;
class QWidget;

struct ConfigPageClass {
    UINT nIDD;
    const char* pszClass;
    CRemoteConfigPage* (*make)(BYTE byDevIndex, QWidget* pParent);
};

// The twenty pages, in the dialog's creation order.
const std::vector<ConfigPageClass>& ConfigPageClasses();
const ConfigPageClass* FindConfigPageClass(UINT nIDD);

// The dialog and its pages, for the language checker.
void RegisterConfigDialogClasses(CDialogClassRegistry& registry);
// The text ids the dialog and its pages name through tables and loops (the
// tree, list items, column heads, questions), for the language checker.
std::vector<UINT> ConfigTextIds();
