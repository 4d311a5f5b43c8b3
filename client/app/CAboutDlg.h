#pragma once
// The About box (template 100): the program's icon, the line
// "ORVClient <version>" of this build, and OK.
//
// Life: made and run modally from the main window (banner menu, F1). GUI
// thread.
#include "CLangDialog.h"

class QLabel;

class CAboutDlg : public CLangDialog {
    Q_OBJECT

public:
    static constexpr UINT IDD = 100;

    explicit CAboutDlg(QWidget* pParent = nullptr);
    ~CAboutDlg() override = default;

    BOOL OnInitDialog() override;

    // "ORVClient " and the product version of this build ("1,0,0,23").
    static QString VersionLine();

private:
    QLabel* m_staticVersion;
};
