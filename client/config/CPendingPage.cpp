/*
 * Passes its template id and device slot straight to the base page and adds nothing.
 */
#include "CPendingPage.h"

CPendingPage::CPendingPage(UINT nIDTemplate, BYTE byDevIndex, QWidget* pParent)
    : CRemoteConfigPage(nIDTemplate, byDevIndex, pParent) {}
