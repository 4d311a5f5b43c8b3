/*
 * Runs the user dialog modally in the given mode and returns its result.
 */
#include "UserEditLauncher.h"

#include "CUserEditDlg.h"

int RunUserEditDlg(int iDevIndex, int iMode, ORV_Net_UserInfo_t* pUser, QWidget* pParent) {
    CUserEditDlg dlg(iDevIndex, pParent);
    dlg.SetMode(iMode, pUser);
    return dlg.DoModal();
}
