#pragma once
// Stands in the tree for a page built later (OSD and masks, schedules, the
// alarm inputs, GPIO outputs): it has its template id and title and shows
// nothing, reads nothing and sends nothing.
#include "CRemoteConfigPage.h"

class CPendingPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    CPendingPage(UINT nIDTemplate, BYTE byDevIndex, QWidget* pParent);
};
