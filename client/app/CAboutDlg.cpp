/*
 * Builds the About box at fixed dialog-unit positions, and fills the version label from
 * VersionLine only once OnInitDialog runs.
 */
#include "CAboutDlg.h"

#include <QPixmap>
#include <QLabel>
#include <QPushButton>

#include "CSkinResources.h"
#include "controls/DialogControls.h"
#include "DialogUnits.h"

#ifndef ORV_CLIENT_PRODUCT_VERSION
// Used only when the build defines no version; VersionLine appends this text verbatim after
// "ORVClient ".
#define ORV_CLIENT_PRODUCT_VERSION "1,0,0,23"
#endif

CAboutDlg::CAboutDlg(QWidget* pParent) : CLangDialog(IDD, pParent) {
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(DluToPxX(235), DluToPxY(55));
    CSkinResources::Init();
    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap(CSkinResources::IconPath(128, 32)));
    icon->setGeometry(DluToPxX(11), DluToPxY(17) - 8, 32, 32);
    m_staticVersion = AddStatic(this, 263, QStringLiteral("ORVClient"), 40, 10, 130, 10);
    AddStatic(this, 2107, QStringLiteral("网络录像机客户端"), 40, 26, 130, 10);
    AddOkButton(this, QStringLiteral("OK"), 178, 7);
}

BOOL CAboutDlg::OnInitDialog() {
    CLangDialog::OnInitDialog();
    // The label shows the constructor's placeholder "ORVClient" until this call replaces it with
    // the full version line.
    m_staticVersion->setText(VersionLine());
    return TRUE;
}

QString CAboutDlg::VersionLine() {
    return QStringLiteral("ORVClient ") + QStringLiteral(ORV_CLIENT_PRODUCT_VERSION);
}
