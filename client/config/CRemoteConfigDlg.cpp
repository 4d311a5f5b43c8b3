#include "CRemoteConfigDlg.h"

CRemoteConfigDlg::CRemoteConfigDlg(QWidget* pParent) : CConfigPage(IDD, pParent) {}
