#pragma once
// Base of the remote-configuration dialog and its pages: a CLangDialog
// whose controls swallow Enter and Esc, so that neither closes a page or the
// dialog. A page (with a parent) is embedded (window type Qt::Widget); the
// dialog itself has no parent and runs modally.
#include "CLangDialog.h"

class CConfigPage : public CLangDialog {
    Q_OBJECT

public:
    CConfigPage(UINT nIDTemplate, QWidget* pParent);

    bool SwallowsEnterEsc() const override { return true; }
};
