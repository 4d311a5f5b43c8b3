#pragma once
// The device log dialog (template 215): until the viewing windows are
// built, an empty dialog. The opener sets m_iDevIndex before DoModal.
#include "CLangDialog.h"

class CLogSearchDlg : public CLangDialog {
    Q_OBJECT

public:
    static constexpr UINT IDD = 215;

    explicit CLogSearchDlg(QWidget* pParent);
    ~CLogSearchDlg() override = default;

    int m_iDevIndex = 0;
};
