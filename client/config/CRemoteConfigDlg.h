#pragma once
// The remote configuration dialog of one logged-in device (template 219):
// until the configuration pages are built, an empty dialog. The opener
// makes it without a parent, sets m_iDevIndex and runs DoModal.
#include "CConfigPage.h"

class CRemoteConfigDlg : public CConfigPage {
    Q_OBJECT

public:
    static constexpr UINT IDD = 219;

    explicit CRemoteConfigDlg(QWidget* pParent);
    ~CRemoteConfigDlg() override = default;

    int m_iDevIndex = 0;
};
