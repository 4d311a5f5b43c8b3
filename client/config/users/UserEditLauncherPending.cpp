#include "UserEditLauncher.h"

#include "CDebugLog.h"
#include "WinTypes.h"

// Builds without the shell's user dialog: nothing opens, nothing is sent.
int RunUserEditDlg(int, int, ORV_Net_UserInfo_t*, QWidget*) {
    g_DebugLog.Trace("[WARN]the user dialog is not part of this build\n");
    return IDCANCEL;
}
