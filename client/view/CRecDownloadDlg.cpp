/*
 * Reports no download for any device, and stopping one does nothing.
 */
#include "CRecDownloadDlg.h"

CRecDownloadDlg::CRecDownloadDlg(QWidget* pParent) : CLangDialog(IDD, pParent) {}

bool CRecDownloadDlg::IsAnyDownloadActive() { return false; }

bool CRecDownloadDlg::IsDeviceDownloading(int) { return false; }

void CRecDownloadDlg::StopDeviceDownloads(int) {}
