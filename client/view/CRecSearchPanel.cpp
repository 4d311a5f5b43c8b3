/*
 * Paints the search panel's frame; the tree operations do nothing and the naming ones return
 * FALSE. The free StopDeviceDownloads reaches the download dialog through window slot 10.
 */
#include "CRecSearchPanel.h"

#include <QPainter>

#include "CClientData.h"
#include "CRecDownloadDlg.h"

CRecSearchPanel::CRecSearchPanel(QWidget* pParent) : CChildPanel(IDD, pParent, 0x373737) {}

void CRecSearchPanel::RebuildTree() {}

void CRecSearchPanel::SelectPlayingChannel(int, int) {}

BOOL CRecSearchPanel::SetDeviceName(int, const char*) { return FALSE; }

BOOL CRecSearchPanel::SetChannelName(int, int, const char*) { return FALSE; }

void CRecSearchPanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    DrawFrame(&dc, 0x535353, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void StopDeviceDownloads(int iDevIndex) {
    // dynamic_cast gives null when slot 10 is empty or holds another kind of window, and then
    // nothing is stopped.
    if (auto* dlg = dynamic_cast<CRecDownloadDlg*>(CClientData::GetInstance()->GetWindow(10)))
        dlg->StopDeviceDownloads(iDevIndex);
}
