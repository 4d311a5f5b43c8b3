/*
 * Constructs the dialog from template IDD, parented to pParent.
 */
#include "CLogSearchDlg.h"

CLogSearchDlg::CLogSearchDlg(QWidget* pParent) : CLangDialog(IDD, pParent) {}
