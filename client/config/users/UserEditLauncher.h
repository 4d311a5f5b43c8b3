#pragma once
// Runs the add-or-modify-user dialog (CUserEditDlg) modally over
// pParent for the device and returns its result (IDOK when the device took
// the account). iMode: 0 add (pUser null), 1 modify, 2 change the password.
#include "ORV_Net_SDK.h"

class QWidget;

int RunUserEditDlg(int iDevIndex, int iMode, ORV_Net_UserInfo_t* pUser, QWidget* pParent);
