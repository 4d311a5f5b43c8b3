#include "CConfigPage.h"

#include "CEnterEscFilter.h"

// A parentless dialog keeps its dialog window; each instance installs the shared key filter.
CConfigPage::CConfigPage(UINT nIDTemplate, QWidget* pParent) : CLangDialog(nIDTemplate, pParent) {
    if (pParent != nullptr) setWindowFlags(Qt::Widget);
    CEnterEscFilter::Install();
}
